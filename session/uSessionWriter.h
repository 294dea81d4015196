#pragma once
// The SQLite half of the session store's writer thread: turns banks of records and chart chunks
// into rows of the session file (layout: uSessionFormat.h) inside one open transaction, which
// Commit ends. Numbers gather per channel into chunks of ChunkValues; Commit writes what each
// channel holds, so everything handed over is in the file when Commit returns true.
// Used only by TSessionStore, on its writer thread.

#include "session/uSessionFormat.h"
#include "session/uSessionStore.h"
#include "session/uSqlite.h"

#include <array>

class TSessionWriter {
public:
    // Opens (creates) Path with the schema and the meta rows. False: Problem says why.
    bool Create(const QString& Path, const TSessionInfo& Info, std::int64_t StartMs);
    ~TSessionWriter();

    // Inside the transaction (begun when needed). False on a failed write (disk full).
    bool Write(const TSessionStore::TBank& Bank);
    bool WriteChunk(const TSessionStore::TChunk& Chunk);
    bool AddPorts(const QStringList& Ports);
    bool AddInstruments(const std::vector<std::pair<int, QString>>& Names);
    // Writes what the channels hold, moves the open span's end to Now and commits.
    bool Commit(std::int64_t Now);
    // After a failed write: what the transaction held is given up.
    void Rollback();
    // The open span ends at Time (a pause); Commit follows.
    bool EndSpan(std::int64_t Time);
    bool BeginSpan(std::int64_t Time);
    bool SpanOpen() const { return OpenSpan != 0; }
    // Numbers and texts written since the last Commit.
    std::uint64_t Uncommitted() const { return Pending; }

    QString Problem;
    sqlite3* Db = nullptr;

private:
    struct TChannelBuf {
        std::vector<unsigned char> Data;
        std::int64_t First = 0, Last = 0;
        std::uint32_t Count = 0;
    };
    bool Begin();
    bool FlushChannel(int Channel);
    bool Fail();

    bool InTransaction = false;
    std::int64_t OpenSpan = 0;
    std::int64_t LastTime = 0;
    std::uint64_t Pending = 0;
    std::vector<int> Dirty; // channels with numbers held
    std::array<TChannelBuf, SessionFormat::ChannelCount> Channels;
    TSqlStmt InsChunk, InsText, InsSpan, EndSpanStmt, InsMarker, InsCurve, InsChart, InsName,
        InsMeta;
};
