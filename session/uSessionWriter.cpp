/*
 * Creates the session file and turns banks of records and chart chunks into its rows on one SQLite
 * connection, inside a transaction that Begin opens on the first write after a commit. Numbers are
 * packed per channel into byte buffers, each value as its time followed by its number; a buffer
 * becomes one value_chunks row when it reaches ChunkValues or at Commit. Texts, markers, spans,
 * curves, chart chunks, ports and instrument names go straight into their tables. Commit flushes
 * the buffered numbers, stretches the open span's end and commits. Rollback discards the
 * transaction together with the buffered numbers.
 */
#include "session/uSessionWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// Whether T is well-formed UTF-8 (what a TEXT column promises its readers): no overlong forms,
// no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view T) {
    // n counts the continuation bytes the lead byte c asks for; lo and hi bound only the first of
    // them.
    for (std::size_t i = 0; i < T.size();) {
        const auto c = static_cast<unsigned char>(T[i]);
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
        if (c < 0x80)
            n = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            // E0 needs A0..BF (no overlong form), ED needs 80..9F (no surrogates), F0 needs 90..BF
            // (no overlong form) and F4 needs 80..8F (nothing past U+10FFFF); C0, C1 and F5..FF
            // fall to the final else.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        // A sequence cut off at the end: for "\xC3" alone, i = 0 and n = 1 give 0 + 1 >= 1, so
        // false.
        if (i + n >= T.size() && n > 0) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(T[i + k]);
            // The second byte must lie in lo..hi; every later byte must have the form 10xxxxxx,
            // which means d >> 6 == 2.
            if (k == 1 ? (d < lo || d > hi) : (d >> 6) != 2) return false;
        }
        i += n + 1;
    }
    return true;
}

} // namespace

