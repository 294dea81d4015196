// The analog gauge: scale geometry and painting, caption line and layout, scale numbers with
// the overlap rule, setters, the road of a command, its settings set, clone and property page.
#include "support/InstrumentTestSupport.h"

#include "formula/UInterpreter.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXAnalogDisp.h"

#include <cmath>
#include <limits>

using namespace support;

namespace {
// Quiet NaN drives the rows and checks in which the shown value is not a number.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Labels that do not fit are hidden, not removed, so ScaleLabels keeps one per major tick and this
// returns only the shown texts in scale order.
QStringList VisibleNumbers(TMXAnalogDisp* G) {
    QStringList r;
    for (QLabel* l : G->ScaleLabels)
        if (!l->isHidden()) r << l->text();
    return r;
}
} // namespace

class TstAnalogDisp : public QObject {
    Q_OBJECT

    TSheet sheet;
    // Holds the .mdrx files written by the save and load tests.
    QTemporaryDir dir;

    // CreateObject puts the gauge on sheet.Sheet and shows it, as newGaugeDefaults checks.
    TMXAnalogDisp* NewGauge() { return TMXAnalogDisp::CreateObject(); }

private slots:
    // The window must be exposed before any test relies on real widget geometry or grabs the
    // screen.
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        TMXAnalogDisp::EEInit();
        TMXAnalogDisp::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() {
        sheet.Destroy();
        QLocale::setDefault(QLocale::c());
    }
    // Each test runs under the German locale, so scale numbers and saved reals use a decimal
    // comma, as in "0,25" and "minScale -2,5"; cleanupTestCase restores the C locale.
    void init() {
        sheet.Init();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void cleanup() { sheet.Cleanup(); }

    // The default frame width of 6 insets the gauge on every side: a 200 by 40 element leaves 188
    // by 28. Four divisions give five scale labels, all hidden while labeling is off.
    void newGaugeDefaults() {
        auto* g = NewGauge();
        QCOMPARE(g->parentWidget(), sheet.Sheet);
        QVERIFY(g->isVisible());
        QCOMPARE(g->ElementType, 1);
        QCOMPARE(g->InputKind, int(ikFormula));
        QCOMPARE(g->MXFileLoadSet, TMXAnalogDisp::Set);
        QVERIFY(g->Refreshed && !g->Streaming && !g->EditOnly);
        QVERIFY(g->EditImage);
        QCOMPARE(g->geometry(), QRect(0, 0, 200, 40));
        QCOMPARE(g->Gauge->geometry(), QRect(6, 6, 188, 28));
        QCOMPARE(g->Frame->geometry(), QRect(0, 0, 200, 40));
        QVERIFY(g->NameLabel->isHidden());
        QCOMPARE(g->NameLabel->text(), QStringLiteral("name"));
        QCOMPARE(g->NameLabelHeight, 0);
        QCOMPARE(g->ScaleLabels.size(), std::size_t(5));
        QCOMPARE(VisibleNumbers(g), QStringList());
        QCOMPARE(g->GetMinimum(), 0.0);
        QCOMPARE(g->GetMaximum(), 100.0);
        QCOMPARE(g->GetDivisions(), 4);
        QCOMPARE(g->GetSubdivisions(), 5);
        QCOMPARE(g->GetLineWidth(), 3.0);
        QCOMPARE(g->GetMinorLineWidth(), 2.0);
        QCOMPARE(g->GetNeedleColor(), 0x000000FF);
        QCOMPARE(g->Gauge->GetValue(), 0.0);
    }

    // Each row feeds the static Geometry computation directly and expects the needle x, every
    // major tick x, and the first minor ticks.
    void geometry_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<int>("subdivisions");
        QTest::addColumn<int>("needle");
        QTest::addColumn<QList<int>>("major");
        QTest::addColumn<QList<int>>("firstMinors");
        // At width 188 the end ticks at 23 and 164 leave a margin on both sides. The 141 pixels
        // between them, split into four divisions, put ticks about 35 apart, and five subdivisions
        // put minor ticks about 7 apart: 30, 37, 44, 51.
        const QList<int> ticks188 = {23, 58, 93, 128, 164};
        // 70.5 rounds to the even 70.
        QTest::newRow("188 at 50") << 188 << 50.0 << 0.0 << 100.0 << 4 << 5 << 93 << ticks188
                                   << QList<int>{30, 37, 44, 51};
        // Values below the minimum, NaN and an empty range all put the needle on the first tick at
        // 23; values above the maximum put it on the last at 164.
        QTest::newRow("below minimum") << 188 << -5.0 << 0.0 << 100.0 << 4 << 5 << 23 << ticks188
                                       << QList<int>{30, 37, 44, 51};
        QTest::newRow("above maximum") << 188 << 1e9 << 0.0 << 100.0 << 4 << 5 << 164 << ticks188
                                       << QList<int>{30, 37, 44, 51};
        QTest::newRow("not a number")
            << 188 << NaN << 0.0 << 100.0 << 4 << 5 << 23 << ticks188 << QList<int>{30, 37, 44, 51};
        QTest::newRow("empty range")
            << 188 << 50.0 << 7.0 << 7.0 << 4 << 5 << 23 << ticks188 << QList<int>{30, 37, 44, 51};
        // On a range running from 100 down to 0, the value 25 lies three quarters along, so the
        // needle sits at 129.
        QTest::newRow("reversed range") << 188 << 25.0 << 100.0 << 0.0 << 4 << 5 << 129 << ticks188
                                        << QList<int>{30, 37, 44, 51};
        // A subdivision count of 1 means one part per division, so no minor ticks are drawn.
        QTest::newRow("no subdivisions")
            << 188 << 0.0 << 0.0 << 100.0 << 4 << 1 << 23 << ticks188 << QList<int>{};
        QTest::newRow("no divisions: both ends")
            << 188 << 0.0 << 0.0 << 100.0 << 0 << 5 << 23 << QList<int>{23, 164} << QList<int>{};
        // At width 100 the ticks are 25 apart from 12 to 87; two subdivisions give one minor tick
        // per division, the first at 24.
        QTest::newRow("three divisions") << 100 << 30.0 << 0.0 << 100.0 << 3 << 2 << 34
                                         << QList<int>{12, 37, 62, 87} << QList<int>{24};
    }
    // Geometry needs no widget. Each division holds subdivisions minus one minor ticks, with
    // negative counts taken as zero: 4 and 5 give 16. Only the first few positions are compared.
    void geometry() {
        QFETCH(int, width);
        QFETCH(double, value);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(int, divisions);
        QFETCH(int, subdivisions);
        QFETCH(int, needle);
        QFETCH(QList<int>, major);
        QFETCH(QList<int>, firstMinors);
        const TGaugeGeometry g =
            TAnalogDisp::Geometry(width, value, min, max, divisions, subdivisions);
        QCOMPARE(g.Needle, needle);
        QCOMPARE(QList<int>(g.Major.begin(), g.Major.end()), major);
        const int perDivision = std::max(0, subdivisions - 1);
        QCOMPARE(int(g.Minor.size()), std::max(0, divisions) * perDivision);
        QCOMPARE(QList<int>(g.Minor.begin(), g.Minor.begin() + firstMinors.size()), firstMinors);
    }

