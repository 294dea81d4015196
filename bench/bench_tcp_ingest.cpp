// TCP ingest on 127.0.0.1: a device writes "#5F12,3;" commands as fast as its socket takes them
// into a TTCPClient with one instrument on channel 5, against a bare read loop (poll, recv,
// count the ";") on a plain socket. The argument is the number of commands per write: 1 is a
// device that sends every command as it is made, 64 one that sends in bursts. The two readers
// take turns in every round, and the first place in turn, so the load of the machine falls on
// both alike; the medians and their ratio (ours / bare) are reported.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uTCPPort.h"

#include <QCoreApplication>

#include <arpa/inet.h>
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
