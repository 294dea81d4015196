// The time chart: sampling into the curve, page-wise scrolling and the held-back shift while
// zoomed, "Werte löschen" while zoomed, huge, infinite and missing values from decoded commands
// (what the series gets and what is painted), the scale and period setters, the caption, its
// settings set.
#include "support/InstrumentTestSupport.h"

#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXTimeChart.h"

#include <QChart>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

// Fake running clock in milliseconds. The sampler reads it through FakeTick, and the tests move it
// forward by hand, so a step of N ms makes N divided by the sample interval ticks due. It is
// atomic so the sampler can read it while a test writes it.
std::atomic<std::int64_t> FakeNow{100000};
// Installed by SetTickSource in initTestCase. Running time therefore moves only when a test adds
// to FakeNow, never with the wall clock.
std::int64_t FakeTick() {
    return FakeNow.load();
}

// Waits until the sampler has made Count calls in all.
bool WaitTicks(TCompareTimer& S, std::uint64_t Count) {
    // Polls at most 2000 times with 1 ms waits. Because the result is an exact comparison, a
    // sampler that runs past Count fails as well as one that falls short.
    for (int i = 0; i < 2000 && S.Ticks() < Count; ++i)
        QTest::qWait(1);
    return S.Ticks() == Count;
}

// Same polling as WaitTicks, but for the sampler's running flag: StreamStart and StreamStop take
// effect only after a while.
bool WaitRunning(TCompareTimer& S, bool On) {
    for (int i = 0; i < 2000 && S.Running() != On; ++i)
        QTest::qWait(1);
    return S.Running() == On;
}

// The curve's colour, as painted.
bool IsCurve(QRgb P) {
    // The curve colour is stored as 0x001C46F0 and drawn as red 0xF0, green 0x46, blue 0x1C. The
    // loose bounds also accept the antialiased shades at the curve's edges.
    return qRed(P) > 200 && qGreen(P) < 120 && qBlue(P) < 90;
}

} // namespace

// Drives TMXTimeChart through its public setters, the sampler, decoded terminal commands, mouse
// input on the plot, the screen image and the project file format.
class TstTimeChart : public QObject {
    Q_OBJECT

    support::TSheet shown;
    // Both come from shown.Create in initTestCase. Each chart is parented to sheet, and the whole
    // window is deleted once in cleanupTestCase.
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;
    // Holds the project file that settingsSetThroughFile writes and reads back.
    QTemporaryDir dir;

