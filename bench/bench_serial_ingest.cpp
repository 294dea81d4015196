// Serial ingest over a pseudo-terminal pair at full speed: "#5F12,3;" commands into a TComPort
// with one instrument on channel 5, against a bare read loop on the same kind of device. The
// two take turns in every round, so the load of the machine falls on both alike.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uComPort.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// TimeUntil polls until the count reaches exactly this number, and the rate it returns is this
// number divided by the seconds that took.
constexpr int Commands = 200000;
// The command is 8 bytes without its terminating null (sizeof Command - 1), so a round writes 200
// 000 × 8 = 1 600 000 bytes.
constexpr char Command[] = "#5F12,3;";

// The source "#5" matches the channel in Command, and each SetValue call adds one to Count, so
// Count follows the commands decoded for channel 5.
class TCountingInput : public TElementInput {
public:
    TCountingInput() {
        InputKind = ikFormula;
        Source = "#5";
    }
    // The base class still gets the value first; relaxed order is enough because only the running
    // total is read, never other data alongside it.
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Count.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> Count{0};
};

struct TPtyPair {
    TPtyPair() {
        termios t{};
        cfmakeraw(&t);
        // The raw termios lets the bytes pass the terminal layer without echo or line editing, and
        // the slave's name is the device TComPort opens.
        openpty(&Master, &Slave, nullptr, &t, nullptr);
        Name = QString::fromLocal8Bit(ttyname(Slave));
    }
    ~TPtyPair() {
        ::close(Master);
        ::close(Slave);
    }
    // Writes every command, as fast as the device side takes them.
    void WriteAll() const {
        // The chunk is 512 commands (4 096 bytes); 1 600 000 bytes are 390 full chunks and a last
        // write shortened to 2 560 bytes.
        std::string chunk;
        for (int i = 0; i < 512; ++i)
            chunk += Command;
        const long total = long(Commands) * (sizeof Command - 1);
        long done = 0;
        while (done < total) {
            const std::size_t n = std::size_t(std::min<long>(long(chunk.size()), total - done));
            const ssize_t w = ::write(Master, chunk.data(), n);
            // A write error or a closed device ends the writer early.
            if (w <= 0) return;
            done += w;
        }
    }
    int Master = -1, Slave = -1;
    QString Name;
};

// Sorts a copy and takes the upper middle element; with 15 rounds that is index 7.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The clock starts before the writer thread is created, so thread start-up is inside the measured
// time, while the join comes after it; polling every 100 µs adds at most that much.
template <class F> double TimeUntil(const TPtyPair& pty, F count) {
    const auto t0 = Clock::now();
    std::thread writer([&] { pty.WriteAll(); });
    while (count() < Commands)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    return Commands / secs;
}

// A bare read loop: read what the line has, count the command ends.
double BareRound() {
    TPtyPair pty;
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buf[4096];
        // The 10 ms poll timeout lets the loop see stop within about 10 ms even when the line is
        // idle.
        pollfd p{pty.Slave, POLLIN, 0};
        while (!stop.load(std::memory_order_relaxed)) {
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::read(pty.Slave, buf, sizeof buf);
            long c = 0;
            for (ssize_t i = 0; i < n; ++i)
                c += buf[i] == ';';
            count.fetch_add(c, std::memory_order_relaxed);
        }
    });
    const double rate = TimeUntil(pty, [&] { return count.load(std::memory_order_relaxed); });
    stop = true;
    reader.join();
    return rate;
}

// Returns 0 when the port does not connect; that 0 is what the median check in BM_SerialVsBareRead
// reports as an error.
double PortRound(TCountingInput& input) {
    TPtyPair pty;
    TComPort port;
    port.PortName = pty.Name;
    port.Connect();
    if (!port.Connected) return 0;
    port.StartReceiving();
    // The same input serves every round, so the counts of earlier rounds are subtracted.
    const long before = input.Count.load();
    const double rate = TimeUntil(pty, [&] { return input.Count.load() - before; });
    port.Disconnect();
    return rate;
}

void BM_SerialVsBareRead(benchmark::State& state) {
    ElementsInit();
    TTerminal term;
    // The global Terminal points at this local term for all rounds and is cleared before term goes
    // out of scope.
    Terminal = &term;
    TCountingInput input;
    UpdateChannelDependencies(term);
    std::vector<double> ours, bare;
    // Port round and bare round alternate within each iteration, so slow phases of the machine hit
    // both.
    for (auto _ : state) {
        ours.push_back(PortRound(input));
        bare.push_back(BareRound());
    }
    Terminal = nullptr;
    // The median is 0 only when at least 8 of the 15 rounds could not open the port.
    if (Median(ours) == 0) state.SkipWithError("the port did not open");
    state.counters["comport_rate"] = Median(ours);
    state.counters["bare_rate"] = Median(bare);
    state.counters["ratio"] = Median(ours) / Median(bare);
}
// Real time is used because the work happens on other threads, which the benchmark thread's CPU
// time would not show.
BENCHMARK(BM_SerialVsBareRead)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
