#include "ports/uUDPPort.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"

#include <QStringList>
#include <QUdpSocket>
#include <QVariant>

#include <vector>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#endif

TFLSet* TUDPRecv::LoadSet = nullptr;
TFLSet* TUDPSend::LoadSet = nullptr;

bool ParseUdpEndpoint(const QString& IP, const QString& Port, bool AllowAnyPort,
                      QHostAddress& Address, quint16& PortNumber) {
    // Dotted-quad IPv4 only. A name would need a resolver query, which a connect must not
    // trigger behind the user's back, and the short forms QHostAddress also takes ("1.2.3" is
    // 1.2.0.3) would send somewhere the user did not mean.
    const QString ip = IP.trimmed();
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    bool ok = false;
    quint32 v4 = 0;
    for (const QString& part : parts) {
        const QByteArray b = part.toLatin1();
        const int v = DigitsToInt(std::string_view(b.constData(), std::size_t(b.size())), ok);
        if (!ok || v > 255 || b.size() > 3) return false;
        v4 = (v4 << 8) | quint32(v); // leading zeros are decimal, never octal
    }
    const QHostAddress a(v4);
    const QByteArray p = Port.trimmed().toLatin1();
    const int n = DigitsToInt(std::string_view(p.constData(), std::size_t(p.size())), ok);
    if (!ok || n > 65535 || (n == 0 && !AllowAnyPort)) return false;
    Address = a;
    PortNumber = quint16(n);
    return true;
}

// ---- TUDPRecvThread ----

TUDPRecvThread::TUDPRecvThread(TUDPRecv* O, const QHostAddress& A, quint16 P)
    : Owner(O), Address(A), Port(P) {}

TUDPRecvThread::~TUDPRecvThread() {
    Stop();
    wait();
}

bool TUDPRecvThread::Bind() {
    start();
    std::unique_lock<std::mutex> l(Mutex);
    Wake.wait(l, [this] { return BindState != 0; });
    return BindState > 0;
}

void TUDPRecvThread::Go() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        GoFlag = true;
    }
    Wake.notify_all();
}

void TUDPRecvThread::Stop() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        StopRequested.store(true, std::memory_order_relaxed);
    }
    Wake.notify_all();
}

void TUDPRecvThread::run() {
    QUdpSocket socket;
    const bool bound = socket.bind(Address, Port, QAbstractSocket::DontShareAddress);
    if (bound) {
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                               QVariant(int(ReceiveBufferSize)));
        BoundPort.store(socket.localPort());
#ifndef Q_OS_WIN
        // Qt asks for the destination address and TTL of every datagram; we never use them,
        // and building them costs the kernel time at each read.
        const int off = 0;
        ::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_PKTINFO, &off, sizeof off);
        ::setsockopt(int(socket.socketDescriptor()), IPPROTO_IP, IP_RECVTTL, &off, sizeof off);
#endif
    }
    {
        std::unique_lock<std::mutex> l(Mutex);
        BindState = bound ? 1 : -1;
        Wake.notify_all();
        if (!bound) return;
        // Nothing is read until every port of the list is open.
        Wake.wait(l, [this] { return GoFlag || StopRequested.load(std::memory_order_relaxed); });
    }
    ReadLoop(socket);
    socket.close();
    BoundPort.store(0);
}

namespace {

// Reads datagrams from the socket's descriptor, which belongs to this thread's own socket and
// is read by nothing else. QUdpSocket's waitForReadyRead and readDatagram cost several system
// calls per datagram, and that cost decides the rate at which bursts start to be dropped. On
// Linux one call waits (at most the receive time-out) and fetches a whole batch.
class TDatagramReader {
public:
#ifdef Q_OS_LINUX
    static constexpr int Batch = 32;
    static constexpr bool Waits = true;
#else
    static constexpr int Batch = 1;
    static constexpr bool Waits = false; // the caller waits with waitForReadyRead
#endif
    static constexpr int Slot = TUDPRecvThread::MaxDatagram;

