// The console page: channel-0 commands from a real UDP receive port's thread reach the memo on
// the main thread in decode order; "\n" handling, the 201-line limit, the active flag, clearing
// and the status frame.
#include "core/uConsoleSheet.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/uElementInput.h"
#include "instruments/uMXControls.h"
#include "instruments/uMXParts.h"
#include "ports/uUDPPort.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUdpSocket>

#include <memory>

namespace {

void Send(quint16 Port, const QByteArray& Data) {
    QUdpSocket s;
    QCOMPARE(s.writeDatagram(Data, QHostAddress::LocalHost, Port), qint64(Data.size()));
}

} // namespace

class TstConsole : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TConsoleSheet> sheet;
    std::unique_ptr<TMXShape> frame;
    TCons* view = nullptr;
    quint16 udp = 0;

    QString Text() const { return sheet->Memo1->toPlainText(); }
    // Channel 5 marks the end of a burst: every channel-0 command before it has been decoded.
    double Channel5() {
        TDecodeGuard g(*term);
        return term->ChannelTable[5].Value;
    }

private slots:
    void init() {
        ElementsInit();
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        sheet = std::make_unique<TConsoleSheet>();
        sheet->resize(954, 344);
        frame = std::make_unique<TMXShape>();
        view = new TCons(sheet.get(), frame.get());
        ConsoleView = view;
        view->AttachEngine(term.get());
        view->Clear();
        view->SetActive(true);
        auto* port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
        QVERIFY(term->Connect());
        udp = port->LocalPort();
        QVERIFY(udp);
    }
    void cleanup() {
        term->Disconnect();
        TMXPort::DeleteAll();
        sheet.reset();
        QVERIFY(!ConsoleView);
        QVERIFY(!term->ConsoleSink);
        frame.reset();
        term.reset();
        Terminal = nullptr;
    }

    void commandsFromReceiveThread_data() {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<QString>("text");
        QTest::newRow("line break, then next line")
            << QList<QByteArray>{"#0SEins\\n;", "#0SZwei;"} << "Eins\nZwei";
        QTest::newRow("three lines in one command")
            << QList<QByteArray>{"#0SA\\nB\\nC;"} << "A\nB\nC";
        QTest::newRow("number shown as sent") << QList<QByteArray>{"#0F12,3;"} << "12,3";
        QTest::newRow("texts continue the line")
            << QList<QByteArray>{"#0SEin;#00Sand;", "#000F2;"} << "Einand2";
        QTest::newRow("ends in a fresh line") << QList<QByteArray>{"#0SEnde\\n;"} << "Ende\n";
        QTest::newRow("empty text") << QList<QByteArray>{"#0S;", "#0S\\n\\n;"} << "\n\n";
    }
    void commandsFromReceiveThread() {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(QString, text);
        for (const QByteArray& d : datagrams)
            Send(udp, d);
        QTRY_COMPARE(Text(), text);
    }

    void cursorStaysOnLastLine() {
        Send(udp, "#0SEins\\n;");
        Send(udp, "#0SZwei;");
        QTRY_COMPARE(Text(), QStringLiteral("Eins\nZwei"));
        QCOMPARE(sheet->Memo1->document()->lastBlock().text(), QStringLiteral("Zwei"));
        Send(udp, "#0S!;");
        QTRY_COMPARE(Text(), QStringLiteral("Eins\nZwei!"));
    }

    void decodeOrderKept() {
        // 4000 commands in 40 datagrams; the memo shows them in the order they were decoded.
        QString want;
        int n = 0;
        for (int d = 0; d < 40; ++d) {
            QByteArray data;
            for (int c = 0; c < 100; ++c) {
                const QByteArray k = QByteArray::number(++n);
                data += "#0S" + k + (n % 10 == 0 ? "\\n;" : ",;");
                want += QString::fromLatin1(k) + (n % 10 == 0 ? "\n" : ",");
            }
            Send(udp, data);
        }
        // 400 lines were made; the memo holds the last 201 (200 full ones and the empty one).
        QTRY_COMPARE(Text(), want.split('\n').mid(200).join('\n'));
        QCOMPARE(sheet->Memo1->document()->blockCount(), 201);
    }

    void keepsLast201Lines() {
        for (int i = 0; i < 250; ++i)
            Send(udp, "#0SL" + QByteArray::number(i) + "\\n;");
        QTRY_COMPARE(sheet->Memo1->document()->lastBlock().previous().text(),
                     QStringLiteral("L249"));
        const QStringList lines = Text().split('\n');
        QCOMPARE(lines.size(), 201);
        QCOMPARE(lines.first(), QStringLiteral("L50"));
        QCOMPARE(lines.last(), QString());
    }

    void inactiveShowsNothing() {
        view->SetActive(false);
        QVERIFY(!term->ConsoleActive);
        Send(udp, "#0SVerloren;#5F1;");
        QTRY_COMPARE(Channel5(), 1.0);
        QTest::qWait(30);
        QCOMPARE(Text(), QString());
        view->SetActive(true);
        Send(udp, "#0SDa;");
        QTRY_COMPARE(Text(), QStringLiteral("Da"));
    }

    void addTextTypeLetters_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("S") << QByteArray("Sab") << "ab";
        QTest::newRow("F") << QByteArray("F1,5") << "1,5";
        QTest::newRow("lower s") << QByteArray("sab") << "ab";
        QTest::newRow("lower f") << QByteArray("f2") << "2";
        QTest::newRow("other letter") << QByteArray("Xab") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        QTest::newRow("backslash alone") << QByteArray("Sa\\b\\") << "a\\b\\";
        QTest::newRow("bytes not UTF-8") << QByteArray("SGr\xFC\xDF") << "Grüß";
    }
    void addTextTypeLetters() {
        QFETCH(QByteArray, text);
        QFETCH(QString, shown);
        view->AddText(std::string_view(text.constData(), std::size_t(text.size())));
        QCOMPARE(Text(), shown);
    }

    void clearLeavesOneEmptyLine() {
        Send(udp, "#0SA\\nB;");
        QTRY_COMPARE(Text(), QStringLiteral("A\nB"));
        view->Clear();
        QCOMPARE(Text(), QString());
        QCOMPARE(sheet->Memo1->document()->blockCount(), 1);
    }

    void statusFrameColours() {
        QCOMPARE(ColorFromBGR(frame->PenColor()), QColor(0, 255, 0));
        term->Disconnect();
        QCOMPARE(ColorFromBGR(frame->PenColor()), QColor(255, 255, 0));
        view->SetActive(false);
        QCOMPARE(ColorFromBGR(frame->PenColor()), QColor(130, 130, 130));
        QVERIFY(term->Connect());
        QCOMPARE(ColorFromBGR(frame->PenColor()), QColor(130, 130, 130));
    }

    void sheetLooks() {
        sheet->show();
        QCOMPARE(sheet->Shape1->geometry(), QRect(16, 16, 954 - 32, 344 - 32));
        QCOMPARE(sheet->Memo1->geometry(), QRect(24, 24, 954 - 48, 344 - 48));
        QCOMPARE(sheet->Memo1->palette().color(QPalette::Base), QColor(71, 71, 71));
        QCOMPARE(sheet->Memo1->palette().color(QPalette::Text), QColor(255, 255, 236));
        QCOMPARE(sheet->Memo1->font().pixelSize(), 17);
    }
};

QTEST_MAIN(TstConsole)
#include "tst_console.moc"
