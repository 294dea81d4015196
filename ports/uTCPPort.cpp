#include "ports/uTCPPort.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"

#include "ports/uTCPConnect.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <algorithm>

#include <cstring>

#ifndef Q_OS_WIN
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TFLSet* TTCPClient::LoadSet = nullptr;

namespace {

QString ClosedByDevice() {
    return QStringLiteral("Verbindung vom Gerät beendet.");
}

QString DeviceSilent() {
    return QStringLiteral("Gerät antwortet nicht mehr (%1 s ohne Antwort).")
        .arg((TTCPThread::SilenceLimit + 500) / 1000);
}

QString NoAnswer() {
    return QStringLiteral("keine Antwort (Zeitüberschreitung).");
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// A German reason for a failed connect, as a user can act on it.
QString FailureReason(const QTcpSocket& Socket) {
    switch (Socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt (auf diesem Port wartet kein Server).");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Rechnername unbekannt.");
    case QAbstractSocket::SocketTimeoutError:
        return NoAnswer();
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Netzwerk nicht erreichbar.");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Verbindung vom Gerät sofort wieder beendet.");
    default:
        // Qt's own text, from its German catalogue.
        return Socket.errorString() + QLatin1Char('.');
    }
}

} // namespace

#endif

// ---- TTCPThread ----

TTCPThread::TTCPThread(TTCPClient* O, const QString& H, quint16 P, bool R)
    : TReceiveThread(O, QStringLiteral("mx-tcp-recv")), Host(H), Port(P), Reconnect(R) {}

TTCPThread::~TTCPThread() {
    Finish();
}

void TTCPThread::ReportLoss(const QString& Why, bool AtConnect) {
    LostWhy = Why;
    ConnectFailed = AtConnect;
    Lost.store(true, std::memory_order_release);
    // The engine looks at once and ends the connection.
    if (Terminal) Terminal->RequestPoll();
}

#ifndef Q_OS_WIN

int TTCPThread::Connecting(TConnectAttempt& Attempt, QTcpSocket& Socket,
                           const QDeadlineTimer& Until, bool Wakeable, QString& Why) {
    while (!(Wakeable && Stopping())) {
        // Without a wake-up pipe a stop is looked for at every read time-out.
        const qint64 left = Until.remainingTime();
        const int slice =
            Wakeable && !WakePipe.Valid() ? int(std::min<qint64>(left, ReadTimeout)) : int(left);
        switch (Attempt.Wait(slice, Wakeable ? WakePipe.Fd() : -1)) {
        case TConnectAttempt::Connected:
            break;
        case TConnectAttempt::Failed:
            Why = Attempt.Why;
            return 0;
        case TConnectAttempt::Woken:
            WakePipe.Drain();
            // Sends meet no device yet: they are dropped, not sent late, and counted.
            if (DropOutgoing()) Owner->Health.AddSendError();
            continue;
        case TConnectAttempt::Underway:
            if (!Until.hasExpired()) continue;
            Why = NoAnswer();
            return -1;
        }
        const int fd = Attempt.Take();
        // Connected: QTcpSocket closes it; reading and writing stay on the descriptor.
        if (!Socket.setSocketDescriptor(fd)) {
            ::close(fd);
            Why = Socket.errorString() + QLatin1Char('.');
            return 0;
        }
        // Commands are short and a device waits for them: send each at once.
        Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        LocalPort.store(Socket.localPort());
        return 1;
    }
    return 0;
}

bool TTCPThread::Reach(QTcpSocket& Socket, int Ms) {
    TConnectAttempt attempt(Host, Port, SilenceLimit);
    QString why;
    return Connecting(attempt, Socket, QDeadlineTimer(Ms), true, why) == 1;
}