    explicit TDatagramReader(qintptr Descriptor)
        : Fd(Descriptor), Buf(new char[std::size_t(Batch) * Slot]) {
#ifdef Q_OS_LINUX
        // Blocking reads bounded by the receive time-out, so waiting for the first datagram
        // of a batch is part of the same call.
        const int fd = int(Fd);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        timeval tv{0, TUDPRecvThread::ReceiveTimeout * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (int i = 0; i < Batch; ++i) {
            Iov[i] = {Buf.get() + std::size_t(i) * Slot, Slot};
            Msgs[i] = {};
            Msgs[i].msg_hdr.msg_iov = &Iov[i];
            Msgs[i].msg_hdr.msg_iovlen = 1;
        }
#endif
    }

    // Number of datagrams read; 0 when none came (on Linux within the receive time-out); -1 on
    // an error that would repeat at once.
    int Read() {
#ifdef Q_OS_LINUX
        const int n = ::recvmmsg(int(Fd), Msgs, Batch, MSG_WAITFORONE, nullptr);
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

void TUDPRecvThread::ReadLoop(QUdpSocket& Socket) {
    TDatagramReader reader(Socket.socketDescriptor());
    while (!StopRequested.load(std::memory_order_relaxed)) {
        // The stop flag is checked after every wait and every batch, so neither silence nor a
        // steady flood keeps the thread from ending.
        const int n = reader.Read();
        if (n < 0) QThread::msleep(10); // never spin on a failing socket
        if (n <= 0) {
            if (!TDatagramReader::Waits) Socket.waitForReadyRead(ReceiveTimeout);
            continue;
        }
        for (int i = 0; i < n; ++i)
            HandleDatagram(reader.Data(i), reader.Size(i));
    }
}

void TUDPRecvThread::HandleDatagram(char* Data, std::size_t Size) {
    TTerminal* term = Terminal;
    if (!term) return;
    TMonitorSink* sink =
        Owner->Monitored.load(std::memory_order_relaxed) ? term->Monitor.load() : nullptr;
    if (!sink) {
        FrameDatagram(Data, Size, [term](std::string_view cmd) {
            bool fwd;
            TDecodeGuard g(*term);
            term->Decode(cmd, fwd);
        });
        return;
    }
    FrameDatagram(
        Data, Size, [sink](char c) { sink->AddChar(c); },
        [term, sink](std::string_view cmd) {
            bool fwd;
            {
                TDecodeGuard g(*term);
                term->Decode(cmd, fwd);
            }
            sink->AddCommand(cmd, fwd);
        });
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
}

void TUDPRecv::Connect() {
    if (Connected) return;
    Disconnect(); // a thread left by an earlier failed connect
    QHostAddress a;
    quint16 p = 0;
    if (!ParseUdpEndpoint(IP, Port, true, a, p)) return;
    ReceiveThread = std::make_unique<TUDPRecvThread>(this, a, p);
    Connected = ReceiveThread->Bind();
}

void TUDPRecv::StartReceiving() {
    if (ReceiveThread && Connected) ReceiveThread->Go();
}

void TUDPRecv::Disconnect() {
    Connected = false;
    if (!ReceiveThread) return;
    ReceiveThread->Stop();
    ReceiveThread->wait();
    ReceiveThread.reset();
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

void TUDPSend::Connect() {
    if (Connected) return;
    if (!ParseUdpEndpoint(IP, Port, false, Target, TargetPort)) return;
    auto s = std::make_unique<QUdpSocket>();
    // A local socket of our own now, so a failure shows at connect and not at the first send.
    if (!s->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) return;
    Socket = std::move(s);
    Connected = true;
}

void TUDPSend::Disconnect() {
    Connected = false;
    Socket.reset();
}

void TUDPSend::Send(std::string_view Text) {
    if (!Connected || !Socket || Text.empty()) return;
    Socket->writeDatagram(Text.data(), qint64(Text.size()), Target, TargetPort);
}
