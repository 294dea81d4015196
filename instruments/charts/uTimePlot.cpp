#include "instruments/charts/uTimePlot.h"

#include "instruments/charts/uPlotCurve.h"
#include "instruments/parts/uMXControls.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QImage>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
constexpr int MaxIntervals = 100; // more marks than this are unreadable and slow to lay out
int TickCountOf(int Intervals) {
    return std::clamp(Intervals, 1, MaxIntervals) + 1;
}
} // namespace

void SetScaleMin(double V, double& Min, double& Max, double& Span) {
    if (!(Max > V)) Max = V + Span;
    Min = V;
    Span = Max - Min;
}

void SetScaleMax(double V, double& Min, double& Max, double& Span) {
    if (Min >= V) Min = V - Span;
    Max = V;
    Span = Max - Min;
}

void ScrollTimeAxis(TTimePlot& Plot, double CurrentTime, double TimeSpan, double& PendingShift) {
    // A return to the live end has turned the pages held back already.
    PendingShift = std::max(0.0, PendingShift - Plot.TakeAdvance());
    if (Plot.IsZoomed()) {
        if (CurrentTime > Plot.PageMax() + PendingShift) PendingShift += TimeSpan;
        Plot.HoldShift(PendingShift);
        return;
    }
    if (PendingShift > 0) {
        Plot.ShiftTimeRange(PendingShift);
        PendingShift = 0;
    }
    if (CurrentTime > Plot.PageMax()) Plot.ShiftTimeRange(TimeSpan);
}

namespace {
// The axis line and its marks in the same pen, cosmetic where it is one pixel wide.
void ThinPen(QValueAxis* A) {
    QPen line = A->linePen();
    if (line.widthF() != 1) return;
    line.setWidthF(0);
    A->setLinePen(line);
}
} // namespace

QValueAxis* TAxisHandle::operator->() const {
    Owner->CreateView();
    return Axis;
}

