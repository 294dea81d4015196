// The run page's manual command boxes tell when a command was not taken: the form check behind
// them as a table, then the real window's boxes, the input box with the sample dashboard and the
// output box with a real UDP send port on 127.0.0.1.
#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uManualCommands.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXStringSend.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

namespace {

// A box counts as marked when its Base palette colour equals InvalidEditColor(). The tests use it
// to see a refused command marked and to see an edit or an accepted command clear the mark again.
bool IsMarked(const QLineEdit* E) {
    return E->palette().color(QPalette::Base) == InvalidEditColor();
}

// The colour of the flash bar running on Panel (invalid when none runs).
QColor FlashColor(QWidget* Panel) {
    // Yields a valid colour only when exactly one TAnim runs on Panel. If a previous flash were
    // still alive, the result would be an invalid colour, which is why each refusal check below
    // waits until the panel has no TAnim left.
    const auto flashes = Panel->findChildren<TAnim*>();
    return flashes.size() == 1 ? flashes[0]->Bar->palette().color(QPalette::Window) : QColor();
}

} // namespace

class TstManualCommands : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Every later slot uses MainForm, TabBar and Terminal, so the program must be started and
        // shown before anything else runs.
        QVERIFY(StartProgramShown());
        TabBar->Select(0); // the run page; its dependencies are built
    }

    // An empty problem text means the command is accepted. Any other text is the exact message the
    // check must return.
    void commandForm_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("problem");
        auto row = [](const char* name, const QByteArray& c, const char* p) {
            QTest::newRow(name) << c << QString::fromUtf8(p);
        };
        row("number", "#5F12,3;", "");
        row("text", "#25STest;", "");
        row("empty text", "#5S;", "");
        // A zero-padded channel of three digits is read as channel 5.
        row("three digits", "#005F1.5;", "");
        // The letter right after the channel picks the type, so "#5SF;" is a text command whose
        // text is "F".
        row("first letter wins", "#5SF;", "");
        row("empty", "", "Kein Befehl eingegeben, z.B. #5F12,3;");
        row("no hash", "5F1;", "Befehl muss mit „#“ beginnen, z.B. #5F12,3;");
        row("no end", "#5F1", "Befehl muss mit „;“ enden");
        row("lower case", "#5f1;", "Typbuchstabe groß schreiben: „F“ oder „S“");
        // The channel may have at most three digits, so 1234 is refused as a whole, not as channel
        // 123.
        row("four digits", "#1234F1;",
            "Nach „#“ folgen Kanal (0 bis 999) und „F“ oder „S“, z.B. #5F12,3;");
        row("letter in channel", "#x5F1;", "Kanalnummer darf nur Ziffern enthalten: „x5“");
        row("no number", "#5F;", "Zahl fehlt nach „F“");
        row("two separators", "#5F1,2,3;", "Zahl nicht lesbar: „1,2,3“");
        // The number runs up to the last ';', so the second command becomes part of the unreadable
        // number "1;#2F2".
        row("two commands", "#1F1;#2F2;", "Zahl nicht lesbar: „1;#2F2“");
        // 3 leading characters plus 253 x plus the ';' give 257, two over the 255 limit.
        row("too long", "#5S" + QByteArray(253, 'x') + ";",
            "Befehl zu lang: 257 Zeichen, höchstens 255 sind möglich");
    }
    void commandForm() {
        QFETCH(QByteArray, command);
        QFETCH(QString, problem);
        QCOMPARE(CommandFormProblem(command.toStdString()), problem);
        // The check agrees with the decoder.
        bool forwarded = false;
        TTerminal term;
        term.AcquireDecodeLock();
        // The decoder is fed at most 255 characters, under the decode lock. The forwarded flag is
        // an out-parameter that this test ignores.
        term.Decode(command.toStdString().substr(0, 255), forwarded);
        term.ReleaseDecodeLock();
        // The check and the decoder must agree: exactly one decoded command if and only if no
        // problem was reported. Over-long commands are skipped here, since the decoder saw only a
        // truncated copy.
        if (command.size() <= 255) QCOMPARE(term.DecodedCommands == 1, problem.isEmpty());
    }

    // Output text may hold several commands separated by blanks. A problem in a later command is
    // prefixed with "Befehl N:", where N counts from 1.
    void outputText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("problem");
        auto row = [](const char* name, const QByteArray& t, const char* p) {
            QTest::newRow(name) << t << QString::fromUtf8(p);
        };
        row("one", "#25STest;", "");
        row("two", "#1F1;#2F2;", "");
        row("blanks between", " #1F1; #2F2; ", "");
        row("empty", "", "Kein Befehl eingegeben, z.B. #25STest;");
        row("blanks only", "  ", "Kein Befehl eingegeben, z.B. #25STest;");
        // The text ends at the first ';', so "b;" is taken as a second command without '#'.
        row("text with semicolon", "#25Sa;b;",
            "Befehl 2: Befehl muss mit „#“ beginnen, z.B. #5F12,3;");
        row("unfinished", "#1F1;#2F", "Befehl 2: Befehl muss mit „;“ enden");
        // 3 plus 300 plus 1 give 304 characters.
        row("too long", "#5S" + QByteArray(300, 'x') + ";",
            "Befehl zu lang: 304 Zeichen, höchstens 255 sind möglich");
    }
    void outputText() {
        QFETCH(QByteArray, text);
        QFETCH(QString, problem);
        QCOMPARE(ManualOutputProblem(text.toStdString()), problem);
    }

    void inputBox() {
        // The display starts at "0", so any accepted #5 command shows up in its label.
        TMXNumericDisp* d = SampleDisplay(); // reads #5
        QVERIFY(d);
        QLineEdit* box = MainForm->EditSimulateRecv;
        QWidget* bar = MainForm->PanelRecvSimu;
        const QColor normal = box->palette().color(QPalette::Base);

        box->setText(QStringLiteral("#5f3;"));
        QTest::keyClick(box, Qt::Key_Return);
        // A lower-case type letter is refused on Return: the box is marked, the tooltip gives the
        // reason, and the bar flashes in the refused colour.
        QVERIFY(IsMarked(box));
        QCOMPARE(box->toolTip(),
                 QString::fromUtf8("Befehl nicht übernommen: Typbuchstabe groß schreiben: „F“ "
                                   "oder „S“"));
        QCOMPARE(FlashColor(bar), TAnim::RefusedColor());
        // The refused command reached no channel, so the display still reads 0.
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0"));
        QTRY_VERIFY(bar->findChildren<TAnim*>().isEmpty());

        // Editing the text takes the mark away; the corrected command is taken.
        box->setFocus();
        // Any edit, here deleting the last character, must clear the mark and the tooltip before a
        // new command is sent.
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(!IsMarked(box));
        QCOMPARE(box->palette().color(QPalette::Base), normal);
        QCOMPARE(box->toolTip(), QString());
        box->setText(QStringLiteral("#5F3;"));
        // The button goes the same way as Return.
        QTest::mouseClick(MainForm->BitBtnRecvSimu, Qt::LeftButton);
        QVERIFY(!IsMarked(box));
        QCOMPARE(box->toolTip(), QString());
        QCOMPARE(FlashColor(bar), TAnim::SentColor());
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("3"));
        QTRY_VERIFY(bar->findChildren<TAnim*>().isEmpty());

        // Stored on a channel no instrument reads: taken, with a note.
        box->setText(QStringLiteral("#42F1;"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!IsMarked(box));
        QCOMPARE(box->toolTip(), QStringLiteral("Kanal 42 gespeichert; kein Instrument liest ihn"));
        // The value is stored in the channel table even though no instrument reads channel 42.
        QCOMPARE(Terminal->ChannelTable[42].Value, 1.0);

        // Channel 0 needs the console.
        Terminal->ConsoleActive = false;
        box->setText(QStringLiteral("#0SEins;"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(IsMarked(box));
        QCOMPARE(box->toolTip(),
                 QString::fromUtf8("Befehl nicht übernommen: Konsole ist nicht aktiv: Kanal 0 "
                                   "wird nicht angezeigt"));

        // Longer than a command can be.
        box->setText(QStringLiteral("#5F1") + QString(260, '0') + QStringLiteral(";"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(IsMarked(box));
        QCOMPARE(box->toolTip(),
                 QString::fromUtf8("Befehl nicht übernommen: Befehl zu lang: 265 Zeichen, "
                                   "höchstens 255 sind möglich"));
        // The refused over-long command left the display at the 3 set earlier.
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("3"));
        QTRY_VERIFY(bar->findChildren<TAnim*>().isEmpty());
    }

    void outputBoxWithARealPort() {
        QUdpSocket socket;
        // Port 0 lets the system pick a free local port. The sender is then pointed at that port.
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        // Existing ports are removed first, so the UDP sender set up next is what Connect opens.
        TMXPort::DeleteAll(); // the start-up's serial port
        auto* port = new TUDPSend;
        port->SetIP(QStringLiteral("127.0.0.1"));
        port->SetPort(QString::number(socket.localPort()));
        QVERIFY(Terminal->Connect());
        auto received = [&socket] {
            QStringList r;
            // The loop drains whatever has arrived and waits up to 200 ms for more. It ends once a
            // wait finds nothing, so an empty result means nothing came within that window.
            while (socket.hasPendingDatagrams() || socket.waitForReadyRead(200)) {
                while (socket.hasPendingDatagrams()) {
                    // The buffer is sized to the pending datagram so the datagram is read whole.
                    QByteArray b(int(socket.pendingDatagramSize()), '\0');
                    socket.readDatagram(b.data(), b.size());
                    r << QString::fromUtf8(b);
                }
            }
            return r;
        };
        QLineEdit* box = MainForm->EditSimulateSend;
        QWidget* bar = MainForm->PanelSendSimu;

        // A text the string sender would refuse: nothing leaves, the box says why.
        box->setText(QStringLiteral("#25Sa;b;"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(received(), QStringList());
        QVERIFY(IsMarked(box));
        QCOMPARE(box->toolTip(),
                 QString::fromUtf8("Nicht gesendet: Befehl 2: Befehl muss mit „#“ beginnen, "
                                   "z.B. #5F12,3;"));
        QCOMPARE(FlashColor(bar), TAnim::RefusedColor());
        QTRY_VERIFY(bar->findChildren<TAnim*>().isEmpty());

        // At 4 plus 300 plus 1, that is 305 characters, over the 255 limit. It is sent with the
        // button instead of Return.
        box->setText(QStringLiteral("#25S") + QString(300, 'x') + QStringLiteral(";"));
        QTest::mouseClick(MainForm->BitBtnSendSimu, Qt::LeftButton);
        QCOMPARE(received(), QStringList());
        QVERIFY(IsMarked(box));
        QTRY_VERIFY(bar->findChildren<TAnim*>().isEmpty());

        // Whole commands go out as typed, several in one piece.
        box->setText(QStringLiteral("#1F1; #2F2;"));
        QTest::keyClick(box, Qt::Key_Return);
        // Both commands leave as one datagram, blanks included, exactly as typed.
        QCOMPARE(received(), QStringList{QStringLiteral("#1F1; #2F2;")});
        QVERIFY(!IsMarked(box));
        QCOMPARE(box->toolTip(), QString());
        QCOMPARE(FlashColor(bar), TAnim::SentColor());

        // The port is disconnected before it is deleted.
        Terminal->Disconnect();
        TMXPort::DeleteAll();
    }
};

// Creates the application and runs the private slots in declaration order, so initTestCase runs
// first.
QTEST_MAIN(TstManualCommands)
#include "tst_manualcommands.moc"
