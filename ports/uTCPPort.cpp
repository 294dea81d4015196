#include "ports/uTCPPort.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"

#include <QTcpSocket>

#include <algorithm>

#include <cstring>

#ifndef Q_OS_WIN
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

TFLSet* TTCPClient::LoadSet = nullptr;

namespace {

// A German reason for a failed connect, as a user can act on it.
QString FailureReason(const QTcpSocket& Socket) {
    switch (Socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Verbindung abgelehnt (auf diesem Port wartet kein Server).");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("Rechnername unbekannt.");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("keine Antwort (Zeitüberschreitung).");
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

// ---- TTCPThread ----

TTCPThread::TTCPThread(TTCPClient* O, const QString& H, quint16 P, bool R)
    : TReceiveThread(O, QStringLiteral("mx-tcp-recv")), Host(H), Port(P), Reconnect(R) {}

TTCPThread::~TTCPThread() {
    Finish();
}

bool TTCPThread::ConnectSocket(QTcpSocket& Socket, QString& Why) {
    // IPv4, as the UDP ports: a name is looked up for its IPv4 addresses only.
    Socket.connectToHost(Host, Port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    if (!Socket.waitForConnected(ConnectTimeout)) {
        Why = FailureReason(Socket);
        Socket.abort();
        return false;
    }
    // Commands are short and a device waits for them: send each at once.
    Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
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

bool TTCPThread::AwaitDevice(QTcpSocket& Socket) {
    Socket.abort();
    if (!Reconnect) {
        Lost.store(true, std::memory_order_release);
        // The engine looks at once and ends the connection.
        if (Terminal) Terminal->RequestPoll();
        return false;
    }
    DeviceLost(); // the status and the link line follow at once
    while (true) {
        if (Rest(RetryInterval)) return false;
        // Sends meet no device while it is away: they are dropped, not sent late, and counted.
        if (DropOutgoing()) Owner->Health.AddSendError();
        Socket.connectToHost(Host, Port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
        if (Socket.waitForConnected(std::min(ConnectTimeout, RetryInterval))) break;
        Socket.abort();
    }
    Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    LocalPort.store(Socket.localPort());
    // A fragment from before the loss never joins what comes now.
    Framer.Reset();
    Hunting = true;
    DeviceBack();
    return true;
}

#ifndef Q_OS_WIN
// On POSIX systems the thread reads and writes the connected socket's descriptor itself: one
// poll and one recv per wake-up, where QTcpSocket's waitForReadyRead and read cost several
// system calls and a copy through its buffer. QTcpSocket only connects and closes; with no
// event loop in this thread it never touches the descriptor in between.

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
    while (!Stopping()) {
        if (SendPending()) WritePending(Socket);
        const ssize_t n = ::recv(fd, buf.get(), ReadChunk, MSG_DONTWAIT);
        if (n > 0) {
            Deliver(buf.get(), n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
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
        // 0: the device ended the connection; below 0: the connection broke.
        if (!AwaitDevice(Socket)) break;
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
            if (!AwaitDevice(Socket)) break;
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
    TFLEBool::Create("reconnect", FLBind<bool, TTCPClient>(&TTCPClient::GetAutoReconnect,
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
    return Connected && ReceiveThread && ReceiveThread->Link.Waiting();
}

QString TTCPClient::LinkNote() const {
    return Connected && ReceiveThread ? ReceiveThread->Link.Note() : QString();
}

bool TTCPClient::HasError() {
    if (!Connected || !Terminal || !Terminal->Connected || !ReceiveThread ||
        !ReceiveThread->Lost.load(std::memory_order_acquire))
        return false;
    // Told here, on the main thread, once per connection.
    if (!LossReported) {
        LossReported = true;
        Terminal->PostMessage(Caption() + QStringLiteral(": Verbindung vom Gerät beendet."));
    }
    return true;
}

void TTCPClient::Send(std::string_view Text) {
    if (Connected && ReceiveThread) ReceiveThread->Send(Text);
}
