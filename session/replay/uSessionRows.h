#pragma once
// What replay and export read of a recorded session: its start, its length, the channels it
// holds with the names of the instruments that used them, its markers, the values of chosen
// channels in time order, and every channel's last value at a moment. The session store's reader
// answers it for a session file; tests answer it from memory.
//
// Threads: a TSessionRows is made and asked on the main thread; a cursor is used only on the
// thread that made it (an export makes its cursor on its writer thread), so Values must be safe
// to call from another thread while the main thread asks the rest.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One recorded value: microseconds since the session's start, the channel, a number or a text.
struct TSessionValue {
    std::int64_t TimeUs = 0;
    int Channel = 0;
    bool IsText = false;
    double Number = 0;
    std::string Text;

    bool operator==(const TSessionValue& O) const {
        return TimeUs == O.TimeUs && Channel == O.Channel && IsText == O.IsText &&
               (IsText ? Text == O.Text : Number == O.Number);
    }
};

struct TSessionMarker {
    std::int64_t TimeUs = 0;
    QString Label;
};

// Walks values in time order (values of one moment in the order they arrived).
class TSessionCursor {
public:
    virtual ~TSessionCursor() = default;
    // The next value, false at the end (or when the file cannot be read).
    virtual bool Next(TSessionValue& Out) = 0;
};

class TSessionRows {
public:
    virtual ~TSessionRows() = default;
    // Wall-clock time of the start, milliseconds since 1970 (UTC).
    virtual std::int64_t StartMs() const = 0;
    // From the start to the last value, in microseconds.
    virtual std::int64_t DurationUs() const = 0;
    // The channels that hold a value, ascending.
    virtual std::vector<int> Channels() const = 0;
    // The names of the instruments that used the channel while it was recorded (may be empty).
    virtual QStringList InstrumentNames(int Channel) const = 0;
    virtual std::vector<TSessionMarker> Markers() const = 0;
    // The values of the chosen channels (empty: all) with FromUs <= time <= ToUs.
    virtual std::unique_ptr<TSessionCursor>
    Values(const std::vector<int>& Channels, std::int64_t FromUs, std::int64_t ToUs) const = 0;
    // Every channel's last number and last text at or before AtUs (a channel may have both; at
    // most one of each per channel), in channel order.
    virtual std::vector<TSessionValue> LastValues(std::int64_t AtUs) const = 0;
};
