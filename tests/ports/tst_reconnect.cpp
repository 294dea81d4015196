// Ports that reconnect by themselves: a serial device reached through its stable by-id name
// vanishes and comes back as another pseudo-terminal while a UDP port streams and recorders
// write; a plain device name finds its adapter again through the adapter's by-id link; a UDP
// receive socket that fails binds again; with reconnect off a vanished device still ends the
// whole connection; project files with and without the key, in both directions.
#include "formula/UInterpreter.h"
#include "formula/ULexer.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXFileRec.h"
#include "ports/uComPort.h"
#include "ports/uReconnect.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "support/PortTestSupport.h"
#include "support/TerminalUser.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

quint16 FreeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// The values of a recorder's file (number, value per line), headers left out.
QList<double> RecordedValues(const QString& Path) {
    QFile f(Path);
    QList<double> r;
    if (!f.open(QIODevice::ReadOnly)) return r;
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith("---")) continue;
        r << line.split(' ').last().toDouble();
    }
    return r;
}

QList<double> Count(int N) {
    QList<double> r;
    for (int i = 1; i <= N; ++i)
        r << i;
    return r;
}

// A device that sends "#<Channel>F<n>;" with n counting up, every Pause, over UDP to 127.0.0.1.
class TUdpDevice {
public:
    TUdpDevice(quint16 Port, int Channel, std::chrono::milliseconds Pause) {
        Thread = std::thread([this, Port, Channel, Pause] {
            QUdpSocket s;
            const QByteArray head = "#" + QByteArray::number(Channel) + "F";
            for (int i = 1; !Stop; ++i) {
                s.writeDatagram(head + QByteArray::number(i) + ";", QHostAddress::LocalHost, Port);
                Sent = i;
                std::this_thread::sleep_for(Pause);
            }
        });
    }
    ~TUdpDevice() { Finish(); }
    // Stops sending; returns how many values went out.
    int Finish() {
        Stop = true;
        if (Thread.joinable()) Thread.join();
        return Sent;
    }

private:
    std::atomic<bool> Stop{false};
    std::atomic<int> Sent{0};
    std::thread Thread;
};

} // namespace

