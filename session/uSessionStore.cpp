/*
 * Records values, texts, events and chart points into a session file on a writer thread. Producers
 * append records under Mutex to the Filling bank; full banks move to Queue, and producers block
 * while Queue holds QueueLimit banks. WriteLoop takes the queued banks, chart chunks and pending
 * names and ports, writes them outside the lock, and commits at most CommitInterval apart or on a
 * flush or quit. After each commit it raises the per-curve durable counts, checks free space,
 * pauses or resumes recording, and prunes for the size limit. A second read-only connection serves
 * chart points, but only those already committed.
 */
#include "session/uSessionStore.h"

#include "session/uSessionFormat.h"
#include "session/uSessionReader.h"
#include "session/uSessionWriter.h"

#include <QDateTime>
#include <QFileInfo>

#include <pthread.h>
#include <sys/statvfs.h>

#include <chrono>

namespace {

std::int64_t SteadyNs() {
    // The steady clock keeps session times from jumping when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bytes free for an ordinary user on the file system of Folder; -1 when unknown.
std::int64_t FreeBytes(const QString& Folder) {
    struct statvfs s;
    if (statvfs(QFile::encodeName(Folder).constData(), &s) != 0) return -1;
    // f_bavail counts the blocks left to unprivileged users; multiplying by the fragment size
    // gives bytes.
    return std::int64_t(s.f_bavail) * std::int64_t(s.f_frsize);
}

QString SizeText(std::int64_t Bytes) {
    // Whole gigabytes are shown in GB, anything else in truncated MB: 10 GiB gives "10 GB", 1.5
    // GiB "1536 MB", 500 MiB "500 MB".
    if (Bytes >= 1024LL * 1024 * 1024 && Bytes % (1024LL * 1024 * 1024) == 0)
        return QString::number(Bytes / (1024LL * 1024 * 1024)) + QStringLiteral(" GB");
    return QString::number(Bytes / (1024 * 1024)) + QStringLiteral(" MB");
}

} // namespace

TSessionStore::TSessionStore() = default;

TSessionStore::~TSessionStore() {
    // Close joins the writer first; the chart reader then goes before the read connection it uses.
    Close();
    Reader.reset();
    if (ReadDb) sqlite3_close_v2(ReadDb);
}

QString TSessionStore::Problem() const {
    std::lock_guard<std::mutex> g(Mutex);
    return LastProblem;
}

std::int64_t TSessionStore::Now() const {
    // Microseconds since Open took StartTick.
    return (SteadyNs() - StartTick) / 1000;
}

bool TSessionStore::Open(const QString& FilePath, const TSessionInfo& Info,
                         const TOptions& Options) {
    Close();
    Path = FilePath;
    Opt = Options;
    // StartMs is wall-clock time for the file's meta; StartTick is the steady base for all record
    // times.
    StartMs = QDateTime::currentMSecsSinceEpoch();
    StartTick = SteadyNs();
    auto w = std::make_unique<TSessionWriter>();
    // Checked before Create, so a failed create removes only a file it made itself.
    const bool existed = QFileInfo::exists(Path);
    if (!w->Create(Path, Info, StartMs)) {
        std::lock_guard<std::mutex> g(Mutex);
        LastProblem = w->Problem;
        w.reset();
        // A session file is new; one begun and not finished is no session.
        if (!existed) RemoveSession(Path);
        return false;
    }
    // A read connection left from an earlier Open is only closed here or in the destructor; Close
    // keeps it.
    if (ReadDb) {
        Reader.reset();
        sqlite3_close_v2(ReadDb);
        ReadDb = nullptr;
    }
    // A separate read-only connection, so chart reads do not go through the writer's connection.
    if (sqlite3_open_v2(QFile::encodeName(Path).constData(), &ReadDb, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        std::lock_guard<std::mutex> g(Mutex);
        LastProblem = SqlError(ReadDb);
        return false;
    }
    Reader = std::make_unique<TChartReader>(ReadDb);
    W = std::move(w);
    {
        // All queues and counters start empty before the writer thread exists, so it never sees a
        // previous session's state.
        std::lock_guard<std::mutex> g(Mutex);
        Filling = FreshBank();
        Queue.clear();
        Chunks.clear();
        Handed = Written = 0;
        LastTime = 0;
        Quit = false;
        Accepting = true;
        LastProblem.clear();
    }
    {
        std::lock_guard<std::mutex> g(CurveMutex);
        CurveDurable.clear();
        CurveHanded.clear();
        CurveBroken.clear();
    }
    IsPaused = false;
    Committed = 0;
    Dropped = 0;
    // Started last, after every field it reads has been set.
    Writer = std::thread([this] { WriteLoop(); });
    return true;
}

void TSessionStore::Close() {
    // With no writer running (before Open, or a second Close) nothing happens.
    if (!Writer.joinable()) return;
    // The span end is queued while Accepting is still true, so the final commit writes it.
    EndSpan();
    {
        std::lock_guard<std::mutex> g(Mutex);
        Quit = true;
        // From here on, Put calls count as dropped; waking Room releases a producer blocked on
        // back-pressure, which then sees Accepting false.
        Accepting = false;
        Work.notify_all();
        Room.notify_all();
    }
    // With Quit set, WriteLoop makes one last commit of all it took and returns.
    Writer.join();
    W.reset();
    std::lock_guard<std::mutex> g(Mutex);
    Queue.clear();
    Spare.clear();
    Filling = TBank();
    Chunks.clear();
    // Wakes a Flush still waiting; it sees the writer no longer joinable.
    Done.notify_all();
}

TSessionStore::TBank TSessionStore::FreshBank() {
    // A spare bank keeps its reserved capacity; without one a new bank reserves BankSize records.
    if (Spare.empty()) {
        TBank b;
        b.Records.reserve(BankSize);
        return b;
    }
    TBank b = std::move(Spare.back());
    Spare.pop_back();
    return b;
}

void TSessionStore::HandOver() {
    // Called with Mutex held: by PutRecord when the bank is full.
    Queue.push_back(std::move(Filling));
    Filling = FreshBank();
    Work.notify_one();
}

void TSessionStore::PutRecord(int Channel, std::int64_t Us, double V,
                              const std::string_view* Text) {
    // Channel 0 and channels out of range are ignored without counting as dropped.
    if (Channel <= 0 || Channel >= SessionFormat::ChannelCount) return;
    std::unique_lock<std::mutex> g(Mutex);
    if (!Accepting) {
        Dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The bank is full: it is queued, waiting first while the queue is at its limit.
    if (Filling.Records.size() >= BankSize) {
        // Back-pressure: wait for the writer rather than lose a value or grow without bound.
        Room.wait(g, [this] { return !Accepting || Queue.size() < QueueLimit; });
        if (!Accepting) {
            Dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        HandOver();
    }
    // A writer asleep on an empty bank is woken by the first record, so its commit interval starts
    // then.
    if (Sleeping && Filling.Records.empty()) Work.notify_one();
    // One clock for all channels: times never run backwards in the file.
    Us = std::max(Us, LastTime);
    LastTime = Us;
    if (Text) {
        Filling.Records.push_back(
            {Us, double(Filling.Texts.size()), std::int32_t(Channel), TKind::Text});
        Filling.Texts.emplace_back(*Text);
    } else {
        Filling.Records.push_back({Us, V, std::int32_t(Channel), TKind::Number});
    }
    // Handed counts every record accepted; Flush waits until Written reaches it.
    ++Handed;
}

void TSessionStore::PutEvent(TKind Kind, std::int64_t Us, double V, std::int32_t Channel,
                             const QString& Text) {
    // Called with Mutex held. A curve event puts the text index in the time field, the curve
    // number in the value and the key in Channel; a marker keeps its time and puts the text index
    // in the value.
    if (Sleeping && Filling.Records.empty()) Work.notify_one();
    const bool hasText = Kind == TKind::Marker || Kind == TKind::Curve;
    const double index = double(Filling.Texts.size());
    if (hasText) Filling.Texts.push_back(Text.toStdString());
    if (Kind == TKind::Curve)
        Filling.Records.push_back({std::int64_t(index), V, Channel, Kind});
    else
        Filling.Records.push_back({Us, hasText ? index : V, Channel, Kind});
    ++Handed;
}

void TSessionStore::BeginSpan() {
    if (!IsOpen()) return;
    // Remembered even while paused, so a resume at a later commit begins a span again.
    SpanWanted = true;
    std::lock_guard<std::mutex> g(Mutex);
    // Never stamped before the last record, so a span does not begin before values already
    // written.
    if (Accepting) PutEvent(TKind::SpanBegin, std::max(Now(), LastTime), 0.0, 0, {});
}

void TSessionStore::EndSpan() {
    if (!IsOpen()) return;
    SpanWanted = false;
    std::lock_guard<std::mutex> g(Mutex);
    if (Accepting) PutEvent(TKind::SpanEnd, std::max(Now(), LastTime), 0.0, 0, {});
}

void TSessionStore::AddMarker(std::int64_t Us, const QString& Label) {
    if (!IsOpen()) return;
    std::lock_guard<std::mutex> g(Mutex);
    // The caller's time is used as given, without the clamp that records get.
    if (Accepting) PutEvent(TKind::Marker, Us, 0.0, 0, Label);
}

void TSessionStore::AddInstruments(const std::vector<std::pair<int, QString>>& Names) {
    if (!IsOpen() || Names.empty()) return;
    std::lock_guard<std::mutex> g(Mutex);
    // Taken by the writer at its next pass and written even when no records come.
    PendingNames.insert(PendingNames.end(), Names.begin(), Names.end());
    Work.notify_one();
}

void TSessionStore::AddPorts(const QStringList& Ports) {
    if (!IsOpen()) return;
    std::lock_guard<std::mutex> g(Mutex);
    PendingPorts << Ports;
    Work.notify_one();
}

void TSessionStore::Flush() {
    std::unique_lock<std::mutex> g(Mutex);
    if (!Writer.joinable()) return;
    // Only records handed before this call are waited for; later ones belong to a later commit.
    const std::uint64_t target = Handed;
    FlushWanted = true;
    Work.notify_one();
    // Also returns when the writer quits, whether or not everything was written.
    Done.wait(g, [&] { return Written >= target || !Writer.joinable() || Quit; });
}

std::uint32_t TSessionStore::OpenCurve(const QString& Chart, int Curve) {
    std::uint32_t key;
    {
        std::lock_guard<std::mutex> g(CurveMutex);
        CurveDurable.push_back(0);
        CurveHanded.push_back(0);
        CurveBroken.push_back(false);
        // The three vectors grow in step, so key - 1 indexes each of them.
        key = std::uint32_t(CurveDurable.size()); // 1-based: the row id in curves
    }
    std::lock_guard<std::mutex> g(Mutex);
    // Not accepting (paused or closing): the curve starts broken, so every chunk for it is
    // refused.
    if (Accepting)
        PutEvent(TKind::Curve, 0, double(Curve), std::int32_t(key), Chart);
    else {
        std::lock_guard<std::mutex> c(CurveMutex);
        CurveBroken[key - 1] = true;
    }
    return key;
}

void TSessionStore::StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF* Points,
                               std::size_t Count) {
    {
        std::lock_guard<std::mutex> c(CurveMutex);
        // Unknown keys and broken curves are ignored.
        if (Curve == 0 || Curve > CurveHanded.size() || CurveBroken[Curve - 1]) return;
        // A chunk must continue exactly where the last one ended. Example: with 100 points handed,
        // a chunk at 120 breaks the curve for good.
        if (First != CurveHanded[Curve - 1]) {
            CurveBroken[Curve - 1] = true;
            return;
        }
        // Counted before the Accepting check; if that check fails the curve is broken anyway.
        CurveHanded[Curve - 1] = First + Count;
    }
    std::lock_guard<std::mutex> g(Mutex);
    if (!Accepting) {
        // Paused: the chart keeps these points itself, and every later one.
        std::lock_guard<std::mutex> c(CurveMutex);
        CurveBroken[Curve - 1] = true;
        return;
    }
    Chunks.push_back({Curve, First, std::vector<QPointF>(Points, Points + Count)});
    Work.notify_one();
}

std::uint64_t TSessionStore::Durable(std::uint32_t Curve) const {
    std::lock_guard<std::mutex> c(CurveMutex);
    if (Curve == 0 || Curve > CurveDurable.size()) return 0;
    return CurveDurable[Curve - 1];
}

bool TSessionStore::LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                               QPointF* Out) const {
    // Points past the committed count are refused, so nothing uncommitted is read. Example: with
    // 150 durable, First 100 and Count 60 gives false.
    if (First + Count > Durable(Curve)) return false;
    // Serializes the use of the one read connection between threads.
    std::lock_guard<std::mutex> g(ReadMutex);
    return Reader && Reader->Load(Curve, First, Count, Out);
}

void TSessionStore::CloseCurve(std::uint32_t Curve) {
    std::lock_guard<std::mutex> c(CurveMutex);
    if (Curve == 0 || Curve > CurveBroken.size()) return;
    // From here StoreChunk ignores the curve; Durable still reports its last committed count.
    CurveBroken[Curve - 1] = true;
}

void TSessionStore::SetPaused(bool Pause, const QString& Message) {
    {
        std::lock_guard<std::mutex> g(Mutex);
        // After Quit, Accepting stays false even when resuming.
        Accepting = !Pause && !Quit;
        if (Pause) LastProblem = Message;
        Room.notify_all();
    }
    IsPaused = Pause;
    // PauseTold lets only the first pause of this store post its message; LastProblem keeps the
    // latest one.
    if (Pause && !PauseTold && OnMessage) {
        PauseTold = true;
        OnMessage(Message);
    }
    // Called outside Mutex; Connected's handler forwards it to the main thread.
    if (OnPause) OnPause(Pause);
}

void TSessionStore::WriteLoop() {
    pthread_setname_np(pthread_self(), "mx-session");
    using Clock = std::chrono::steady_clock;
    // CommitInterval is fixed at thread start from the options given to Open.
    const auto interval = std::chrono::milliseconds(Opt.CommitInterval);
    auto deadline = Clock::now() + interval;
    // Due at once, so the size limit is applied when the session starts.
    auto pruneAt = Clock::now();
    const QString folder = QFileInfo(Path).absolutePath();
    // Chunks written since the last commit: they become durable with it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> durable;
    std::uint64_t values = 0; // numbers and texts since the last commit
    std::vector<TBank> banks;
    bool dirty = false; // written since the last commit
    // The size limit, at the start and then now and then while writing.
    const auto prune = [&] {
        // Without a root, pruning is off.
        if (Opt.Root.isEmpty()) return;
        const int removed = PruneSessions(Opt.Root, Opt.SizeLimit, Path);
        if (removed > 0 && !PruneTold && OnMessage) {
            PruneTold = true;
            OnMessage(QStringLiteral("Die Sitzungen belegen mehr als ") + SizeText(Opt.SizeLimit) +
                      QStringLiteral(": ") +
                      (removed == 1
                           ? QStringLiteral("die älteste wurde")
                           : QString::number(removed) + QStringLiteral(" der ältesten wurden")) +
                      QStringLiteral(" gelöscht."));
        }
        // The next prune is at least PruneInterval after this one; checks happen only after
        // commits.
        pruneAt = Clock::now() + std::chrono::milliseconds(Opt.PruneInterval);
    };
    prune();
    std::unique_lock<std::mutex> g(Mutex);
    for (;;) {
        const auto due = [this] {
            return Quit || FlushWanted || !Queue.empty() || !Chunks.empty() ||
                   !PendingNames.empty() || !PendingPorts.isEmpty();
        };
        // Sleeps only with nothing at all pending and while not paused; a paused loop keeps waking
        // each interval to test whether space is back.
        if (!dirty && !due() && Filling.Records.empty() && !IsPaused.load()) {
            // Nothing to write: sleep until something comes (an idle connection costs no
            // wake-ups); then gather for a commit interval.
            Sleeping = true;
            Work.wait(g, [&] { return due() || !Filling.Records.empty(); });
            Sleeping = false;
            deadline = Clock::now() + interval;
        }
        // Returns early only for due work; records collected in Filling alone wait for the
        // deadline.
        Work.wait_until(g, deadline, due);
        const bool quit = Quit;
        // A flush or quit commits at once, without waiting for the deadline.
        const bool commit = quit || FlushWanted || Clock::now() >= deadline;
        FlushWanted = false;
        while (!Queue.empty()) {
            banks.push_back(std::move(Queue.front()));
            Queue.pop_front();
        }
        // Filling is taken only at commits; full banks come through Queue on any pass.
        if (commit && !Filling.Records.empty()) {
            banks.push_back(std::move(Filling));
            Filling = FreshBank();
        }
        // Read under the lock: records put after unlock count toward the next commit.
        const std::uint64_t target = Handed;
        // Cleared after the move because a moved-from vector's state is unspecified; the names
        // below are handled the same way.
        std::vector<TChunk> chunks = std::move(Chunks);
        Chunks.clear();
        const auto names = std::move(PendingNames);
        PendingNames.clear();
        const QStringList ports = PendingPorts;
        PendingPorts.clear();
        // The queue was just emptied, so producers blocked on back-pressure may go on.
        Room.notify_all();
        g.unlock();

        bool ok = true;
        const bool paused = IsPaused.load();
        // Only numbers and texts are counted, for Committed and Dropped; events are not.
        std::uint64_t taken = 0;
        for (const TBank& b : banks)
            for (const TRecord& r : b.Records)
                if (r.Kind == TKind::Number || r.Kind == TKind::Text) ++taken;
        // While paused, the banks and chunks taken are discarded and their numbers and texts count
        // as dropped.
        if (!paused) {
            dirty =
                dirty || !banks.empty() || !chunks.empty() || !names.empty() || !ports.isEmpty();
            for (const TBank& b : banks)
                ok = ok && W->Write(b);
            for (const TChunk& c : chunks) {
                ok = ok && W->WriteChunk(c);
                // Noted now, but these counts take effect only if the coming commit succeeds.
                durable.emplace_back(c.Curve, c.First + c.Points.size());
            }
            ok = ok && W->AddInstruments(names) && W->AddPorts(ports);
            values += taken;
        } else {
            Dropped.fetch_add(taken, std::memory_order_relaxed);
        }
        if (commit) {
            const std::int64_t now = Now();
            if (!paused && ok) ok = W->Commit(now);
            if (!paused && ok) {
                std::lock_guard<std::mutex> c(CurveMutex);
                for (const auto& [curve, n] : durable)
                    if (curve <= CurveDurable.size() && !CurveBroken[curve - 1])
                        CurveDurable[curve - 1] = std::max(CurveDurable[curve - 1], n);
                Committed.fetch_add(values, std::memory_order_release);
            }
            // Cleared whether or not the commit succeeded, so a failed commit never raises a count
            // later.
            durable.clear();
            const std::int64_t free = FreeBytes(folder);
            // Unknown free space (-1) never counts as low.
            const bool low = free >= 0 && free < Opt.MinFreeBytes;
            if (!paused && (!ok || low)) {
                // What the transaction held is lost; the span ends at the last commit.
                if (!ok) {
                    Dropped.fetch_add(values, std::memory_order_relaxed);
                    // A failed write or commit drops everything since the last commit and counts
                    // it as dropped.
                    W->Rollback();
                } else {
                    // Low space with a good commit: the span is ended and committed before
                    // pausing.
                    W->EndSpan(now);
                    W->Commit(now);
                }
                {
                    std::lock_guard<std::mutex> c(CurveMutex);
                    // Every curve is broken, so from here the charts keep their own points and new
                    // chunks are refused.
                    for (std::size_t i = 0; i < CurveBroken.size(); ++i)
                        CurveBroken[i] = true;
                }
                SetPaused(true,
                          low ? QStringLiteral("Weniger als ") + SizeText(Opt.MinFreeBytes) +
                                    QStringLiteral(" frei: die Sitzung wird nicht weiter "
                                                   "aufgezeichnet, bis wieder Platz ist. "
                                                   "Instrumente und Rekorder laufen weiter.")
                              : QStringLiteral("Die Sitzung kann nicht geschrieben werden (") +
                                    W->Problem +
                                    QStringLiteral("): sie wird nicht weiter aufgezeichnet, "
                                                   "bis wieder Platz ist. Instrumente und "
                                                   "Rekorder laufen weiter."));
            } else if (paused && !quit && !low) {
                if (SpanWanted && W->BeginSpan(now)) W->Commit(now);
                SetPaused(false, {});
            }
            values = 0;
            dirty = false;
            // Not on quit: the loop is about to end.
            if (!quit && Clock::now() >= pruneAt) prune();
            deadline = Clock::now() + interval;
        }
        g.lock();
        for (TBank& b : banks) {
            b.clear();
            // At most two banks are kept as spares; a bank whose capacity grew past BankSize is
            // freed.
            if (Spare.size() < 2 && b.Records.capacity() <= BankSize) Spare.push_back(std::move(b));
        }
        banks.clear();
        if (commit) {
            // Raised only at commits and never lowered; Flush waiters then see their target
            // reached.
            Written = std::max(Written, target);
            Done.notify_all();
        }
        // Returns after the commit made for Quit, with Mutex held; unique_lock releases it.
        if (quit) return;
    }
}
