#include "instruments/model/uCompareTimer.h"

#include "core/uTerminal.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace {
std::atomic<TTickSource> TickOverride{nullptr};
std::atomic<bool> FailStart{false};
std::atomic<int> LiveThreads{0};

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

// The one thread that serves every TCompareTimer. Its lock guards the list of timers, their
// time lines and every OnTimer call, so a timer that leaves (or resets its time) never meets a
// call in progress.
class TSamplerThread {
public:
    static std::shared_ptr<TSamplerThread> Get() {
        static std::mutex m;
        static std::weak_ptr<TSamplerThread> current;
        std::lock_guard<std::mutex> g(m);
        std::shared_ptr<TSamplerThread> h = current.lock();
        if (!h) {
            h = std::make_shared<TSamplerThread>();
            current = h;
        }
        return h;
    }

    ~TSamplerThread() {
        {
            std::lock_guard<std::mutex> g(Lock);
            Stop = true;
        }
        Wake.notify_all();
        if (Thread.joinable()) Thread.join();
    }

    void Add(TCompareTimer* T) {
        std::lock_guard<std::mutex> g(Lock);
        Timers.push_back(T);
    }

    void Remove(TCompareTimer* T) {
        std::lock_guard<std::mutex> g(Lock);
        T->RestingFlag.store(false);
        if (T->Enabled.load(std::memory_order_relaxed)) --EnabledCount;
        Timers.erase(std::find(Timers.begin(), Timers.end(), T));
    }

    void SetEnabled(TCompareTimer* T, bool On) {
        QString failure;
        {
            std::lock_guard<std::mutex> g(Lock);
            if (T->Enabled.load(std::memory_order_relaxed) == On) return;
            const std::int64_t now = MilliTick();
            if (On) {
                T->StartTick = now;
                T->TimeOffset = now - T->RunTime;
                ++EnabledCount;
                if (!Thread.joinable()) failure = StartThread();
            } else {
                // The ticks owed up to the stop are part of the recording.
                if (T->RestingFlag.load()) TakeOwed(T, now);
                T->RunTime = now - T->TimeOffset;
                // The next connect tries a thread that would not start once more, and says
                // so once more.
                if (--EnabledCount == 0) FailureReported = false;
            }
            T->Enabled.store(On, std::memory_order_release);
            Wakeful(T);
            Changed = true;
        }
        Wake.notify_all();
        // Outside the lock: the engine's hand-over takes locks of its own.
        if (!failure.isEmpty() && Terminal) Terminal->PostMessage(failure);
    }

    void ResetTime(TCompareTimer* T) {
        {
            std::lock_guard<std::mutex> g(Lock);
            const std::int64_t now = MilliTick();
            T->RunTime = 0;
            T->StartTick = now;
            T->TimeOffset = now;
            // What a resting timer owed belongs to the time line just ended.
            Wakeful(T);
            Changed = true;
        }
        Wake.notify_all();
    }

    void SetInterval(TCompareTimer* T, int Ms) {
        {
            std::lock_guard<std::mutex> g(Lock);
            T->Interval.store(std::max(1, Ms), std::memory_order_relaxed);
            Wakeful(T);
            Changed = true;
        }
        Wake.notify_all();
    }

    void SetRestful(TCompareTimer* T, bool On) {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (!On && T->RestingFlag.load()) TakeOwed(T, MilliTick());
            T->Restful = On;
            Wakeful(T);
            Changed = true;
        }
        Wake.notify_all();
    }

    void CatchUp(TCompareTimer* T) {
        std::lock_guard<std::mutex> g(Lock);
        if (T->RestingFlag.load()) TakeOwed(T, MilliTick());
    }

    // The changing thread's slow path: the timer was seen resting.
    void Awake(TCompareTimer* T) {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (!T->RestingFlag.load()) return;
            TakeOwed(T, MilliTick());
            Wakeful(T);
            Changed = true;
        }
        Wake.notify_all();
    }

    std::int64_t RunTime(const TCompareTimer* T) {
        std::lock_guard<std::mutex> g(Lock);
        return T->RunTime;
    }

    bool Serving() {
        std::lock_guard<std::mutex> g(Lock);
        return Thread.joinable();
    }

