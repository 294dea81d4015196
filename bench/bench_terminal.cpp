// The terminal page under load: a UDP receive port on 127.0.0.1, monitored by an active terminal
// page on screen (offscreen platform), while a sender thread delivers 50 000 commands per second
// for 5 seconds, one command per datagram. Reported: the main thread's busy share (its CPU time
// over the wall time), the largest gap between two turns of the event loop (a 1 ms timer that
// should fire every millisecond) with the main thread's CPU time inside it, the largest CPU time
// between two turns, whether every command was decoded and listed, and whether the memo, changed
// only at its end on each poll, reads as a full copy of the ring.
//
// The console flood: a device sends "#0S" + 250 characters + ";" without ever a "\n" to the
// console page (and, in the second row, to the terminal page as well), both on screen and
// active. The window must keep answering within 100 ms throughout (max_gap_ms); reported also
// what was shown, dropped and how much text waited at most.
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "core/ui/uTermSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXParts.h"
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

// Sends N datagrams "#0S" + 250 characters + ";" at Rate per second to 127.0.0.1.
void SendConsoleFlood(quint16 Port, long N, double Rate) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(Port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string d = "#0S" + std::string(250, 'x') + ";";
    const auto t0 = Clock::now();
    long lastStep = -1;
    for (long i = 0; i < N; ++i) {
        const long step = long(double(i) * 1000.0 / Rate);
        if (step != lastStep) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(step));
        lastStep = step;
        d[3] = char('a' + i % 26);
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
}

void BM_ConsoleFlood(benchmark::State& state) {
    const double rate = double(state.range(0));
    const bool withTerminal = state.range(1) != 0;
    const long seconds = 10;
    const long total = long(rate) * seconds;
    for (auto _ : state) {
        ElementsInit();
        TTerminal term;
        Terminal = &term;
        TConsoleSheet csheet;
        csheet.resize(954, 344);
        auto* cons = new TCons(&csheet, nullptr);
        cons->AttachEngine(&term);
        cons->Clear();
        cons->SetActive(true);
        csheet.show();
        TTerminalSheet tsheet;
        tsheet.resize(954, 344);
        TMXShape frame;
        auto* view = new TTerm(&tsheet, &frame);
        view->AttachEngine(&term);
        view->Clear();
        if (withTerminal) tsheet.show();
        auto* port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
        if (!term.Connect()) {
            state.SkipWithError("bind failed");
            break;
        }
        if (withTerminal) view->SetActive(true);

        Clock::time_point lastTurn = Clock::now();
        Clock::duration maxGap{};
        double lastTurnCpu = ThreadCpuSeconds(), maxWork = 0;
        std::size_t memoChars = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double cpu = ThreadCpuSeconds();
            maxGap = std::max(maxGap, now - lastTurn);
            maxWork = std::max(maxWork, cpu - lastTurnCpu);
            memoChars =
                std::max(memoChars, std::size_t(csheet.Memo1->document()->characterCount()));
            lastTurn = now;
            lastTurnCpu = cpu;
        });
        const auto t0 = Clock::now();
        lastTurn = t0;
        tick.start();
        std::thread sender(SendConsoleFlood, port->LocalPort(), total, rate);
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000 + 500), &loop, &QEventLoop::quit);
        loop.exec();
        sender.join();
        const Clock::duration floodGap = maxGap;
        const double floodWork = maxWork;
        // "Trennen" right after the flood: the receive thread ends within its 100 ms receive
        // time-out.
        const auto d0 = Clock::now();
        term.Disconnect();
        const double disconnectMs =
            std::chrono::duration<double, std::milli>(Clock::now() - d0).count();
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
        tick.stop();

        const TCons::TStats st = cons->Stats();
        state.counters["sent"] = double(total);
        state.counters["posted"] = double(st.Posted);
        state.counters["shown"] = double(st.Shown);
        state.counters["dropped"] = double(st.Dropped);
        state.counters["peak_pending_kib"] = double(st.PeakPendingBytes) / 1024;
        state.counters["memo_chars_max"] = double(memoChars);
        state.counters["listed"] = double(view->CommandCount);
        state.counters["max_gap_ms"] = std::chrono::duration<double, std::milli>(floodGap).count();
        state.counters["max_work_ms"] = floodWork * 1000;
        state.counters["disconnect_ms"] = disconnectMs;
        TMXPort::DeleteAll();
        Terminal = nullptr;
    }
}
// Rows: lines per second, and whether the terminal page watches the same port.
BENCHMARK(BM_ConsoleFlood)
    ->Args({1000, 0})
    ->Args({1000, 1})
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
