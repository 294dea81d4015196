#pragma once
// The layout of a session file, shared by the writer and the readers. One SQLite file per
// session (write-ahead log, synchronous=NORMAL). Times are microseconds since the session's
// start (meta "start_unix_ms" gives the start as Unix milliseconds).
//
//   meta(key, value)                        version, project, project_file, start_unix_ms,
//                                           start_local (ISO 8601), ports (one caption a line)
//   spans(id, start_us, end_us)             connected spans; between them the ports were closed.
//                                           end_us of the open span follows every commit
//   channels(channel, instrument)           the instruments that read each channel, at connect
//   value_chunks(id, channel, first_us, last_us, count, data)
//                                           numbers of one channel in arrival order; data holds
//                                           count records of 16 bytes: int64 time (µs) and
//                                           double value, both little-endian ("<qd")
//   texts(id, channel, t_us, text)          one row per text
//   markers(id, t_us, label)
//   curves(id, chart, curve)                a chart's curve; id is the pager's key
//   chart_chunks(id, curve, first, count, data)
//                                           points first .. first+count-1 of a curve; data holds
//                                           count records of 16 bytes: double x, double y ("<dd")

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace SessionFormat {

constexpr int Version = 1;
constexpr std::size_t ValueRecordSize = 16;
constexpr std::size_t PointRecordSize = 16;
// Channels a session records: those of the channel table (0 is the console's and not stored).
constexpr int ChannelCount = 1000;
// File name ending of a session.
inline const char* const Suffix = ".sqlite";

inline constexpr const char* Schema = R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE spans(id INTEGER PRIMARY KEY, start_us INTEGER NOT NULL, end_us INTEGER);
CREATE TABLE channels(channel INTEGER NOT NULL, instrument TEXT NOT NULL,
                      PRIMARY KEY(channel, instrument));
CREATE TABLE value_chunks(id INTEGER PRIMARY KEY, channel INTEGER NOT NULL,
                          first_us INTEGER NOT NULL, last_us INTEGER NOT NULL,
                          count INTEGER NOT NULL, data BLOB NOT NULL);
CREATE INDEX value_chunks_channel ON value_chunks(channel, first_us);
CREATE TABLE texts(id INTEGER PRIMARY KEY, channel INTEGER NOT NULL, t_us INTEGER NOT NULL,
                   text TEXT NOT NULL);
CREATE INDEX texts_channel ON texts(channel, t_us);
CREATE TABLE markers(id INTEGER PRIMARY KEY, t_us INTEGER NOT NULL, label TEXT NOT NULL);
CREATE TABLE curves(id INTEGER PRIMARY KEY, chart TEXT NOT NULL, curve INTEGER NOT NULL);
CREATE TABLE chart_chunks(id INTEGER PRIMARY KEY, curve INTEGER NOT NULL, first INTEGER NOT NULL,
                          count INTEGER NOT NULL, data BLOB NOT NULL);
CREATE INDEX chart_chunks_curve ON chart_chunks(curve, first);
)sql";

// Little-endian packing of the blobs (the machines Meldrix runs on are little-endian; memcpy
// keeps it free of alignment questions).
inline void PutI64(unsigned char* P, std::int64_t V) {
    std::memcpy(P, &V, 8);
}
inline void PutF64(unsigned char* P, double V) {
    std::memcpy(P, &V, 8);
}
inline std::int64_t GetI64(const unsigned char* P) {
    std::int64_t v;
    std::memcpy(&v, P, 8);
    return v;
}
inline double GetF64(const unsigned char* P) {
    double v;
    std::memcpy(&v, P, 8);
    return v;
}

// The folder of all sessions: the user's data folder + "/Meldrix/Sitzungen" (XDG_DATA_HOME moves
// it).
QString SessionsRoot();
// The folder of one project's sessions.
QString ProjectFolder(const QString& Project);
// A project name as a folder name: characters a file system refuses become "_".
QString FolderName(const QString& Project);

} // namespace SessionFormat

#include "session/uSqlite.h"

#include <QPointF>

// Reads a run of a curve's points out of chart_chunks, only the bytes of the run
// (sqlite3_blob_read), on the connection given. One thread at a time.
class TChartReader {
public:
    explicit TChartReader(sqlite3* Db);
    ~TChartReader();
    TChartReader(const TChartReader&) = delete;
    TChartReader& operator=(const TChartReader&) = delete;
    // Points First .. First+Count-1 of Curve into Out; false when any of them is missing.
    bool Load(std::uint32_t Curve, std::uint64_t First, std::size_t Count, QPointF* Out);

private:
    sqlite3* Db;
    TSqlStmt Find;
    sqlite3_blob* Blob = nullptr;
};
