// UDP ingest: datagrams "#5F12,3;" into a TUDPRecv on 127.0.0.1 with one instrument on channel
// 5, against a bare blocking recv loop on a plain socket.
//
// Paced: N datagrams at a fixed rate; counters received/decoded/lost and the rate reached.
// PacedCpu: the processor time per datagram of the port's receive thread against a bare
// blocking recv loop, both fed the same paced stream in turns; cpu_ratio is ours / bare.
// Drain: the receive queue is filled while nobody reads, then emptied; items/s is the receive
// side's own capacity (TUDPRecv and the bare loop measured the same way).
#include "ThreadStats.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uUDPPort.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr char Command[] = "#5F12,3;";
constexpr int Paced = 200000;

// A socket of the bare loops: bound to a free port on 127.0.0.1 (into Port), with the receive
// queue our port asks for.
int BareSocket(quint16& Port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int size = TUDPRecvThread::ReceiveBufferSize;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
    return fd;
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

struct TSender {
    explicit TSender(quint16 Port) : Fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        To.sin_family = AF_INET;
        To.sin_port = htons(Port);
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TSender() { ::close(Fd); }
    void Send() const {
        ::sendto(Fd, Command, sizeof Command - 1, 0, reinterpret_cast<const sockaddr*>(&To),
                 sizeof To);
    }
    // N datagrams at Rate per second (0: as fast as possible).
    void SendPaced(int N, double Rate) const {
        const auto t0 = Clock::now();
        for (int i = 0; i < N; ++i) {
            if (Rate > 0) {
                const auto due = t0 + std::chrono::nanoseconds(long(i * 1e9 / Rate));
                while (Clock::now() < due) {
                }
            }
            Send();
        }
    }
    int Fd;
    sockaddr_in To{};
};

struct TEngine {
    TEngine() {
        ElementsInit();
        Terminal = &Term;
        Input = std::make_unique<TCountingInput>();
        UpdateChannelDependencies(Term);
        Port = std::make_unique<TUDPRecv>();
        Port->IP = QStringLiteral("127.0.0.1");
        Port->Port = QStringLiteral("0");
    }
    ~TEngine() {
        Port.reset();
        Input.reset();
        Terminal = nullptr;
    }
    TTerminal Term;
    std::unique_ptr<TCountingInput> Input;
    std::unique_ptr<TUDPRecv> Port;
};

// Waits until Count reaches Want or stops growing for 300 ms; returns when the last one came.
template <class F> Clock::time_point WaitFor(F Count, long Want) {
    long last = -1;
    auto lastChange = Clock::now();
    while (true) {
        const long n = Count();
        const auto now = Clock::now();
        if (n != last) {
            last = n;
            lastChange = now;
        }
        if (n >= Want) return now;
        if (now - lastChange > std::chrono::milliseconds(300)) return lastChange;
        std::this_thread::yield();
    }
}

void BM_UdpRecvPaced(benchmark::State& state) {
    const double rate = double(state.range(0));
    for (auto _ : state) {
        TEngine e;
        e.Port->Connect();
        e.Port->StartReceiving();
        if (!e.Port->Connected) state.SkipWithError("bind failed");
        TSender s(e.Port->LocalPort());
        const auto t0 = Clock::now();
        std::thread sender([&] { s.SendPaced(Paced, rate); });
        const auto end = WaitFor([&] { return e.Input->Count.load(); }, Paced);
        sender.join();
        const long decoded = e.Input->Count.load();
        const double secs = std::chrono::duration<double>(end - t0).count();
        state.counters["sent"] = Paced;
        state.counters["received"] = double(decoded); // one command per datagram
        state.counters["decoded"] = double(decoded);
        state.counters["lost"] = double(Paced - decoded);
        state.counters["rate"] = decoded / secs;
        e.Port->Disconnect();
    }
}
BENCHMARK(BM_UdpRecvPaced)->Arg(50000)->Arg(100000)->Arg(200000)->Iterations(1)->UseRealTime();

// As fast as the sender goes: on two cores the sender and the receiver each have one.
void BM_UdpRecvFlatOut(benchmark::State& state) {
    for (auto _ : state) {
        TEngine e;
        e.Port->Connect();
        e.Port->StartReceiving();
        TSender s(e.Port->LocalPort());
        const auto t0 = Clock::now();
        std::thread sender([&] { s.SendPaced(Paced, 0); });
        const auto end = WaitFor([&] { return e.Input->Count.load(); }, Paced);
        sender.join();
        const long decoded = e.Input->Count.load();
        state.counters["decoded"] = double(decoded);
        state.counters["lost"] = double(Paced - decoded);
        state.counters["rate"] = decoded / std::chrono::duration<double>(end - t0).count();
        e.Port->Disconnect();
    }
}
BENCHMARK(BM_UdpRecvFlatOut)->Iterations(1)->UseRealTime();

void BareFlatOut(benchmark::State& state) {
    for (auto _ : state) {
        quint16 port = 0;
        const int fd = BareSocket(port);
        timeval tv{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::atomic<long> count{0};
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            char buf[65536];
            while (!stop.load(std::memory_order_relaxed))
                if (::recv(fd, buf, sizeof buf, 0) > 0)
                    count.fetch_add(1, std::memory_order_relaxed);
        });
        TSender s(port);
        const auto t0 = Clock::now();
        std::thread sender([&] { s.SendPaced(Paced, 0); });
        const auto end = WaitFor([&] { return count.load(); }, Paced);
        sender.join();
        stop = true;
        reader.join();
        ::close(fd);
        state.counters["received"] = double(count.load());
        state.counters["lost"] = double(Paced - count.load());
        state.counters["rate"] = count.load() / std::chrono::duration<double>(end - t0).count();
    }
}
void BM_BareRecvFlatOut(benchmark::State& state) {
    BareFlatOut(state);
}
BENCHMARK(BM_BareRecvFlatOut)->Iterations(1)->UseRealTime();

