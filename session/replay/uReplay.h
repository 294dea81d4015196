#pragma once
// Plays a recorded session back into the channel table, as the ports delivered it: each value is
// stored and handed to the channel's instruments through the evaluator (Calculate, ForwardString)
// under the decoder lock, so every instrument and formula follows. Values come due by the replay
// clock (the original timing, scaled); a jump sets every channel to its last value at or before
// the new position at once. The instruments show what they got at the display refresh, which
// the replay runs itself (the engine's refresh runs only while connected).
//
// File recorders do not write during replay unless Record is set: then they open their files
// while it plays (StreamStart) and close them when it stops, as around a connection.
//
// Main thread only; nothing here runs while the engine is connected.

#include "session/replay/uReplayClock.h"
#include "session/replay/uSessionRows.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;
class TTerminal;

class TReplay : public QObject {
    Q_OBJECT
public:
    // Values fed per step at the fastest speed, so the window keeps answering.
    static constexpr int FastBatch = 20000;
    // ms between two steps while playing.
    static constexpr int StepInterval = 10;

    TReplay(TTerminal& Engine, std::shared_ptr<const TSessionRows> Rows,
            TReplayClock::TNow Now = TReplayClock::SteadyMicros, QObject* Parent = nullptr);
    ~TReplay() override;

    const TSessionRows& Rows() const { return *Session; }
    const TReplayClock& Clock() const { return Time; }

    void Play();
    void Pause();
    bool Playing() const { return Time.Playing(); }
    // TReplayClock's speeds: 0.1 .. 100, or TReplayClock::Fastest.
    void SetSpeed(double Speed);
    double Speed() const { return Time.Speed(); }
    // Every channel takes its last value at or before Us, at once (one without a value by then
    // goes back to 0 or an empty text); playing goes on from there.
    void JumpTo(std::int64_t Us);
    std::int64_t Position() const { return Time.Position(); }
    std::int64_t Duration() const { return Time.End(); }

    // File recorders write while it plays ("Bei Wiedergabe aufzeichnen").
    void SetRecord(bool On);
    bool Record() const { return Recording; }

    // Feeds every value that is due now (at the fastest speed at most FastBatch) and shows them
    // at the display refresh; the step timer calls it, tests call it with their own clock.
    void Step();
    // Values handed to the channel table so far (jumps included).
    std::uint64_t Fed() const { return FedCount; }

    QTimer* StepTimer;

signals:
    void PositionChanged(qint64 Us);
    void PlayingChanged(bool Playing);

private:
    // Stores one value and hands it on; the caller holds the decoder lock.
    void Feed(const TSessionValue& V);
    // Reads the values after Us from now on.
    void RestartAt(std::int64_t Us);
    void ShowNow();
    void StreamRecorders(bool Start);

    TTerminal& Engine;
    std::shared_ptr<const TSessionRows> Session;
    TReplayClock::TNow WallNow;
    TReplayClock Time;
    std::unique_ptr<TSessionCursor> Cursor;
    // A blank number or text for each kind of value each channel has in the session.
    std::vector<TSessionValue> Kinds;
    TSessionValue Next;
    bool HasNext = false;
    bool Recording = false;
    bool RecordersOpen = false;
    std::uint64_t FedCount = 0;
    std::int64_t LastShownWall = 0;
    bool Shown = false; // LastShownWall holds the last display refresh
};
