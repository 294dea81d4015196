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
#include "instruments/charts/uChartInstrument.h"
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
#include <sys/stat.h>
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
    void PickFile(const QString& Path, QStringList* Filters = nullptr, QString* Offered = nullptr) {
        Then([Path, Filters, Offered](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            QVERIFY(d);
            if (Filters) *Filters = d->nameFilters();
            if (Offered)
                if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    *Offered = name->text();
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

    // A message box: its text into Shown, then the button with this text.
    void Answer(const QString& Button, QStringList* Shown = nullptr) {
        Then([Button, Shown](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            QVERIFY(b);
            if (Shown) *Shown << b->text();
            for (QAbstractButton* k : b->buttons())
                if (k->text().remove(QLatin1Char('&')) == Button) {
                    k->click();
                    return;
                }
            QFAIL(qPrintable(QStringLiteral("no button ") + Button));
        });
    }
    void Reject() {
        Then([](QWidget* w) { QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection); });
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

// The column names of a head line: a name in quotes may hold the separator, "" is one quote.
QStringList HeadCells(const QString& Line, QChar S) {
    QStringList cells{QString()};
    bool quoted = false;
    for (int i = 0; i < Line.size(); ++i) {
        const QChar c = Line[i];
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < Line.size() && Line[i + 1] == QLatin1Char('"'))
                cells.last() += Line[++i];
            else
                quoted = !quoted;
        } else if (c == S && !quoted) {
            cells << QString();
        } else {
            cells.last() += c;
        }
    }
    return cells;
}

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
        const QStringList cells = t.Head.isEmpty() ? HeadCells(line, s) : line.split(s);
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
        QString offered;
        d.Choose(true, false);
        d.PickFile(path("sichtbar.txt"), &filters, &offered);
        Trigger(m, QStringLiteral("Daten exportieren…"));
        QVERIFY(d.AllDone());
        QCOMPARE(filters.value(0), QStringLiteral("Textdateien (*.txt *.dat)"));
        QCOMPARE(offered, QStringLiteral("diagramm.txt"));
        QVERIFY(filters.contains(QStringLiteral("CSV-Dateien (*.csv)")));
        const TTable t = ReadTable(path("sichtbar.txt"), false, QLatin1Char('.'));
        QVERIFY2(t.Problem.isEmpty(), qPrintable(t.Problem));
        // Unnamed, the columns are the curves' names and formulas.
        QCOMPARE(t.Head, QStringList({"Zeit/s", "Messkurve2 (#5+2)", "Messkurve3 (#5+4)",
                                      "Messkurve4 (#5+6)"}));
        for (int k = 1; k < 4; ++k)
            QVERIFY(Same(t.Curves[std::size_t(k - 1)], Stored(plot->Points(k), 20, 40)));
        QVERIFY(t.Curves[0].size() >= 200 && t.Curves[0].size() <= 201);
    }

    // The picture is the chart as shown, with the chart's name and unit above it (when it has
    // them) and a legend of the curves shown below it, each line in its curve's colour.
    void imageThroughTheMenu_data() {
        QTest::addColumn<bool>("Multi");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Offered");
        QTest::addRow("named") << false << "Temperatur Halle"
                               << "Temperatur Halle.png";
        QTest::addRow("unnamed") << false << ""
                                 << "diagramm.png";
        QTest::addRow("four curves") << true << "Kessel"
                                     << "Kessel.png";
    }
    void imageThroughTheMenu() {
        QFETCH(bool, Multi);
        QFETCH(QString, Name);
        QFETCH(QString, Offered);
        TMXChartBase* c = Multi ? static_cast<TMXChartBase*>(NewMultiChart()) : NewChart();
        c->SetDenom(Name);
        c->SetWidth(420);
        c->SetHeight(260);
        c->SetTop(10);
        if (Multi) dynamic_cast<TMXMultiTimeChart*>(c)->SetCurveActive(2, false);
        TabBar->Select(0);
        for (int i = 0; i < 100; ++i)
            for (int k = 0; k < c->Chart->CurveCount(); ++k)
                c->Chart->Append(k, 0.2 * i, i % 10 + k);
        c->Chart->Publish();
        QMenu* m = RightClick(c->Chart);
        QVERIFY(m);
        TDialogDriver d;
        QStringList filters;
        QString offered;
        d.PickFile(path("bild.png"), &filters, &offered);
        Trigger(m, QStringLiteral("Bild speichern…"));
        QVERIFY(d.AllDone());
        QCOMPARE(filters, QStringList({"PNG-Bilder (*.png)"}));
        QCOMPARE(offered, Offered);
        const QImage img = QImage(path("bild.png")).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!img.isNull());
        const QImage chart = c->Chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(img.width(), chart.width());
        // The chart itself, below the caption; a caption only with a name.
        int top = -1;
        for (int y = 0; y + chart.height() <= img.height() && top < 0; ++y)
            if (img.copy(0, y, chart.width(), chart.height()) == chart) top = y;
        QVERIFY(top >= 0);
        QCOMPARE(top > 0, !Name.isEmpty());
        const auto hasDark = [&](int Y0, int Y1, QColor Colour, int Tolerance) {
            for (int y = Y0; y < Y1; ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor p(img.pixel(x, y));
                    if (std::abs(p.red() - Colour.red()) <= Tolerance &&
                        std::abs(p.green() - Colour.green()) <= Tolerance &&
                        std::abs(p.blue() - Colour.blue()) <= Tolerance)
                        return true;
                }
            return false;
        };
        if (top > 0) QVERIFY(hasDark(0, top, Qt::black, 60)); // the caption's letters
        QCOMPARE(QColor(img.pixel(1, top + 1)), QColor(0xF0, 0xF0, 0xF0));
        // The legend: a line in each shown curve's colour, none for the hidden one.
        const int legend = top + chart.height();
        QVERIFY(img.height() > legend);
        for (int k = 0; k < c->Chart->CurveCount(); ++k) {
            const QColor colour = ColorFromBGR(c->Chart->CurveColor(k));
            QCOMPARE(hasDark(legend, img.height(), colour, 8), c->Chart->CurveVisible(k));
        }
        QVERIFY(hasDark(legend, img.height(), Qt::black, 60)); // the names
    }

    // The column of a curve says what it is: the chart's name (or the curve's) and its formula;
    // the file offered is named after the chart.
    void columnsNameTheCurves_data() {
        QTest::addColumn<bool>("Multi");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Unit");
        QTest::addColumn<QString>("Caption");
        QTest::addColumn<QStringList>("Columns");
        QTest::addColumn<QString>("Stem");
        QTest::addRow("named") << false << "Temperatur"
                               << "°C"
                               << "Temperatur in °C" << QStringList{"Temperatur (#5)"}
                               << "Temperatur";
        QTest::addRow("unnamed") << false << ""
                                 << ""
                                 << "" << QStringList{"Messwert (#5)"} << "";
        QTest::addRow("four curves")
            << true << "Kessel"
            << "bar"
            << "Kessel in bar"
            << QStringList{"Kessel Messkurve1 (#5)", "Kessel Messkurve2 (#5+2)",
                           "Kessel Messkurve3 (#5+4)", "Kessel Messkurve4 (#5+6)"}
            << "Kessel";
    }
    void columnsNameTheCurves() {
        QFETCH(bool, Multi);
        QFETCH(QString, Name);
        QFETCH(QString, Unit);
        TMXChartBase* c = Multi ? static_cast<TMXChartBase*>(NewMultiChart()) : NewChart();
        c->SetSource(QStringLiteral("#5"));
        c->SetDenom(Name);
        c->SetUnit(Unit);
        const TChartLabels l = c->ExportLabels();
        QTEST(l.Caption, "Caption");
        QTEST(l.Columns, "Columns");
        QTEST(l.FileStem, "Stem");
    }

    // Through the menu: the file offered is the chart's name, the head names the curve.
    void namedChartThroughTheMenu() {
        TMXTimeChart* c = NewChart();
        c->SetSource(QStringLiteral("#5*2"));
        c->SetDenom(QStringLiteral("Druck; vorne"));
        TabBar->Select(0);
        for (int i = 0; i < 10; ++i)
            c->Chart->Append(0, i, i);
        c->Chart->Publish();
        for (bool csv : {true, false}) {
            QMenu* m = RightClick(c->Chart);
            QVERIFY(m);
            TDialogDriver d;
            QString offered;
            d.Choose(false, csv);
            d.PickFile(path(csv ? "a.csv" : "a.txt"), nullptr, &offered);
            Trigger(m, QStringLiteral("Daten exportieren…"));
            QVERIFY(d.AllDone());
            QCOMPARE(offered,
                     csv ? QStringLiteral("Druck; vorne.csv") : QStringLiteral("Druck; vorne.txt"));
            const TTable t = ReadTable(path(csv ? "a.csv" : "a.txt"), csv, QLatin1Char('.'));
            QVERIFY2(t.Problem.isEmpty(), qPrintable(t.Problem));
            QCOMPARE(t.Head, QStringList({"Zeit/s", "Druck; vorne (#5*2)"}));
            QCOMPARE(t.Curves[0].size(), std::size_t(10));
        }
    }

    // A column name is one cell in either layout: quoted where it holds the separator or a
    // quote, a line break turned into a blank.
    void headCells_data() {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<bool>("Csv");
        QTest::addColumn<QString>("Cell");
        QTest::addRow("csv plain") << "Temperatur (#5)" << true << "Temperatur (#5)";
        QTest::addRow("blank, plain layout") << "Temperatur (#5)" << false << "\"Temperatur (#5)\"";
        QTest::addRow("separator") << "a;b" << true << "\"a;b\"";
        QTest::addRow("no separator in plain") << "a;b" << false << "a;b";
        QTest::addRow("quote") << "Zoll \"x\"" << true << "\"Zoll \"\"x\"\"\"";
        QTest::addRow("line break") << "eins\nzwei" << true << "eins zwei";
        QTest::addRow("empty") << "" << true << "\"\"";
        QTest::addRow("umlaut") << "Größe" << true << "Größe";
    }
    void headCells() {
        QFETCH(QString, Name);
        QFETCH(bool, Csv);
        QFETCH(QString, Cell);
        QCOMPARE(QString::fromStdString(TExportRows::HeadCell(Name, Csv)), Cell);
    }

    // A file name made of the chart's name: nothing a file system or a shell would take
    // otherwise, never hidden, never empty.
    void fileStem_data() {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Stem");
        QTest::addRow("plain") << "Temperatur Halle"
                               << "Temperatur Halle";
        QTest::addRow("slashes") << "a/b\\c:d"
                                 << "a_b_c_d";
        QTest::addRow("hidden") << "..geheim"
                                << "geheim";
        QTest::addRow("up") << ".."
                            << "diagramm";
        QTest::addRow("empty") << "  "
                               << "diagramm";
        QTest::addRow("wild") << "*?<>|\""
                              << "______";
    }
    void fileStem() {
        QFETCH(QString, Name);
        QTEST(ChartFileStem(Name), "Stem");
    }

    // A pipe or a device is not replaced by a file: the export is refused with the reason, the
    // pipe stays a pipe and nothing is written beside it.
    void pipesAndDevicesAreRefused_data() {
        QTest::addColumn<QString>("Name");
        QTest::addRow("pipe") << "rohr.csv";
        QTest::addRow("link to a device") << "voll.csv";
    }
    void pipesAndDevicesAreRefused() {
        QFETCH(QString, Name);
        QCOMPARE(::mkfifo(QFile::encodeName(path("rohr.csv")).constData(), 0600), 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path("voll.csv")));
        TMXTimeChart* c = NewChart();
        for (int i = 0; i < 10; ++i)
            c->Chart->Append(0, i, i);
        TExportOptions o = AllCurves(*c->Chart, {QStringLiteral("Messwert")});
        const TExportResult r = ExportChartData(*c->Chart, o, path(Name), nullptr);
        QVERIFY(!r.Ok);
        const QString reason =
            QStringLiteral("Die Datei „%1“ wird nicht geschrieben: das ist keine "
                           "gewöhnliche Datei, sondern zum Beispiel ein Gerät "
                           "oder eine Pipe.")
                .arg(path(Name));
        QCOMPARE(r.Problem, reason);
        QCOMPARE(SaveChartImage(*c->Chart, path(Name)), reason);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path("rohr.csv")).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(QFileInfo(path("voll.csv")).isSymLink());
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"rohr.csv", "voll.csv"}));
    }

    // Typed in the file dialog: a pipe's name without a suffix is refused as it stands (no
    // file with ".csv" beside it); a new name gets the suffix; an existing file is replaced
    // only when the user says so.
    void typedNamesInTheDialog() {
        QCOMPARE(::mkfifo(QFile::encodeName(path("rohr")).constData(), 0600), 0);
        {
            QFile f(path("alt.csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("früher\r\n");
        }
        TMXTimeChart* c = NewChart();
        TabBar->Select(0);
        for (int i = 0; i < 10; ++i)
            c->Chart->Append(0, i, i);
        c->Chart->Publish();
        const auto exportVia = [&](const std::function<void(TDialogDriver&)>& Steps) {
            QMenu* m = RightClick(c->Chart);
            QVERIFY(m);
            TDialogDriver d;
            d.Choose(false, true);
            Steps(d);
            Trigger(m, QStringLiteral("Daten exportieren…"));
            QVERIFY(d.AllDone());
        };
        QStringList shown;
        exportVia([&](TDialogDriver& d) {
            d.PickFile(path("rohr"));
            d.Answer(QStringLiteral("OK"), &shown);
            d.Reject(); // the dialog again
        });
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("keine gewöhnliche Datei")),
                 qPrintable(shown[0]));
        QVERIFY(!QFileInfo::exists(path("rohr.csv")));
        exportVia([&](TDialogDriver& d) { d.PickFile(path("neu")); });
        QCOMPARE(FileLines(path("neu.csv")).value(1), QStringLiteral("Zeit/s;Messwert;"));
        shown.clear();
        exportVia([&](TDialogDriver& d) {
            d.PickFile(path("alt.csv"));
            d.Answer(QStringLiteral("Abbrechen"), &shown);
            d.Reject();
        });
        QCOMPARE(shown, QStringList({QStringLiteral("Die Datei „%1“ besteht bereits. Soll sie "
                                                    "ersetzt werden?")
                                         .arg(path("alt.csv"))}));
        QCOMPARE(FileLines(path("alt.csv")), QStringList({"früher"}));
        exportVia([&](TDialogDriver& d) {
            d.PickFile(path("alt.csv"));
            d.Answer(QStringLiteral("Ersetzen"));
        });
        QCOMPARE(FileLines(path("alt.csv")).value(1), QStringLiteral("Zeit/s;Messwert;"));
        QCOMPARE(QDir(tmp->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList({"alt.csv", "neu.csv", "rohr"}));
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
        QVERIFY2(r.Problem.contains(QStringLiteral("„") + path(Name) + QStringLiteral("“")),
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
        QCOMPARE(r.Problem, QStringLiteral("In die Datei „%1“ kann nicht geschrieben werden. "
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
