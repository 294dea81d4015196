#pragma once
// The file a recorder writes, opened so that nothing but a recording of ours is ever written to:
// a new file is created exclusively, an existing one is written only when its first line shows
// that it is a recording, never when it is the open project file, a symbolic link or anything
// but a regular file. An earlier recording in the way of a new one is kept under a new name
// beside it. Failures come back as German sentences for the user.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TRecordFile {
public:
    TRecordFile() = default;
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    enum class TMode {
        New,     // a new recording: the file is created
        Continue // the same recording goes on: appended, or created when it is gone
    };
    struct TResult {
        bool Ok = false;
        bool Created = false; // a new file (nothing was there, or an earlier recording was kept)
        QString Problem;      // why nothing is written, when not Ok
        QString KeptAs;       // the new name of an earlier recording that was in the way
    };

    // Opens Path (closing a file still open). ProjectFile is never written, whatever the name.
    TResult Open(const QString& Path, TMode Mode, const QString& ProjectFile);
    bool IsOpen() const { return Handle >= 0; }
    // The name of the file opened last (still after Close).
    QString FileName() const { return Name; }
    // Everything or nothing: on failure the file is closed and Problem says why.
    bool Write(const char* Data, std::size_t Size);
    // The open file's descriptor, for a writer on another thread (WriteAll) while this object
    // is left alone; -1 when closed.
    int Descriptor() const { return Handle; }
    // Writes everything to Handle: 0, or the system's error code.
    static int WriteAll(int Handle, const char* Data, std::size_t Size);
    // A write failed with the system's error Code: the file is closed and Problem says why.
    void WriteFailed(int Code);
    // False when the system reports that written data did not reach the file.
    bool Close();
    QString Problem() const { return LastProblem; }
    // Both name the same open file (one recorder must not take over another's file).
    bool SameFileAs(const QString& Path) const;

    // A recording begins with the header line "--- <date> <time> ---", in the csv layout after
    // the line "sep=;".
    static bool IsHeaderLine(std::string_view Line);
    static bool IsRecording(const QByteArray& Head);
    // Nothing in it but the first lines of a recording: no value was written.
    static bool IsEmptyRecording(const QByteArray& Whole);
    // Stem, "_", the time as yyyy-MM-dd_HH-mm-ss, the extension: "record_2024-12-13_14-05-09.dat".
    static QString KeepName(const QString& Path, const QDateTime& Time, int Attempt = 1);
    // The reason for a system error code, as a German sentence.
    static QString Reason(int Code);
    // A path or name as messages show it: „/home/anna/werte.txt“.
    static QString Quoted(const QString& Path);

private:
    QString Refuse(const QString& Text);
    bool KeepEarlier(const QString& Path, QString& KeptAs);

    int Handle = -1;
    QString Name;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    QString LastProblem;
};

// A value as a recorder writes it (RealToText's form) with the decimal separator Sep, appended
// to Out. The chart export writes its numbers the same way.
void AppendRecordValue(std::string& Out, double V, char Sep);
