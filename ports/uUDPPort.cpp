#include "ports/uUDPPort.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"

#include <QHostInfo>
#include <QStringList>
#include <QUdpSocket>
#include <QVariant>

#include <chrono>
#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#endif

TFLSet* TUDPRecv::LoadSet = nullptr;
TFLSet* TUDPSend::LoadSet = nullptr;

namespace {

// Names under ".invalid" never resolve (RFC 6761); they are refused without asking a server.
bool ReservedInvalid(const QString& Name) {
    QString n = Name.toLower();
    while (n.endsWith(QLatin1Char('.')))
        n.chop(1);
    return n == QLatin1String("invalid") || n.endsWith(QLatin1String(".invalid"));
}

bool ResolveAddress(const QString& Text, QHostAddress& Address, QString& Why) {
    const QString ip = Text.trimmed();
    if (ip.isEmpty()) {
        Why = QStringLiteral("Keine IP-Adresse angegeben.");
        return false;
    }
    bool numeric = true;
    for (QChar c : ip)
        numeric = numeric && (c.isDigit() || c == QLatin1Char('.'));
    if (numeric) {
        // Dotted quad only: the short forms QHostAddress also takes ("1.2.3" is 1.2.0.3) would
        // reach somewhere the user did not mean.
        const QStringList parts = ip.split(QLatin1Char('.'));
        quint32 v4 = 0;
        bool valid = parts.size() == 4;
        for (const QString& part : parts) {
            const QByteArray b = part.toLatin1();
            bool ok = false;
            const int v = DigitsToInt(std::string_view(b.constData(), std::size_t(b.size())), ok);
            valid = valid && ok && v <= 255 && b.size() <= 3;
            v4 = (v4 << 8) | quint32(valid ? v : 0); // leading zeros are decimal, never octal
        }
        if (!valid) {
            Why = QStringLiteral("„%1“ ist keine gültige IP-Adresse (Form 192.168.1.20).").arg(ip);
            return false;
        }
        Address = QHostAddress(v4);
        return true;
    }
    const QString unresolved =
        QStringLiteral("Der Rechnername „%1“ lässt sich nicht auflösen").arg(ip);
    if (ReservedInvalid(ip)) {
        Why = unresolved + QLatin1Char('.');
        return false;
    }
    const QHostInfo info = QHostInfo::fromName(ip);
    if (info.error() != QHostInfo::NoError) {
        Why = unresolved + QStringLiteral(" (%1).").arg(info.errorString());
        return false;
    }
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        Address = a;
        return true;
    }
    Why = QStringLiteral("Der Rechnername „%1“ hat keine IPv4-Adresse.").arg(ip);
    return false;
}

} // namespace

bool ResolveUdpEndpoint(const QString& IP, const QString& Port, bool AllowAnyPort,
                        QHostAddress& Address, quint16& PortNumber, QString& Why) {
    const QByteArray p = Port.trimmed().toLatin1();
    bool ok = false;
    const int n = DigitsToInt(std::string_view(p.constData(), std::size_t(p.size())), ok);
    if (!ok || n > 65535 || (n == 0 && !AllowAnyPort)) {
        Why = QStringLiteral("„%1“ ist kein gültiger Port (%2 bis 65535).")
                  .arg(Port.trimmed(), AllowAnyPort ? QStringLiteral("0") : QStringLiteral("1"));
        return false;
    }
    QHostAddress a;
    if (!ResolveAddress(IP, a, Why)) return false;
    Address = a;
    PortNumber = quint16(n);
    return true;
}

// ---- TUDPRecvThread ----

TUDPRecvThread::TUDPRecvThread(TUDPRecv* O, const QHostAddress& A, quint16 P, bool R)
    : TReceiveThread(O, QStringLiteral("mx-udp-recv")), Address(A), Port(P), Reconnect(R) {}

TUDPRecvThread::~TUDPRecvThread() {
    Finish();
}

