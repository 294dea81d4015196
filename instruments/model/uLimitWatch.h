#pragma once
// Limits that latch: an instrument's optional low and high alarm values with a hysteresis. The
// check runs where the value arrives (SetValue on the decoding thread), so a spike that comes and
// goes between two refresh ticks still raises its alarm; while no limit is set it costs one
// relaxed load. Crossings go to the alarm centre, which hands them to the main thread: there an
// alarm stays until acknowledged, even after the value returned.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

// One alarm as the list shows it.
struct TAlarm {
    std::uint64_t Serial = 0; // running number, from 1
    std::uint64_t Watch = 0;  // the watch that raised it
    qint64 TimeMs = 0;        // when the value crossed, ms since the epoch
    QString Instrument;       // the instrument's name at that moment
    double Value = 0;         // the value beyond the limit
    double Limit = 0;         // the limit it crossed
    bool High = true;         // the high limit; false: the low one
    bool Acknowledged = false;
};
Q_DECLARE_METATYPE(TAlarm)

class TLimitWatch {
public:
    // Main thread.
    TLimitWatch();
    ~TLimitWatch();
    TLimitWatch(const TLimitWatch&) = delete;
    TLimitWatch& operator=(const TLimitWatch&) = delete;

    // Settings (main thread). A limit that is off is never crossed; a negative hysteresis is 0.
    bool GetLowOn() const { return LowOn.load(std::memory_order_relaxed); }
    void SetLowOn(bool V);
    double GetLow() const { return Low.load(std::memory_order_relaxed); }
    void SetLow(double V);
    bool GetHighOn() const { return HighOn.load(std::memory_order_relaxed); }
    void SetHighOn(bool V);
    double GetHigh() const { return High.load(std::memory_order_relaxed); }
    void SetHigh(double V);
    double GetHysteresis() const { return Hysteresis.load(std::memory_order_relaxed); }
    void SetHysteresis(double V);
    bool AnyLimit() const { return Armed.load(std::memory_order_relaxed); }

    // Any thread; the values of one instrument come one at a time (under the decoder lock).
    // Beyond a limit (above the high, below the low) raises an alarm; the value must come back
    // by the hysteresis (to high - hysteresis or less, low + hysteresis or more) before the same
    // limit raises another.
    void Check(double V) {
        if (Armed.load(std::memory_order_relaxed)) CheckArmed(V);
    }

    // Main thread: the look. Red while an alarm is not acknowledged or the value is still beyond
    // a limit.
    bool Alarmed() const { return Unacknowledged > 0 || ShownZone != 0; }
    int GetUnacknowledged() const { return Unacknowledged; }
    // +1 beyond the high limit, -1 beyond the low, 0 within, as last handed to the main thread.
    int GetZone() const { return ShownZone; }

    // The instrument's name for the list; the instrument's repaint when the look changed.
    std::function<QString()> Name;
    std::function<void()> Changed;

    std::uint64_t Id() const { return WatchId; }

private:
    friend class TAlarmCenter;
    void CheckArmed(double V);
    void Rearm();

    std::atomic<bool> Armed{false}, LowOn{false}, HighOn{false};
    std::atomic<double> Low{0}, High{0}, Hysteresis{0};
    // Decoding side: where the value is now.
    std::atomic<int> Zone{0};
    // Main thread.
    int ShownZone = 0;
    int Unacknowledged = 0;
    std::uint64_t WatchId = 0;
};

// Every watch reports here; one object, on the main thread. The hook for whatever keeps or
// forwards alarms (a session, a broker): the signal Raised, or OnAlarm.
class TAlarmCenter : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxAlarms = 1000;    // the list keeps the newest
    static constexpr std::size_t MaxPending = 100000; // reports waiting for the main thread

    static TAlarmCenter& Instance();

    // Main thread: takes over what the watches reported (runs by itself through a queued call;
    // tests call it to be sure).
    void Deliver();
    const std::vector<TAlarm>& Alarms() const { return List; }
    int Unacknowledged() const;
    void Acknowledge(std::uint64_t Serial);
    void AcknowledgeAll();
    // Forgets acknowledged alarms (and all of a watch that goes).
    void ClearAcknowledged();

    // Every new alarm, after it is in the list (main thread).
    std::function<void(const TAlarm&)> OnAlarm;

signals:
    void Raised(const TAlarm& Alarm);
    // The list or a look changed (an alarm came, was acknowledged or went).
    void ListChanged();

private:
    friend class TLimitWatch;
    struct TReport {
        std::uint64_t Watch;
        qint64 TimeMs;
        double Value, Limit;
        bool High;
    };
    TAlarmCenter() = default;
    // Any thread: a crossing (Raise) or a return within the limits.
    void Post(const TReport& R, bool Raise);
    void Register(TLimitWatch* W);
    void Unregister(TLimitWatch* W);
    void Touch(std::uint64_t Watch);

    std::mutex PendingMutex;
    std::vector<TReport> Pending;
    std::vector<std::uint64_t> Moved; // watches whose zone changed
    bool Posted = false;
    std::uint64_t Dropped = 0;

    std::unordered_map<std::uint64_t, TLimitWatch*> Watches;
    std::uint64_t NextWatch = 1, NextSerial = 1;
    std::vector<TAlarm> List;
};
