// TCP client port against a real QTcpServer on 127.0.0.1 that plays the device: commands in any
// pieces, sending while the device streams, the device closing, connect failures that name the
// port and the reason, host names, and project files with and without the new set.
#include "ports/uComPort.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "support/PortTestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The device: a TCP server on 127.0.0.1 with one client, driven from the test's event loop.
class TDevice {
public:
    TDevice() { Server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return Server.serverPort(); }
    // Waits for the port to connect.
    bool Accept() {
        if (!Peer && !Server.waitForNewConnection(5000)) return false;
        if (!Peer) Peer.reset(Server.nextPendingConnection());
        return Peer != nullptr;
    }
    void Write(const QByteArray& B) {
        Peer->write(B);
        while (Peer->bytesToWrite() > 0 && Peer->waitForBytesWritten(1000)) {
        }
    }
    // What the port sent so far.
    QByteArray Received() {
        while (Peer->waitForReadyRead(20)) {
        }
        Got += Peer->readAll();
        return Got;
    }
    void Close() {
        Peer->disconnectFromHost();
        if (Peer->state() != QAbstractSocket::UnconnectedState) Peer->waitForDisconnected(1000);
    }

    QTcpServer Server;
    std::unique_ptr<QTcpSocket> Peer;
    QByteArray Got;
};

