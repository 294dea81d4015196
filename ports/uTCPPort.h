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

class QDeadlineTimer;
class QTcpSocket;
class TConnectAttempt;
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
    // ms Open waits for the device's first answer to an address (a refusal or the connection
    // come at once on a near network), so such a failure fails "Verbinden" as a whole, as with
    // any port. A device that takes longer, or a host name to look up, is waited for by the
    // thread while the window goes on (Pending); a failure then ends the connection later.
    static inline int OpenGrace = 30;
    // ms after the device's last sign until a device that vanished without closing (power or
    // Wi-Fi gone, no FIN) counts as lost: keepalive probes while quiet, and a limit for sent
    // bytes the device does not acknowledge. Tests may shorten it before any port connects.
    static inline int SilenceLimit = 10000;

    // Reconnect: when the device goes away the thread tries again every RetryInterval instead of
    // reporting the loss (Link tells the loss and the return). Open (TReceiveThread) connects;
    // the thread reads after Go. A stop is noticed at once (within one read time-out where the
    // wait cannot be woken).
    TTCPThread(TTCPClient* Owner, const QString& Host, quint16 Port, bool Reconnect);
    ~TTCPThread() override;

    // Reconnect off: set by the thread when the device ended the connection, reading failed or
    // a pending connect failed; the thread then stops. LostWhy says why (German, a sentence),
    // ConnectFailed whether it never connected; both are set before Lost.
    std::atomic<bool> Lost{false};
    QString LostWhy;
    bool ConnectFailed = false;
    // Open has returned and the connect is still under way.
    std::atomic<bool> Pending{false};
    // Our end's port while connected (the device sees it as the peer's port).
    std::atomic<quint16> LocalPort{0};

protected:
    void run() override;

private:
#ifndef Q_OS_WIN
    // Drives Attempt until Until: 1 connected (Socket holds the connection), 0 failed or
    // stopped, -1 still under way; Why says why not (German). Wakeable: a stop ends the wait
    // and sends are dropped meanwhile.
    int Connecting(TConnectAttempt& Attempt, QTcpSocket& Socket, const QDeadlineTimer& Until,
                   bool Wakeable, QString& Why);
#else
    // On failure Why says why, in German.
    bool ConnectSocket(QTcpSocket& Socket, QString& Why);
#endif
    // A try to reach the device again within Ms (reconnect on); false on failure or a stop.
    bool Reach(QTcpSocket& Socket, int Ms);
    // Reconnect off, or a connect that failed after Open: the main thread tells the user.
    void ReportLoss(const QString& Why, bool AtConnect = false);
    void ReadLoop(QTcpSocket& Socket);
    void WritePending(QTcpSocket& Socket);
    void Deliver(const char* Data, qint64 Size);
    // The connection ended (Why says how): without reconnect marks it Lost and returns false;
    // with it waits for the device and returns true once connected again (false when asked to
    // stop).
    bool AwaitDevice(QTcpSocket& Socket, const QString& Why);

    const QString Host;
    const quint16 Port;
    const bool Reconnect;
    TStreamFramer Framer; // used by the thread only
    bool Hunting = true;  // the framer waits for a "#"
    int SendFailure = 0;  // errno of the send that found the connection broken (thread only)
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
    // While connected with reconnect on: the device is away and the port waits for it; and
    // while the connect is under way after "Verbinden" (IsConnecting).
    bool IsWaiting() const override;
    bool IsConnecting() const override;
    // One German line about a loss and return while connected ("wartet auf Gerät ...", or
    // "verbindet …" while connecting); empty when there is nothing to tell.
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
