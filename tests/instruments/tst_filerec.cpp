// The file recorder: the file's lines and header, appending and numbering across reconnects,
// "Werte löschen", csv, where the file goes, values that arrive while no file is open, every
// value of a fast device kept, the caption and file label, its settings set and its page.
#include "support/InstrumentTestSupport.h"

#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXFileRec.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// The fake clock counts milliseconds (1000 added shows as 1,00 in a line). It is atomic because
// values may also arrive from a producer thread.
std::atomic<std::int64_t> FakeNow{500000};
// Installed through SetTickSource, so recorder time moves only when a test adds to FakeNow.
std::int64_t FakeTick() {
    return FakeNow.load();
}

// Splits on CRLF and drops the empty piece after the final terminator; a missing file gives an
// empty list. CrLf is true only if every newline belongs to a CRLF and the file ends with one.
QStringList ReadLines(const QString& Path, bool* CrLf = nullptr) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (CrLf) *CrLf = all.count("\r\n") == all.count('\n') && all.endsWith("\r\n");
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Matches a header such as "--- <date> <token> ---": exactly two space-free tokens between the
// dashes; recordReconnectAndReset also checks that the first one is today's date.
bool IsHeader(const QString& Line) {
    static const QRegularExpression re(QStringLiteral("^--- \\S+ \\S+ ---$"));
    return re.match(Line).hasMatch();
}

} // namespace

