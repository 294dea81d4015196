// UDP receive and send ports against real sockets on 127.0.0.1.
#include "ports/uUDPPort.h"
#include "support/PortTestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class TstUdpPort : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    TRecordingSink sink;
    int sentinel = 0;

    TUDPRecv* newRecv() {
        auto* p = new TUDPRecv;
        p->IP = QStringLiteral("127.0.0.1");
        p->Port = QStringLiteral("0");
        return p;
    }
    // Sends a closing command and waits until the monitor has listed it and shown its datagram
    // whole, so everything sent before it has been framed. The receive thread closes a
    // datagram's raw view with a backslash after listing its commands: the command alone may
    // come first.
    void flush(quint16 port) {
        const std::string s = "#999F" + std::to_string(++sentinel) + ";";
        SendDatagram(port, QByteArray::fromStdString(s));
        QTRY_VERIFY(sink.HasCommand(s));
        QTRY_VERIFY(sink.Chars().ends_with(s + "\\"));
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

    void framing_data() {
        QTest::addColumn<QByteArrayList>("datagrams");
        QTest::addColumn<QByteArrayList>("commands"); // as listed on the terminal page
        QTest::addColumn<QByteArrayList>("values");   // "ch=number" or "ch:text"

        const QByteArray a250(250, 'a');
        static const char Mixed[] = "#7S\x01"
                                    "a\nb;#8S\0x;#9S\xe4\xff;";
        QByteArray big(65000, 'x');
        big.append("#12F12;");
        QTest::newRow("two in one")
            << QByteArrayList{"#1F1;#2F2;"} << QByteArrayList{"#1F1;", "#2F2;"}
            << QByteArrayList{"1=1", "2=2"};
        QTest::newRow("never spans datagrams")
            << QByteArrayList{"#3F", "3;"} << QByteArrayList{} << QByteArrayList{"3=0"};
        QTest::newRow("garbage between")
            << QByteArrayList{"xx#4F4;yy#zz;#5F5;q"} << QByteArrayList{"#4F4;", "#zz;", "#5F5;"}
            << QByteArrayList{"4=4", "5=5"};
        QTest::newRow("no semicolon")
            << QByteArrayList{"#6F6", "#6F"} << QByteArrayList{} << QByteArrayList{"6=0"};
        QTest::newRow("inner hash") << QByteArrayList{"#5F1#6F2;"} << QByteArrayList{"#5F1#6F2;"}
                                    << QByteArrayList{"5=0", "6=0"};
        QTest::newRow("control, NUL, 8-bit") << QByteArrayList{QByteArray(Mixed, sizeof Mixed - 1)}
                                             << QByteArrayList{"#7S a b;", "#8S x;", "#9S\xe4\xff;"}
                                             << QByteArrayList{"7: a b", "8: x", "9:\xe4\xff"};
        QTest::newRow("exactly 255")
            << QByteArrayList{"#10S" + a250 + ";"} << QByteArrayList{"#10S" + a250 + ";"}
            << QByteArrayList{"10:" + a250};
        QTest::newRow("256 is cut and rejected")
            << QByteArrayList{"#11S" + a250 + "a;#13F13;"}
            << QByteArrayList{"#11S" + a250 + "a", "#13F13;"} << QByteArrayList{"11:", "13=13"};
        QTest::newRow("64 KiB datagram")
            << QByteArrayList{big} << QByteArrayList{"#12F12;"} << QByteArrayList{"12=12"};
        QTest::newRow("64 KiB without end") << QByteArrayList{"#14F1" + QByteArray(65000, '1')}
                                            << QByteArrayList{} << QByteArrayList{"14=0"};
    }
    void framing() {
        QFETCH(QByteArrayList, datagrams);
        QFETCH(QByteArrayList, commands);
        QFETCH(QByteArrayList, values);

        TUDPRecv* p = newRecv();
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());
        const quint16 port = p->LocalPort();
        QVERIFY(port != 0);
        for (const QByteArray& d : datagrams)
            SendDatagram(port, d);
        flush(port);

        std::vector<std::string> got = sink.Commands();
        got.pop_back(); // the closing command
        std::vector<std::string> want;
        for (const QByteArray& c : commands)
            want.push_back(Str(c));
        QCOMPARE(got, want);

        // Every byte is shown, mapped, and each datagram ends with a backslash.
        std::string chars;
        for (const QByteArray& d : datagrams)
            chars += Mapped(d) + "\\";
        chars += "#999F" + std::to_string(sentinel) + ";\\";
        QCOMPARE(sink.Chars(), chars);

        for (const QByteArray& v : values) {
            const qsizetype eq = v.indexOf('='), colon = v.indexOf(':');
            if (eq > 0 && (colon < 0 || eq < colon))
                QCOMPARE(ChannelValue(v.left(eq).toInt()), v.mid(eq + 1).toDouble());
            else
                QCOMPARE(ChannelText(v.left(colon).toInt()), Str(v.mid(colon + 1)));
        }
    }

    void unmonitoredPortDecodesQuietly() {
        TUDPRecv* p = newRecv();
        QVERIFY(Terminal->Connect());
        SendDatagram(p->LocalPort(), "#1F1;#2F2;");
        QTRY_COMPARE(ChannelValue(2), 2.0);
        QCOMPARE(ChannelValue(1), 1.0);
        QVERIFY(sink.Chars().empty());
        QVERIFY(sink.Commands().empty());
    }

    void refusedBind_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::newRow("bad address") << "300.1.1.1"
                                     << "15005";
        QTest::newRow("name that does not resolve") << "abc.invalid"
                                                    << "15005";
        QTest::newRow("empty address") << ""
                                       << "15005";
        QTest::newRow("port abc") << "127.0.0.1"
                                  << "abc";
        QTest::newRow("negative port") << "127.0.0.1"
                                       << "-5";
        QTest::newRow("port too large") << "127.0.0.1"
                                        << "70000";
        QTest::newRow("address the host lacks") << "203.0.113.7"
                                                << "0";
    }
    void refusedBind() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        auto* p = new TUDPRecv;
        p->IP = ip;
        p->Port = port;
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(!Terminal->Connect());
        QVERIFY(!p->Connected);
        QVERIFY(!p->ReceiveThread); // nothing left running
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
    }

    void portInUseIsRefused() {
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        auto* p = new TUDPRecv;
        p->IP = QStringLiteral("127.0.0.1");
        p->Port = QString::number(other.localPort());
        QVERIFY(!Terminal->Connect());
        QVERIFY(!p->ReceiveThread);
    }

    void nothingReadBeforeStart() {
        TUDPRecv* p = newRecv();
        p->Connect();
        QVERIFY(p->Connected);
        SendDatagram(p->LocalPort(), "#1F5;");
        QTest::qWait(150);
        QCOMPARE(ChannelValue(1), 0.0); // bound, but the thread waits for StartReceiving
        p->StartReceiving();
        QTRY_COMPARE(ChannelValue(1), 5.0); // the queued datagram is read then
        p->Disconnect();
    }

    void disconnectDuringFlood() {
        TUDPRecv* p = newRecv();
        QVERIFY(Terminal->Connect());
        const quint16 port = p->LocalPort();

        std::atomic<bool> stop{false};
        std::thread flood([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            for (int i = 1; !stop.load(); ++i) {
                const std::string s = "#1F" + std::to_string(i) + ";";
                ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            ::close(fd);
        });
        QTRY_VERIFY(ChannelValue(1) > 1000); // the flood is being read
        const auto t0 = std::chrono::steady_clock::now();
        Terminal->Disconnect();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        stop = true;
        flood.join();
        // A receive loop that ignores the stop request while data keeps coming never returns
        // here; the bound only guards against that hang, it is not a speed target.
        QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
        QVERIFY(!p->ReceiveThread);
        QCOMPARE(p->LocalPort(), quint16(0));
        QUdpSocket again; // the socket is really closed: the port can be bound exclusively
        QVERIFY(again.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    }

    // Between datagrams the receive thread sleeps until the next one or the stop comes: a long
    // quiet spell does not wake it, the next datagram is read at once, and a disconnect ends
    // the sleeping thread at once.
    void quietSpellSleepsUntilDatagramOrStop() {
        const int saved = TUDPRecvThread::IdleTimeout;
        TUDPRecvThread::IdleTimeout = 600000; // nothing may wait for the safety time-out
        auto restore = qScopeGuard([saved] { TUDPRecvThread::IdleTimeout = saved; });
        TUDPRecv* p = newRecv();
        QVERIFY(Terminal->Connect());
        const quint16 port = p->LocalPort();
        SendDatagram(port, "#1F1;");
        QTRY_COMPARE(ChannelValue(1), 1.0);
        const QString tid = ThreadNamed(QStringLiteral("mx-udp-recv"));
        QVERIFY(!tid.isEmpty());
        QTest::qWait(20); // back in its sleep after the datagram, as a rule
        const qint64 before = Sleeps(tid);
        QVERIFY(before >= 0);
        QTest::qWait(1500); // fifteen waits at a 100 ms time-out
        // At most the one sleep it may not have begun yet when counted.
        const qint64 slept = Sleeps(tid) - before;
        QVERIFY2(slept <= 1, qPrintable(QString::number(slept)));
        SendDatagram(port, "#1F2;");
        QTRY_COMPARE(ChannelValue(1), 2.0);
        QTest::qWait(200);
        QElapsedTimer t;
        t.start();
        Terminal->Disconnect();
        // A stop that does not wake the sleeping thread never returns here; the bound only
        // guards against that hang, it is not a speed target.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!p->ReceiveThread);
        QTRY_VERIFY(ThreadNamed(QStringLiteral("mx-udp-recv")).isEmpty());
    }

    // A dense paced stream (10 000 datagrams/s) is read in gathered batches: the thread goes to
    // sleep far less often than once a datagram, loses none, keeps their order and holds none
    // back once the stream ends; a disconnect then ends it at once.
    void pacedStreamIsReadInBatches() {
        constexpr int Count = 2000;
        constexpr auto Gap = std::chrono::microseconds(100);
        const int saved = TUDPRecvThread::IdleTimeout;
        TUDPRecvThread::IdleTimeout = 600000; // nothing may wait for the safety time-out
        auto restore = qScopeGuard([saved] { TUDPRecvThread::IdleTimeout = saved; });
        TUDPRecv* p = newRecv();
        QVERIFY(Terminal->Connect());
        const quint16 port = p->LocalPort();
        const QString tid = ThreadNamed(QStringLiteral("mx-udp-recv"));
        QVERIFY(!tid.isEmpty());
        QTest::qWait(20); // asleep before the stream, as a rule
        const qint64 before = Sleeps(tid);
        QVERIFY(before >= 0);

        std::thread sender([port, Gap] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 1; i <= Count; ++i) {
                while (std::chrono::steady_clock::now() < t0 + i * Gap) {
                }
                const std::string s = "#1F" + std::to_string(i) + ";";
                ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            ::close(fd);
        });
        sender.join();
        // The health counters, not the channel table: its lock would make the thread wait.
        QTRY_COMPARE(p->Health.Read().Decoded, std::uint64_t(Count));
        const qint64 slept = Sleeps(tid) - before;
        QCOMPARE(p->Health.Read().Datagrams, std::uint64_t(Count));
        QCOMPARE(ChannelValue(1), double(Count)); // the last one came last
        // One sleep per datagram is what a loop that waits for each one costs.
        QVERIFY2(slept < Count / 2, qPrintable(QString::number(slept)));

        QElapsedTimer t;
        t.start();
        Terminal->Disconnect();
        // A stop that does not wake the sleeping thread never returns here; the bound only
        // guards against that hang, it is not a speed target.
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!p->ReceiveThread);
    }

    void sendPortSendsOneDatagram() {
        QUdpSocket device;
        QVERIFY(device.bind(QHostAddress::LocalHost, 0));
        TUDPRecv* recv = newRecv();
        auto* send = new TUDPSend;
        send->IP = QStringLiteral("127.0.0.1");
        send->Port = QString::number(device.localPort());
        TMXPort::SetMonitored(1);

        Terminal->Send("#7F1;"); // disconnected: nothing leaves
        QVERIFY(Terminal->Connect());
        Terminal->Send("#7F1;");
        Terminal->Send("#25STest;");
        QTRY_VERIFY(device.hasPendingDatagrams());
        QByteArrayList all;
        while (all.size() < 2 && device.waitForReadyRead(1000))
            while (device.hasPendingDatagrams()) {
                QByteArray d(int(device.pendingDatagramSize()), 0);
                device.readDatagram(d.data(), d.size());
                all << d;
            }
        QCOMPARE(all, (QByteArrayList{"#7F1;", "#25STest;"}));
        // The receive port did not feed it back.
        flush(recv->LocalPort());
        QCOMPARE(ChannelValue(7), 0.0);
        QVERIFY(ChannelText(25).empty());
    }

    void sendPortRefusesBadTarget_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::newRow("bad address") << "1.2.3"
                                     << "15005";
        QTest::newRow("port abc") << "127.0.0.1"
                                  << "abc";
        QTest::newRow("port zero") << "127.0.0.1"
                                   << "0";
    }
    void sendPortRefusesBadTarget() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        auto* s = new TUDPSend;
        s->IP = ip;
        s->Port = port;
        QVERIFY(!Terminal->Connect());
        QVERIFY(!s->Socket);
    }

    void defaults() {
        TUDPRecv r;
        TUDPSend s;
        QCOMPARE(r.IP, QStringLiteral("192.168.2.8"));
        QCOMPARE(r.Port, QStringLiteral("15005"));
        QCOMPARE(s.IP, QStringLiteral("192.168.2.7"));
        QCOMPARE(s.Port, QStringLiteral("15005"));
        QVERIFY(!r.Connected && !s.Connected && !r.Monitored && !s.Monitored);
    }
};

QTEST_GUILESS_MAIN(TstUdpPort)
#include "tst_udpport.moc"
