// The terminal page fed by a real UDP receive port on 127.0.0.1 through a connected engine:
// characters from the receive thread reach the memo on the poll, command rows reach the grid in
// arrival order with their numbers, "x" marks and "-" for rejected ones. Also the character ring on
// its own, the status frame colours and "Anzeige Löschen".
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "core/ui/uTermSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uUDPPort.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QUdpSocket>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

class TChannelInput : public TElementInput {
public:
    explicit TChannelInput(const char* Src) {
        InputKind = ikFormula;
        Source = Src;
    }
};

void Send(quint16 Port, const QByteArray& Data) {
    QUdpSocket s;
    QCOMPARE(s.writeDatagram(Data, QHostAddress::LocalHost, Port), qint64(Data.size()));
}

QStringList Rows(const QTableWidget* G) {
    QStringList r;
    for (int i = 0; i < G->rowCount(); ++i)
        r << G->item(i, 0)->text() + QStringLiteral(" [") + G->item(i, 1)->text() + ']';
    return r;
}

QColor Border(const TMXShape& S) {
    return ColorFromBGR(S.PenColor());
}

} // namespace

class TstTerminalPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    std::unique_ptr<TTerminalSheet> sheet;
    std::unique_ptr<TMXShape> frame;
    TTerm* view = nullptr;
    TUDPRecv* port = nullptr;

    quint16 ConnectWith(std::initializer_list<const char*> Sources) {
        for (const char* s : Sources)
            new TChannelInput(s);
        UpdateChannelDependencies(*term);
        port = new TUDPRecv;
        port->IP = QStringLiteral("127.0.0.1");
        port->Port = QStringLiteral("0");
        if (!term->Connect()) return 0;
        return port->LocalPort();
    }
    QString Memo() const { return sheet->Memo1->toPlainText(); }

