/*
 * Keeps the replay position as an anchor: a session time and the wall time it was fixed at. While
 * playing, Position runs on from that anchor at Rate. Play, pause and speed changes first
 * re-anchor at the current position, so the position never jumps when they happen.
 */
#include "session/replay/uReplayClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

std::int64_t TReplayClock::SteadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TReplayClock::TReplayClock(TNow N) : Now(std::move(N)) {
    AnchorWall = Now();
}

void TReplayClock::SetEnd(std::int64_t E) {
    EndUs = std::max<std::int64_t>(0, E);
    Seek(Position());
}

void TReplayClock::SetSpeed(double S) {
    Anchor();
    if (S == Fastest || !std::isfinite(S))
        Rate = Fastest;
    else
        Rate = std::clamp(S, MinSpeed, MaxSpeed);
}

void TReplayClock::Play() {
    Anchor();
    Running = true;
}

void TReplayClock::Pause() {
    Anchor();
    Running = false;
}

void TReplayClock::Seek(std::int64_t P) {
    AnchorPos = std::clamp<std::int64_t>(P, 0, EndUs);
    AnchorWall = Now();
}

std::int64_t TReplayClock::Position() const {
    if (!Running || Rate == Fastest) return AnchorPos;
    // At speed 2, 500000 µs of wall time after an anchor at 1000000 gives 2000000; a negative run
    // counts as none.
    const double run = double(Now() - AnchorWall) * Rate;
    const double pos = double(AnchorPos) + std::max(0.0, run);
    return pos >= double(EndUs) ? EndUs : std::int64_t(pos);
}

void TReplayClock::Anchor() {
    AnchorPos = Position();
    AnchorWall = Now();
}
