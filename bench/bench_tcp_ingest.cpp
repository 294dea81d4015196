// TCP ingest on 127.0.0.1: a device writes "#5F12,3;" commands as fast as its socket takes them
// into a TTCPClient with one instrument on channel 5, against a bare read loop (poll, recv,
// count the ";") on a plain socket. The argument is the number of commands per write: 1 is a
// device that sends every command as it is made, 64 one that sends in bursts. The two readers
// take turns in every round, and the first place in turn, so the load of the machine falls on
// both alike; the medians and their ratio (ours / bare) are reported.
//
// Two links that fail without saying so: BM_SilentDevice measures how long the port takes to
// notice a device that vanished without closing (a socket filter drops what reaches the
// device's end; argument 1: a command sent into the silence), at the program's own limit;
// BM_ConnectNoAnswer how long "Verbinden" and "Trennen" hold the calling (main) thread when the
// device does not answer the connect (a listener with a full queue).
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uTCPPort.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Commands = 200000;
constexpr char Command[] = "#5F12,3;";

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

// The device: a listening socket on 127.0.0.1 and, once a reader connected, its connection.
struct TDevice {
    TDevice() : Listen(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Listen, 1);
        socklen_t len = sizeof a;
        ::getsockname(Listen, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
    }
    ~TDevice() {
        if (Peer >= 0) ::close(Peer);
        ::close(Listen);
    }
    void Accept() {
        Peer = ::accept(Listen, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(Peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // Every command, PerWrite commands at a time.
    void WriteAll(int PerWrite) const {
        std::string chunk;
        for (int i = 0; i < PerWrite; ++i)
            chunk += Command;
        for (int done = 0; done < Commands; done += PerWrite) {
            const std::size_t n =
                std::size_t(std::min(PerWrite, Commands - done)) * (sizeof Command - 1);
            std::size_t off = 0;
            while (off < n) {
                const ssize_t w = ::send(Peer, chunk.data() + off, n - off, MSG_NOSIGNAL);
                if (w <= 0) return;
                off += std::size_t(w);
            }
        }
    }
    int Listen;
    int Peer = -1;
    quint16 Port = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double TimeUntil(const TDevice& dev, int PerWrite, F count) {
    const auto t0 = Clock::now();
    std::thread writer([&] { dev.WriteAll(PerWrite); });
    while (count() < Commands)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    writer.join();
    return Commands / secs;
}

// A bare read loop: read what the socket has, count the command ends.
double BareRound(int PerWrite) {
    TDevice dev;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(dev.Port);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    dev.Accept();
    std::atomic<long> count{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<char> buf(TTCPThread::ReadChunk);
        pollfd p{fd, POLLIN, 0};
        while (!stop.load(std::memory_order_relaxed)) {
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            long c = 0;
            for (ssize_t i = 0; i < n; ++i)
                c += buf[std::size_t(i)] == ';';
            count.fetch_add(c, std::memory_order_relaxed);
        }
    });
    const double rate =
        TimeUntil(dev, PerWrite, [&] { return count.load(std::memory_order_relaxed); });
    stop = true;
    reader.join();
    ::close(fd);
    return rate;
}

double PortRound(TCountingInput& input, int PerWrite) {
    TDevice dev;
    TTCPClient port;
    port.IP = QStringLiteral("127.0.0.1");
    port.Port = QString::number(dev.Port);
    std::thread accept([&] { dev.Accept(); });
    port.Connect();
    accept.join();
    if (!port.Connected) return 0;
    port.StartReceiving();
    const long before = input.Count.load();
    const double rate = TimeUntil(dev, PerWrite, [&] { return input.Count.load() - before; });
    port.Disconnect();
    return rate;
}

void BM_TcpVsBareRead(benchmark::State& state) {
    const int perWrite = int(state.range(0));
    ElementsInit();
    TTerminal term;
    Terminal = &term;
    TCountingInput input;
    UpdateChannelDependencies(term);
    std::vector<double> ours, bare;
    bool oursFirst = true;
    for (auto _ : state) {
        // The first of two rounds runs measurably slower here whichever reader it is, so the
        // two take the first place in turn.
        if (oursFirst) ours.push_back(PortRound(input, perWrite));
        bare.push_back(BareRound(perWrite));
        if (!oursFirst) ours.push_back(PortRound(input, perWrite));
        oursFirst = !oursFirst;
    }
    Terminal = nullptr;
    if (Median(ours) == 0) state.SkipWithError("the port did not connect");
    state.counters["tcpclient_rate"] = Median(ours);
    state.counters["bare_rate"] = Median(bare);
    state.counters["ratio"] = Median(ours) / Median(bare);
}
BENCHMARK(BM_TcpVsBareRead)
    ->Arg(1)
    ->Arg(64)
    ->Iterations(11)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The device falls silent: the filter drops every segment that reaches its end.
void Silence(int Fd) {
    sock_filter drop[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    const sock_fprog program{1, drop};
    ::setsockopt(Fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

void BM_SilentDevice(benchmark::State& state) {
    TTerminal term;
    Terminal = &term;
    std::vector<double> secs;
    for (auto _ : state) {
        TDevice dev;
        auto* port = new TTCPClient;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QString::number(dev.Port);
        std::thread accept([&] { dev.Accept(); });
        TMXPort::ConnectAll();
        accept.join();
        TMXPort::StartAll();
        term.Connected = port->Connected;
        Silence(dev.Peer);
        const auto t0 = Clock::now();
        if (state.range(0)) port->Send(Command);
        while (port->ReceiveThread && !port->ReceiveThread->Lost.load() &&
               Clock::now() - t0 < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        secs.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        term.Connected = false;
        TMXPort::DeleteAll();
    }
    Terminal = nullptr;
    state.counters["noticed_after_s"] = Median(secs);
    state.counters["limit_s"] = TTCPThread::SilenceLimit / 1000.0;
}
BENCHMARK(BM_SilentDevice)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A listener on 127.0.0.1 with a backlog of 0 and a full queue: further SYNs are dropped.
struct TFullListener {
    TFullListener() : Listen(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Listen, 0);
        socklen_t len = sizeof a;
        ::getsockname(Listen, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        for (int i = 0; i < 8; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                ::close(c);
                break;
            }
            Fillers.push_back(c);
        }
    }
    ~TFullListener() {
        for (int c : Fillers)
            ::close(c);
        ::close(Listen);
    }
    int Listen;
    quint16 Port = 0;
    std::vector<int> Fillers;
};

void BM_ConnectNoAnswer(benchmark::State& state) {
    TTerminal term;
    Terminal = &term;
    TFullListener dev;
    std::vector<double> connect, disconnect;
    bool pending = true;
    for (auto _ : state) {
        TTCPClient port;
        port.IP = QStringLiteral("127.0.0.1");
        port.Port = QString::number(dev.Port);
        auto t0 = Clock::now();
        port.Connect();
        connect.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        pending = pending && port.Connected && port.IsConnecting();
        t0 = Clock::now();
        port.Disconnect();
        disconnect.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    Terminal = nullptr;
    if (!pending) state.SkipWithError("the connect did not stay under way");
    state.counters["verbinden_ms"] = Median(connect);
    state.counters["verbinden_max_ms"] = *std::max_element(connect.begin(), connect.end());
    state.counters["trennen_ms"] = Median(disconnect);
}
BENCHMARK(BM_ConnectNoAnswer)->Iterations(11)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