private slots:
    void init() {
        ElementsInit();
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        sheet = std::make_unique<TTerminalSheet>();
        sheet->resize(954, 344);
        frame = std::make_unique<TMXShape>();
        view = new TTerm(sheet.get(), frame.get());
        TermView = view;
        view->AttachEngine(term.get());
        view->Clear();
    }
    void cleanup() {
        term->Disconnect();
        TMXPort::DeleteAll();
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
        sheet.reset(); // with it the view
        QVERIFY(!TermView);
        frame.reset();
        term.reset();
        Terminal = nullptr;
    }

    void datagramInMemoAndList_data() {
        QTest::addColumn<bool>("instrument");
        QTest::addColumn<QString>("mark");
        QTest::newRow("an instrument reads channel 1") << true << "x";
        QTest::newRow("nobody reads channel 1") << false << "";
    }
    void datagramInMemoAndList() {
        QFETCH(bool, instrument);
        QFETCH(QString, mark);
        const quint16 p = instrument ? ConnectWith({"#1"}) : ConnectWith({"#2"});
        QVERIFY(p);
        view->SetActive(true);
        QVERIFY(port->Monitored);
        Send(p, "#1F1;");
        QTRY_COMPARE(Memo(), QStringLiteral("#1F1;\\"));
        QTRY_COMPARE(Rows(sheet->CommandList), QStringList{"1 | '#1F1;' [" + mark + "]"});
        QCOMPARE(view->CommandCount, 1);
    }

    // What the firmware sends wrong is marked "-", its tooltip says why; a command that is
    // merely unused (no instrument, console off) stays unmarked.
    void rejectedCommandsMarked() {
        const quint16 p = ConnectWith({"#1"});
        QVERIFY(p);
        view->SetActive(true);
        const QByteArray tooLong = "#3S" + QByteArray(300, 'a') + ";";
        Send(p, "#1F1;#5f1;#5F1,2,3;#2F2;#0SEins;" + tooLong);
        const QString cut = "'#3S" + QString(252, 'a') + "'";
        QTRY_COMPARE(Rows(sheet->CommandList),
                     QStringList({"1 | '#1F1;' [x]", "2 | '#5f1;' [-]", "3 | '#5F1,2,3;' [-]",
                                  "4 | '#2F2;' []", "5 | '#0SEins;' []", "6 | " + cut + " [-]"}));
        const QTableWidget* g = sheet->CommandList;
        QVERIFY(g->item(0, 1)->toolTip().isEmpty());
        QVERIFY(g->item(1, 1)->toolTip().contains("falsche Form"));
        QVERIFY(g->item(2, 1)->toolTip().contains("ungültige Zahl"));
        QVERIFY(g->item(3, 1)->toolTip().isEmpty());
        QVERIFY(g->item(5, 1)->toolTip().contains("zu lang"));
        // A row reused for a taken command loses the mark and its reason.
        for (int i = 0; i < 60; ++i)
            Send(p, "#1F1;");
        QTRY_COMPARE(view->CommandCount, 66);
        QTRY_VERIFY(!Rows(sheet->CommandList).join(' ').contains("[-]"));
        for (int i = 0; i < g->rowCount(); ++i)
            QVERIFY(g->item(i, 1)->toolTip().isEmpty());
    }

    void listKeepsNewest51NumberingOn() {
        const quint16 p = ConnectWith({});
        QVERIFY(p);
        view->SetActive(true);
        for (int i = 1; i <= 60; ++i)
            Send(p, QByteArray("xx#5F") + QByteArray::number(i) + ";yy");
        QTRY_COMPARE(view->CommandCount, 60);
        QTRY_COMPARE(sheet->CommandList->rowCount(), 51);
        const QStringList rows = Rows(sheet->CommandList);
        for (int i = 0; i < 51; ++i)
            QCOMPARE(rows[i], QStringLiteral("%1 | '#5F%1;' []").arg(i + 10));
        // "Anzeige Löschen" empties both displays; the numbering starts again at 1.
        view->Clear();
        QCOMPARE(sheet->CommandList->rowCount(), 0);
        QCOMPARE(Memo(), QString());
        Send(p, "#7STest;");
        QTRY_COMPARE(Rows(sheet->CommandList), QStringList{"1 | '#7STest;' []"});
        QTRY_COMPARE(Memo(), QStringLiteral("#7STest;\\"));
    }

    void floodLosesNoCount() {
        // 100 datagrams of 100 commands each: every command is counted and the last 51 rows
        // are the newest, in order, however the hand-over batched them.
        const quint16 p = ConnectWith({"#3"});
        QVERIFY(p);
        view->SetActive(true);
        int n = 0;
        for (int d = 0; d < 100; ++d) {
            QByteArray data;
            for (int c = 0; c < 100; ++c)
                data += "#3F" + QByteArray::number(++n) + ";";
            Send(p, data);
        }
        QTRY_COMPARE(view->CommandCount, 10000);
        const QStringList rows = Rows(sheet->CommandList);
        QCOMPARE(rows.size(), 51);
        QCOMPARE(rows.first(), QStringLiteral("9950 | '#3F9950;' [x]"));
        QCOMPARE(rows.last(), QStringLiteral("10000 | '#3F10000;' [x]"));
    }

    void commandHandOver() {
        // The hand-over keeps only the newest 51 rows but counts all of them; a take empties it.
        TCommandQueue q;
        for (int i = 1; i <= 120; ++i)
            q.Push("#2F" + std::to_string(i) + ";", i % 2 == 0);
        const TCommandQueue::TBatch& b = q.Take();
        QCOMPARE(b.Pushed, 120L);
        QCOMPARE(b.Kept(), 51);
        QCOMPARE(b.Row(0).View(), std::string_view("'#2F70;'"));
        QVERIFY(b.Row(0).Forwarded);
        QCOMPARE(b.Row(50).View(), std::string_view("'#2F120;'"));
        q.Push(std::string(300, 'a'), false); // longer than any framed command: cut
        const TCommandQueue::TBatch& c = q.Take();
        QCOMPARE(c.Pushed, 1L);
        QCOMPARE(c.Row(0).View(), "'" + std::string(255, 'a') + "'");
        QCOMPARE(q.Take().Pushed, 0L);

        // Rows handed over just before a disconnect are on the page when Disconnect returns.
        QVERIFY(ConnectWith({}));
        view->SetActive(true);
        for (int i = 1; i <= 60; ++i)
            view->AddCommand("#6F" + std::to_string(i) + ";", false, TDecodeResult::Taken);
        view->AddChar('#');
        term->Disconnect();
        QCOMPARE(view->CommandCount, 60);
        QCOMPARE(sheet->CommandList->rowCount(), 51);
        QCOMPARE(Rows(sheet->CommandList).first(), QStringLiteral("10 | '#6F10;' []"));
        QCOMPARE(Rows(sheet->CommandList).last(), QStringLiteral("60 | '#6F60;' []"));
        QCOMPARE(Memo(), QStringLiteral("#"));
    }

    void memoLinesOf80() {
        const quint16 p = ConnectWith({});
        QVERIFY(p);
        view->SetActive(true);
        QByteArray data(200, 'a');
        data[0] = '\n'; // control characters arrive as blanks
        Send(p, data);
        const QString all = QStringLiteral(" ") + QString(199, 'a') + QStringLiteral("\\");
        QTRY_COMPARE(Memo().split('\n'),
                     QStringList({all.mid(0, 80), all.mid(80, 80), all.mid(160)}));
    }

    void onlyTheFirstPortWhileTicked() {
        const quint16 p1 = ConnectWith({});
        QVERIFY(p1);
        term->Disconnect();
        auto* second = new TUDPRecv;
        second->IP = QStringLiteral("127.0.0.1");
        second->Port = QStringLiteral("0");
        QVERIFY(term->Connect());
        const quint16 a = port->LocalPort(), b = second->LocalPort();
        view->SetActive(true);
        QVERIFY(port->Monitored && !second->Monitored);
        Send(b, "#4F2;");
        Send(a, "#4F1;");
        QTRY_COMPARE(Rows(sheet->CommandList), QStringList{"1 | '#4F1;' []"});
        QTRY_COMPARE(Memo(), QStringLiteral("#4F1;\\"));
        // Unticked: nothing more is shown.
        view->SetActive(false);
        QVERIFY(!port->Monitored);
        Send(a, "#4F3;");
        QTRY_COMPARE(ChannelValue4(), 3.0);
        QTest::qWait(50);
        QCOMPARE(sheet->CommandList->rowCount(), 1);
        QCOMPARE(Memo(), QStringLiteral("#4F1;\\"));
    }

    void channelZeroMarkedOnlyWithActiveConsole() {
        TConsoleSheet csheet;
        auto* cons = new TCons(&csheet, nullptr);
        cons->AttachEngine(term.get());
        const quint16 p = ConnectWith({});
        QVERIFY(p);
        view->SetActive(true);
        Send(p, "#0STest;");
        QTRY_COMPARE(view->CommandCount, 1);
        cons->SetActive(true);
        Send(p, "#0STest;");
        QTRY_COMPARE(Rows(sheet->CommandList),
                     QStringList({"1 | '#0STest;' []", "2 | '#0STest;' [x]"}));
        QTRY_COMPARE(csheet.Memo1->toPlainText(), QStringLiteral("Test"));
        term->Disconnect();
        delete cons;
        QVERIFY(!term->ConsoleSink);
    }

    void statusFrameColours() {
        QCOMPARE(Border(*frame), QColor(130, 130, 130));
        view->SetActive(true);
        QCOMPARE(Border(*frame), QColor(255, 255, 0));
        QVERIFY(ConnectWith({}));
        QCOMPARE(Border(*frame), QColor(0, 255, 0));
        term->Disconnect();
        QCOMPARE(Border(*frame), QColor(255, 255, 0));
        view->SetActive(false);
        QCOMPARE(Border(*frame), QColor(130, 130, 130));
    }

    void memoFollowsRingAcrossFlushes_data() {
        QTest::addColumn<int>("minChunk");
        QTest::addColumn<int>("maxChunk");
        QTest::addColumn<int>("total");
        QTest::addColumn<QByteArray>("alphabet"); // empty: any byte from 32 to 255
        QTest::addColumn<int>("clearEvery"); // flushes between two "Anzeige Löschen"; 0: never
        QTest::newRow("small steps") << 1 << 30 << 3000 << QByteArray("abc#;5F,") << 0;
        // Multi-byte characters cut at line ends and between flushes: a line is decoded whole.
        QTest::newRow("utf-8 split") << 1 << 7 << 2500 << QByteArray("Gr\xC3\xBC\xC3\x9F ") << 0;
        QTest::newRow("any bytes") << 1 << 120 << 12000 << QByteArray() << 0;
        QTest::newRow("ring restarts") << 50 << 700 << 30000 << QByteArray("xyz") << 0;
        QTest::newRow("rings between flushes") << 7000 << 17000 << 80000 << QByteArray("ab") << 0;
        QTest::newRow("cleared midway") << 1 << 400 << 20000 << QByteArray("mn") << 7;
    }
    void memoFollowsRingAcrossFlushes() {
        // After every flush the memo shows lines 0 .. CurLine - 1 in full and line CurLine with
        // CurCol characters: the characters since the ring last restarted at line 0.
        QFETCH(int, minChunk);
        QFETCH(int, maxChunk);
        QFETCH(int, total);
        QFETCH(QByteArray, alphabet);
        QFETCH(int, clearEvery);
        std::mt19937 rnd(12345);
        std::string history; // every character since the last clearing
        auto expected = [&] {
            if (history.empty()) return QString();
            const std::size_t n = history.size(), pass = (n - 1) / 8000 * 8000;
            QStringList lines;
            for (std::size_t i = pass; i < n; i += 80)
                lines << DisplayBytes(std::string_view(history).substr(i, 80));
            // The memo's plain text gives a no-break space (Latin-1 A0) back as a blank.
            return lines.join('\n').replace(QChar::Nbsp, QLatin1Char(' '));
        };
        sheet->show();
        int flushes = 0;
        for (int sent = 0; sent < total;) {
            const int n = std::uniform_int_distribution<int>(minChunk, maxChunk)(rnd);
            for (int i = 0; i < n; ++i) {
                const char c = alphabet.isEmpty()
                                   ? char(std::uniform_int_distribution<int>(32, 255)(rnd))
                                   : alphabet[std::uniform_int_distribution<int>(
                                         0, int(alphabet.size()) - 1)(rnd)];
                view->AddChar(c);
                history += c;
            }
            sent += n;
            view->Flush();
            QCOMPARE(Memo(), expected());
            QCOMPARE(view->Ring.CurLine(), int(history.size() - 1) % 8000 / 80);
            if (clearEvery && ++flushes % clearEvery == 0) {
                view->Clear();
                history.clear();
                QCOMPARE(Memo(), QString());
                view->Flush(); // nothing new: stays empty
                QCOMPARE(Memo(), QString());
            }
        }
        // The newest characters are in view.
        QScrollBar* bar = sheet->Memo1->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        // Text put into the memo from elsewhere is replaced at the next flush.
        sheet->Memo1->setPlainText(QStringLiteral("fremd\nfremd"));
        view->AddChar('q');
        history += 'q';
        view->Flush();
        QCOMPARE(Memo(), expected());
    }

    void ringWrapsAfter100Lines() {
        TTermRing ring;
        std::vector<std::string> lines;
        int first = -1;
        QVERIFY(!ring.TakeNew(lines, first));
        QVERIFY(!ring.Dirty());
        for (int i = 0; i < 100 * 80; ++i)
            ring.Add(char('0' + i / 80 % 10));
        QVERIFY(ring.Dirty());
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 0);
        QCOMPARE(lines.size(), std::size_t(100));
        QCOMPARE(lines[0], std::string(80, '0'));
        QCOMPARE(lines[99], std::string(80, '9'));
        QCOMPARE(ring.CurLine(), 99);
        QCOMPARE(ring.CurCol(), 80);
        QVERIFY(!ring.TakeNew(lines, first)); // nothing new
        // The next character starts line 0 afresh: only the lines since the restart remain.
        ring.Add('z');
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 0);
        QCOMPARE(lines, std::vector<std::string>{"z"});
        QCOMPARE(ring.CurLine(), 0);
        QCOMPARE(ring.CurCol(), 1);
        ring.Clear();
        QVERIFY(!ring.Dirty());
        QCOMPARE(ring.CurLine(), 0);
        QCOMPARE(ring.CurCol(), 0);
        QVERIFY(ring.TakeNew(lines, first, true));
        QCOMPARE(lines, std::vector<std::string>{""});
        ring.Add('y');
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(lines, std::vector<std::string>{"y"});
    }

    void ringHandsOutOnlyTheTail() {
        // Each take repeats the last line it gave (it may have grown) and the lines after it.
        TTermRing ring;
        std::vector<std::string> lines;
        int first = -1;
        auto add = [&](int N, char C) {
            for (int i = 0; i < N; ++i)
                ring.Add(C);
        };
        add(100, 'a'); // line 0 full, line 1 with 20
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 0);
        QCOMPARE(lines, std::vector<std::string>({std::string(80, 'a'), std::string(20, 'a')}));
        add(200, 'b'); // line 1 full, lines 2 and 3 full, line 4 empty so far: 300 = 3*80 + 60
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 1);
        QCOMPARE(lines, std::vector<std::string>({std::string(20, 'a') + std::string(60, 'b'),
                                                  std::string(80, 'b'), std::string(60, 'b')}));
        add(20, 'c'); // line 3 exactly full
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 3);
        QCOMPARE(lines, std::vector<std::string>{std::string(60, 'b') + std::string(20, 'c')});
        add(1, 'd'); // line 4 starts
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 3);
        QCOMPARE(lines,
                 std::vector<std::string>({std::string(60, 'b') + std::string(20, 'c'), "d"}));
        // A full take gives every line again.
        QVERIFY(ring.TakeNew(lines, first, true));
        QCOMPARE(first, 0);
        QCOMPARE(lines.size(), std::size_t(5));
        // The ring restarts between two takes: only the lines of the new pass.
        add(8000 - 321 + 86, 'e');
        QVERIFY(ring.TakeNew(lines, first));
        QCOMPARE(first, 0);
        QCOMPARE(lines, std::vector<std::string>({std::string(80, 'e'), std::string(6, 'e')}));
    }

    void ringWithWriterThread() {
        // A writer fills the ring at full speed while the reader takes and rebuilds the display
        // from the pieces: every rebuilt display is the text of one moment of the writer.
        TTermRing ring;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (long i = 0; !stop.load(std::memory_order_relaxed); ++i)
                ring.Add(char('A' + i % 26)); // the k-th character of the ring is 'A' + k % 26
        });
        std::vector<std::string> lines;
        std::vector<std::string> shown;
        int first = 0, takes = 0;
        // 300 ms, and on a busy machine on until the reader has had its share of takes.
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::milliseconds(300);
        const auto limit = start + std::chrono::seconds(20);
        for (auto now = start; (now < until || takes <= 10) && now < limit;
             now = std::chrono::steady_clock::now()) {
            if (!ring.TakeNew(lines, first)) continue;
            ++takes;
            shown.resize(std::size_t(first));
            shown.insert(shown.end(), lines.begin(), lines.end());
            QVERIFY(!shown.empty() && shown.size() <= 100);
            for (std::size_t l = 0; l < shown.size(); ++l) {
                const std::string& s = shown[l];
                // Full lines before the last; the pass restarts at 'A' + (pass * 8000) % 26.
                QVERIFY(l + 1 == shown.size() ? !s.empty() && s.size() <= 80 : s.size() == 80);
                for (std::size_t j = 1; j < s.size(); ++j)
                    QVERIFY2(s[j] == char('A' + (s[j - 1] - 'A' + 1) % 26), s.c_str());
                if (l > 0) QCOMPARE(s[0], char('A' + (shown[l - 1].back() - 'A' + 1) % 26));
            }
            if (QTest::currentTestFailed()) break;
        }
        stop = true;
        writer.join();
        QVERIFY(takes > 10);
    }

    void sheetLayout() {
        // The list and its header keep to the right edge, the memo fills the rest.
        sheet->show();
        QCOMPARE(sheet->CommandList->geometry(), QRect(954 - 16 - 350, 40, 350, 344 - 16 - 40));
        QCOMPARE(sheet->Shape1->geometry(), QRect(954 - 16 - 350, 16, 350, 30));
        QCOMPARE(sheet->Label2->pos(), QPoint(954 - 16 - 350 + 268, 20));
        QCOMPARE(sheet->Memo1->geometry(), QRect(16, 16, 954 - 16 - 350 - 10 - 16, 344 - 32));
        QCOMPARE(sheet->Label1->text(), QStringLiteral("Gefilterte Befehle"));
        QCOMPARE(sheet->Label2->text(), QStringLiteral("verarbeitet"));
        QCOMPARE(sheet->CommandList->columnCount(), 2);
        QCOMPARE(sheet->CommandList->columnWidth(0), 300);
    }

    void bytesShownAsUtf8OrLatin1() {
        QCOMPARE(DisplayBytes("Gr\xC3\xBC\xC3\x9F"), QStringLiteral("Grüß"));
        QCOMPARE(DisplayBytes("Gr\xFC\xDF"), QStringLiteral("Grüß"));
    }

private:
    double ChannelValue4() {
        TDecodeGuard g(*term);
        return term->ChannelTable[4].Value;
    }
};

QTEST_MAIN(TstTerminalPage)
#include "tst_terminalpage.moc"
