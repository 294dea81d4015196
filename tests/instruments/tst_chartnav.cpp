// Looking back through a time chart's recording with real wheel and mouse events: Shift+wheel
// and the middle button move the time axis, Ctrl+wheel zooms it round the mouse, the scroll bar
// (only away from the live end) moves the view, the "Live" button returns while samples keep
// arriving and the pages keep turning unseen, the rectangle zoom still works, the marks sit on
// round steps; and what the series is given at both ends of the zoom: every column's lowest and
// highest point of a million, and every single sample.
#include "support/InstrumentTestSupport.h"

#include "instruments/charts/uChartNavigation.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXTimeChart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

void Wheel(TTimePlot& Plot, QPoint At, QPoint Angle, Qt::KeyboardModifiers Mods) {
    QWidget* vp = Plot.viewport();
    QWheelEvent e(QPointF(At), QPointF(vp->mapToGlobal(At)), QPoint(), Angle, Qt::NoButton, Mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
}

// The middle of the plot, in the view's pixels.
QPoint PlotCentre(TTimePlot& Plot) {
    return Plot.mapFromScene(Plot.chart()->mapToScene(Plot.chart()->plotArea().center()));
}

// The time axis's labels as drawn: the visible texts below the plot.
QStringList TimeAxisLabels(TTimePlot& Plot) {
    QStringList out;
    const QRectF plot = Plot.chart()->plotArea();
    for (QGraphicsItem* it : Plot.scene()->items()) {
        auto* t = dynamic_cast<QGraphicsTextItem*>(it);
        if (!t || !t->isVisible() || t->toPlainText().isEmpty()) continue;
        const QRectF r = t->sceneBoundingRect();
        if (r.top() < plot.bottom() || r.left() < plot.left() - r.width()) continue;
        out << t->toPlainText();
    }
    return out;
}

bool IsRoundStep(double S) {
    const double m = std::pow(10.0, std::floor(std::log10(S)));
    const double f = S / m;
    return std::abs(f - 1) < 1e-9 || std::abs(f - 2) < 1e-9 || std::abs(f - 5) < 1e-9;
}

} // namespace

class TstChartNav : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;

    // The sampler's calls and the refresh tick, made here: Ms of running time from From on,
    // a sample per period and a refresh every 400 ms.
    static void Feed(TMXTimeChart* C, std::int64_t From, std::int64_t To) {
        const auto period = std::int64_t(std::lround(C->GetSamplePeriod() * 1000));
        for (std::int64_t ms = From + period; ms <= To; ms += period) {
            C->Feed->TakeSample(ms);
            if (ms % 400 == 0) C->ShowValue();
        }
        C->ShowValue();
    }
    // A 500 x 300 chart with 50 s recorded: the live page shows 40 .. 60.
    TMXTimeChart* Recorded() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetWidth(500);
        c->SetHeight(300);
        QTest::qWait(20);
        c->Chart->grab();
        Feed(c, 0, 50000);
        [&] {
            QVERIFY(!c->Chart->IsZoomed());
            QCOMPARE(c->Chart->TimeMin(), 40.0);
        }();
        return c;
    }
    static bool LooksBack(TTimePlot& P) {
        return P.IsZoomed() && P.TimeScrollBar() && P.TimeScrollBar()->isVisible() &&
               P.LiveButton()->isVisible();
    }
    static bool AtLiveEnd(TTimePlot& P) {
        return !P.IsZoomed() && (!P.TimeScrollBar() || !P.TimeScrollBar()->isVisible()) &&
               (!P.LiveButton() || !P.LiveButton()->isVisible());
    }

