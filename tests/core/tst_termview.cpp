// The terminal page as a user sees it: whole lines without scrolling sideways at the window's
// size, a reader who scrolled up is left where they are, long commands cut at the cell's edge,
// the hint while the page is off, and a device flooding both pages through a real UDP receive
// port on 127.0.0.1 while the main thread is held up.
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "core/ui/uTermSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uUDPPort.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Pixels of the image inside Area that differ from the colour at its top left corner.
int InkIn(const QImage& Img, const QRect& Area) {
    const QColor ground = Img.pixelColor(Area.topLeft());
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            n += Img.pixelColor(x, y) != ground;
    return n;
}

} // namespace

class TstTermView : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TTerminalSheet> sheet;
    std::unique_ptr<TMXShape> frame;
    TTerm* view = nullptr;

    void AddLine(char C, int N = TTermRing::LineLength) {
        for (int i = 0; i < N; ++i)
            view->AddChar(C);
    }

private slots:
    void init() {
        ElementsInit();
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        sheet = std::make_unique<TTerminalSheet>();
        // The sheet's size in the main window as it opens.
        sheet->resize(954, 344);
        frame = std::make_unique<TMXShape>();
        view = new TTerm(sheet.get(), frame.get());
        TermView = view;
        view->AttachEngine(term.get());
        view->Clear();
        sheet->show();
    }
    void cleanup() {
        term->Disconnect();
        TMXPort::DeleteAll();
        sheet.reset();
        frame.reset();
        term.reset();
        Terminal = nullptr;
    }

    void wholeLinesWithoutScrollingSideways() {
        view->SetActive(true);
        for (char c : {'M', 'W', '0'})
            AddLine(c);
        view->Flush();
        QPlainTextEdit* m = sheet->Memo1;
        const int room = m->viewport()->width();
        // 80 characters are wider than the memo: the case this is about.
        QVERIFY(m->fontMetrics().horizontalAdvance(QString(80, 'M')) > room);
        QCOMPARE(m->document()->blockCount(), 3);
        for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) {
            QCOMPARE(b.text().size(), 80);
            QTextLayout* l = b.layout();
            QVERIFY(l->lineCount() >= 2);
            int chars = 0;
            for (int i = 0; i < l->lineCount(); ++i) {
                QVERIFY(l->lineAt(i).naturalTextWidth() <= room);
                chars += l->lineAt(i).textLength();
            }
            QCOMPARE(chars, 80);
        }
        QCOMPARE(m->horizontalScrollBar()->maximum(), 0);
    }

    void readerWhoScrolledUpStays() {
        view->SetActive(true);
        for (int i = 0; i < 60; ++i)
            AddLine(char('a' + i % 26));
        view->Flush();
        QScrollBar* bar = sheet->Memo1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The reader scrolls up: new characters leave the view alone.
        bar->setValue(3);
        for (int i = 0; i < 5; ++i) {
            AddLine('z');
            view->Flush();
            QCOMPARE(bar->value(), 3);
        }
        // Back at the end, the view follows again.
        bar->setValue(bar->maximum());
        const int before = bar->maximum();
        AddLine('y', 200);
        view->Flush();
        QVERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), bar->maximum());
    }

    void longCommandsCutAtTheCellEdge() {
        view->AddCommand("#5S" + std::string(240, 'W') + ";", true, TDecodeResult::Taken);
        emit term->Polled();
        QTableWidget* g = sheet->CommandList;
        QCOMPARE(g->rowCount(), 1);
        const QImage img = g->viewport()->grab().toImage();
        const QRect cell = g->visualRect(g->model()->index(0, 0));
        QCOMPARE(cell.width(), 300);
        // The text runs to the cell's edge on the row's one line, not wrapped out of view.
        QVERIFY(InkIn(img, QRect(cell.right() - 60, cell.top() + 2, 50, cell.height() - 4)) > 20);
        // The "x" stays in its own column.
        const QRect mark = g->visualRect(g->model()->index(0, 1));
        QVERIFY(InkIn(img, mark.adjusted(1, 2, -1, -2)) > 5);
    }

    void hintWhileOff() {
        QPlainTextEdit* m = sheet->Memo1;
        QVERIFY(m->placeholderText().contains(QStringLiteral("„Terminal aktiv“")));
        const QRect top(4, 2, 200, 24);
        QVERIFY(InkIn(m->viewport()->grab().toImage(), top) > 50);
        view->SetActive(true);
        QCOMPARE(m->placeholderText(), QString());
        QCOMPARE(InkIn(m->viewport()->grab().toImage(), top), 0);
        view->SetActive(false);
        QVERIFY(!m->placeholderText().isEmpty());
    }

    void floodBothPages() {
        // "#0S" + 250 characters + ";" and never a "\n", into the terminal page and the console
        // at once, while the main thread is held up: afterwards every command is counted, both
        // displays hold bounded text, and every console text is shown or counted as dropped.
        TConsoleSheet csheet;
        csheet.resize(954, 344);
        csheet.show();
        auto* cons = new TCons(&csheet, nullptr);
        cons->AttachEngine(term.get());
        cons->Clear();
        cons->SetActive(true);
        auto* port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
        QVERIFY(term->Connect());
        view->SetActive(true);
        const quint16 udp = port->LocalPort();

        constexpr int Count = 2000;
        std::atomic<bool> sent{false};
        std::thread device([&] {
            QUdpSocket s;
            for (int i = 0; i < Count; ++i) {
                QByteArray p(250, char('a' + i % 26));
                s.writeDatagram("#0S" + p + ";", QHostAddress::LocalHost, udp);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            sent = true;
        });
        while (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device.join();

        // Diagnostic only: the largest pause of the event loop while the backlog is shown.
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
        QTRY_COMPARE(view->CommandCount, long(Count));
        QTRY_COMPARE(cons->Stats().Shown + cons->Stats().Dropped, long(Count));
        QTest::qWait(50);
        qInfo("largest gap between timer turns: %lld ms", gap);

        QCOMPARE(cons->Stats().Posted, long(Count));
        QVERIFY(cons->Stats().PeakPendingBytes <= TCons::MaxPendingBytes);
        QVERIFY(csheet.Memo1->document()->blockCount() <= TCons::MaxLines);
        QVERIFY(csheet.Memo1->document()->characterCount() <=
                TCons::MaxLines * (TCons::MaxLineLength + 1));
        // The terminal: the newest 51 rows, the ring's lines, nothing more.
        QTableWidget* g = sheet->CommandList;
        QCOMPARE(g->rowCount(), TTerm::MaxRows);
        QCOMPARE(g->item(g->rowCount() - 1, 0)->text(),
                 QStringLiteral("%1 | '#0S%2;'")
                     .arg(Count)
                     .arg(QString(250, QChar('a' + (Count - 1) % 26))));
        QCOMPARE(g->item(g->rowCount() - 1, 1)->text(), QStringLiteral("x"));
        QTextDocument* doc = sheet->Memo1->document();
        QVERIFY(doc->blockCount() <= TTermRing::LineCount);
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            QVERIFY(b.text().size() <= TTermRing::LineLength);
        std::vector<std::string> lines;
        int first = 0;
        view->Ring.TakeNew(lines, first, true);
        QStringList full;
        for (const std::string& l : lines)
            full << DisplayBytes(l);
        QCOMPARE(sheet->Memo1->toPlainText(), full.join('\n'));
        term->Disconnect();
        delete cons;
    }
};

QTEST_MAIN(TstTermView)
#include "tst_termview.moc"