    void paintsNeedleUnderTheTicks() {
        auto* g = NewGauge();
        // Width 200 and height 52 minus the 6-pixel frame on each side leave a 188 by 40 gauge.
        g->SetWidth(200); // the gauge itself is 188 wide
        QCOMPARE(g->Gauge->width(), 188);
        g->SetHeight(52);
        QCOMPARE(g->Gauge->height(), 40);
        g->Gauge->SetValue(50);
        const QImage img = g->Gauge->Render();
        const QColor red(255, 0, 0), black(0, 0, 0), white(255, 255, 255);
        // The needle is 5 wide around 93 and runs the full height; the major tick (3 wide,
        // from 4 to 36 with square ends) lies on top of it.
        QCOMPARE(img.pixelColor(91, 20), red);
        QCOMPARE(img.pixelColor(95, 20), red);
        QCOMPARE(img.pixelColor(96, 20), white);
        QCOMPARE(img.pixelColor(93, 20), black);
        QCOMPARE(img.pixelColor(92, 20), black);
        QCOMPARE(img.pixelColor(93, 0), red);
        QCOMPARE(img.pixelColor(93, 39), red);
        // Major ticks at both ends; minor ticks shorter.
        QCOMPARE(img.pixelColor(23, 20), black);
        QCOMPARE(img.pixelColor(164, 20), black);
        QCOMPARE(img.pixelColor(23, 3), black);
        QCOMPARE(img.pixelColor(23, 1), white);
        QCOMPARE(img.pixelColor(30, 20), black);
        QCOMPARE(img.pixelColor(30, 4), white);
        QCOMPARE(img.pixelColor(10, 20), white);
        // A value that is not a number is replaced by the minimum for good.
        g->Gauge->SetValue(NaN);
        const QImage nan = g->Gauge->Render();
        QCOMPARE(g->Gauge->GetValue(), 0.0);
        QCOMPARE(nan.pixelColor(21, 1), red);
        QCOMPARE(nan.pixelColor(93, 1), white);
        // Colours follow their setters.
        g->SetScaleBackgroundColor(0x00FFFF00);
        g->SetNeedleColor(0x0000FF00);
        g->SetScaleColor(0x00FF0000);
        const QImage coloured = g->Gauge->Render();
        QCOMPARE(coloured.pixelColor(10, 20), QColor(0, 255, 255));
        QCOMPARE(coloured.pixelColor(21, 1), QColor(0, 255, 0));
        QCOMPARE(coloured.pixelColor(58, 20), QColor(0, 0, 255));
    }

