#pragma once
// The working half of a file recorder, without its widget: values are stamped with the tick of
// their arrival and buffered by Put on whatever thread delivers them (a receive thread under the
// decoder lock); Drain on the main thread at each refresh hands them to the feed's writer thread
// (mx-rec-writer, running while a file is open), which writes them to the file as lines with the
// running time of the recording. Everything but Put belongs to the main thread. A recording's
// number counts the lines written to its file, and its time never runs backwards there.
// Failures close the file and come back as German sentences (Problem); telling the user is left
// to the owner.
//
// Memory stays bounded under a flood: while a file is open a full bank goes to the writer at
// once, and Put waits while the writer has QueueLimit banks to write, so the device is slowed
// down rather than a value lost (over TCP the sender waits; the main thread never does). A
// tick's hand-over costs the main thread no formatting; it waits for the writer only when little
// is pending (SyncLimit) and no bank filled up since the last tick, so that a tick's values are
// on disk when the tick is over.

#include "instruments/model/uRecordFile.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TStampedValue {
    std::int64_t Time; // ms of running time when the value arrived (in the banks: the tick)
    double Value;
};

class TRecordFeed {
public:
    // Values a bank holds before it goes to the writer, and full banks the writer may have
    // waiting: what Put buffers while a file is open.
    static constexpr std::size_t BankSize = 1 << 16;
    static constexpr std::size_t QueueLimit = 4;
    // Drain waits for the writer while no more than this many values are pending.
    static constexpr std::size_t SyncLimit = BankSize;

    TRecordFeed() = default;
    ~TRecordFeed();
    TRecordFeed(const TRecordFeed&) = delete;
    TRecordFeed& operator=(const TRecordFeed&) = delete;

    // Any thread: buffers V with its arrival time.
    void Put(double V);

    // Hands what was buffered to the writer, one line each; while no file is open the values are
    // dropped and not counted. False when the file could not be written: it is closed,
    // FileProblem() says why.
    bool Drain();
    // Writes what was handed over and closes the file. False when written data did not reach
    // the file (FileProblem() says why). Memory taken for a flood is given back.
    bool Close();
    // A stream starts recording into Path (Close the file first to learn whether that went
    // well): what arrived meanwhile is dropped unless KeepWaiting (a new recording begun while
    // connected takes what has not been written yet), and the running time goes on from the
    // last stop when Path is the file the current recording was started in, else from zero.
    void Begin(const QString& Path, bool KeepWaiting = false);
    // Opens the file Begin named (never ProjectFile) and writes the header. A new recording, or
    // one whose file is gone, starts its count and time anew. Not Ok: Problem says why, nothing
    // is open.
    TRecordFile::TResult Open(const QString& ProjectFile);
    // The stream stopped: what was handed over is written, and its running time is kept for a
    // recording that goes on, when this stream wrote to its file.
    void Stop();
    // Between Begin and Stop (connected).
    bool IsRunning() const { return Running; }
    // The next Begin starts a new recording, whatever the file.
    void Reset() { FileStarted = false; }

    // Recording stopped for the reason Text: the file is closed and Problem is set. True when
    // Message differs from the last message passed here, so the owner tells each one once.
    bool Fail(const QString& Text, const QString& Message);
    // All is well again (a recording started, or another file is named).
    void ClearProblem();
    // Why nothing is recorded; empty while all is well.
    QString Problem() const { return LastFailure; }
    // Why the last file operation failed.
    QString FileProblem() const { return File.Problem(); }

    // Main thread: the writer never touches File itself, only its descriptor.
    bool IsOpen() const { return File.IsOpen(); }
    // The file opened last, also after it was closed.
    QString FileName() const { return File.FileName(); }
    // The file the last Begin named.
    QString Target() const { return Path; }
    // The open file is Path (two recorders must not write one file).
    bool SameFileAs(const QString& Path) const { return File.SameFileAs(Path); }
    std::int64_t LineNumber() const { return Lines.load(std::memory_order_relaxed); }
    // Room for values the feed holds in memory (its banks' capacity), any thread.
    std::size_t HeldRoom();
    bool Started() const { return FileStarted; }

    // The line layout, read when lines are written.
    bool Ordinal = true;
    bool Timestamp = false;
    bool Csv = false;

    // One line, without its line end, with the decimal separator Sep: the number, the time in
    // seconds with two decimals and the value, separated by ' ' or, in the csv layout, by ';'
    // with a closing ';'.
    static void AppendLine(std::string& Out, std::int64_t Number, const TStampedValue& V,
                           bool Ordinal, bool Timestamp, bool Csv, char Sep);

private:
    using TBank = std::vector<TStampedValue>;
    struct TLayout {
        bool Ordinal = true;
        bool Timestamp = false;
        bool Csv = false;
        char Sep = '.';
    };

    // Writer thread: writes the banks handed over until told to quit.
    void WriteLoop();
    // Formats Bank into lines and writes them to Handle: 0, or the system's error code.
    int WriteBank(int Handle, const TBank& Bank, const TLayout& L);
    // Main thread: starts the writer on the open file.
    void StartWriter();
    // Main thread: waits until what was handed over is written, then stops the writer. False
    // when a write failed (the file is closed, FileProblem() says why).
    bool StopWriter();
    // With Mutex held: waits until what was handed over is written or a write failed.
    void AwaitWritten(std::unique_lock<std::mutex>& G);
    // With Mutex held: a bank for the producer, from the spare ones when there is one.
    TBank FreshBank();
    // With Mutex held: Filling goes to the writer.
    void HandOver();

    TRecordFile File;
    // Guards everything below up to Writer, shared by the producer, the writer and the main
    // thread.
    std::mutex Mutex;
    // The writer has a bank (Work), took one (Room), finished one (Written).
    std::condition_variable Work, Room, Written;
    // Time is the tick of arrival here; the writer makes it running time.
    TBank Filling;
    std::deque<TBank> Queue;
    std::vector<TBank> Spare;
    // Values in Queue and in the bank being written.
    std::size_t Pending = 0;
    // Put handed a full bank over since the last Drain / since the writer started.
    bool Flooded = false;
    bool Trim = false;
    // A writer runs on an open file: a full bank goes to it, a full queue makes Put wait. While
    // none does, Filling keeps everything until the next Drain or Open (nothing waits).
    bool Accepting = false;
    bool Quit = false;
    // The system's error of a failed write; the writer has stopped writing.
    int WriteError = 0;
    // The line layout the writer uses, taken at each Drain.
    TLayout Layout;
    std::thread Writer;

    // Written by the writer while it runs, by the main thread while it does not.
    std::atomic<std::int64_t> Lines{0};
    // The running time of the last line written: no later line gets an earlier one.
    std::int64_t LastTime = 0;
    // The tick of running time 0 (main thread; fixed while the writer runs).
    std::int64_t TimeBase = 0;
    // The file the current recording was started in: only it is continued.
    QString RecordingPath;
    QString Path;
    // Between Begin and Stop.
    bool Running = false;
    // This stream opened the recording's file: its time counts.
    bool Opened = false;
    bool Resume = false;
    bool FileStarted = false;
    std::int64_t StopTime = 0;
    QString LastFailure;
    // The last message passed to Fail.
    QString Reported;
};