void TTCPThread::run() {
    QTcpSocket socket;
    QString why;
    TConnectAttempt attempt(Host, Port, SilenceLimit);
    const QDeadlineTimer until(ConnectTimeout);
    // An address refuses or connects at once on a near network: Open waits that long, so such
    // a failure fails "Verbinden" as a whole. A stop is not watched yet: it must not make a
    // working device look failed. A host name's lookup may take long and is not waited for.
    int state = -1;
    if (!attempt.NeedsLookup())
        state = Connecting(attempt, socket, QDeadlineTimer(std::min(OpenGrace, ConnectTimeout)),
                           false, why);
    if (state >= 0) {
        if (!Opened(state == 1, why)) return;
    } else {
        // The port counts as open and says "verbindet …"; the window goes on, "Trennen" stops
        // the connect at once. Reading starts with Go, once every port is open.
        Pending.store(true, std::memory_order_release);
        Opened(true);
        state = Connecting(attempt, socket, until, true, why);
        Pending.store(false, std::memory_order_release);
        if (state != 1) {
            if (!Stopping()) ReportLoss(why, true);
            return;
        }
        // The status turns to "Verbunden".
        if (Terminal) Terminal->RequestPoll();
    }
    ReadLoop(socket);
    socket.abort();
    LocalPort.store(0);
}

#else

bool TTCPThread::ConnectSocket(QTcpSocket& Socket, QString& Why) {
    // IPv4, as the UDP ports: a name is looked up for its IPv4 addresses only.
    Socket.connectToHost(Host, Port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!Socket.waitForConnected(ConnectTimeout)) {
        Why = FailureReason(Socket);
        Socket.abort();
        return false;
    }
    Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    LocalPort.store(Socket.localPort());
    return true;
}

bool TTCPThread::Reach(QTcpSocket& Socket, int Ms) {
    Socket.connectToHost(Host, Port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!Socket.waitForConnected(Ms)) {
        Socket.abort();
        return false;
    }
    Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    Socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    LocalPort.store(Socket.localPort());
    return true;
}

void TTCPThread::run() {
    QTcpSocket socket;
    QString why;
    const bool open = ConnectSocket(socket, why);
    if (!Opened(open, why)) return;
    ReadLoop(socket);
    socket.abort();
    LocalPort.store(0);
}

#endif

void TTCPThread::Deliver(const char* Data, qint64 Size) {
    Owner->Health.AddBytes(std::uint64_t(Size));
    TTerminal* term = Terminal;
    if (!term) return;
    TMonitorSink* sink =
        Owner->Monitored.load(std::memory_order_relaxed) ? term->Monitor.load() : nullptr;
    if (sink) {
        // The terminal page sees every character.
        for (qint64 i = 0; i < Size; ++i) {
            const char c = MapControl(Data[i]);
            sink->AddChar(c);
            if (Framer.Feed(c)) DecodeFramed(*term, Owner->Health, sink, Framer.Command());
        }
        Hunting = !Framer.InCommand();
        return;
    }
    // Unwatched, a burst is framed a command at a time: outside a command only a "#" matters (a
    // mapped control character never is one), inside one everything up to the ";".
    const char* p = Data;
    const char* const end = Data + Size;
    while (p < end) {
        if (Hunting) {
            p = static_cast<const char*>(std::memchr(p, '#', std::size_t(end - p)));
            if (!p) return;
            Hunting = false;
        }
        std::size_t used = 0;
        const bool done = Framer.FeedRun(p, std::size_t(end - p), used);
        p += used;
        if (!done) continue;
        Hunting = true;
        DecodeFramed(*term, Owner->Health, nullptr, Framer.Command());
    }
}

bool TTCPThread::AwaitDevice(QTcpSocket& Socket, const QString& Why) {
    Socket.abort();
    if (!Reconnect) {
        ReportLoss(Why);
        return false;
    }
    DeviceLost(); // the status and the link line follow at once
    while (true) {
        if (Rest(RetryInterval)) return false;
        // Sends meet no device while it is away: they are dropped, not sent late, and counted.
        if (DropOutgoing()) Owner->Health.AddSendError();
        if (Reach(Socket, std::min(ConnectTimeout, RetryInterval))) break;
        if (Stopping()) return false;
    }
    // A fragment from before the loss never joins what comes now.
    Framer.Reset();
    Hunting = true;
    DeviceBack();
    return true;
}

#ifndef Q_OS_WIN
// On POSIX systems the thread reads and writes the connected socket's descriptor itself: one
// poll and one recv per wake-up, where QTcpSocket's waitForReadyRead and read cost several
// system calls and a copy through its buffer. QTcpSocket only holds the connected descriptor
// and closes it; with no event loop in this thread it never touches it in between.

