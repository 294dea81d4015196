// What an export says and where it goes: column names from the chart's name and formula, the file
// offered after the chart, the cells of the head in both layouts, and pipes, devices and typed
// names in the file dialog.
#include "support/ChartExportTestSupport.h"

using namespace exporttest;

class TstChartExportNames : public QObject, TExportFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(StartProgramShown()); }
    void init() { Reset(); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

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
};

QTEST_MAIN(TstChartExportNames)
#include "tst_chartexportnames.moc"