class TstReconnect : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> parent;
    std::unique_ptr<TTerminal> term;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<QTemporaryDir> byId; // plays /dev/serial/by-id
    int serialValue = 0;

    QString path(const QString& Name) const { return tmp->filePath(Name); }

    TMXFileRec* newRecorder(const QString& Source, const QString& File) {
        auto* r = TMXFileRec::CreateObject();
        r->SetSource(Source);
        r->SetFileName(File);
        return r;
    }
    TUDPRecv* newUdp(const QString& Port, bool Reconnect) {
        auto* u = new TUDPRecv;
        u->IP = QStringLiteral("127.0.0.1");
        u->Port = Port;
        u->AutoReconnect = Reconnect;
        return u;
    }
    // The device sends the next N values on channel 5, one every 10 ms.
    void sendSerial(const TPty& Pty, int N) {
        for (int i = 0; i < N; ++i) {
            Pty.Write("#5F" + QByteArray::number(++serialValue) + ";");
            QTest::qWait(10);
        }
    }
    static void registerSets() {
        TFileLoad::ClearSets();
        TComPort::FLInit();
        TUDPRecv::FLInit();
        TUDPSend::FLInit();
        TMXFileRec::FLInit();
    }
    // A reader that knows the port sets only with the keys they had before reconnecting.
    static void registerPlainSets() {
        TFileLoad::ClearSets();
        TFLSet::Create("MXCOMPORT", [] { return new TComPort; });
        TFLEString::Create(
            "port", FLBind<QString, TComPort>(&TComPort::GetPortName, &TComPort::SetPortName));
        TFLEInteger::Create("baudrate",
                            FLBind<int, TComPort>(&TComPort::GetBaud, &TComPort::SetBaud));
        TFLEInteger::Create("databit",
                            FLBind<int, TComPort>(&TComPort::GetDataBits, &TComPort::SetDataBits));
        TFLEString::Create("parity", FLBind<QString, TComPort>(&TComPort::GetParityText,
                                                               &TComPort::SetParityText));
        TFLEInteger::Create("stopbit",
                            FLBind<int, TComPort>(&TComPort::GetStopBits, &TComPort::SetStopBits));
        TFLSet::Create("MXUDPRECV", [] { return new TUDPRecv; });
        TFLEString::Create("ip", FLBind<QString, TUDPRecv>(&TUDPRecv::GetIP, &TUDPRecv::SetIP));
        TFLEString::Create("port",
                           FLBind<QString, TUDPRecv>(&TUDPRecv::GetPort, &TUDPRecv::SetPort));
        TUDPSend::FLInit();
    }
    static QByteArray fixture(const char* Name) {
        QFile f(QStringLiteral(FIXTURES "/") + QLatin1String(Name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray saved() {
        TFileLoad::ProjectFileName = path("p.mdrx");
        if (!TProjectFile::Write()) return {};
        QFile f(TFileLoad::ProjectFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    template <class T> static T* portAt(int I) { return dynamic_cast<T*>(TMXPort::PortList()[I]); }

private slots:
    void initTestCase() {
        parent = std::make_unique<QWidget>();
        parent->resize(550, 480);
        DrawHelpersInit();
        ElementsInit();
        FillOperatorTable();
        FillFunctionTable();
        registerSets();
        SetInstrumentParent(parent.get());
    }
    void cleanupTestCase() {
        SerialDevices::ByIdDir = QStringLiteral("/dev/serial/by-id");
        parent.reset();
    }
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        byId = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid() && byId->isValid());
        SerialDevices::ByIdDir = byId->path();
        TFileLoad::ProjectFileName.clear();
        TFileLoad::ProjectDir = tmp->path() + QLatin1Char('/');
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        serialValue = 0;
    }
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        RefreshList.Clear();
        Terminal = nullptr;
        term.reset();
    }

    // The adapter is pulled while a UDP device streams: only the serial port waits, says so on
    // its box, in the status and in the status line, and picks up when the adapter is back under
    // another device number; both recorders' files hold every value from before and after.
    void serialComesBackUnderItsLink() {
        TInterfaceSheet sheet;
        const QString link =
            byId->filePath(QStringLiteral("usb-Meldrix_Testgeraet_0001-if00-port0"));
        auto first = std::make_unique<TPty>();
        QVERIFY(first->Ok());
        QVERIFY(QFile::link(first->Name, link));
        auto* com = new TComPort;
        com->PortName = link;
        com->AutoReconnect = true;
        const quint16 udpPort = FreeUdpPort();
        auto* udp = newUdp(QString::number(udpPort), false);
        newRecorder(QStringLiteral("#5"), QStringLiteral("seriell.dat"));
        newRecorder(QStringLiteral("#6"), QStringLiteral("udp.dat"));
        UpdateChannelDependencies();
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy notes(Terminal, &TTerminal::LinkNoteChanged);
        QVERIFY(Terminal->Connect());
        TUdpDevice device(udpPort, 6, std::chrono::milliseconds(15));

        sendSerial(*first, 25);
        QTRY_COMPARE(ChannelValue(5), double(serialValue));
        // Pulled. Its old number stays taken (the test holds the far end), so the adapter comes
        // back under another one.
        first->CloseMaster();
        QTRY_VERIFY(com->IsWaiting());
        QVERIFY(Terminal->Connected && com->Connected && udp->Connected);
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("wartet auf Gerät"));
        const QString waiting = com->Caption() + QStringLiteral(": wartet auf Gerät (Verbindung "
                                                                "verloren um ");
        QTRY_VERIFY(!notes.isEmpty() && notes.last().at(0).toString().startsWith(waiting));
        auto* box = qobject_cast<TPortBox*>(com->PortBox.data());
        QVERIFY(box);
        // A long by-id name gives way so the state stays in sight.
        QTRY_VERIFY(box->SummaryLabel->text().endsWith(QStringLiteral("| wartet auf Gerät")));
        QVERIFY(box->SummaryLabel->x() + box->SummaryLabel->width() <= box->width());
        const double udpWhileAway = ChannelValue(6);
        QTest::qWait(1500); // tries in vain meanwhile
        QVERIFY(ChannelValue(6) > udpWhileAway);

        TPty second;
        QVERIFY(second.Ok());
        QVERIFY(second.Name != first->Name);
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second.Name, link));
        QTRY_VERIFY_WITH_TIMEOUT(!com->IsWaiting(), 5000);
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));
        QTRY_VERIFY(notes.last().at(0).toString().contains(QStringLiteral(", wieder da um ")));
        QTRY_VERIFY(box->toolTip().contains(QStringLiteral(", wieder da um ")));
        QVERIFY(!box->SummaryLabel->text().contains(QStringLiteral("wartet")));
        QCOMPARE(com->Health.Read().Reconnects, std::uint64_t(1));
        sendSerial(second, 25);
        QTRY_COMPARE(ChannelValue(5), double(serialValue));
        Terminal->Send("#20F1;");
        QCOMPARE(second.Read(2000), QByteArray("#20F1;"));

        const int sent = device.Finish();
        QTRY_COMPARE(ChannelValue(6), double(sent));
        Terminal->Disconnect();
        QCOMPARE(RecordedValues(path("seriell.dat")), Count(serialValue));
        QCOMPARE(RecordedValues(path("udp.dat")), Count(sent));
        QCOMPARE(messages.count(), 0);
        QCOMPARE(notes.last().at(0).toString(), QString()); // cleared with the connection
    }

    // The port names the device itself; the adapter's by-id link, found at connect, leads to it
    // again when it comes back under another number.
    void plainNameFollowsItsAdapter() {
        auto first = std::make_unique<TPty>();
        QVERIFY(first->Ok());
        const QString link = byId->filePath(QStringLiteral("usb-Meldrix_Testgeraet_0002-if00"));
        QVERIFY(QFile::link(first->Name, link));
        QCOMPARE(SerialDevices::StableName(first->Name), link);
        QCOMPARE(SerialDevices::StableName(link), QString()); // a link is stable itself
        auto* com = new TComPort;
        com->PortName = first->Name;
        com->AutoReconnect = true;
        QVERIFY(Terminal->Connect());
        sendSerial(*first, 3);
        QTRY_COMPARE(ChannelValue(5), 3.0);
        first->CloseMaster();
        QTRY_VERIFY(com->IsWaiting());
        TPty second;
        QVERIFY(second.Ok() && second.Name != first->Name);
        QVERIFY(QFile::remove(link) && QFile::link(second.Name, link));
        QTRY_VERIFY_WITH_TIMEOUT(!com->IsWaiting(), 5000);
        sendSerial(second, 2);
        QTRY_COMPARE(ChannelValue(5), 5.0);
        QVERIFY(Terminal->Connected);
    }

    // While the port waits, its link comes to point at a terminal that a serial monitor holds:
    // the port leaves it alone (its line settings stay) and its box says who has it; once the
    // monitor has ended, the port takes the device.
    void serialWaitsWhileAnotherProgramHoldsIt() {
        TInterfaceSheet sheet;
        const QString link = byId->filePath(QStringLiteral("usb-Meldrix_Testgeraet_0003-if00"));
        auto first = std::make_unique<TPty>();
        QVERIFY(first->Ok());
        QVERIFY(QFile::link(first->Name, link));
        auto* com = new TComPort;
        com->PortName = link;
        com->AutoReconnect = true;
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        first->CloseMaster();
        QTRY_VERIFY(com->IsWaiting());

        TPty second;
        QVERIFY(second.Ok());
        termios cooked{};
        QCOMPARE(::tcgetattr(second.Slave, &cooked), 0);
        cooked.c_lflag |= ICANON;
        QCOMPARE(::tcsetattr(second.Slave, TCSANOW, &cooked), 0);
        TTerminalUser monitor(second.Name, TTerminalUser::Holds, "mx-monitor");
        QVERIFY(monitor.Ok());
        QVERIFY(QFile::remove(link) && QFile::link(second.Name, link));
        auto* box = qobject_cast<TPortBox*>(com->PortBox.data());
        QVERIFY(box);
        const QString held = "): Das Gerät " + second.Name + " ist belegt: „mx-monitor“ (PID " +
                             QString::number(monitor.Pid) + ") hat es geöffnet.";
        QTRY_VERIFY_WITH_TIMEOUT(box->toolTip().endsWith(held), 5000);
        QVERIFY(box->toolTip().startsWith(QStringLiteral("wartet auf Gerät (Verbindung verloren")));
        QVERIFY(com->LinkNote().endsWith(held));
        QTest::qWait(1200); // another try in vain
        QVERIFY(com->IsWaiting());
        termios now{};
        QCOMPARE(::tcgetattr(second.Slave, &now), 0);
        QVERIFY(now.c_lflag & ICANON);

        monitor.End();
        QTRY_VERIFY_WITH_TIMEOUT(!com->IsWaiting(), 5000);
        QTRY_VERIFY(!box->toolTip().contains(QStringLiteral("belegt")));
        sendSerial(second, 2);
        QTRY_COMPARE(ChannelValue(5), double(serialValue));
        QCOMPARE(messages.count(), 0);
    }

    // A receive socket that fails is bound again on the same port; the other port goes on.
    void udpSocketFailsAndBindsAgain() {
        auto* udp = newUdp(QStringLiteral("0"), true);
        auto* other = newUdp(QStringLiteral("0"), false);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        const quint16 port = udp->LocalPort();
        SendDatagram(port, "#1F1;");
        QTRY_COMPARE(ChannelValue(1), 1.0);
        // The socket's descriptor suddenly leads to something that is no socket.
        const qintptr fd = udp->ReceiveThread->Descriptor.load();
        QVERIFY(fd >= 0);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(null >= 0);
        QVERIFY(::dup2(null, int(fd)) == int(fd));
        ::close(null);
        // The quiet thread sleeps on the old socket; the next datagram wakes it, and its read
        // finds the swap.
        SendDatagram(port, "#1F2;");
        QTRY_VERIFY(udp->IsWaiting());
        SendDatagram(other->LocalPort(), "#2F2;");
        QTRY_COMPARE(ChannelValue(2), 2.0);
        QTRY_VERIFY_WITH_TIMEOUT(!udp->IsWaiting(), 5000);
        QCOMPARE(udp->LocalPort(), port);
        QCOMPARE(udp->Health.Read().Reconnects, std::uint64_t(1));
        SendDatagram(port, "#1F3;");
        QTRY_COMPARE(ChannelValue(1), 3.0);
        QVERIFY(udp->LinkNote().startsWith(QStringLiteral("Verbindung verloren um ")));
        QVERIFY(Terminal->Connected && other->Connected);
        QCOMPARE(messages.count(), 0);
    }

    // Reconnect off: a vanished device is told once and ends the connection of every port.
    void offEndsEverything() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* com = new TComPort;
        com->PortName = pty.Name;
        auto* udp = newUdp(QStringLiteral("0"), false);
        QSignalSpy messages(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        pty.Write("#5F1;");
        QTRY_COMPARE(ChannelValue(5), 1.0);
        pty.CloseMaster();
        QTRY_VERIFY(!Terminal->Connected);
        QVERIFY(!com->Connected && !udp->Connected && !udp->ReceiveThread);
        QTRY_COMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(0).toString(), TComThread::ErrorText(com->PortName, 5));
    }

    // The box on the serial and the UDP receive page: off for a new port, clicked on it takes
    // effect at the next connect (the open connection is marked for it), and it follows the
    // selected port.
    void settingsPages() {
        TInterfaceSheet sheet;
        sheet.resize(960, 480);
        TPty a, b;
        QVERIFY(a.Ok() && b.Ok());
        auto* com = new TComPort;
        com->PortName = a.Name;
        auto* udp = newUdp(QStringLiteral("0"), false);
        auto* com2 = new TComPort;
        com2->PortName = b.Name;
        com2->AutoReconnect = true;
        auto box = [](TMXPort* P) { return qobject_cast<TPortBox*>(P->PortBox.data()); };
        auto click = [](QCheckBox* C) {
            QVERIFY(C->isVisibleTo(C->window()));
            QTest::mouseClick(C, Qt::LeftButton, {}, QPoint(5, C->height() / 2));
        };
        sheet.SelectBox(box(com));
        QCOMPARE(sheet.CheckBoxComReconnect->text(), QStringLiteral("Automatisch wiederverbinden"));
        QVERIFY(!sheet.CheckBoxComReconnect->isChecked());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        click(sheet.CheckBoxComReconnect);
        QVERIFY(com->AutoReconnect && !com->Stale);
        sheet.SelectBox(box(udp));
        QVERIFY(!sheet.CheckBoxUdpReconnect->isChecked());
        QVERIFY(Terminal->Connect());
        click(sheet.CheckBoxUdpReconnect);
        QVERIFY(udp->AutoReconnect && udp->Stale); // "Neu verbinden" until connected again
        QVERIFY(!udp->ReceiveThread->Link.Waiting());
        sheet.SelectBox(box(com2));
        QVERIFY(sheet.CheckBoxComReconnect->isChecked());
        sheet.SelectBox(box(com));
        QVERIFY(sheet.CheckBoxComReconnect->isChecked());
        Terminal->Disconnect();
    }

    // A file without the key opens and saves exactly as before; one with it reads back, saves
    // the same, and opens in a reader without the key, which skips it.
    void projectFiles() {
        const QByteArray before = fixture("ports-three-kinds.mdrx");
        const QByteArray with = fixture("ports-reconnect.mdrx");
        QVERIFY(!before.isEmpty() && !with.isEmpty());

        TProjectFile::Read(before);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(3));
        QVERIFY(!portAt<TComPort>(0)->AutoReconnect && !portAt<TUDPRecv>(1)->AutoReconnect);
        QCOMPARE(saved(), before);
        TMXPort::DeleteAll();

        TProjectFile::Read(with);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        QVERIFY(portAt<TComPort>(0)->AutoReconnect);
        QVERIFY(portAt<TUDPRecv>(1)->AutoReconnect);
        QVERIFY(!portAt<TComPort>(3)->AutoReconnect);
        QCOMPARE(saved(), with);
        TMXPort::DeleteAll();

        registerPlainSets();
        TProjectFile::Read(with);
        QCOMPARE(TMXPort::PortList().size(), std::size_t(4));
        auto* com = portAt<TComPort>(0);
        QCOMPARE(com->PortName,
                 QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0"));
        QCOMPARE(com->Baud, 57600);
        QCOMPARE(com->Parity, 'E');
        QVERIFY(!com->AutoReconnect);
        QCOMPARE(portAt<TUDPRecv>(1)->Port, QStringLiteral("15005"));
        QCOMPARE(portAt<TComPort>(3)->StopBits, 2);
        TMXPort::DeleteAll();
        registerSets();
    }
};

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