    // Connects the chart and lets Ms of running time pass in refresh-sized steps, draining after
    // each step as the 400 ms tick does.
    void Run(TMXTimeChart* c, std::int64_t Ms, int Step = 400) {
        // Starts the stream only if the sampler is off, so repeated Run calls continue one
        // recording. Each step expects Step / interval more ticks; at the default 200 ms interval
        // a 400 ms step must produce exactly 2.
        TCompareTimer& s = c->Feed->Sampler();
        if (!s.GetEnabled()) {
            c->StreamStart();
            QVERIFY(WaitRunning(s, true));
        }
        // Read after StreamStart, because a new sample period reaches the sampler only on connect.
        const int interval = s.GetInterval();
        // Runs ceil(Ms / Step) steps. For example, 25200 ms makes 63 steps of 2 ticks, the 126
        // points that recordDisconnectAndReset expects.
        for (std::int64_t done = 0; done < Ms; done += Step) {
            const std::uint64_t before = s.Ticks();
            FakeNow += Step;
            QVERIFY(WaitTicks(s, before + std::uint64_t(Step / interval)));
            c->ShowValue();
        }
    }
    // Waits for the sampler to stop and then draws once more, so the samples taken before the stop
    // reach the curve.
    void Stop(TMXTimeChart* c) {
        c->StreamStop();
        QVERIFY(WaitRunning(c->Feed->Sampler(), false));
        c->ShowValue();
    }

private slots:
    // The fake tick source is set before any chart exists, so all sampling runs on FakeNow. The
    // German locale is what makes commands such as "#5F0,25;" and saved values such as "dutycycle
    // 0,5" use a decimal comma. The operator and function tables are filled before any source
    // formula like "1/#5" is used.
    void initTestCase() {
        QVERIFY(dir.isValid());
        SetTickSource(&FakeTick);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        DrawHelpersInit();
        FillOperatorTable();
        FillFunctionTable();
        TMXTimeChart::EEInit();
        TMXTimeChart::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    // Puts back the real tick source and the C locale, so later code in the process is not
    // affected by this test's settings.
    void cleanupTestCase() {
        delete window;
        SetTickSource(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    // Every chart made by CreateObject in the next test goes onto the shown sheet.
    void init() { SetInstrumentParent(sheet); }
    // Iterates a copy of ElementList.Items so the loop stays valid while each delete shrinks the
    // list. The count check then proves no element was left behind.
    void cleanup() {
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        QCOMPARE(ElementList.Count(), 0);
    }

    // The 0.2 s period maps to a 200 ms interval, but the sampler stays off until StreamStart. The
    // plot sits 6 px inside the 300x200 frame, giving 288x188. A time axis with 6 ticks has five
    // intervals. The caption is hidden because no show flag is set.
    void defaults() {
        auto* c = TMXTimeChart::CreateObject();
        QCOMPARE(c->ElementType, 3);
        QVERIFY(c->Streaming && c->Refreshed && !c->EditOnly);
        QCOMPARE(c->geometry(), QRect(0, 0, 300, 200));
        QCOMPARE(c->GetSamplePeriod(), 0.2);
        QCOMPARE(c->Feed->Sampler().GetInterval(), 200);
        QVERIFY(!c->Feed->Sampler().GetEnabled());
        QCOMPARE(c->Chart->TimeMin(), 0.0);
        QCOMPARE(c->Chart->TimeMax(), 20.0);
        QCOMPARE(c->Chart->ValueMax(), 10.0);
        QCOMPARE(c->GetBackgroundColor(), 0x00F0F0F0);
        QCOMPARE(c->GetPlotColor(), 0x00FFFFFF);
        QCOMPARE(c->GetCurveColor(), 0x001C46F0);
        QCOMPARE(c->GetFrameColor(), 0x00C0C0C0);
        QCOMPARE(c->Chart->AxisT->tickCount(), 6); // five intervals
        QCOMPARE(c->Chart->AxisT->labelsFont().family(), QStringLiteral("Arial"));
        QCOMPARE(c->Chart->AxisY->gridLinePen().color(), QColor(0x80, 0x80, 0x80));
        QCOMPARE(c->Chart->DrawnColor(0), QColor(0xF0, 0x46, 0x1C));
        QVERIFY(c->Chart->SeriesMarkers(0));
        QVERIFY(!c->CaptionLabel->isVisible());
        QCOMPARE(c->Chart->geometry(), QRect(6, 6, 288, 188));
    }

    // 25 s at 0.2 s: about 125 points, the second page; a 10 s disconnect continues the time
    // line; "Werte löschen" starts again near 0.
    void recordDisconnectAndReset() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetValue(3.5);
        // 25.2 s is past the 20 s page width, so the view has turned to the second page, 20 to 40.
        Run(c, 25200);
        QCOMPARE(c->Chart->Points(0).size(), std::size_t(126));
        QCOMPARE(c->Chart->TimeMin(), 20.0);
        QCOMPARE(c->Chart->TimeMax(), 40.0);
        // Both ticks of the first step come back to back at the same running time.
        QCOMPARE(c->Chart->Points(0)[0], QPointF(0.4, 3.5));
        QVERIFY(std::abs(c->GetCurrentTime() - 25.2) < 1e-9);
        QVERIFY(c->Chart->SeriesPointCount(0) > 0);

        Stop(c);
        // The clock moves while the sampler is stopped. The points after the reconnect show that
        // this gap is left out of the running time.
        FakeNow += 10000;
        Run(c, 400);
        const TPointStore& p = c->Chart->Points(0);
        // The last point before the stop is at 25.2. The two ticks of the first step after
        // reconnecting both land on 25.6.
        QCOMPARE(p[p.size() - 3].x(), 25.2);
        QCOMPARE(p[p.size() - 1].x(), 25.6);

        // Clears the point store and the series and sets time and the page back to 0, without
        // stopping the stream. The next run therefore starts again at 0.4.
        c->ResetValue(); // while connected
        QCOMPARE(c->Chart->Points(0).size(), std::size_t(0));
        QCOMPARE(c->Chart->SeriesPointCount(0), 0);
        QCOMPARE(c->Chart->TimeMin(), 0.0);
        QCOMPARE(c->GetCurrentTime(), 0.0);
        Run(c, 400);
        QCOMPARE(c->Chart->Points(0)[0].x(), 0.4);
        Stop(c);
    }

    // A held-up refresh: the bank keeps its first 100 samples, scrolls once; a refresh without
    // new samples does not scroll.
    void heldUpRefreshAndNoScrollWithoutSamples() {
        auto* c = TMXTimeChart::CreateObject();
        c->StreamStart();
        QVERIFY(WaitRunning(c->Feed->Sampler(), true));
        FakeNow += 45000;
        QVERIFY(WaitTicks(c->Feed->Sampler(), 225));
        c->ShowValue();
        QCOMPARE(c->Chart->Points(0).size(), std::size_t(100));
        QCOMPARE(c->Chart->Points(0)[99].x(), 45.0); // catch-up ticks share the time
        QCOMPARE(c->Chart->TimeMin(), 20.0);
        c->ShowValue();
        QCOMPARE(c->Chart->TimeMin(), 20.0);
        Run(c, 400);
        QCOMPARE(c->Chart->TimeMin(), 40.0);
        Stop(c);
    }

    // Zoomed: the window stays, the pages add up; ending the zoom turns them at once.
    void zoomHoldsTheShift() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetWidth(500);
        c->SetHeight(300);
        QTest::qWait(20);
        Run(c, 4000);
        QWidget* vp = c->Chart->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(vp, QPoint(180, 150));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(180, 150));
        QVERIFY(c->Chart->IsZoomed());
        const double zMin = c->Chart->TimeMin(), zMax = c->Chart->TimeMax();
        QVERIFY(zMin > 0 && zMax < 20 && zMax - zMin < 10);
        // 4 s plus 41.2 s ends at 45.2 s. That passes both the 20 s and the 40 s page edges, yet
        // the zoomed window stays at zMin.
        Run(c, 41200); // to 45.2 s
        QCOMPARE(c->Chart->TimeMin(), zMin);
        QCOMPARE(c->GetPendingShift(), 40.0);
        // Right to left ends the zoom; the next refresh turns both pages.
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 60));
        QTest::mouseMove(vp, QPoint(100, 150));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 150));
        QVERIFY(!c->Chart->IsZoomed());
        Run(c, 400);
        QCOMPARE(c->Chart->TimeMin(), 40.0);
        QCOMPARE(c->GetPendingShift(), 0.0);
        // A double click ends a zoom as well.
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(vp, QPoint(180, 150));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(180, 150));
        QVERIFY(c->Chart->IsZoomed());
        // Because nothing is pending here, ending the zoom with a double click brings back the
        // current page at 40 at once, with no refresh needed.
        QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(150, 100));
        QVERIFY(!c->Chart->IsZoomed());
        QCOMPARE(c->Chart->TimeMin(), 40.0);
        Stop(c);
    }

    // "Werte löschen" while zoomed: the zoom ends and the new recording shows from its start,
    // whatever pages were held back.
    void resetWhileZoomed() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetWidth(500);
        c->SetHeight(300);
        QTest::qWait(20);
        Run(c, 2000);
        c->Chart->ZoomToRect(QRect(100, 60, 80, 90));
        QVERIFY(c->Chart->IsZoomed());
        Run(c, 22000);
        QCOMPARE(c->GetPendingShift(), 20.0);
        c->ResetValue();
        QVERIFY(!c->Chart->IsZoomed());
        QCOMPARE(c->GetPendingShift(), 0.0);
        Run(c, 2000);
        QCOMPARE(c->Chart->TimeMin(), 0.0);
        QCOMPARE(c->Chart->TimeMax(), 20.0);
        QCOMPARE(c->Chart->Points(0).size(), std::size_t(10));
        QVERIFY(c->Chart->SeriesPointCount(0) >= 10);
        Stop(c);
    }

    // A value far off the plot, or infinite, does not stop the curve: the next normal value is
    // drawn on screen, the series holds nothing beyond a band round the plot, the store keeps
    // the value as it came.
    void hugeValuesKeepDrawing_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("spike");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("shown");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("1e9") << "#5" << QByteArray("#5F1e9;") << QByteArray("#5F6;") << 1e9 << 6.0;
        QTest::newRow("1e300") << "#5" << QByteArray("#5F1e300;") << QByteArray("#5F6;") << 1e300
                               << 6.0;
        QTest::newRow("inf from 1/#5")
            << "1/#5" << QByteArray("#5F1e-320;") << QByteArray("#5F0,25;") << inf << 4.0;
        QTest::newRow("-inf from 1/#5")
            << "1/#5" << QByteArray("#5F-1e-320;") << QByteArray("#5F0,25;") << -inf << 4.0;
    }
    // Timeline at 2 ticks per step: five steps with value 1 give points 0 to 9 (0.4 to 2.0). One
    // spike step gives points 10 and 11 at 2.4. Eight later steps end at 5.6. Each qWait lets the
    // chart paint the step before the next, so the screen shows drawing that went on across the
    // spike.
    void hugeValuesKeepDrawing() {
        QFETCH(QString, source);
        QFETCH(QByteArray, spike);
        QFETCH(QByteArray, after);
        QFETCH(double, stored);
        QFETCH(double, shown);
        TTerminal term;
        auto* c = TMXTimeChart::CreateObject();
        c->SetSource(source);
        UpdateChannelDependencies(term);
        // Decode runs under TDecodeGuard. The forward flag must come back set for each command
        // here.
        auto decode = [&](const QByteArray& Cmd) {
            bool fwd = false;
            TDecodeGuard g(term);
            term.Decode(Cmd.toStdString(), fwd);
            QVERIFY(fwd);
        };
        QTest::qWait(20);
        decode("#5F1;");
        for (int i = 0; i < 5; ++i) { // painted step by step, as on screen
            Run(c, 400);
            QTest::qWait(10);
        }
        decode(spike);
        Run(c, 400);
        QTest::qWait(10);
        decode(after);
        for (int i = 0; i < 8; ++i) {
            Run(c, 400);
            QTest::qWait(10);
        }
        // What the window shows: the curve at the normal value after the spike.
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        // 4.4 s lies inside the values after the spike. A pixel within 2 px above or below the
        // expected point must have the curve colour.
        const QPoint at = c->Chart->mapTo(window, c->Chart->ViewPosition(4.4, shown));
        bool seen = false;
        for (int dy = -2; dy <= 2; ++dy)
            seen |= IsCurve(screen.pixel(at + QPoint(0, dy)));
        QVERIFY2(seen, "the curve after the spike is not on screen");
        const TPointStore& p = c->Chart->Points(0);
        // Index 11 is the second tick of the spike step, kept unclipped in the store.
        QCOMPARE(p[11].y(), stored);
        QCOMPARE(p[p.size() - 1].y(), shown);
        const QList<QPointF> drawn = c->Chart->DrawnPoints(0);
        QCOMPARE(drawn.last(), QPointF(5.6, shown));
        // The default value span is 10, from 0 to 10. The drawn series must stay within one span
        // beyond either edge, -10 to 20, even though the store holds 1e300 or infinity.
        for (const QPointF& d : drawn)
            QVERIFY2(d.y() >= -10 && d.y() <= 20, qPrintable(QString::number(d.y())));

        Stop(c);
    }

    // A missing value (NaN: 1/#5 with #5 = 0) leaves a gap: nothing painted while it lasts, the
    // curve goes on after it.
    void nanLeavesAGap() {
        TTerminal term;
        auto* c = TMXTimeChart::CreateObject();
        c->SetSource(QStringLiteral("1/#5"));
        UpdateChannelDependencies(term);
        auto decode = [&](const char* Cmd) {
            bool fwd = false;
            TDecodeGuard g(term);
            term.Decode(Cmd, fwd);
        };
        QTest::qWait(20);
        const char* steps[] = {"#5F0,2;", "#5F0;", "#5F0,2;"}; // 5, gap, 5
        for (const char* cmd : steps) {
            decode(cmd);
            for (int i = 0; i < 5; ++i) {
                Run(c, 400);
                QTest::qWait(10);
            }
        }
        const QList<QPointF> drawn = c->Chart->DrawnPoints(0);
        // The gap is carried by NaN points in the drawn series, not by leaving points out.
        QVERIFY(std::any_of(drawn.begin(), drawn.end(),
                            [](const QPointF& d) { return std::isnan(d.y()); }));
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        QChart* chart = c->Chart->chart();
        // Counts curve-coloured pixels down the screen column at time T, from 2 px inside the top
        // of the plot area to 2 px inside its bottom. This catches the curve wherever it lies in
        // that column.
        auto column = [&](double T) {
            const QPoint at = c->Chart->mapTo(window, c->Chart->ViewPosition(T, 5));
            int n = 0;
            for (int y = int(chart->plotArea().top()) + 2; y < int(chart->plotArea().bottom()) - 2;
                 ++y)
                n += IsCurve(screen.pixel(at.x(), c->Chart->mapTo(window, QPoint(0, y)).y()));
            return n;
        };
        QVERIFY(column(1.0) > 0);
        QCOMPARE(column(3.0), 0);
        QVERIFY(column(5.0) > 0);
        Stop(c);
    }

    // Moving one time edge keeps the 20 s span: a minimum of 30 gives a maximum of 50, and a
    // maximum of 25 below that minimum pulls the minimum to 5. Setting the Y minimum below the
    // maximum changes the span instead: from -20 to -5 is 15.
    void scaleSetters() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetScaleTMin(30);
        QCOMPARE(c->GetScaleTMin(), 30.0);
        QCOMPARE(c->GetScaleTMax(), 50.0);
        QCOMPARE(c->Chart->TimeMin(), 30.0);
        QCOMPARE(c->Chart->TimeMax(), 50.0);
        c->SetScaleTMax(25);
        QCOMPARE(c->GetScaleTMin(), 5.0);
        QCOMPARE(c->GetScaleTMax(), 25.0);
        QCOMPARE(c->GetTimeSpan(), 20.0);
        c->SetScaleYMax(-5); // at or below the minimum: the minimum moves, the span stays
        QCOMPARE(c->GetScaleYMin(), -15.0);
        QCOMPARE(c->Chart->ValueMin(), -15.0);
        c->SetScaleYMin(-20);
        QCOMPARE(c->GetValueSpan(), 15.0);
    }

    // The entered period is clamped to 0.01 to 60 s. The interval is the period in ms rounded half
    // to even, so 12.5 ms gives 12 and 13.5 ms gives 14.
    void samplePeriod_data() {
        QTest::addColumn<double>("entered");
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("interval");
        QTest::newRow("zero") << 0.0 << 0.01 << 10;
        QTest::newRow("negative") << -3.0 << 0.01 << 10;
        QTest::newRow("too long") << 100.0 << 60.0 << 60000;
        QTest::newRow("half rounds to even") << 0.0125 << 0.0125 << 12;
        QTest::newRow("half rounds to even, up") << 0.0135 << 0.0135 << 14;
        QTest::newRow("one second") << 1.0 << 1.0 << 1000;
    }
    // The stored period changes at once, but the sampler keeps its 200 ms until StreamStart passes
    // the new interval on.
    void samplePeriod() {
        QFETCH(double, entered);
        QFETCH(double, stored);
        QFETCH(int, interval);
        auto* c = TMXTimeChart::CreateObject();
        c->SetSamplePeriod(entered);
        QCOMPARE(c->GetSamplePeriod(), stored);
        QCOMPARE(c->Feed->Sampler().GetInterval(), 200); // taken at the next connect only
        c->StreamStart();
        QCOMPARE(c->Feed->Sampler().GetInterval(), interval);
        c->StreamStop();
    }

    // The caption is joined as name, "in" unit, then "=" formula. Whether it is shown follows the
    // flags, not the text: an empty unit with its flag set still shows an empty label.
    void caption_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("unit");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("unitText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("all") << true << true << true << "°C"
                             << "Temp in °C =#5" << true;
        QTest::newRow("none") << false << false << false << "°C"
                              << "" << false;
        QTest::newRow("empty unit only") << false << true << false << ""
                                         << "" << true;
        QTest::newRow("name and formula") << true << false << true << "°C"
                                          << "Temp =#5" << true;
    }
    // A shown caption of height h pushes the plot down by h + 5 and shortens it by h + 6. The
    // label starts at (12, 9) and is 282 px wide. The frame width then sets the plot's left inset:
    // 10 instead of 6.
    void caption() {
        QFETCH(bool, name);
        QFETCH(bool, unit);
        QFETCH(bool, source);
        QFETCH(QString, unitText);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        auto* c = TMXTimeChart::CreateObject();
        c->SetDenom(QStringLiteral("Temp"));
        c->SetSource(QStringLiteral("#5"));
        c->SetUnit(unitText);
        c->SetShowName(name);
        c->SetShowUnit(unit);
        c->SetShowSource(source);
        QCOMPARE(c->CaptionLabel->isVisible(), shown);
        const int h = c->GetCaptionHeight();
        if (shown) {
            QCOMPARE(c->CaptionLabel->text(), text);
            QCOMPARE(h, TextHeightOf(c->CaptionLabel->font()));
            QCOMPARE(c->Chart->geometry(), QRect(6, 6 + h + 5, 288, 200 - 12 - h - 6));
            QCOMPARE(c->CaptionLabel->geometry(), QRect(12, 9, 282, h));
        } else {
            QCOMPARE(h, 0);
            QCOMPARE(c->Chart->geometry(), QRect(6, 6, 288, 188));
        }
        c->SetFrameWidth(10);
        QCOMPARE(c->Chart->geometry().left(), 10);
    }

    // Every setting is written as one line with CRLF endings, in a fixed key order. The trailing
    // empty string comes from the final CRLF. Decimals use the German comma, colours are written
    // as $ hex, and the sample period is stored under "dutycycle".
    void settingsSetThroughFile() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetDenom(QStringLiteral("Temp"));
        c->SetSource(QStringLiteral("#5+1"));
        c->SetUnit(QStringLiteral("°C"));
        c->SetShowName(true);
        c->SetSamplePeriod(0.5);
        c->SetScaleTMax(60);
        c->SetScaleYMin(-2.5);
        c->SetTimeIntervals(4);
        c->SetValueIntervals(8);
        c->SetCurveColor(0x000000FF);
        c->SetFrameWidth(3);
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("chart.mdrx"));
        QVERIFY(TFileLoad::OpenWrite());
        TFileLoad::SaveSet(*c, *TMXTimeChart::Set);
        QVERIFY(TFileLoad::Close());
        QFile f(TFileLoad::ProjectFileName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        const QStringList expected = {"MXTIMECHART",
                                      "denom \"Temp\"",
                                      "source \"#5+1\"",
                                      "unit \"°C\"",
                                      "position x=0 y=0",
                                      "size x=300 y=200",
                                      "showName true",
                                      "showSource false",
                                      "showUnit false",
                                      "dutycycle 0,5",
                                      "scaleTMin 0",
                                      "scaleTMax 60",
                                      "scaleYMin -2,5",
                                      "scaleYMax 10",
                                      "spacing x=4 y=8",
                                      "bckGndColor $00F0F0F0",
                                      "curveBackColor $00FFFFFF",
                                      "curveColor $000000FF",
                                      "frameColor $00C0C0C0",
                                      "framewidth 3",
                                      ""};
        QCOMPARE(lines, expected);

        // The header line is read off first, so that LoadSet starts at the first key line.
        QVERIFY(TFileLoad::OpenRead());
        std::string header;
        QVERIFY(TFileLoad::ReadLine(header));
        auto* back = dynamic_cast<TMXTimeChart*>(TFileLoad::LoadSet(*TMXTimeChart::Set));
        TFileLoad::Close();
        QVERIFY(back);
        QCOMPARE(back->GetUnit(), QStringLiteral("°C"));
        QCOMPARE(back->GetSamplePeriod(), 0.5);
        QCOMPARE(back->Chart->TimeMax(), 60.0);
        QCOMPARE(back->GetScaleYMin(), -2.5);
        // 8 value intervals need 9 ticks. With a frame of 3 the plot is 294 px wide, and the
        // caption for the shown name moves it down as in the caption test.
        QCOMPARE(back->Chart->AxisY->tickCount(), 9);
        QCOMPARE(back->GetCurveColor(), 0x000000FF);
        QCOMPARE(back->Chart->geometry(), QRect(3, 3 + back->GetCaptionHeight() + 5, 294,
                                                200 - 6 - back->GetCaptionHeight() - 6));

        // Clone makes a distinct chart that carries the changed time scale and the name over.
        auto* copy = dynamic_cast<TMXTimeChart*>(c->Clone());
        QVERIFY(copy && copy != c);
        QCOMPARE(copy->GetScaleTMax(), 60.0);
        QCOMPARE(copy->GetDenom(), QStringLiteral("Temp"));
    }

    void propertyPage() {
        // Page 3 matches the chart's ElementType. It has 24 entries: the title at index 0, the
        // sample period field at 9 and the description at 22.
        TEEListing* page = PropertyPage(3);
        QVERIFY(page);
        QCOMPARE(int(page->Entries.size()), 24);
        QCOMPARE(static_cast<TEEETitel*>(page->Entries[0])->Label->text(),
                 QStringLiteral("Zeitdiagramm"));
        auto* desc = dynamic_cast<TEEEBeschreibung*>(page->Entries[22]);
        QVERIFY(desc);
        QCOMPARE(desc->height(), 180);
        QVERIFY(desc->Memo->toPlainText().endsWith(
            QStringLiteral("Bsp: Eingang \"#5\" führt mit Befehl \"#5F12,3;\" zur Aufzeichnung "
                           "von \"12,3\"")));
        auto* c = TMXTimeChart::CreateObject();
        ShowPage(c);
        auto* period = dynamic_cast<TEEERealFeld*>(page->Entries[9]);
        QVERIFY(period);
        // Finishing the edit sends the text through the same clamp as SetSamplePeriod, so 0 is
        // stored as 0.01.
        period->Edit->setText(QStringLiteral("0"));
        emit period->Edit->editingFinished();
        QCOMPARE(c->GetSamplePeriod(), 0.01);
        HidePage();
    }
};

QTEST_MAIN(TstTimeChart)
#include "tst_timechart.moc"
