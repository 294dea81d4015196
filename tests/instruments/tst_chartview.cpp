// The chart view both time charts draw with: made only when first painted or rendered, the
// per-column reduction the series gets (its
// envelope, its picture, its gaps), the clipping that keeps values far off the plot from
// stopping the curve, and the axis labels (never elided, written with the system's decimal
// separator, room for six digits and a sign).
#include "support/InstrumentTestSupport.h"

#include "instruments/charts/uPlotCurve.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXTimeChart.h"

#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QValueAxis>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool SamePoints(const QList<QPointF>& A, const QList<QPointF>& B) {
    if (A.size() != B.size()) return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        if (A[i].x() != B[i].x()) return false;
        if (std::isnan(A[i].y()) != std::isnan(B[i].y())) return false;
        if (!std::isnan(A[i].y()) && A[i].y() != B[i].y()) return false;
    }
    return true;
}

// The value axis's labels as drawn: the visible texts left of the plot.
QStringList ValueAxisLabels(TTimePlot& Plot, QList<QRectF>* Where = nullptr) {
    QStringList out;
    const QRectF plot = Plot.chart()->plotArea();
    for (QGraphicsItem* it : Plot.scene()->items()) {
        auto* t = dynamic_cast<QGraphicsTextItem*>(it);
        if (!t || !t->isVisible() || t->toPlainText().isEmpty()) continue;
        const QRectF r = t->sceneBoundingRect();
        if (r.right() > plot.left() + 1 || r.center().y() > plot.bottom() + 4) continue;
        out << t->toPlainText();
        if (Where) *Where << r;
    }
    return out;
}

} // namespace

