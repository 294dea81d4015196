// The console page: channel-0 commands from a real UDP receive port's thread reach the memo on
// the main thread in decode order; "\n" handling, the 201-line limit, the active flag, clearing
// and the status frame; long lines broken, a flood bounded and accounted for, the hint while off.
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uUDPPort.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUdpSocket>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

    void longLinesAreBroken_data() {
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("one text of 2500")
            << QList<QByteArray>{"S" + QByteArray(2500, 'a')} << QList<int>{1000, 1000, 500};
        QTest::newRow("many texts run on")
            << QList<QByteArray>(9, "S" + QByteArray(250, 'b')) << QList<int>{1000, 1000, 250};
        QTest::newRow("exactly full, then a break")
            << QList<QByteArray>{"S" + QByteArray(1000, 'c') + "\\n", "Sd"} << QList<int>{1000, 1};
        QTest::newRow("a character of two code units stays whole")
            << QList<QByteArray>{"S" + QByteArray(999, 'e') + "\xF0\x9F\x98\x80z"}
            << QList<int>{999, 3};
        QTest::newRow("control characters do not break") << QList<QByteArray>{"Sa\nb\rc\x01"
                                                                              "d"}
                                                         << QList<int>{7};
    }
    void longLinesAreBroken() {
        QFETCH(QList<QByteArray>, texts);
        QFETCH(QList<int>, lengths);
        for (const QByteArray& t : texts)
            view->AddText(std::string_view(t.constData(), std::size_t(t.size())));
        QList<int> got;
        for (QTextBlock b = sheet->Memo1->document()->begin(); b.isValid(); b = b.next())
            got << b.text().size();
        QCOMPARE(got, lengths);
    }

    void floodIsBoundedAndAccounted() {
        // A device floods channel 0 with "#0S" + 250 characters + ";" and never a "\n", while
        // the main thread is busy: the waiting text is capped (oldest dropped, counted), the
        // memo keeps 201 lines of at most 1000 characters, and everything sent is either shown
        // or counted as dropped. The newest text is always shown.
        sheet->show();
        constexpr int Count = 2400;
        QByteArray stream;
        std::vector<QByteArray> datagrams;
        for (int i = 0; i < Count; ++i) {
            QByteArray p(250, char('A' + i % 26));
            const QByteArray n = QByteArray::number(i);
            p.replace(0, n.size(), n);
            stream += p;
            datagrams.push_back("#0S" + p + ";");
        }
        std::atomic<bool> sent{false};
        std::thread device([&] {
            QUdpSocket s;
            for (const QByteArray& d : datagrams) {
                s.writeDatagram(d, QHostAddress::LocalHost, udp);
                // Paced a little so that the receive buffer never overflows.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            sent = true;
        });
        // The main thread is held up while the device sends; the hand-over must hold the line.
        while (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device.join();
        QTRY_COMPARE(view->Stats().Posted, long(Count));
        // Diagnostic only: how long the event loop went without turning while the backlog
        // was shown.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, gap = 0;
        QTimer tick;
        tick.setInterval(5);
        connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start();
        QTRY_COMPARE(view->Stats().Shown + view->Stats().Dropped, long(Count));
        QTest::qWait(50);
        qInfo("largest gap between timer turns: %lld ms", gap);

        const TCons::TStats st = view->Stats();
        QCOMPARE(st.PendingBytes, std::size_t(0));
        QVERIFY2(st.Dropped > 0, "the flood was not capped");
        QVERIFY(st.PeakPendingBytes <= TCons::MaxPendingBytes);
        // Counted are the characters of the texts, without their type letter.
        QCOMPARE(st.DroppedBytes, std::size_t(st.Dropped) * 250);
        // Dropped are the oldest texts: what is shown is the stream's end, in order.
        const int shown = int(st.Shown) * 250;
        QTextDocument* doc = sheet->Memo1->document();
        QVERIFY(doc->blockCount() <= TCons::MaxLines);
        QString text;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            QVERIFY(b.text().size() <= TCons::MaxLineLength);
            if (b.text().startsWith('[')) {
                QCOMPARE(b.text(), QStringLiteral("[%1 Zeichen ausgelassen: die Konsole kam "
                                                  "nicht nach]")
                                       .arg(st.DroppedBytes));
                text.clear(); // what follows the note is contiguous
                continue;
            }
            text += b.text();
        }
        QVERIFY(!text.isEmpty() && text.size() <= shown);
        QCOMPARE(text, QString::fromLatin1(stream.right(text.size())));
        // Full lines are broken at exactly 1000 characters.
        QCOMPARE(doc->lastBlock().previous().text().size(), TCons::MaxLineLength);
    }

    void hintWhileOff() {
        sheet->show();
        view->SetActive(false);
        QVERIFY(sheet->Memo1->placeholderText().contains(QStringLiteral("„Konsole aktiv“")));
        // Drawn grey in the empty memo; gone once the box is ticked.
        auto greyPixels = [this] {
            const QImage img = sheet->Memo1->viewport()->grab().toImage();
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += img.pixelColor(x, y) != QColor(71, 71, 71);
            return n;
        };
        QVERIFY(greyPixels() > 50);
        view->SetActive(true);
        QCOMPARE(sheet->Memo1->placeholderText(), QString());
        QCOMPARE(greyPixels(), 0);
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