bool TUDPRecvThread::BindSocket(QUdpSocket& Socket, quint16 ToPort, QString& Why) {
    if (!Socket.bind(Address, ToPort, QAbstractSocket::DontShareAddress)) {
        const QString a = Address.toString();
        switch (Socket.error()) {
        case QAbstractSocket::AddressInUseError:
            Why = QStringLiteral("Der Port %1 ist auf %2 schon belegt: ein anderes Programm (oder "
                                 "eine andere Schnittstelle dieses Projekts) empfängt dort.")
                      .arg(ToPort)
                      .arg(a);
            break;
        case QAbstractSocket::SocketAddressNotAvailableError:
            Why = QStringLiteral("Die Adresse %1 gehört nicht zu diesem Computer. Zum Empfang "
                                 "eine Adresse dieses Computers wählen (0.0.0.0 für alle, "
                                 "127.0.0.1 für Programme auf diesem Computer).")
                      .arg(a);
            break;
        case QAbstractSocket::SocketAccessError:
            Why = QStringLiteral("Keine Berechtigung für Port %1 (Ports unter 1024 darf nur der "
                                 "Systemverwalter öffnen).")
                      .arg(ToPort);
            break;
        default:
            Why = QStringLiteral("Der Socket lässt sich nicht öffnen (%1).")
                      .arg(Socket.errorString());
            break;
        }
        return false;
    }
    Socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                           QVariant(int(ReceiveBufferSize)));
    BoundPort.store(Socket.localPort());
#ifndef Q_OS_WIN
    // Qt asks for the destination address and TTL of every datagram; we never use them, and
    // building them costs the kernel time at each read.
    const int off = 0;
    ::setsockopt(int(Socket.socketDescriptor()), IPPROTO_IP, IP_PKTINFO, &off, sizeof off);
    ::setsockopt(int(Socket.socketDescriptor()), IPPROTO_IP, IP_RECVTTL, &off, sizeof off);
#endif
    return true;
}

void TUDPRecvThread::run() {
    auto socket = std::make_unique<QUdpSocket>();
    QString why;
    const bool bound = BindSocket(*socket, Port, why);
    if (!Opened(bound, why)) return;
    while (ReadLoop(*socket)) {
        // Reconnect on and the socket failed: only this port waits; the user sees it on its box
        // and in the status line.
        DeviceLost();
        if (!AwaitSocket(socket)) break;
        DeviceBack();
    }
    socket->close();
    BoundPort.store(0);
}

bool TUDPRecvThread::AwaitSocket(std::unique_ptr<QUdpSocket>& Socket) {
    // The port bound before, so a device that sends to it (also one chosen by the system for
    // port 0) reaches the new socket.
    const quint16 port = BoundPort.load();
    Socket->close();
    while (true) {
        if (Rest(RetryInterval)) return false;
        auto fresh = std::make_unique<QUdpSocket>();
        QString why;
        if (BindSocket(*fresh, port, why)) {
            Socket = std::move(fresh);
            return true;
        }
    }
}

namespace {

// Reads datagrams from the socket's descriptor, which belongs to this thread's own socket and
// is read by nothing else. QUdpSocket's waitForReadyRead and readDatagram cost several system
// calls per datagram, and that cost decides the rate at which bursts start to be dropped. On
// Linux one call fetches a whole batch. Reads never wait: the thread waits between them
// (WaitForDatagram, Gather).
class TDatagramReader {
public:
#ifdef Q_OS_LINUX
    static constexpr int Batch = 32;
#else
    static constexpr int Batch = 1;
#endif
    static constexpr int Slot = TUDPRecvThread::MaxDatagram;

    explicit TDatagramReader(qintptr Descriptor)
        : Fd(Descriptor), Buf(new char[std::size_t(Batch) * Slot]) {
#ifdef Q_OS_LINUX
        for (int i = 0; i < Batch; ++i) {
            Iov[i] = {Buf.get() + std::size_t(i) * Slot, Slot};
            Msgs[i] = {};
            Msgs[i].msg_hdr.msg_iov = &Iov[i];
            Msgs[i].msg_hdr.msg_iovlen = 1;
        }
#endif
    }

