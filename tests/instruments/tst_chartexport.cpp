// Taking data out of the time charts in the running program: the table compared with the points
// the chart holds (both chart kinds, both layouts, both decimal separators), the visible range
// and the curves shown through the right-click menu, the picture, a cancelled or failed export
// leaving no file, points arriving meanwhile, and no menu on the edit page.
#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/charts/uChartExport.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <memory>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Answers the modal dialogs one after another as they come up.
class TDialogDriver {
public:
    using TStep = std::function<void(QWidget*)>;
    TDialogDriver() {
        Timer.setInterval(10);
        QObject::connect(&Timer, &QTimer::timeout, [this] { Poll(); });
        Timer.start();
    }
    void Then(TStep S) { Steps.push_back(std::move(S)); }
    bool AllDone() const { return Steps.empty(); }

    // The file dialog takes Path.
    void PickFile(const QString& Path, QStringList* Filters = nullptr) {
        Then([Path, Filters](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            if (Filters) *Filters = d->nameFilters();
            d->selectFile(Path);
            if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(Path);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        });
    }
    // The choice of range and layout.
    void Choose(bool Visible, bool Csv) {
        Then([Visible, Csv](QWidget* w) {
            QCOMPARE(w->objectName(), QStringLiteral("exportChoice"));
            w->findChild<QRadioButton*>(Visible ? QStringLiteral("visibleRange")
                                                : QStringLiteral("wholeRecording"))
                ->setChecked(true);
            w->findChild<QCheckBox*>(QStringLiteral("csvFile"))->setChecked(Csv);
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        });
    }

private:
    void Poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("answered").toBool() || Steps.empty()) return;
        w->setProperty("answered", true);
        TStep s = Steps.front();
        Steps.pop_front();
        s(w);
    }
    QTimer Timer;
    std::deque<TStep> Steps;
};