private slots:
    void initTestCase() {
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        DrawHelpersInit();
        TMXTimeChart::EEInit();
        TMXTimeChart::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() { delete window; }
    void init() { SetInstrumentParent(sheet); }
    void cleanup() {
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
    }

    // Shift+wheel (also as a horizontal turn) and a horizontal wheel move the time axis a tenth
    // of its span per notch; a plain vertical turn is left to the sheet. Turning back to the
    // live page's place returns to the live end.
    void wheelPans_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<double>("moved");
        QTest::newRow("Shift+wheel back") << QPoint(0, 120) << int(Qt::ShiftModifier) << -2.0;
        QTest::newRow("Shift+wheel, 3 notches") << QPoint(0, 360) << int(Qt::ShiftModifier) << -6.0;
        QTest::newRow("Shift, turned horizontal")
            << QPoint(120, 0) << int(Qt::ShiftModifier) << -2.0;
        QTest::newRow("horizontal wheel") << QPoint(120, 0) << int(Qt::NoModifier) << -2.0;
        QTest::newRow("plain wheel") << QPoint(0, 120) << int(Qt::NoModifier) << 0.0;
        QTest::newRow("Shift+wheel forward at the live end")
            << QPoint(0, -120) << int(Qt::ShiftModifier) << 0.0;
    }
    void wheelPans() {
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(double, moved);
        TTimePlot& p = *Recorded()->Chart;
        Wheel(p, PlotCentre(p), angle, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(p.TimeMin(), 40.0 + moved);
        QCOMPARE(p.TimeMax(), 60.0 + moved);
        QCOMPARE(p.IsZoomed(), moved != 0);
        if (moved == 0) return;
        QVERIFY(LooksBack(p));
        QCOMPARE(p.PageMin(), 40.0); // the live page stays where it was
        Wheel(p, PlotCentre(p), -angle, Qt::KeyboardModifiers(modifiers));
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 40.0);
    }

    // Dragging with the middle button moves the time axis with the mouse; dropping it back at
    // the live page returns there; the view never leaves the recording.
    void middleDragPans() {
        TTimePlot& p = *Recorded()->Chart;
        QWidget* vp = p.viewport();
        const double perPixel = 20.0 / p.chart()->plotArea().width();
        const QPoint a = PlotCentre(p);
        QTest::mousePress(vp, Qt::MiddleButton, {}, a);
        QTest::mouseMove(vp, a + QPoint(100, 0));
        QVERIFY(p.IsZoomed());
        QCOMPARE(p.TimeMin(), 40.0 - 100 * perPixel);
        QTest::mouseMove(vp, a + QPoint(60, 5));
        QTest::mouseRelease(vp, Qt::MiddleButton, {}, a + QPoint(60, 5));
        QVERIFY(LooksBack(p));
        QVERIFY(std::abs(p.TimeMin() - (40.0 - 60 * perPixel)) < 1e-9);
        QVERIFY(std::abs(p.TimeMax() - p.TimeMin() - 20) < 1e-9);
        const QPoint b = PlotCentre(p);
        QTest::mousePress(vp, Qt::MiddleButton, {}, b);
        QTest::mouseMove(vp, b - QPoint(60, 0));
        QTest::mouseRelease(vp, Qt::MiddleButton, {}, b - QPoint(60, 0));
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 40.0);
        // Far to the right of the recording's start: the view stops at it.
        QTest::mousePress(vp, Qt::MiddleButton, {}, b);
        QTest::mouseMove(vp, b + QPoint(5000, 0));
        QTest::mouseRelease(vp, Qt::MiddleButton, {}, b + QPoint(5000, 0));
        QCOMPARE(p.TimeMin(), p.RecordingMin());
        QCOMPARE(p.TimeMax() - p.TimeMin(), 20.0);
    }

    // Ctrl+wheel zooms the time axis and keeps the time under the mouse where it is; zoomed out
    // it stops at the whole recording, zoomed in at MinSpan; the marks sit on round steps and
    // are never elided.
    void ctrlWheelZoomsRoundTheMouse() {
        TTimePlot& p = *Recorded()->Chart;
        const QRectF area = p.chart()->plotArea();
        const QPoint at = p.mapFromScene(
            p.chart()->mapToScene(QPointF(area.left() + 0.3 * area.width(), area.center().y())));
        const double under = p.TimeAtX(at.x());
        const double y0 = p.ValueMin(), y1 = p.ValueMax();
        Wheel(p, at, QPoint(0, 120), Qt::ControlModifier);
        QVERIFY(LooksBack(p));
        QVERIFY(std::abs(p.TimeMax() - p.TimeMin() - 16) < 1e-9);
        QVERIFY(std::abs(p.TimeAtX(at.x()) - under) < 1e-9);
        QCOMPARE(p.ValueMin(), y0); // the value axis stays
        QCOMPARE(p.ValueMax(), y1);
        for (int i = 0; i < 60; ++i) {
            Wheel(p, at, QPoint(0, 120), Qt::ControlModifier);
            QVERIFY(std::abs(p.TimeAtX(at.x()) - under) < 1e-6);
        }
        QVERIFY(std::abs(p.TimeMax() - p.TimeMin() - TTimePlot::MinSpan) < 1e-12);
        p.grab();
        const QValueAxis* t = p.AxisT;
        QCOMPARE(t->tickType(), QValueAxis::TicksDynamic);
        QVERIFY(IsRoundStep(t->tickInterval()));
        QVERIFY(!t->labelsTruncated());
        const QStringList labels = TimeAxisLabels(p);
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(' ')));
        for (const QString& l : labels) {
            QVERIFY2(!l.contains(QChar(0x2026)) && !l.contains(QStringLiteral("...")),
                     qPrintable(l));
            bool ok = false;
            const double v = l.toDouble(&ok);
            QVERIFY2(ok, qPrintable(l));
            const double steps = v / t->tickInterval();
            QVERIFY2(std::abs(steps - std::round(steps)) < 1e-6, qPrintable(l));
        }
        // Out: 1.25 a notch, then the whole recording and no further.
        Wheel(p, at, QPoint(0, -120 * 80), Qt::ControlModifier);
        QCOMPARE(p.TimeMin(), p.RecordingMin());
        QCOMPARE(p.TimeMax(), p.RecordingMax());
        QCOMPARE(p.TimeMin(), 0.2);  // the first sample
        QCOMPARE(p.TimeMax(), 60.0); // the live page's end
        QVERIFY(LooksBack(p));
    }

    // The scroll bar is there only away from the live end, below the time axis's labels; moving
    // it moves the view over the whole recording; at its right end it returns to the live end.
    void scrollBarMovesTheView() {
        TTimePlot& p = *Recorded()->Chart;
        QVERIFY(AtLiveEnd(p));
        const QRectF plotBefore = p.chart()->plotArea();
        Wheel(p, PlotCentre(p), QPoint(0, 120), Qt::ShiftModifier);
        QScrollBar* bar = p.TimeScrollBar();
        QVERIFY(LooksBack(p));
        QCOMPARE(bar->geometry().bottom(), p.viewport()->height() - 1);
        QTRY_VERIFY(p.chart()->plotArea().bottom() < plotBefore.bottom());
        const QRectF plot = p.chart()->plotArea();
        QVERIFY(p.mapFromScene(p.chart()->mapToScene(plot.bottomLeft())).y() < bar->y() - 10);
        // "Live" sits at the bar's end, off the plot, whose right end shows the newest points.
        const QRect live = p.LiveButton()->geometry();
        const QRect plotInView =
            p.mapFromScene(p.chart()->mapToScene(plot)).boundingRect().adjusted(-1, -1, 1, 1);
        QVERIFY(p.LiveButton()->isVisible());
        QVERIFY(p.viewport()->rect().contains(live));
        QVERIFY2(!live.intersects(plotInView), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(live.x())
                                                              .arg(live.y())
                                                              .arg(live.width())
                                                              .arg(live.height())));
        QVERIFY(!live.intersects(bar->geometry()));
        QVERIFY(live.width() >= p.LiveButton()->sizeHint().width());
        bar->setValue(0);
        QCOMPARE(p.TimeMin(), 0.2);
        QVERIFY(std::abs(p.TimeMax() - 20.2) < 1e-9);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // one view on
        QVERIFY(std::abs(p.TimeMin() - 20.2) < 1e-3);
        QVERIFY(LooksBack(p));
        bar->setValue(bar->maximum());
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 40.0);
        QTRY_COMPARE(p.chart()->plotArea(), plotBefore);
    }

    // Away from the live end the samples go on being stored and the pages go on turning unseen;
    // "Live" (as the double click) shows the newest page at once, where the page turning goes on
    // as before.
    void liveReturnsWhileSamplesArrive() {
        auto* c = Recorded();
        TTimePlot& p = *c->Chart;
        Wheel(p, PlotCentre(p), QPoint(0, 600), Qt::ShiftModifier);
        QVERIFY(LooksBack(p));
        QCOMPARE(p.TimeMin(), 30.0);
        const int maxBefore = p.TimeScrollBar()->maximum();
        Feed(c, 50000, 95000);
        QCOMPARE(p.TimeMin(), 30.0); // the view stays
        QCOMPARE(p.Points(0).size(), std::size_t(475));
        QCOMPARE(c->GetPendingShift(), 40.0);
        QVERIFY(p.TimeScrollBar()->maximum() > maxBefore); // the bar spans what came
        QVERIFY(LooksBack(p));
        QTest::mouseClick(p.LiveButton(), Qt::LeftButton);
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 80.0);
        QCOMPARE(p.TimeMax(), 100.0);
        Feed(c, 95000, 101000);
        QCOMPARE(c->GetPendingShift(), 0.0);
        QCOMPARE(p.TimeMin(), 100.0);
        // The double click returns as well.
        Wheel(p, PlotCentre(p), QPoint(0, 120), Qt::ShiftModifier);
        Feed(c, 101000, 125000);
        QVERIFY(LooksBack(p));
        QTest::mouseDClick(p.viewport(), Qt::LeftButton, {}, PlotCentre(p));
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 120.0);
        Feed(c, 125000, 126000);
        QCOMPARE(p.TimeMin(), 120.0);
        QCOMPARE(c->GetPendingShift(), 0.0);
    }

    // The rectangle zoom works on both axes as before, with round marks on both; right to left
    // returns to the live end.
    void rubberBandZooms() {
        TTimePlot& p = *Recorded()->Chart;
        QWidget* vp = p.viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(100, 60));
        QTest::mouseMove(vp, QPoint(180, 150));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(180, 150));
        QVERIFY(LooksBack(p));
        QVERIFY(p.TimeMin() > 40 && p.TimeMax() < 60 && p.TimeMax() - p.TimeMin() < 10);
        QVERIFY(p.ValueMin() > 0 && p.ValueMax() < 10);
        QCOMPARE(p.AxisY->tickType(), QValueAxis::TicksDynamic);
        QVERIFY(IsRoundStep(p.AxisY->tickInterval()));
        // Moving keeps the value range.
        const double y0 = p.ValueMin();
        Wheel(p, PlotCentre(p), QPoint(0, 120), Qt::ShiftModifier);
        QCOMPARE(p.ValueMin(), y0);
        QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(300, 60));
        QTest::mouseMove(vp, QPoint(100, 150));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(100, 150));
        QVERIFY(AtLiveEnd(p));
        QCOMPARE(p.TimeMin(), 40.0);
        QCOMPARE(p.ValueMax(), 10.0);
        QCOMPARE(p.AxisT->tickType(), QValueAxis::TicksFixed);
        QCOMPARE(p.AxisY->tickType(), QValueAxis::TicksFixed);
    }

    // A million points with gaps, zoomed out to the whole: every pixel column of the series holds
    // the lowest and the highest point of that column, and the reduction taken from the block
    // summaries is the one made point by point.
    void millionPointsEveryColumn() {
        TTimePlot p(1, sheet);
        p.setGeometry(0, 0, 500, 300);
        p.SetValueRange(-20, 20);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        QRandomGenerator rnd(11);
        constexpr int N = 1'000'000;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int i = 0; i < N; ++i) {
            double v = std::sin(i * 1e-4) * 5 + rnd.bounded(2.0);
            if (rnd.bounded(20000) == 0) v = rnd.bounded(2) ? 15 : -15; // single spikes
            if (i % 99991 < 3) v = nan;
            p.Append(0, i * 0.01, v);
        }
        p.Publish();
        Wheel(p, PlotCentre(p), QPoint(0, -120 * 200), Qt::ControlModifier);
        QCOMPARE(p.TimeMin(), 0.0);
        QCOMPARE(p.TimeMax(), (N - 1) * 0.01);
        p.grab();
        const TPointStore& s = p.Points(0);
        const QRectF area = p.chart()->plotArea();
        const double t0 = p.TimeMin(), t1 = p.TimeMax();
        const double scale = area.width() / (t1 - t0), off = area.left() - std::floor(area.left());
        const auto column = [&](double x) { return int(std::floor((x - t0) * scale + off)); };
        std::map<int, std::pair<double, double>> want, got;
        const auto add = [](auto& m, int c, double y) {
            if (std::isnan(y)) return;
            auto [it, fresh] = m.try_emplace(c, y, y);
            if (!fresh)
                it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
        };
        for (std::size_t i = 0; i < s.size(); ++i)
            add(want, column(s[i].x()), s[i].y());
        const QList<QPointF> series = p.DrawnPoints(0);
        QVERIFY(series.size() < 5 * int(area.width()) + 10);
        for (const QPointF& q : series)
            add(got, column(q.x()), q.y());
        QVERIFY(want.size() > 400);
        QCOMPARE(got, want);

        // Block summaries against the point-by-point way.
        TColumnReducer whole, grown;
        whole.Rebuild(s, t0, t1, area.width(), off);
        TPointStore empty;
        grown.Rebuild(empty, t0, t1, area.width(), off);
        grown.Extend(s);
        const QList<QPointF> a = whole.Points(s), b = grown.Points(s);
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].x(), b[i].x());
            QCOMPARE(std::isnan(a[i].y()), std::isnan(b[i].y()));
            if (!std::isnan(a[i].y())) QCOMPARE(a[i].y(), b[i].y());
        }
        // The same for a range starting and ending inside blocks.
        whole.Rebuild(s, 1234.567, 8765.4321, 333, 0.25);
        grown.Rebuild(empty, 1234.567, 8765.4321, 333, 0.25);
        grown.Extend(s);
        QCOMPARE(whole.PointCount(), grown.PointCount());
        QCOMPARE(whole.Points(s).last(), grown.Points(s).last());
    }

    // Columns of many thousand points take whole groups of blocks by their summaries: the
    // result is the point-by-point one, also with ties (the first of equal values), gaps that
    // fill whole groups, ranges that start and end inside groups, and a store that grew after
    // the groups were first made.
    void groupsMatchPointByPoint_data() {
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("offset");
        QTest::newRow("whole, wide columns") << 0.0 << 3000.0 << 7.0 << 0.0;
        QTest::newRow("inside groups") << 123.457 << 2718.28 << 19.0 << 0.4;
        QTest::newRow("one column") << 5.0 << 2990.0 << 1.0 << 0.9;
        QTest::newRow("columns of a group or two") << 0.0 << 3000.0 << 60.0 << 0.5;
        QTest::newRow("beyond the end") << 1000.0 << 9000.0 << 11.0 << 0.0;
    }
    void groupsMatchPointByPoint() {
        QFETCH(double, t0);
        QFETCH(double, t1);
        QFETCH(double, pixels);
        QFETCH(double, offset);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QRandomGenerator rnd(5);
        TPointStore s;
        const auto append = [&](int From, int To) {
            for (int i = From; i < To; ++i) {
                double v = double(rnd.bounded(6)); // few values: many ties
                if ((i >= 40'000 && i < 52'000) || rnd.bounded(3000) == 0) v = nan;
                s.push_back({i * 0.01, v});
            }
        };
        const auto compare = [&] {
            TColumnReducer whole, grown;
            whole.Rebuild(s, t0, t1, pixels, offset);
            TPointStore empty;
            grown.Rebuild(empty, t0, t1, pixels, offset);
            grown.Extend(s);
            const QList<QPointF> a = whole.Points(s), b = grown.Points(s);
            QCOMPARE(a.size(), b.size());
            for (qsizetype i = 0; i < a.size(); ++i) {
                QCOMPARE(a[i].x(), b[i].x());
                QCOMPARE(std::isnan(a[i].y()), std::isnan(b[i].y()));
                if (!std::isnan(a[i].y())) QCOMPARE(a[i].y(), b[i].y());
            }
        };
        append(0, 150'000);
        compare();
        if (QTest::currentTestFailed()) return;
        QVERIFY(s.FullGroups() > 0);
        append(150'000, 290'001); // the groups made so far stay, the new ones follow
        compare();
        if (QTest::currentTestFailed()) return;
        s.clear();
        append(0, 100'000);
        compare();
    }

    // Zoomed in, the series holds every sample in view as it is, and the neighbours that carry
    // the line to the edges; at the smallest span the line still crosses the plot.
    void singleSamplesZoomedIn() {
        auto* c = TMXTimeChart::CreateObject();
        c->SetWidth(500);
        c->SetHeight(300);
        c->SetSamplePeriod(0.01);
        QTest::qWait(20);
        Feed(c, 0, 30000);
        TTimePlot& p = *c->Chart;
        p.SetView(12.3, 12.36);
        QVERIFY(LooksBack(p));
        const TPointStore& s = p.Points(0);
        const std::size_t from = s.LowerBound(12.3), to = s.UpperBound(12.36);
        QCOMPARE(to - from, std::size_t(7));
        QList<QPointF> want;
        for (std::size_t i = from - 1; i <= to; ++i)
            want << s[i];
        QCOMPARE(p.DrawnPoints(0), want);
        for (int i = 0; i < 40; ++i)
            Wheel(p, PlotCentre(p), QPoint(0, 120), Qt::ControlModifier);
        QVERIFY(std::abs(p.TimeMax() - p.TimeMin() - TTimePlot::MinSpan) < 1e-12);
        const QList<QPointF> pts = p.DrawnPoints(0);
        QVERIFY(pts.size() >= 2);
        QVERIFY(pts.first().x() < p.TimeMin() && pts.last().x() > p.TimeMax());
    }

    // The round steps and the view's limits.
    void niceStepAndFit() {
        QCOMPARE(NiceStep(20, 5), 5.0);
        QCOMPARE(NiceStep(10, 5), 2.0);
        QCOMPARE(NiceStep(0.0013, 5), 0.0005);
        QCOMPARE(NiceStep(7, 5), 2.0);
        QCOMPARE(NiceStep(100000, 4), 50000.0);
        double a = -5, b = 5;
        FitView(a, b, 0, 100, 0.001); // moved inside, width kept
        QCOMPARE(a, 0.0);
        QCOMPARE(b, 10.0);
        a = 10, b = 10;
        FitView(a, b, 0, 100, 0.001); // grown round its middle
        QVERIFY(std::abs(b - a - 0.001) < 1e-12 && std::abs(a + b - 20) < 1e-12);
        a = -50, b = 500;
        FitView(a, b, 0, 100, 0.001); // the whole
        QCOMPARE(a, 0.0);
        QCOMPARE(b, 100.0);
    }
};

QTEST_MAIN(TstChartNav)
#include "tst_chartnav.moc"