    // Number of datagrams read; 0 when the socket is empty; -1 on an error that would repeat
    // at once.
    int Read() {
#ifdef Q_OS_LINUX
        const int n = ::recvmmsg(int(Fd), Msgs, Batch, MSG_DONTWAIT, nullptr);
        if (n > 0) return n;
        return n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
#elif defined(Q_OS_WIN)
        const int n = ::recv(SOCKET(Fd), Buf.get(), Slot, 0);
        if (n >= 0)
            Len0 = std::size_t(n);
        else if (WSAGetLastError() == WSAEMSGSIZE)
            Len0 = Slot; // cut, as QUdpSocket does
        else
            return 0;
        return 1;
#else
        const ssize_t n = ::recv(int(Fd), Buf.get(), Slot, MSG_DONTWAIT);
        if (n < 0) return 0;
        Len0 = std::size_t(n);
        return 1;
#endif
    }
    char* Data(int i) {
        return Buf.get() + std::size_t(i) * Slot;
    }
    std::size_t Size(int i) const {
#ifdef Q_OS_LINUX
        return Msgs[i].msg_len;
#else
        (void)i;
        return Len0;
#endif
    }

private:
    qintptr Fd;
    std::unique_ptr<char[]> Buf;
#ifdef Q_OS_LINUX
    mmsghdr Msgs[Batch];
    iovec Iov[Batch];
#else
    std::size_t Len0 = 0;
#endif
};

} // namespace

void TUDPRecvThread::WaitForDatagram(QUdpSocket& Socket) {
#ifdef Q_OS_UNIX
    if (WakePipe.Valid()) {
        // The socket and the wake-up pipe together: a quiet socket sleeps until a datagram or
        // the stop comes. A socket that fails shows as readable (or as an error), and the read
        // that follows tells.
        pollfd p[2] = {{int(Socket.socketDescriptor()), POLLIN, 0}, {WakePipe.Fd(), POLLIN, 0}};
        if (::poll(p, 2, IdleTimeout) < 0 && errno != EINTR) QThread::msleep(10); // never spin
        if (p[1].revents & POLLIN) WakePipe.Drain();
        return;
    }
#endif
    Socket.waitForReadyRead(ReceiveTimeout);
}

bool TUDPRecvThread::Gather() {
#ifdef Q_OS_LINUX
    if (!WakePipe.Valid()) return false;
    // The pipe alone: the socket would end the wait at the first datagram.
    pollfd p{WakePipe.Fd(), POLLIN, 0};
    const timespec window{0, long(GatherWindowUs) * 1000};
    if (::ppoll(&p, 1, &window, nullptr) > 0) WakePipe.Drain();
    return true;
#else
    return false;
#endif
}

bool TUDPRecvThread::ReadLoop(QUdpSocket& Socket) {
    using Clock = std::chrono::steady_clock;
    constexpr auto dense = std::chrono::microseconds(2 * GatherWindowUs);
    TDatagramReader reader(Socket.socketDescriptor());
    Descriptor.store(Socket.socketDescriptor());
    Clock::time_point lastRead;
    while (!Stopping()) {
        // The stop flag is checked after every wait and every batch, so neither silence nor a
        // steady flood keeps the thread from ending.
        const int n = reader.Read();
        if (n < 0 && Reconnect) {
            Descriptor.store(-1);
            return true;
        }
        if (n < 0) {
            QThread::msleep(10); // never spin on a failing socket
            continue;
        }
        if (n == 0) {
            WaitForDatagram(Socket);
            continue;
        }
        for (int i = 0; i < n; ++i)
            HandleDatagram(reader.Data(i), reader.Size(i));
        if (n == TDatagramReader::Batch) continue; // more are waiting
        // The socket is empty, as a rule: a read now would only say so. Datagrams that come
        // densely gather for one read; a single one is read as soon as it comes.
        const auto now = Clock::now();
        const bool gather = n > 1 || now - lastRead < dense;
        lastRead = now;
        if (!(gather && Gather())) WaitForDatagram(Socket);
    }
    Descriptor.store(-1);
    return false;
}

void TUDPRecvThread::HandleDatagram(char* Data, std::size_t Size) {
    Owner->Health.AddDatagram(Size);
    TTerminal* term = Terminal;
    if (!term) return;
    TMonitorSink* sink =
        Owner->Monitored.load(std::memory_order_relaxed) ? term->Monitor.load() : nullptr;
    TPortHealth& health = Owner->Health;
    if (!sink) {
        FrameDatagram(Data, Size, [term, &health](std::string_view cmd) {
            DecodeFramed(*term, health, nullptr, cmd);
        });
        return;
    }
    FrameDatagram(
        Data, Size, [sink](char c) { sink->AddChar(c); },
        [term, sink, &health](std::string_view cmd) { DecodeFramed(*term, health, sink, cmd); });
    sink->AddChar('\\');
}

