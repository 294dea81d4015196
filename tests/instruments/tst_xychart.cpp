// The XY chart: pairing of X and Y as they arrive, the trail's length and order, fixed and
// automatic axes, four pairs in their colours fed by real decoding, the export's table, the
// property page, and project files both ways (a reader without the set skips it).
#include "support/InstrumentTestSupport.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/charts/uChartExport.h"
#include "instruments/model/uXYTrail.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXXYChart.h"
#include "instruments/uMXled.h"
#include "project/uProjectFile.h"

#include <QMenu>
#include <QPainter>

#include <cmath>
#include <limits>
#include <thread>

using namespace support;

namespace {

// A quiet NaN stands for a value that is not a number; the pairing test feeds it in place of a
// number.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

QByteArray Fixture(const char* Name) {
    // Fixtures are read from the FIXTURES directory; an empty array means the file could not be
    // opened, and the test that uses it checks for that.
    QFile f(QStringLiteral(FIXTURES "/") + QLatin1String(Name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void RegisterSets(bool WithXY) {
    // The registered sets are cleared first, so calling this again with false really leaves out
    // the XY chart's set.
    TFileLoad::ClearSets();
    TMXNumericDisp::FLInit();
    TMXled::FLInit();
    if (WithXY) TMXXYChart::FLInit();
}

QString Points(const std::vector<TXYPoint>& P) {
    QStringList r;
    for (const TXYPoint& p : P)
        r << QStringLiteral("%1:%2").arg(p.X).arg(p.Y);
    return r.join(QLatin1Char(' '));
}

QString Points(const TXYTrail& T) {
    std::vector<TXYPoint> p;
    // The trail is read through At in index order, oldest first, which is the order the expected
    // strings use.
    for (std::size_t i = 0; i < T.Size(); ++i)
        p.push_back(T.At(i));
    return Points(p);
}

void Decode(TTerminal& Term, const std::vector<std::string>& Commands) {
    // The commands are decoded on a thread other than the test's, and join() waits for all of
    // them, so the caller sees every value before calling ShowValue.
    std::thread t([&] {
        for (const auto& c : Commands) {
            bool forwarded = false;
            TDecodeGuard g(Term);
            Term.Decode(c, forwarded);
        }
    });
    t.join();
}

} // namespace

class TstXYChart : public QObject {
    Q_OBJECT

    TSheet sheet;
    QTemporaryDir dir;

    QByteArray saved() {
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("p.mdrx"));
        // An empty result means the write failed, and it will not match any expected bytes.
        if (!TProjectFile::Write()) return {};
        QFile f(TFileLoad::ProjectFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        DrawHelpersInit();
        FillOperatorTable();
        FillFunctionTable();
        TMXXYChart::EEInit();
        // All three sets are registered, so project files containing the chart can be read.
        RegisterSets(true);
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() { sheet.Init(); }
    void cleanup() { sheet.Cleanup(); }

    void pairing_data() {
        // Each token is a channel letter and a value; "n" stands for not a number.
        QTest::addColumn<QString>("arrivals"); // "x1 y2": X delivers 1, then Y delivers 2
        QTest::addColumn<QString>("points");
        QTest::newRow("x then y") << "x1 y2"
                                  << "1:2";
        QTest::newRow("y then x") << "y2 x1"
                                  << "1:2";
        QTest::newRow("samples in turn") << "x1 y2 x3 y4 y6 x5"
                                         << "1:2 3:4 5:6";
        // A second X before any Y replaces the first one, so only 3:2 is paired.
        QTest::newRow("x twice before any y") << "x1 x3 y2"
                                              << "3:2";
        QTest::newRow("y steady, not repeated") << "x1 y2 x3 x4 x5"
                                                << "1:2 3:2 4:2";
        QTest::newRow("not a number left out") << "xn y2 x1 y3"
                                               << "1:3";
    }
    void pairing() {
        QFETCH(QString, arrivals);
        QFETCH(QString, points);
        TXYPairFeed f;
        for (const QString& a : arrivals.split(QLatin1Char(' '))) {
            // mid(1) drops the channel letter; "n" becomes NaN, and anything else is converted to
            // a number.
            const double v = a.mid(1) == QStringLiteral("n") ? NaN : a.mid(1).toDouble();
            a[0] == QLatin1Char('x') ? f.PutX(v) : f.PutY(v);
        }
        std::vector<TXYPoint> got;
        f.Take(got);
        QCOMPARE(Points(got), points);
        got.clear();
        // A second Take right after the first must return nothing, so each point is handed out
        // once.
        f.Take(got);
        QVERIFY(got.empty()); // taken once
    }

    void trailKeepsTheNewestInOrder() {
        // A trail of 5 fed 1..12 keeps only the five newest, 8..12, oldest first.
        TXYTrail t(5);
        for (int i = 1; i <= 12; ++i) {
            const TXYPoint p{double(i), double(-i)};
            t.Append(&p, 1);
        }
        QCOMPARE(Points(t), QStringLiteral("8:-8 9:-9 10:-10 11:-11 12:-12"));
        // Shortening to 3 drops the oldest, leaving 10..12. Lengthening to 4 keeps those three, so
        // after 13 and 14 the trail holds 11..14.
        t.SetLength(3);
        QCOMPARE(Points(t), QStringLiteral("10:-10 11:-11 12:-12"));
        t.SetLength(4);
        std::vector<TXYPoint> more{{13, 0}, {14, 0}};
        t.Append(more);
        QCOMPARE(Points(t), QStringLiteral("11:-11 12:-12 13:0 14:0"));
        // A batch longer than the trail leaves only its end.
        std::vector<TXYPoint> batch;
        for (int i = 0; i < 10; ++i)
            batch.push_back({double(i), 0});
        t.Append(batch);
        // The ten-point batch 0..9 into a trail of 4 leaves 6..9, with nothing from before.
        QCOMPARE(Points(t), QStringLiteral("6:0 7:0 8:0 9:0"));

        // The feed keeps no more than the trail can show.
        TXYPairFeed f;
        // With keep set to 3, 1000 pairs leave only the last three, 997..999, waiting in the feed.
        f.SetKeep(3);
        for (int i = 0; i < 1000; ++i) {
            f.PutX(i);
            f.PutY(i);
        }
        std::vector<TXYPoint> got;
        f.Take(got);
        QCOMPARE(Points(got), QStringLiteral("997:997 998:998 999:999"));
    }

    void axes() {
        TXYPlot p;
        p.AutoAxes = false;
        p.XMin = -5;
        p.XMax = 5;
        p.YMin = 0;
        p.YMax = 20;
        std::vector<TXYPoint> pts{{100, 100}, {200, 300}};
        p.Trails[0].Append(pts);
        // With AutoAxes off, the fixed limits are used even though every point lies outside them.
        TXYPlot::TRange r = p.Ranges();
        QCOMPARE(r.X0, -5.0);
        QCOMPARE(r.X1, 5.0);
        QCOMPARE(r.Y1, 20.0);
        p.AutoAxes = true;
        r = p.Ranges();
        // Automatic axes add 5% of the span on each side: X spans 100..200, so 5 is added each way
        // to give 95..205; Y spans 100..300, so 10 each way gives 90..310.
        QCOMPARE(r.X0, 95.0);
        QCOMPARE(r.X1, 205.0);
        QCOMPARE(r.Y0, 90.0);
        QCOMPARE(r.Y1, 310.0);
        // A pair that is not shown does not move the axes; one that is does.
        std::vector<TXYPoint> far{{-1000, 0}};
        // Trail 1 is not shown yet, so its far point leaves X0 at 95 until Shown[1] is set.
        p.Trails[1].Append(far);
        QCOMPARE(p.Ranges().X0, 95.0);
        p.Shown[1] = true;
        QVERIFY(p.Ranges().X0 < -1000);
        // A single point gets room around it.
        TXYPlot q;
        std::vector<TXYPoint> one{{3, 4}};
        q.Trails[0].Append(one);
        r = q.Ranges();
        // A single point has no span; it gets 0.5 on each side, so X 3 becomes 2.5..3.5.
        QCOMPARE(r.X0, 2.5);
        QCOMPARE(r.X1, 3.5);
    }

    void pairsFromDecodedCommands() {
        TTerminal term;
        auto* c = TMXXYChart::CreateObject();
        c->resize(300, 250);
        // Both pairs take X from #5; pair 1's Y is #6 doubled by its formula. Pair 1 has to be
        // made active as well.
        c->SetPairSource(0, false, QStringLiteral("#5"));
        c->SetPairSource(0, true, QStringLiteral("#6"));
        c->SetPairSource(1, false, QStringLiteral("#5"));
        c->SetPairSource(1, true, QStringLiteral("#6*2"));
        c->SetPairActive(1, true);
        c->SetAutoAxes(false);
        c->SetXMin(0);
        c->SetXMax(10);
        c->SetYMin(0);
        c->SetYMax(20);
        UpdateChannelDependencies(term);
        // The arrivals x1 y2 x2 y3 y4 x3 pair to 1:2 2:3 3:4; pair 1's Y values are doubled,
        // giving 1:4 2:6 3:8. Pair 2 stays empty.
        Decode(term, {"#5F1;", "#6F2;", "#5F2;", "#6F3;", "#6F4;", "#5F3;"});
        c->ShowValue();
        QCOMPARE(Points(c->Plot->Trails[0]), QStringLiteral("1:2 2:3 3:4"));
        QCOMPARE(Points(c->Plot->Trails[1]), QStringLiteral("1:4 2:6 3:8"));
        QCOMPARE(c->Plot->Trails[2].Size(), std::size_t(0));

        // Each pair's newest point is drawn in its colour where its values put it.
        const QImage img = c->Plot->Render();
        const QRect a = TXYPlot::PlotArea(img.size());
        // X 0..10 and Y 0..20 are mapped linearly onto the plot area, with Y rising upward from
        // its bottom edge.
        auto at = [&](double X, double Y) {
            return QPoint(int(a.left() + X * a.width() / 10),
                          int(a.bottom() - Y * a.height() / 20));
        };
        QCOMPARE(img.pixelColor(at(3, 4)), ColorFromBGR(c->GetPairColor(0)));
        QCOMPARE(img.pixelColor(at(3, 8)), ColorFromBGR(c->GetPairColor(1)));
        c->SetPairColor(1, 0x00FF0000);
        // The colour integer has blue in its high byte, so 0x00FF0000 is painted as QColor(0, 0,
        // 255).
        QCOMPARE(c->Plot->Render().pixelColor(at(3, 8)), QColor(0, 0, 255));
        c->SetPairActive(1, false);
        // A pair made inactive is no longer drawn, so its newest point's pixel shows the
        // background.
        QCOMPARE(c->Plot->Render().pixelColor(at(3, 8)), ColorFromBGR(c->GetBackgroundColor()));

        // "Werte löschen" empties the trails.
        c->ResetValue();
        QCOMPARE(c->Plot->Trails[0].Size(), std::size_t(0));
    }

    void fadingDrawsOlderPointsPaler() {
        TXYPlot p;
        p.resize(200, 150);
        p.AutoAxes = false;
        p.XMax = 100;
        p.YMax = 100;
        std::vector<TXYPoint> line;
        for (int i = 0; i <= 100; ++i)
            line.push_back({double(i), 50});
        p.Trails[0].Append(line);
        const QRect a = TXYPlot::PlotArea(p.size());
        // The line at Y 50 of 0..100 lies halfway up the plot area.
        const int y = a.bottom() - a.height() / 2;
        const QImage solid = p.Render();
        p.Fade = true;
        const QImage faded = p.Render();
        const QColor c = ColorFromBGR(p.Colors[0]);
        QCOMPARE(solid.pixelColor(a.left() + 5, y), c);
        // The same pixel near the left end holds the oldest point; with Fade it must differ from
        // the pair colour, while the newest, at the right end, keeps the full colour.
        QVERIFY(faded.pixelColor(a.left() + 5, y) != c); // oldest: pale
        QCOMPARE(faded.pixelColor(a.right() - 5, y), c); // newest: full
    }

    void exportTable() {
        // The German locale is set and later put back; the expected 1,5 uses the system decimal
        // separator read at run time.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto* c = TMXXYChart::CreateObject();
        c->SetDenom(QStringLiteral("Kennlinie"));
        c->SetPairActive(1, true);
        std::vector<TXYPoint> a{{1.5, 2}, {3, 4}}, b{{5, 6}};
        c->Plot->Trails[0].Append(a);
        c->Plot->Trails[1].Append(b);
        const std::string csv = c->ExportText(true);
        const char s = SystemDecimalSeparator();
        // The header names each pair's X and Y with the chart name, the pair number and the
        // default sources #5..#8. Rows run as long as the longest trail, and pair 2's shorter
        // trail leaves empty fields in the second row.
        const std::string expect = std::string("sep=;\r\n") +
                                   "Kennlinie 1 X (#5);Kennlinie 1 Y (#6);Kennlinie 2 X (#7);"
                                   "Kennlinie 2 Y (#8);\r\n" +
                                   "1" + s + "5;2;5;6;\r\n3;4;;;\r\n";
        QCOMPARE(QString::fromStdString(csv), QString::fromStdString(expect));
        // What the chart's menu writes, through the charts' temporary file.
        const QString path = dir.filePath(QStringLiteral("kennlinie.csv"));
        // An empty result from WriteChartFile means success; the file must then hold exactly the
        // exported bytes.
        QVERIFY(WriteChartFile(path, QByteArray::fromStdString(csv)).isEmpty());
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray::fromStdString(csv));
        QVERIFY(c->Plot->findChild<QMenu*>(QStringLiteral("chartMenu")));
        const std::string plain = c->ExportText(false);
        // The plain export must start with the first header name in quotes followed by a blank,
        // not a semicolon.
        QVERIFY(plain.rfind("\"Kennlinie 1 X (#5)\" ", 0) == 0);
        QLocale::setDefault(QLocale::c());
    }

    void page() {
        const QStringList rows = PageRows(PropertyPage(TMXXYChart::Kind));
        const QString all = rows.join(QLatin1Char('\n'));
        for (const char* t :
             {"XY-Diagramm", "X-Eingang 1", "Y-Eingang 4", "Spurlänge/Punkte", "Spur verblassen",
              "Achsen automatisch", "X-Achse", "Y-Achse", "Farbe Paar 4", "Rahmenbreite"})
            QVERIFY2(all.contains(QString::fromUtf8(t)), t);
        auto* c = TMXXYChart::CreateObject();
        // A new chart has a trail length of 1000, automatic axes, no fading, and only the first
        // pair active.
        QCOMPARE(c->GetTrailLength(), 1000);
        QVERIFY(c->GetAutoAxes() && !c->GetFade());
        QVERIFY(c->GetPairActive(0) && !c->GetPairActive(1));
    }

    void hiddenInputsGoWithTheChart() {
        const std::size_t before = ElementList.Items.size();
        auto* c = TMXXYChart::CreateObject();
        // Creating a chart adds eight entries to the element list, and deleting it must remove all
        // of them again.
        QCOMPARE(ElementList.Items.size(), before + 8);
        auto* copy = dynamic_cast<TMXXYChart*>(c->Clone());
        QVERIFY(copy);
        // The clone carries the sources; pair 4's Y defaults to #12.
        QCOMPARE(copy->GetPairSource(3, true), QStringLiteral("#12"));
        delete copy;
        delete c;
        QCOMPARE(ElementList.Items.size(), before);
    }

    void projectFilesBothWays() {
        const QByteArray with = Fixture("xychart.mdrx");
        QVERIFY(!with.isEmpty());
        TProjectFile::Read(with);
        TMXXYChart* c = nullptr;
        for (auto* e : ElementList.Items)
            if (auto* x = dynamic_cast<TMXXYChart*>(static_cast<TElementInput*>(e))) c = x;
        QVERIFY(c);
        QCOMPARE(c->GetDenom(), QStringLiteral("Kennlinie"));
        QCOMPARE(c->GetPairSource(0, true), QStringLiteral("#6*2"));
        QVERIFY(c->GetPairActive(1) && !c->GetPairActive(2));
        QCOMPARE(c->GetTrailLength(), 500);
        QVERIFY(c->GetFade() && !c->GetAutoAxes());
        QCOMPARE(c->GetXMin(), -5.0);
        QCOMPARE(c->GetYMax(), 20.0);
        // Writing back what was read must give the fixture byte for byte.
        QCOMPARE(saved(), with);
        sheet.Cleanup();

        // A reader without the set skips it and keeps the rest.
        RegisterSets(false);
        TProjectFile::Read(with);
        // Without the XY chart's set the chart is skipped, and the other two elements are kept.
        QCOMPARE(int(ElementList.Items.size()), 2);
        QByteArray without = with;
        // The expected file is the fixture with everything from "MXXYCHART" up to "MXLED" cut out,
        // so the chart's section is taken to come just before the LED's.
        const int from = int(without.indexOf("MXXYCHART")), to = int(without.indexOf("MXLED"));
        without.remove(from, to - from);
        QCOMPARE(saved(), without);
        // All sets are registered again, so later tests can read charts.
        RegisterSets(true);
    }
};

QTEST_MAIN(TstXYChart)
#include "tst_xychart.moc"
