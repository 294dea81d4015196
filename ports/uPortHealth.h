#pragma once
// Health of a link: what one port received, decoded, threw away and failed to send since the
// ports were last connected.
//
// Threads: the port's receive thread is the only writer of the receive counters (bytes,
// datagrams, commands); it bumps them with relaxed loads and stores, so counting costs a few
// plain moves on a cache line no other port writes, and nothing is locked. Send errors and
// reconnects are rare and may come from the main thread, so they are added atomically. The main
// thread resets the counters while no receive thread of the port runs (at connect) and reads
// them at each display refresh; a reading may be a command behind, never torn.

#include "core/uTerminal.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string_view>

class TPortHealth {
public:
    // A consistent-enough copy for the display.
    struct TFigures {
        std::uint64_t Bytes = 0;
        std::uint64_t Datagrams = 0;
        std::uint64_t Decoded = 0;
        std::uint64_t Malformed = 0;
        std::uint64_t TooLong = 0;
        std::uint64_t BadNumber = 0;
        std::uint64_t SendErrors = 0;
        std::uint64_t Reconnects = 0;
        std::uint64_t Rejected() const { return Malformed + TooLong + BadNumber; }
    };

    // Receive thread (the only writer of these).
    void AddBytes(std::uint64_t N) { Bump(Bytes, N); }
    void AddDatagram(std::uint64_t Size) {
        Bump(Datagrams, 1);
        Bump(Bytes, Size);
    }
    void Count(TDecodeResult R) {
        switch (R) {
        case TDecodeResult::Taken:
        case TDecodeResult::Unused:
            Bump(Decoded, 1);
            break;
        case TDecodeResult::Malformed:
            Bump(Malformed, 1);
            break;
        case TDecodeResult::TooLong:
            Bump(TooLong, 1);
            break;
        case TDecodeResult::BadNumber:
            Bump(BadNumber, 1);
            break;
        }
    }

    // Any thread.
    void AddSendError() { SendErrors.fetch_add(1, std::memory_order_relaxed); }
    void AddReconnect() { Reconnects.fetch_add(1, std::memory_order_relaxed); }

    // Main thread, while the port's receive thread does not run: everything back to 0, and the
    // port counts from now on.
    void Reset();
    // Main thread.
    TFigures Read() const;
    // The port has been connected at least once, so its figures mean something.
    bool Counting() const { return Started; }

private:
    static void Bump(std::atomic<std::uint64_t>& C, std::uint64_t N) {
        C.store(C.load(std::memory_order_relaxed) + N, std::memory_order_relaxed);
    }

    // One cache line for the counters of one port.
    alignas(64) std::atomic<std::uint64_t> Bytes{0};
    std::atomic<std::uint64_t> Datagrams{0};
    std::atomic<std::uint64_t> Decoded{0};
    std::atomic<std::uint64_t> Malformed{0};
    std::atomic<std::uint64_t> TooLong{0};
    std::atomic<std::uint64_t> BadNumber{0};
    std::atomic<std::uint64_t> SendErrors{0};
    std::atomic<std::uint64_t> Reconnects{0};
    bool Started = false; // main thread only
};

// Decodes a command that a port's receive thread framed: under the decoder lock, counted for
// the port, and listed on the terminal page if the port is monitored (Sink set). Returns
// Forwarded.
inline bool DecodeFramed(TTerminal& Term, TPortHealth& Health, TMonitorSink* Sink,
                         std::string_view Command) {
    bool forwarded;
    TDecodeResult r;
    {
        TDecodeGuard g(Term);
        r = Term.Decode(Command, forwarded);
    }
    Health.Count(r);
    if (Sink) Sink->AddCommand(Command, forwarded, r);
    return forwarded;
}

// Tells the displays of the counters when to look again: at each display refresh while
// connected, and after connecting and disconnecting (main thread).
class THealthNotifier : public QObject {
    Q_OBJECT
signals:
    void Refresh();
};

THealthNotifier* HealthNotifier();

// Commands per second over about the last second, from readings of a growing count.
class TRateMeter {
public:
    static constexpr qint64 Window = 1000; // ms

    // A reading of Count at Ms (a steady clock); readings come in time order.
    void Sample(qint64 Ms, std::uint64_t Count);
    // Per second, over the readings of the last Window (0 with fewer than two readings).
    double Rate() const;
    void Clear();

private:
    struct TReading {
        qint64 Ms;
        std::uint64_t Count;
    };
    static constexpr int Slots = 128;
    TReading Readings[Slots];
    int First = 0;
    int Used = 0;
};

// Display texts, German, with the system's decimal separator.
namespace HealthText {
// Digits in groups of three, parted by a blank: "4 512", "12 345 678".
QString Number(std::uint64_t N);
// "512 B", "12,3 kB", "4,6 MB", "1,2 GB" (steps of 1000).
QString Bytes(std::uint64_t N);
// A count in little room: "999 999", "2,8 Mio.", "4,1 Mrd." (steps of 1000).
QString Compact(std::uint64_t N);
// "0", "0,5", "37", "4 512": one decimal below 10.
QString Rate(double PerSecond);
// The port box's lines: for a port that receives "Empfangen: 12,3 kB · Befehle: 4 512 ·
// verworfen: 3", then its other counters ("Datagramme", "Sendefehler", "neu verbunden").
// Short: the counts in compact form, for a box too narrow for them whole.
QStringList BoxLines(const TPortHealth::TFigures& F, bool Receives, bool Datagrams, bool Sends,
                     bool Short = false);
// The same lines as their parts ("Empfangen: 12,3 kB", "Befehle: 4 512", ...), for a box that
// wraps them.
QList<QStringList> BoxParts(const TPortHealth::TFigures& F, bool Receives, bool Datagrams,
                            bool Sends, bool Short = false);
// What parts a line: " · ".
QString Separator();
// Every counter on its own line, rejections by reason (the box's tooltip).
QString Details(const TPortHealth::TFigures& F, bool Receives, bool Datagrams, bool Sends);
// The run page's line: "4 512 Befehle/s · verworfen: 3".
QString RunLine(double PerSecond, std::uint64_t Rejected);
// Why the terminal page marks a command with "-".
QString RejectReason(TDecodeResult R);
} // namespace HealthText
