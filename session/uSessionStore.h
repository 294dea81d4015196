#pragma once
// The writing side of a session: every value the decoder stores (channel, number or text,
// receive time), the connected spans, markers and the charts' older points go into one SQLite
// file (layout: uSessionFormat.h), written by the store's own thread (mx-session) in batches.
//
// Values are stamped and buffered by PutNumber / PutText on the decoding thread (under the
// decoder lock) into banks, as the recorder feed does: a full bank goes to the writer at once,
// and the producer waits while the writer has QueueLimit banks to write (back-pressure, nothing
// lost, memory bounded). The writer takes the bank being filled itself at every commit, which
// comes at least every CommitInterval, so a kill -9 loses at most about a second.
//
// When the disk is nearly full (less than MinFreeBytes free) writing pauses: values are dropped
// (the span ends there, a gap), the charts get no more pages (Durable stops), OnPause tells the
// owner; once there is room again writing goes on in a new span.
//
// Threads: Open, Close, BeginSpan, EndSpan, AddInstruments and the chart pager's OpenCurve,
// StoreChunk and CloseCurve on the main thread; PutNumber and PutText on the decoding thread;
// Durable and LoadPoints on any thread (reads on their own connection).

#include "instruments/model/uChartPager.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
class TSessionWriter;

// What a session file records about itself at its start.
struct TSessionInfo {
    QString Project;     // the project's name ("Unbenannt" for an unsaved one)
    QString ProjectFile; // the project file's path, empty for an unsaved one
    QStringList Ports;   // the ports' captions
};

class TSessionStore final : public TChartPager {
public:
    // Values a bank holds before it goes to the writer, and full banks the writer may have
    // waiting.
    static constexpr std::size_t BankSize = 1 << 15;
    static constexpr std::size_t QueueLimit = 8;
    // Numbers of one channel per chunk (a blob of 64 KiB).
    static constexpr std::size_t ChunkValues = 4096;

    // Tunable for tests; set before Open.
    struct TOptions {
        int CommitInterval = 500;                           // ms between two commits at most
        std::int64_t MinFreeBytes = 500LL * 1024 * 1024;    // below this writing pauses
        std::int64_t SizeLimit = 10LL * 1024 * 1024 * 1024; // all sessions together
        QString Root;                                       // folder pruned for SizeLimit
        int PruneInterval = 60000;                          // ms between two prunings
    };

    TSessionStore();
    ~TSessionStore() override;
    TSessionStore(const TSessionStore&) = delete;
    TSessionStore& operator=(const TSessionStore&) = delete;

    // Creates the file Path (its folder too) and starts the writer. False: Problem() says why,
    // nothing is open.
    bool Open(const QString& Path, const TSessionInfo& Info, const TOptions& Options);
    bool Open(const QString& Path, const TSessionInfo& Info) { return Open(Path, Info, {}); }
    // Writes everything handed over, ends the open span and stops the writer. The file stays
    // readable through LoadPoints until the store is destroyed.
    void Close();
    bool IsOpen() const { return Writer.joinable(); }
    QString FileName() const { return Path; }
    QString Problem() const;

    // Decoding thread (any thread, one at a time): a value with its receive time.
    void PutNumber(int Channel, double V) { PutRecord(Channel, Now(), V, nullptr); }
    void PutText(int Channel, std::string_view T) { PutRecord(Channel, Now(), 0.0, &T); }
    // The same with a given time (µs since the start; not earlier than the last one).
    void PutNumberAt(int Channel, std::int64_t Us, double V) { PutRecord(Channel, Us, V, nullptr); }
    void PutTextAt(int Channel, std::int64_t Us, std::string_view T) {
        PutRecord(Channel, Us, 0.0, &T);
    }

    // Main thread: the ports connected / were closed (the time between spans is a gap).
    void BeginSpan();
    void EndSpan();
    // Main thread: instruments that read a channel (pairs of channel and name), kept once.
    void AddInstruments(const std::vector<std::pair<int, QString>>& Names);
    // Main thread: a marker at the time Us with a label.
    void AddMarker(std::int64_t Us, const QString& Label);
    // Ports connected in this session beyond those given at Open.
    void AddPorts(const QStringList& Ports);

