// The demo device against a real UDP receive port on 127.0.0.1: every kind of command arrives and
// decodes, and commands sent back reach its listening port.
#include "core/uTerminal.h"
#include "demo/uDemoDevice.h"
#include "formula/UInterpreter.h"
#include "ports/uPorts.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "support/RecordingInput.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <mutex>

#include <fcntl.h>
#include <unistd.h>

class TstDemoDevice : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole case: it fills the operator and function tables and creates the
    // global Terminal that every test below shares, so each test that connects also disconnects
    // before it returns.
    void initTestCase() {
        FillOperatorTable();
        FillFunctionTable();
        ElementsInit();
        Terminal = new TTerminal;
    }
    // The Terminal is disconnected before the ports are deleted. Elements are then deleted from
    // the back of ElementList, and the loop can end only because each delete shrinks the list's
    // Count.
    void cleanupTestCase() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
        delete Terminal;
        Terminal = nullptr;
    }

    void signalsHaveEveryKind() {
        // The first tick carries every kind of command, the "#7S" state text included. The
        // searched "\\n;" is a backslash and an n as two characters, not a newline byte.
        const std::string first = TDemoDevice::Signals(0.0, 0, 20);
        QVERIFY(first.find("#5F") != std::string::npos);
        QVERIFY(first.find("#6F0,00;") != std::string::npos);
        QVERIFY(first.find("#8F0;") != std::string::npos);
        QVERIFY(first.find("#7SBereit;") != std::string::npos);
        QVERIFY(first.find("#0SMessung 0: T=") != std::string::npos);
        QVERIFY(first.find("\\n;") != std::string::npos);
        // Texts come once a second, numbers every tick.
        const std::string second = TDemoDevice::Signals(0.05, 1, 20);
        QVERIFY(second.find("#7S") == std::string::npos);
        // DemoNumber rounds to two decimals and writes a comma: -3.456 becomes "-3,46".
        QCOMPARE(DemoNumber(-3.456), std::string("-3,46"));
    }

    void commandsArriveAndDecode() {
        // UpdateChannelDependencies below picks up all four inputs, and the lamp's comparison
        // source "#8>0.5" must build as valid.
        auto* temp = new TRecordingInput(ikFormula, "#5");
        auto* pressure = new TRecordingInput(ikFormula, "#6");
        auto* lamp = new TRecordingInput(ikFormula, "#8>0.5");
        auto* status = new TRecordingInput(ikText, "#7");
        std::mutex m;
        std::vector<std::string> console;
        Terminal->ConsoleActive = true;
        // The sink and the checks below share console, so both take m. The sink is reset to
        // nullptr at the end because it captures these locals by reference.
        Terminal->ConsoleSink = [&](std::string_view t) {
            std::lock_guard<std::mutex> g(m);
            console.emplace_back(t);
        };
        UpdateChannelDependencies(*Terminal);
        QVERIFY(lamp->SourceValid);

        auto* recv = new TUDPRecv;
        recv->SetIP("127.0.0.1");
        // Port "0" lets the system choose a free receive port. LocalPort reads it back after
        // Connect, and it becomes the device's target.
        recv->SetPort("0");
        QVERIFY(Terminal->Connect());
        QVERIFY(recv->LocalPort() != 0);

        TDemoOptions o;
        o.Port = recv->LocalPort();
        o.Listen = 0;
        o.Rate = 50;
        TDemoDevice device(o);
        QVERIFY2(device.Start(), qPrintable(device.Error()));

        QTRY_VERIFY_WITH_TIMEOUT(temp->GetValue() > 10.0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pressure->GetValue() > 0.0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(status->GetText() == "Bereit", 5000);
        QVERIFY(lamp->GetIsNumber()); // the comparison delivers 0 or 1
        QVERIFY(lamp->GetValue() == 0.0 || lamp->GetValue() == 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                std::lock_guard<std::mutex> g(m);
                // The console gets the text without its "#0" prefix, so it starts at the S. It
                // keeps the literal backslash-n at its end, which the next block checks.
                return !console.empty() && console.front().rfind("SMessung 0: T=", 0) == 0;
            }(),
            5000);
        {
            std::lock_guard<std::mutex> g(m);
            QVERIFY(console.front().size() > 2 &&
                    console.front().substr(console.front().size() - 2) == "\\n");
        }
        QVERIFY(temp->GetValue() > 17.0 && temp->GetValue() < 27.0);

        // A command sent back (as a button would) is seen by the device.
        QSignalSpy back(&device, &TDemoDevice::Received);
        QUdpSocket s;
        // This is sent to the device's own listening port, as a button would send it, and Received
        // passes the datagram's text as its first argument.
        s.writeDatagram("#9F1;", QHostAddress(QHostAddress::LocalHost), device.ListenPort());
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 5000);
        QCOMPARE(back.at(0).at(0).toString(), QStringLiteral("#9F1;"));
        device.Stop();
        Terminal->Disconnect();
        Terminal->ConsoleSink = nullptr;
    }

    void ptyCarriesCommandsBothWays() {
        TDemoOptions o;
        o.Port = 9; // discard port on 127.0.0.1: nothing listens
        o.Listen = 0;
        // With Pty set, the device offers a pseudo-terminal under /dev/pts/. The test opens that
        // name itself and plays the program's side.
        o.Pty = true;
        o.Rate = 50;
        TDemoDevice device(o);
        QVERIFY2(device.Start(), qPrintable(device.Error()));
        QVERIFY(device.PtyName().startsWith("/dev/pts/"));
        const int fd =
            ::open(device.PtyName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        QByteArray got;
        // O_NONBLOCK makes read return once nothing is waiting, and got keeps growing across
        // retries because "#5F" and "#6F" may come in separate reads.
        auto drain = [&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                got.append(buf, int(n));
            return got.contains("#5F") && got.contains("#6F");
        };
        QTRY_VERIFY_WITH_TIMEOUT(drain(), 5000);
        QSignalSpy back(&device, &TDemoDevice::Received);
        // All five bytes of the command must go out in a single write.
        QCOMPARE(::write(fd, "#9F0;", 5), ssize_t(5));
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 5000);
        ::close(fd);
        QCOMPARE(back.at(0).at(0).toString(), QStringLiteral("#9F0;"));
    }

    // "--tcp": the device listens on 127.0.0.1; a TCP-Client port gets its stream and sends back
    // on the same connection.
    void tcpCarriesCommandsBothWays() {
        TDemoOptions o;
        o.Port = 9; // discard port on 127.0.0.1: nothing listens
        o.Listen = 0;
        o.Tcp = true;
        o.Rate = 50;
        TDemoDevice device(o);
        QVERIFY2(device.Start(), qPrintable(device.Error()));
        QVERIFY(device.TcpListenPort() != 0);
        auto* pressure = new TRecordingInput(ikFormula, "#6");
        // UpdateChannelDependencies makes the new input a dependent of channel 6, so its value
        // shows that data arrived over the TCP stream.
        UpdateChannelDependencies(*Terminal);
        auto* tcp = new TTCPClient;
        tcp->SetIP("127.0.0.1");
        tcp->SetPort(QString::number(device.TcpListenPort()));
        QVERIFY(Terminal->Connect());
        QTRY_VERIFY_WITH_TIMEOUT(pressure->GetValue() > 0.0, 5000);
        QSignalSpy back(&device, &TDemoDevice::Received);
        // Send goes back over the client connection that the device accepted, and the device
        // reports it through Received.
        Terminal->Send("#9F1;");
        QTRY_COMPARE_WITH_TIMEOUT(back.count(), 1, 5000);
        QCOMPARE(back.at(0).at(0).toString(), QStringLiteral("#9F1;"));
        Terminal->Disconnect();
        device.Stop();
        // The client port is deleted by hand after Disconnect. The pressure input stays in
        // ElementList until cleanupTestCase.
        delete tcp;
    }
};

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication with no widgets.
QTEST_GUILESS_MAIN(TstDemoDevice)
#include "tst_demodevice.moc"
