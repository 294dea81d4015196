#pragma once
// The sampling clock of the time charts and the millisecond tick it and the file recorder use.
//
// TCompareTimer counts running time: time spent enabled since the last ResetTime, without the
// time spent disabled. While enabled it calls OnTimer every Interval ms with that running time;
// a clock that fell behind catches up with back-to-back calls.
//
// Every TCompareTimer is served by one shared sampling thread, however many charts exist: the
// thread sleeps until the next timer is due (nothing at all while no timer is enabled), calls
// every due timer's OnTimer, and sleeps again. It is started when a timer is first enabled and
// ends when the last timer is gone. If it cannot be started, the user gets one message through
// the engine and the charts record nothing until the next connect, which tries again.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Milliseconds of a monotonic clock (the system's uptime tick).
std::int64_t MilliTick();
// Tests replace the clock; nullptr restores the real one. Set it while no sampler is enabled.
// While it is replaced the sampling thread looks every FakeClockPoll ms, since it cannot know
// when the clock moves.
using TTickSource = std::int64_t (*)();
void SetTickSource(TTickSource Source);

class TSamplerThread;

class TCompareTimer {
public:
    // Joins the shared sampler, disabled; starts no thread.
    TCompareTimer();
    // Leaves the shared sampler; OnTimer is never called after this returns.
    ~TCompareTimer();
    TCompareTimer(const TCompareTimer&) = delete;
    TCompareTimer& operator=(const TCompareTimer&) = delete;

    // Written only while disabled (the owner sets it before enabling).
    void SetInterval(int Ms);
    int GetInterval() const { return Interval.load(std::memory_order_relaxed); }

    // Enabling starts the interval now (the first call comes one Interval later); disabling
    // keeps the running time reached.
    void SetEnabled(bool On);
    bool GetEnabled() const { return Enabled.load(std::memory_order_acquire); }

    // Running time back to 0. An OnTimer call in progress finishes first, so every later call
    // sees the new time line.
    void ResetTime();

    // The running time reached at the last stop.
    std::int64_t GetRunTime() const;
    // True while enabled and served by a running sampling thread.
    bool Running() const;
    // Number of OnTimer calls so far, those owed by a resting timer taken first (tests wait on
    // it).
    std::uint64_t Ticks() const;

    // The owner calls BeforeChange before every change of the sampled value, so the timer may
    // rest while the value is steady. Set it before enabling.
    void SetRestful(bool On);
    // Any thread, just before the sampled value changes: a resting timer first takes the ticks
    // it owes (with the value as it was) and samples live again. One atomic step otherwise.
    void BeforeChange();
    // Takes the ticks a resting timer owes up to now (any thread; the owner before it reads its
    // samples).
    void CatchUp();
    // True while the sampling thread does not wake for this timer.
    bool Resting() const { return RestingFlag.load(std::memory_order_acquire); }

    // Called on the sampling thread with the running time in ms. Set it before enabling.
    std::function<void(std::int64_t)> OnTimer;

    // Sampling threads that exist now (0 or 1).
    static int ThreadCount();
    // Tests: makes starting the sampling thread fail, as it does for a process at its thread
    // limit.
    static void FailThreadStart(bool On);

    static constexpr int FakeClockPoll = 2; // ms between looks while the clock is replaced
    // Wake-ups are gathered on this grid (ms), so that many charts enabled a few milliseconds
    // apart are sampled in one pass; a sample is at most this late, its time is exact.
    static constexpr int WakeGrain = 5;
    // A restful timer rests once its value has stayed put for RestAfterMs of running time, and
    // for at least MinQuietTicks ticks: a fast clock after a few dozen ticks, a slow one after
    // two, so neither wakes the sampling thread for a flat line for long.
    static constexpr int RestAfterMs = 200;
    static constexpr int MinQuietTicks = 2;
    // The quiet ticks after which a restful timer of this interval (ms) rests.
    static constexpr int QuietTicksToRest(int IntervalMs) {
        const int n = (RestAfterMs + IntervalMs - 1) / (IntervalMs > 0 ? IntervalMs : 1);
        return n > MinQuietTicks ? n : MinQuietTicks;
    }

private:
    friend class TSamplerThread;

    std::shared_ptr<TSamplerThread> Hub;
    std::atomic<int> Interval{200};
    std::atomic<bool> Enabled{false};
    std::atomic<std::uint64_t> TickCount{0};
    // Counted by BeforeChange; with RestingFlag the two sides of a handshake in which either
    // the sampling thread sees a change and stays awake or the changing thread sees the rest
    // and catches up first (both sequentially consistent).
    std::atomic<std::uint64_t> Changes{0};
    std::atomic<bool> RestingFlag{false};
    // Guarded by the hub's lock.
    bool Restful = false;
    std::uint64_t SeenChanges = 0;
    int QuietTicks = 0;
    // Guarded by the hub's lock.
    std::int64_t StartTick = 0;
    std::int64_t TimeOffset = 0;
    std::int64_t RunTime = 0;
};