    void paintedOnScreen() {
        auto* g = NewGauge();
        g->SetValue(50);
        g->ShowValue();
        // grab renders the whole element including the frame, so gauge pixels are offset by the
        // frame width of 6.
        const QImage shot = g->grab().toImage();
        // The gauge sits inside the frame at 6, 6: the needle's edge at 6 + 91.
        QCOMPARE(shot.pixelColor(6 + 91, 6 + 1), QColor(255, 0, 0));
        // Column 2 lies inside the frame, which draws in the default frame colour $00C0C0C0, that
        // is 192 grey.
        QCOMPARE(shot.pixelColor(2, 20), QColor(192, 192, 192));
    }

    void valueOnlyThroughShowValue() {
        TTerminal term;
        auto* g = NewGauge();
        g->SetSource(QStringLiteral("#5*2"));
        // The source "#5*2" has to be bound by the dependency build before a decoded "#5" value
        // reaches the gauge.
        UpdateChannelDependencies(term);
        bool forwarded = false;
        {
            TDecodeGuard lock(term);
            // Decode only stores the value computed from the source, 15 * 2 = 30; the needle moves
            // on the next TimerTick, after the decode lock is released.
            term.Decode("#5F15;", forwarded);
        }
        QVERIFY(forwarded);
        QCOMPARE(g->Gauge->GetValue(), 0.0); // stored only
        term.TimerTick();
        QCOMPARE(g->Gauge->GetValue(), 30.0);
        g->ResetValue();
        QCOMPARE(g->GetValue(), 0.0);
        QCOMPARE(g->Gauge->GetValue(), 0.0);
        // A text value does not move the needle.
        g->SetValue(40);
        g->SetText("x");
        g->ShowValue();
        QCOMPARE(g->Gauge->GetValue(), 0.0);
    }

