#pragma once
// Helpers for port and engine tests: a recording monitor sink, a pseudo-terminal that plays the
// serial device, and locked reads of the channel table.

#include "core/uTerminal.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// QCOMPARE prints both sides of a failed comparison of byte strings (commands, raw views,
// channel texts): control and 8-bit bytes escaped, a long one shortened in the middle.
namespace QTest {
template <> inline char* toString<std::string>(const std::string& S) {
    constexpr std::size_t Edge = 300;
    const auto escaped = [](std::string_view V) {
        QByteArray r;
        for (const char c : V) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 32 && u < 127)
                r.append(c);
            else
                r.append("\\x").append(QByteArray::number(u, 16).rightJustified(2, '0'));
        }
        return r;
    };
    const std::string_view v(S);
    QByteArray out = "\"";
    if (v.size() <= 2 * Edge)
        out += escaped(v);
    else
        out += escaped(v.substr(0, Edge)) + "\" ... (" + QByteArray::number(qulonglong(v.size())) +
               " bytes) ... \"" + escaped(v.substr(v.size() - Edge));
    out += "\"";
    return qstrdup(out.constData());
}
template <> inline char* toString<std::vector<std::string>>(const std::vector<std::string>& V) {
    QByteArray out = "{";
    for (std::size_t i = 0; i < V.size(); ++i) {
        char* one = toString(V[i]);
        out += (i ? ", " : "") + QByteArray(one);
        delete[] one;
    }
    out += "}";
    return qstrdup(out.constData());
}
} // namespace QTest

// Records what a receive thread shows to the terminal page.
class TRecordingSink : public TMonitorSink {
public:
    void AddChar(char c) override {
        std::lock_guard<std::mutex> l(M);
        CharLog.push_back(c);
    }
    void AddCommand(std::string_view Command, bool Forwarded, TDecodeResult Result) override {
        std::lock_guard<std::mutex> l(M);
        CommandLog.emplace_back(std::string(Command), Forwarded);
        Results.push_back(Result);
    }
    std::vector<TDecodeResult> CommandResults() {
        std::lock_guard<std::mutex> l(M);
        return Results;
    }
    std::string Chars() {
        std::lock_guard<std::mutex> l(M);
        return CharLog;
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> l(M);
        std::vector<std::string> r;
        for (auto& c : CommandLog)
            r.push_back(c.first);
        return r;
    }
    std::vector<std::pair<std::string, bool>> CommandsWithFlag() {
        std::lock_guard<std::mutex> l(M);
        return CommandLog;
    }
    bool HasCommand(const std::string& C) {
        std::lock_guard<std::mutex> l(M);
        for (auto& c : CommandLog)
            if (c.first == C) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(M);
        CharLog.clear();
        CommandLog.clear();
        Results.clear();
    }

private:
    std::mutex M;
    std::string CharLog;
    std::vector<std::pair<std::string, bool>> CommandLog;
    std::vector<TDecodeResult> Results;
};

inline double ChannelValue(int Ch) {
    TDecodeGuard g(*Terminal);
    return Terminal->ChannelTable[Ch].Value;
}

inline std::string ChannelText(int Ch) {
    TDecodeGuard g(*Terminal);
    return Terminal->ChannelTable[Ch].Text;
}

inline std::string Str(const QByteArray& B) {
    return std::string(B.constData(), B.size());
}

// A pseudo-terminal pair: the port opens the slave by name, the test plays the device on the
// master side.
class TPty {
public:
    TPty() {
        termios t{};
        cfmakeraw(&t);
        if (openpty(&Master, &Slave, nullptr, &t, nullptr) != 0) Master = Slave = -1;
        if (Slave >= 0) Name = QString::fromLocal8Bit(ttyname(Slave));
    }
    ~TPty() {
        CloseMaster();
        if (Slave >= 0) ::close(Slave);
    }
    bool Ok() const { return Master >= 0 && !Name.isEmpty(); }
    void Write(const QByteArray& B) const {
        qsizetype done = 0;
        while (done < B.size()) {
            const ssize_t n = ::write(Master, B.constData() + done, std::size_t(B.size() - done));
            if (n <= 0) return;
            done += n;
        }
    }
    // Reads what the port wrote, waiting at most Ms for the first byte.
    QByteArray Read(int Ms) const {
        QByteArray r;
        pollfd p{Master, POLLIN, 0};
        while (::poll(&p, 1, r.isEmpty() ? Ms : 20) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(Master, buf, sizeof buf);
            if (n <= 0) break;
            r.append(buf, n);
        }
        return r;
    }
    // The device goes away.
    void CloseMaster() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }

    int Master = -1;
    int Slave = -1;
    QString Name;
};

inline void SendDatagram(quint16 Port, const QByteArray& Data) {
    QUdpSocket s;
    s.writeDatagram(Data, QHostAddress::LocalHost, Port);
}

// Maps control characters as the receive side does.
inline std::string Mapped(const QByteArray& B) {
    std::string r = Str(B);
    for (char& c : r)
        c = MapControl(c);
    return r;
}

// The id of this process's thread with that name (the receive threads name themselves), or empty.
inline QString ThreadNamed(const QString& Name) {
    for (const QString& t :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(t));
        if (f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == Name.toUtf8()) return t;
    }
    return {};
}

// How often the thread has gone to sleep so far (each sleep ends in a wake-up); -1 if unknown.
inline qint64 Sleeps(const QString& Tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(Tid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLongLong();
    return -1;
}
