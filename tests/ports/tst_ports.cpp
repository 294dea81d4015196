// The port list and its class operations, the ports' settings sets, one outgoing command
// through a serial port and a UDP send port together, and the receive threads' start.
#include "ports/uComPort.h"
#include "ports/uSerialDevices.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "support/PortTestSupport.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// One log shared by every fake port, so a test can check the order of calls across the whole list.
// init() clears it, so each test sees only its own calls.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A port that records every operation the list asks of it.
class TFakePort : public TMXPort {
public:
    // Announce() runs only after the fields are set. The list tests below rely on each fake port
    // then being at the end of TMXPort::PortList(), in creation order.
    TFakePort(std::string Name, bool CanOpen = true, bool Error = false)
        : Name(std::move(Name)), CanOpen(CanOpen), Error(Error) {
        Announce();
    }
    // Destruction is logged so that the order DeleteAll() uses can be compared.
    ~TFakePort() override { Log().push_back("destroy " + Name); }
    void Connect() override {
        Log().push_back("connect " + Name);
        // A port built with CanOpen false stays unconnected, and ConnectAll() treats that as a
        // failed connect.
        Connected = CanOpen;
    }
    void Disconnect() override {
        Log().push_back("disconnect " + Name);
        Connected = false;
    }
    void StartReceiving() override { Log().push_back("start " + Name); }
    // Each query is logged, so a test can see which ports were asked before the answer was found.
    bool HasError() override {
        Log().push_back("error? " + Name);
        return Error;
    }
    void Send(std::string_view Text) override {
        Log().push_back("send " + Name + " " + std::string(Text));
    }
    std::string Name;
    bool CanOpen, Error;
};

using Lines = std::vector<std::string>;

} // namespace

// term owns the terminal for one test. The global Terminal points at it for as long as it lives.
class TstPorts : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;