// One shown sheet and one temporary project folder serve every test; init clears earlier record
// files and sets a German locale, so numbers are written with a decimal comma.
class TstFileRec : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;
    QTemporaryDir dir;
    QString project;

    // Every recorder made here reads channel 5 through the formula "#5".
    TMXFileRec* NewRecorder() {
        auto* r = TMXFileRec::CreateObject();
        r->SetSource(QStringLiteral("#5"));
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        project = dir.path() + QLatin1Char('/');
        // The fake clock must be installed before any recorder exists.
        SetTickSource(&FakeTick);
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        DrawHelpersInit();
        TMXFileRec::EEInit();
        TMXFileRec::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        delete window;
        SetTickSource(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    void init() {
        SetInstrumentParent(sheet);
        // Each test starts with the German locale, because lineFormat switches it per row.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TFileLoad::ProjectDir = project;
        // Removes the record files left by earlier tests, so appending and setting aside start
        // from nothing.
        for (const QString& f : QDir(project).entryList({"record*"}, QDir::Files))
            QFile::remove(project + f);
    }
    void cleanup() {
        // Iterates over a copy, because each delete removes the element from ElementList.
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        QCOMPARE(ElementList.Count(), 0);
    }

    void defaults() {
        auto* r = TMXFileRec::CreateObject();
        // Type 10 is also the page number that settingsSetAndPage asks PropertyPage for.
        QCOMPARE(r->ElementType, 10);
        QVERIFY(r->Streaming && r->Refreshed && r->EditOnly);
        QCOMPARE(r->geometry(), QRect(0, 0, 100, 40));
        QCOMPARE(r->GetDenom(), QStringLiteral("Rekorder"));
        QCOMPARE(r->NameLabel->text(), QStringLiteral("Rekorder"));
        QCOMPARE(r->FileLabel->text(), QStringLiteral("record.dat"));
        // The two labels split the 40-pixel height into rows of 20, both starting at x 3; the file
        // label follows the width, 150 giving 147.
        QCOMPARE(r->NameLabel->geometry(), QRect(3, 0, 97, 20));
        QCOMPARE(r->FileLabel->geometry(), QRect(3, 20, 97, 20));
        QVERIFY(r->GetOrdinal() && !r->GetTimestamp() && !r->GetCsvFile());
        r->SetWidth(150);
        QCOMPARE(r->FileLabel->width(), 147);
    }

    // Create, append with a second header and continued numbering, "Werte löschen" overwrites.
    void recordReconnectAndReset() {
        auto* r = NewRecorder();
        const QString file = project + QStringLiteral("record.dat");
        // StreamStart opens the file at once; it is named in the project folder.
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        QCOMPARE(r->OpenFileName(), file);
        r->SetValue(12.3);
        r->SetValue(-7);
        // ShowValue writes what has arrived so far; the third value is still pending and is
        // written by StreamStop.
        r->ShowValue();
        r->SetValue(1e20);
        r->StreamStop(); // writes the rest
        QVERIFY(!r->IsFileOpen());
        bool crlf = false;
        QStringList lines = ReadLines(file, &crlf);
        QVERIFY(crlf);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(IsHeader(lines[0]), qPrintable(lines[0]));
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY2(lines[0].startsWith(QStringLiteral("--- ") + today + QLatin1Char(' ')),
                 qPrintable(lines[0]));
        // Numbering starts at 1; 12.3 is written with a comma and 1e20 as 1E+20.
        QCOMPARE(lines.mid(1), (QStringList{"1 12,3", "2 -7", "3 1E+20"}));

        // A reconnect appends a second header to the same file and carries on with number 4.
        r->StreamStart();
        r->SetValue(4);
        r->StreamStop();
        lines = ReadLines(file);
        QCOMPARE(lines.size(), 6);
        QVERIFY(IsHeader(lines[4]));
        QCOMPARE(lines[5], QStringLiteral("4 4"));

        // Without "Werte löschen" nothing was set aside.
        QCOMPARE(QDir(project).entryList({"record*"}), QStringList{"record.dat"});
        const QStringList earlier = lines;

        // ResetValue while disconnected: the next StreamStart moves the old file aside as
        // record_*.dat, writes afresh and numbers from 1 again.
        r->ResetValue();
        r->StreamStart();
        r->SetValue(5);
        r->StreamStop();
        lines = ReadLines(file);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QStringLiteral("1 5"));
        // The earlier recording is kept beside it.
        const QStringList kept = QDir(project).entryList({"record_*.dat"});
        QCOMPARE(kept.size(), 1);
        // The file set aside holds exactly the six lines written before.
        QCOMPARE(ReadLines(project + kept[0]), earlier);
    }

    // A connect whose file could not be opened leaves the recording as it was: once the name is
    // mended, the file goes on with the next number and a later time, and nothing is set aside.
    void mendedRecorderContinuesItsFile_data() {
        QTest::addColumn<QString>("broken");
        // When true, a second recorder opens that name first, so the open fails for r.
        QTest::addColumn<bool>("taken"); // another recorder writes that file
        QTest::newRow("missing folder") << "fehlt/werte.csv" << false;
        QTest::newRow("another recorder's file") << "andere.csv" << true;
    }
    void mendedRecorderContinuesItsFile() {
        QFETCH(QString, broken);
        QFETCH(bool, taken);
        auto* r = NewRecorder();
        // With both options on, a csv line reads number;seconds;value; (for example 1;1,00;1;).
        r->SetTimestamp(true);
        r->SetCsvFile(true);
        r->SetFileName(QStringLiteral("record.csv"));
        r->StreamStart();
        // 1000 ms after the start gives 1,00, and 30000 ms more gives 31,00 for the second value.
        FakeNow += 1000;
        r->SetValue(1);
        FakeNow += 30000;
        r->SetValue(2);
        r->StreamStop();

        TMXFileRec* other = nullptr;
        if (taken) {
            other = NewRecorder();
            other->SetFileName(broken);
            other->StreamStart();
        }
        r->SetFileName(broken);
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        QVERIFY(!r->GetProblem().isEmpty());
        // 500 × 20 ms is 10 s of connected time without a file. Neither the time nor the numbers
        // count: the next value is number 3 at 31,00 + 0,50 = 31,50.
        for (int i = 0; i < 500; ++i) { // 10 s of values that are never written
            FakeNow += 20;
            r->SetValue(i);
            r->ShowValue();
        }
        r->StreamStop();
        if (other) other->StreamStop();

        r->SetFileName(QStringLiteral("record.csv"));
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        FakeNow += 500;
        r->SetValue(3);
        r->StreamStop();
        const QStringList lines = ReadLines(project + QStringLiteral("record.csv"));
        // sep=;, header, two values, a second header and one value make 6 lines.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines.mid(2, 2), (QStringList{"1;1,00;1;", "2;31,00;2;"}));
        QVERIFY(IsHeader(lines[4]));
        QCOMPARE(lines[5], QStringLiteral("3;31,50;3;"));
        QCOMPARE(r->GetLineNumber(), 3);
        // A failed open neither sets the old recording aside nor starts a new one.
        QCOMPARE(QDir(project).entryList({"record_*"}), QStringList());
    }

    // A recording whose file was removed between two connects starts anew in the new file.
    void goneFileStartsItsCountAnew() {
        // When the file is gone, both the numbering and the time start anew: value 2 is "1 0,25",
        // not number 2 at 2,25 s.
        auto* r = NewRecorder();
        r->SetTimestamp(true);
        r->StreamStart();
        FakeNow += 2000;
        r->SetValue(1);
        r->StreamStop();
        QVERIFY(QFile::remove(project + QStringLiteral("record.dat")));
        r->StreamStart();
        FakeNow += 250;
        r->SetValue(2);
        r->StreamStop();
        const QStringList lines = ReadLines(project + QStringLiteral("record.dat"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QStringLiteral("1 0,25 2"));
    }

    // "Werte löschen" while connected: what arrived so far ends the recording, which is kept
    // beside the file, and a new one begins at once, numbered and timed from its start.
    void resetWhileConnectedBeginsANewRecording() {
        auto* r = NewRecorder();
        r->SetTimestamp(true);
        const QString file = project + QStringLiteral("record.dat");
        r->StreamStart();
        FakeNow += 1000;
        r->SetValue(1);
        r->ShowValue();
        FakeNow += 1000;
        // Arrived but not yet written when the reset comes, so it still belongs to the old
        // recording (2,00 in the file set aside).
        r->SetValue(2); // not written yet: still part of this recording
        // Resetting while connected keeps a file open and raises no problem; the new recording is
        // timed from here, so value 3 after 500 ms is "1 0,50 3".
        r->ResetValue();
        QVERIFY(r->IsFileOpen());
        QVERIFY(r->GetProblem().isEmpty());
        FakeNow += 500;
        r->SetValue(3);
        r->StreamStop();
        QStringList lines = ReadLines(file);
        QCOMPARE(lines.size(), 2);
        QVERIFY(IsHeader(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("1 0,50 3"));
        const QStringList kept = QDir(project).entryList({"record_*.dat"});
        QCOMPARE(kept.size(), 1);
        lines = ReadLines(project + kept[0]);
        QCOMPARE(lines.mid(1), (QStringList{"1 1,00 1", "2 2,00 2"}));

        // The new recording goes on at the next connect.
        r->StreamStart();
        // The new recording's time continues across the reconnect: 0,50 + 0,10 gives 0,60, as
        // number 2.
        FakeNow += 100;
        r->SetValue(4);
        r->StreamStop();
        QCOMPARE(ReadLines(file).last(), QStringLiteral("2 0,60 4"));
    }

    // A value stamped just before its recording began (a new recording taking what was still
    // waiting) is written at the recording's start, never before it.
    void valueStampedBeforeItsRecordingBegan() {
        const QString file = project + QStringLiteral("record.dat");
        // Drives the feed directly: Begin names the file, Open opens it, Put queues a stamped
        // value, Drain writes the queue, Close ends.
        TRecordFeed feed;
        feed.Timestamp = true;
        feed.Begin(file);
        QVERIFY(feed.Open(QString()).Ok);
        FakeNow += 3000;
        feed.Put(1);
        QVERIFY(feed.Drain());
        FakeNow += 100;
        // Value 2 is stamped at 3100 ms and not drained before Close, so it is still waiting at
        // the Reset.
        feed.Put(2);
        FakeNow += 100;
        QVERIFY(feed.Close());
        feed.Reset();
        // Begin with true lets the new recording take the waiting value 2. Stamped 100 ms before
        // the new start, it is written as 0,00 instead of a negative time; value 3, 50 ms later,
        // gets 0,05.
        feed.Begin(file, true);
        QVERIFY(feed.Open(QString()).Ok);
        FakeNow += 50;
        feed.Put(3);
        QVERIFY(feed.Drain());
        feed.Stop();
        QVERIFY(feed.Close());
        const QStringList lines = ReadLines(file);
        QCOMPARE(lines.mid(1), (QStringList{"1 0,00 2", "2 0,05 3"}));
    }

    // What a tick wrote is on disk while the file is still open.
    void valuesReachTheDiskEveryTick() {
        auto* r = NewRecorder();
        const QString file = project + QStringLiteral("record.dat");
        r->StreamStart();
        r->SetValue(12.3);
        r->ShowValue();
        QVERIFY(r->IsFileOpen());
        // Read while the recorder still holds the file: the ShowValue tick has already reached the
        // disk.
        const QStringList lines = ReadLines(file);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QStringLiteral("1 12,3"));
        r->StreamStop();
    }

    // Time stamps: running time at arrival, continuing across a disconnect.
    void timestampsContinue() {
        auto* r = NewRecorder();
        r->SetTimestamp(true);
        r->StreamStart();
        // 1500 ms after the start gives 1,50; the following 500 ms also run until the stop, for
        // 2000 ms in all.
        FakeNow += 1500;
        r->SetValue(12.3);
        FakeNow += 500;
        r->StreamStop();
        FakeNow += 10000; // disconnected: does not count
        // A StreamStop without a StreamStart neither adds time nor ends anything.
        r->StreamStop();  // nor does a refused connect, which stops without a start
        FakeNow += 3000;
        r->StreamStart();
        FakeNow += 505;
        // 2000 + 505 = 2505 ms of running time, written as 2,51.
        r->SetValue(1);
        // The ordinal flag is read when a line is written: value 1 is still pending, so it too is
        // written without its number, while the count still reaches 3.
        r->SetOrdinal(false); // the count still goes on
        r->SetValue(2);
        r->StreamStop();
        const QStringList lines = ReadLines(project + QStringLiteral("record.dat"));
        // The file holds a header, one line, another header and two lines.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[1], QStringLiteral("1 1,50 12,3"));
        QCOMPARE(lines[3], QStringLiteral("2,51 1")); // 2,505 s: the half rounds up
        QCOMPARE(r->GetLineNumber(), 3);
    }

    void lineFormat_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("ordinal");
        QTest::addColumn<bool>("stamp");
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("line");
        QTest::newRow("all, plain") << true << true << true << false << "7 1,50 12,3";
        QTest::newRow("all, csv") << true << true << true << true << "7;1,50;12,3;";
        QTest::newRow("value only, csv") << true << false << false << true << "12,3;";
        QTest::newRow("english") << false << true << true << false << "7 1.50 12.3";
    }
    void lineFormat() {
        QFETCH(bool, german);
        QFETCH(bool, ordinal);
        QFETCH(bool, stamp);
        QFETCH(bool, csv);
        QFETCH(QString, line);
        QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        // FormatLine takes the number, a pair of milliseconds and value, and the three flags. In
        // csv each field is followed by ';', otherwise fields are joined by spaces; the time
        // always has two decimals, and the locale picks the decimal sign.
        QCOMPARE(
            QString::fromStdString(TMXFileRec::FormatLine(7, {1500, 12.3}, ordinal, stamp, csv)),
            line);
    }

    void csvFile() {
        auto* r = NewRecorder();
        r->SetCsvFile(true);
        r->StreamStart();
        r->SetValue(12.3);
        r->StreamStop();
        const QStringList lines = ReadLines(project + QStringLiteral("record.dat"));
        QCOMPARE(lines.size(), 3);
        // A csv file begins with a sep=; line, before the first header.
        QCOMPARE(lines[0], QStringLiteral("sep=;"));
        QVERIFY(IsHeader(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("1;12,3;"));
    }

    void resolveFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("projectDir");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("default") << "record.dat"
                                 << "/home/max.muster/messung/"
                                 << "/home/max.muster/messung/record.dat";
        // An empty name falls back to record.dat in the project folder.
        QTest::newRow("empty") << ""
                               << "/p/v1.2/"
                               << "/p/v1.2/record.dat";
        QTest::newRow("relative with a folder") << "sub.d/werte"
                                                << "/p/"
                                                << "/p/sub.d/werte";
        QTest::newRow("absolute") << "/tmp/v.csv"
                                  << "/p/"
                                  << "/tmp/v.csv";
        QTest::newRow("absolute, no extension") << "/var/log/werte"
                                                << "/p/"
                                                << "/var/log/werte";
        QTest::newRow("absolute, dot in a folder") << "/a.b/c"
                                                   << "/p/"
                                                   << "/a.b/c";
        // With no project folder, a relative name is returned unchanged and so resolves against
        // the current directory.
        QTest::newRow("no project") << "v.txt"
                                    << ""
                                    << "v.txt";
        // Never cut: a cut name would be another file.
        QTest::newRow("long") << QString(300, QLatin1Char('a')) << "/p/"
                              << "/p/" + QString(300, 'a');
    }
    void resolveFileName() {
        QFETCH(QString, name);
        QFETCH(QString, projectDir);
        QFETCH(QString, resolved);
        QCOMPARE(TMXFileRec::ResolveFileName(name, projectDir), resolved);
    }

    // No project file: a relative name lands in the current directory.
    void relativeNameWithoutProject() {
        QTemporaryDir cwd;
        const QString old = QDir::currentPath();
        // Switches the current directory to a temporary one and clears ProjectDir; init restores
        // ProjectDir for the next test.
        QVERIFY(QDir::setCurrent(cwd.path()));
        TFileLoad::ProjectDir.clear();
        auto* r = NewRecorder();
        r->SetFileName(QStringLiteral("werte.txt"));
        r->StreamStart();
        r->SetValue(1);
        r->StreamStop();
        QDir::setCurrent(old);
        QCOMPARE(ReadLines(cwd.filePath(QStringLiteral("werte.txt"))).size(), 2);
    }

    // Values typed while disconnected never reach the file; a file that cannot be created
    // leaves the recorder without one until the next connect.
    void nothingWithoutOpenFile() {
        auto* r = NewRecorder();
        // A value that arrives before any connect is never written: the file later holds only its
        // header.
        r->SetValue(99);
        r->ShowValue();
        r->StreamStart();
        r->StreamStop();
        QCOMPARE(ReadLines(project + QStringLiteral("record.dat")).size(), 1);

        // The folder does not exist, so StreamStart opens no file and the value that follows is
        // dropped.
        r->SetFileName(project + QStringLiteral("missing/dir/v.txt"));
        r->StreamStart();
        QVERIFY(!r->IsFileOpen());
        r->SetValue(1);
        r->StreamStop();
        r->SetFileName(QStringLiteral("record.dat"));
        // Mending the name and resetting lets the next connect open a file again.
        r->ResetValue();
        r->StreamStart();
        QVERIFY(r->IsFileOpen());
        r->StreamStop();
    }

    // A fast device: 250 000 values between two refreshes, from another thread, all kept.
    void everyValueOfAFastDevice() {
        auto* r = NewRecorder();
        r->StreamStart();
        constexpr int N = 250000;
        // The producer runs on its own thread while the main thread drains five times, about 2 ms
        // apart, as refresh ticks would.
        std::thread producer([r] {
            for (int i = 1; i <= N; ++i)
                r->SetValue(i);
        });
        // Drains while the producer writes, as the refresh tick does.
        for (int k = 0; k < 5; ++k) {
            QTest::qWait(2);
            r->ShowValue();
        }
        producer.join();
        r->StreamStop();
        const QStringList lines = ReadLines(project + QStringLiteral("record.dat"));
        // One header plus one line per value, each "i i" in order, so nothing may be lost or
        // reordered.
        QCOMPARE(lines.size(), N + 1);
        for (int i = 1; i <= N; ++i)
            if (lines[i] != QStringLiteral("%1 %1").arg(i))
                QFAIL(qPrintable(QStringLiteral("line %1: %2").arg(i).arg(lines[i])));
    }

    void captionAndFileLabel_data() {
        QTest::addColumn<QString>("denom");
        QTest::addColumn<bool>("showDenom");
        QTest::addColumn<bool>("showSource");
        QTest::addColumn<QString>("caption");
        // Name and formula are joined as name=formula. An empty name leaves only =#5, and with
        // both hidden the caption is empty.
        QTest::newRow("both") << "Log" << true << true << "Log=#5";
        QTest::newRow("name only") << "Log" << true << false << "Log";
        QTest::newRow("formula only") << "Log" << false << true << "=#5";
        QTest::newRow("empty name") << "" << true << true << "=#5";
        QTest::newRow("none") << "Log" << false << false << "";
    }
    void captionAndFileLabel() {
        QFETCH(QString, denom);
        QFETCH(bool, showDenom);
        QFETCH(bool, showSource);
        QFETCH(QString, caption);
        auto* r = NewRecorder();
        r->SetDenom(denom);
        r->SetShowDenom(showDenom);
        r->SetShowSource(showSource);
        QCOMPARE(r->NameLabel->text(), caption);
        // A long path is aligned right and a short name left.
        r->SetFileName(QStringLiteral("C:\\a\\very\\long\\path\\to\\the\\record.dat"));
        QVERIFY(r->FileLabel->alignment() & Qt::AlignRight);
        r->SetFileName(QStringLiteral("a.dat"));
        QVERIFY(r->FileLabel->alignment() & Qt::AlignLeft);
    }

    void settingsSetAndPage() {
        auto* r = NewRecorder();
        r->SetFileName(QStringLiteral("v.csv"));
        r->SetCsvFile(true);
        r->SetOrdinal(false);
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("rec.mdrx"));
        QVERIFY(TFileLoad::OpenWrite());
        // The set writes its name line first, then one line per entry in registration order, with
        // strings quoted and pairs written as x= y=.
        TFileLoad::SaveSet(*r, *TMXFileRec::Set);
        QVERIFY(TFileLoad::Close());
        const QStringList lines = ReadLines(TFileLoad::ProjectFileName);
        QCOMPARE(lines, (QStringList{"MXFILEREC", "denom \"Rekorder\"", "source \"#5\"",
                                     "showDenom true", "showSource true", "position x=0 y=0",
                                     "size x=100 y=40", "file \"v.csv\"", "ordinal false",
                                     "timestamp false", "csvfile true"}));
        // The clone copies the file settings and shows the same file name on its label.
        auto* copy = dynamic_cast<TMXFileRec*>(r->Clone());
        QVERIFY(copy);
        QCOMPARE(copy->GetFileName(), QStringLiteral("v.csv"));
        QVERIFY(copy->GetCsvFile() && !copy->GetOrdinal());
        QCOMPARE(copy->FileLabel->text(), QStringLiteral("v.csv"));

        // The page for element type 10 has 17 entries; entry 15 is the description, whose text
        // must fit inside it.
        TEEListing* page = PropertyPage(10);
        QVERIFY(page);
        QCOMPARE(int(page->Entries.size()), 17);
        auto* desc = dynamic_cast<TEEEBeschreibung*>(page->Entries[15]);
        QVERIFY(desc);
        // 220 at least; taller where the text needs it (tst_fit sees it shown whole).
        QVERIFY(desc->height() >= 220);
        QVERIFY(desc->rect().contains(desc->Memo->geometry()));
        const QStringList text = desc->Memo->toPlainText().split(QLatin1Char('\n'));
        // The description has two paragraphs: the first covers setting aside and "Werte löschen",
        // the second the csv option.
        QCOMPARE(text.size(), 2);
        QVERIFY(text[0].contains(QStringLiteral("frühere Aufzeichnung wird daneben")));
        // It names the run page's button, which now begins a new recording while connected.
        QVERIFY(text[0].contains(
            QStringLiteral("nach „Werte löschen“, auch während verbunden ist, beginnt eine neue "
                           "Aufzeichnung")));
        QVERIFY(!text[0].contains(QStringLiteral("zurücksetzen")));
        QVERIFY(text[1].startsWith(QStringLiteral("Die Option „csv-kompatibel“")));
    }
};

QTEST_MAIN(TstFileRec)
#include "tst_filerec.moc"
