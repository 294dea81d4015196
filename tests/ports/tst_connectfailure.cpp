// A connect that fails says once which port failed and why, in German, and the status never
// reads "Verbunden" then; UDP addresses may be host names; ports added or edited while connected
// show that a reconnect is needed. Real pseudo-terminals, files and sockets on 127.0.0.1.
#include "ports/uComPort.h"
#include "ports/uSerialDevices.h"
#include "ports/uUDPPort.h"
#include "support/PortTestSupport.h"
#include "support/TerminalUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

class TstConnectFailure : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    QTemporaryDir dir;

    // Connects, expects a refusal and returns the one message it gave.
    QString refused() {
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        if (Terminal->Connect()) return QStringLiteral("<connected>");
        if (Terminal->Connected) return QStringLiteral("<engine connected>");
        if (status.isEmpty() || status.last().at(0).toString() != QLatin1String("Getrennt"))
            return QStringLiteral("<status not Getrennt>");
        for (TMXPort* p : TMXPort::PortList())
            if (p->Connected) return QStringLiteral("<a port stayed open>");
        QTest::qWait(50); // the message is handed over through the event loop, exactly once
        if (errors.count() != 1) return QStringLiteral("<%1 messages>").arg(errors.count());
        return errors.at(0).at(0).toString();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
    }
    void cleanup() {
        SerialDevices::LockDirs = {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")};
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    void serialRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<QString>("reason");
        const QString file = dir.filePath("plain.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#5F1;");
        f.close();
        const QString listed = " Die vorhandenen Geräte zeigt „Verfügbare Schnittstellen“.";
        QTest::newRow("missing device")
            << dir.filePath("ttyUSB9") << 8
            << "Das Gerät " + dir.filePath("ttyUSB9") + " ist nicht vorhanden." + listed;
        QTest::newRow("name without folder")
            << "COM5" << 8 << "Das Gerät /dev/COM5 ist nicht vorhanden." + listed;
        QTest::newRow("plain file")
            << file << 8 << file + " ist eine gewöhnliche Datei, kein Terminal-Gerät.";
        QTest::newRow("folder") << dir.path() << 8
                                << dir.path() + " ist ein Ordner, kein Terminal-Gerät.";
        QTest::newRow("multiplexer")
            << "/dev/ptmx" << 8
            << "/dev/ptmx ist der Verteiler für Pseudo-Terminals, kein Terminal-Gerät.";
        QTest::newRow("character device, no terminal")
            << "/dev/null" << 8 << "/dev/null ist kein Terminal-Gerät.";
        QTest::newRow("empty name") << "" << 8 << "Kein Port angegeben.";
        QTest::newRow("nine data bits") << "PTY" << 9 << "Ungültige Einstellung: 9 Datenbit.";
    }
    void serialRefused() {
        QFETCH(QString, name);
        QFETCH(int, dataBits);
        QFETCH(QString, reason);
        TPty pty;
        QVERIFY(pty.Ok());
        auto* p = new TComPort;
        p->PortName = name == QLatin1String("PTY") ? pty.Name : name;
        p->DataBits = dataBits;
        QCOMPARE(refused(), "Verbinden fehlgeschlagen.\nSerielle Schnittstelle „" + p->PortName +
                                "“: " + reason);
        QVERIFY(!p->ReceiveThread);
        if (name == QLatin1String("/dev/null")) QVERIFY(QFile::exists("/dev/null"));
    }

    void serialBusy() {
        TPty pty;
        QVERIFY(pty.Ok());
        QSerialPort other; // another program that holds the device
        other.setPortName(pty.Name);
        QVERIFY(other.open(QIODevice::ReadWrite));
        auto* p = new TComPort;
        p->PortName = pty.Name;
        const QString msg = refused();
        QVERIFY2(msg.endsWith("Das Gerät " + pty.Name +
                              " ist belegt: ein anderes Programm (oder eine andere Schnittstelle "
                              "dieses Projekts) benutzt es schon."),
                 qPrintable(msg));
        // Free again: the same port connects.
        other.close();
        QVERIFY(Terminal->Connect());
    }

    // A terminal that another program uses is left alone, so that program keeps its input and
    // its line settings; the message names the program. Once it has ended, the port connects.
    void serialInUse_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason"); // %1 the device, %2 the program, %3 the lock file
        QTest::newRow("held open by a monitor")
            << int(TTerminalUser::Holds) << "Das Gerät %1 ist belegt: %2 hat es geöffnet.";
        QTest::newRow("a shell's terminal")
            << int(TTerminalUser::Session)
            << "Das Gerät %1 ist das Terminal einer Sitzung von %2; es wird nicht geöffnet, "
               "damit das Programm dort seine Eingaben behält.";
        QTest::newRow("locked by a program")
            << int(TTerminalUser::Lives) << "Das Gerät %1 ist belegt: %2 hat es gesperrt (%3).";
    }
    void serialInUse() {
        QFETCH(int, mode);
        QFETCH(QString, reason);
        TPty pty;
        QVERIFY(pty.Ok());
        termios cooked{};
        QCOMPARE(::tcgetattr(pty.Slave, &cooked), 0);
        cooked.c_lflag |= ICANON | ECHO;
        cfsetspeed(&cooked, B9600);
        QCOMPARE(::tcsetattr(pty.Slave, TCSANOW, &cooked), 0);
        QTemporaryDir locks;
        SerialDevices::LockDirs = {locks.path()};
        const QString lock = locks.filePath("LCK.." + pty.Name.mid(5).replace('/', '_'));
        TTerminalUser other(pty.Name, TTerminalUser::TMode(mode), "mx-other");
        QVERIFY(other.Ok());
        if (mode == TTerminalUser::Lives) {
            QFile f(lock); // the UUCP form: the process id right-aligned in ten places
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(other.Pid).rightJustified(10) + "\n");
        }
        auto* p = new TComPort;
        p->PortName = pty.Name;
        const QString program = "„mx-other“ (PID " + QString::number(other.Pid) + ")";
        QCOMPARE(
            refused(),
            "Verbinden fehlgeschlagen.\nSerielle Schnittstelle „" + pty.Name + "“: " +
                QString(reason).replace("%1", pty.Name).replace("%2", program).replace("%3", lock));
        termios now{};
        QCOMPARE(::tcgetattr(pty.Slave, &now), 0);
        QCOMPARE(now.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
        QCOMPARE(cfgetospeed(&now), speed_t(B9600));
        // The program ends; a lock it left behind names nobody any more and is removed.
        other.End();
        QVERIFY(Terminal->Connect());
        QVERIFY(!QFile::exists(lock));
    }

    // While the port has the device, another program can neither open it (as an ordinary user:
    // root may open any terminal) nor take its lock.
    void serialExclusive() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* p = new TComPort;
        p->PortName = pty.Name;
        QCOMPARE(OtherOpens(pty.Name, false, true), 0);
        QVERIFY(Terminal->Connect());
        QCOMPARE(OtherOpens(pty.Name, false, true), EWOULDBLOCK);
        Terminal->Disconnect();
        QCOMPARE(OtherOpens(pty.Name, false, true), 0);
        if (::geteuid() != 0) return; // an ordinary user is refused by the permissions alone
        if (::chmod(QFile::encodeName(pty.Name).constData(), 0666) != 0)
            QSKIP("cannot open the pseudo-terminal to other users");
        QCOMPARE(OtherOpens(pty.Name, true, false), 0);
        QVERIFY(Terminal->Connect());
        QCOMPARE(OtherOpens(pty.Name, true, false), EBUSY);
    }

    void serialNoPermission() {
        if (::geteuid() == 0) {
            // Root may open any device: run this case again as an ordinary user.
            const QString setpriv = QStandardPaths::findExecutable("setpriv");
            if (setpriv.isEmpty()) QSKIP("running as root and setpriv is missing");
            QProcess child;
            child.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups",
                                  QCoreApplication::applicationFilePath(), "serialNoPermission"});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
            // No user switch here, or the build folder is closed to other users.
            if (!out.contains("Start testing of TstConnectFailure"))
                QSKIP(qPrintable("cannot run as an ordinary user: " + out));
            QVERIFY2(child.exitCode() == 0, out.constData());
            if (out.contains("SKIP   : TstConnectFailure::serialNoPermission()"))
                QSKIP(qPrintable("as an ordinary user: " + out));
            QVERIFY2(out.contains("PASS   : TstConnectFailure::serialNoPermission()"),
                     out.constData());
            return;
        }
        TPty pty;
        QVERIFY(pty.Ok());
        if (::chmod(QFile::encodeName(pty.Name).constData(), 0) != 0) {
            // A build tree whose /dev/pts belongs to the host gives the terminal to root.
            const int e = errno;
            QSKIP(qPrintable("cannot take the permission from the pseudo-terminal: " +
                             QString::fromLocal8Bit(std::strerror(e))));
        }
        auto* p = new TComPort;
        p->PortName = pty.Name;
        QCOMPARE(refused(),
                 "Verbinden fehlgeschlagen.\nSerielle Schnittstelle „" + pty.Name +
                     "“: Keine Berechtigung für das Gerät " + pty.Name +
                     ". Unter Debian braucht der Benutzer dazu die Gruppe „dialout“: sudo "
                     "adduser $USER dialout, danach neu anmelden.");
    }

    void udpRefused_data() {
        QTest::addColumn<bool>("receive");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTest::newRow("address not on this computer")
            << true << "203.0.113.1"
            << "0"
            << "Die Adresse 203.0.113.1 gehört nicht zu diesem Computer. Zum Empfang eine "
               "Adresse dieses Computers wählen (0.0.0.0 für alle, 127.0.0.1 für Programme auf "
               "diesem Computer).";
        QTest::newRow("receive name does not resolve")
            << true << "nohost.invalid"
            << "15005"
            << "Der Rechnername „nohost.invalid“ lässt sich nicht auflösen.";
        QTest::newRow("send name does not resolve")
            << false << "NoHost.Invalid."
            << "15005"
            << "Der Rechnername „NoHost.Invalid.“ lässt sich nicht auflösen.";
        QTest::newRow("short address form")
            << false << "1.2.3"
            << "15005"
            << "„1.2.3“ ist keine gültige IP-Adresse (Form 192.168.1.20).";
        QTest::newRow("no address") << true << " "
                                    << "15005"
                                    << "Keine IP-Adresse angegeben.";
        QTest::newRow("port abc") << true << "127.0.0.1"
                                  << "abc"
                                  << "„abc“ ist kein gültiger Port (0 bis 65535).";
        QTest::newRow("send port zero") << false << "127.0.0.1"
                                        << "0"
                                        << "„0“ ist kein gültiger Port (1 bis 65535).";
    }
    void udpRefused() {
        QFETCH(bool, receive);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, reason);
        TMXPort* p = nullptr;
        QString kind;
        if (receive) {
            auto* r = new TUDPRecv;
            r->IP = ip;
            r->Port = port;
            p = r;
            kind = QStringLiteral("UDP-Empfang");
        } else {
            auto* s = new TUDPSend;
            s->IP = ip;
            s->Port = port;
            p = s;
            kind = QStringLiteral("UDP-Senden");
        }
        QCOMPARE(refused(), "Verbinden fehlgeschlagen.\n" + kind + " (IP-Adresse „" + ip +
                                "“, Port „" + port + "“): " + reason);
        QVERIFY(!p->Connected);
    }

    void udpPortInUse() {
        QUdpSocket other;
        QVERIFY(other.bind(QHostAddress::LocalHost, 0));
        const QString port = QString::number(other.localPort());
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("127.0.0.1");
        r->Port = port;
        QCOMPARE(refused(), "Verbinden fehlgeschlagen.\nUDP-Empfang (IP-Adresse „127.0.0.1“, "
                            "Port „" +
                                port + "“): Der Port " + port +
                                " ist auf 127.0.0.1 schon belegt: ein anderes Programm (oder "
                                "eine andere Schnittstelle dieses Projekts) empfängt dort.");
        QVERIFY(!r->ReceiveThread);
    }

    // The message names the port that failed, not an earlier one that opened.
    void failureNamesTheFailedPort() {
        TPty pty;
        QVERIFY(pty.Ok());
        auto* com = new TComPort;
        com->PortName = pty.Name;
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("nohost.invalid");
        const QString msg = refused();
        QVERIFY2(msg.startsWith("Verbinden fehlgeschlagen.\nUDP-Empfang (IP-Adresse "
                                "„nohost.invalid“"),
                 qPrintable(msg));
        QVERIFY(!msg.contains(pty.Name));
    }

    void localhostByName() {
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("localhost");
        r->Port = QStringLiteral("0");
        auto* s = new TUDPSend;
        s->IP = QStringLiteral("LocalHost");
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        // The send port's target is the receive port's, known once bound: bind, then aim.
        QVERIFY(Terminal->Connect());
        const quint16 bound = r->LocalPort();
        QVERIFY(bound != 0);
        Terminal->Disconnect();
        r->Port = s->Port = QString::number(bound);
        QVERIFY(Terminal->Connect());
        QCOMPARE(r->LocalPort(), bound);
        Terminal->Send("#5F42;");
        QTRY_COMPARE(ChannelValue(5), 42.0);
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 0);
    }

    // A port added or edited while connected is not open with what it shows: the status says
    // so, "Verbinden" opens all again, and removing the port ends the warning too.
    void reconnectNeeded() {
        QUdpSocket device;
        QVERIFY(device.bind(QHostAddress::LocalHost, 0));
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("127.0.0.1");
        r->Port = QStringLiteral("0");
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));

        auto* s = new TUDPSend; // defaults aim elsewhere: it must not open by itself
        QVERIFY(!s->Connected);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Neu verbinden"));
        QCOMPARE(status.last().at(1).toUInt(), MXColor::Orange);
        QVERIFY(Terminal->Connected);

        s->IP = QStringLiteral("127.0.0.1");
        s->Port = QString::number(device.localPort());
        s->SettingsChanged();
        QVERIFY(Terminal->Connect()); // reconnects with the new port
        QVERIFY(s->Connected && r->Connected);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));
        Terminal->Send("#7F1;");
        QTRY_VERIFY(device.hasPendingDatagrams());
        QCOMPARE(device.receiveDatagram().data(), QByteArray("#7F1;"));

        // Edited while open: it keeps its old settings until the next connect.
        const int before = status.count();
        QVERIFY(Terminal->Connect()); // nothing changed: nothing happens
        QCOMPARE(status.count(), before);
        r->Port = QStringLiteral("1");
        r->SettingsChanged();
        QVERIFY(r->Connected);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Neu verbinden"));
        delete r;
        QTRY_COMPARE(status.last().at(0).toString(), QStringLiteral("Verbunden"));
        QVERIFY(Terminal->Connected && s->Connected);

        // Disconnected, an edit changes nothing on the status.
        Terminal->Disconnect();
        s->SettingsChanged();
        new TUDPSend;
        QCoreApplication::processEvents();
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
    }

    // A failed reconnect after an edit: the whole connect fails with its reason.
    void reconnectFails() {
        auto* r = new TUDPRecv;
        r->IP = QStringLiteral("127.0.0.1");
        r->Port = QStringLiteral("0");
        QVERIFY(Terminal->Connect());
        r->IP = QStringLiteral("nohost.invalid");
        r->SettingsChanged();
        const QString msg = refused();
        QVERIFY2(msg.contains("„nohost.invalid“ lässt sich nicht auflösen"), qPrintable(msg));
    }
};

QTEST_GUILESS_MAIN(TstConnectFailure)
#include "tst_connectfailure.moc"