private slots:
    // ClearSets() comes first, so FindSet() in settingsSets knows only these three port kinds.
    void initTestCase() {
        TFileLoad::ClearSets();
        TComPort::FLInit();
        TUDPRecv::FLInit();
        TUDPSend::FLInit();
    }
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        Log().clear();
    }
    // Ports are disconnected before DeleteAll() destroys them. Terminal is reset before the object
    // is freed, so the global never points at a destroyed terminal.
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    // Port 2 fails, so port 3 never gets a connect. Even so, every port, port 3 included, then
    // gets a disconnect in list order.
    void connectAllStopsAtFirstFailure() {
        new TFakePort("1");
        new TFakePort("2", false);
        auto* third = new TFakePort("3");
        QVERIFY(!TMXPort::ConnectAll());
        QCOMPARE(Log(),
                 (Lines{"connect 1", "connect 2", "disconnect 1", "disconnect 2", "disconnect 3"}));
        for (TMXPort* p : TMXPort::PortList())
            QVERIFY(!p->Connected);
        QVERIFY(!third->Connected);
    }

    // With no ports there is nothing that can fail, so the result is true.
    void connectAllEmptyListSucceeds() { QVERIFY(TMXPort::ConnectAll()); }

    void classOperationsInListOrder() {
        new TFakePort("1");
        new TFakePort("2");
        QVERIFY(TMXPort::ConnectAll());
        TMXPort::StartAll();
        TMXPort::SendAll("#7F1;");
        QVERIFY(!TMXPort::AnyError());
        TMXPort::DisconnectAll();
        QCOMPARE(Log(),
                 (Lines{"connect 1", "connect 2", "start 1", "start 2", "send 1 #7F1;",
                        "send 2 #7F1;", "error? 1", "error? 2", "disconnect 1", "disconnect 2"}));
    }

    // AnyError() returns at port 2, the first that reports an error. Port 3 is never asked,
    // although it would also say yes.
    void anyErrorStopsAtFirstError() {
        new TFakePort("1");
        new TFakePort("2", true, true);
        new TFakePort("3", true, true);
        QVERIFY(TMXPort::AnyError());
        QCOMPARE(Log(), (Lines{"error? 1", "error? 2"}));
    }

    // Ports go from last to first. DeleteAllStarted and DeleteAllFinished fire once each, and
    // PortDestroying fires once per port: 3 here.
    void deleteAllLastToFirst() {
        QSignalSpy started(PortNotifier(), &TPortNotifier::DeleteAllStarted);
        QSignalSpy destroying(PortNotifier(), &TPortNotifier::PortDestroying);
        QSignalSpy finished(PortNotifier(), &TPortNotifier::DeleteAllFinished);
        auto* a = new TFakePort("1");
        new TFakePort("2");
        new TFakePort("3");
        // The QPointer turns null when the box is deleted, which shows that destroying the port
        // also removed its box.
        QPointer<QObject> box = new QObject;
        a->PortBox = box.data();
        TMXPort::DeleteAll();
        QCOMPARE(Log(), (Lines{"destroy 3", "destroy 2", "destroy 1"}));
        QVERIFY(TMXPort::PortList().empty());
        QCOMPARE(started.count(), 1);
        QCOMPARE(destroying.count(), 3);
        QCOMPARE(finished.count(), 1);
        QVERIFY(box.isNull()); // the port took its box with it
    }

    // The dynamic_cast inside the handler only matches once the derived constructor has finished.
    // So this checks that PortCreated fires for a fully built port that is already last in the
    // list.
    void createdPortsAreAnnouncedComplete() {
        std::vector<std::string> kinds;
        auto c = connect(PortNotifier(), &TPortNotifier::PortCreated, [&](TMXPort* p) {
            QCOMPARE(TMXPort::PortList().back(), p);
            if (dynamic_cast<TComPort*>(p))
                kinds.push_back("com");
            else if (dynamic_cast<TUDPRecv*>(p))
                kinds.push_back("recv");
            else if (dynamic_cast<TUDPSend*>(p))
                kinds.push_back("send");
        });
        new TComPort;
        new TUDPRecv;
        new TUDPSend;
        // Disconnecting here keeps later ports from reaching the handler, which captures the local
        // kinds by reference.
        disconnect(c);
        QCOMPARE(kinds, (Lines{"com", "recv", "send"}));
        for (TMXPort* p : TMXPort::PortList())
            QVERIFY(p->MXFileLoadSet);
    }

    // SetMonitored counts ports from 1 and marks only that one. 0 marks none.
    void setMonitored() {
        auto* a = new TFakePort("1");
        auto* b = new TFakePort("2");
        TMXPort::SetMonitored(1);
        QVERIFY(a->Monitored && !b->Monitored);
        TMXPort::SetMonitored(2);
        QVERIFY(!a->Monitored && b->Monitored);
        TMXPort::SetMonitored(1);
        // Deleting port 1 moves port 2 to the front, but the mark is not handed on to it.
        delete a; // the port that becomes first is not monitored until set again
        QVERIFY(!b->Monitored);
        TMXPort::SetMonitored(0);
        QVERIFY(!b->Monitored);
    }

    void outgoingThroughSerialAndUdp() {
        TPty pty;
        QVERIFY(pty.Ok());
        QUdpSocket device;
        // Port 0 lets the system pick a free port; localPort() then gives the number the send port
        // should target.
        QVERIFY(device.bind(QHostAddress::LocalHost, 0));
        auto* com = new TComPort;
        com->PortName = pty.Name;
        auto* recv = new TUDPRecv;
        recv->IP = QStringLiteral("127.0.0.1");
        // Port "0" likewise binds to any free port, and LocalPort() reports which one.
        recv->Port = QStringLiteral("0");
        auto* send = new TUDPSend;
        send->IP = QStringLiteral("127.0.0.1");
        send->Port = QString::number(device.localPort());

        QVERIFY(Terminal->Connect());
        // One Send() reaches both the pseudo-terminal and the UDP device. The receive port takes
        // part in the connection but not in sending.
        Terminal->Send("#7F1;");
        QCOMPARE(pty.Read(1000), QByteArray("#7F1;"));
        QVERIFY(device.waitForReadyRead(1000));
        // The buffer is sized to the pending datagram, so the whole datagram is read in one call.
        QByteArray d(int(device.pendingDatagramSize()), 0);
        device.readDatagram(d.data(), d.size());
        QCOMPARE(d, QByteArray("#7F1;"));
        // The receive port sent nothing and fed nothing back.
        SendDatagram(recv->LocalPort(), "#8F8;");
        // Channel 8 shows the receive port is working. Channel 7 staying 0 shows the sent "#7F1;"
        // never came back in as a value.
        QTRY_COMPARE(ChannelValue(8), 8.0);
        QCOMPARE(ChannelValue(7), 0.0);
    }

    // A stop that comes before the thread has opened its device: the device still opens (a stop
    // never makes a working device look failed), the thread ends by itself without Go, reads
    // nothing and lets the device go, so the port opens it again at once.
    void stopWhileStarting_data() {
        // Each row runs the same stop sequence for one kind of receive thread.
        QTest::addColumn<QString>("kind");
        QTest::newRow("serial") << "serial";
        QTest::newRow("udp") << "udp";
        QTest::newRow("tcp") << "tcp";
    }
    void stopWhileStarting() {
        QFETCH(QString, kind);
        const QString local = QStringLiteral("127.0.0.1");
        TPty pty;
        QVERIFY(pty.Ok());
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        quint16 udpPort = 0;
        {
            // The probe socket closes at the end of this block, so the port number is free for the
            // thread and later for the port.
            QUdpSocket probe; // a free port, bound by number twice below
            QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
            udpPort = probe.localPort();
        }
        TMXPort* port = nullptr;
        std::unique_ptr<TReceiveThread> thread;
        if (kind == "serial") {
            auto* com = new TComPort;
            com->PortName = pty.Name;
            TComSettings s;
            s.PortName = pty.Name;
            // The thread is built directly from the port and its settings, without Connect(), so
            // that Stop() can come before Open().
            thread = std::make_unique<TComThread>(com, s);
            port = com;
        } else if (kind == "udp") {
            auto* udp = new TUDPRecv;
            udp->IP = local;
            udp->Port = QString::number(udpPort);
            thread = std::make_unique<TUDPRecvThread>(udp, QHostAddress(local), udpPort, false);
            port = udp;
        } else {
            auto* tcp = new TTCPClient;
            tcp->IP = local;
            tcp->Port = QString::number(server.serverPort());
            thread = std::make_unique<TTCPThread>(tcp, local, server.serverPort(), false);
            port = tcp;
        }
        // These bytes sit waiting on the line. The zero byte count below shows the stopped thread
        // did not read them.
        pty.Write("#1F5;"); // waits on the line for a serial port that reads
        thread->Stop();
        QVERIFY(thread->Open());
        QVERIFY(thread->wait(10000)); // no Go came
        thread.reset();
        QCOMPARE(port->Health.Read().Bytes, std::uint64_t(0));
        std::unique_ptr<QTcpSocket> first;
        // The TCP thread did reach the server. The server-side socket turning unconnected shows
        // the thread let the connection go.
        if (kind == "tcp") {
            QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
            first.reset(server.nextPendingConnection());
            QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
        }

        // The second connect opens the same devices again. The value 6 on channel 1 shows it got
        // through.
        QVERIFY(Terminal->Connect());
        if (kind == "serial") {
            pty.Write("#1F6;");
        } else if (kind == "udp") {
            SendDatagram(udpPort, "#1F6;");
        } else {
            QVERIFY(server.hasPendingConnections() || server.waitForNewConnection(5000));
            std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
            peer->write("#1F6;");
            QVERIFY(peer->waitForBytesWritten(1000));
        }
        QTRY_COMPARE(ChannelValue(1), 6.0);
    }

    void settingsSets() {
        QTemporaryDir dir;
        // The project file lives in a temporary directory, so nothing is left behind after the
        // test.
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("ports.mdrx"));
        {
            // These three ports live only in this block. The count of 4 after loading shows they
            // had left the list by the end of the block.
            TComPort com;
            com.PortName = QStringLiteral("COM5"); // a Windows name is kept as it is
            com.StopBits = 2;
            TUDPRecv recv;
            TUDPSend send;
            QVERIFY(TFileLoad::OpenWrite());
            for (TMXPort* p : TMXPort::PortList())
                TFileLoad::SaveSet(*p, *p->MXFileLoadSet);
            TFileLoad::Close();
        }
        QFile f(TFileLoad::ProjectFileName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Each set starts with its header line, followed by one key line per setting, all ending
        // in CRLF. The UDP ports write their default addresses.
        QCOMPARE(f.readAll(), QByteArray("MXCOMPORT\r\nport \"COM5\"\r\nbaudrate 115200\r\n"
                                         "databit 8\r\nparity \"N\"\r\nstopbit 2\r\n"
                                         "MXUDPRECV\r\nip \"192.168.2.8\"\r\nport \"15005\"\r\n"
                                         "MXUDPSEND\r\nip \"192.168.2.7\"\r\nport \"15005\"\r\n"));
        f.close();

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The second MXCOMPORT set has only an empty parity. So it must come out with default
        // values, while "Odd" must become 'O'.
        f.write("MXCOMPORT\r\nport \"COM7\"\r\nbaudrate 9600\r\ndatabit 7\r\n"
                "parity \"Odd\"\r\nstopbit 2\r\nMXCOMPORT\r\nparity \"\"\r\n"
                "MXUDPRECV\r\nip \"127.0.0.1\"\r\nMXUDPSEND\r\nport \"4000\"\r\n");
        f.close();
        QVERIFY(TFileLoad::OpenRead());
        std::string header;
        // ReadLine() yields each set header in turn. LoadSet() then creates a port of that kind
        // and reads its keys, so the ports appear in file order.
        while (TFileLoad::ReadLine(header)) {
            TFLSet* set = TFileLoad::FindSet(header);
            QVERIFY(set);
            QVERIFY(TFileLoad::LoadSet(*set));
        }
        TFileLoad::Close();
        auto& list = TMXPort::PortList();
        QCOMPARE(int(list.size()), 4);
        auto* a = dynamic_cast<TComPort*>(list[0]);
        auto* b = dynamic_cast<TComPort*>(list[1]);
        auto* r = dynamic_cast<TUDPRecv*>(list[2]);
        auto* s = dynamic_cast<TUDPSend*>(list[3]);
        QVERIFY(a && b && r && s);
        QCOMPARE(a->PortName, QStringLiteral("COM7"));
        QCOMPARE(a->Baud, 9600);
        QCOMPARE(a->DataBits, 7);
        QCOMPARE(a->Parity, 'O');
        QCOMPARE(a->StopBits, 2);
        QCOMPARE(b->Parity, 'N');                            // an empty text leaves the default
        QCOMPARE(b->PortName, SerialDevices::DefaultName()); // no "port" line: a new port's name
        QCOMPARE(r->IP, QStringLiteral("127.0.0.1"));
        // Keys missing from the file keep the port's defaults: the receive port keeps port 15005
        // and the send port keeps its default IP.
        QCOMPARE(r->Port, QStringLiteral("15005"));
        QCOMPARE(s->IP, QStringLiteral("192.168.2.7"));
        QCOMPARE(s->Port, QStringLiteral("4000"));
    }
};

// The test needs no widgets, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TstPorts)
#include "tst_ports.moc"
