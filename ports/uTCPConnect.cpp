/*
 * Runs one TCP connect over the host's IPv4 addresses, one after another, on a non-blocking
 * socket. On its first call, Wait runs Lookup and then Next. Next opens a socket, sets
 * close-on-exec, non-blocking mode and the silence settings, and starts the connect. Wait then
 * polls that socket for writability together with the wake descriptor. SO_ERROR gives the outcome;
 * on failure the socket is closed and the next address is tried, and Why keeps the latest reason.
 * Take hands the descriptor to the caller, so the destructor no longer closes it.
 */
#include "ports/uTCPConnect.h"

#ifndef Q_OS_WIN

#include <QDeadlineTimer>
#include <QHostInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TConnectAttempt::TConnectAttempt(const QString& H, quint16 P, int SilenceLimit)
    : Host(H), Port(P), Limit(SilenceLimit) {}

TConnectAttempt::~TConnectAttempt() {
    if (Fd >= 0) ::close(Fd);
}

QString TConnectAttempt::Failure(int Err) {
    switch (Err) {
    case ECONNREFUSED:
        return QStringLiteral("Verbindung abgelehnt (auf diesem Port wartet kein Server).");
    case ETIMEDOUT:
        return QStringLiteral("keine Antwort (Zeitüberschreitung).");
    case ENETUNREACH:
    case EHOSTUNREACH:
        return QStringLiteral("Netzwerk nicht erreichbar.");
    default:
        return qt_error_string(Err) + QLatin1Char('.');
    }
}

void TConnectAttempt::WatchSilence(int Fd, int LimitMs) {
    // A quiet connection to a vanished device would look alive for ever. Keepalive probes
    // start after 40 % of the limit without a sign and follow every 20 %; TCP_USER_TIMEOUT
    // ends the connection once probes or sent bytes have gone unanswered for the limit (at
    // 10 s: probes at 4, 6 and 8 s, the end at 10 s).
    const int limit = std::max(1000, LimitMs);
    const int on = 1;
    ::setsockopt(Fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#ifdef TCP_KEEPIDLE
    // Adding 2500 before dividing by 5000 rounds to whole seconds. At the 1000 ms floor, idle and
    // interval both come to 0 and are raised to 1, and probes come to (1 - 1) / 1 = 0, raised to
    // 1.
    const int idle = std::max(1, (limit * 2 + 2500) / 5000);
    const int interval = std::max(1, (limit + 2500) / 5000);
    const int probes = std::max(1, (limit / 1000 - idle) / interval);
    ::setsockopt(Fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(Fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(Fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
#ifdef TCP_USER_TIMEOUT
    const unsigned timeout = unsigned(limit);
    ::setsockopt(Fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
#endif
}

bool TConnectAttempt::NeedsLookup() const {
    return !QHostAddress().setAddress(Host);
}

TConnectAttempt::TState TConnectAttempt::Wait(int Ms, int WakeFd) {
    if (!Started) {
        Started = true;
        Lookup();
        if (!Next()) return Failed;
    }
    // Once every address has failed, Fd stays -1, so each later Wait returns Failed at once.
    if (Fd < 0) return Failed;
    const QDeadlineTimer until(std::max(0, Ms));
    while (true) {
        pollfd p[2] = {{Fd, POLLOUT, 0}, {WakeFd, POLLIN, 0}};
        const int n = ::poll(p, 2, int(until.remainingTime()));
        // The caller decides from its own deadline whether Underway means give up. An interrupted
        // poll leaves both revents at zero and loops on with the time left.
        if (n == 0 || (n < 0 && errno != EINTR)) return Underway;
        // A wake-up wins over a connect result reported by the same poll.
        if (p[1].revents & POLLIN) return Woken;
        if (p[0].revents == 0) continue;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err == 0) return Connected;
        Why = Failure(err);
        ::close(Fd);
        Fd = -1;
        // The next address shares the same deadline.
        if (!Next()) return Failed;
    }
}

int TConnectAttempt::Take() {
    const int fd = Fd;
    // After this the destructor leaves the descriptor open.
    Fd = -1;
    return fd;
}

void TConnectAttempt::Lookup() {
    // IPv4, as the UDP ports: a name is looked up for its IPv4 addresses only.
    QHostAddress a;
    if (a.setAddress(Host)) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) Addresses << a;
    } else {
        for (const QHostAddress& h : QHostInfo::fromName(Host).addresses())
            if (h.protocol() == QAbstractSocket::IPv4Protocol) Addresses << h;
    }
    // This reason stays only when no IPv4 address was found; any connect that fails later
    // overwrites it.
    Why = QStringLiteral("Rechnername unbekannt.");
}

bool TConnectAttempt::Next() {
    while (Index < Addresses.size()) {
        const quint32 ip = Addresses.at(Index++).toIPv4Address();
        Fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (Fd < 0) {
            Why = Failure(errno);
            return false;
        }
        ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
        WatchSilence(Fd, Limit);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(Port);
        sa.sin_addr.s_addr = htonl(ip);
        if (::connect(Fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 ||
            errno == EINPROGRESS)
            return true;
        Why = Failure(errno);
        ::close(Fd);
        Fd = -1;
    }
    return false;
}

#endif
