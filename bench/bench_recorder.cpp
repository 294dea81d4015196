// File recorder under a fast device: 100 000 values a second through Decode (with the decoder
// lock, as a receive thread does it) for 10 seconds, drained every 400 ms as the refresh tick
// does; afterwards every value must be in the file, in order. Only the engine takes part: an
// input that hands its values to a TRecordFeed, as the recorder instrument does.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/model/uRecordFeed.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <chrono>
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
