/*
 * Draws several curves over time with rubber-band zoom. Each curve keeps its own point store;
 * Publish hands new points to its line series, either through a reducer sized to the plot's pixel
 * columns or, with reduction off, as the whole list. Any change of the time range or the plot area
 * rebuilds every curve. The free helpers keep a scale's min, max and span consistent and scroll
 * the time axis page by page, holding shifts back while zoomed.
 */
#include "instruments/uTimePlot.h"

#include "instruments/uMXControls.h"

#include <QChart>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
constexpr int MaxIntervals = 100; // more marks than this are unreadable and slow to lay out
// Example: 5 intervals give 6 ticks, 0 gives 2, and 500 gives 101.
int TickCountOf(int Intervals) {
    return std::clamp(Intervals, 1, MaxIntervals) + 1;
}
} // namespace

// A new min at or above the max pushes the max up to keep the old span: Min 0, Max 10, V 15 gives
// 15..25; V 5 gives 5..10 with span 5.
void SetScaleMin(double V, double& Min, double& Max, double& Span) {
    if (!(Max > V)) Max = V + Span;
    Min = V;
    Span = Max - Min;
}

// Example: Min 0, Max 10, V −3 moves Min to −13, keeping the span of 10.
void SetScaleMax(double V, double& Min, double& Max, double& Span) {
    if (Min >= V) Min = V - Span;
    Max = V;
    Span = Max - Min;
}

// While zoomed the page stays put and one span per call is added to PendingShift: with page end 20
// and span 20, time 25 makes it 20 and time 41 makes it 40. The first unzoomed call applies the
// sum.
void ScrollTimeAxis(TTimePlot& Plot, double CurrentTime, double TimeSpan, double& PendingShift) {
    if (Plot.IsZoomed()) {
        if (CurrentTime > Plot.PageMax() + PendingShift) PendingShift += TimeSpan;
        return;
    }
    if (PendingShift > 0) {
        Plot.ShiftTimeRange(PendingShift);
        PendingShift = 0;
    }
    // Only one span is shifted per call, so a larger jump in time catches up over later calls.
    if (CurrentTime > Plot.PageMax()) Plot.ShiftTimeRange(TimeSpan);
}

TTimePlot::TTimePlot(int Count, QWidget* Parent) : QChartView(Parent) {
    setFrameShape(QFrame::NoFrame);
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing, false);

    Chart = new QChart;
    Chart->legend()->hide();
    Chart->setBackgroundRoundness(0);
    Chart->setMargins(QMargins(2, 2, 2, 2));
    Chart->setPlotAreaBackgroundVisible(true);
    setChart(Chart);

    QFont markFont(QStringLiteral("Arial"));
    markFont.setPointSize(10);
    AxisT = new QValueAxis;
    AxisY = new QValueAxis;
    // Both axes get the same fixed marks: 5 intervals, 6 marks, no minor ticks.
    for (QValueAxis* a : {AxisT, AxisY}) {
        a->setLabelsFont(markFont);
        a->setGridLinePen(QPen(ColorFromBGR(0x808080), 1, Qt::SolidLine));
        a->setTickType(QValueAxis::TicksFixed);
        a->setTickCount(TickCountOf(5));
        a->setMinorTickCount(0);
    }
    Chart->addAxis(AxisT, Qt::AlignBottom);
    Chart->addAxis(AxisY, Qt::AlignLeft);
    AxisT->setRange(0, 20);
    AxisY->setRange(0, 10);

    // Each curve has one series attached to both axes.
    Curves.resize(std::size_t(Count));
    for (Curve& c : Curves) {
        c.Series = new QLineSeries;
        c.Series->setPointsVisible(true);
        c.Series->setMarkerSize(2);
        c.Series->setPointLabelsVisible(false);
        Chart->addSeries(c.Series);
        c.Series->attachAxis(AxisT);
        c.Series->attachAxis(AxisY);
    }
    // The colours go through the setters so the stored members and the chart agree.
    SetBackgroundColor(Background);
    SetPlotColor(PlotBack);

    // Shifts, zooms and resizes map the pixel columns to other times, so the reductions are
    // rebuilt.
    connect(AxisT, &QValueAxis::rangeChanged, this, [this] { Rebuild(); });
    connect(Chart, &QChart::plotAreaChanged, this, [this] { Rebuild(); });
}

TTimePlot::~TTimePlot() = default;

int TTimePlot::PlotColumns() const {
    // A plot area 300.2 wide gives 301 columns; an empty area still gives 1.
    return std::max(1, int(std::ceil(Chart->plotArea().width())));
}

void TTimePlot::HandOver(Curve& C) {
    if (Reduce) {
        // On this path Handed is not updated.
        C.Series->replace(C.Reducer.Points(C.Store));
        return;
    }
    // Comparison path: the whole list, as a chart without our own point list would draw it.
    QList<QPointF> all;
    all.reserve(qsizetype(C.Store.size()));
    for (std::size_t i = 0; i < C.Store.size(); ++i)
        all.append(C.Store[i]);
    C.Series->replace(all);
    // Handed counts the store points the series has, so Publish can skip a curve with nothing new.
    C.Handed = C.Store.size();
}