TTimePlot::TTimePlot(int Count, QWidget* Parent) : QChartView(Parent) {
    setFrameShape(QFrame::NoFrame);
    setRubberBand(QChartView::NoRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
    setBackgroundBrush(ColorFromBGR(Background));
    Curves.resize(std::size_t(Count));
}

TTimePlot::~TTimePlot() = default;

void TTimePlot::CreateView() const {
    // The chart is a cache of the stored state: making it changes no observable setting.
    if (!Chart) const_cast<TTimePlot*>(this)->MakeView();
}

void TTimePlot::MakeView() {
    // The view already holds a chart of its own; dressing that one up spares making another.
    Chart = chart();
    Chart->legend()->hide();
    Chart->setBackgroundRoundness(0);
    Chart->setMargins(QMargins(DefaultMargin, DefaultMargin, DefaultMargin, DefaultMargin));
    Chart->setPlotAreaBackgroundVisible(true);

    QFont markFont(QStringLiteral("Arial"));
    markFont.setPointSize(10);
    auto* t = new QValueAxis;
    auto* y = new QValueAxis;
    AxisT.Axis = t;
    AxisY.Axis = y;
    for (QValueAxis* a : {t, y}) {
        a->setLabelsFont(markFont);
        // One-pixel lines drawn by cosmetic pens (width 0): the same pixels as a pen of width
        // 1, but the view asks every line of the grid and the axes for its bounds at every
        // repaint, and a pen of width 1 has them computed by stroking the line.
        // (The series keep the pens of width 1, as the reference for the look.)
        a->setGridLinePen(QPen(ColorFromBGR(0x808080), UseSeries ? 1 : 0, Qt::SolidLine));
        a->setTickType(QValueAxis::TicksFixed);
        a->setMinorTickCount(0);
        // Qt elides a label that does not fit its share of the axis with "..."; a mark that
        // shows "..." tells nothing, so labels keep their text (Qt hides one that would
        // overlap its neighbour) and the value axis gets room for them (FitValueLabels).
        a->setTruncateLabels(false);
    }
    t->setTickCount(TickCountOf(TIntervals));
    y->setTickCount(TickCountOf(YIntervals));
    Chart->addAxis(t, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    if (!UseSeries) { // the theme's pens are there now
        ThinPen(t);
        ThinPen(y);
    }
    ApplyAxes();

    for (Curve& c : Curves) {
        if (!UseSeries) {
            // Made after the axes, in curve order: drawn above them, later curves on top, as
            // the series would be.
            c.Item = new TPlotCurve(Chart);
            ApplyCurveColor(c);
            c.Item->setVisible(c.Visible);
            c.Handed = std::size_t(-1);
            continue;
        }
        c.Series = new QLineSeries;
        // The markers are 2 x 2 images of the curve's colour: Qt's own point markers are
        // outlined circles that turn the whole curve into a stroked path, which takes twice
        // as long to lay out and draw as the line and the images together.
        c.Series->setPointsVisible(false);
        c.Series->setMarkerSize(2);
        c.Series->setPointLabelsVisible(false);
        Chart->addSeries(c.Series);
        c.Series->attachAxis(t);
        c.Series->attachAxis(y);
        if (c.ColorSet)
            ApplyCurveColor(c);
        else
            ApplyMarker(c); // in the theme's colour
        c.Series->setVisible(c.Visible);
        c.Handed = std::size_t(-1); // everything stored goes over at the first Rebuild
    }
    Chart->setBackgroundBrush(ColorFromBGR(Background));
    Chart->setPlotAreaBackgroundBrush(ColorFromBGR(PlotBack));
    Chart->setLocalizeNumbers(true);
    SyncLocale();
    FitValueLabels();

    // Lay the chart out now: the first use may be a paint or a grab of a hidden widget, which
    // must already show the axes and the curves in place.
    Chart->resize(viewport()->size());
    if (Chart->layout()) Chart->layout()->activate();
    Rebuild();

    connect(t, &QValueAxis::rangeChanged, this, [this] {
        if (!Batching) Rebuild();
    });
    // The band the series is clipped to follows the value range (a zoom changes it too).
    connect(y, &QValueAxis::rangeChanged, this, [this] {
        for (Curve& c : Curves)
            c.Handed = std::size_t(-1);
        if (!Batching) Rebuild();
    });
    connect(Chart, &QChart::plotAreaChanged, this, [this] {
        if (!Batching) Rebuild();
        PlaceNavigation();
    });
    PlaceNavigation();
}

void TTimePlot::CatchUp() const {
    if (!Stale) return;
    auto* self = const_cast<TTimePlot*>(this);
    self->Stale = false;
    for (Curve& c : self->Curves)
        if (Reduce ? c.Reducer.Extend(c.Store) : c.Handed != c.Store.size()) self->HandOver(c);
}

QLineSeries* TTimePlot::Series(int i) const {
    CreateView();
    CatchUp();
    return Curves[std::size_t(i)].Series;
}

void TTimePlot::SetSeriesDrawing(bool On) {
    if (!Chart) UseSeries = On;
}

QList<QPointF> TTimePlot::DrawnPoints(int i) const {
    CreateView();
    CatchUp();
    const Curve& c = Curves[std::size_t(i)];
    return c.Series ? c.Series->points() : c.Item->Points();
}

QColor TTimePlot::DrawnColor(int i) const {
    CreateView();
    const Curve& c = Curves[std::size_t(i)];
    return c.Series ? c.Series->color() : c.Item->Pen().color();
}

bool TTimePlot::viewportEvent(QEvent* e) {
    // The first paint makes the chart, not the show: a whole project's instruments are shown
    // when it opens, but only those in view (or rendered with render() and grab()) are painted.
    if (e->type() == QEvent::Paint) {
        CreateView();
        CatchUp();
    }
    return QChartView::viewportEvent(e);
}

int TTimePlot::PlotColumns() const {
    return std::max(1, int(std::ceil(Chart->plotArea().width())));
}

void TTimePlot::PlaceCurve(Curve& C) {
    if (C.Item)
        C.Item->SetPlot(Chart->plotArea(), AxisT.Axis->min(), AxisT.Axis->max(), AxisY.Axis->min(),
                        AxisY.Axis->max());
}

qsizetype TTimePlot::BuildDrawn(Curve& C, std::size_t From) {
    const double lo = AxisY.Axis->min(), hi = AxisY.Axis->max(), span = hi - lo;
    TBandClipper clip{lo - span, hi + span, {}, false};
    const TColumnReducer& r = C.Reducer;
    qsizetype changed = 0;
    if (From == 0 || From > C.Ends.size() || From > r.ColumnCount()) {
        From = 0;
        C.Drawn.clear();
        C.Ends.clear();
        if (r.BeforeIndex() != TColumnReducer::None) clip.Add(r.BeforePoint(), C.Drawn);
    } else {
        // The clip goes on from the last point of the column before.
        const auto [end, last] = C.Ends[From - 1];
        C.Drawn.resize(end);
        C.Ends.resize(From);
        clip.Prev = last;
        clip.HasPrev = !std::isnan(clip.Prev.y());
        changed = end;
    }
    QList<QPointF> column;
    for (std::size_t c = From; c < r.ColumnCount(); ++c) {
        column.clear();
        r.AppendColumn(C.Store, c, column);
        for (const QPointF& p : column)
            clip.Add(p, C.Drawn);
        C.Ends.emplace_back(C.Drawn.size(), column.last());
    }
    if (r.AfterIndex() != TColumnReducer::None) clip.Add(r.AfterPoint(), C.Drawn);
    return changed;
}

void TTimePlot::HandOver(Curve& C) {
    if (C.Item && Reduce) {
        // Only the columns that took points are worked out and drawn again.
        const std::size_t from = C.Reducer.TakeChanged();
        PlaceCurve(C);
        if (from == TColumnReducer::Unchanged) return;
        const qsizetype changed = BuildDrawn(C, from);
        C.Item->SetPointsFrom(C.Drawn, changed);
        return;
    }
    // The series draws only the plot; a band of one value span above and below it keeps the
    // clipped edges out of sight, and every line that crosses the plot unchanged.
    const double lo = AxisY.Axis->min(), hi = AxisY.Axis->max(), span = hi - lo;
    QList<QPointF> pts;
    if (Reduce) {
        pts = ClipToBand(C.Reducer.Points(C.Store), lo - span, hi + span);
    } else {
        // Comparison path: the whole list, as a chart without our own point list would draw it.
        QList<QPointF> all;
        all.reserve(qsizetype(C.Store.size()));
        for (std::size_t i = 0; i < C.Store.size(); ++i)
            all.append(C.Store[i]);
        pts = ClipToBand(all, lo - span, hi + span);
        C.Handed = C.Store.size();
    }
    if (C.Item) {
        // Draws the gaps itself, and repaints only what changed.
        PlaceCurve(C);
        C.Item->SetPoints(pts);
        return;
    }
    // A point without a value keeps the gap in the line but gets no marker: the marker image
    // would be drawn at a position that is not a number.
    QHash<int, QHash<QXYSeries::PointConfiguration, QVariant>> gaps;
    for (qsizetype i = 0; i < pts.size(); ++i)
        if (std::isnan(pts[i].y())) gaps[int(i)][QXYSeries::PointConfiguration::Visibility] = false;
    if (!gaps.isEmpty() || C.Gaps) {
        C.Series->setPointsConfiguration(gaps);
        C.Gaps = !gaps.isEmpty();
    }
    C.Series->replace(pts);
}

void TTimePlot::SyncLocale() {
    // Axis numbers are written like every other number of the program: the system's decimal
    // separator, no group separator (German "1.000" would read as one).
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    if (Chart->locale() != l || Chart->locale().numberOptions() != l.numberOptions())
        Chart->setLocale(l);
}

QStringList TTimePlot::ValueLabels() const {
    // The texts Qt Charts writes at the value axis's marks: one decimal more than the step of
    // the mark count needs, at fixed marks or at the multiples of a round step.
    const QValueAxis* a = AxisY.Axis;
    const double lo = a->min(), hi = a->max();
    const int ticks = a->tickCount();
    QStringList out;
    if (!(hi > lo) || ticks < 2) return out;
    const int gap = -int(std::floor(std::log10((hi - lo) / (ticks - 1))));
    const int decimals = gap > 0 ? gap + 1 : 1;
    if (a->tickType() == QValueAxis::TicksDynamic && a->tickInterval() > 0) {
        const double step = a->tickInterval(), anchor = a->tickAnchor();
        for (double v = anchor - std::floor((anchor - lo) / step) * step; v <= hi; v += step)
            out << Chart->locale().toString(v, 'f', decimals);
        return out;
    }
    for (int i = 0; i < ticks; ++i)
        out << Chart->locale().toString(lo + i * (hi - lo) / (ticks - 1), 'f', decimals);
    return out;
}

void TTimePlot::FitValueLabels() {
    // Qt Charts gives the value axis what its labels need, but never more than 40 % of the
    // chart's width; on a narrow chart the labels would run off its left edge. The left margin
    // takes the rest, so that six digits and a sign always fit.
    const QFontMetricsF fm(AxisY.Axis->labelsFont());
    qreal need = 0;
    for (const QString& s : ValueLabels())
        need = std::max(need, fm.horizontalAdvance(s));
    need += 12; // mark, padding, rounding
    const qreal w = qreal(viewport()->width());
    int left = DefaultMargin;
    for (int i = 0; i < 4; ++i) {
        const qreal room = 0.4 * (w - left - DefaultMargin) + (left - DefaultMargin);
        if (room >= need) break;
        left += int(std::ceil(need - room));
    }
    left = std::min(left, std::max(int(DefaultMargin), int(w) / 2)); // keep a plot at all
    if (Chart->margins().left() != left) {
        QMargins m = Chart->margins();
        m.setLeft(left);
        Chart->setMargins(m);
    }
}

void TTimePlot::Rebuild() {
    if (!Chart) return; // the first Rebuild comes with the view
    SyncLocale();
    FitValueLabels();
    Stale = false; // everything is handed over below
    Columns = PlotColumns();
    for (Curve& c : Curves) {
        PlaceCurve(c);
        if (Reduce) {
            // The columns are the screen's pixel columns: the plot may start inside a pixel.
            const QRectF area = Chart->plotArea();
            c.Reducer.Rebuild(c.Store, AxisT.Axis->min(), AxisT.Axis->max(), area.width(),
                              area.left() - std::floor(area.left()));
        }
        if (Reduce || c.Handed != c.Store.size()) HandOver(c);
    }
}

bool TTimePlot::InView() const {
    // Clipped by every parent up to the window: a chart scrolled away or placed beyond the
    // window's edge is not painted, so its series need not follow every refresh.
    if (!isVisible()) return false;
    QRect r = rect();
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        r.translate(w->pos());
        r &= w->parentWidget()->rect();
        if (r.isEmpty()) return false;
    }
    return true;
}

void TTimePlot::Publish() {
    // Chunks the pager has written since are given back, also while no point completes a page.
    for (Curve& c : Curves)
        c.Store.Release();
    if (Navigated) SyncScrollBar(); // the recording has grown
    if (!Chart) {
        // A chart in view that receives points takes them as they come, so that its first
        // paint does not carry the whole recording at once; one out of view waits in its
        // stores.
        if (!InView()) return;
        CreateView();
        return; // the view's first Rebuild handed everything over
    }
    if (!InView()) {
        // Caught up when it is next painted or asked for its series.
        Stale = true;
        return;
    }
    Stale = false;
    for (Curve& c : Curves) {
        if (Reduce ? !c.Reducer.Extend(c.Store) : c.Handed == c.Store.size()) continue;
        HandOver(c);
    }
}

void TTimePlot::UsePager(int Curve) {
    Curves[std::size_t(Curve)].Store.UsePager(
        SessionChartPager, PagerName.isEmpty() ? QStringLiteral("Zeitdiagramm") : PagerName, Curve);
}

void TTimePlot::ClearPoints() {
    for (Curve& c : Curves) {
        c.Store.clear();
        c.Reducer.Reset();
        c.Handed = 0;
        c.Drawn.clear();
        c.Ends.clear();
        if (c.Series) c.Series->clear();
        if (c.Item) c.Item->SetPoints({});
    }
    Rebuild();
}

void TTimePlot::SetIntervals(int T, int Y) {
    TIntervals = T;
    YIntervals = Y;
    if (!Chart) return;
    AxisT.Axis->setTickCount(TickCountOf(T));
    AxisY.Axis->setTickCount(TickCountOf(Y));
    if (Navigated) ApplyAxes();
    FitValueLabels();
}

void TTimePlot::SetBackgroundColor(std::int32_t C) {
    Background = C;
    if (Chart) Chart->setBackgroundBrush(ColorFromBGR(C));
    setBackgroundBrush(ColorFromBGR(C));
}

void TTimePlot::SetPlotColor(std::int32_t C) {
    PlotBack = C;
    if (Chart) Chart->setPlotAreaBackgroundBrush(ColorFromBGR(C));
}

void TTimePlot::SetCurveColor(int i, std::int32_t C) {
    Curve& c = Curves[std::size_t(i)];
    c.Color = C;
    c.ColorSet = true;
    if (c.Series || c.Item) ApplyCurveColor(c);
}

QPen TTimePlot::CurvePen(const Curve& C) const {
    if (C.ColorSet) {
        QPen pen(ColorFromBGR(C.Color));
        pen.setWidth(1);
        return pen;
    }
    // The colours and width Qt Charts' light theme gives its line series, in order.
    static const QRgb theme[] = {0x209fdf, 0x99ca53, 0xf6a625, 0x6d5fd5, 0xbf593e};
    QPen pen;
    pen.setColor(QColor(theme[std::size_t(&C - Curves.data()) % std::size(theme)]));
    pen.setWidthF(2);
    return pen;
}

void TTimePlot::ApplyCurveColor(Curve& C) {
    if (C.Item) {
        C.Item->SetPen(CurvePen(C));
        ApplyMarker(C);
        return;
    }
    const QColor q = ColorFromBGR(C.Color);
    QPen pen(q);
    pen.setWidth(1);
    C.Series->setPen(pen);
    C.Series->setColor(q);
    C.Series->setBrush(q);
    ApplyMarker(C);
}

void TTimePlot::ApplyMarker(Curve& C) {
    if (C.Item) {
        QImage m;
        if (MarkersOn) {
            m = QImage(2, 2, QImage::Format_ARGB32_Premultiplied);
            m.fill(C.Item->Pen().color());
        }
        C.Item->SetMarker(m);
        return;
    }
    if (!MarkersOn) {
        C.Series->setLightMarker(QImage());
        return;
    }
    QImage m(2, 2, QImage::Format_ARGB32_Premultiplied);
    m.fill(C.Series->color());
    C.Series->setLightMarker(m);
}

void TTimePlot::SetMarkers(bool On) {
    MarkersOn = On;
    for (Curve& c : Curves)
        if (c.Series || c.Item) ApplyMarker(c);
}

void TTimePlot::SetCurveVisible(int i, bool On) {
    Curve& c = Curves[std::size_t(i)];
    c.Visible = On;
    if (c.Series) c.Series->setVisible(On);
    if (c.Item) c.Item->setVisible(On);
}
bool TTimePlot::CurveVisible(int i) const {
    const Curve& c = Curves[std::size_t(i)];
    return c.Series ? c.Series->isVisible() : c.Item ? c.Item->isVisible() : c.Visible;
}

void TTimePlot::SetReduction(bool On) {
    if (Reduce == On) return;
    Reduce = On;
    for (Curve& c : Curves)
        c.Handed = std::size_t(-1);
    Rebuild();
}

int TTimePlot::SeriesPointCount(int i) const {
    CreateView();
    CatchUp();
    const Curve& c = Curves[std::size_t(i)];
    return c.Series ? c.Series->count() : int(c.Item->Points().size());
}

bool TTimePlot::SeriesMarkers(int i) const {
    CreateView();
    const Curve& c = Curves[std::size_t(i)];
    if (c.Item) return c.Item->Marker().size() == QSize(2, 2);
    return !c.Series->lightMarker().isNull() && c.Series->markerSize() == 2;
}
