/*
 * Plays a measuring device. A precise timer calls Tick at Rate ticks per second, Signals builds a
 * run of ';'-terminated commands for the time reached, and SendAll sends them as one UDP datagram
 * per command, as one write to each connected TCP client and into the pseudo-terminal. Commands
 * sent back on the UDP listen socket, the pty or a TCP client are emitted as Received. Nothing is
 * opened before Start; Stop releases what Start opened, and the destructor calls it as well.
 */
#include "demo/uDemoDevice.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <charconv>
#include <cmath>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

std::string DemoNumber(double V) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

namespace {
// Example: Command(5, 'F', "22,46") gives "#5F22,46;".
std::string Command(int Channel, char Type, const std::string& Payload) {
    std::string c = "#";
    c += std::to_string(Channel);
    c += Type;
    c += Payload;
    c += ';';
    return c;
}
// One text per three seconds, in turn, repeating every twelve seconds.
const char* const StatusTexts[] = {"Bereit", "Heizen", "Messung läuft", "Kühlen"};
} // namespace

// T is in seconds, Tick the tick count. Examples: T = 0 gives 22,00 °C; T = 15 gives pressure
// 5,00; T = 3 gives lamp "1", since 3 / 2 = 1.5 truncates to 1, which is odd.
std::string TDemoDevice::Signals(double T, long Tick, double Rate) {
    std::string out;
    // Temperature: a slow drift plus an oscillation, around 22 °C.
    const double temp = 22.0 + 0.8 * std::sin(T / 47.0) + 3.0 * std::sin(T * 2.0 * M_PI / 10.0);
    out += Command(DemoChannel::Temperature, 'F', DemoNumber(temp));
    // Pressure: a ramp from 0 to 10 bar every 30 s.
    out += Command(DemoChannel::Pressure, 'F', DemoNumber(std::fmod(T, 30.0) / 3.0));
    // Lamp: on for 2 s, off for 2 s.
    out += Command(DemoChannel::Lamp, 'F', (static_cast<long>(T / 2.0) % 2) ? "1" : "0");
    // Texts once a second: a status text and a console line.
    const long perSecond = std::max(1L, std::lround(Rate));
    // perSecond is at least 1, so the modulo never divides by zero: a rate of 0.3 rounds to 0 and
    // becomes 1, so every tick carries texts. At rate 20, ticks 0, 20 and 40 are seconds 0, 1 and
    // 2.
    if (Tick % perSecond == 0) {
        const long second = Tick / perSecond;
        out += Command(DemoChannel::StatusText, 'S', StatusTexts[(second / 3) % 4]);
        std::string line = "Messung ";
        line += std::to_string(second);
        line += ": T=";
        line += DemoNumber(temp);
        // The payload holds a backslash and an 'n', not a real line break.
        line += " °C\\n";
        out += Command(DemoChannel::Console, 'S', line);
    }
    return out;
}

TDemoDevice::TDemoDevice(const TDemoOptions& O, QObject* Parent) : QObject(Parent), Options(O) {}

TDemoDevice::~TDemoDevice() {
    Stop();
}

// 0 before Start and after Stop. With a listen port of 0 this is the port the system chose.
quint16 TDemoDevice::ListenPort() const {
    return In ? In->localPort() : 0;
}

quint16 TDemoDevice::TcpListenPort() const {
    return TcpServer && TcpServer->isListening() ? TcpServer->serverPort() : 0;
}

// Takes every pending connection. Each client keeps its own buffer of text not yet ended by ';'.
// LowDelayOption turns off Nagle's algorithm, so small commands go out at once.
void TDemoDevice::TcpAccept() {
    while (QTcpSocket* c = TcpServer->nextPendingConnection()) {
        c->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        TcpClients.emplace_back(c, std::string());
        connect(c, &QTcpSocket::readyRead, this, [this, c] {
            // Only the entry for this socket is used. Each complete command, ';' included, is
            // emitted and then cut off; the rest waits for the next read. A buffer that grows past
            // 4096 bytes without a ';' is dropped.
            for (auto& [sock, back] : TcpClients) {
                if (sock != c) continue;
                const QByteArray d = c->readAll();
                back.append(d.constData(), std::size_t(d.size()));
                std::size_t e;
                while ((e = back.find(';')) != std::string::npos) {
                    emit Received(QString::fromUtf8(back.data(), qsizetype(e + 1)));
                    back.erase(0, e + 1);
                }
                if (back.size() > 4096) back.clear();
            }
        });
        // deleteLater, because the socket is still inside its own signal.
        connect(c, &QTcpSocket::disconnected, this, [this, c] {
            std::erase_if(TcpClients, [c](const auto& t) { return t.first == c; });
            c->deleteLater();
        });
    }
}