double Number(QString Text) {
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
    const QByteArray b = Text.toLatin1();
    double v = std::numeric_limits<double>::quiet_NaN();
    auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (r.ec != std::errc() || r.ptr != b.constData() + b.size())
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

bool Near(double A, double B) {
    return std::abs(A - B) <= 1e-13 * std::max(1.0, std::abs(B));
}

QStringList FileLines(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (!all.endsWith("\r\n")) return {QStringLiteral("<no CR LF at the end>")};
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

struct TTable {
    QStringList Head;
    std::vector<std::vector<QPointF>> Curves; // the non-empty cells of each column
    QString Problem;
};

// Reads an exported file back: "sep=;" and the trailing ";" in the csv layout, the column names,
// then one row per line; every cell a number with the decimal separator Sep, or empty.
TTable ReadTable(const QString& Path, bool Csv, QChar Sep) {
    TTable t;
    QStringList lines = FileLines(Path);
    if (Csv) {
        if (lines.isEmpty() || lines.takeFirst() != QStringLiteral("sep=;")) {
            t.Problem = QStringLiteral("no sep line");
            return t;
        }
    }
    if (lines.isEmpty()) {
        t.Problem = QStringLiteral("no head");
        return t;
    }
    const QChar s = Csv ? QLatin1Char(';') : QLatin1Char(' ');
    const QChar other = Sep == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    for (QString line : lines) {
        if (Csv) {
            if (!line.endsWith(s)) {
                t.Problem = QStringLiteral("no ; at the end: ") + line;
                return t;
            }
            line.chop(1);
        }
        const QStringList cells = line.split(s);
        if (t.Head.isEmpty()) {
            t.Head = cells;
            t.Curves.resize(std::size_t(cells.size() - 1));
            continue;
        }
        if (cells.size() != t.Head.size() || line.contains(other)) {
            t.Problem = QStringLiteral("bad row: ") + line;
            return t;
        }
        const double time = Number(cells[0]);
        for (int c = 1; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                t.Curves[std::size_t(c - 1)].push_back({time, Number(cells[c])});
    }
    return t;
}

// The stored points of a curve within T0..T1, without those that have no value.
std::vector<QPointF> Stored(const TPointStore& S, double T0 = -INFINITY, double T1 = INFINITY) {
    std::vector<QPointF> r;
    for (std::size_t i = 0; i < S.size(); ++i)
        if (S[i].x() >= T0 && S[i].x() <= T1 && !std::isnan(S[i].y())) r.push_back(S[i]);
    return r;
}

bool Same(const std::vector<QPointF>& A, const std::vector<QPointF>& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (!Near(A[i].x(), B[i].x()) || !Near(A[i].y(), B[i].y())) return false;
    return true;
}

// The chart's menu that a right-click into the window over the chart's middle opens, or null
// (on the edit page the click lands on the overlay).
QMenu* RightClick(TTimePlot* Plot) {
    const QPoint global = Plot->mapToGlobal(Plot->rect().center());
    QWidget* top = Plot->window();
    QTest::mouseClick(top->windowHandle(), Qt::RightButton, {}, top->mapFromGlobal(global));
    for (QMenu* m : Plot->findChildren<QMenu*>())
        if (m->isVisible()) return m;
    return nullptr;
}

QStringList Texts(QMenu* M) {
    QStringList t;
    for (QAction* a : M->actions())
        t << a->text();
    return t;
}

void Trigger(QMenu* M, const QString& Text) {
    for (QAction* a : M->actions())
        if (a->text() == Text) {
            M->close();
            a->trigger();
            return;
        }
    QFAIL("no such entry");
}

} // namespace

class TstChartExport : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QString path(const QString& Name) const { return tmp->filePath(Name); }

    TMXTimeChart* NewChart() {
        TMXTimeChart* c = TMXTimeChart::AddNew();
        c->SetLeft(10);
        c->SetTop(10);
        return c;
    }
    TMXMultiTimeChart* NewMultiChart() {
        TMXMultiTimeChart* c = TMXMultiTimeChart::AddNew();
        c->SetLeft(10);
        c->SetTop(230);
        return c;
    }

    static TExportOptions AllCurves(const TTimePlot& P, const QStringList& Names) {
        TExportOptions o;
        for (int i = 0; i < P.CurveCount(); ++i)
            if (P.CurveVisible(i)) o.Curves.push_back(i);
        o.Names = Names;
        return o;
    }

private slots:
    void initTestCase() { QVERIFY(StartProgramShown()); }

    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        TabBar->Select(1);
        // Hidden inputs go with their chart.
        for (int i = ElementList.Count() - 1; i >= 0; i = std::min(i - 1, ElementList.Count() - 1))
            if (!ElementList[i]->SubInput) delete dynamic_cast<TMXElement*>(ElementList[i]);
        QCOMPARE(ElementList.Count(), 0);
        QLocale::setDefault(QLocale::c());
    }

    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The table holds exactly the stored points: one row per distinct time, empty cells where a
    // curve has no point (or one without a value), inactive curves left out.
    void tableMatchesStoredPoints_data() {
        QTest::addColumn<bool>("Multi");
        QTest::addColumn<bool>("Csv");
        QTest::addColumn<bool>("German");
        for (bool multi : {false, true})
            for (bool csv : {true, false})
                for (bool german : {true, false})
                    QTest::addRow("%s %s %s", multi ? "four curves" : "one curve",
                                  csv ? "csv" : "plain", german ? "de" : "C")
                        << multi << csv << german;
    }
    void tableMatchesStoredPoints() {
        QFETCH(bool, Multi);
        QFETCH(bool, Csv);
        QFETCH(bool, German);
        if (German) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TTimePlot* plot = Multi ? NewMultiChart()->Chart : NewChart()->Chart;
        QStringList names = {QStringLiteral("Messwert")};
        const double values[] = {12.3, -0.004, 1e20, 2.5e-9, 0, 123456.789012345, -7};
        for (int i = 0; i < 300; ++i) {
            const double t = 0.2 * i;
            const double v = values[i % 7] + i;
            plot->Append(0, t, i == 17 ? std::nan("") : v);
            if (!Multi) continue;
            plot->Append(1, t, v * 2);
            plot->Append(2, t, -v);
            // Curve 4 has points of its own in between and misses some.
            if (i % 5 != 0) plot->Append(3, t, v / 3);
            plot->Append(3, t + 0.05, i);
        }
        if (Multi) {
            names = {QStringLiteral("Messkurve1"), QStringLiteral("Messkurve2"),
                     QStringLiteral("Messkurve3"), QStringLiteral("Messkurve4")};
            dynamic_cast<TMXMultiTimeChart*>(plot->parentWidget())->SetCurveActive(1, false);
        }
        plot->Publish();
        TExportOptions o = AllCurves(*plot, names);
        o.Csv = Csv;
        const TExportResult r = ExportChartData(*plot, o, path("t.csv"), nullptr);
        QVERIFY2(r.Ok, qPrintable(r.Problem));
        const TTable t =
            ReadTable(path("t.csv"), Csv, German ? QLatin1Char(',') : QLatin1Char('.'));
        QVERIFY2(t.Problem.isEmpty(), qPrintable(t.Problem));
        if (Multi) {
            QCOMPARE(t.Head, QStringList({"Zeit/s", "Messkurve1", "Messkurve3", "Messkurve4"}));
            QVERIFY(Same(t.Curves[0], Stored(plot->Points(0))));
            QVERIFY(Same(t.Curves[1], Stored(plot->Points(2))));
            QVERIFY(Same(t.Curves[2], Stored(plot->Points(3))));
            // Every time once: 300 sampling moments and 300 of curve 4's own.
            QCOMPARE(r.Rows, std::size_t(600));
        } else {
            QCOMPARE(t.Head, QStringList({"Zeit/s", "Messwert"}));
            QVERIFY(Same(t.Curves[0], Stored(plot->Points(0))));
            QCOMPARE(r.Rows, std::size_t(300)); // the point without a value keeps its row
        }
        QCOMPARE(FileLines(path("t.csv")).size(), int(r.Rows) + (Csv ? 2 : 1));
    }

    // Through the menu on the run page: the visible range of the four-curve chart, the curves
    // shown, the layout chosen; the file dialog offers CSV files first.
    void visibleRangeThroughTheMenu() {
        TMXMultiTimeChart* c = NewMultiChart();
        TabBar->Select(0);
        TTimePlot* plot = c->Chart;
        for (int i = 0; i <= 1000; ++i)
            for (int k = 0; k < 4; ++k)
                plot->Append(k, 0.1 * i, i + k);
        c->SetCurveActive(0, false);
        plot->SetTimeRange(20, 40);
        plot->Publish();
        QMenu* m = RightClick(plot);
        QVERIFY(m);
        QCOMPARE(Texts(m), QStringList({"Daten exportieren…", "Bild speichern…"}));
        TDialogDriver d;
        QStringList filters;
        d.Choose(true, false);
        d.PickFile(path("sichtbar.txt"), &filters);
        Trigger(m, QStringLiteral("Daten exportieren…"));
        QVERIFY(d.AllDone());
        QCOMPARE(filters.value(0), QStringLiteral("Textdateien (*.txt *.dat)"));
        QVERIFY(filters.contains(QStringLiteral("CSV-Dateien (*.csv)")));
        const TTable t = ReadTable(path("sichtbar.txt"), false, QLatin1Char('.'));
        QVERIFY2(t.Problem.isEmpty(), qPrintable(t.Problem));
        QCOMPARE(t.Head, QStringList({"Zeit/s", "Messkurve2", "Messkurve3", "Messkurve4"}));
        for (int k = 1; k < 4; ++k)
            QVERIFY(Same(t.Curves[std::size_t(k - 1)], Stored(plot->Points(k), 20, 40)));
        QVERIFY(t.Curves[0].size() >= 200 && t.Curves[0].size() <= 201);
    }

    // The picture has the chart's size and shows its background.
    void imageThroughTheMenu() {
        TMXTimeChart* c = NewChart();
        c->SetWidth(420);
        c->SetHeight(260);
        TabBar->Select(0);
        for (int i = 0; i < 100; ++i)
            c->Chart->Append(0, 0.2 * i, i % 10);
        c->Chart->Publish();
        QMenu* m = RightClick(c->Chart);
        QVERIFY(m);
        TDialogDriver d;
        QStringList filters;
        d.PickFile(path("bild.png"), &filters);
        Trigger(m, QStringLiteral("Bild speichern…"));
        QVERIFY(d.AllDone());
        QCOMPARE(filters, QStringList({"PNG-Bilder (*.png)"}));
        QImage img(path("bild.png"));
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), c->Chart->size());
        QCOMPARE(QColor(img.pixel(1, 1)), QColor(0xF0, 0xF0, 0xF0));
    }

    // Cancelling in the progress dialog leaves the earlier file as it was and nothing else.
    void cancelLeavesNoFile() {
        TMXTimeChart* c = NewChart();
        TabBar->Select(0);
        for (int i = 0; i < 3000000; ++i)
            c->Chart->Append(0, 0.01 * i, std::sin(i * 0.001));
        {
            QFile f(path("alt.csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("früher\r\n");
        }
        TDialogDriver d;
        bool shown = false;
        d.Then([&](QWidget* w) {
            auto* p = qobject_cast<QProgressDialog*>(w);
            QVERIFY(p);
            shown = p->labelText() == QStringLiteral("Daten werden exportiert …");
            p->findChild<QPushButton*>()->click();
        });
        TExportOptions o = AllCurves(*c->Chart, {QStringLiteral("Messwert")});
        o.ShowAtOnce = 0;
        const TExportResult r = ExportChartData(*c->Chart, o, path("alt.csv"), MainForm);
        QVERIFY(shown);
        QVERIFY(r.Cancelled);
        QVERIFY(!r.Ok);
        QVERIFY(r.Problem.isEmpty());
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"alt.csv"}));
        QCOMPARE(FileLines(path("alt.csv")), QStringList({"früher"}));
    }

    // Points keep arriving while a long export runs; the export holds those present at its
    // start, and the refresh went on meanwhile.
    void pointsArrivingMeanwhileAreLeftOut() {
        TMXTimeChart* c = NewChart();
        TabBar->Select(0);
        const int n = 1000000;
        for (int i = 0; i < n; ++i)
            c->Chart->Append(0, 0.01 * i, i % 100);
        int ticks = 0;
        QTimer feed;
        connect(&feed, &QTimer::timeout, this, [&] {
            ++ticks;
            c->Chart->Append(0, 0.01 * (n + ticks), 5);
            c->Chart->Publish();
        });
        feed.start(1);
        TExportOptions o = AllCurves(*c->Chart, {QStringLiteral("Messwert")});
        o.ShowAtOnce = 0;
        const TExportResult r = ExportChartData(*c->Chart, o, path("lang.csv"), MainForm);
        feed.stop();
        QVERIFY2(r.Ok, qPrintable(r.Problem));
        QCOMPARE(r.Rows, std::size_t(n));
        QVERIFY(ticks > 0);
        QVERIFY(c->Chart->Points(0).size() > std::size_t(n));
        const QStringList lines = FileLines(path("lang.csv"));
        QCOMPARE(lines.size(), n + 2);
        QCOMPARE(lines.last(), QStringLiteral("9999.99;99;"));
    }

    // A file that cannot be written: one sentence naming the file and the reason, and nothing
    // left behind.
    void failureNamesFileAndReason_data() {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Reason");
        QTest::addRow("missing folder") << "fehlt/daten.csv"
                                        << "Der Ordner existiert nicht.";
        QTest::addRow("file as folder") << "datei.txt/daten.csv"
                                        << "Ein Teil des Pfads ist kein Ordner.";
        QTest::addRow("folder as file") << "ordner"
                                        << "Der Name bezeichnet einen Ordner.";
        QTest::addRow("read-only folder") << "nurlesen/daten.csv"
                                          << "Keine Berechtigung.";
    }
    void failureNamesFileAndReason() {
        QFETCH(QString, Name);
        QFETCH(QString, Reason);
        if (Name.startsWith(QStringLiteral("nurlesen")) && ::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(QDir(tmp->path()).mkdir(QStringLiteral("ordner")));
        QVERIFY(QDir(tmp->path()).mkdir(QStringLiteral("nurlesen")));
        QFile::setPermissions(path("nurlesen"), QFile::ReadOwner | QFile::ExeOwner);
        {
            QFile f(path("datei.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TMXTimeChart* c = NewChart();
        for (int i = 0; i < 10; ++i)
            c->Chart->Append(0, i, i);
        TExportOptions o = AllCurves(*c->Chart, {QStringLiteral("Messwert")});
        const TExportResult r = ExportChartData(*c->Chart, o, path(Name), nullptr);
        QVERIFY(!r.Ok);
        QVERIFY(!r.Cancelled);
        QVERIFY2(r.Problem.contains(QLatin1Char('"') + path(Name) + QLatin1Char('"')),
                 qPrintable(r.Problem));
        QVERIFY2(r.Problem.endsWith(Reason), qPrintable(r.Problem));
        QCOMPARE(SaveChartImage(*c->Chart, path(Name)), r.Problem);
        QFile::setPermissions(path("nurlesen"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A write that fails half-way (here: a limit on the file size, as a full disk would) ends
    // the export with the reason and removes what was written.
    void failedWriteLeavesNoFile() {
        TMXTimeChart* c = NewChart();
        for (int i = 0; i < 200000; ++i)
            c->Chart->Append(0, 0.01 * i, i);
        TExportOptions o = AllCurves(*c->Chart, {QStringLiteral("Messwert")});
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit small = before;
        small.rlim_cur = 256 * 1024;
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const TExportResult r = ExportChartData(*c->Chart, o, path("gross.csv"), nullptr);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY(!r.Ok);
        QVERIFY(!r.Cancelled);
        QCOMPARE(r.Problem, QStringLiteral("In die Datei \"%1\" kann nicht geschrieben werden. "
                                           "Die Datei ist zu groß.")
                                .arg(path("gross.csv")));
        QVERIFY(QDir(tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    }

    // Through the menu the problem is shown as one message.
    void failureIsShownOnce() {
        TMXTimeChart* c = NewChart();
        TabBar->Select(0);
        c->Chart->Append(0, 1, 1);
        QMenu* m = RightClick(c->Chart);
        QVERIFY(m);
        TDialogDriver d;
        QStringList shown;
        d.Choose(false, true);
        d.PickFile(path("fehlt/daten.csv"));
        d.Then([&](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            QVERIFY(b);
            shown << b->text();
            b->button(QMessageBox::Ok)->click();
        });
        Trigger(m, QStringLiteral("Daten exportieren…"));
        QVERIFY(d.AllDone());
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].contains(path("fehlt/daten.csv")));
        QVERIFY(shown[0].contains(QStringLiteral("Der Ordner existiert nicht.")));
    }

    // On the edit page the click reaches the overlay, whose own menu opens instead; on the run
    // page the table needs a curve shown.
    void noMenuOnTheEditPage() {
        TMXTimeChart* c = NewChart();
        TMXMultiTimeChart* mc = NewMultiChart();
        TabBar->Select(0);
        for (TTimePlot* p : {c->Chart, mc->Chart}) {
            QMenu* m = RightClick(p);
            QVERIFY(m);
            m->close();
        }
        // Without a curve shown there is no table to write.
        for (int i = 0; i < 4; ++i)
            mc->SetCurveActive(i, false);
        QMenu* m = RightClick(mc->Chart);
        QVERIFY(m);
        QVERIFY(!m->actions().at(0)->isEnabled());
        QVERIFY(m->actions().at(1)->isEnabled());
        m->close();
        TabBar->Select(1);
        for (TTimePlot* p : {c->Chart, mc->Chart})
            QVERIFY(!RightClick(p));
        RunSheet->PopupMenu1->close();
        RunSheet->PopupMenu2->close();
    }
};

QTEST_MAIN(TstChartExport)
#include "tst_chartexport.moc"
