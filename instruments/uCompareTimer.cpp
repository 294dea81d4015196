/*
 * Runs a thread, started in the constructor, that calls OnTimer every Interval ms of MilliTick
 * time while Enabled, passing the run time: the milliseconds spent enabled since ResetTime, with
 * disabled stretches left out. MilliTick reads the steady clock unless SetTickSource has installed
 * another source. WakeMutex with Wake lets SetEnabled and the destructor cut the thread's sleeps
 * short, while TimeMutex guards StartTick, TimeOffset and RunTime, which ResetTime, GetRunTime and
 * the thread share. The destructor sets Terminated, wakes the thread and joins it.
 */
#include "instruments/uCompareTimer.h"

#include <chrono>

namespace {
// A null source means the steady clock; the atomic lets the source change while the thread reads
// it.
std::atomic<TTickSource> TickOverride{nullptr};

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

std::int64_t MilliTick() {
    TTickSource s = TickOverride.load(std::memory_order_acquire);
    return s ? s() : SteadyMs();
}

void SetTickSource(TTickSource Source) {
    TickOverride.store(Source, std::memory_order_release);
}

TCompareTimer::TCompareTimer() : Thread([this] { Execute(); }) {}

TCompareTimer::~TCompareTimer() {
    {
        // Terminated is set under WakeMutex, so the thread cannot test its wait condition and then
        // miss the notify that follows.
        std::lock_guard<std::mutex> g(WakeMutex);
        Terminated.store(true, std::memory_order_release);
    }
    Wake.notify_all();
    if (Thread.joinable()) Thread.join();
}

void TCompareTimer::SetEnabled(bool On) {
    {
        std::lock_guard<std::mutex> g(WakeMutex);
        Enabled.store(On, std::memory_order_release);
    }
    // Wake the thread so that a new interval starts now rather than up to 100 ms later.
    Wake.notify_all();
}

void TCompareTimer::ResetTime() {
    std::lock_guard<std::mutex> g(TimeMutex);
    const std::int64_t now = MilliTick();
    // TimeOffset becomes now, so the next tick reports time counted from this call.
    RunTime = 0;
    StartTick = now;
    TimeOffset = now;
}

std::int64_t TCompareTimer::GetRunTime() const {
    std::lock_guard<std::mutex> g(TimeMutex);
    return RunTime;
}

void TCompareTimer::Execute() {
    // Sleeps up to ms, waking early when the thread ends or Enabled becomes want.
    auto enabledOrEnd = [this](int ms, bool want) {
        std::unique_lock<std::mutex> l(WakeMutex);
        Wake.wait_for(l, std::chrono::milliseconds(ms), [&] {
            return Terminated.load(std::memory_order_acquire) ||
                   Enabled.load(std::memory_order_acquire) == want;
        });
    };

    while (!Terminated.load(std::memory_order_acquire)) {
        if (!Enabled.load(std::memory_order_acquire)) {
            enabledOrEnd(DisabledSleep, true);
            continue;
        }
        {
            std::lock_guard<std::mutex> g(TimeMutex);
            const std::int64_t now = MilliTick();
            StartTick = now;
            // Run time carries on from where it stopped. If RunTime was 500 and the timer is
            // enabled again at tick 10000, TimeOffset is 9500, and a tick at 10100 reports 600.
            TimeOffset = now - RunTime;
        }
        Active.store(true, std::memory_order_release);
        while (Enabled.load(std::memory_order_acquire) &&
               !Terminated.load(std::memory_order_acquire)) {
            bool fired = false;
            {
                std::lock_guard<std::mutex> g(TimeMutex);
                const std::int64_t now = MilliTick();
                const int interval = Interval.load(std::memory_order_relaxed);
                if (now - StartTick >= interval) {
                    // StartTick moves on by one interval rather than to now, so a tick that is 7
                    // ms late for a 50 ms interval makes the next one due 43 ms later.
                    StartTick += interval;
                    // OnTimer runs on the timer thread while TimeMutex is held, so it must not
                    // call ResetTime or GetRunTime, which lock the same mutex.
                    if (OnTimer) OnTimer(now - TimeOffset);
                    TickCount.fetch_add(1, std::memory_order_acq_rel);
                    fired = true;
                }
            }
            // A late thread catches up with back-to-back ticks; otherwise look again in 5 ms.
            if (!fired) enabledOrEnd(EnabledSleep, false);
        }
        {
            std::lock_guard<std::mutex> g(TimeMutex);
            // The run time reached at disabling is saved, so GetRunTime reports it while the timer
            // stands still.
            RunTime = MilliTick() - TimeOffset;
        }
        Active.store(false, std::memory_order_release);
    }
}
