#pragma once
// Helpers for tests of the TCP client against devices that misbehave on 127.0.0.1 without root:
// a listener that takes no further connects, and a connection whose device falls silent.

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <linux/filter.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// A device that answers no connect: a listener on 127.0.0.1 with a backlog of 0 whose queue is
// full, so the kernel drops every further SYN and a connect stays under way until it times out.
class TFullListener {
public:
    TFullListener() {
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (Fd < 0 || ::bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(Fd, 0) != 0 || ::getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        Port = ntohs(a.sin_port);
        // Connect until one stays unanswered: the queue is full then.
        for (int i = 0; i < 8 && !Full; ++i) {
            const int c = Start();
            pollfd p{c, POLLOUT, 0};
            if (::poll(&p, 1, 300) == 0) {
                ::close(c);
                Full = true;
            } else
                Fillers.push_back(c);
        }
    }
    ~TFullListener() {
        for (int c : Fillers)
            ::close(c);
        if (Fd >= 0) ::close(Fd);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    bool Ok() const { return Port != 0 && Full; }
    // Takes a queued connection, within Ms: the first call makes room for the next connect.
    int Accept(int Ms) {
        pollfd p{Fd, POLLIN, 0};
        if (::poll(&p, 1, Ms) <= 0) return -1;
        return ::accept(Fd, nullptr, nullptr);
    }

    quint16 Port = 0;

private:
    // A non-blocking connect to the listener.
    int Start() const {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(Port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return c;
    }

    int Fd = -1;
    bool Full = false;
    std::vector<int> Fillers;
};

// The device behind the connected socket Fd vanishes without closing: a socket filter that
// drops every incoming segment, so the kernel neither delivers nor acknowledges what the port
// sends (its data and its keepalive probes), as with a device whose power or Wi-Fi is gone.
inline bool Silence(int Fd) {
    sock_filter drop[] = {{BPF_RET | BPF_K, 0, 0, 0}};
    const sock_fprog program{1, drop};
    return ::setsockopt(Fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// The longest gap between two ticks of a 10 ms timer on this thread while Ms pass: how long
// the event loop (the window) left the user waiting.
inline qint64 LongestStall(int Ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    QTest::qWait(Ms);
    return std::max(longest, clock.elapsed() - last);
}