void TTCPThread::WritePending(QTcpSocket& Socket) {
    const QByteArray out = TakeOutgoing();
    const int fd = int(Socket.socketDescriptor());
    qsizetype done = 0;
    // The whole text goes out before the next read; bytes that arrive meanwhile wait in the
    // socket, so nothing received is lost.
    while (done < out.size() && !Stopping()) {
        const ssize_t n =
            ::send(fd, out.constData() + done, std::size_t(out.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // The next recv finds the connection ended; this says how it broke.
            SendFailure = errno;
            Owner->Health.AddSendError();
            return;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, ReadTimeout);
    }
}

void TTCPThread::ReadLoop(QTcpSocket& Socket) {
    std::unique_ptr<char[]> buf(new char[ReadChunk]);
    int fd = int(Socket.socketDescriptor());
    Framer.Reset();
    Hunting = true;
    SendFailure = 0;
    while (!Stopping()) {
        if (SendPending()) WritePending(Socket);
        const ssize_t n = ::recv(fd, buf.get(), ReadChunk, MSG_DONTWAIT);
        const int err = n < 0 ? errno : SendFailure;
        if (n > 0) {
            Deliver(buf.get(), n);
            continue;
        }
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)) {
            if (!WakePipe.Valid()) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, ReadTimeout);
                continue;
            }
            // The socket and the wake-up pipe together, without a time-out: an idle connection
            // costs nothing until bytes, a send or the stop come. A connection that ends or
            // breaks shows as readable or hung up, and the next recv tells which.
            pollfd p[2] = {{fd, POLLIN, 0}, {WakePipe.Fd(), POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) ::poll(nullptr, 0, ReadTimeout);
            if (p[1].revents & POLLIN) WakePipe.Drain();
            continue;
        }
        // 0: the device ended the connection; below 0: the connection broke, by time-out when
        // the device went silent (its keepalive probes or sent bytes were not answered).
        SendFailure = 0;
        if (!AwaitDevice(Socket, err == ETIMEDOUT ? DeviceSilent() : ClosedByDevice())) break;
        fd = int(Socket.socketDescriptor());
    }
    // A command half framed when the connection ends is dropped: decoding a fragment such as
    // "#5F1" of "#5F123;" would store a wrong value.
}

#else

void TTCPThread::WritePending(QTcpSocket& Socket) {
    const QByteArray out = TakeOutgoing();
    if (Socket.write(out) != out.size()) Owner->Health.AddSendError();
    // Push it all out before the next read. Bytes that arrive meanwhile stay in the socket's
    // read buffer, so nothing received is lost.
    while (Socket.bytesToWrite() > 0 && !Stopping() &&
           Socket.state() == QAbstractSocket::ConnectedState)
        Socket.waitForBytesWritten(ReadTimeout);
}

void TTCPThread::ReadLoop(QTcpSocket& Socket) {
    std::unique_ptr<char[]> buf(new char[ReadChunk]);
    Framer.Reset();
    Hunting = true;
    while (!Stopping()) {
        if (SendPending()) WritePending(Socket);
        if (Socket.bytesAvailable() == 0 && !Socket.waitForReadyRead(ReadTimeout)) {
            if (Socket.state() == QAbstractSocket::ConnectedState) continue; // a time-out
            // The device ended the connection (or it broke): what it sent before still counts.
            while (Socket.bytesAvailable() > 0) {
                const qint64 n = Socket.read(buf.get(), ReadChunk);
                if (n <= 0) break;
                Deliver(buf.get(), n);
            }
            if (!AwaitDevice(Socket, Socket.error() == QAbstractSocket::SocketTimeoutError
                                         ? DeviceSilent()
                                         : ClosedByDevice()))
                break;
            continue;
        }
        const qint64 n = Socket.read(buf.get(), ReadChunk);
        if (n > 0) Deliver(buf.get(), n);
    }
    // A command half framed when the connection ends is dropped: decoding a fragment such as
    // "#5F1" of "#5F123;" would store a wrong value.
}

#endif

