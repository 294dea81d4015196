// TCP client against devices that fail without saying so, on 127.0.0.1 and without root: a
// device that vanishes without closing (a socket filter drops what reaches its end) is noticed
// and takes the loss path; a device that does not answer the connect (a listener with a full
// queue) leaves the window free, shows "verbindet …", and "Trennen" ends it at once.
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "support/PortTestSupport.h"
#include "support/TcpTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

class TstTcpLink : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    int savedLimit = 0;
    int savedTimeout = 0;

    static TTCPClient* newClient(quint16 Port, bool Reconnect) {
        auto* p = new TTCPClient;
        p->IP = QStringLiteral("127.0.0.1");
        p->Port = QString::number(Port);
        p->AutoReconnect = Reconnect;
        return p;
    }
    static TUDPRecv* newUdp() {
        auto* u = new TUDPRecv;
        u->IP = QStringLiteral("127.0.0.1");
        u->Port = QStringLiteral("0");
        return u;
    }
    static QString caption(quint16 Port) {
        return QStringLiteral("TCP-Client „127.0.0.1:%1“").arg(Port);
    }

private slots:
    void initTestCase() {
        savedLimit = TTCPThread::SilenceLimit;
        savedTimeout = TTCPThread::ConnectTimeout;
        // 2 s instead of the program's 10 s keeps the test short; bench_tcp_ingest measures
        // the real figure.
        TTCPThread::SilenceLimit = 2000;
    }
    void cleanupTestCase() {
        TTCPThread::SilenceLimit = savedLimit;
        TTCPThread::ConnectTimeout = savedTimeout;
    }
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
        TTCPThread::ConnectTimeout = savedTimeout;
    }

    void silentDevice_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<bool>("sends");
        QTest::newRow("quiet") << false << false;
        QTest::newRow("a send goes unanswered") << false << true;
        QTest::newRow("quiet, reconnect") << true << false;
        QTest::newRow("a send goes unanswered, reconnect") << true << true;
    }
    // The device vanishes without a FIN: without reconnect the user is told once and every port
    // closes; with it the port waits for the device while the others go on, and connects anew.
    void silentDevice() {
        QFETCH(bool, reconnect);
        QFETCH(bool, sends);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto* udp = newUdp();
        auto* tcp = newClient(server.serverPort(), reconnect);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        peer->write("#1F7;");
        QVERIFY(peer->waitForBytesWritten(1000));
        QTRY_COMPARE(ChannelValue(1), 7.0);

        QVERIFY(Silence(int(peer->socketDescriptor())));
        if (sends) Terminal->Send("#20F1;");
        if (!reconnect) {
            QTRY_VERIFY_WITH_TIMEOUT(!Terminal->Connected, 20000);
            QVERIFY(!tcp->ReceiveThread && !udp->ReceiveThread);
            QTRY_COMPARE(messages.count(), 1);
            QCOMPARE(messages.at(0).at(0).toString(),
                     caption(server.serverPort()) +
                         QStringLiteral(": Gerät antwortet nicht mehr (2 s ohne Antwort)."));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(tcp->IsWaiting(), 20000);
        QVERIFY(!tcp->IsConnecting());
        QVERIFY(tcp->LinkNote().startsWith("wartet auf Gerät (Verbindung verloren um "));
        SendDatagram(udp->LocalPort(), "#3F3;");
        QTRY_COMPARE(ChannelValue(3), 3.0);
        QVERIFY(Terminal->Connected && tcp->Connected && udp->Connected);
        // The device is back: a new connection, and its values flow.
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> again(server.nextPendingConnection());
        again->write("#1F8;");
        QVERIFY(again->waitForBytesWritten(1000));
        QTRY_COMPARE(ChannelValue(1), 8.0);
        QVERIFY(!tcp->IsWaiting());
        QCOMPARE(tcp->Health.Read().Reconnects, std::uint64_t(1));
        QCOMPARE(messages.count(), 0);
    }

    // A device that is alive but has nothing to say answers the probes: it stays connected
    // well past the limit and its next command arrives.
    void quietDeviceStays() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        newClient(server.serverPort(), false);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QTest::qWait(TTCPThread::SilenceLimit * 5 / 2);
        QVERIFY(Terminal->Connected);
        peer->write("#1F9;");
        QVERIFY(peer->waitForBytesWritten(1000));
        QTRY_COMPARE(ChannelValue(1), 9.0);
        QCOMPARE(messages.count(), 0);
    }

    // "Verbinden" to a device that does not answer returns at once: the port says "verbindet …",
    // the other ports run meanwhile, and "Trennen" ends the connect at once without a message.
    void noAnswerThenTrennen() {
        TFullListener device;
        QVERIFY(device.Ok());
        auto* udp = newUdp();
        auto* tcp = newClient(device.Port, false);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(Terminal->Connect());
        const qint64 connectMs = clock.elapsed();
        QVERIFY(tcp->IsConnecting() && tcp->IsWaiting());
        QCOMPARE(tcp->LinkNote(), QStringLiteral("verbindet …"));
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("verbindet …"));
        SendDatagram(udp->LocalPort(), "#3F3;");
        QTRY_COMPARE(ChannelValue(3), 3.0);
        QVERIFY(tcp->IsConnecting());
        clock.restart();
        Terminal->Disconnect();
        const qint64 disconnectMs = clock.elapsed();
        QVERIFY(!tcp->ReceiveThread && !tcp->Connected);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
        QTest::qWait(50);
        QCOMPARE(messages.count(), 0);
        qInfo("Verbinden took %lld ms, Trennen %lld ms", connectMs, disconnectMs);
        // Generous bounds (the connect time-out is 3 s): the figures are for the benchmark.
        QVERIFY2(connectMs < 1500, qPrintable(QString::number(connectMs)));
        QVERIFY2(disconnectMs < 1500, qPrintable(QString::number(disconnectMs)));
    }

    // The device answers late: the connection comes up by itself, the status turns to
    // "Verbunden", and a send made while it connected was dropped and counted, not sent late.
    void lateAnswer() {
        TFullListener device;
        QVERIFY(device.Ok());
        auto* tcp = newClient(device.Port, false);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("verbindet …"));
        Terminal->Send("#20F1;");
        const int filler = device.Accept(1000); // room for the port's next SYN
        QVERIFY(filler >= 0);
        ::close(filler);
        const int fd = device.Accept(5000);
        QVERIFY(fd >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!tcp->IsConnecting(), 5000);
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));
        QCOMPARE(tcp->LinkNote(), QString());
        QVERIFY(::write(fd, "#1F5;", 5) == 5);
        QTRY_COMPARE(ChannelValue(1), 5.0);
        Terminal->Send("#21F2;");
        QByteArray got;
        pollfd p{fd, POLLIN, 0};
        while (!got.contains(';') && ::poll(&p, 1, 5000) > 0) {
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
        }
        QCOMPARE(got, QByteArray("#21F2;"));
        QCOMPARE(tcp->Health.Read().SendErrors, std::uint64_t(1));
        ::close(fd);
    }

    void noAnswerInTime_data() {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("reconnect off") << false;
        QTest::newRow("reconnect on") << true;
    }
    // No answer within the connect time-out: "Verbinden" fails as a whole, later, with the same
    // message as a failure at once (a port that was never open does not wait for its device).
    void noAnswerInTime() {
        QFETCH(bool, reconnect);
        TTCPThread::ConnectTimeout = 500;
        TFullListener device;
        QVERIFY(device.Ok());
        auto* udp = newUdp();
        auto* tcp = newClient(device.Port, reconnect);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QTRY_VERIFY_WITH_TIMEOUT(!Terminal->Connected, 10000);
        QVERIFY(!tcp->ReceiveThread && !udp->ReceiveThread);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
        const QString why =
            caption(device.Port) + QStringLiteral(": keine Antwort (Zeitüberschreitung).");
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(),
                 QStringLiteral("Verbinden fehlgeschlagen.\n") + why);
        QCOMPARE(tcp->LastFailure, why);
    }
};

QTEST_GUILESS_MAIN(TstTcpLink)
#include "tst_tcplink.moc"
