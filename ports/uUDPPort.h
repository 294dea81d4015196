#pragma once
// UDP ports: TUDPRecv listens on a local address and port and feeds every datagram to the
// framer; TUDPSend sends every outgoing command as one datagram to a fixed address and port.

#include "ports/uPorts.h"
#include "ports/uReceiveThread.h"

#include <QHostAddress>
#include <QString>

#include <atomic>
#include <memory>

class QUdpSocket;
class TUDPRecv;

// Reads an address text and a port text as the user typed them: a dotted IPv4 address, or a
// host name ("localhost") that is looked up now (blocking, IPv4 only). Port 0 is accepted only
// where AllowAnyPort is set (binding then picks a free port). On failure Why says why, in
// German.
bool ResolveUdpEndpoint(const QString& IP, const QString& Port, bool AllowAnyPort,
                        QHostAddress& Address, quint16& PortNumber, QString& Why);

// The receive thread owns its socket: it creates and binds it, reads it and closes it, so the
// socket is never used from two threads.
class TUDPRecvThread final : public TReceiveThread {
public:
    // ms per wait for a datagram where a stop cannot wake the wait (Windows, or no wake-up
    // pipe).
    static constexpr int ReceiveTimeout = 100;
    // ms per wait for a datagram where a stop wakes the wait at once (Unix); -1: none, so a
    // quiet socket never wakes the thread. A socket that fails shows in the wait by itself; one
    // whose descriptor is swapped for something else is found by the read after the next
    // datagram. Set before any port connects.
    static inline int IdleTimeout = -1;
    // µs the thread lets datagrams gather before it reads again while they come densely (the
    // last ones less than two windows apart, or several at once): one read then fetches all
    // that came meanwhile, where a wake-up and a read for each cost twice the processor time.
    // A datagram waits at most about this long, far below one display refresh. Linux only.
    static constexpr int GatherWindowUs = 750;
    static constexpr int ReceiveBufferSize = 4 * 1024 * 1024; // so bursts are not dropped
    static constexpr int MaxDatagram = 65536;

    // Reconnect: a socket that fails while reading is closed and bound again (same address and
    // port) every RetryInterval until that works, instead of being read on regardless.
    // Open (TReceiveThread) binds the socket; the thread reads after Go. A stop is noticed at
    // once (within one receive time-out where the wait cannot be woken).
    TUDPRecvThread(TUDPRecv* Owner, const QHostAddress& Address, quint16 Port, bool Reconnect);
    ~TUDPRecvThread() override;

    std::atomic<quint16> BoundPort{0};
    // The descriptor of the bound socket while the thread reads it, else -1.
    std::atomic<qintptr> Descriptor{-1};

protected:
    void run() override;

private:
    // Binds Socket to Address and ToPort; on failure Why says why, in German.
    bool BindSocket(QUdpSocket& Socket, quint16 ToPort, QString& Why);
    // Reads until asked to stop (false) or, with reconnect on, until the socket fails (true).
    bool ReadLoop(QUdpSocket& Socket);
    // Sleeps until the socket has a datagram (or fails) or the thread is woken.
    void WaitForDatagram(QUdpSocket& Socket);
    // Sleeps GatherWindowUs or until the thread is woken, whatever the socket does; false
    // where it cannot be woken, and then it does not sleep.
    bool Gather();
    // Binds a new socket to the port bound before, every RetryInterval; false when asked to
    // stop first.
    bool AwaitSocket(std::unique_ptr<QUdpSocket>& Socket);
    void HandleDatagram(char* Data, std::size_t Size);

    const QHostAddress Address;
    const quint16 Port;
    const bool Reconnect;
};

class TUDPRecv : public TMXPort {
public:
    TUDPRecv();
    ~TUDPRecv() override;

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    QString Caption() const override;
    bool IsWaiting() const override;
    QString LinkNote() const override;

    // Registers the set "MXUDPRECV".
    static void FLInit();
    static TFLSet* LoadSet;

    QString GetIP() const { return IP; }
    void SetIP(const QString& V) { IP = V; }
    QString GetPort() const { return Port; }
    void SetPort(const QString& V) { Port = V; }
    bool GetAutoReconnect() const { return AutoReconnect; }
    void SetAutoReconnect(bool V) { AutoReconnect = V; }
    // The port actually bound while connected (useful when Port is "0"); 0 otherwise.
    quint16 LocalPort() const;

    std::unique_ptr<TUDPRecvThread> ReceiveThread;
    QString IP = QStringLiteral("192.168.2.8");
    QString Port = QStringLiteral("15005");
    // "Automatisch wiederverbinden": a socket that fails while connected closes only this port,
    // which binds again; the others go on. Off by default.
    bool AutoReconnect = false;
};

class TUDPSend : public TMXPort {
public:
    TUDPSend();
    ~TUDPSend() override;

    void Connect() override;
    void Disconnect() override;
    void Send(std::string_view Text) override;
    QString Caption() const override;

    // Registers the set "MXUDPSEND".
    static void FLInit();
    static TFLSet* LoadSet;

    QString GetIP() const { return IP; }
    void SetIP(const QString& V) { IP = V; }
    QString GetPort() const { return Port; }
    void SetPort(const QString& V) { Port = V; }

    QString IP = QStringLiteral("192.168.2.7");
    QString Port = QStringLiteral("15005");
    std::unique_ptr<QUdpSocket> Socket;

private:
    QHostAddress Target;
    quint16 TargetPort = 0;
};