    // The caption joins the name, " in " plus the unit, and " =" plus the source; a part keeps its
    // leading blank even when the parts before it are off.
    void captionLine_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("caption");
        QTest::newRow("all three") << true << true << true << "Druck in bar =#5";
        QTest::newRow("name") << true << false << false << "Druck";
        QTest::newRow("unit") << false << true << false << " in bar";
        QTest::newRow("source") << false << false << true << " =#5";
        QTest::newRow("name and source") << true << false << true << "Druck =#5";
    }
    // At height 80 the caption sits inside the frame at x 12 and y 9 and is 182 wide. The gauge
    // starts 5 pixels below it and loses the caption's height plus that gap.
    void captionLine() {
        QFETCH(bool, name);
        QFETCH(bool, unit);
        QFETCH(bool, source);
        QFETCH(QString, caption);
        auto* g = NewGauge();
        g->SetHeight(80);
        g->SetDenom(QStringLiteral("Druck"));
        g->SetUnit(QStringLiteral("bar"));
        g->SetSource(QStringLiteral("#5"));
        g->SetShowName(name);
        g->SetShowUnit(unit);
        g->SetShowSource(source);
        QCOMPARE(g->NameLabel->text(), caption);
        QVERIFY(!g->NameLabel->isHidden());
        const int n = TextHeightOf(g->NameLabel->font());
        QCOMPARE(g->NameLabelHeight, n);
        QCOMPARE(g->NameLabel->geometry(), QRect(12, 9, 182, n));
        QCOMPARE(g->Gauge->geometry(), QRect(6, 6 + n + 5, 188, 80 - 12 - n - 5));
    }

    // Showing an empty unit still reserves the caption line; turning the unit off restores the
    // default layout.
    void emptyUnitStillTakesItsLine() {
        auto* g = NewGauge();
        g->SetShowUnit(true);
        QCOMPARE(g->NameLabel->text(), QString());
        QVERIFY(g->NameLabelHeight > 0);
        QVERIFY(g->Gauge->y() > 6);
        g->SetShowUnit(false);
        QVERIFY(g->NameLabel->isHidden());
        QCOMPARE(g->Gauge->geometry(), QRect(6, 6, 188, 28));
    }

    // At height 60 the inner height is 48. The scale numbers take s of it below the gauge, and
    // each label is centred on its tick using integer halving of its text width.
    void scaleNumbersUnderTheTicks() {
        auto* g = NewGauge();
        g->SetHeight(60);
        g->SetScaleLabeling(true);
        const int s = TextHeightOf(g->ScaleLabels[0]->font());
        QCOMPARE(g->ScaleLabelHeight, s);
        // The gauge gives up the numbers' height; the numbers sit right below it.
        QCOMPARE(g->Gauge->geometry(), QRect(6, 6, 188, 48 - s));
        QCOMPARE(g->ScaleLabelTop, 6 + 48 - s);
        QCOMPARE(VisibleNumbers(g), (QStringList{"0", "25", "50", "75", "100"}));
        // Centred on the ticks, which sit at the gauge's own positions shifted by the frame.
        const TGaugeGeometry t = TAnalogDisp::Geometry(188, 0, 0, 100, 4, 5);
        for (int i = 0; i < 5; ++i) {
            QLabel* l = g->ScaleLabels[i];
            const int w = TextWidthOf(l->text(), l->font());
            QCOMPARE(l->x(), 6 + t.Major[i] - w / 2);
            QCOMPARE(l->y(), g->ScaleLabelTop);
        }
        g->SetScaleLabeling(false);
        QCOMPARE(VisibleNumbers(g), QStringList());
        QCOMPARE(g->Gauge->geometry(), QRect(6, 6, 188, 48));
    }

    // Width 400 leaves room for every number, so only the formatting rules decide what is shown.
    void scaleNumbersFollowTheirSettings() {
        auto* g = NewGauge();
        g->SetWidth(400);
        g->SetScaleLabeling(true);
        g->SetDecimals(0);
        g->SetMaximum(1);
        // 0.25, 0.5 and 0.75 are cut, not rounded.
        QCOMPARE(VisibleNumbers(g), (QStringList{"0", "0", "0", "0", "1"}));
        g->SetDecimals(2);
        QCOMPARE(VisibleNumbers(g), (QStringList{"0", "0,25", "0,5", "0,75", "1"}));
        g->SetMinimum(-1);
        QCOMPARE(VisibleNumbers(g), (QStringList{"-1", "-0,5", "0", "0,5", "1"}));
        // Changing the divisions rebuilds the labels, divisions plus one of them; zero or negative
        // divisions leave just the minimum label, and the gauge still renders.
        g->SetDivisions(2);
        QCOMPARE(g->ScaleLabels.size(), std::size_t(3));
        QCOMPARE(VisibleNumbers(g), (QStringList{"-1", "0", "1"}));
        // No divisions: only the minimum is numbered, and nothing divides by zero.
        g->SetDivisions(0);
        QCOMPARE(g->ScaleLabels.size(), std::size_t(1));
        QCOMPARE(VisibleNumbers(g), (QStringList{"-1"}));
        g->SetDivisions(-3);
        QCOMPARE(VisibleNumbers(g), (QStringList{"-1"}));
        QVERIFY(!g->Gauge->Render().isNull());
    }

    void narrowGaugeShowsFewerNumbersAndKeepsTheMaximum() {
        // Across many widths: numbers never come closer than 5 pixels (the maximum may only
        // move further right), the minimum is always there, and once anything besides the
        // minimum fits, the last number is the maximum.
        auto* g = NewGauge();
        g->SetScaleLabeling(true);
        g->SetDivisions(10);
        g->SetMaximum(1000);
        int fewest = 100, most = 0;
        // The widths step by 7 from 40 to 600 with ten divisions. The minimum label must always
        // show, the last shown label must be the maximum, and shown labels must not crowd each
        // other; at the widest width all 11 fit.
        for (int w = 40; w <= 600; w += 7) {
            g->SetWidth(w);
            const QStringList shown = VisibleNumbers(g);
            QVERIFY(!shown.isEmpty());
            QCOMPARE(shown.first(), QStringLiteral("0"));
            QVERIFY2(!g->ScaleLabels[0]->isHidden(), qPrintable(QString::number(w)));
            if (shown.size() > 1) {
                QCOMPARE(shown.last(), QStringLiteral("1000"));
                QVERIFY(!g->ScaleLabels.back()->isHidden());
            }
            int lastRight = -1000;
            for (QLabel* l : g->ScaleLabels) {
                if (l->isHidden()) continue;
                const int w2 = TextWidthOf(l->text(), l->font());
                QVERIFY2(l->x() - lastRight >= 4, qPrintable(QString("%1: %2 at %3 after %4")
                                                                 .arg(w)
                                                                 .arg(l->text())
                                                                 .arg(l->x())
                                                                 .arg(lastRight)));
                lastRight = l->x() + w2;
            }
            fewest = std::min(fewest, int(shown.size()));
            most = std::max(most, int(shown.size()));
        }
        QCOMPARE(most, 11);
        QVERIFY(fewest <= 2);
    }

    // With a single division both end labels fit at the default width; at width 30 only the
    // minimum remains.
    void oneDivisionNumbersTheMaximumWhenThereIsRoom() {
        auto* g = NewGauge();
        g->SetScaleLabeling(true);
        g->SetDivisions(1);
        QCOMPARE(VisibleNumbers(g), (QStringList{"0", "100"}));
        g->SetWidth(30);
        QCOMPARE(VisibleNumbers(g), (QStringList{"0"}));
    }

    // Each of the 18 setters below raises exactly one edit-image update. Frame width 2 moves the
    // gauge to x 2, and the eleven-letter unit is stored as its first ten letters.
    void settersNotifyTheEditImage() {
        auto* g = NewGauge();
        sheet.ImageUpdates = 0;
        g->SetDivisions(3);
        g->SetSubdivisions(2);
        g->SetLineWidth(4);
        g->SetMinorLineWidth(1);
        g->SetMinimum(-10);
        g->SetMaximum(10);
        g->SetBackgroundColor(0x00EEEEEE);
        g->SetScaleBackgroundColor(0x00DDDDDD);
        g->SetScaleColor(0x00111111);
        g->SetNeedleColor(0x00222222);
        g->SetFrameColor(0x00333333);
        g->SetFrameWidth(2);
        g->SetUnit(QStringLiteral("bar"));
        g->SetShowName(true);
        g->SetShowUnit(true);
        g->SetShowSource(true);
        g->SetScaleLabeling(true);
        g->SetDecimals(1);
        QCOMPARE(sheet.ImageUpdates, 18);
        QCOMPARE(g->Frame->BrushColor(), 0x00EEEEEE);
        QCOMPARE(g->Frame->PenColor(), 0x00333333);
        QCOMPARE(g->Frame->PenWidth(), 2);
        QCOMPARE(g->Gauge->x(), 2);
        g->SetUnit(QStringLiteral("Kilopascals"));
        QCOMPARE(g->GetUnit(), QStringLiteral("Kilopascal"));
    }

    // Saving a fresh gauge writes every key with its default value in a fixed order; colours
    // appear as $00BBGGRR hex, and framewidth 6 matches the gauge's default inset.
    void settingsSetDefaultsInOrder() {
        auto* g = NewGauge();
        const QStringList lines = SaveToFile(*g, *TMXAnalogDisp::Set, dir.filePath("d.mdrx"));
        const QStringList expected = {
            "MXANALOGDISP",
            "denom \"\"",
            "source \"\"",
            "unit \"\"",
            "showName false",
            "showSource false",
            "showUnit false",
            "position x=0 y=0",
            "size x=200 y=40",
            "scaleLabeling false",
            "decimal 2",
            "minScale 0",
            "maxScale 100",
            "spacing 4",
            "subspacing 5",
            "thickness 3",
            "subThickness 2",
            "bckGndColor $00FFFFFF",
            "scaleBckGndColor $00FFFFFF",
            "needleColor $000000FF",
            "scaleColor $00000000",
            "frameColor $00C0C0C0",
            "framewidth 6",
        };
        QCOMPARE(lines, expected);
    }

    // Every key is changed away from its default, so the save, load and clone comparisons cover
    // each one; reals are written with a decimal comma.
    void saveOpenAndCloneKeepEveryKey() {
        auto* g = NewGauge();
        g->SetDenom(QStringLiteral("Druck"));
        g->SetSource(QStringLiteral("#5+1"));
        g->SetUnit(QStringLiteral("bar"));
        g->SetShowName(true);
        g->SetShowSource(true);
        g->SetShowUnit(true);
        g->SetLeft(40);
        g->SetTop(70);
        g->SetWidth(320);
        g->SetHeight(90);
        g->SetScaleLabeling(true);
        g->SetDecimals(1);
        g->SetMinimum(-2.5);
        g->SetMaximum(7.5);
        g->SetDivisions(5);
        g->SetSubdivisions(4);
        g->SetLineWidth(2.5);
        g->SetMinorLineWidth(1.5);
        g->SetBackgroundColor(0x00EEDDCC);
        g->SetScaleBackgroundColor(0x00CCDDEE);
        g->SetNeedleColor(0x00FF0000);
        g->SetScaleColor(0x00404040);
        g->SetFrameColor(0x00112233);
        g->SetFrameWidth(3);
        const QString path = dir.filePath("g.mdrx");
        const QStringList lines = SaveToFile(*g, *TMXAnalogDisp::Set, path);
        QVERIFY(lines.contains("minScale -2,5"));
        QVERIFY(lines.contains("thickness 2,5"));

        auto* l = dynamic_cast<TMXAnalogDisp*>(LoadFromFile(path));
        QVERIFY(l);
        QCOMPARE(KeyTexts(*TMXAnalogDisp::Set, *l), KeyTexts(*TMXAnalogDisp::Set, *g));
        QCOMPARE(l->NameLabel->text(), QStringLiteral("Druck in bar =#5+1"));
        QCOMPARE(VisibleNumbers(l), VisibleNumbers(g));
        QCOMPARE(l->Gauge->geometry(), g->Gauge->geometry());

        // The clone gets its own edit image and sits at 0, 0, so position is left out of its key
        // comparison. The element list then holds g, the loaded gauge and the clone.
        auto* c = dynamic_cast<TMXAnalogDisp*>(g->Clone());
        QVERIFY(c && c != g);
        QVERIFY(c->EditImage);
        QCOMPARE(c->pos(), QPoint(0, 0));
        QCOMPARE(KeyTexts(*TMXAnalogDisp::Set, *c, {"position"}),
                 KeyTexts(*TMXAnalogDisp::Set, *g, {"position"}));
        QCOMPARE(ElementList.Count(), 3);
    }

    // AddNew creates the gauge with an edit image and registers it; the element list holds nothing
    // besides it.
    void addButtonCreatesWithImage() {
        auto* g = TMXAnalogDisp::AddNew();
        QVERIFY(g->EditImage);
        QVERIFY(sheet.ImageUpdates >= 1);
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{g}));
    }

    // Page 1 matches the gauge's ElementType of 1. Each row is one entry in page order, separator
    // lines included, and pageEditsTheGauge indexes entries by that order.
    void propertyPage() {
        TEEListing* page = PropertyPage(1);
        QVERIFY(page);
        const QStringList rows = {
            "title Analoganzeige horizontal",
            "line",
            "textshow Name|Zeigen",
            "input Eingang|Zeigen",
            "textshow Einheit|Zeigen",
            "line",
            "check Skalenbeschriftung|Zeigen",
            "int Nachkommastellen",
            "line",
            "intpair Position|X =|Y =",
            "intpair Abmaße|Breite|Höhe",
            "line",
            "realpair Skalenbereich|Min|Max",
            "line",
            "intdouble Teilung|Feinteilung",
            "realdouble Skalenstärke|Fein",
            "line",
            "color Zeigerfarbe",
            "color Skalenfarbe",
            "color Hintergrundfarbe",
            "color Skalenhintergrund",
            "color Rahmenfarbe",
            "int Rahmenbreite",
            "line",
            "textshow Untergrenze|Aktiv",
            "textshow Obergrenze|Aktiv",
            "real Hysterese",
            "line",
            "description 140",
            "line",
        };
        QCOMPARE(PageRows(page), rows);
        const QStringList text = DescriptionLines(page);
        QCOMPARE(text.size(), 2);
        QCOMPARE(text[0], QStringLiteral("Zeigt Zahlenwert, der sich aus der in Eingang "
                                         "definierten Berechnungsvorschrift bestimmt, auf einer "
                                         "Analogskala an. Eingangswerte müssen als Zahlenwert "
                                         "(\"F\") formatiert sein "));
        QCOMPARE(text[1], QStringLiteral("Bsp: Eingang \"#5\" führt mit Befehl \"#5F12;\" zur "
                                         "Darstellung des Wertes \"12\" auf der Skala."));
    }

    // Entries 12, 14 and 6 are the scale range pair, the division pair and the labeling check in
    // row order. Return commits an edit, and "2,5" is read under the German locale as 2.5.
    void pageEditsTheGauge() {
        auto* g = NewGauge();
        ShowPage(g);
        TEEListing* page = PropertyPage(1);
        auto* range = static_cast<TEEERealPaar*>(page->Entries[12]);
        QCOMPARE(range->Edit2->text(), QStringLiteral("100"));
        range->Edit2->setText(QStringLiteral("2,5"));
        QTest::keyClick(range->Edit2, Qt::Key_Return);
        QCOMPARE(g->GetMaximum(), 2.5);
        auto* div = static_cast<TEEEIntDoppel*>(page->Entries[14]);
        div->Edit1->setText(QStringLiteral("5"));
        QTest::keyClick(div->Edit1, Qt::Key_Return);
        // Five divisions rebuild the labels to six.
        QCOMPARE(g->GetDivisions(), 5);
        QCOMPARE(g->ScaleLabels.size(), std::size_t(6));
        auto* labelling = static_cast<TEEEAuswahlFeld*>(page->Entries[6]);
        QTest::mouseClick(labelling->Check, Qt::LeftButton, {}, QPoint(7, 10));
        QVERIFY(g->GetScaleLabeling());
        QCOMPARE(VisibleNumbers(g).first(), QStringLiteral("0"));
    }
};

QTEST_MAIN(TstAnalogDisp)
#include "tst_analogdisp.moc"