// A port number on 127.0.0.1 where nothing listens.
quint16 ClosedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TstTcpPort : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    TRecordingSink sink;
    int sentinel = 0;

    TTCPClient* newClient(quint16 Port) {
        auto* p = new TTCPClient;
        p->IP = QStringLiteral("127.0.0.1");
        p->Port = QString::number(Port);
        return p;
    }
    // Sends a closing command and waits until the monitor has listed it, so everything sent
    // before it has been framed.
    void flush(TDevice& D) {
        const std::string s = "#999F" + std::to_string(++sentinel) + ";";
        D.Write(QByteArray::fromStdString(s));
        QTRY_VERIFY(sink.HasCommand(s));
    }
    // The sets in start-up order; without the TCP set the reader is one that knows only the
    // three older port kinds.
    static void registerSets(bool WithTcp) {
        TFileLoad::ClearSets();
        TComPort::FLInit();
        TUDPRecv::FLInit();
        TUDPSend::FLInit();
        if (WithTcp) TTCPClient::FLInit();
    }
    static QByteArray fixture(const char* Name) {
        QFile f(QStringLiteral(FIXTURES "/") + QLatin1String(Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QByteArray saved() {
        QTemporaryDir dir;
        TFileLoad::ProjectFileName = dir.filePath("p.mdrx");
        if (!TProjectFile::Write()) return {};
        QFile f(TFileLoad::ProjectFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList kinds() {
        QStringList r;
        for (TMXPort* p : TMXPort::PortList())
            r << QString::fromStdString(p->MXFileLoadSet->Name);
        return r;
    }
    std::uint64_t decoded() {
        TDecodeGuard g(*Terminal);
        return Terminal->DecodedCommands;
    }

private slots:
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        Terminal->Monitor = &sink;
        sink.Clear();
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    void initTestCase() { registerSets(true); }

    void pieces_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArrayList>("commands"); // as listed on the terminal page
        QTest::addColumn<QByteArrayList>("values");   // "ch=number" or "ch:text"

        const QByteArray a251(251, 'a');
        QTest::newRow("split in two")
            << QByteArrayList{"#1F", "1;"} << QByteArrayList{"#1F1;"} << QByteArrayList{"1=1"};
        QTest::newRow("byte by byte") << QByteArrayList{"#", "2", "F", "2", ",", "5", ";"}
                                      << QByteArrayList{"#2F2,5;"} << QByteArrayList{"2=2.5"};
        QTest::newRow("many in one, garbage between")
            << QByteArrayList{"xx#3F3;yy#4SHal", "lo Welt;#5F-1e2;z"}
            << QByteArrayList{"#3F3;", "#4SHallo Welt;", "#5F-1e2;"}
            << QByteArrayList{"3=3", "4:Hallo Welt", "5=-100"};
        QTest::newRow("control characters")
            << QByteArrayList{"#6Sa\r\n", "b\x01;"} << QByteArrayList{"#6Sa  b ;"}
            << QByteArrayList{"6:a  b "};
        QTest::newRow("inner hash") << QByteArrayList{"#7F1#8F2;"} << QByteArrayList{"#7F1#8F2;"}
                                    << QByteArrayList{"7=0", "8=0"};
        QTest::newRow("256 is cut and rejected, the next one counts")
            << QByteArrayList{"#10S" + a251.left(100), a251.mid(100) + ";#11F1;"}
            << QByteArrayList{"#10S" + a251, "#11F1;"} << QByteArrayList{"10:", "11=1"};
    }
    void pieces() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QByteArrayList, commands);
        QFETCH(QByteArrayList, values);
        TDevice dev;
        newClient(dev.Port());
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        QByteArray all;
        for (const QByteArray& p : pieces) {
            dev.Write(p);
            all += p;
            QTest::qWait(20); // each piece on its own read
        }
        flush(dev);
        std::vector<std::string> want;
        for (const QByteArray& c : commands)
            want.push_back(Str(c));
        want.push_back("#999F" + std::to_string(sentinel) + ";");
        QCOMPARE(sink.Commands(), want);
        QCOMPARE(sink.Chars(), Mapped(all) + want.back());
        for (const QByteArray& v : values) {
            const qsizetype at = v.indexOf(v.contains('=') ? '=' : ':');
            const int ch = v.left(at).toInt();
            if (v.at(at) == '=')
                QCOMPARE(ChannelValue(ch), v.mid(at + 1).toDouble());
            else
                QCOMPARE(ChannelText(ch), Str(v.mid(at + 1)));
        }
    }

    // A device streaming flat out while buttons send: every command sent arrives whole and in
    // order, and no received command is lost or doubled around the sends.
    void sendWhileReceiving() {
        TDevice dev;
        newClient(dev.Port());
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        constexpr int Bursts = 200, PerBurst = 100;
        QByteArray expected;
        for (int b = 0; b < Bursts; ++b) {
            QByteArray burst;
            for (int i = 0; i < PerBurst; ++i)
                burst += "#5F" + QByteArray::number(b * PerBurst + i) + ";";
            dev.Write(burst);
            const std::string out = "#20S Sendung " + std::to_string(b) + ";";
            Terminal->Send(out);
            expected += QByteArray::fromStdString(out);
        }
        flush(dev);
        QCOMPARE(decoded(), std::uint64_t(Bursts * PerBurst + 1));
        QCOMPARE(ChannelValue(5), double(Bursts * PerBurst - 1));
        QTRY_COMPARE(dev.Received(), expected);
    }

    // The device ends the connection: what it sent before counts, the user is told once naming
    // the port, and the engine disconnects every port as for a vanished serial device.
    void deviceCloses() {
        TDevice dev;
        auto* udp = new TUDPRecv;
        udp->IP = QStringLiteral("127.0.0.1");
        udp->Port = QStringLiteral("0");
        auto* tcp = newClient(dev.Port());
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        dev.Write("#1F7;#2F");
        dev.Close();
        QTRY_VERIFY(!Terminal->Connected);
        QCOMPARE(ChannelValue(1), 7.0);
        QCOMPARE(ChannelValue(2), 0.0); // the half command is dropped
        QVERIFY(!tcp->Connected && !tcp->ReceiveThread);
        QVERIFY(!udp->Connected && !udp->ReceiveThread);
        QTRY_COMPARE(messages.count(), 1);
        QTest::qWait(50);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("TCP-Client „127.0.0.1:%1“: Verbindung vom Gerät beendet.")
                     .arg(dev.Port()));
        // And a new connect works once the device is back.
        QVERIFY(Terminal->Connect());
        dev.Peer.reset();
        QVERIFY(dev.Accept());
        dev.Write("#1F8;");
        QTRY_COMPARE(ChannelValue(1), 8.0);
    }

    // Reconnect on: only this port waits for the device, the others go on without a message,
    // and the port picks up by itself when the device is back.
    void deviceClosesWithReconnect() {
        TDevice dev;
        auto* udp = new TUDPRecv;
        udp->IP = QStringLiteral("127.0.0.1");
        udp->Port = QStringLiteral("0");
        auto* tcp = newClient(dev.Port());
        tcp->AutoReconnect = true;
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        dev.Write("#1F7;#2F");
        dev.Close();
        QTRY_VERIFY(tcp->IsWaiting());
        QVERIFY(tcp->LinkNote().startsWith("wartet auf Gerät (Verbindung verloren um "));
        SendDatagram(udp->LocalPort(), "#3F3;");
        QTRY_COMPARE(ChannelValue(3), 3.0);
        QTest::qWait(50);
        QVERIFY(Terminal->Connected && udp->Connected && tcp->Connected);
        QCOMPARE(ChannelValue(1), 7.0);
        Terminal->Send("#21F0;"); // no device: dropped, not sent late

        dev.Peer.reset();
        QVERIFY(dev.Accept());
        dev.Write("2;#1F8;"); // "2;" does not complete the fragment from before the loss
        QTRY_COMPARE(ChannelValue(1), 8.0);
        QCOMPARE(ChannelValue(2), 0.0);
        QVERIFY(!tcp->IsWaiting());
        QVERIFY(tcp->LinkNote().startsWith("Verbindung verloren um "));
        QVERIFY(tcp->LinkNote().contains(", wieder da um "));
        Terminal->Send("#20F1;");
        QTRY_COMPARE(dev.Received(), QByteArray("#20F1;"));
        QCOMPARE(messages.count(), 0);
        // Disconnecting while it waits ends at once.
        dev.Close();
        QTRY_VERIFY(tcp->IsWaiting());
        Terminal->Disconnect();
        QVERIFY(!tcp->ReceiveThread);
    }

    void connectFails_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        const QString closed = QString::number(ClosedPort());
        QTest::newRow("nothing listens")
            << "127.0.0.1" << closed
            << "TCP-Client „127.0.0.1:" + closed +
                   "“: Verbindung abgelehnt (auf diesem Port wartet kein Server).";
        QTest::newRow("port 0") << "127.0.0.1"
                                << "0"
                                << "TCP-Client „127.0.0.1:0“: ungültiger Port (1 bis 65535).";
        QTest::newRow("port text") << "127.0.0.1"
                                   << "80a"
                                   << "TCP-Client „127.0.0.1:80a“: ungültiger Port (1 bis 65535).";
        QTest::newRow("no address") << " "
                                    << "15005"
                                    << "TCP-Client „:15005“: keine Adresse angegeben.";
    }
    // The whole connect fails as with any port, and the user learns which port and why.
    void connectFails() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, message);
        TDevice dev; // a second port that would open
        auto* first = newClient(dev.Port());
        auto* bad = new TTCPClient;
        bad->IP = ip;
        bad->Port = port;
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(!Terminal->Connect());
        QVERIFY(!first->Connected && !first->ReceiveThread);
        QVERIFY(!bad->Connected && !bad->ReceiveThread);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("Verbinden fehlgeschlagen.\n") + message);
        QCOMPARE(bad->LastFailure, message);
        QCOMPARE(bad->ConnectError, message);
    }

    void hostName() {
        TDevice dev;
        auto* p = newClient(dev.Port());
        p->IP = QStringLiteral(" localhost ");
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        QCOMPARE(dev.Peer->peerAddress(), QHostAddress(QHostAddress::LocalHost));
        dev.Write("#3F3,5;");
        QTRY_COMPARE(ChannelValue(3), 3.5);
    }

    // A project without the new set opens and saves exactly as before; one with it still opens
    // in a reader that knows only the older kinds, which skips the TCP sets. "reconnect" is
    // written only when on: a file that has "reconnect false" reads and saves without it, and
    // what is saved reads back and saves byte for byte the same.
    void projectFiles() {
        const QByteArray before = fixture("ports-three-kinds.mdrx");
        const QByteArray with = fixture("ports-tcp.mdrx");
        const QByteArray written = fixture("ports-tcp-saved.mdrx");
        QVERIFY(!before.isEmpty() && !with.isEmpty() && !written.isEmpty());
        QVERIFY(with.contains("reconnect false") && !written.contains("reconnect false"));

        TProjectFile::Read(before);
        QCOMPARE(kinds(), QStringList({"MXCOMPORT", "MXUDPRECV", "MXUDPSEND"}));
        QCOMPARE(saved(), before);
        TMXPort::DeleteAll();

        TProjectFile::Read(with);
        QCOMPARE(kinds(), QStringList({"MXCOMPORT", "MXTCPCLIENT", "MXUDPSEND", "MXTCPCLIENT"}));
        auto* a = dynamic_cast<TTCPClient*>(TMXPort::PortList()[1]);
        auto* b = dynamic_cast<TTCPClient*>(TMXPort::PortList()[3]);
        QVERIFY(a && b);
        QCOMPARE(a->IP, QStringLiteral("esp32.local"));
        QCOMPARE(a->Port, QStringLiteral("23"));
        QCOMPARE(b->Port, QStringLiteral("2000"));
        QVERIFY(a->AutoReconnect && !b->AutoReconnect);
        QCOMPARE(saved(), written);
        TMXPort::DeleteAll();

        TProjectFile::Read(written);
        QCOMPARE(kinds(), QStringList({"MXCOMPORT", "MXTCPCLIENT", "MXUDPSEND", "MXTCPCLIENT"}));
        QVERIFY(dynamic_cast<TTCPClient*>(TMXPort::PortList()[1])->AutoReconnect);
        QVERIFY(!dynamic_cast<TTCPClient*>(TMXPort::PortList()[3])->AutoReconnect);
        QCOMPARE(saved(), written);
        TMXPort::DeleteAll();

        registerSets(false);
        TProjectFile::Read(with);
        QCOMPARE(kinds(), QStringList({"MXCOMPORT", "MXUDPSEND"}));
        QCOMPARE(dynamic_cast<TUDPSend*>(TMXPort::PortList()[1])->Port, QStringLiteral("15006"));
        TMXPort::DeleteAll();
        registerSets(true);
    }

    // Disconnecting while the device streams ends the thread and closes the connection.
    // An idle connection sleeps until bytes, a send or the stop come: a quiet spell does not
    // wake the thread, a send goes out at once, the device's next command is read at once, and
    // a disconnect ends the sleeping thread.
    void quietConnectionSleepsUntilWoken() {
        TDevice dev;
        auto* p = newClient(dev.Port());
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        dev.Write("#5F1;");
        QTRY_COMPARE(ChannelValue(5), 1.0);
        const QString tid = ThreadNamed(QStringLiteral("mx-tcp-recv"));
        QVERIFY(!tid.isEmpty());
        QTest::qWait(20); // back in its sleep after the command, as a rule
        const qint64 before = Sleeps(tid);
        QVERIFY(before >= 0);
        QTest::qWait(1000); // a hundred waits at a 10 ms time-out
        // At most the one sleep it may not have begun yet when counted.
        const qint64 slept = Sleeps(tid) - before;
        QVERIFY2(slept <= 1, qPrintable(QString::number(slept)));
        Terminal->Send("#20F1;");
        QTRY_COMPARE(dev.Received(), QByteArray("#20F1;"));
        dev.Write("#5F2;");
        QTRY_COMPARE(ChannelValue(5), 2.0);
        Terminal->Disconnect();
        QVERIFY(!p->ReceiveThread);
        QTRY_COMPARE(dev.Peer->state(), QAbstractSocket::UnconnectedState);
    }

    void disconnectWhileStreaming() {
        TDevice dev;
        auto* p = newClient(dev.Port());
        QVERIFY(Terminal->Connect());
        QVERIFY(dev.Accept());
        QByteArray burst;
        for (int i = 0; i < 2000; ++i)
            burst += "#5F1;";
        dev.Write(burst);
        Terminal->Disconnect();
        QVERIFY(!p->ReceiveThread);
        QTRY_COMPARE(dev.Peer->state(), QAbstractSocket::UnconnectedState);
        // Sending while disconnected does nothing.
        Terminal->Send("#1F1;");
        QCOMPARE(dev.Received(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TstTcpPort)
#include "tst_tcpport.moc"