class TstChartView : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;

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
    void cleanupTestCase() {
        delete window;
        QLocale::setDefault(QLocale::c());
    }
    void init() { SetInstrumentParent(sheet); }
    void cleanup() {
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        QLocale::setDefault(QLocale::c());
    }

    // What the series gets has, in every pixel column, the same first, last, lowest and highest
    // point as the whole list, and extending it as points arrive gives the same as recomputing.
    void reductionKeepsTheEnvelope() {
        TPointStore store;
        QRandomGenerator rnd(7);
        for (int i = 0; i < 50000; ++i)
            store.push_back({i * 0.01, rnd.bounded(1000.0) - 500});
        const double t0 = 100, t1 = 300;
        const int width = 400;
        TColumnReducer r;
        r.Rebuild(store, t0, t1, width);
        const QList<QPointF> reduced = r.Points(store);
        QVERIFY(reduced.size() <= 4 * width + 2);

        struct Env {
            QPointF first, last;
            double lo = 1e300, hi = -1e300;
            int n = 0;
        };
        auto envelope = [&](const QList<QPointF>& pts) {
            std::map<int, Env> cols;
            for (const QPointF& p : pts) {
                if (p.x() < t0 || p.x() > t1) continue;
                const int c =
                    std::min(width - 1, int(std::floor((p.x() - t0) * (width / (t1 - t0)))));
                Env& e = cols[c];
                if (e.n++ == 0) e.first = p;
                e.last = p;
                e.lo = std::min(e.lo, p.y());
                e.hi = std::max(e.hi, p.y());
            }
            return cols;
        };
        QList<QPointF> all;
        for (std::size_t i = 0; i < store.size(); ++i)
            all.append(store[i]);
        const auto full = envelope(all), red = envelope(reduced);
        QCOMPARE(red.size(), full.size());
        for (const auto& [c, e] : full) {
            const Env& f = red.at(c);
            QCOMPARE(f.first, e.first);
            QCOMPARE(f.last, e.last);
            QCOMPARE(f.lo, e.lo);
            QCOMPARE(f.hi, e.hi);
        }
        // The neighbours outside the range keep the lines to the edges.
        QCOMPARE(reduced.first(), store[store.LowerBound(t0) - 1]);
        QCOMPARE(reduced.last(), store[store.UpperBound(t1)]);

        // Incremental: the same points arriving in batches.
        TPointStore grown;
        TColumnReducer inc;
        inc.Rebuild(grown, t0, t1, width);
        for (std::size_t i = 0; i < store.size(); ++i) {
            grown.push_back(store[i]);
            if (i % 40 == 39) inc.Extend(grown);
        }
        inc.Extend(grown);
        QCOMPARE(inc.Points(grown), reduced);
    }

    // On screen the reduced line is the whole one, pixel for pixel.
    void reducedPictureEqualsFull_data() {
        QTest::addColumn<double>("left");
        QTest::newRow("plain") << 0.0;
        QTest::newRow("range not at 0") << 37.3;
    }
    void reducedPictureEqualsFull() {
        QFETCH(double, left);
        TTimePlot plot(1, nullptr);
        // The markers of points inside the band may reach a pixel into the next column, so the
        // line alone is compared. A point a hair from a pixel edge may be rasterised into the
        // neighbouring column, which can move a few single pixels; a wrong reduction moves
        // hundreds (a column offset of half a pixel gives about 4000 here).
        plot.SetMarkers(false);
        plot.resize(400, 250);
        plot.SetCurveColor(0, 0x000000FF);
        plot.SetTimeRange(left, left + 80);
        plot.SetValueRange(-600, 600);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QRandomGenerator rnd(3);
        for (int i = 0; i < 20000; ++i)
            plot.Append(0, i * 0.005, rnd.bounded(1000.0) - 500);
        plot.Publish();
        QVERIFY(plot.SeriesPointCount(0) < 4 * 400);
        QVERIFY(plot.SeriesPointCount(0) > 100);
        const QImage reduced = plot.grab().toImage();
        plot.SetReduction(false);
        QCOMPARE(plot.SeriesPointCount(0), 20000);
        const QImage full = plot.grab().toImage();
        QCOMPARE(reduced.size(), full.size());
        int differ = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                differ += reduced.pixel(x, y) != full.pixel(x, y);
        QVERIFY2(differ <= 20, qPrintable(QString::number(differ)));
    }

    // A chart that was never shown has no Qt chart yet: its getters answer from the settings,
    // and the chart made when it is shown (and painted) or rendered takes every one of them,
    // points stored before included.
    void chartMadeWhenShown() {
        QWidget hidden(window);
        hidden.setGeometry(sheet->geometry());
        hidden.hide();
        SetInstrumentParent(&hidden);
        auto* c = TMXTimeChart::CreateObject();
        TTimePlot& plot = *c->Chart;
        c->SetScaleTMin(30);
        c->SetScaleYMax(-5);
        c->SetTimeIntervals(4);
        c->SetValueIntervals(8);
        c->SetBackgroundColor(0x00102030);
        c->SetPlotColor(0x00405060);
        c->SetCurveColor(0x00000080);
        for (int i = 0; i < 50; ++i)
            plot.Append(0, 30 + 0.4 * i, -10 + (i % 5));
        plot.Publish();
        c->Snapshot();           // not shown, so rendered
        QVERIFY(plot.HasView()); // an image of the chart must show the chart
        auto* d = TMXTimeChart::CreateObject();
        TTimePlot& lazy = *d->Chart;
        d->SetScaleTMin(30);
        d->SetScaleYMax(-5);
        d->SetTimeIntervals(4);
        d->SetValueIntervals(8);
        d->SetCurveColor(0x00000080);
        for (int i = 0; i < 50; ++i)
            lazy.Append(0, 30 + 0.4 * i, -10 + (i % 5));
        lazy.Publish();
        lazy.ShiftTimeRange(2);
        QVERIFY(!lazy.HasView());
        QVERIFY(!lazy.IsZoomed());
        QCOMPARE(lazy.TimeMin(), 32.0);
        QCOMPARE(lazy.TimeMax(), 52.0);
        QCOMPARE(lazy.PageMin(), 32.0);
        QCOMPARE(lazy.ValueMin(), -15.0);
        QCOMPARE(lazy.ValueMax(), -5.0);
        QCOMPARE(lazy.TimeIntervals(), 4);
        QCOMPARE(lazy.ValueIntervals(), 8);
        QCOMPARE(lazy.CurveColor(0), 0x00000080);
        QVERIFY(lazy.CurveVisible(0));
        QCOMPARE(lazy.Points(0).size(), std::size_t(50));
        QVERIFY(!lazy.HasView());

        SetInstrumentParent(sheet);
        d->setParent(sheet);
        d->show();
        QVERIFY(!lazy.HasView()); // made by the first paint, which follows from the event loop
        QTRY_VERIFY(lazy.HasView());
        QCOMPARE(lazy.TimeMin(), 32.0);
        QCOMPARE(lazy.TimeMax(), 52.0);
        QCOMPARE(lazy.ValueMin(), -15.0);
        QCOMPARE(lazy.AxisT->min(), 32.0);
        QCOMPARE(lazy.AxisY->max(), -5.0);
        QCOMPARE(lazy.AxisT->tickCount(), 5);
        QCOMPARE(lazy.AxisY->tickCount(), 9);
        QCOMPARE(lazy.AxisT->labelsFont().family(), QStringLiteral("Arial"));
        QCOMPARE(lazy.AxisT->labelsFont().pointSize(), 10);
        QCOMPARE(lazy.AxisY->labelsFont(), lazy.AxisT->labelsFont());
        QCOMPARE(lazy.DrawnColor(0), QColor(0x80, 0, 0));
        QVERIFY(lazy.SeriesMarkers(0));
        QVERIFY(lazy.SeriesPointCount(0) > 0); // the points stored while hidden reach the series
        // The rendered one and the shown one agree on what both were given.
        QCOMPARE(plot.AxisT->min(), 30.0);
        QCOMPARE(plot.AxisY->tickCount(), 9);
        QVERIFY(plot.SeriesPointCount(0) > 0);

        // Shown but not painted yet: points arriving make the chart at once.
        auto* e = TMXTimeChart::CreateObject();
        QVERIFY(e->Chart->isVisible() && !e->Chart->HasView());
        e->Chart->Append(0, 1, 2);
        e->Chart->Publish();
        QVERIFY(e->Chart->HasView());
        QCOMPARE(e->Chart->DrawnPoints(0), QList<QPointF>{QPointF(1, 2)});
    }

    // A chart out of view (placed beyond the window) keeps its series as it was while points
    // arrive, and shows them all when it is painted.
    void outOfViewCatchesUpWhenPainted() {
        auto* c = TMXTimeChart::CreateObject();
        TTimePlot& plot = *c->Chart;
        plot.Append(0, 1, 1);
        plot.Publish();
        QVERIFY(plot.HasView());
        c->SetLeft(5000);
        for (int i = 2; i < 40; ++i)
            plot.Append(0, i * 0.5, i % 7);
        plot.Publish();
        // Looked at in the scene: asking the chart would catch up.
        const auto drawn = [&plot] {
            for (QGraphicsItem* it : plot.scene()->items())
                if (auto* curve = dynamic_cast<TPlotCurve*>(it)) return curve->Points().size();
            return qsizetype(-1);
        };
        QCOMPARE(drawn(), 1); // untouched
        c->SetLeft(0);
        QTest::qWait(30); // painted
        QCOMPARE(drawn(), qsizetype(plot.Points(0).size()));
    }

    // The band keeps the line as it is inside and runs it along the edge outside; an infinite
    // value is a vertical line to the edge; NaN stays a gap.
    void clipToBand_data() {
        QTest::addColumn<QList<QPointF>>("in");
        QTest::addColumn<QList<QPointF>>("out");
        QTest::newRow("inside") << QList<QPointF>{{0, 1}, {1, 5}, {2, 9}}
                                << QList<QPointF>{{0, 1}, {1, 5}, {2, 9}};
        QTest::newRow("above and back")
            << QList<QPointF>{{0, 5}, {1, 25}, {2, 5}}
            << QList<QPointF>{{0, 5}, {0.25, 10}, {1, 10}, {1.75, 10}, {2, 5}};
        QTest::newRow("through") << QList<QPointF>{{0, -10}, {1, 30}}
                                 << QList<QPointF>{{0, 0}, {0.25, 0}, {0.5, 10}, {1, 10}};
        QTest::newRow("infinite") << QList<QPointF>{{0, 5}, {1, Inf}, {2, 5}}
                                  << QList<QPointF>{{0, 5}, {0, 10}, {1, 10}, {2, 10}, {2, 5}};
        QTest::newRow("minus infinite, NaN")
            << QList<QPointF>{{0, 5}, {1, -Inf}, {2, NaN}, {3, 5}}
            << QList<QPointF>{{0, 5}, {0, 0}, {1, 0}, {2, NaN}, {3, 5}};
        QTest::newRow("1e300") << QList<QPointF>{{0, 1e300}, {1, 1e300}}
                               << QList<QPointF>{{0, 10}, {1, 10}};
    }
    void clipToBand() {
        QFETCH(QList<QPointF>, in);
        QFETCH(QList<QPointF>, out);
        const QList<QPointF> got = ClipToBand(in, 0, 10);
        QVERIFY2(SamePoints(got, out), qPrintable(QDebug::toString(got)));
    }

    // A column with NaN keeps its lowest and highest value and shows the gap, also when the
    // NaN comes first in the column.
    void reductionKeepsGaps() {
        TPointStore store;
        for (int i = 0; i < 1000; ++i) {
            const bool gap = i == 300 || (i >= 505 && i <= 512);
            store.push_back({i * 0.01, gap ? NaN : std::sin(i * 0.05) * 10});
        }
        TColumnReducer r;
        r.Rebuild(store, 0, 10, 100); // ten points a column
        const QList<QPointF> got = r.Points(store);
        std::map<int, std::pair<double, double>> want, seen;
        std::map<int, bool> wantGap, seenGap;
        auto add = [](auto& range, auto& gaps, const QPointF& p) {
            const int c = std::min(99, int(std::floor(p.x() * 10 + 1e-9)));
            if (std::isnan(p.y())) {
                gaps[c] = true;
                return;
            }
            auto it = range.find(c);
            if (it == range.end())
                range[c] = {p.y(), p.y()};
            else
                it->second = {std::min(it->second.first, p.y()),
                              std::max(it->second.second, p.y())};
        };
        for (std::size_t i = 0; i < store.size(); ++i)
            add(want, wantGap, store[i]);
        for (const QPointF& p : got)
            add(seen, seenGap, p);
        QCOMPARE(seen, want);
        QCOMPARE(seenGap, wantGap);
        QCOMPARE(wantGap.size(), std::size_t(3)); // the run of NaN spans two columns
    }

    // The value axis's labels at the instrument's font with a caption shown: never "...", the
    // system's decimal separator and no group separator, inside the chart, room for six digits
    // and a sign.
    void valueLabels_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("intervals");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("first");
        QTest::newRow("dot") << false << 0.0 << 10.0 << 5 << 300 << "0.0";
        QTest::newRow("comma") << true << 0.0 << 10.0 << 5 << 300 << "0,0";
        QTest::newRow("six digits and a sign, comma")
            << true << -999999.0 << 999999.0 << 6 << 300 << "-999999,0";
        QTest::newRow("six digits and a sign, narrow")
            << false << -999999.0 << 999999.0 << 6 << 160 << "-999999.0";
        QTest::newRow("small steps, comma") << true << -0.001 << 0.0025 << 6 << 300 << "-0,00100";
        QTest::newRow("many marks") << true << -100000.0 << 100000.0 << 20 << 300 << "-100000,0";
    }
    void valueLabels() {
        QFETCH(bool, german);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, intervals);
        QFETCH(int, width);
        QFETCH(QString, first);
        QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        auto* c = TMXTimeChart::CreateObject();
        c->SetWidth(width);
        c->SetDenom(QStringLiteral("Druck"));
        c->SetShowName(true);
        c->SetScaleYMin(lo);
        c->SetScaleYMax(hi);
        c->SetValueIntervals(intervals);
        QTest::qWait(30);
        TTimePlot& plot = *c->Chart;
        plot.grab(); // laid out and drawn as on screen
        QVERIFY(!plot.AxisY->labelsTruncated());
        QVERIFY(!plot.AxisT->labelsTruncated());
        QList<QRectF> where;
        const QStringList labels = ValueAxisLabels(plot, &where);
        QVERIFY(labels.contains(first));
        if (intervals <= 6) QCOMPARE(labels.size(), intervals + 1); // none hidden
        const QRegularExpression number(german ? QStringLiteral("^-?\\d+,\\d+$")
                                               : QStringLiteral("^-?\\d+\\.\\d+$"));
        for (qsizetype i = 0; i < labels.size(); ++i) {
            QVERIFY2(number.match(labels[i]).hasMatch(), qPrintable(labels[i]));
            const QRectF inView = plot.mapFromScene(where[i]).boundingRect();
            QVERIFY2(inView.left() >= 0, qPrintable(labels[i]));
        }
        // The time axis follows the same locale.
        plot.SetTimeRange(0, 2.5);
        QTest::qWait(30);
        plot.grab();
        bool timeLabel = false;
        for (QGraphicsItem* it : plot.scene()->items())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(it))
                timeLabel |=
                    t->toPlainText() == (german ? QStringLiteral("0,50") : QStringLiteral("0.50"));
        QVERIFY(timeLabel);
    }
};

QTEST_MAIN(TstChartView)
#include "tst_chartview.moc"
