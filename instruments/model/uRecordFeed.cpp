#include "instruments/model/uRecordFeed.h"

#include "core/uConvert.h"
#include "instruments/model/uCompareTimer.h"

#include <QDateTime>
#include <QLocale>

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
    Banks.Put({MilliTick() - TimeBase.load(std::memory_order_acquire), V});
}

bool TRecordFeed::Drain() {
    const std::vector<TStampedValue>& bank = Banks.Drain();
    if (bank.empty()) return true;
    if (!File.IsOpen()) {
        // Nothing is written while no file is open, but the count goes on.
        Lines += std::int64_t(bank.size());
        return true;
    }
    const char sep = SystemDecimalSeparator();
    std::string out;
    out.reserve(bank.size() * 24);
    for (const TStampedValue& v : bank) {
        ++Lines;
        AppendLine(out, Lines, v, Ordinal, Timestamp, Csv, sep);
        out += "\r\n";
    }
    // Unbuffered: on disk at every tick, so a program that is killed loses at most one refresh.
    return File.Write(out.data(), out.size());
}

bool TRecordFeed::Close() {
    return File.Close();
}

void TRecordFeed::Begin(const QString& FilePath) {
    File.Close();
    // What arrived while no file was open is not part of the recording.
    Drain();
    Running = true;
    Path = FilePath;
    // Only the file this recording was started in is continued; another name starts anew.
    Resume = FileStarted && Path == RecordingPath;
    // The time base is set before any port delivers (the engine starts the ports afterwards).
    TimeBase.store(MilliTick() - (Resume ? StopTime : 0), std::memory_order_release);
}

TRecordFile::TResult TRecordFeed::Open(const QString& ProjectFile) {
    TRecordFile::TResult r = File.Open(
        Path, Resume ? TRecordFile::TMode::Continue : TRecordFile::TMode::New, ProjectFile);
    if (!r.Ok) return r;
    if (!Resume) {
        FileStarted = true;
        RecordingPath = Path;
        Lines = 0;
        StopTime = 0;
    }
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
    // Only a started stream has a running time to remember (a refused connect stops without).
    if (Running) StopTime = MilliTick() - TimeBase.load(std::memory_order_acquire);
    Running = false;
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