// ---- TTCPClient ----

TTCPClient::TTCPClient() {
    MXFileLoadSet = LoadSet;
    Announce();
}

TTCPClient::~TTCPClient() {
    Disconnect();
}

void TTCPClient::FLInit() {
    LoadSet = TFLSet::Create("MXTCPCLIENT", [] { return new TTCPClient; });
    TFLEString::Create("ip", FLBind<QString, TTCPClient>(&TTCPClient::GetIP, &TTCPClient::SetIP));
    TFLEString::Create("port",
                       FLBind<QString, TTCPClient>(&TTCPClient::GetPort, &TTCPClient::SetPort));
    // Written only when on, as on the other ports.
    TFLEFlag::Create("reconnect", FLBind<bool, TTCPClient>(&TTCPClient::GetAutoReconnect,
                                                           &TTCPClient::SetAutoReconnect));
}

QString TTCPClient::Caption() const {
    return QStringLiteral("TCP-Client „") + IP.trimmed() + QLatin1Char(':') + Port.trimmed() +
           QStringLiteral("“");
}

bool TTCPClient::ParsePort(const QString& Text, quint16& P) {
    const QByteArray b = Text.trimmed().toLatin1();
    bool ok = false;
    const int n = DigitsToInt(std::string_view(b.constData(), std::size_t(b.size())), ok);
    if (!ok || n < 1 || n > 65535) return false;
    P = quint16(n);
    return true;
}

void TTCPClient::Connect() {
    if (Connected) return;
    Disconnect(); // a thread left by an earlier failed connect
    LastFailure.clear();
    LossReported = false;
    quint16 p = 0;
    const QString host = IP.trimmed();
    if (host.isEmpty())
        LastFailure = Caption() + QStringLiteral(": keine Adresse angegeben.");
    else if (!ParsePort(Port, p))
        LastFailure = Caption() + QStringLiteral(": ungültiger Port (1 bis 65535).");
    else {
        ReceiveThread = std::make_unique<TTCPThread>(this, host, p, AutoReconnect);
        Connected = ReceiveThread->Open();
        if (!Connected) LastFailure = Caption() + QStringLiteral(": ") + ReceiveThread->OpenError;
        // Still connecting: the status says so once the engine is connected.
        else if (ReceiveThread->Pending.load(std::memory_order_acquire) && Terminal)
            Terminal->RequestPoll();
    }
    // The engine names the failed port and its reason in one message after ConnectAll.
    ConnectError = Connected ? QString() : LastFailure;
}

void TTCPClient::StartReceiving() {
    if (ReceiveThread && Connected) ReceiveThread->Go();
}

void TTCPClient::Disconnect() {
    Connected = false;
    if (!ReceiveThread) return;
    ReceiveThread->Finish();
    ReceiveThread.reset();
}

bool TTCPClient::IsWaiting() const {
    return IsConnecting() || (Connected && ReceiveThread && ReceiveThread->Link.Waiting());
}

bool TTCPClient::IsConnecting() const {
    return Connected && ReceiveThread && ReceiveThread->Pending.load(std::memory_order_acquire);
}

QString TTCPClient::LinkNote() const {
    if (IsConnecting()) return QStringLiteral("verbindet …");
    return Connected && ReceiveThread ? ReceiveThread->Link.Note() : QString();
}

bool TTCPClient::HasError() {
    if (!Connected || !Terminal || !Terminal->Connected || !ReceiveThread ||
        !ReceiveThread->Lost.load(std::memory_order_acquire))
        return false;
    // Told here, on the main thread, once per connection. A connect that failed after Open is
    // told as a failed "Verbinden".
    if (!LossReported) {
        LossReported = true;
        const QString what = Caption() + QStringLiteral(": ") + ReceiveThread->LostWhy;
        if (ReceiveThread->ConnectFailed) {
            LastFailure = ConnectError = what;
            Terminal->PostMessage(QStringLiteral("Verbinden fehlgeschlagen.\n") + what);
        } else
            Terminal->PostMessage(what);
    }
    return true;
}

void TTCPClient::Send(std::string_view Text) {
    if (Connected && ReceiveThread) ReceiveThread->Send(Text);
}