private:
    // With the lock held: the ticks a resting timer owes up to Now, each at its own running time
    // (the value has not changed since the timer began to rest).
    static void TakeOwed(TCompareTimer* T, std::int64_t Now) {
        if (!T->Enabled.load(std::memory_order_relaxed)) return;
        const int interval = T->Interval.load(std::memory_order_relaxed);
        while (Now - T->StartTick >= interval) {
            T->StartTick += interval;
            if (T->OnTimer) T->OnTimer(T->StartTick - T->TimeOffset);
            T->TickCount.fetch_add(1, std::memory_order_acq_rel);
        }
    }

    // With the lock held: the timer samples live from now on and counts its quiet ticks afresh.
    static void Wakeful(TCompareTimer* T) {
        T->RestingFlag.store(false);
        T->QuietTicks = 0;
        T->SeenChanges = T->Changes.load();
    }

    // With the lock held, after a live tick: rests the timer once its value has been steady for
    // its quiet ticks. True when it rests now.
    static bool MayRest(TCompareTimer* T, int Interval) {
        if (!T->Restful) return false;
        const std::uint64_t c = T->Changes.load();
        if (c != T->SeenChanges) {
            T->SeenChanges = c;
            T->QuietTicks = 0;
            return false;
        }
        if (++T->QuietTicks < TCompareTimer::QuietTicksToRest(Interval)) return false;
        T->RestingFlag.store(true);
        // A change counted meanwhile did not see the rest: stay awake for it.
        if (T->Changes.load() != c) {
            Wakeful(T);
            return false;
        }
        return true;
    }

    // Called with the lock held. Empty on success, else the message for the user (once per
    // connect).
    QString StartThread() {
        try {
            if (FailStart.load())
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            Thread = std::thread([this] {
#if defined(__linux__)
                // Named by itself: naming another thread goes through /proc, which may be
                // read-only (a container), while a thread's own name never does.
                pthread_setname_np(pthread_self(), "mx-sampler");
#endif
                Execute();
            });
            LiveThreads.fetch_add(1);
            FailureReported = false;
            return {};
        } catch (const std::system_error& e) {
            if (FailureReported) return {};
            FailureReported = true;
            return QStringLiteral("Die Zeitdiagramme können nicht aufzeichnen: Die Abtastung "
                                  "lässt sich nicht starten (%1). Die anderen Instrumente "
                                  "arbeiten weiter; beim nächsten Verbinden wird es erneut "
                                  "versucht.")
                .arg(QString::fromLocal8Bit(e.what()));
        }
    }

    void Execute() {
        std::unique_lock<std::mutex> l(Lock);
        while (!Stop) {
            Changed = false;
            if (EnabledCount == 0) {
                // Nothing to sample: no wake-up at all until a timer is enabled.
                Wake.wait(l, [this] { return Stop || Changed; });
                continue;
            }
            const std::int64_t now = MilliTick();
            std::int64_t next = std::numeric_limits<std::int64_t>::max();
            const bool fake = TickOverride.load(std::memory_order_acquire) != nullptr;
            for (TCompareTimer* t : Timers) {
                if (!t->Enabled.load(std::memory_order_relaxed)) continue;
                if (t->RestingFlag.load(std::memory_order_relaxed)) continue;
                const int interval = t->Interval.load(std::memory_order_relaxed);
                // A late clock catches up with back-to-back calls, all at the same time.
                bool ticked = false;
                while (now - t->StartTick >= interval) {
                    t->StartTick += interval;
                    if (t->OnTimer) t->OnTimer(now - t->TimeOffset);
                    t->TickCount.fetch_add(1, std::memory_order_acq_rel);
                    ticked = true;
                }
                // A replaced clock moves when the test says so: no rest there.
                if (ticked && !fake && MayRest(t, interval)) continue;
                next = std::min(next, t->StartTick + interval);
            }
            if (fake) {
                Wake.wait_for(l, std::chrono::milliseconds(TCompareTimer::FakeClockPoll),
                              [this] { return Stop || Changed; });
                continue;
            }
            if (next == std::numeric_limits<std::int64_t>::max()) {
                // Every enabled timer rests: nothing is due until one is woken.
                Wake.wait(l, [this] { return Stop || Changed; });
                continue;
            }
            // Sleep until the next timer is due, on the grid that gathers neighbours.
            const std::int64_t grain = TCompareTimer::WakeGrain;
            const std::int64_t due = (next + grain - 1) / grain * grain;
            const std::chrono::steady_clock::time_point at{std::chrono::milliseconds(due)};
            Wake.wait_until(l, at, [this] { return Stop || Changed; });
        }
        l.unlock();
        LiveThreads.fetch_sub(1);
    }

    std::mutex Lock;
    std::condition_variable Wake;
    std::vector<TCompareTimer*> Timers;
    int EnabledCount = 0;
    bool Changed = false;
    bool Stop = false;
    bool FailureReported = false;
    std::thread Thread;
};

TCompareTimer::TCompareTimer() : Hub(TSamplerThread::Get()) {
    Hub->Add(this);
}

TCompareTimer::~TCompareTimer() {
    Hub->Remove(this);
}

void TCompareTimer::SetInterval(int Ms) {
    Hub->SetInterval(this, Ms);
}

void TCompareTimer::SetEnabled(bool On) {
    Hub->SetEnabled(this, On);
}

void TCompareTimer::ResetTime() {
    Hub->ResetTime(this);
}

std::uint64_t TCompareTimer::Ticks() const {
    // Only the count can change here: the owed ticks are taken as they would have been.
    if (RestingFlag.load(std::memory_order_acquire)) Hub->CatchUp(const_cast<TCompareTimer*>(this));
    return TickCount.load(std::memory_order_acquire);
}

void TCompareTimer::SetRestful(bool On) {
    Hub->SetRestful(this, On);
}

void TCompareTimer::BeforeChange() {
    Changes.fetch_add(1);
    if (RestingFlag.load()) Hub->Awake(this);
}

void TCompareTimer::CatchUp() {
    if (RestingFlag.load(std::memory_order_acquire)) Hub->CatchUp(this);
}

std::int64_t TCompareTimer::GetRunTime() const {
    return Hub->RunTime(this);
}

bool TCompareTimer::Running() const {
    return GetEnabled() && Hub->Serving();
}

int TCompareTimer::ThreadCount() {
    return LiveThreads.load();
}

void TCompareTimer::FailThreadStart(bool On) {
    FailStart.store(On);
}
