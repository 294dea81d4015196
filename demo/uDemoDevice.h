#pragma once
// A pretend device for trying Meldrix without hardware: it sends realistic measurement commands
// over UDP (and, on request, over a pseudo-terminal) and prints the commands it gets back.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class QSocketNotifier;

struct TDemoOptions {
    QHostAddress Host = QHostAddress(QHostAddress::LocalHost); // where commands go
    quint16 Port = 15005;                                      // Meldrix's UDP receive port
    quint16 Listen = 15006;                                    // commands coming back
    double Rate = 20.0;                                        // commands per second per signal
    bool Pty = false;                                          // also stream over a pseudo-terminal
    QString PtyLink;                                           // optional symlink to the pty
    bool Tcp = false;    // also listen as a TCP device on 127.0.0.1 (a TCP-Client port connects)
    quint16 TcpPort = 0; // its port (0: any free one, see TcpListenPort)
};

// Channel plan of the demo (the demo project binds its instruments to these).
namespace DemoChannel {
constexpr int Temperature = 5; // °C, drifts and oscillates
constexpr int Pressure = 6;    // bar, ramps 0..10 every 30 s
constexpr int StatusText = 7;  // "S" texts
constexpr int Lamp = 8;        // 0/1 every 2 s
constexpr int Console = 0;     // console lines with "\n"
} // namespace DemoChannel

// Formats a number the way a device would send it: "," as decimal separator, two decimals.
std::string DemoNumber(double V);

class TDemoDevice : public QObject {
    Q_OBJECT
public:
    explicit TDemoDevice(const TDemoOptions& Options, QObject* Parent = nullptr);
    ~TDemoDevice() override;

    // Binds the listening socket, opens the pty if asked, starts the timers. False with a reason
    // in Error() if anything could not be set up.
    bool Start();
    void Stop();
    QString Error() const { return LastError; }
    // The pseudo-terminal's device name (slave side) while Pty is on.
    QString PtyName() const { return PtySlaveName; }
    quint16 ListenPort() const;
    // The TCP server's port while Tcp is on.
    quint16 TcpListenPort() const;

    // The commands of one tick at time T seconds (exposed for tests).
    static std::string Signals(double T, long Tick, double Rate);

signals:
    // A command that came back on the listening port (or from the pty).
    void Received(const QString& Command);

private:
    void Tick();
    void ReadBack();
    void SendAll(const std::string& Commands);

    TDemoOptions Options;
    QString LastError;
    std::unique_ptr<QUdpSocket> Out;
    std::unique_ptr<QUdpSocket> In;
    QTimer* Timer = nullptr;
    long TickCount = 0;
    int PtyMaster = -1;
    QString PtySlaveName;
    std::unique_ptr<QSocketNotifier> PtyNotifier;
    std::string PtyBack;
    QTcpServer* TcpServer = nullptr;
    // Connected TCP clients, each with what it sent that is not a whole command yet.
    std::vector<std::pair<QTcpSocket*, std::string>> TcpClients;
    void TcpAccept();
};
