#include "instruments/model/uRecordFeed.h"

#include "core/uConvert.h"
#include "instruments/model/uCompareTimer.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <charconv>

namespace {

// The locale's short date and long time, as a desktop shows them: a four-digit year and no time
// zone (the locale data Qt carries would give "14.12.24" and "05:36:01 UTC").
QString HeaderDateTime(const QDateTime& Now) {
    const QLocale loc;
    QString date = loc.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    QString time = loc.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    return loc.toString(Now.date(), date) + QLatin1Char(' ') +
           loc.toString(Now.time(), time.trimmed());
}

} // namespace

void TRecordFeed::AppendLine(std::string& Out, std::int64_t Number, const TStampedValue& V,
                             bool Ordinal, bool Timestamp, bool Csv, char Sep) {
    const char S = Csv ? ';' : ' ';
    if (Ordinal) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, Number);
        Out.append(buf, r.ptr);
        Out += S;
    }
    if (Timestamp) {
        // Seconds with two decimals from whole milliseconds, halves away from zero as the
        // "0.00" pattern rounds; integer arithmetic keeps 2.505 from becoming 2.50.
        const std::int64_t ms = V.Time;
        const std::uint64_t cs = (std::uint64_t(ms < 0 ? -ms : ms) + 5) / 10;
        if (ms < 0 && cs != 0) Out += '-';
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, cs / 100);
        Out.append(buf, r.ptr);
        Out += Sep;
        Out += char('0' + (cs % 100) / 10);
        Out += char('0' + cs % 10);
        Out += S;
    }
    AppendRecordValue(Out, V.Value, Sep);
    if (Csv) Out += ';';
}

void TRecordFeed::Put(double V) {
    // The tick alone: which recording the value belongs to, and so its running time, is known
    // only when it is written (a new recording may begin in between).
    Banks.Put({MilliTick(), V});
}

bool TRecordFeed::Drain() {
    const std::vector<TStampedValue>& bank = Banks.Drain();
    // Nothing is written while no file is open, and nothing counted: the number counts lines.
    if (bank.empty() || !File.IsOpen()) return true;
    const char sep = SystemDecimalSeparator();
    std::string out;
    out.reserve(bank.size() * 24);
    for (const TStampedValue& v : bank) {
        ++Lines;
        // A value stamped just before its recording began gets the recording's time so far.
        LastTime = std::max(LastTime, v.Time - TimeBase);
        AppendLine(out, Lines, {LastTime, v.Value}, Ordinal, Timestamp, Csv, sep);
        out += "\r\n";
    }
    // Unbuffered: on disk at every tick, so a program that is killed loses at most one refresh.
    return File.Write(out.data(), out.size());
}

bool TRecordFeed::Close() {
    return File.Close();
}

void TRecordFeed::Begin(const QString& FilePath, bool KeepWaiting) {
    File.Close();
    // What arrived while no file was open is not part of the recording.
    if (!KeepWaiting) Banks.Drain();
    Running = true;
    Opened = false;
    Path = FilePath;
    // Only the file this recording was started in is continued; another name starts anew.
    Resume = FileStarted && Path == RecordingPath;
    // The time base is set before any port delivers (the engine starts the ports afterwards).
    TimeBase = MilliTick() - (Resume ? StopTime : 0);
}

TRecordFile::TResult TRecordFeed::Open(const QString& ProjectFile) {
    TRecordFile::TResult r = File.Open(
        Path, Resume ? TRecordFile::TMode::Continue : TRecordFile::TMode::New, ProjectFile);
    if (!r.Ok) return r;
    // A file made anew holds a recording of its own, also when the one to continue was gone.
    if (!Resume || r.Created) {
        FileStarted = true;
        RecordingPath = Path;
        Lines = 0;
        StopTime = 0;
        LastTime = 0;
        TimeBase = MilliTick();
    }
    Opened = true;
    std::string head;
    if (r.Created && Csv) head += "sep=;\r\n";
    const QString stamp = QStringLiteral("--- ") + HeaderDateTime(QDateTime::currentDateTime()) +
                          QStringLiteral(" ---");
    head += stamp.toStdString();
    head += "\r\n";
    if (!File.Write(head.data(), head.size())) {
        r.Ok = false;
        r.Problem = File.Problem();
    }
    return r;
}

void TRecordFeed::Stop() {
    // Only a stream that wrote to the recording's file adds to its time (a refused connect
    // stops without a start, a failed open leaves the recording as it was).
    if (Running && Opened) StopTime = std::max(LastTime, MilliTick() - TimeBase);
    Running = false;
    Opened = false;
}

bool TRecordFeed::Fail(const QString& Text, const QString& Message) {
    File.Close();
    LastFailure = Text;
    if (Message == Reported) return false;
    Reported = Message;
    return true;
}

void TRecordFeed::ClearProblem() {
    LastFailure.clear();
    Reported.clear();
}
