/*
 * Finds, sizes, names and prunes session files on disk, and reads one file through read-only
 * SQLite queries. ListSessions opens a reader per file to fill each summary. PruneSessions walks
 * every project folder under a root and deletes by file name, which NewSessionPath makes the start
 * order. A TSessionReader holds one connection, and its query methods return empty results when
 * none is open. Values merges per-channel streams of decoded value chunks and texts through a
 * heap, holding one chunk per stream.
 */
#include "session/uSessionReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <queue>

// Adds up the main file and SQLite's -wal and -shm side files where present; a missing session
// gives 0.
std::int64_t SessionSize(const QString& Path) {
    std::int64_t n = 0;
    for (const QString& s : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo f(Path + s);
        if (f.exists()) n += f.size();
    }
    return n;
}

// The side files go first. Only the main file decides the result: true when it was removed or was
// already absent, whatever happened to the side files.
bool RemoveSession(const QString& Path) {
    QFile::remove(Path + QStringLiteral("-wal"));
    QFile::remove(Path + QStringLiteral("-shm"));
    return QFile::remove(Path) || !QFileInfo::exists(Path);
}

QString NewSessionPath(const QString& Folder, const QDateTime& Start) {
    // The name sorts as the sessions began: the size limit removes the oldest by name.
    const QString base =
        Folder + QLatin1Char('/') + Start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    // Two sessions started in the same millisecond: the second gets "_2", the next "_3". Because
    // '.' sorts before '_', the first one still sorts before "_2".
    QString p = base + QLatin1String(SessionFormat::Suffix);
    for (int i = 2; QFileInfo::exists(p); ++i)
        p = base + QLatin1Char('_') + QString::number(i) + QLatin1String(SessionFormat::Suffix);
    return p;
}

namespace {

// Full paths of plain files with the session suffix, sorted by name; subfolders are not entered.
QStringList SessionFiles(const QString& Folder) {
    QStringList out;
    const QDir d(Folder);
    for (const QString& n : d.entryList(
             {QStringLiteral("*") + QLatin1String(SessionFormat::Suffix)}, QDir::Files, QDir::Name))
        out << d.filePath(n);
    return out;
}

} // namespace

std::vector<TSessionSummary> ListSessions(const QString& Folder) {
    std::vector<TSessionSummary> out;
    for (const QString& p : SessionFiles(Folder)) {
        TSessionReader r;
        // Files the reader cannot open, or that have no 'version' meta row, are skipped.
        if (!r.Open(p)) continue;
        TSessionSummary s;
        s.Path = p;
        s.Project = r.Project();
        s.StartUnixMs = r.StartUnixMs();
        s.Start = r.Start();
        // EndTime is the latest of the span ends, the chunk end times and the text times.
        s.DurationUs = r.EndTime();
        s.SizeBytes = SessionSize(p);
        s.Ports = r.Ports();
        s.Markers = int(r.Markers().size());
        out.push_back(std::move(s));
    }
    // A file without start_unix_ms has 0 and sorts first; stable_sort keeps name order among equal
    // starts.
    std::stable_sort(out.begin(), out.end(),
                     [](const TSessionSummary& a, const TSessionSummary& b) {
                         return a.StartUnixMs < b.StartUnixMs;
                     });
    return out;
}

int PruneSessions(const QString& Root, std::int64_t Limit, const QString& Keep) {
    struct TFile {
        QString Name, Path;
        std::int64_t Size;
    };
    std::vector<TFile> files;
    std::int64_t total = 0;
    const QDir root(Root);
    // Only the direct subfolders of Root are scanned; session files lying in Root itself are
    // neither counted nor removed.
    for (const QString& f : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& p : SessionFiles(root.filePath(f))) {
            const std::int64_t n = SessionSize(p);
            total += n;
            files.push_back({QFileInfo(p).fileName(), p, n});
        }
    // Within the limit nothing is sorted or removed.
    if (total <= Limit) return 0;
    // Sorting is by file name alone, not by path, so the oldest start goes first across all
    // projects' folders.
    std::sort(files.begin(), files.end(),
              [](const TFile& a, const TFile& b) { return a.Name < b.Name; });
    // Compared as absolute paths, so a relative spelling of Keep still matches its file.
    const QString keep = QFileInfo(Keep).absoluteFilePath();
    int removed = 0;
    for (const TFile& f : files) {
        if (total <= Limit) break;
        if (QFileInfo(f.Path).absoluteFilePath() == keep) continue;
        // A failed removal leaves total unchanged and the next-oldest file is tried. Example:
        // limit 10, files of 4, 4 and 4 bytes (12): the first removal brings 8, the loop stops,
        // and 1 is returned.
        if (RemoveSession(f.Path)) {
            total -= f.Size;
            ++removed;
        }
    }
    return removed;
}

