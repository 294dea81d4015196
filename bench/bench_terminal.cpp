// The terminal page under load: a UDP receive port on 127.0.0.1, monitored by an active terminal
// page on screen (offscreen platform), while a sender thread delivers 50 000 commands per second
// for 5 seconds, one command per datagram. Reported: the main thread's busy share (its CPU time
// over the wall time), the largest gap between two turns of the event loop (a 1 ms timer that
// should fire every millisecond) with the main thread's CPU time inside it, the largest CPU time
// between two turns, whether every command was decoded and listed, and whether the memo, changed
// only at its end on each poll, reads as a full copy of the ring.
#include "core/uTermSheet.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/uElementInput.h"
#include "instruments/uMXParts.h"
#include "ports/uUDPPort.h"

#include <QApplication>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class TCountingInput : public TElementInput {
public:
    TCountingInput() {
        InputKind = ikFormula;
        Source = "#5";
    }
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Count.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> Count{0};
};

// Sends N datagrams "#5F<i>;" at Rate per second to 127.0.0.1.
void SendPaced(quint16 Port, long N, double Rate) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(Port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Paced in 1 ms steps (Rate/1000 datagrams each), sleeping in between: on two cores a
    // busy-waiting sender would take the CPU the main thread is measured on.
    const auto t0 = Clock::now();
    char buf[32];
    long lastStep = -1;
    for (long i = 0; i < N; ++i) {
        const long step = long(double(i) * 1000.0 / Rate);
        if (step != lastStep) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(step));
        lastStep = step;
        char* p = buf;
        *p++ = '#';
        *p++ = '5';
        *p++ = 'F';
        const auto r = std::to_chars(p, buf + sizeof buf - 1, i % 1000);
        p = r.ptr;
        *p++ = ';';
        ::sendto(fd, buf, std::size_t(p - buf), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    ::close(fd);
}

void BM_TerminalPageUnderLoad(benchmark::State& state) {
    const double rate = double(state.range(0));
    const long seconds = 5;
    const long total = long(rate) * seconds;
    for (auto _ : state) {
        ElementsInit();
        TTerminal term;
        Terminal = &term;
        auto input = std::make_unique<TCountingInput>();
        UpdateChannelDependencies(term);
        TTerminalSheet sheet;
        sheet.resize(954, 344);
        TMXShape frame;
        auto* view = new TTerm(&sheet, &frame);
        view->AttachEngine(&term);
        view->Clear();
        sheet.show();
        auto* port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
        if (!term.Connect()) {
            state.SkipWithError("bind failed");
            break;
        }
        view->SetActive(true);

        // Event-loop turns: a 1 ms timer that should fire every millisecond.
        Clock::time_point lastTurn = Clock::now();
        Clock::duration maxGap{};
        Clock::time_point maxGapAt{};
        long gapsOver20 = 0;
        // The main thread's CPU time between two turns: what the page's work costs, as opposed to
        // time the thread waited for a core (on a loaded machine other processes take it).
        double lastTurnCpu = ThreadCpuSeconds();
        double maxGapCpu = 0, maxWork = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double cpu = ThreadCpuSeconds();
            if (now - lastTurn > maxGap) {
                maxGap = now - lastTurn;
                maxGapAt = now;
                maxGapCpu = cpu - lastTurnCpu;
            }
            maxWork = std::max(maxWork, cpu - lastTurnCpu);
            if (now - lastTurn > std::chrono::milliseconds(20)) ++gapsOver20;
            lastTurn = now;
            lastTurnCpu = cpu;
        });

        const double cpu0 = ThreadCpuSeconds();
        const auto t0 = Clock::now();
        lastTurn = t0;
        lastTurnCpu = cpu0;
        tick.start();
        std::thread sender(SendPaced, port->LocalPort(), total, rate);
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000 + 500), &loop, &QEventLoop::quit);
        loop.exec();
        const auto t1 = Clock::now();
        const double cpu1 = ThreadCpuSeconds();
        sender.join();
        tick.stop();

        // Let the last rows arrive, then count.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        term.Disconnect();
        QCoreApplication::processEvents();

        // The memo, changed piece by piece on every poll, must read as a full copy of the ring.
        std::vector<std::string> lines;
        int first = 0;
        view->Ring.TakeNew(lines, first, true);
        QStringList full;
        for (const std::string& l : lines)
            full << DisplayBytes(l);

        const double wall = std::chrono::duration<double>(t1 - t0).count();
        state.counters["sent"] = double(total);
        state.counters["decoded"] = double(input->Count.load());
        state.counters["listed"] = double(view->CommandCount);
        state.counters["lost"] = double(total - view->CommandCount);
        state.counters["memo_ok"] = sheet.Memo1->toPlainText() == full.join('\n') ? 1 : 0;
        state.counters["busy_share"] = (cpu1 - cpu0) / wall;
        state.counters["max_gap_at_s"] = std::chrono::duration<double>(maxGapAt - t0).count();
        state.counters["gaps_over_20ms"] = double(gapsOver20);
        state.counters["max_gap_ms"] = std::chrono::duration<double, std::milli>(maxGap).count();
        state.counters["max_gap_cpu_ms"] = maxGapCpu * 1000;
        state.counters["max_work_ms"] = maxWork * 1000;
        TMXPort::DeleteAll();
        input.reset();
        Terminal = nullptr;
    }
}
BENCHMARK(BM_TerminalPageUnderLoad)
    ->Arg(50000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