// On failure, returns false with LastError set; what was opened before is released by Stop. The
// timer starts last, so Tick never sends before every output exists.
bool TDemoDevice::Start() {
    Out = std::make_unique<QUdpSocket>();
    In = std::make_unique<QUdpSocket>();
    if (!In->bind(QHostAddress(QHostAddress::LocalHost), Options.Listen)) {
        LastError = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                        .arg(Options.Listen)
                        .arg(In->errorString());
        return false;
    }
    connect(In.get(), &QUdpSocket::readyRead, this, &TDemoDevice::ReadBack);
    if (Options.Pty) {
        int slave = -1;
        char name[256] = {};
        if (openpty(&PtyMaster, &slave, name, nullptr, nullptr) != 0) {
            LastError = QStringLiteral("cannot open a pseudo-terminal");
            return false;
        }
        // Raw mode passes bytes unchanged: no echo, no line buffering, no translation.
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        // The slave stays open by the program that connects; ours is closed so that the master
        // sees when nobody listens.
        ::close(slave);
        // Non-blocking, so the read loop below ends when no data is left, and the write in SendAll
        // does not wait for a reader.
        fcntl(PtyMaster, F_SETFL, fcntl(PtyMaster, F_GETFL) | O_NONBLOCK);
        PtySlaveName = QString::fromLocal8Bit(name);
        // An existing file at the link path is removed first, or QFile::link would fail.
        if (!Options.PtyLink.isEmpty()) {
            QFile::remove(Options.PtyLink);
            if (!QFile::link(PtySlaveName, Options.PtyLink)) {
                LastError = QStringLiteral("cannot create the link %1").arg(Options.PtyLink);
                return false;
            }
        }
        PtyNotifier = std::make_unique<QSocketNotifier>(PtyMaster, QSocketNotifier::Read);
        // Reads until the pty is drained, and splits at ';' in the same way as the TCP clients.
        connect(PtyNotifier.get(), &QSocketNotifier::activated, this, [this] {
            char buf[512];
            ssize_t n;
            while ((n = ::read(PtyMaster, buf, sizeof buf)) > 0) {
                PtyBack.append(buf, std::size_t(n));
                std::size_t e;
                while ((e = PtyBack.find(';')) != std::string::npos) {
                    emit Received(QString::fromUtf8(PtyBack.data(), qsizetype(e + 1)));
                    PtyBack.erase(0, e + 1);
                }
                if (PtyBack.size() > 4096) PtyBack.clear();
            }
        });
    }
    if (Options.Tcp) {
        TcpServer = new QTcpServer(this);
        if (!TcpServer->listen(QHostAddress(QHostAddress::LocalHost), Options.TcpPort)) {
            LastError = QStringLiteral("cannot listen for TCP on 127.0.0.1:%1: %2")
                            .arg(Options.TcpPort)
                            .arg(TcpServer->errorString());
            return false;
        }
        connect(TcpServer, &QTcpServer::newConnection, this, &TDemoDevice::TcpAccept);
    }
    Timer = new QTimer(this);
    Timer->setTimerType(Qt::PreciseTimer);
    // 1000 ms divided by the rate, rounded and at least 1: rate 20 gives 50 ms, rate 3 gives 333
    // ms, and rate 10000 gives 0 before the max, so 1 ms.
    Timer->setInterval(std::max(1, int(std::lround(1000.0 / std::max(0.1, Options.Rate)))));
    connect(Timer, &QTimer::timeout, this, &TDemoDevice::Tick);
    Timer->start();
    return true;
}

void TDemoDevice::Stop() {
    if (Timer) Timer->stop();
    PtyNotifier.reset();
    if (PtyMaster >= 0) {
        ::close(PtyMaster);
        PtyMaster = -1;
    }
    // PtySlaveName is set only once the pty is open, so a link that was never made is not removed.
    if (!Options.PtyLink.isEmpty() && !PtySlaveName.isEmpty()) QFile::remove(Options.PtyLink);
    for (auto& c : TcpClients) {
        // Cut off from this object first, so the disconnected handler cannot erase entries from
        // TcpClients while this loop walks it.
        c.first->disconnect(this);
        c.first->abort();
        c.first->deleteLater();
    }
    TcpClients.clear();
    if (TcpServer) {
        TcpServer->close();
        TcpServer->deleteLater();
        TcpServer = nullptr;
    }
    In.reset();
    Out.reset();
}

void TDemoDevice::Tick() {
    // Time comes from the tick count, not the clock: at rate 20, tick 30 is 1.5 s, even when ticks
    // come late.
    const double t = double(TickCount) / std::max(0.1, Options.Rate);
    SendAll(Signals(t, TickCount, Options.Rate));
    ++TickCount;
}

void TDemoDevice::SendAll(const std::string& Commands) {
    // One datagram per command, as a device on UDP would send them.
    std::size_t start = 0;
    // Text after the last ';' is not sent; Signals always ends with ';'.
    while (start < Commands.size()) {
        const std::size_t end = Commands.find(';', start);
        if (end == std::string::npos) break;
        Out->writeDatagram(Commands.data() + start, qint64(end - start + 1), Options.Host,
                           Options.Port);
        start = end + 1;
    }
    // A TCP device writes its commands into the stream as they come.
    for (auto& c : TcpClients)
        c.first->write(Commands.data(), qint64(Commands.size()));
    if (PtyMaster >= 0) {
        // Nobody reading: drop instead of blocking.
        (void)!::write(PtyMaster, Commands.data(), Commands.size());
    }
}

void TDemoDevice::ReadBack() {
    while (In && In->hasPendingDatagrams()) {
        // Each datagram is read whole and emitted as one string, not split at ';'.
        QByteArray d(int(In->pendingDatagramSize()), '\0');
        const qint64 n = In->readDatagram(d.data(), d.size());
        if (n > 0) emit Received(QString::fromUtf8(d.constData(), int(n)));
    }
}