// ---- TUDPRecv ----

TUDPRecv::TUDPRecv() {
    MXFileLoadSet = LoadSet;
    Announce();
}

TUDPRecv::~TUDPRecv() {
    Disconnect();
}

void TUDPRecv::FLInit() {
    LoadSet = TFLSet::Create("MXUDPRECV", [] { return new TUDPRecv; });
    TFLEString::Create("ip", FLBind<QString, TUDPRecv>(&TUDPRecv::GetIP, &TUDPRecv::SetIP));
    TFLEString::Create("port", FLBind<QString, TUDPRecv>(&TUDPRecv::GetPort, &TUDPRecv::SetPort));
    TFLEFlag::Create("reconnect", FLBind<bool, TUDPRecv>(&TUDPRecv::GetAutoReconnect,
                                                         &TUDPRecv::SetAutoReconnect));
}

QString TUDPRecv::Caption() const {
    return QStringLiteral("UDP-Empfang (IP-Adresse „%1“, Port „%2“)").arg(IP, Port);
}

void TUDPRecv::Connect() {
    if (Connected) return;
    Disconnect(); // a thread left by an earlier failed connect
    QHostAddress a;
    quint16 p = 0;
    QString why;
    if (ResolveUdpEndpoint(IP, Port, true, a, p, why)) {
        ReceiveThread = std::make_unique<TUDPRecvThread>(this, a, p, AutoReconnect);
        Connected = ReceiveThread->Open();
        if (!Connected) why = ReceiveThread->OpenError;
    }
    if (!Connected) ConnectError = Caption() + QStringLiteral(": ") + why;
    StateChanged();
}

void TUDPRecv::StartReceiving() {
    if (ReceiveThread && Connected) ReceiveThread->Go();
}

void TUDPRecv::Disconnect() {
    const bool was = Connected;
    Connected = false;
    if (ReceiveThread) {
        ReceiveThread->Finish();
        ReceiveThread.reset();
    }
    if (was) StateChanged();
}

bool TUDPRecv::IsWaiting() const {
    return Connected && ReceiveThread && ReceiveThread->Link.Waiting();
}

QString TUDPRecv::LinkNote() const {
    return Connected && ReceiveThread ? ReceiveThread->Link.Note() : QString();
}

quint16 TUDPRecv::LocalPort() const {
    return ReceiveThread ? ReceiveThread->BoundPort.load() : 0;
}

// ---- TUDPSend ----

TUDPSend::TUDPSend() {
    MXFileLoadSet = LoadSet;
    Announce();
}

TUDPSend::~TUDPSend() {
    Disconnect();
}

void TUDPSend::FLInit() {
    LoadSet = TFLSet::Create("MXUDPSEND", [] { return new TUDPSend; });
    TFLEString::Create("ip", FLBind<QString, TUDPSend>(&TUDPSend::GetIP, &TUDPSend::SetIP));
    TFLEString::Create("port", FLBind<QString, TUDPSend>(&TUDPSend::GetPort, &TUDPSend::SetPort));
}

QString TUDPSend::Caption() const {
    return QStringLiteral("UDP-Senden (IP-Adresse „%1“, Port „%2“)").arg(IP, Port);
}

void TUDPSend::Connect() {
    if (Connected) return;
    QString why;
    if (ResolveUdpEndpoint(IP, Port, false, Target, TargetPort, why)) {
        auto s = std::make_unique<QUdpSocket>();
        // A local socket of our own now, so a failure shows at connect and not at the first
        // send.
        if (s->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
            Socket = std::move(s);
            Connected = true;
        } else {
            why = QStringLiteral("Der Socket lässt sich nicht öffnen (%1).").arg(s->errorString());
        }
    }
    if (!Connected) ConnectError = Caption() + QStringLiteral(": ") + why;
    StateChanged();
}

void TUDPSend::Disconnect() {
    const bool was = Connected;
    Connected = false;
    Socket.reset();
    if (was) StateChanged();
}

void TUDPSend::Send(std::string_view Text) {
    if (!Connected || !Socket || Text.empty()) return;
    if (Socket->writeDatagram(Text.data(), qint64(Text.size()), Target, TargetPort) !=
        qint64(Text.size()))
        Health.AddSendError();
}