TSessionReader::~TSessionReader() {
    Close();
}

void TSessionReader::Close() {
    // The chart reader is built on Db, so it is dropped before the connection closes.
    Charts.reset();
    if (Db) sqlite3_close_v2(Db);
    Db = nullptr;
}

bool TSessionReader::Open(const QString& FilePath) {
    Close();
    Path = FilePath;
    // SQLite usually returns a handle even when the open fails, so SqlError can read its message
    // and Close releases it.
    if (sqlite3_open_v2(QFile::encodeName(FilePath).constData(), &Db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        LastProblem = SqlError(Db);
        Close();
        return false;
    }
    // The 'version' row decides whether the file is a session: without a meta table the statement
    // is invalid (an SQL error); with the table but no row the problem is "keine Sitzung".
    TSqlStmt s(Db, "SELECT value FROM meta WHERE key = 'version'");
    if (!s.Valid() || s.Step() != SQLITE_ROW) {
        LastProblem = s.Valid() ? QStringLiteral("keine Sitzung") : SqlError(Db);
        // The statement is emptied first so it does not outlive the connection that Close shuts.
        s = TSqlStmt();
        Close();
        return false;
    }
    return true;
}

QString TSessionReader::Meta(const QString& Key) const {
    // A closed reader and a missing key both give an empty string.
    if (!Db) return {};
    TSqlStmt s(Db, "SELECT value FROM meta WHERE key = ?1");
    s.Bind(1, Key);
    return s.Step() == SQLITE_ROW ? s.QText(0) : QString();
}

QStringList TSessionReader::Ports() const {
    // The ports are stored one per line; empty lines are dropped.
    return Meta(QStringLiteral("ports")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::int64_t TSessionReader::StartUnixMs() const {
    // A missing or non-numeric entry gives 0.
    return Meta(QStringLiteral("start_unix_ms")).toLongLong();
}

std::int64_t TSessionReader::EndTime() const {
    if (!Db) return 0;
    // Each subquery is coalesced so that an empty table cannot make the whole max NULL. Example:
    // last span end 5 s and last chunk end 7 s give 7,000,000; an empty session gives 0.
    TSqlStmt s(Db, "SELECT max(coalesce((SELECT max(end_us) FROM spans), 0), "
                   "coalesce((SELECT max(last_us) FROM value_chunks), 0), "
                   "coalesce((SELECT max(t_us) FROM texts), 0))");
    return s.Step() == SQLITE_ROW ? s.Int(0) : 0;
}

std::vector<TSessionReader::TSpan> TSessionReader::Spans() const {
    std::vector<TSpan> out;
    if (!Db) return out;
    // A span without an end (still open, or cut off) gets its start as its end, so it has zero
    // length.
    TSqlStmt s(Db, "SELECT start_us, coalesce(end_us, start_us) FROM spans ORDER BY start_us");
    while (s.Step() == SQLITE_ROW)
        out.push_back({s.Int(0), s.Int(1)});
    return out;
}

std::vector<int> TSessionReader::Channels() const {
    std::vector<int> out;
    if (!Db) return out;
    // UNION merges a channel with both numbers and texts into one entry.
    TSqlStmt s(Db, "SELECT DISTINCT channel FROM value_chunks UNION "
                   "SELECT DISTINCT channel FROM texts ORDER BY 1");
    while (s.Step() == SQLITE_ROW)
        out.push_back(int(s.Int(0)));
    return out;
}

std::map<int, QStringList> TSessionReader::InstrumentNames() const {
    std::map<int, QStringList> out;
    if (!Db) return out;
    // Ordering by rowid keeps each channel's names in the order they were added; a name added
    // twice is listed twice.
    TSqlStmt s(Db, "SELECT channel, instrument FROM channels ORDER BY channel, rowid");
    while (s.Step() == SQLITE_ROW)
        out[int(s.Int(0))] << s.QText(1);
    return out;
}

QStringList TSessionReader::InstrumentNames(int Channel) const {
    // Builds the whole map on each call.
    const auto all = InstrumentNames();
    const auto it = all.find(Channel);
    return it == all.end() ? QStringList() : it->second;
}

std::vector<TSessionReader::TMarker> TSessionReader::Markers() const {
    std::vector<TMarker> out;
    if (!Db) return out;
    // Markers at the same time come in the order they were added.
    TSqlStmt s(Db, "SELECT t_us, label FROM markers ORDER BY t_us, id");
    while (s.Step() == SQLITE_ROW)
        out.push_back({s.Int(0), s.QText(1)});
    return out;
}

std::vector<TSessionReader::TCurve> TSessionReader::Curves() const {
    std::vector<TCurve> out;
    if (!Db) return out;
    TSqlStmt s(Db, "SELECT id, chart, curve FROM curves ORDER BY id");
    // Prepared once and rebound for each curve.
    TSqlStmt n(Db, "SELECT first, count FROM chart_chunks WHERE curve = ?1 ORDER BY first");
    while (s.Step() == SQLITE_ROW) {
        // Example: chunks (first 0, count 100), (100, 50) and (200, 10) give Points 150, because
        // the chunk at 200 does not continue at 150.
        TCurve c{std::uint32_t(s.Int(0)), s.QText(1), int(s.Int(2)), 0};
        n.Bind(1, std::int64_t(c.Key));
        // Readable from index 0 without a hole.
        while (n.Step() == SQLITE_ROW && std::uint64_t(n.Int(0)) == c.Points)
            c.Points += std::uint64_t(n.Int(1));
        // The loop can stop before the rows run out, so the statement is reset before it is bound
        // to the next curve.
        n.Reset();
        out.push_back(c);
    }
    return out;
}

bool TSessionReader::LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                                QPointF* Out) const {
    if (!Db) return false;
    // Created on first use and kept until Close.
    if (!Charts) Charts = std::make_unique<TChartReader>(Db);
    return Charts->Load(Curve, First, Count, Out);
}

namespace {

// The values of one channel in time order: its numbers chunk by chunk, or its texts.
class TStream {
public:
    TStream(sqlite3* Db, int Channel, bool Texts, std::int64_t From, std::int64_t To)
        : Channel(Channel), IsText(Texts), From(From), To(To) {
        // Texts are filtered exactly by SQL. Numbers select every chunk that overlaps From..To,
        // and Advance skips the records outside.
        if (Texts) {
            Q.Prepare(Db, "SELECT t_us, text FROM texts WHERE channel = ?1 AND t_us >= ?2 AND "
                          "t_us <= ?3 ORDER BY t_us, id");
        } else {
            Q.Prepare(Db, "SELECT data FROM value_chunks WHERE channel = ?1 AND last_us >= ?2 "
                          "AND first_us <= ?3 ORDER BY first_us, id");
        }
        Q.Bind(1, Channel).Bind(2, From).Bind(3, To);
        // Reads the first value at once, so HasHead tells whether the stream has any value in
        // range.
        Advance();
    }
    bool HasHead() const { return Has; }
    const TSessionReader::TValue& Head() const { return V; }
    TSessionReader::TValue& HeadRef() { return V; }
    // Moves to the next value; false at the end.
    bool Advance() {
        Has = false;
        if (IsText) {
            if (Q.Step() != SQLITE_ROW) return false;
            V = {Q.Int(0), Channel, true, 0.0, std::string(Q.Text(1))};
            return Has = true;
        }
        for (;;) {
            while (Pos < Data.size()) {
                const unsigned char* p = Data.data() + Pos;
                // Pos moves on before the checks, so a skipped record is never read again.
                Pos += SessionFormat::ValueRecordSize;
                const std::int64_t t = SessionFormat::GetI64(p);
                // The first chunk that overlaps From may start before it; those records are passed
                // over.
                if (t < From) continue;
                // Chunks come in first_us order, so the first record after To ends the stream. The
                // Merge cursor then no longer holds it and never calls Advance on it again.
                if (t > To) {
                    Data.clear();
                    Pos = 0;
                    return false;
                }
                V = {t, Channel, false, SessionFormat::GetF64(p + 8), {}};
                return Has = true;
            }
            // The current chunk is used up; the next one is copied because SQLite's blob pointer
            // is only valid until the next step.
            if (Q.Step() != SQLITE_ROW) return false;
            std::size_t n;
            const unsigned char* b = Q.Blob(0, n);
            Data.assign(b, b + n);
            Pos = 0;
        }
    }

private:
    TSqlStmt Q;
    int Channel;
    bool IsText;
    std::int64_t From, To;
    std::vector<unsigned char> Data;
    std::size_t Pos = 0;
    bool Has = false;
    TSessionReader::TValue V;
};

class TMergeCursor final : public TSessionReader::TCursor {
public:
    TMergeCursor(sqlite3* Db, const std::vector<int>& Channels, std::int64_t From,
                 std::int64_t To) {
        // Two streams per channel, numbers then texts. Streams owns all of them; the heap holds
        // only those that have a head.
        for (int ch : Channels)
            for (bool text : {false, true}) {
                auto s = std::make_unique<TStream>(Db, ch, text, From, To);
                if (s->HasHead()) Heap.push(s.get());
                Streams.push_back(std::move(s));
            }
    }
    bool Next(TSessionReader::TValue& V) override {
        if (Heap.empty()) return false;
        // The stream is popped before Advance changes its head, then pushed again, so the heap is
        // never ordered by a changed key.
        TStream* s = Heap.top();
        Heap.pop();
        V = std::move(s->HeadRef());
        if (s->Advance()) Heap.push(s);
        return true;
    }

private:
    struct TLater {
        // priority_queue puts the greatest element on top, so ordering by "later" puts the
        // earliest head there. At equal times the lower channel comes first, and a number comes
        // before a text.
        bool operator()(const TStream* A, const TStream* B) const {
            const auto& a = A->Head();
            const auto& b = B->Head();
            if (a.Time != b.Time) return a.Time > b.Time;
            if (a.Channel != b.Channel) return a.Channel > b.Channel;
            return a.IsText > b.IsText;
        }
    };
    std::vector<std::unique_ptr<TStream>> Streams;
    std::priority_queue<TStream*, std::vector<TStream*>, TLater> Heap;
};

} // namespace

std::unique_ptr<TSessionReader::TCursor>
TSessionReader::Values(const std::vector<int>& Wanted, std::int64_t From, std::int64_t To) const {
    // A closed reader gives an empty cursor whose Next returns false at once.
    if (!Db) return std::make_unique<TMergeCursor>(nullptr, std::vector<int>(), From, To);
    // An empty Wanted means every channel that has a value.
    return std::make_unique<TMergeCursor>(Db, Wanted.empty() ? Channels() : Wanted, From, To);
}

std::vector<TSessionReader::TValue> TSessionReader::LastValues(std::int64_t At) const {
    std::vector<TValue> out;
    if (!Db) return out;
    // Takes the chunk that starts latest at or before At and searches it for the last record not
    // after At.
    TSqlStmt num(Db, "SELECT data FROM value_chunks WHERE channel = ?1 AND first_us <= ?2 "
                     "ORDER BY first_us DESC, id DESC LIMIT 1");
    TSqlStmt text(Db, "SELECT t_us, text FROM texts WHERE channel = ?1 AND t_us <= ?2 "
                      "ORDER BY t_us DESC, id DESC LIMIT 1");
    for (int ch : Channels()) {
        num.Bind(1, ch).Bind(2, At);
        if (num.Step() == SQLITE_ROW) {
            std::size_t n;
            const unsigned char* b = num.Blob(0, n);
            // The last record at or before At: the chunk starts at or before it.
            std::size_t lo = 0, hi = n / SessionFormat::ValueRecordSize;
            // Example: records at 10, 20 and 30 with At 25: lo ends at 2, and record 1 (time 20)
            // is taken. lo is 0 only when no record of the chunk is at or before At.
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (SessionFormat::GetI64(b + mid * SessionFormat::ValueRecordSize) <= At)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo > 0) {
                const unsigned char* p = b + (lo - 1) * SessionFormat::ValueRecordSize;
                out.push_back(
                    {SessionFormat::GetI64(p), ch, false, SessionFormat::GetF64(p + 8), {}});
            }
        }
        // Reset so the statement can be bound to the next channel; the text query below works the
        // same way.
        num.Reset();
        text.Bind(1, ch).Bind(2, At);
        if (text.Step() == SQLITE_ROW)
            out.push_back({text.Int(0), ch, true, 0.0, std::string(text.Text(1))});
        text.Reset();
    }
    return out;
}