void TTimePlot::Rebuild() {
    Columns = PlotColumns();
    for (Curve& c : Curves) {
        if (Reduce) {
            // The columns are the screen's pixel columns: the plot may start inside a pixel.
            const QRectF area = Chart->plotArea();
            // The offset is the fraction of a pixel where the plot starts: a left edge of 10.4
            // gives 0.4.
            c.Reducer.Rebuild(c.Store, AxisT->min(), AxisT->max(), area.width(),
                              area.left() - std::floor(area.left()));
        }
        // Without reduction a series is replaced only when its store grew since the last
        // hand-over.
        if (Reduce || c.Handed != c.Store.size()) HandOver(c);
    }
}

void TTimePlot::Publish() {
    for (Curve& c : Curves) {
        // Extend reports whether the reduced points changed.
        if (Reduce ? !c.Reducer.Extend(c.Store) : c.Handed == c.Store.size()) continue;
        HandOver(c);
    }
}

void TTimePlot::ClearPoints() {
    for (Curve& c : Curves) {
        c.Store.clear();
        c.Reducer.Reset();
        c.Handed = 0;
        c.Series->clear();
    }
    // Rebuild recomputes Columns and the reductions over the now empty stores.
    Rebuild();
}

void TTimePlot::SetTimeRange(double Min, double Max) {
    // A zoom is left first, so the page set here is the one shown.
    if (Chart->isZoomed()) Chart->zoomReset();
    PageTMin = Min;
    PageTMax = Max;
    AxisT->setRange(Min, Max);
}

void TTimePlot::SetValueRange(double Min, double Max) {
    if (Chart->isZoomed()) Chart->zoomReset();
    AxisY->setRange(Min, Max);
}

void TTimePlot::ShiftTimeRange(double Delta) {
    // The shift works from the stored page, not from the axis, so a zoomed axis range is never
    // carried along.
    PageTMin += Delta;
    PageTMax += Delta;
    AxisT->setRange(PageTMin, PageTMax);
}

double TTimePlot::TimeMin() const {
    return AxisT->min();
}
double TTimePlot::TimeMax() const {
    return AxisT->max();
}
double TTimePlot::ValueMin() const {
    return AxisY->min();
}
double TTimePlot::ValueMax() const {
    return AxisY->max();
}

bool TTimePlot::IsZoomed() const {
    return Chart->isZoomed();
}

void TTimePlot::ZoomToRect(const QRect& Rect) {
    // The widget rectangle is mapped into chart coordinates and clipped to the plot area; a result
    // under one pixel either way is ignored.
    const QRectF inChart = Chart->mapFromScene(mapToScene(Rect)).boundingRect();
    const QRectF r = inChart.intersected(Chart->plotArea());
    if (r.width() < 1 || r.height() < 1) return;
    Chart->zoomIn(r);
}

void TTimePlot::ZoomReset() {
    if (Chart->isZoomed()) Chart->zoomReset();
}

void TTimePlot::SetIntervals(int T, int Y) {
    TIntervals = T;
    YIntervals = Y;
    AxisT->setTickCount(TickCountOf(T));
    AxisY->setTickCount(TickCountOf(Y));
}

void TTimePlot::SetBackgroundColor(std::int32_t C) {
    Background = C;
    Chart->setBackgroundBrush(ColorFromBGR(C));
    setBackgroundBrush(ColorFromBGR(C));
}

void TTimePlot::SetPlotColor(std::int32_t C) {
    PlotBack = C;
    Chart->setPlotAreaBackgroundBrush(ColorFromBGR(C));
}

void TTimePlot::SetCurveColor(int i, std::int32_t C) {
    Curve& c = Curves[std::size_t(i)];
    c.Color = C;
    const QColor q = ColorFromBGR(C);
    QPen pen(q);
    pen.setWidth(1);
    c.Series->setPen(pen);
    c.Series->setColor(q);
    c.Series->setBrush(q);
}

void TTimePlot::SetCurveVisible(int i, bool On) {
    Curves[std::size_t(i)].Series->setVisible(On);
}
bool TTimePlot::CurveVisible(int i) const {
    return Curves[std::size_t(i)].Series->isVisible();
}

void TTimePlot::SetReduction(bool On) {
    if (Reduce == On) return;
    Reduce = On;
    for (Curve& c : Curves)
        c.Handed = std::size_t(-1);
    Rebuild();
}

int TTimePlot::SeriesPointCount(int i) const {
    return Curves[std::size_t(i)].Series->count();
}

void TTimePlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(e);
        return;
    }
    Origin = e->position().toPoint();
    Dragging = true;
    // The band is created once, on the viewport, at the first drag.
    if (!Band) Band = new QRubberBand(QRubberBand::Rectangle, viewport());
    Band->setGeometry(QRect(Origin, QSize()));
    Band->show();
    e->accept();
}

void TTimePlot::mouseMoveEvent(QMouseEvent* e) {
    if (!Dragging) {
        QChartView::mouseMoveEvent(e);
        return;
    }
    Band->setGeometry(QRect(Origin, e->position().toPoint()).normalized());
    e->accept();
}

void TTimePlot::mouseReleaseEvent(QMouseEvent* e) {
    if (!Dragging || e->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(e);
        return;
    }
    Dragging = false;
    Band->hide();
    const QPoint end = e->position().toPoint();
    // Dragging to the left resets the zoom. Dragging right zooms only when the drag exceeds 2 px
    // on both axes: from (100,50) to (140,52) does nothing.
    if (end.x() < Origin.x())
        ZoomReset();
    else if (end.x() - Origin.x() > 2 && std::abs(end.y() - Origin.y()) > 2)
        ZoomToRect(QRect(Origin, end).normalized());
    e->accept();
}

void TTimePlot::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click always leaves the zoom.
    ZoomReset();
    e->accept();
}
