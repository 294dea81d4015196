/*
 * Builds the folder paths sessions are kept in and reads runs of chart points out of a session
 * file. TChartReader prepares one query when it is made. Load binds that query on each call, walks
 * the chunks in order of their first point, reads only the wanted bytes of each chunk's blob, and
 * closes the blob before returning.
 */
#include "session/uSessionFormat.h"

#include <QStandardPaths>

#include <cstring>
#include <vector>

namespace SessionFormat {

QString SessionsRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Meldrix/Sitzungen");
}

QString FolderName(const QString& Project) {
    QString n = Project.trimmed();
    // Slash, backslash, colon and control characters become _, so a/b:c gives a_b_c.
    for (QChar& c : n)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 32)
            c = QLatin1Char('_');
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        n = QStringLiteral("Unbenannt");
    return n;
}

QString ProjectFolder(const QString& Project) {
    return SessionsRoot() + QLatin1Char('/') + FolderName(Project);
}

} // namespace SessionFormat

TChartReader::TChartReader(sqlite3* D) : Db(D) {
    // The chunk that holds First, and every later one that starts before the run ends.
    Find.Prepare(Db, "SELECT id, first, count FROM chart_chunks WHERE curve = ?1 AND first >= "
                     "coalesce((SELECT max(first) FROM chart_chunks WHERE curve = ?1 AND first "
                     "<= ?2), 0) AND first < ?3 ORDER BY first");
}

TChartReader::~TChartReader() {
    if (Blob) sqlite3_blob_close(Blob);
}

bool TChartReader::Load(std::uint32_t Curve, std::uint64_t First, std::size_t Count, QPointF* Out) {
    if (Count == 0) return true;
    if (!Find.Valid()) return false;
    const std::uint64_t end = First + Count;
    Find.Bind(1, std::int64_t(Curve)).Bind(2, std::int64_t(First)).Bind(3, std::int64_t(end));
    std::uint64_t next = First; // the next point wanted
    std::vector<unsigned char> buf;
    bool ok = true;
    while (ok && next < end && Find.Step() == SQLITE_ROW) {
        const std::int64_t id = Find.Int(0);
        const std::uint64_t first = std::uint64_t(Find.Int(1));
        const std::uint64_t count = std::uint64_t(Find.Int(2));
        // Chunks come sorted by first; a chunk that starts past the next wanted point means a gap,
        // and the load fails.
        if (first > next) {
            ok = false; // a hole
            break;
        }
        // A chunk that ends at or before next adds nothing and is skipped.
        if (first + count <= next) continue;
        // For a chunk with first 100 and count 50, with points 120..169 wanted: from is 20 and n =
        // min(30, 50) = 30, so next becomes 150 and the following chunk must start at 150.
        const std::uint64_t from = next - first;
        const std::uint64_t n = std::min(count - from, end - next);
        // One blob handle is reopened for later chunks; on failure it is closed, so the next
        // attempt opens a new one.
        const int rc = Blob ? sqlite3_blob_reopen(Blob, id)
                            : sqlite3_blob_open(Db, "main", "chart_chunks", "data", id, 0, &Blob);
        if (rc != SQLITE_OK) {
            if (Blob) sqlite3_blob_close(Blob);
            Blob = nullptr;
            ok = false;
            break;
        }
        buf.resize(std::size_t(n) * SessionFormat::PointRecordSize);
        if (sqlite3_blob_read(Blob, buf.data(), int(buf.size()),
                              int(from * SessionFormat::PointRecordSize)) != SQLITE_OK) {
            ok = false;
            break;
        }
        QPointF* o = Out + (next - First);
        for (std::uint64_t i = 0; i < n; ++i) {
            const unsigned char* p = buf.data() + i * SessionFormat::PointRecordSize;
            o[i] = QPointF(SessionFormat::GetF64(p), SessionFormat::GetF64(p + 8));
        }
        next += n;
    }
    Find.Reset();
    // An open blob handle would keep a read transaction open and the WAL from being checkpointed.
    if (Blob) {
        sqlite3_blob_close(Blob);
        Blob = nullptr;
    }
    // Success needs every wanted point; a run that reaches past the last chunk ends with next
    // short of end.
    return ok && next == end;
}
