#pragma once
// UDP ports: TUDPRecv listens on a local address and port and feeds every datagram to the
// framer; TUDPSend sends every outgoing command as one datagram to a fixed address and port.

#include "ports/uPorts.h"

#include <QHostAddress>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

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
class TUDPRecvThread : public QThread {
public:
    static constexpr int ReceiveTimeout = 100;                // ms per wait for a datagram
    static constexpr int ReceiveBufferSize = 4 * 1024 * 1024; // so bursts are not dropped
    static constexpr int MaxDatagram = 65536;

    TUDPRecvThread(TUDPRecv* Owner, const QHostAddress& Address, quint16 Port);
    ~TUDPRecvThread() override;

    // Starts the thread, which binds the socket; returns whether the bind succeeded. The
    // thread then waits for Go before it reads anything.
    bool Bind();
    void Go();
    // Asks the thread to stop; it notices within one receive time-out. Follow with wait().
    void Stop();

    TUDPRecv* const Owner;
    std::atomic<quint16> BoundPort{0};
    // Why the bind failed (German), valid once Bind has returned false.
    QString BindError;

protected:
    void run() override;

private:
    void ReadLoop(QUdpSocket& Socket);
    void HandleDatagram(char* Data, std::size_t Size);

    const QHostAddress Address;
    const quint16 Port;
    std::mutex Mutex;
    std::condition_variable Wake;
    int BindState = 0; // 0 pending, 1 bound, -1 failed
    bool GoFlag = false;
    std::atomic<bool> StopRequested{false};
};

class TUDPRecv : public TMXPort {
public:
    TUDPRecv();
    ~TUDPRecv() override;

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    QString Caption() const override;

    // Registers the set "MXUDPRECV".
    static void FLInit();
    static TFLSet* LoadSet;

    QString GetIP() const { return IP; }
    void SetIP(const QString& V) { IP = V; }
    QString GetPort() const { return Port; }
    void SetPort(const QString& V) { Port = V; }
    // The port actually bound while connected (useful when Port is "0"); 0 otherwise.
    quint16 LocalPort() const;

    std::unique_ptr<TUDPRecvThread> ReceiveThread;
    QString IP = QStringLiteral("192.168.2.8");
    QString Port = QStringLiteral("15005");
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
