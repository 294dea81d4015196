// The engine's poll while connected: asleep while it has nothing to watch, however much arrives,
// woken at once by a port that fails or loses its device, and at its 10 ms pace while the
// terminal page monitors a port or a port waits for its device. The safety look is pushed out
// to a minute here, so only the ports' own wake-ups can pass these tests.
#include "ports/uComPort.h"
#include "ports/uUDPPort.h"
#include "support/PortTestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

class TestIdlePoll : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    int savedSafety = 0;

    static TUDPRecv* newUdp(bool Reconnect) {
        auto* u = new TUDPRecv;
        u->IP = QStringLiteral("127.0.0.1");
        u->Port = QStringLiteral("0");
        u->AutoReconnect = Reconnect;
        return u;
    }
    static TComPort* newSerial(const TPty& Pty, bool Reconnect) {
        auto* c = new TComPort;
        c->PortName = Pty.Name;
        c->AutoReconnect = Reconnect;
        return c;
    }
    static QString lastStatus(const QSignalSpy& Status) {
        return Status.isEmpty() ? QString() : Status.last().at(0).toString();
    }

private slots:
    void initTestCase() {
        savedSafety = TTerminal::SafetyPollInterval;
        TTerminal::SafetyPollInterval = 60000;
    }
    void cleanupTestCase() { TTerminal::SafetyPollInterval = savedSafety; }
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    // Connected to a serial device and a UDP port, with values arriving on both but nothing
    // monitored: no poll pass at all.
    void asleepWhileNothingToWatch() {
        TPty pty;
        QVERIFY(pty.Ok());
        newSerial(pty, false);
        auto* udp = newUdp(false);
        QSignalSpy polled(Terminal, &TTerminal::Polled);
        QVERIFY(Terminal->Connect());
        QVERIFY(Terminal->PollTimer->isActive());
        QVERIFY(!Terminal->PollBusy());
        QCOMPARE(Terminal->PollTimer->interval(), TTerminal::SafetyPollInterval);
        pty.Write("#5F12,3;");
        SendDatagram(udp->LocalPort(), "#6F4;");
        QTRY_COMPARE(ChannelValue(5), 12.3);
        QTRY_COMPARE(ChannelValue(6), 4.0);
        QTest::qWait(200); // twenty passes at the old pace
        QCOMPARE(polled.count(), 0);
        QVERIFY(Terminal->Connected);
    }

    // A device that goes away while connected (reconnect off) ends the connection at once,
    // although the next safety look is a minute away.
    void deviceGoneWakesThePoll() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* com = newSerial(pty, false);
        newUdp(false);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        QVERIFY(!Terminal->PollBusy());
        pty.CloseMaster();
        QTRY_VERIFY(!Terminal->Connected);
        QVERIFY(!com->Connected && !com->ReceiveThread);
        QVERIFY(!Terminal->PollTimer->isActive());
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), TComThread::ErrorText(com->PortName, 5));
    }

    // While the terminal page monitors a port the poll hands its characters over every 10 ms;
    // switched off, the poll sleeps again.
    void monitoringKeepsThePollAtPace() {
        auto* udp = newUdp(false);
        TRecordingSink sink;
        Terminal->Monitor.store(&sink);
        QSignalSpy polled(Terminal, &TTerminal::Polled);
        QVERIFY(Terminal->Connect());
        QVERIFY(!Terminal->PollBusy());
        TMXPort::SetMonitored(1);
        QTRY_VERIFY(Terminal->PollBusy());
        QCOMPARE(Terminal->PollTimer->interval(), int(TTerminal::PollInterval));
        SendDatagram(udp->LocalPort(), "#1F1;");
        QTRY_COMPARE(sink.Chars(), std::string("#1F1;\\"));
        QTRY_VERIFY(polled.count() >= 5);
        TMXPort::SetMonitored(0);
        QTRY_VERIFY(!Terminal->PollBusy());
        polled.clear();
        QTest::qWait(100);
        QCOMPARE(polled.count(), 0);
        Terminal->Monitor.store(nullptr);
    }

    // A port that loses its device and waits for it (reconnect on) is told in the status at
    // once and watched at the 10 ms pace until it is back; then the poll sleeps again.
    void waitingPortKeepsThePollAtPace() {
        auto* udp = newUdp(true);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy notes(Terminal, &TTerminal::LinkNoteChanged);
        QVERIFY(Terminal->Connect());
        QVERIFY(!Terminal->PollBusy());
        // The socket's descriptor suddenly leads to something that is no socket.
        qintptr fd = -1;
        QTRY_VERIFY((fd = udp->ReceiveThread->Descriptor.load()) >= 0); // reading now
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(null >= 0);
        QVERIFY(::dup2(null, int(fd)) == int(fd));
        ::close(null);
        // The quiet thread sleeps on the old socket until the next datagram shows the swap.
        SendDatagram(udp->LocalPort(), "#1F2;");
        QTRY_COMPARE(lastStatus(status), QStringLiteral("wartet auf Gerät"));
        QVERIFY(Terminal->PollBusy());
        QVERIFY(notes.last().at(0).toString().contains(QStringLiteral("wartet auf Gerät")));
        QTRY_VERIFY_WITH_TIMEOUT(!udp->IsWaiting(), 5000);
        QTRY_COMPARE(lastStatus(status), QStringLiteral("Verbunden"));
        QTRY_VERIFY(notes.last().at(0).toString().contains(QStringLiteral(", wieder da um ")));
        QVERIFY(!Terminal->PollBusy());
        QVERIFY(Terminal->Connected);
    }

    // A serial device that goes away with reconnect on: the port waits, and the engine says so
    // at once.
    void lostSerialDeviceIsToldAtOnce() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* com = newSerial(pty, true);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        QVERIFY(!Terminal->PollBusy());
        pty.CloseMaster();
        QTRY_COMPARE(lastStatus(status), QStringLiteral("wartet auf Gerät"));
        QVERIFY(com->IsWaiting());
        QVERIFY(Terminal->PollBusy());
        QVERIFY(Terminal->Connected);
    }
};

QTEST_GUILESS_MAIN(TestIdlePoll)
#include "tst_idlepoll.moc"