bool TSessionWriter::Create(const QString& Path, const TSessionInfo& Info, std::int64_t StartMs) {
    // The folder is made first so that SQLITE_OPEN_CREATE can create the file in it.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    const QByteArray p = QFile::encodeName(Path);
    if (sqlite3_open_v2(p.constData(), &Db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        Problem = SqlError(Db);
        return false;
    }
    // WAL: readers (the charts' look-back, the session dialog) never wait for the writer; NORMAL:
    // a commit is not synced, so a power cut may lose the last commits, a crash loses nothing
    // committed.
    // The layout and the meta rows in one transaction: the connect that opens a session waits
    // for one write, not one per table.
    if (!SqlExec(Db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") ||
        !SqlExec(Db, "BEGIN") || !SqlExec(Db, SessionFormat::Schema)) {
        Problem = SqlError(Db);
        return false;
    }
    InsChunk.Prepare(Db, "INSERT INTO value_chunks(channel, first_us, last_us, count, data) "
                         "VALUES(?1, ?2, ?3, ?4, ?5)");
    InsText.Prepare(Db, "INSERT INTO texts(channel, t_us, text) VALUES(?1, ?2, ?3)");
    // ?1 fills both columns, so a new span starts and ends at the same time until EndSpan or
    // Commit moves its end.
    InsSpan.Prepare(Db, "INSERT INTO spans(start_us, end_us) VALUES(?1, ?1)");
    // max keeps the end from moving back if a Commit has already set it later.
    EndSpanStmt.Prepare(Db, "UPDATE spans SET end_us = max(end_us, ?2) WHERE id = ?1");
    InsMarker.Prepare(Db, "INSERT INTO markers(t_us, label) VALUES(?1, ?2)");
    // A curve id that is opened again gets its chart and curve overwritten.
    InsCurve.Prepare(Db, "INSERT OR REPLACE INTO curves(id, chart, curve) VALUES(?1, ?2, ?3)");
    InsChart.Prepare(Db,
                     "INSERT INTO chart_chunks(curve, first, count, data) VALUES(?1, ?2, ?3, ?4)");
    InsName.Prepare(Db, "INSERT OR IGNORE INTO channels(channel, instrument) VALUES(?1, ?2)");
    // REPLACE lets AddPorts rewrite the ports row later.
    InsMeta.Prepare(Db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)");
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(StartMs);
    const std::pair<const char*, QString> meta[] = {
        {"version", QString::number(SessionFormat::Version)},
        {"project", Info.Project},
        {"project_file", Info.ProjectFile},
        {"start_unix_ms", QString::number(StartMs)},
        {"start_local", start.toString(Qt::ISODateWithMs)},
        {"ports", Info.Ports.join(QLatin1Char('\n'))},
    };
    for (const auto& [k, v] : meta)
        if (!InsMeta.Bind(1, std::string_view(k)).Bind(2, v).Run()) {
            Problem = SqlError(Db);
            return false;
        }
    if (!SqlExec(Db, "COMMIT")) {
        Problem = SqlError(Db);
        return false;
    }
    return true;
}

TSessionWriter::~TSessionWriter() {
    // Uncommitted rows are given up and the buffered numbers dropped before the statements and the
    // connection go.
    if (InTransaction) Rollback();
    // The statements go before the connection.
    InsChunk = TSqlStmt();
    InsText = TSqlStmt();
    InsSpan = TSqlStmt();
    EndSpanStmt = TSqlStmt();
    InsMarker = TSqlStmt();
    InsCurve = TSqlStmt();
    InsChart = TSqlStmt();
    InsName = TSqlStmt();
    InsMeta = TSqlStmt();
    if (Db) sqlite3_close_v2(Db);
}

// Fail returns false, so callers can write return Fail() or ok || Fail().
bool TSessionWriter::Fail() {
    Problem = SqlError(Db);
    return false;
}

bool TSessionWriter::Begin() {
    // Begin may be called repeatedly; only the first write after a commit opens the transaction.
    if (InTransaction) return true;
    if (!SqlExec(Db, "BEGIN")) return Fail();
    InTransaction = true;
    return true;
}

bool TSessionWriter::FlushChannel(int Channel) {
    TChannelBuf& b = Channels[std::size_t(Channel)];
    if (b.Count == 0) return true;
    const bool ok = InsChunk.Bind(1, Channel)
                        .Bind(2, b.First)
                        .Bind(3, b.Last)
                        .Bind(4, std::int64_t(b.Count))
                        .BindBlob(5, b.Data.data(), b.Data.size())
                        .Run();
    // The buffer is emptied even when the insert fails, and its capacity is kept for the next
    // chunk.
    b.Data.clear();
    b.Count = 0;
    return ok || Fail();
}

bool TSessionWriter::Write(const TSessionStore::TBank& Bank) {
    using K = TSessionStore::TKind;
    if (!Begin()) return false;
    for (const TSessionStore::TRecord& r : Bank.Records) {
        // LastTime is the latest time of any record so far; Commit uses it for the open span's
        // end.
        LastTime = std::max(LastTime, r.Time);
        switch (r.Kind) {
        case K::Number: {
            TChannelBuf& b = Channels[std::size_t(r.Channel)];
            // The first number of a chunk sets first_us and lists the channel in Dirty, so Commit
            // only visits channels that hold numbers.
            if (b.Count == 0) {
                if (b.Data.capacity() == 0) b.Data.reserve(256);
                b.First = r.Time;
                Dirty.push_back(r.Channel);
            }
            const std::size_t at = b.Data.size();
            b.Data.resize(at + SessionFormat::ValueRecordSize);
            SessionFormat::PutI64(b.Data.data() + at, r.Time);
            SessionFormat::PutF64(b.Data.data() + at + 8, r.Value);
            b.Last = r.Time;
            ++Pending;
            // A full chunk is written at once. The channel stays in Dirty with Count 0, so its
            // FlushChannel at Commit does nothing, and the next number lists it again; a duplicate
            // in Dirty costs only that empty call.
            if (++b.Count >= TSessionStore::ChunkValues && !FlushChannel(r.Channel)) return false;
            break;
        }
        case K::Text: {
            // Bytes that are no UTF-8 (a device sending Latin-1) are kept as they came, as a blob,
            // so a reader that decodes TEXT does not fail on them.
            const std::string& t = Bank.Texts[std::size_t(r.Value)];
            InsText.Bind(1, r.Channel).Bind(2, r.Time);
            if (IsUtf8(t))
                InsText.Bind(3, std::string_view(t));
            else
                InsText.BindBlob(3, t.data(), t.size());
            if (!InsText.Run()) return Fail();
            ++Pending;
            break;
        }
        case K::SpanBegin:
            if (!BeginSpan(r.Time)) return false;
            break;
        case K::SpanEnd:
            if (!EndSpan(r.Time)) return false;
            break;
        case K::Marker:
            if (!InsMarker.Bind(1, r.Time)
                     .Bind(2, std::string_view(Bank.Texts[std::size_t(r.Value)]))
                     .Run())
                return Fail();
            break;
        case K::Curve:
            // Curve records pack their fields differently: Channel is the curve id, Time indexes
            // Texts for the chart's name, and Value is the curve number.
            if (!InsCurve.Bind(1, std::int64_t(r.Channel))
                     .Bind(2, std::string_view(Bank.Texts[std::size_t(r.Time)]))
                     .Bind(3, std::int64_t(r.Value))
                     .Run())
                return Fail();
            break;
        }
    }
    return true;
}

bool TSessionWriter::BeginSpan(std::int64_t Time) {
    // A begin while a span is open first ends that span at the same time, so at most one span is
    // open.
    if (OpenSpan != 0 && !EndSpan(Time)) return false;
    if (!Begin()) return false;
    if (!InsSpan.Bind(1, Time).Run()) return Fail();
    // OpenSpan holds the new row's id; 0 means no span is open.
    OpenSpan = sqlite3_last_insert_rowid(Db);
    return true;
}

bool TSessionWriter::EndSpan(std::int64_t Time) {
    if (OpenSpan == 0) return true;
    if (!Begin()) return false;
    if (!EndSpanStmt.Bind(1, OpenSpan).Bind(2, Time).Run()) return Fail();
    OpenSpan = 0;
    return true;
}

bool TSessionWriter::WriteChunk(const TSessionStore::TChunk& C) {
    if (!Begin()) return false;
    // Each point takes x at offset 0 and y at offset 8 of its record.
    std::vector<unsigned char> data(C.Points.size() * SessionFormat::PointRecordSize);
    for (std::size_t i = 0; i < C.Points.size(); ++i) {
        SessionFormat::PutF64(data.data() + i * 16, C.Points[i].x());
        SessionFormat::PutF64(data.data() + i * 16 + 8, C.Points[i].y());
    }
    return InsChart.Bind(1, std::int64_t(C.Curve))
               .Bind(2, std::int64_t(C.First))
               .Bind(3, std::int64_t(C.Points.size()))
               .BindBlob(4, data.data(), data.size())
               .Run() ||
           Fail();
}

bool TSessionWriter::AddPorts(const QStringList& Ports) {
    TSqlStmt get(Db, "SELECT value FROM meta WHERE key = 'ports'");
    QStringList known;
    // SkipEmptyParts makes an empty stored value an empty list rather than one empty port.
    if (get.Step() == SQLITE_ROW) known = get.QText(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    get.Reset();
    bool changed = false;
    for (const QString& p : Ports)
        if (!known.contains(p)) {
            known << p;
            changed = true;
        }
    // Nothing is written when every port is already known; otherwise the merged list keeps the old
    // order with the new ports appended.
    if (!changed) return true;
    if (!Begin()) return false;
    return InsMeta.Bind(1, std::string_view("ports"))
               .Bind(2, known.join(QLatin1Char('\n')))
               .Run() ||
           Fail();
}

bool TSessionWriter::AddInstruments(const std::vector<std::pair<int, QString>>& Names) {
    if (!Begin()) return false;
    for (const auto& [ch, name] : Names)
        if (!InsName.Bind(1, ch).Bind(2, name).Run()) return Fail();
    return true;
}

// Every dirty channel is flushed before COMMIT, so the numbers handed over are in rows once this
// returns true.
bool TSessionWriter::Commit(std::int64_t Now) {
    for (int ch : Dirty)
        if (!FlushChannel(ch)) return false;
    Dirty.clear();
    if (OpenSpan != 0) {
        if (!Begin()) return false;
        // With Now = 1000 µs and a last record at 1200 µs, the span ends at 1200. Because an open
        // span calls Begin, every such Commit writes and commits even if the bank was empty.
        if (!EndSpanStmt.Bind(1, OpenSpan).Bind(2, std::max(Now, LastTime)).Run()) return Fail();
    }
    // Nothing was written since the last commit and no span is open, so there is nothing to
    // commit.
    if (!InTransaction) return true;
    if (!SqlExec(Db, "COMMIT")) return Fail();
    InTransaction = false;
    // Pending is cleared only after COMMIT succeeds; on failure it stays until Rollback.
    Pending = 0;
    return true;
}

void TSessionWriter::Rollback() {
    if (InTransaction) SqlExec(Db, "ROLLBACK");
    InTransaction = false;
    // The buffered numbers belong to the discarded batch, so they are dropped too; chunks already
    // inserted go with the transaction.
    for (int ch : Dirty) {
        Channels[std::size_t(ch)].Data.clear();
        Channels[std::size_t(ch)].Count = 0;
    }
    Dirty.clear();
    Pending = 0;
    // The span row may be gone with the transaction; the next BeginSpan opens a new one.
    OpenSpan = 0;
}
