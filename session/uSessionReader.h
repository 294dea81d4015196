#pragma once
// Reading sessions: the list of a project's sessions, and one session file opened read-only
// (its spans, channels, instrument names, markers, values in time order, the last value of every
// channel at a time, the charts' curves). Also the pruning of old sessions for the size limit.
// A reader belongs to one thread at a time; any number may read a session being written.

#include "session/uSessionFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct TSessionSummary {
    QString Path;
    QString Project;
    QDateTime Start; // local time
    std::int64_t StartUnixMs = 0;
    std::int64_t DurationUs = 0; // from the start to the end of the last span
    std::int64_t SizeBytes = 0;  // with the write-ahead log
    QStringList Ports;
    int Markers = 0;
};

// The sessions in Folder (one project's), oldest first. Files that are no sessions are left out.
std::vector<TSessionSummary> ListSessions(const QString& Folder);
// The bytes a session takes (its file and write-ahead log).
std::int64_t SessionSize(const QString& Path);
// Removes a session's file with its write-ahead log; false when it is still there.
bool RemoveSession(const QString& Path);
// Removes the oldest sessions under Root (all projects' folders) until all together take at most
// Limit bytes; never Keep (the open session). Returns how many were removed.
int PruneSessions(const QString& Root, std::int64_t Limit, const QString& Keep);
// A new session's file name in Folder for a start at Start (local time, unique in Folder).
QString NewSessionPath(const QString& Folder, const QDateTime& Start);

class TSessionReader {
public:
    struct TSpan {
        std::int64_t Start; // µs since the session's start
        std::int64_t End;
    };
    struct TMarker {
        std::int64_t Time;
        QString Label;
    };
    struct TValue {
        std::int64_t Time = 0; // µs since the session's start
        int Channel = 0;
        bool IsText = false;
        double Number = 0.0;
        std::string Text;
    };
    struct TCurve {
        std::uint32_t Key;
        QString Chart;
        int Curve;
        std::uint64_t Points; // readable from index 0
    };

    // Values of chosen channels between two times, in time order (at equal times by channel),
    // read chunk by chunk: nothing but a chunk per channel is held in memory.
    class TCursor {
    public:
        virtual ~TCursor() = default;
        // The next value; false at the end.
        virtual bool Next(TValue& V) = 0;
    };

    TSessionReader() = default;
    ~TSessionReader();
    TSessionReader(const TSessionReader&) = delete;
    TSessionReader& operator=(const TSessionReader&) = delete;

    // Opens a session file read-only. False: Problem() says why.
    bool Open(const QString& Path);
    void Close();
    bool IsOpen() const { return Db != nullptr; }
    QString Problem() const { return LastProblem; }
    QString FileName() const { return Path; }

    // A meta entry ("project", "ports", "start_unix_ms", ...), empty when missing.
    QString Meta(const QString& Key) const;
    QString Project() const { return Meta(QStringLiteral("project")); }
    QStringList Ports() const;
    std::int64_t StartUnixMs() const;
    QDateTime Start() const { return QDateTime::fromMSecsSinceEpoch(StartUnixMs()); }
    // µs from the start to the end of the last span or the last value, whichever is later.
    std::int64_t EndTime() const;

    // Connected spans in time order; between them the ports were closed (gaps).
    std::vector<TSpan> Spans() const;
    // Channels with at least one value, ascending.
    std::vector<int> Channels() const;
    // The instruments that read each channel when the session recorded (names as they were).
    std::map<int, QStringList> InstrumentNames() const;
    QStringList InstrumentNames(int Channel) const;
    std::vector<TMarker> Markers() const;

    // Values of Channels (all recorded channels when empty) with From <= time <= To.
    std::unique_ptr<TCursor> Values(const std::vector<int>& Channels, std::int64_t From,
                                    std::int64_t To) const;
    // The last value of every channel at or before At, by channel: its last number and its last
    // text (a channel holds both, as the channel table does); channels without one are left out.
    std::vector<TValue> LastValues(std::int64_t At) const;

    // The charts' curves in the file.
    std::vector<TCurve> Curves() const;
    // Points First .. First+Count-1 of a curve.
    bool LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                    QPointF* Out) const;

    sqlite3* Handle() const { return Db; }

private:
    QString Path;
    QString LastProblem;
    sqlite3* Db = nullptr;
    mutable std::unique_ptr<TChartReader> Charts;
};