    // µs since the session's start, on the clock that stamps the values.
    std::int64_t Now() const;
    // The start as Unix milliseconds.
    std::int64_t StartUnixMs() const { return StartMs; }

    // Waits until everything handed over so far is committed (tests, benchmarks, shutdown).
    void Flush();
    // Writing paused for lack of disk space.
    bool Paused() const { return IsPaused.load(std::memory_order_acquire); }
    // Numbers and texts committed to the file so far.
    std::uint64_t ValuesWritten() const { return Committed.load(std::memory_order_acquire); }
    // Values dropped while writing was paused.
    std::uint64_t ValuesDropped() const { return Dropped.load(std::memory_order_relaxed); }

    // Told from the writer thread: a message for the user (the owner shows it once) and the
    // pause beginning (true) or ending (false).
    std::function<void(const QString&)> OnMessage;
    std::function<void(bool)> OnPause;

    // TChartPager.
    std::uint32_t OpenCurve(const QString& Chart, int Curve) override;
    void StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF* Points,
                    std::size_t Count) override;
    std::uint64_t Durable(std::uint32_t Curve) const override;
    bool LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                    QPointF* Out) const override;
    void CloseCurve(std::uint32_t Curve) override;

    // One record of a bank: a number, a text (Value indexes the bank's texts) or an event.
    enum class TKind : std::int32_t { Number, Text, SpanBegin, SpanEnd, Marker, Curve };
    struct TRecord {
        std::int64_t Time;
        double Value;
        std::int32_t Channel;
        TKind Kind;
    };
    struct TBank {
        std::vector<TRecord> Records;
        std::vector<std::string> Texts;
        void clear() {
            Records.clear();
            Texts.clear();
        }
    };
    struct TChunk {
        std::uint32_t Curve;
        std::uint64_t First;
        std::vector<QPointF> Points;
    };

private:
    friend class TSessionWriter;
    void PutRecord(int Channel, std::int64_t Us, double V, const std::string_view* Text);
    // With Mutex held: an event record (span, marker, curve) into the bank being filled.
    void PutEvent(TKind Kind, std::int64_t Us, double V, std::int32_t Channel, const QString& Text);
    // With Mutex held.
    void HandOver();
    TBank FreshBank();
    void WriteLoop();
    // Writer thread: pauses (true) or resumes writing, telling the owner.
    void SetPaused(bool Pause, const QString& Message);
    bool PauseTold = false;
    bool PruneTold = false;

    QString Path;
    TOptions Opt;
    std::int64_t StartMs = 0;
    std::int64_t StartTick = 0; // steady clock, ns

    mutable std::mutex Mutex;
    std::condition_variable Work, Room, Done;
    TBank Filling;
    std::deque<TBank> Queue;
    std::vector<TBank> Spare;
    std::vector<TChunk> Chunks;
    std::vector<std::pair<int, QString>> PendingNames;
    QStringList PendingPorts;
    // Handed over / committed, counted in records (Flush waits for Committed to catch up).
    std::uint64_t Handed = 0;
    std::uint64_t Written = 0;
    bool FlushWanted = false;
    // The writer sleeps without a deadline: the first record wakes it.
    bool Sleeping = false;
    bool Quit = false;
    bool Accepting = false;
    std::int64_t LastTime = 0;
    std::atomic<bool> IsPaused{false};
    std::atomic<std::uint64_t> Committed{0};
    std::atomic<std::uint64_t> Dropped{0};
    QString LastProblem;
    std::thread Writer;
    std::unique_ptr<TSessionWriter> W;

    // Curves: name and how many points are durable, by key.
    mutable std::mutex CurveMutex;
    std::vector<std::uint64_t> CurveDurable;
    std::vector<std::uint64_t> CurveHanded; // the next index expected
    std::vector<bool> CurveBroken;          // a chunk was lost: nothing further becomes durable
    // Between BeginSpan and EndSpan: a span goes on after a pause.
    std::atomic<bool> SpanWanted{false};

    // Reads of chart points on a connection of their own.
    mutable std::mutex ReadMutex;
    sqlite3* ReadDb = nullptr;
    mutable std::unique_ptr<class TChartReader> Reader;
};
