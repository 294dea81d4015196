#pragma once
// The replay's position in the session: the session time that belongs to now. While it plays,
// the session time runs at Speed times the wall time from the moment of the last play, seek or
// speed change; paused, it stands. At the fastest speed the clock does not run by itself: the
// replay feeds what it can per step and tells the clock where it got to (Seek).
//
// The wall time comes from a function, so tests drive the clock by hand. Main thread.

#include <cstdint>
#include <functional>

class TReplayClock {
public:
    // Wall time in microseconds, any origin.
    using TNow = std::function<std::int64_t()>;
    static std::int64_t SteadyMicros();

    static constexpr double MinSpeed = 0.1;
    static constexpr double MaxSpeed = 100;
    // "so schnell wie möglich".
    static constexpr double Fastest = 0;

    explicit TReplayClock(TNow Now = SteadyMicros);

    // The session's length: the position stays within 0 .. End.
    void SetEnd(std::int64_t EndUs);
    std::int64_t End() const { return EndUs; }

    // A speed between MinSpeed and MaxSpeed (others are taken to the nearer end), or Fastest.
    void SetSpeed(double Speed);
    double Speed() const { return Rate; }
    bool IsFastest() const { return Rate == Fastest; }

    void Play();
    void Pause();
    bool Playing() const { return Running; }

    // Goes to a session time (within 0 .. End); playing goes on from there.
    void Seek(std::int64_t PosUs);
    std::int64_t Position() const;
    // Playing and at the end.
    bool AtEnd() const { return Position() >= EndUs; }

private:
    // Fixes the running position as the new anchor.
    void Anchor();
    TNow Now;
    std::int64_t EndUs = 0;
    std::int64_t AnchorPos = 0;  // session time at AnchorWall
    std::int64_t AnchorWall = 0; // wall time of the anchor
    double Rate = 1;
    bool Running = false;
};
