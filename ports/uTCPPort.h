#pragma once
// TCP client port: TTCPClient connects to a device's TCP server (a network module, a
// serial-to-network server) and frames the stream like a serial line, since commands may arrive
// in any pieces. Outgoing commands go out on the same connection. The receive thread TTCPThread
// owns the socket: it connects, reads, writes and closes it; the main thread hands it outgoing
// bytes.

#include "core/uTerminal.h"
#include "ports/uPorts.h"
#include "ports/uReceiveThread.h"

#include <QString>

#include <atomic>
#include <memory>

class QTcpSocket;
class TTCPClient;

class TTCPThread final : public TReceiveThread {
public:
    // ms per wait for bytes where a send or a stop cannot wake the wait (Windows, or no wake-up
    // pipe), and per wait for room to write; elsewhere an idle connection sleeps until bytes, a
    // send or the stop come.
    static constexpr int ReadTimeout = 10;
    static constexpr int ReadChunk = 65536; // bytes taken from the socket at once
    // ms for the name lookup and the connect together; a device that does not answer within it
    // counts as not reachable. Tests may shorten it before any port connects.
    static inline int ConnectTimeout = 3000;

    // Reconnect: when the device goes away the thread tries again every RetryInterval instead of
    // reporting the loss (Link tells the loss and the return). Open (TReceiveThread) connects;
    // the thread reads after Go. A stop is noticed at once (within one read time-out where the
    // wait cannot be woken).
    TTCPThread(TTCPClient* Owner, const QString& Host, quint16 Port, bool Reconnect);
    ~TTCPThread() override;

    // Reconnect off: set by the thread when the device ended the connection or reading failed;
    // the thread then stops reading.
    std::atomic<bool> Lost{false};
    // Our end's port while connected (the device sees it as the peer's port).
    std::atomic<quint16> LocalPort{0};

protected:
    void run() override;

private:
    // On failure Why says why, in German.
    bool ConnectSocket(QTcpSocket& Socket, QString& Why);
    void ReadLoop(QTcpSocket& Socket);
    void WritePending(QTcpSocket& Socket);
    void Deliver(const char* Data, qint64 Size);
    // The connection ended: without reconnect marks it Lost and returns false; with it waits
    // for the device and returns true once connected again (false when asked to stop).
    bool AwaitDevice(QTcpSocket& Socket);

    const QString Host;
    const quint16 Port;
    const bool Reconnect;
    TStreamFramer Framer; // used by the thread only
    bool Hunting = true;  // the framer waits for a "#"
};

class TTCPClient : public TMXPort {
public:
    TTCPClient();
    ~TTCPClient() override;

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    // True while the engine is connected and the device has ended the connection (reconnect
    // off); the user is told once, naming the port.
    bool HasError() override;
    void Send(std::string_view Text) override;

    // Registers the set "MXTCPCLIENT".
    static void FLInit();
    static TFLSet* LoadSet;

    // The kind and its address for messages: "TCP-Client „192.168.2.7:15005“".
    QString Caption() const override;
    // Reads the port text: digits only, 1 to 65535.
    static bool ParsePort(const QString& Text, quint16& Port);

    QString GetIP() const { return IP; }
    void SetIP(const QString& V) { IP = V; }
    QString GetPort() const { return Port; }
    void SetPort(const QString& V) { Port = V; }
    bool GetAutoReconnect() const { return AutoReconnect; }
    void SetAutoReconnect(bool V) { AutoReconnect = V; }
    // While connected with reconnect on: the device is away and the port waits for it.
    bool IsWaiting() const override;
    // One German line about a loss and return while connected ("wartet auf Gerät ..."); empty
    // when there is nothing to tell.
    QString LinkNote() const override;

    std::unique_ptr<TTCPThread> ReceiveThread;
    // The device's address (an IPv4 address or a host name) and its TCP port, as typed.
    QString IP = QStringLiteral("192.168.2.7");
    QString Port = QStringLiteral("15005");
    // "Automatisch wiederverbinden": only this port waits for a device that went away, the
    // connection of all others goes on. Off by default.
    bool AutoReconnect = false;
    // Why the last Connect failed, in German and naming the port; empty after a success.
    QString LastFailure;

private:
    bool LossReported = false;
};