// PacedCpu/<rate>: a sender thread sends paced datagrams in rounds of a quarter second, by
// turns to the port and to a bare loop that blocks in recv (one datagram a call, as a plain
// program would read), so the load of the machine falls on both alike. Counters, per datagram:
// ours_us and bare_us processor time of the receiving thread, ours_sleeps and bare_sleeps its
// sleeps (each one a wake-up); cpu_ratio = ours_us / bare_us; lost (the port) and bare_lost.
constexpr double RoundSeconds = 0.25;
constexpr int RoundsEach = 4;

struct TBareLoop {
    TBareLoop() : Fd(BareSocket(Port)) {
        Thread = std::thread([this] {
            Tid.store(OwnThreadId());
            std::unique_ptr<char[]> buf(new char[TUDPRecvThread::MaxDatagram]);
            while (!Stop.load(std::memory_order_relaxed))
                if (::recv(Fd, buf.get(), TUDPRecvThread::MaxDatagram, 0) > 0)
                    Count.fetch_add(1, std::memory_order_relaxed);
        });
        while (Tid.load() == 0)
            std::this_thread::yield();
    }
    ~TBareLoop() {
        Stop = true;
        ::shutdown(Fd, SHUT_RD); // wakes the blocking recv (Linux)
        Thread.join();
        ::close(Fd);
    }
    quint16 Port = 0; // before Fd: the constructor fills it while it opens Fd
    int Fd;
    std::atomic<pid_t> Tid{0};
    std::atomic<bool> Stop{false};
    std::atomic<long> Count{0};
    std::thread Thread;
};

// What one receiving thread spent on its rounds.
struct TSpent {
    std::int64_t CpuNs = 0;
    long Sleeps = 0;
    long Received = 0;
    long Sent = 0;
};

// One round: N datagrams at Rate to Port, from a sender thread; adds what thread Tid spent.
template <class F> void Round(TSpent& S, pid_t Tid, quint16 Port, int N, double Rate, F Count) {
    const long before = Count();
    const std::int64_t cpu0 = ThreadCpuNs(Tid);
    const long sleeps0 = ThreadSleeps(Tid);
    std::thread sender([&] { TSender(Port).SendPaced(N, Rate); });
    sender.join();
    WaitFor(Count, before + N);
    // What the thread does after the last datagram (its way back to sleep) counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    S.CpuNs += ThreadCpuNs(Tid) - cpu0;
    S.Sleeps += ThreadSleeps(Tid) - sleeps0;
    S.Received += Count() - before;
    S.Sent += N;
}

