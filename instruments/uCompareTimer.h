#pragma once
// The sampling thread of the time charts and the millisecond tick it and the file recorder use.
//
// TCompareTimer counts running time: time spent enabled since the last ResetTime, without the
// time spent disabled. While enabled it calls OnTimer every Interval ms with that running time;
// a thread that fell behind catches up with back-to-back calls.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Milliseconds of a monotonic clock (the system's uptime tick).
std::int64_t MilliTick();
// Tests replace the clock; nullptr restores the real one. Set it while no sampler is enabled.
using TTickSource = std::int64_t (*)();
void SetTickSource(TTickSource Source);

class TCompareTimer {
public:
    // The thread starts at once, disabled.
    TCompareTimer();
    // Tells the thread to end and waits for it; OnTimer is never called after this returns.
    ~TCompareTimer();
    TCompareTimer(const TCompareTimer&) = delete;
    TCompareTimer& operator=(const TCompareTimer&) = delete;

    // Written only while disabled (the owner sets it before enabling).
    void SetInterval(int Ms) { Interval.store(Ms < 1 ? 1 : Ms, std::memory_order_relaxed); }
    int GetInterval() const { return Interval.load(std::memory_order_relaxed); }

    void SetEnabled(bool On);
    bool GetEnabled() const { return Enabled.load(std::memory_order_acquire); }

    // Running time back to 0. An OnTimer call in progress finishes first, so every later call
    // sees the new time line.
    void ResetTime();

    // The running time reached at the last stop.
    std::int64_t GetRunTime() const;
    // True while the thread samples (it has seen Enabled and started its interval).
    bool Running() const { return Active.load(std::memory_order_acquire); }
    // Number of OnTimer calls so far (tests wait on it).
    std::uint64_t Ticks() const { return TickCount.load(std::memory_order_acquire); }

    // Called on the sampler thread with the running time in ms. Set it before enabling.
    std::function<void(std::int64_t)> OnTimer;

    static constexpr int DisabledSleep = 100; // ms between looks while disabled
    static constexpr int EnabledSleep = 5;    // ms between looks while enabled

private:
    void Execute();

    std::atomic<int> Interval{200};
    std::atomic<bool> Enabled{false};
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Active{false};
    std::atomic<std::uint64_t> TickCount{0};

    // Guards the time line and every OnTimer call (so ResetTime cannot interleave a sample).
    mutable std::mutex TimeMutex;
    std::int64_t StartTick = 0;
    std::int64_t TimeOffset = 0;
    std::int64_t RunTime = 0;

    std::mutex WakeMutex;
    std::condition_variable Wake;
    std::thread Thread;
};
