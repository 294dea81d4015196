// File recorder under a fast device: 100 000 values a second through Decode (with the decoder
// lock, as a receive thread does it) for 10 seconds, drained every 400 ms as the refresh tick
// does; afterwards every value must be in the file, in order. Then a flood: a receive thread
// decoding as fast as it can while the main thread's event loop drains at every refresh tick;
// counters state the rate, how late the event loop answered at worst (on a loaded machine mostly
// the scheduler's share), the longest hand-over of a tick, the peak memory and what is left after
// the disconnect. Only the engine takes part: an input that hands its values to a
// TRecordFeed, as the recorder instrument does.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/model/uRecordFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class TRecorderInput : public TElementInput {
public:
    explicit TRecorderInput(TRecordFeed& Feed) : Feed(Feed) { InputKind = ikFormula; }
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Feed.Put(V);
    }

private:
    TRecordFeed& Feed;
};

void BM_Recorder100kPerSecond(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.dat"));
    FillOperatorTable();
    FillFunctionTable();
    ElementsInit();
    TTerminal term;
    TRecordFeed feed;
    TRecorderInput input(feed);
    input.SetSource(QStringLiteral("#5"));
    UpdateChannelDependencies(term);
    if (!input.SourceValid) state.SkipWithError("formula refused");
    const int rate = 100'000, seconds = int(state.range(0));
    const long long total = (long long)rate * seconds;
    bool complete = true;
    for (auto _ : state) {
        feed.Reset();
        feed.Begin(path);
        if (!feed.Open(QString()).Ok) state.SkipWithError("file not opened");
        std::atomic<bool> done{false};
        // The device: values 1, 2, 3, ... paced at 100 000 a second.
        std::thread receiver([&] {
            using clock = std::chrono::steady_clock;
            const auto start = clock::now();
            char cmd[32];
            bool fwd = false;
            for (long long i = 1; i <= total; ++i) {
                if (i % 1000 == 0)
                    std::this_thread::sleep_until(start + std::chrono::microseconds(i * 10));
                cmd[0] = '#';
                cmd[1] = '5';
                cmd[2] = 'F';
                char* end = std::to_chars(cmd + 3, cmd + sizeof cmd - 1, i).ptr;
                *end++ = ';';
                term.AcquireDecodeLock();
                term.Decode(std::string_view(cmd, std::size_t(end - cmd)), fwd);
                term.ReleaseDecodeLock();
            }
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TTerminal::RefreshInterval));
            feed.Drain();
        }
        receiver.join();
        feed.Drain();
        feed.Stop();
        feed.Close();

        state.PauseTiming();
        QFile f(feed.FileName());
        f.open(QIODevice::ReadOnly);
        f.readLine(); // header
        long long expect = 1;
        while (!f.atEnd()) {
            const QByteArray line = f.readLine();
            const QByteArray want =
                QByteArray::number(expect) + ' ' + QByteArray::number(expect) + "\r\n";
            if (line != want) {
                complete = false;
                break;
            }
            ++expect;
        }
        if (expect != total + 1) complete = false;
        state.counters["values_in_file"] = double(expect - 1);
        state.ResumeTiming();
    }
    state.counters["values_sent"] = double(total);
    if (!complete) state.SkipWithError("values missing or out of order in the file");
    state.SetItemsProcessed(state.iterations() * total);
}

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const char* Key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(Key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Lines "n n" for n = 1, 2, ... after the header; the count of such lines, or -1 when a line is
// out of order or malformed.
long long SequentialLines(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    f.readLine(); // header
    long long expect = 1;
    std::string line;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        for (char c : chunk) {
            if (c != '\n') {
                line += c;
                continue;
            }
            char want[48];
            char* e = std::to_chars(want, want + 20, expect).ptr;
            *e++ = ' ';
            e = std::to_chars(e, e + 20, expect).ptr;
            *e++ = '\r';
            if (line != std::string_view(want, std::size_t(e - want))) return -1;
            line.clear();
            ++expect;
        }
    }
    return line.empty() ? expect - 1 : -1;
}

// The flood: one receive thread decodes "#5F<n>;" as fast as it can for state.range(0) seconds
// while the main thread runs its event loop with the refresh tick and a 10 ms probe timer.
void BM_RecorderFlood(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flood.dat"));
    FillOperatorTable();
    FillFunctionTable();
    ElementsInit();
    TTerminal term;
    const double rssBefore = StatusMb("VmRSS");
    double worstMs = 0, worstDrainMs = 0, rate = 0, peakMb = 0, afterMb = 0;
    long long sent = 0, inFile = 0;
    for (auto _ : state) {
        {
            TRecordFeed feed;
            TRecorderInput input(feed);
            input.SetSource(QStringLiteral("#5"));
            UpdateChannelDependencies(term);
            feed.Begin(path);
            if (!feed.Open(QString()).Ok) state.SkipWithError("file not opened");
            // The peak from here on.
            if (QFile clear(QStringLiteral("/proc/self/clear_refs"));
                clear.open(QIODevice::WriteOnly))
                clear.write("5");
            std::atomic<bool> done{false};
            std::atomic<long long> count{0};
            const auto seconds = std::chrono::seconds(state.range(0));
            QElapsedTimer clock;
            clock.start();
            std::thread receiver([&] {
                const auto end = std::chrono::steady_clock::now() + seconds;
                char cmd[32];
                bool fwd = false;
                long long i = 0;
                while ((i & 1023) != 0 || std::chrono::steady_clock::now() < end) {
                    ++i;
                    cmd[0] = '#';
                    cmd[1] = '5';
                    cmd[2] = 'F';
                    char* e = std::to_chars(cmd + 3, cmd + sizeof cmd - 1, i).ptr;
                    *e++ = ';';
                    term.AcquireDecodeLock();
                    term.Decode(std::string_view(cmd, std::size_t(e - cmd)), fwd);
                    term.ReleaseDecodeLock();
                }
                count = i;
                done = true;
            });
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                QElapsedTimer t;
                t.start();
                feed.Drain();
                worstDrainMs = std::max(worstDrainMs, double(t.nsecsElapsed()) / 1e6);
                if (done) loop.quit();
            });
            tick.start(TTerminal::RefreshInterval);
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            qint64 last = clock.elapsed();
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const qint64 now = clock.elapsed();
                worstMs = std::max(worstMs, double(now - last - 10));
                last = now;
            });
            probe.start(10);
            loop.exec();
            receiver.join();
            sent = count;
            rate = double(sent) / (double(clock.elapsed()) / 1000.0);
            // "Trennen".
            feed.Drain();
            feed.Stop();
            feed.Close();
            peakMb = StatusMb("VmHWM");
            // The recorder lives on after "Trennen", and so does its feed.
            afterMb = StatusMb("VmRSS");
        }
        state.PauseTiming();
        inFile = SequentialLines(path);
        state.ResumeTiming();
    }
    state.counters["rate_per_s"] = rate;
    state.counters["values_sent"] = double(sent);
    state.counters["values_in_file"] = double(inFile);
    state.counters["worst_loop_ms"] = worstMs;
    state.counters["worst_tick_ms"] = worstDrainMs;
    state.counters["rss_before_mb"] = rssBefore;
    state.counters["peak_rss_mb"] = peakMb;
    state.counters["rss_after_mb"] = afterMb;
    if (inFile != sent) state.SkipWithError("values missing or out of order in the file");
}

BENCHMARK(BM_RecorderFlood)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_Recorder100kPerSecond)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