void BM_PacedCpu(benchmark::State& state) {
    const double rate = double(state.range(0));
    const int n = std::max(2500, int(rate * RoundSeconds));
    for (auto _ : state) {
        TEngine e;
        e.Port->Connect();
        e.Port->StartReceiving();
        const pid_t ours = ThreadIdNamed("mx-udp-recv");
        if (!e.Port->Connected || ours == 0) {
            state.SkipWithError("bind failed");
            break;
        }
        TBareLoop bare;
        TSpent o, b;
        const auto ourCount = [&] { return e.Input->Count.load(std::memory_order_relaxed); };
        const auto bareCount = [&] { return bare.Count.load(std::memory_order_relaxed); };
        for (int r = 0; r < RoundsEach; ++r) {
            Round(o, ours, e.Port->LocalPort(), n, rate, ourCount);
            Round(b, bare.Tid.load(), bare.Port, n, rate, bareCount);
        }
        const double oursUs = 1e-3 * double(o.CpuNs) / double(std::max(1L, o.Received));
        const double bareUs = 1e-3 * double(b.CpuNs) / double(std::max(1L, b.Received));
        state.counters["ours_us"] = oursUs;
        state.counters["bare_us"] = bareUs;
        state.counters["cpu_ratio"] = oursUs / bareUs;
        state.counters["ours_sleeps"] = double(o.Sleeps) / double(std::max(1L, o.Received));
        state.counters["bare_sleeps"] = double(b.Sleeps) / double(std::max(1L, b.Received));
        state.counters["lost"] = double(o.Sent - o.Received);
        state.counters["bare_lost"] = double(b.Sent - b.Received);
        e.Port->Disconnect();
    }
}
BENCHMARK(BM_PacedCpu)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Drain: fill the receive queue while the reader does not read yet, then time emptying it.
// TUDPRecv and a bare blocking recv loop take turns in every round, so the load of the machine
// falls on both alike; the medians and their ratio are reported.
constexpr int Queued = 5000; // fits the 4 MiB queue without a drop

struct TBareReader {
    TBareReader() : Fd(BareSocket(Port)) {
        Thread = std::thread([this] {
            char buf[65536];
            while (!Go.load())
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            for (int i = 0; i < Queued; ++i)
                if (::recv(Fd, buf, sizeof buf, 0) > 0)
                    Count.fetch_add(1, std::memory_order_relaxed);
        });
    }
    ~TBareReader() {
        Thread.join();
        ::close(Fd);
    }
    quint16 Port = 0; // before Fd: the constructor fills it while it opens Fd
    int Fd;
    std::atomic<bool> Go{false};
    std::atomic<long> Count{0};
    std::thread Thread;
};

template <class Start, class CountF> double TimeDrain(Start start, CountF count, long want) {
    const auto t0 = Clock::now();
    start();
    while (count() < want)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_DrainVsBareRecv(benchmark::State& state) {
    TEngine e;
    std::vector<double> ours, bare;
    for (auto _ : state) {
        e.Port->Connect(); // bound, not reading yet
        {
            TSender s(e.Port->LocalPort());
            for (int i = 0; i < Queued; ++i)
                s.Send();
        }
        const long before = e.Input->Count.load();
        ours.push_back(Queued /
                       TimeDrain([&] { e.Port->StartReceiving(); },
                                 [&] { return e.Input->Count.load(std::memory_order_relaxed); },
                                 before + Queued));
        e.Port->Disconnect();

        TBareReader r;
        {
            TSender s(r.Port);
            for (int i = 0; i < Queued; ++i)
                s.Send();
        }
        bare.push_back(Queued / TimeDrain([&] { r.Go = true; },
                                          [&] { return r.Count.load(std::memory_order_relaxed); },
                                          Queued));
    }
    state.counters["udprecv_rate"] = Median(ours);
    state.counters["bare_rate"] = Median(bare);
    state.counters["ratio"] = Median(ours) / Median(bare);
}
BENCHMARK(BM_DrainVsBareRecv)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
