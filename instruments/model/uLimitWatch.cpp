/*
 * Watches an instrument's value against optional low and high limits and collects the resulting
 * alarms on the main thread. Each watch registers with the single alarm centre and receives an id
 * that the centre maps back to it. On the decoding thread, CheckArmed tracks which zone the value
 * is in and posts each zone change under a mutex. Post schedules one queued Deliver per batch.
 * Deliver copies zones to the display, turns crossings into numbered alarms in a capped list,
 * counts each watch's unacknowledged alarms, and calls each affected watch's Changed once.
 * Acknowledging lowers those counts and repaints.
 */
#include "instruments/model/uLimitWatch.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

TLimitWatch::TLimitWatch() {
    TAlarmCenter::Instance().Register(this);
}

TLimitWatch::~TLimitWatch() {
    TAlarmCenter::Instance().Unregister(this);
}

void TLimitWatch::SetLowOn(bool V) {
    LowOn.store(V, std::memory_order_relaxed);
    Rearm();
}
void TLimitWatch::SetLow(double V) {
    Low.store(V, std::memory_order_relaxed);
    Rearm();
}
void TLimitWatch::SetHighOn(bool V) {
    HighOn.store(V, std::memory_order_relaxed);
    Rearm();
}
void TLimitWatch::SetHigh(double V) {
    High.store(V, std::memory_order_relaxed);
    Rearm();
}
void TLimitWatch::SetHysteresis(double V) {
    // A NaN or negative hysteresis is stored as 0.
    Hysteresis.store(std::isnan(V) || V < 0 ? 0.0 : V, std::memory_order_relaxed);
    Rearm();
}

void TLimitWatch::Rearm() {
    // New limits judge the next value afresh; alarms already raised stay until acknowledged.
    Armed.store(GetLowOn() || GetHighOn(), std::memory_order_relaxed);
    // Resetting the zone lets a value still beyond a limit raise again at the next check.
    // Unacknowledged counts are left untouched.
    Zone.store(0, std::memory_order_relaxed);
    // Changed is called only when the displayed zone really changes.
    if (ShownZone == 0) return;
    ShownZone = 0;
    if (Changed) Changed();
}

void TLimitWatch::CheckArmed(double V) {
    if (std::isnan(V)) return;
    const bool hiOn = GetHighOn(), loOn = GetLowOn();
    const double hi = GetHigh(), lo = GetLow(), h = GetHysteresis();
    const int z = Zone.load(std::memory_order_relaxed);
    int n = z;
    // Back within only by the hysteresis, so a value that trembles at a limit raises it once.
    if (z == 1 && !(hiOn && V > hi - h)) n = 0;
    if (z == -1 && !(loOn && V < lo + h)) n = 0;
    bool raise = false, high = false;
    double limit = 0;
    // The high limit is tested first. n != 1 keeps a value that stays above the limit from raising
    // again. A value that leaves zone 1 and lands below the low limit goes straight to -1 and
    // raises.
    if (n != 1 && hiOn && V > hi) {
        n = 1;
        raise = high = true;
        limit = hi;
    } else if (n != -1 && loOn && V < lo) {
        n = -1;
        raise = true;
        limit = lo;
    }
    // A return within the limits still posts a report, with Raise false, so that the display zone
    // is updated.
    if (n == z) return;
    Zone.store(n, std::memory_order_relaxed);
    TAlarmCenter::Instance().Post({WatchId, QDateTime::currentMSecsSinceEpoch(), V, limit, high},
                                  raise);
}

// ---- The centre ----

TAlarmCenter& TAlarmCenter::Instance() {
    // Made by the first watch, on the main thread.
    static TAlarmCenter* center = new TAlarmCenter;
    return *center;
}

void TAlarmCenter::Register(TLimitWatch* W) {
    // Ids start at 1 and are never reused, so a report from a removed watch finds no entry.
    W->WatchId = NextWatch++;
    Watches[W->WatchId] = W;
}

void TAlarmCenter::Unregister(TLimitWatch* W) {
    Watches.erase(W->WatchId);
    const auto gone = std::remove_if(List.begin(), List.end(),
                                     [W](const TAlarm& A) { return A.Watch == W->WatchId; });
    if (gone == List.end()) return;
    List.erase(gone, List.end());
    emit ListChanged();
}

