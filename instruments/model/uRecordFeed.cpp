#include "instruments/model/uRecordFeed.h"

#include "core/uConvert.h"
#include "instruments/model/uCompareTimer.h"

#include <QDateTime>
#include <QLocale>

#include <malloc.h>
#include <pthread.h>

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

TRecordFeed::~TRecordFeed() {
    StopWriter();
}

void TRecordFeed::Put(double V) {
    // The tick alone: which recording the value belongs to, and so its running time, is known
    // only when it is written (a new recording may begin in between).
    const TStampedValue v{MilliTick(), V};
    std::unique_lock<std::mutex> g(Mutex);
    if (Accepting && Filling.size() >= BankSize) {
        // Back-pressure: wait for the writer rather than lose a value or grow without bound.
        Room.wait(g, [this] { return !Accepting || Queue.size() < QueueLimit; });
        if (Accepting) {
            HandOver();
            Flooded = Trim = true;
        }
    }
    Filling.push_back(v);
}

TRecordFeed::TBank TRecordFeed::FreshBank() {
    if (Spare.empty()) {
        TBank b;
        b.reserve(BankSize);
        return b;
    }
    TBank b = std::move(Spare.back());
    Spare.pop_back();
    return b;
}

void TRecordFeed::HandOver() {
    Pending += Filling.size();
    Queue.push_back(std::move(Filling));
    Filling = FreshBank();
    Work.notify_one();
}

std::size_t TRecordFeed::HeldRoom() {
    std::lock_guard<std::mutex> g(Mutex);
    std::size_t n = Filling.capacity() + Pending;
    for (const TBank& b : Spare)
        n += b.capacity();
    return n;
}

void TRecordFeed::AwaitWritten(std::unique_lock<std::mutex>& G) {
    Written.wait(G, [this] { return Pending == 0 || WriteError != 0; });
}

bool TRecordFeed::Drain() {
    std::unique_lock<std::mutex> g(Mutex);
    if (!Writer.joinable()) {
        // Nothing is written while no file is open, and nothing counted: the number counts
        // lines. A bank grown meanwhile is given back.
        if (Filling.capacity() > BankSize) TBank().swap(Filling);
        Filling.clear();
        return true;
    }
    Layout = {Ordinal, Timestamp, Csv, SystemDecimalSeparator()};
    if (!Filling.empty() && WriteError == 0) HandOver();
    // A tick's few values are on disk when it is over; a flood (a bank filled since the last
    // tick) is not waited for.
    if (!Flooded && Pending <= SyncLimit) AwaitWritten(g);
    Flooded = false;
    if (WriteError == 0) return true;
    g.unlock();
    return StopWriter();
}

bool TRecordFeed::Close() {
    const bool written = StopWriter();
    return File.Close() && written;
}

void TRecordFeed::StartWriter() {
    {
        std::lock_guard<std::mutex> g(Mutex);
        Layout = {Ordinal, Timestamp, Csv, SystemDecimalSeparator()};
        Accepting = true;
        Quit = false;
        WriteError = 0;
        // What waited for the file goes first.
        if (!Filling.empty()) HandOver();
    }
    Writer = std::thread([this] { WriteLoop(); });
}

bool TRecordFeed::StopWriter() {
    if (!Writer.joinable()) return true;
    int error;
    {
        std::unique_lock<std::mutex> g(Mutex);
        AwaitWritten(g);
        // From here Put keeps what arrives (nothing waits) until the next Drain or Open.
        Accepting = false;
        Quit = true;
        error = WriteError;
        Room.notify_all();
        Work.notify_one();
    }
    Writer.join();
    std::lock_guard<std::mutex> g(Mutex);
    Queue.clear();
    Pending = 0;
    WriteError = 0;
    // The memory a flood took is given back.
    Spare.clear();
    Spare.shrink_to_fit();
    if (Filling.empty())
        TBank().swap(Filling);
    else if (Filling.capacity() > BankSize)
        Filling.shrink_to_fit();
    if (error != 0) File.WriteFailed(error);
    // After a flood the writer's arena too: glibc keeps freed memory of other threads otherwise.
    if (Trim) malloc_trim(0);
    Trim = false;
    return error == 0;
}

void TRecordFeed::WriteLoop() {
    pthread_setname_np(pthread_self(), "mx-rec-writer");
    const int handle = File.Descriptor();
    std::unique_lock<std::mutex> g(Mutex);
    for (;;) {
        Work.wait(g, [this] { return Quit || !Queue.empty(); });
        if (Queue.empty()) return;
        TBank bank = std::move(Queue.front());
        Queue.pop_front();
        const TLayout layout = Layout;
        Room.notify_all();
        g.unlock();
        const int error = WriteBank(handle, bank, layout);
        const std::size_t written = bank.size();
        bank.clear();
        g.lock();
        Pending -= std::min(Pending, written);
        if (bank.capacity() <= BankSize && Spare.size() < 2) Spare.push_back(std::move(bank));
        if (error != 0) {
            // The recording stops here; what was still waiting is not part of it.
            WriteError = error;
            Accepting = false;
            Queue.clear();
            Pending = 0;
            Room.notify_all();
        }
        Written.notify_all();
    }
}

int TRecordFeed::WriteBank(int Handle, const TBank& Bank, const TLayout& L) {
    // In pieces, so the text is never much more than a bank's worth of lines.
    constexpr std::size_t Piece = 8192;
    std::string out;
    out.reserve(Piece * 32);
    std::int64_t lines = Lines.load(std::memory_order_relaxed);
    for (std::size_t from = 0; from < Bank.size(); from += Piece) {
        const std::size_t to = std::min(Bank.size(), from + Piece);
        out.clear();
        for (std::size_t i = from; i < to; ++i) {
            ++lines;
            // A value stamped just before its recording began gets the recording's time so far.
            LastTime = std::max(LastTime, Bank[i].Time - TimeBase);
            AppendLine(out, lines, {LastTime, Bank[i].Value}, L.Ordinal, L.Timestamp, L.Csv, L.Sep);
            out += "\r\n";
        }
        Lines.store(lines, std::memory_order_relaxed);
        // Unbuffered: on disk as soon as written, so a program that is killed loses little.
        if (const int error = TRecordFile::WriteAll(Handle, out.data(), out.size())) return error;
    }
    return 0;
}

void TRecordFeed::Begin(const QString& FilePath, bool KeepWaiting) {
    StopWriter();
    File.Close();
    // What arrived while no file was open is not part of the recording.
    if (!KeepWaiting) {
        std::lock_guard<std::mutex> g(Mutex);
        Filling.clear();
    }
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
        return r;
    }
    StartWriter();
    return r;
}

void TRecordFeed::Stop() {
    if (Writer.joinable()) {
        std::unique_lock<std::mutex> g(Mutex);
        AwaitWritten(g);
    }
    // Only a stream that wrote to the recording's file adds to its time (a refused connect
    // stops without a start, a failed open leaves the recording as it was).
    if (Running && Opened) StopTime = std::max(LastTime, MilliTick() - TimeBase);
    Running = false;
    Opened = false;
}

bool TRecordFeed::Fail(const QString& Text, const QString& Message) {
    StopWriter();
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
