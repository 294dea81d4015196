// Sessions in the running program, on files the real store wrote into the project's sessions
// folder: the list and its deleting, a replay with the transport bar (jumps reach every
// instrument at once, other pages pause), recorders that write during replay only when asked,
// "Verbinden" with a real UDP port on 127.0.0.1 that asks before it ends a replay, and the
// export from the list.
#include "support/ChartExportTestSupport.h"

#include "app/uRunRecorders.h"
#include "app/uRunSessions.h"
#include "app/uSessionDialog.h"
#include "app/uTransportBar.h"
#include "core/uTerminal.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXRemoteLabel.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "session/replay/uReplay.h"
#include "session/replay/uSessionCsv.h"
#include "session/uSessionLife.h"
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QUdpSocket>

using namespace exporttest;

namespace {

constexpr std::int64_t Ms = 1000, S = 1000000;

// A session of three seconds: #5 gets 1 (0 s), 2 and 3 (0,1 s), 4 (1 s), 5 (3 s); #7 the text
// "zwei" (2 s); #9 a number no instrument reads; with Marks markers.
QString MakeSession(int Marks) {
    const QString folder = TRunSessions::ProjectFolder();
    const QString path = NewSessionPath(folder, QDateTime::currentDateTime());
    TSessionStore store;
    TSessionStore::TOptions o;
    o.MinFreeBytes = 0;
    if (!store.Open(path, {QStringLiteral("Unbenannt"), QString(), {QStringLiteral("UDP 5001")}},
                    o))
        return {};
    store.BeginSpan();
    store.AddInstruments({{5, QStringLiteral("Kessel")}});
    store.PutNumberAt(5, 0, 1);
    store.PutNumberAt(9, 50 * Ms, 7);
    store.PutNumberAt(5, 100 * Ms, 2);
    store.PutNumberAt(5, 100 * Ms, 3);
    store.PutNumberAt(5, 1 * S, 4);
    store.PutTextAt(7, 2 * S, "zwei");
    store.PutNumberAt(5, 3 * S, 5);
    // A chart's curve of 5000 points, 10 ms apart.
    std::vector<QPointF> points;
    for (int i = 0; i < 5000; ++i)
        points.emplace_back(i * 0.01, i);
    store.StoreChunk(store.OpenCurve(QStringLiteral("Verlauf"), 0), 0, points.data(),
                     points.size());
    for (int i = 0; i < Marks; ++i)
        store.AddMarker((i + 1) * S, QStringLiteral("Marke %1").arg(i + 1));
    store.EndSpan();
    store.Close();
    return path;
}

} // namespace

class TstSessionsApp : public QObject {
    Q_OBJECT

    QTemporaryDir Dir, Data;
    TMXNumericDisp* Display = nullptr;
    TMXRemoteLabel* Label = nullptr;
    TMXFileRec* Recorder = nullptr;
    TMXTimeChart* Chart = nullptr;
    QString First, Second;

    TRunSessions* Sessions() { return TRunSessions::Instance(); }
    QString Shown() { return Display->ValueLabel->text(); }

private slots:
    void initTestCase() {
        // Sessions of this run only.
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        // Preferences (the size limit) of this run only.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           Data.filePath(QStringLiteral("config")));
        StartProgramForTests();
        Display = TMXNumericDisp::AddNew();
        Display->SetSource(QStringLiteral("#5*2"));
        Label = TMXRemoteLabel::AddNew();
        Label->SetSource(QStringLiteral("#7"));
        Label->SetDenom(QStringLiteral("Zustand"));
        Recorder = TMXFileRec::AddNew();
        Recorder->SetSource(QStringLiteral("#5"));
        Recorder->SetFileName(Dir.filePath(QStringLiteral("replay.txt")));
        Chart = TMXTimeChart::AddNew();
        Chart->SetSource(QStringLiteral("#5"));
        Chart->SetDenom(QStringLiteral("Verlauf"));
        TabBar->Select(0); // the run page builds the dependencies
        QVERIFY(Sessions());
        Sessions()->Tell = [](const QString& Text) { QFAIL(qPrintable(Text)); };
        First = MakeSession(2);
        QVERIFY(!First.isEmpty());
        QTest::qWait(5); // the start's millisecond names the file
        Second = MakeSession(0);
        QVERIFY(!Second.isEmpty() && Second != First);
    }

