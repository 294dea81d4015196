#pragma once
// The working half of a file recorder, without its widget: values are stamped with the tick of
// their arrival and buffered by Put on whatever thread delivers them (a receive thread under the
// decoder lock), and written to the file as lines by Drain on the main thread at each refresh,
// with the running time of the recording. Everything but Put belongs to the main thread. A
// recording's number counts the lines written to its file, and its time never runs backwards
// there. Failures close the file and come back as German sentences (Problem); telling the user
// is left to the owner.

#include "instruments/model/uRecordFile.h"
#include "instruments/model/uSampleBank.h"

#include <QString>

#include <cstdint>
#include <string>

struct TStampedValue {
    std::int64_t Time; // ms of running time when the value arrived (in the banks: the tick)
    double Value;
};

class TRecordFeed {
public:
    TRecordFeed() = default;
    TRecordFeed(const TRecordFeed&) = delete;
    TRecordFeed& operator=(const TRecordFeed&) = delete;

    // Any thread: buffers V with its arrival time.
    void Put(double V);

    // Writes what was buffered, one line each; while no file is open the values are dropped and
    // not counted. False when the file could not be written: it is closed, FileProblem() says
    // why.
    bool Drain();
    // False when written data did not reach the file (FileProblem() says why).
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
    // The stream stopped: its running time is kept for a recording that goes on, when this
    // stream wrote to its file.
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

    bool IsOpen() const { return File.IsOpen(); }
    // The file opened last, also after it was closed.
    QString FileName() const { return File.FileName(); }
    // The file the last Begin named.
    QString Target() const { return Path; }
    // The open file is Path (two recorders must not write one file).
    bool SameFileAs(const QString& Path) const { return File.SameFileAs(Path); }
    std::int64_t LineNumber() const { return Lines; }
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
    TRecordFile File;
    // Every value between two refreshes is kept (no bank limit): the file's only job is to
    // hold them all. Time is the tick of arrival here; Drain makes it running time.
    TSampleBanks<TStampedValue> Banks{0};
    // The tick of running time 0 (main thread only).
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
    std::int64_t Lines = 0;
    std::int64_t StopTime = 0;
    // The running time of the last line written: no later line gets an earlier one.
    std::int64_t LastTime = 0;
    QString LastFailure;
    // The last message passed to Fail.
    QString Reported;
};
