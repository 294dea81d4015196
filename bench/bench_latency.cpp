// Display latency and the engine's own cost, with the real engine, UDP port and widgets
// (offscreen) and 200 numeric displays on the sheet.
//
// BM_Latency/<refresh ms>: 1000 commands "#1F<k>;" leave a UDP socket on 127.0.0.1 at random
// moments while a second sender streams 10 000 commands/s to the other 199 displays. A command's
// latency runs from its datagram leaving the socket to the first paint of display 1 that shows
// its value or a later one. Counters: p50_ms, p99_ms, max_ms; main_cpu_pct is the main thread's
// CPU time over the run in percent of one core (the event loop: refresh ticks, painting, poll).
//
// BM_IdleCpu/<refresh ms>/<poll>/<serial wait ms>: the same dashboard connected to a serial port
// (a pseudo-terminal) and a UDP receive port, with nothing arriving for 10 s. process_cpu_pct is
// the whole program's CPU time in percent of one core; main_cpu_pct the main thread's,
// threads_cpu_pct every other thread's (the receive threads); udp_wakeups_per_s how often the
// UDP receive thread woke. For comparison only: poll 0 stops
// the engine's poll (with nothing to watch only a quarter-second safety look) after connecting,
// and a serial wait of 10 ms wakes the serial thread every 10 ms, as its receive loop did before
// it slept until something happened.
#include "ThreadStats.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/uMXNumericDisp.h"
#include "ports/uComPort.h"
#include "ports/uUDPPort.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Displays = 200;
constexpr int Measured = 1000;
constexpr int BackgroundRate = 10000; // commands per second
constexpr int CommandsPerDatagram = 10;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

struct TSocket {
    explicit TSocket(quint16 Port) : Fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TSocket() { ::close(Fd); }
    void Send(const std::string& S) const {
        ::sendto(Fd, S.data(), S.size(), 0, reinterpret_cast<const sockaddr*>(&To), sizeof To);
    }
    int Fd;
    sockaddr_in To{};
};

// The sheet with 200 displays, display i reading channel i + 1, and the engine with one UDP
// receive port on 127.0.0.1 (and a serial port on a pseudo-terminal where asked).
struct TDashboard {
    std::unique_ptr<QWidget> Sheet;
    std::vector<TMXNumericDisp*> Items;
    TTerminal Term;
    TUDPRecv* Udp = nullptr;
    int PtyMaster = -1, PtySlave = -1;

    explicit TDashboard(int RefreshMs, bool Serial = false) {
        ElementsInit();
        DrawHelpersInit();
        Terminal = &Term;
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(2000, 1250);
        SetInstrumentParent(Sheet.get());
        for (int i = 0; i < Displays; ++i) {
            auto* d = TMXNumericDisp::CreateObject();
            d->SetLeft((i % 10) * 200);
            d->SetTop((i / 10) * 50);
            d->SetDenom(QStringLiteral("T%1").arg(i + 1));
            d->SetShowName(true);
            d->SetSource(QStringLiteral("#%1").arg(i + 1));
            Items.push_back(d);
        }
        UpdateChannelDependencies(Term);
        Sheet->show();
        QApplication::processEvents();

        Udp = new TUDPRecv;
        Udp->IP = QStringLiteral("127.0.0.1");
        Udp->Port = QStringLiteral("0");
        if (Serial) {
            termios t{};
            cfmakeraw(&t);
            if (openpty(&PtyMaster, &PtySlave, nullptr, &t, nullptr) == 0) {
                auto* com = new TComPort;
                com->PortName = QString::fromLocal8Bit(ttyname(PtySlave));
            }
        }
        Term.SetRefreshInterval(RefreshMs);
    }
    ~TDashboard() {
        Term.Disconnect();
        TMXPort::DeleteAll();
        for (auto it = Items.rbegin(); it != Items.rend(); ++it)
            delete *it;
        RefreshList.Clear();
        Terminal = nullptr;
        if (PtyMaster >= 0) ::close(PtyMaster);
        if (PtySlave >= 0) ::close(PtySlave);
    }
    bool Connect() { return Term.Connect() && Udp->LocalPort() != 0; }
};

// Watches the paints of display 1's value and gives every command shown its latency.
class TPaintWatch : public QObject {
public:
    TPaintWatch(TValueLabel* L, const std::vector<std::atomic<std::int64_t>>& Sent)
        : Label(L), SentAt(Sent) {
        Label->installEventFilter(this);
    }
    bool eventFilter(QObject* O, QEvent* E) override {
        if (O == Label && E->type() == QEvent::Paint) {
            const std::int64_t now = NowNs();
            const int shown = Label->text().toInt();
            // Commands are numbered from 1 and sent in order; a paint of k shows all up to k.
            while (Next <= shown && Next <= Measured) {
                const std::int64_t sent = SentAt[std::size_t(Next - 1)].load();
                if (sent == 0) break;
                Latencies.push_back(double(now - sent) * 1e-6);
                ++Next;
            }
        }
        return false;
    }
    TValueLabel* Label;
    const std::vector<std::atomic<std::int64_t>>& SentAt;
    std::vector<double> Latencies;
    int Next = 1;
};

