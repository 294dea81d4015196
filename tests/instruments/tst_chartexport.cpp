// Taking data out of the time charts in the running program: the table compared with the points
// the chart holds (both chart kinds, both layouts, both decimal separators), the visible range
// and the curves shown through the right-click menu, the picture, a cancelled or failed export
// leaving no file, points arriving meanwhile, and no menu on the edit page.
#include "support/ChartExportTestSupport.h"

using namespace exporttest;

class TstChartExport : public QObject, TExportFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(StartProgramShown()); }

    void init() { Reset(); }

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
