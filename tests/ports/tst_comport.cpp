// The serial port against pseudo-terminals that play the device.
#include "ports/uComPort.h"
#include "ports/uSerialDevices.h"
#include "support/PortTestSupport.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// init gives every test its own terminal and cleanup tears it down. Ports made with new are never
// deleted by the tests themselves; cleanup leaves that to TMXPort::DeleteAll.
class TstComPort : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    // Set as the terminal's monitor, it records the characters read and the commands framed from
    // them.
    TRecordingSink sink;
    // Counts flushes, so each flush command differs and HasCommand cannot be satisfied by the one
    // before.
    int sentinel = 0;

    // Only the name is set; baud rate, data bits, parity and stop bits keep their defaults.
    TComPort* newPort(const TPty& pty) {
        auto* p = new TComPort;
        p->PortName = pty.Name;
        return p;
    }
    // Because the port reads bytes in order, once this marker command on channel 999 has been
    // framed, everything written before it has been handled too.
    void flush(const TPty& pty) {
        const std::string s = "#999F" + std::to_string(++sentinel) + ";";
        pty.Write(QByteArray::fromStdString(s));
        QTRY_VERIFY(sink.HasCommand(s));
    }

private slots:
    // The global Terminal points at the new instance and the monitor is attached before any
    // connect, so no state carries over from an earlier test.
    void init() {
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        Terminal->Monitor = &sink;
        sink.Clear();
    }
    // The terminal disconnects first so that receive threads stop before their ports are deleted,
    // and the global is cleared before the object goes away so nothing can reach a freed terminal.
    void cleanup() {
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
        term.reset();
    }

    void framing_data() {
        QTest::addColumn<QByteArrayList>("bursts"); // written with a pause between them
        QTest::addColumn<QByteArrayList>("commands");
        QTest::addColumn<QByteArrayList>("values"); // "ch=number" or "ch:text"

        // With "#10S" and ";" around it the command is 4 + 250 + 1 = 255 bytes long, the longest
        // one that is accepted.
        const QByteArray a250(250, 'a');
        // The literal is split so that "\x01" is not read as the longer hex escape "\x01a"; the
        // inner NUL is kept because the row uses sizeof Mixed - 1 instead of stopping at the first
        // NUL.
        static const char Mixed[] = "#7S\x01"
                                    "a\nb;#8S\0x;#9S\xe4\xff;";
        QTest::newRow("defaults, one command")
            << QByteArrayList{"#5F12,3;"} << QByteArrayList{"#5F12,3;"} << QByteArrayList{"5=12.3"};
        QTest::newRow("split over bursts")
            << QByteArrayList{"#1F", "1;"} << QByteArrayList{"#1F1;"} << QByteArrayList{"1=1"};
        QTest::newRow("garbage between")
            << QByteArrayList{"zz#4F4;\r\n;;x#5F5;"} << QByteArrayList{"#4F4;", "#5F5;"}
            << QByteArrayList{"4=4", "5=5"};
        // A '#' inside a command does not start a new one: the whole text is framed as a single
        // command, and neither channel 5 nor 6 takes a value.
        QTest::newRow("inner hash") << QByteArrayList{"#5F1#6F2;"} << QByteArrayList{"#5F1#6F2;"}
                                    << QByteArrayList{"5=0", "6=0"};
        // Control characters and the NUL appear as spaces in the framed commands and texts, while
        // the 8-bit bytes pass unchanged.
        QTest::newRow("control, NUL, 8-bit") << QByteArrayList{QByteArray(Mixed, sizeof Mixed - 1)}
                                             << QByteArrayList{"#7S a b;", "#8S x;", "#9S\xe4\xff;"}
                                             << QByteArrayList{"7: a b", "8: x", "9:\xe4\xff"};
        // After "#11S" the 250 'a' and one more 'a' fill 255 bytes without a ';', so the command
        // is cut there and channel 11 gets an empty text.
        QTest::newRow("exactly 255")
            << QByteArrayList{"#10S" + a250 + ";"} << QByteArrayList{"#10S" + a250 + ";"}
            << QByteArrayList{"10:" + a250};
        // The cut command is rejected; the framer then hunts for the next "#".
        QTest::newRow("256 is cut")
            << QByteArrayList{"#11S" + a250 + "a;#13F13;"}
            << QByteArrayList{"#11S" + a250 + "a", "#13F13;"} << QByteArrayList{"11:", "13=13"};
        QTest::newRow("long stream of garbage")
            << QByteArrayList{QByteArray(20000, 'g') + "#14F14;"} << QByteArrayList{"#14F14;"}
            << QByteArrayList{"14=14"};
    }
    // Each burst waits until the monitor shows all its characters (in the form Mapped produces),
    // then pauses 30 ms, so the next burst comes in a separate read.
    void framing() {
        QFETCH(QByteArrayList, bursts);
        QFETCH(QByteArrayList, commands);
        QFETCH(QByteArrayList, values);

        TPty pty;
        QVERIFY(pty.Ok());
        newPort(pty);
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());
        std::string chars;
        for (const QByteArray& b : bursts) {
            pty.Write(b);
            chars += Mapped(b);
            QTRY_COMPARE(sink.Chars().size(), chars.size()); // the burst has been read
            QTest::qWait(30);
        }
        flush(pty);

        // The last command is the flush marker, which the expected list does not hold.
        std::vector<std::string> got = sink.Commands();
        got.pop_back();
        std::vector<std::string> want;
        for (const QByteArray& c : commands)
            want.push_back(Str(c));
        QCOMPARE(got, want);
        QCOMPARE(sink.Chars(), chars + "#999F" + std::to_string(sentinel) + ";");
        for (const QByteArray& v : values) {
            // A row is numeric when '=' comes before any ':'; "5=12.3" checks channel 5 against
            // 12.3 after the device sent "#5F12,3;", so a decimal comma is read as a point.
            const qsizetype eq = v.indexOf('='), colon = v.indexOf(':');
            if (eq > 0 && (colon < 0 || eq < colon))
                QCOMPARE(ChannelValue(v.left(eq).toInt()), v.mid(eq + 1).toDouble());
            else
                QCOMPARE(ChannelText(v.left(colon).toInt()), Str(v.mid(colon + 1)));
        }
    }

    void refusedOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("dataBits");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::newRow("no such device") << "/dev/meldrix-no-such-port" << 8 << "N" << 0;
        QTest::newRow("default name") << "COM5" << 8 << "N" << 0;
        QTest::newRow("empty name") << "" << 8 << "N" << 0;
        QTest::newRow("nine data bits") << "PTY" << 9 << "N" << 0;
        QTest::newRow("parity X") << "PTY" << 8 << "X" << 0;
        QTest::newRow("stop-bit code 3") << "PTY" << 8 << "N" << 3;
    }
    // The PTY rows keep a real pseudo-terminal name, so only the line setting is what gets
    // refused.
    void refusedOpen() {
        QFETCH(QString, name);
        QFETCH(int, dataBits);
        QFETCH(QString, parity);
        QFETCH(int, stopBits);
        TPty pty;
        auto* p = new TComPort;
        p->PortName = name == QLatin1String("PTY") ? pty.Name : name;
        p->DataBits = dataBits;
        p->SetParityText(parity);
        p->StopBits = stopBits;
        // The last status must be "Getrennt", so a refused open leaves the terminal reporting
        // itself disconnected.
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(!Terminal->Connect());
        QVERIFY(!p->Connected);
        QVERIFY(!p->ReceiveThread); // no thread left running
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
    }

    void lineSettingsOpen_data() {
        QTest::addColumn<QString>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("dataBits");
        // A pseudo-terminal keeps 8 data bits and no parity whatever is asked, and QSerialPort
        // refuses a setting that does not take; so only the stop bits vary here.
        QTest::newRow("8N1") << "N" << 0 << 8;
        QTest::newRow("8N2") << "N" << 2 << 8;
    }
    // After connecting with the row's settings, one command must still come through to channel 5.
    void lineSettingsOpen() {
        QFETCH(QString, parity);
        QFETCH(int, stopBits);
        QFETCH(int, dataBits);
        TPty pty;
        TComPort* p = newPort(pty);
        p->SetParityText(parity);
        p->StopBits = stopBits;
        p->DataBits = dataBits;
        QVERIFY(Terminal->Connect());
        pty.Write("#5F7;");
        QTRY_COMPARE(ChannelValue(5), 7.0);
    }

    // The user reads what happened, on which port and what helps; the code stays for support.
    void errorTexts_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Code 5 gives the lost-connection text with the hint about automatic reconnection;
        // another code gives the shorter read-error text; both name the port.
        QTest::newRow("device gone")
            << "/dev/ttyUSB0" << 5
            << "Verbindung verloren: Serielle Schnittstelle „/dev/ttyUSB0“: "
               "Das Gerät wurde entfernt oder antwortet nicht "
               "(LastError:5). Mit „Automatisch wiederverbinden“ wartet "
               "die Schnittstelle auf das Gerät.";
        QTest::newRow("by-id name") << "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0" << 5
                                    << "Verbindung verloren: Serielle Schnittstelle "
                                       "„/dev/serial/by-id/usb-FTDI_FT232R-if00-port0“: Das Gerät "
                                       "wurde entfernt oder antwortet nicht (LastError:5). Mit "
                                       "„Automatisch wiederverbinden“ wartet die Schnittstelle "
                                       "auf das Gerät.";
        QTest::newRow("other read error") << "COM5" << 12
                                          << "Lesefehler: Serielle Schnittstelle „COM5“ "
                                             "(LastError:12).";
    }
    // ErrorText is static, so no port or connection is needed to check the wording.
    void errorTexts() {
        QFETCH(QString, port);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(TComThread::ErrorText(port, code), text);
    }

    // With the master and the slave closed, only the port's own handle is left, so its reads fail
    // as they would when a cable is pulled.
    void unplugReportsOnceAndDisconnects() {
        TPty pty;
        TComPort* p = newPort(pty);
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        pty.Write("#5F1;");
        QTRY_COMPARE(ChannelValue(5), 1.0);

        pty.CloseMaster();
        ::close(pty.Slave); // every handle of the device side but the port's own is gone
        pty.Slave = -1;
        QTRY_VERIFY(!Terminal->Connected);
        QTRY_COMPARE(errors.count(), 1);
        // The thread's read keeps failing; the 200 ms wait shows that repeated failures raise no
        // second message.
        QTest::qWait(200); // a failing read repeats; no further message may follow
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), TComThread::ErrorText(p->PortName, 5));
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("Getrennt"));
        QVERIFY(!p->ReceiveThread);
        // The error state is gone once the terminal has disconnected.
        QVERIFY(!p->HasError());
    }

    // ConnectAll and StartAll bring up the ports without the terminal's own connect, so nothing
    // disconnects when the device vanishes.
    void failingDeviceIsToldOnce() {
        // Nobody disconnects here, so the thread meets the vanished device at every read.
        TPty pty;
        TComPort* p = newPort(pty);
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(TMXPort::ConnectAll());
        TMXPort::StartAll();
        pty.CloseMaster();
        ::close(pty.Slave);
        pty.Slave = -1;
        QTRY_COMPARE(errors.count(), 1);
        QTest::qWait(300);
        QCOMPARE(errors.count(), 1);
        // The receive thread still exists and keeps code 5 as its last error.
        QCOMPARE(p->ReceiveThread->LastError.load(), 5);
        QVERIFY(!p->HasError()); // only while the engine is connected
        // The ports are disconnected here so the still-running thread stops before cleanup deletes
        // them.
        TMXPort::DisconnectAll();
    }

    // The device thread writes 20000 commands in chunks of 50 while its reader collects what the
    // port sends, and the main thread sends 30 commands meanwhile, testing that reading and
    // sending do not disturb each other.
    void sendWhileStreaming() {
        TPty pty;
        newPort(pty);
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());

        constexpr int Streamed = 20000;
        std::atomic<bool> done{false};
        QByteArray fromPort;
        std::thread device([&] {
            std::thread reader([&] {
                // The reader polls in 20 ms slices until done, which is set only after the last
                // streamed command has been framed and another 100 ms have passed.
                while (!done.load())
                    fromPort += pty.Read(20);
            });
            for (int i = 0; i < Streamed; i += 50) {
                QByteArray chunk;
                for (int k = i; k < i + 50; ++k)
                    chunk += "#5F" + QByteArray::number(k) + ";";
                pty.Write(chunk);
            }
            reader.join();
        });
        QByteArray sent;
        for (int k = 0; k < 30; ++k) {
            // Lengths grow by 7 bytes per step: for k = 2 the command is "#7S" followed by 14 'c'
            // and ";"; the letters cycle through the alphabet.
            const QByteArray cmd = "#7S" + QByteArray(k * 7, char('a' + k % 26)) + ";";
            Terminal->Send(std::string_view(cmd.constData(), std::size_t(cmd.size())));
            sent += cmd;
            QTest::qWait(5);
        }
        // For 20000 commands the last one is "#5F19999;".
        const std::string last = "#5F" + std::to_string(Streamed - 1) + ";";
        QTRY_VERIFY_WITH_TIMEOUT(sink.HasCommand(last), 20000);
        QTest::qWait(100);
        done = true;
        device.join();

        QCOMPARE(fromPort, sent); // every send whole and in order
        const std::vector<std::string> got = sink.Commands();
        // Each of the 20000 commands must be framed once, in the order written.
        QCOMPARE(int(got.size()), Streamed); // nothing lost, nothing doubled
        for (int i = 0; i < Streamed; ++i)
            QCOMPARE(got[std::size_t(i)], "#5F" + std::to_string(i) + ";");
        QCOMPARE(ChannelValue(5), double(Streamed - 1));
    }

    // An idle line sleeps until something happens: bytes from the device, a send, a stop or
    // the device going away each end the wait at once, long before the idle time-out.
    void idleWaitEndsForEveryEvent_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("bytes") << "bytes";
        QTest::newRow("send") << "send";
        QTest::newRow("unplug") << "unplug";
        QTest::newRow("disconnect") << "disconnect";
    }
    void idleWaitEndsForEveryEvent() {
        QFETCH(QString, event);
        // The idle time-out is raised far above the test's own limits, and the scope guard
        // restores it even when a check leaves the test early.
        const int saved = TComThread::IdleTimeout;
        TComThread::IdleTimeout = 600000;
        auto restore = qScopeGuard([saved] { TComThread::IdleTimeout = saved; });
        TPty pty;
        TComPort* p = newPort(pty);
        QVERIFY(Terminal->Connect());
        // After 100 ms the receive thread has entered its idle wait.
        QTest::qWait(100); // the thread is asleep in its wait now
        QElapsedTimer t;
        t.start();
        if (event == "bytes") {
            pty.Write("#5F3;");
            QTRY_COMPARE(ChannelValue(5), 3.0);
        } else if (event == "send") {
            Terminal->Send("#7F1;");
            // The long read limit only waits for the bytes; the elapsed check below still shows
            // they came quickly.
            QCOMPARE(pty.Read(20000), QByteArray("#7F1;"));
        } else if (event == "unplug") {
            pty.CloseMaster();
            ::close(pty.Slave);
            pty.Slave = -1;
            QTRY_VERIFY_WITH_TIMEOUT(!Terminal->Connected, 20000);
        } else {
            Terminal->Disconnect();
            QVERIFY(!p->ReceiveThread);
        }
        // Far below the time-out: the wait was ended, not run out.
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
    }

    // The monitor sees "#5F1" arrive without its closing ';' before the disconnect.
    void fragmentAtDisconnectIsDropped() {
        TPty pty;
        TComPort* p = newPort(pty);
        TMXPort::SetMonitored(1);
        QVERIFY(Terminal->Connect());
        pty.Write("#5F1");
        QTRY_COMPARE(sink.Chars(), std::string("#5F1"));
        Terminal->Disconnect();
        QVERIFY(!p->ReceiveThread);
        // "#5F1" of a longer "#5F123;" must not be stored as 1.
        QCOMPARE(ChannelValue(5), 0.0);
        // The unfinished fragment is neither stored as a value nor framed as a command.
        QVERIFY(sink.Commands().empty());
    }

    // A second connect, both through the terminal and on the port itself, keeps the running
    // thread, and data still arrives through it.
    void connectTwiceKeepsThePort() {
        TPty pty;
        TComPort* p = newPort(pty);
        QVERIFY(Terminal->Connect());
        TComThread* first = p->ReceiveThread.get();
        QVERIFY(Terminal->Connect());
        p->Connect();
        QCOMPARE(p->ReceiveThread.get(), first);
        pty.Write("#5F2;");
        QTRY_COMPARE(ChannelValue(5), 2.0);
    }

    // Sends before the connect and after the disconnect must not reach the device; a read that
    // waits 100 ms and returns nothing shows that.
    void sendWhileDisconnectedSendsNothing() {
        TPty pty;
        newPort(pty);
        Terminal->Send("#7F1;");
        QVERIFY(Terminal->Connect());
        Terminal->Disconnect();
        Terminal->Send("#7F0;");
        QCOMPARE(pty.Read(100), QByteArray());
    }

    // An empty parity text falls back to 'N', while "Even" gives 'E'.
    void defaults() {
        TComPort p;
        QCOMPARE(p.PortName, SerialDevices::DefaultName());
        QCOMPARE(p.Baud, 115200);
        QCOMPARE(p.DataBits, 8);
        QCOMPARE(p.Parity, 'N');
        QCOMPARE(p.StopBits, 0);
        p.SetParityText(QString());
        QCOMPARE(p.Parity, 'N');
        p.SetParityText(QStringLiteral("Even"));
        QCOMPARE(p.Parity, 'E');
    }

    // The pseudo-terminal is held open while the list is taken, so its name would show up if
    // pseudo-terminals were listed; the list is comma-separated without spaces, and an empty list
    // ends the test.
    void presentPortsListsNoPseudoTerminal() {
        TPty pty;
        const QString list = TComPort::PresentPorts();
        QVERIFY(!list.contains(QLatin1Char(' ')));
        if (list.isEmpty()) return;
        const QStringList names = list.split(QLatin1Char(','));
        for (const QString& n : names)
            QVERIFY(!n.isEmpty());
        // mid(5) drops "/dev/", leaving the "pts/N" form of the name.
        QVERIFY(!names.contains(pty.Name.mid(5))); // "pts/N"
        QVERIFY(!names.contains(pty.Name));
    }
};

// Runs on QCoreApplication; the serial tests need no window.
QTEST_GUILESS_MAIN(TstComPort)
#include "tst_comport.moc"