    void runPageButton() {
        QPushButton* b = Sessions()->ButtonSessions;
        QCOMPARE(b->text(), QStringLiteral("Sitzungen…"));
        QVERIFY(b->isVisible());
        QVERIFY(b->geometry().right() < MainForm->PageRun->width());
        QVERIFY(!b->geometry().intersects(MainForm->RunRecorders->geometry()));
        QVERIFY(!b->geometry().intersects(MainForm->LabelLinkNote->geometry()));
    }

    void listNewestFirstAndDeleteAsks() {
        TSessionDialog d(TRunSessions::ProjectFolder(), {First});
        QCOMPARE(d.Count(), 2);
        QCOMPARE(d.Chosen(), Second);
        QCOMPARE(d.Table->item(1, 1)->text(), QStringLiteral("0:00:03"));
        QCOMPARE(d.Table->item(1, 3)->text(), QStringLiteral("UDP 5001"));
        QCOMPARE(d.Table->item(1, 4)->text(), QStringLiteral("2"));
        // The size limit of all sessions, in GB.
        d.EditLimit->setValue(2.5);
        QCOMPARE(SessionLife::SizeLimit(), std::int64_t(2.5 * 1024 * 1024 * 1024));
        QString folder;
        d.ShowFolder = [&folder](const QString& F) { folder = F; };
        d.ButtonFolder->click();
        QCOMPARE(folder, TRunSessions::ProjectFolder());
        // The busy session cannot be deleted.
        QVERIFY(d.Choose(First));
        QVERIFY(!d.ButtonDelete->isEnabled());
        // Another one only after a yes.
        const QString extra = MakeSession(0);
        d.Reload();
        QCOMPARE(d.Count(), 3);
        QVERIFY(d.Choose(extra));
        QString asked;
        d.AskDelete = [&asked](const QString& Q) {
            asked = Q;
            return false;
        };
        d.ButtonDelete->click();
        QVERIFY(asked.contains(QStringLiteral("endgültig gelöscht")));
        QCOMPARE(d.Count(), 3);
        d.AskDelete = [](const QString&) { return true; };
        d.ButtonDelete->click();
        QCOMPARE(d.Count(), 2);
        QVERIFY(!QFile::exists(extra));
    }