void TAlarmCenter::Post(const TReport& R, bool Raise) {
    std::lock_guard<std::mutex> g(PendingMutex);
    if (Pending.size() + Moved.size() >= MaxPending) {
        // A flood of crossings waits for the main thread; the zone itself is read there.
        ++Dropped;
    } else {
        if (Raise) Pending.push_back(R);
        Moved.push_back(R.Watch);
    }
    // Only one Deliver is queued at a time. Deliver clears Posted under the lock, so a report that
    // arrives after the swap schedules the next one.
    if (Posted) return;
    Posted = true;
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void TAlarmCenter::Touch(std::uint64_t Watch) {
    const auto it = Watches.find(Watch);
    if (it != Watches.end() && it->second->Changed) it->second->Changed();
}

void TAlarmCenter::Deliver() {
    std::vector<TReport> reports;
    std::vector<std::uint64_t> moved;
    {
        std::lock_guard<std::mutex> g(PendingMutex);
        reports.swap(Pending);
        moved.swap(Moved);
        Posted = false;
    }
    if (reports.empty() && moved.empty()) return;
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (std::uint64_t id : moved) {
        const auto it = Watches.find(id);
        if (it != Watches.end())
            it->second->ShownZone = it->second->Zone.load(std::memory_order_relaxed);
    }
    for (const TReport& r : reports) {
        const auto it = Watches.find(r.Watch);
        if (it == Watches.end()) continue; // its instrument went meanwhile
        TLimitWatch* w = it->second;
        TAlarm a;
        a.Serial = NextSerial++;
        a.Watch = r.Watch;
        a.TimeMs = r.TimeMs;
        a.Instrument = w->Name ? w->Name() : QString();
        a.Value = r.Value;
        a.Limit = r.Limit;
        a.High = r.High;
        List.push_back(a);
        ++w->Unacknowledged;
        // When the cap drops an unacknowledged alarm, its watch's count goes down and the watch is
        // queued for a repaint.
        if (List.size() > MaxAlarms) {
            // The oldest goes; if nobody acknowledged it, that counts as done now.
            const TAlarm& old = List.front();
            if (!old.Acknowledged) {
                const auto o = Watches.find(old.Watch);
                if (o != Watches.end()) {
                    --o->second->Unacknowledged;
                    moved.push_back(old.Watch);
                }
            }
            List.erase(List.begin());
        }
        emit Raised(a);
        if (OnAlarm) OnAlarm(a);
    }
    // Every watch that raised is repainted once at the end, whatever the number of its new alarms.
    for (const TReport& r : reports)
        moved.push_back(r.Watch);
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    for (std::uint64_t id : moved)
        Touch(id);
    emit ListChanged();
}

int TAlarmCenter::Unacknowledged() const {
    return int(
        std::count_if(List.begin(), List.end(), [](const TAlarm& A) { return !A.Acknowledged; }));
}

void TAlarmCenter::Acknowledge(std::uint64_t Serial) {
    for (TAlarm& a : List) {
        // A serial is given out only once, so at most one alarm matches. Acknowledging it a second
        // time does nothing.
        if (a.Serial != Serial || a.Acknowledged) continue;
        a.Acknowledged = true;
        const auto it = Watches.find(a.Watch);
        if (it != Watches.end()) {
            --it->second->Unacknowledged;
            Touch(a.Watch);
        }
        emit ListChanged();
        return;
    }
}

void TAlarmCenter::AcknowledgeAll() {
    std::vector<std::uint64_t> touched;
    for (TAlarm& a : List) {
        if (a.Acknowledged) continue;
        a.Acknowledged = true;
        const auto it = Watches.find(a.Watch);
        if (it == Watches.end()) continue;
        --it->second->Unacknowledged;
        touched.push_back(a.Watch);
    }
    if (touched.empty()) return;
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (std::uint64_t id : touched)
        Touch(id);
    emit ListChanged();
}

void TAlarmCenter::ClearAcknowledged() {
    // Only acknowledged alarms go, so no watch's count changes.
    const auto gone =
        std::remove_if(List.begin(), List.end(), [](const TAlarm& A) { return A.Acknowledged; });
    if (gone == List.end()) return;
    List.erase(gone, List.end());
    emit ListChanged();
}