double Percentile(std::vector<double> V, double P) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    return V[std::min(V.size() - 1, std::size_t(P * double(V.size() - 1) + 0.5))];
}

void BM_Latency(benchmark::State& state) {
    const int refresh = int(state.range(0));
    for (auto _ : state) {
        TDashboard dash(refresh);
        if (!dash.Connect()) {
            state.SkipWithError("connect failed");
            return;
        }
        const quint16 port = dash.Udp->LocalPort();
        std::vector<std::atomic<std::int64_t>> sentAt(Measured);
        TPaintWatch watch(dash.Items[0]->ValueLabel, sentAt);
        std::atomic<bool> stop{false};

        // 10 000 commands/s over channels 2..200, ten to a datagram, every millisecond.
        std::thread background([&] {
            TSocket s(port);
            int ch = 2;
            long k = 0;
            auto due = Clock::now();
            while (!stop.load()) {
                std::string d;
                for (int i = 0; i < CommandsPerDatagram; ++i) {
                    d += '#';
                    d += std::to_string(ch);
                    d += 'F';
                    d += std::to_string(++k % 100000);
                    d += ';';
                    ch = ch == Displays ? 2 : ch + 1;
                }
                s.Send(d);
                due += std::chrono::microseconds(1000000 * CommandsPerDatagram / BackgroundRate);
                std::this_thread::sleep_until(due);
            }
        });
        // The measured commands at random moments, on average 20 per refresh period (at least
        // 2 ms apart on average), so their phase against the refresh tick is uniform.
        std::thread measured([&] {
            TSocket s(port);
            std::mt19937 rng(12345);
            const double meanGapMs = std::max(2.0, refresh / 20.0);
            std::exponential_distribution<double> gap(1.0 / meanGapMs);
            for (int k = 1; k <= Measured && !stop.load(); ++k) {
                std::this_thread::sleep_for(std::chrono::microseconds(long(gap(rng) * 1000)));
                sentAt[std::size_t(k - 1)].store(NowNs());
                std::string c = "#1F";
                c += std::to_string(k);
                c += ';';
                s.Send(c);
            }
        });

        const double cpu0 = ThreadCpuSeconds();
        const auto t0 = Clock::now();
        QEventLoop loop;
        QTimer check;
        check.setInterval(50);
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            const bool done = watch.Next > Measured;
            const bool late = Clock::now() - t0 > std::chrono::seconds(120);
            if (done || late) loop.quit();
        });
        check.start();
        loop.exec();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = ThreadCpuSeconds() - cpu0;
        stop = true;
        measured.join();
        background.join();

        state.counters["p50_ms"] = Percentile(watch.Latencies, 0.50);
        state.counters["p99_ms"] = Percentile(watch.Latencies, 0.99);
        state.counters["max_ms"] = Percentile(watch.Latencies, 1.0);
        state.counters["painted"] = double(watch.Latencies.size());
        state.counters["main_cpu_pct"] = 100.0 * cpu / wall;
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_Latency)
    ->Arg(400)
    ->Arg(100)
    ->Arg(50)
    ->Arg(33)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_IdleCpu(benchmark::State& state) {
    const int refresh = int(state.range(0));
    const int savedWait = TComThread::IdleTimeout;
    TComThread::IdleTimeout = int(state.range(2));
    for (auto _ : state) {
        TDashboard dash(refresh, true);
        if (!dash.Connect() || dash.PtyMaster < 0) {
            state.SkipWithError("connect failed");
            break;
        }
        if (state.range(1) == 0) dash.Term.PollTimer->stop();
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit); // let the connect settle
        loop.exec();
        const pid_t udp = ThreadIdNamed("mx-udp-recv");
        const long udpSleeps0 = ThreadSleeps(udp);
        const double main0 = ThreadCpuSeconds();
        const double proc0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double main = ThreadCpuSeconds() - main0;
        const double proc = ProcessCpuSeconds() - proc0;
        state.counters["process_cpu_pct"] = 100.0 * proc / wall;
        state.counters["main_cpu_pct"] = 100.0 * main / wall;
        state.counters["threads_cpu_pct"] = 100.0 * (proc - main) / wall;
        state.counters["udp_wakeups_per_s"] = double(ThreadSleeps(udp) - udpSleeps0) / wall;
        state.SetIterationTime(wall);
    }
    TComThread::IdleTimeout = savedWait;
}
BENCHMARK(BM_IdleCpu)
    ->Args({400, 1, 1000})
    ->Args({16, 1, 1000})
    ->Args({400, 0, 1000})
    ->Args({400, 1, 10})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