    // Jumps reach every instrument at once; another page pauses and hides the bar.
    void replayWithTheBar() {
        QVERIFY(Sessions()->OpenSession(First));
        TTransportBar* bar = Sessions()->Bar;
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->Slider->maximum(), 3000);
        QCOMPARE(bar->Slider->Markers(), std::vector<std::int64_t>({1000, 2000}));
        QCOMPARE(Shown(), QStringLiteral("2"));
        // The chart shows the session's curve, at the page of its last point.
        const TPointStore& points = Chart->Chart->Points(0);
        QCOMPARE(points.size(), std::size_t(5000));
        QCOMPARE(points[4999], QPointF(49.99, 4999));
        QCOMPARE(Chart->Chart->TimeMin(), 40.0);
        QCOMPARE(Sessions()->VisibleRange(), std::make_optional(std::make_pair(40 * S, 60 * S)));
        bar->Slider->setValue(1500);
        QCOMPARE(Sessions()->Replay()->Position(), 1500 * Ms);
        QCOMPARE(Shown(), QStringLiteral("8"));
        QCOMPARE(Label->TextLabel->text(), QString());
        bar->ButtonEnd->click();
        QCOMPARE(Shown(), QStringLiteral("10"));
        QCOMPARE(Label->TextLabel->text(), QStringLiteral("zwei"));
        bar->ButtonStart->click();
        QCOMPARE(Shown(), QStringLiteral("2"));
        QCOMPARE(Label->TextLabel->text(), QString());
        bar->ButtonPlay->click();
        QVERIFY(Sessions()->Replay()->Playing());
        TabBar->Select(1);
        QVERIFY(!bar->isVisible());
        QVERIFY(!Sessions()->Replay()->Playing());
        TabBar->Select(0);
        QVERIFY(bar->isVisible());
    }

    // Opened from another page, after an instrument was deleted there: the run page comes first,
    // so the replay feeds only instruments that are there.
    void openFromTheEditPage() {
        Sessions()->CloseSession();
        auto* gone = TMXNumericDisp::AddNew();
        gone->SetSource(QStringLiteral("#5"));
        TabBar->Select(0);
        TabBar->Select(1);
        delete gone;
        QVERIFY(Sessions()->OpenSession(First));
        QCOMPARE(MainForm->Notebook1->currentWidget(), MainForm->PageRun);
        QVERIFY(Sessions()->Bar->isVisible());
        Sessions()->Bar->ButtonEnd->click();
        QCOMPARE(Shown(), QStringLiteral("10"));
    }

    void recordersWriteOnlyWhenAsked_data() {
        QTest::addColumn<bool>("record");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void recordersWriteOnlyWhenAsked() {
        QFETCH(bool, record);
        const QString file = Dir.filePath(QStringLiteral("replay.txt"));
        QFile::remove(file);
        QVERIFY(Sessions()->Replay());
        TTransportBar* bar = Sessions()->Bar;
        bar->CheckRecord->setChecked(record);
        bar->ComboSpeed->setCurrentIndex(bar->ComboSpeed->count() - 1); // as fast as possible
        bar->ButtonStart->click();
        bar->ButtonPlay->click();
        QTRY_VERIFY(!Sessions()->Replay()->Playing());
        QCOMPARE(Shown(), QStringLiteral("10"));
        QCOMPARE(QFile::exists(file), record);
        if (record) {
            const QStringList lines = FileLines(file);
            QVERIFY(lines.size() >= 2);
            QVERIFY2(lines.last().endsWith(QStringLiteral(" 5")), qPrintable(lines.join('|')));
        }
        bar->CheckRecord->setChecked(false);
    }

    void connectAsksFirst() {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        TMXPort::DeleteAll();
        auto* port = new TUDPSend;
        port->SetIP(QStringLiteral("127.0.0.1"));
        port->SetPort(QString::number(socket.localPort()));
        QVERIFY(Sessions()->Replay());
        int asked = 0;
        Sessions()->AskEnd = [&asked] {
            ++asked;
            return false;
        };
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QVERIFY(!Terminal->Connected);
        QVERIFY(Sessions()->Replay());
        Sessions()->AskEnd = [&asked] {
            ++asked;
            return true;
        };
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QVERIFY(Terminal->Connected);
        QVERIFY(!Sessions()->Replay());
        QVERIFY(!Sessions()->Bar->isVisible());
        QCOMPARE(Chart->Chart->Points(0).size(), std::size_t(0));
        // Nothing to end now: no question.
        Terminal->Disconnect();
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QCOMPARE(asked, 2);
        QVERIFY(Terminal->Connected);
        // Opening a session ends the connection.
        QVERIFY(Sessions()->OpenSession(First));
        QVERIFY(!Terminal->Connected);
        Sessions()->CloseSession();
        TMXPort::DeleteAll();
        Sessions()->AskEnd = nullptr;
    }

    // International layout, the dashboard's channels: #9 stays out, the headers name the
    // instruments (the session's names first).
    void exportFromTheList() {
        const QString path = Dir.filePath(QStringLiteral("export.csv"));
        TDialogDriver driver;
        driver.Then([](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("sessionExportChoice"));
            w->findChild<QRadioButton*>(QStringLiteral("dashboardChannels"))->setChecked(true);
            auto* layout = w->findChild<QComboBox*>(QStringLiteral("layout"));
            layout->setCurrentIndex(layout->findData(int(TCsvLayout::International)));
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        });
        driver.PickFile(path);
        Sessions()->ExportSession(First);
        QVERIFY(driver.AllDone());
        TSessionReader r;
        QVERIFY(r.Open(First));
        const TSessionCsv csv(TCsvLayout::International, r.StartUnixMs(), {});
        auto at = [&csv](std::int64_t Us) {
            return QString::fromStdString(csv.LocalTime(Us)) + QLatin1Char(',');
        };
        QCOMPARE(FileLines(path),
                 QStringList({QStringLiteral("Datum und Uhrzeit,Sekunden seit Start,Kessel (#5),"
                                             "Zustand (#7)"),
                              at(0) + QStringLiteral("0.000,1,"),
                              at(100 * Ms) + QStringLiteral("0.100,3,"),
                              at(1 * S) + QStringLiteral("1.000,4,"),
                              at(2 * S) + QStringLiteral("2.000,,zwei"),
                              at(3 * S) + QStringLiteral("3.000,5,")}));
    }
};

QTEST_MAIN(TstSessionsApp)
#include "tst_sessionsapp.moc"
