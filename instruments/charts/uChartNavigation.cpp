#include "instruments/charts/uChartNavigation.h"

#include "instruments/charts/uTimePlot.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int BarUnitsPerView = 1000; // scroll bar units of one view's width
constexpr double MaxBarUnits = 1e9;   // below the scroll bar's int range
constexpr double WheelPan = 0.1;      // share of the view one wheel notch moves it
constexpr double WheelZoom = 0.8;     // span factor of one wheel notch forward
constexpr double Tolerance = 1e-9;    // relative, for "the same span" and "at the live end"
} // namespace

double NiceStep(double Span, int Intervals) {
    if (!(Span > 0) || !std::isfinite(Span)) return 1;
    const double raw = Span / std::max(1, Intervals);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag * (1 - Tolerance); // 2.0000000001 is still 2
    const double f = r <= 1 ? 1 : r <= 2 ? 2 : r <= 5 ? 5 : 10;
    return f * mag;
}

void FitView(double& T0, double& T1, double Lo, double Hi, double MinSpan) {
    if (!(T1 - T0 >= MinSpan)) {
        const double mid = 0.5 * (T0 + T1);
        T0 = mid - 0.5 * MinSpan;
        T1 = mid + 0.5 * MinSpan;
    }
    const double span = T1 - T0;
    if (span >= Hi - Lo) {
        T0 = Lo;
        T1 = std::max(Hi, Lo + MinSpan);
    } else if (T0 < Lo) {
        T0 = Lo;
        T1 = Lo + span;
    } else if (T1 > Hi) {
        T1 = Hi;
        T0 = Hi - span;
    }
}

// --- the ranges ----------------------------------------------------------------------------

void TTimePlot::SetTimeRange(double Min, double Max) {
    // A range set from outside (scale setters, "Werte löschen") is the new live page; the pages
    // held back meanwhile stay with the caller's PendingShift, as at the end of a zoom.
    Navigated = false;
    Held = Advance = 0;
    PageTMin = Min;
    PageTMax = Max;
    ApplyView();
}

void TTimePlot::SetValueRange(double Min, double Max) {
    YMin = Min;
    YMax = Max;
    if (Navigated)
        EndNavigation(true);
    else
        ApplyView();
}

void TTimePlot::ShiftTimeRange(double Delta) {
    PageTMin += Delta;
    PageTMax += Delta;
    if (Chart && !Navigated) AxisT.Axis->setRange(PageTMin, PageTMax);
}

double TTimePlot::TimeMin() const {
    return Chart ? AxisT.Axis->min() : Navigated ? ViewT0 : PageTMin;
}
double TTimePlot::TimeMax() const {
    return Chart ? AxisT.Axis->max() : Navigated ? ViewT1 : PageTMax;
}
double TTimePlot::ValueMin() const {
    return Chart ? AxisY.Axis->min() : Navigated ? ViewY0 : YMin;
}
double TTimePlot::ValueMax() const {
    return Chart ? AxisY.Axis->max() : Navigated ? ViewY1 : YMax;
}

double TTimePlot::RecordingMin() const {
    double lo = PageTMin;
    for (const Curve& c : Curves)
        if (!c.Store.empty()) lo = std::min(lo, c.Store.FirstTime());
    return lo;
}

double TTimePlot::RecordingMax() const {
    double hi = PageTMax + Held;
    for (const Curve& c : Curves)
        if (!c.Store.empty()) hi = std::max(hi, c.Store[c.Store.size() - 1].x());
    return hi;
}

QAbstractButton* TTimePlot::LiveButton() const {
    return Live;
}

// --- moving the view -----------------------------------------------------------------------

void TTimePlot::ShowView(double T0, double T1, double Y0, double Y1, bool MaySnap) {
    CreateView();
    FitView(T0, T1, RecordingMin(), RecordingMax(), MinSpan);
    // The view already shown (a wheel turn held at an end of the recording) costs nothing.
    const bool same = Navigated && Bar && T0 == ViewT0 && T1 == ViewT1 && Y0 == ViewY0 &&
                      Y1 == ViewY1 && TimeMin() == T0 && TimeMax() == T1;
    ViewT0 = T0;
    ViewT1 = T1;
    ViewY0 = Y0;
    ViewY1 = Y1;
    Navigated = true;
    // The live page's width at the live end (or beyond, where the recording runs ahead of the
    // page) is the live end itself.
    const double page = PageTMax - PageTMin;
    if (MaySnap && !ValueZoomed() && std::abs((T1 - T0) - page) <= Tolerance * page &&
        T1 >= PageTMax + Held - Tolerance * page) {
        EndNavigation(true);
        return;
    }
    if (same) return;
    MakeNavigationWidgets();
    ApplyView();
}

void TTimePlot::PanBy(double Seconds) {
    CreateView();
    ShowView(TimeMin() + Seconds, TimeMax() + Seconds, ValueMin(), ValueMax(), true);
}

void TTimePlot::ZoomTimeAround(double Factor, double T) {
    CreateView();
    const double t0 = TimeMin(), t1 = TimeMax();
    const double f = std::clamp((T - t0) / (t1 - t0), 0.0, 1.0);
    const double span = std::max((t1 - t0) * Factor, MinSpan);
    const double a = T - f * span;
    ShowView(a, a + span, ValueMin(), ValueMax(), true);
}

void TTimePlot::SetView(double T0, double T1) {
    CreateView();
    ShowView(T0, T1, ValueMin(), ValueMax(), true);
}

void TTimePlot::ZoomToRect(const QRect& Rect) {
    CreateView();
    const QRectF plot = Chart->plotArea();
    const QRectF r = Chart->mapFromScene(mapToScene(Rect)).boundingRect().intersected(plot);
    if (r.width() < 1 || r.height() < 1) return;
    const double t0 = TimeMin(), t1 = TimeMax(), y0 = ValueMin(), y1 = ValueMax();
    const auto timeAt = [&](double x) { return t0 + (x - plot.left()) / plot.width() * (t1 - t0); };
    const auto valueAt = [&](double y) {
        return y1 - (y - plot.top()) / plot.height() * (y1 - y0);
    };
    ShowView(timeAt(r.left()), timeAt(r.right()), valueAt(r.bottom()), valueAt(r.top()), false);
}

void TTimePlot::ZoomReset() {
    EndNavigation(true);
}

void TTimePlot::EndNavigation(bool TurnHeld) {
    if (!Navigated) return;
    Navigated = false;
    if (TurnHeld && Held > 0) {
        PageTMin += Held;
        PageTMax += Held;
        Advance += Held;
    }
    Held = 0;
    ApplyView();
}

double TTimePlot::TimeAtX(double X) const {
    CreateView();
    const QRectF plot = Chart->plotArea();
    const double x = Chart->mapFromScene(mapToScene(QPoint(int(std::lround(X)), 0))).x();
    return TimeMin() + (x - plot.left()) / plot.width() * (TimeMax() - TimeMin());
}

QPoint TTimePlot::ViewPosition(double T, double V) const {
    CreateView();
    const QRectF plot = Chart->plotArea();
    const QPointF at(plot.left() + (T - TimeMin()) * (plot.width() / (TimeMax() - TimeMin())),
                     plot.bottom() -
                         (V - ValueMin()) * (plot.height() / (ValueMax() - ValueMin())));
    return mapFromScene(Chart->mapToScene(at));
}

// --- putting it on screen ------------------------------------------------------------------

void TTimePlot::ApplyView() {
    if (!Chart) return; // MakeView applies the state
    // A series lays out its path at every change of the axes and again when it gets its new
    // points; emptied first, only the second costs.
    for (Curve& c : Curves) {
        if (c.Series) c.Series->clear();
        c.Handed = std::size_t(-1);
    }
    Batching = true; // one rebuild for both axes and the layout
    ApplyAxes();
    // Room for the scroll bar and "Live" below the time axis's labels.
    QMargins m = Chart->margins();
    const int bottom = DefaultMargin + (Navigated ? BarHeight() : 0);
    if (m.bottom() != bottom) {
        m.setBottom(bottom);
        Chart->setMargins(m);
    }
    // Laid out now, not when the event loop comes round: the marks and the plot's width that
    // the next step (a wheel turn round the mouse) and the reduction rely on are the new ones.
    if (Chart->layout()) Chart->layout()->activate();
    Batching = false;
    Rebuild();
    PlaceNavigation();
}

void TTimePlot::ApplyAxes() {
    // At the live end a fixed count of marks over the page, as set; while looking back the
    // marks sit on the multiples of a round step, so that a moved or zoomed axis reads 12.5,
    // 13.0, 13.5 and not 12.37, 12.87. The axis lays out its marks at every change, so the
    // range and the step change in the order that never asks for more marks than either view
    // needs (a step of 0.2 ms over a minute would be 300 000 labels).
    const auto set = [](QValueAxis* a, double Lo, double Hi, bool Round, int Intervals) {
        if (!Round) {
            if (a->tickType() != QValueAxis::TicksFixed) a->setTickType(QValueAxis::TicksFixed);
            a->setRange(Lo, Hi);
            return;
        }
        // The marks sit on the multiples of the step, so the anchor is zero and stays: a new
        // anchor at every move would have the whole chart laid out once more.
        const double step = NiceStep(Hi - Lo, Intervals);
        if (a->tickAnchor() != 0) a->setTickAnchor(0);
        if (a->tickType() == QValueAxis::TicksDynamic && step < a->tickInterval()) {
            a->setRange(Lo, Hi);
            a->setTickInterval(step);
        } else {
            a->setTickInterval(step);
            a->setRange(Lo, Hi);
        }
        a->setTickType(QValueAxis::TicksDynamic);
    };
    if (Navigated) {
        set(AxisT.Axis, ViewT0, ViewT1, true, TIntervals);
        set(AxisY.Axis, ViewY0, ViewY1, ValueZoomed(), YIntervals);
    } else {
        set(AxisT.Axis, PageTMin, PageTMax, false, TIntervals);
        set(AxisY.Axis, YMin, YMax, false, YIntervals);
    }
}

int TTimePlot::BarHeight() const {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return Live ? std::max(bar, Live->sizeHint().height()) : bar;
}

void TTimePlot::MakeNavigationWidgets() {
    if (Bar) return;
    Bar = new QScrollBar(Qt::Horizontal, viewport());
    Bar->setCursor(Qt::ArrowCursor);
    Bar->hide();
    connect(Bar, &QScrollBar::valueChanged, this, [this](int V) {
        if (SyncingBar || !Navigated) return;
        const double lo = RecordingMin(), span = ViewT1 - ViewT0;
        const double room = RecordingMax() - lo - span;
        if (room <= 0 || Bar->maximum() <= 0) return;
        const double t0 = lo + room * V / Bar->maximum();
        // The live end is reached when the slider is let go, not while it is dragged: the bar
        // would vanish under the mouse.
        ShowView(t0, t0 + span, ViewY0, ViewY1, !Bar->isSliderDown());
    });
    connect(Bar, &QScrollBar::sliderReleased, this, [this] {
        if (Navigated) ShowView(ViewT0, ViewT1, ViewY0, ViewY1, true);
    });
    Live = new QToolButton(viewport());
    Live->setText(QStringLiteral("Live"));
    Live->setToolTip(QStringLiteral("Zurück zur laufenden Aufzeichnung"));
    Live->setFocusPolicy(Qt::NoFocus);
    Live->setCursor(Qt::ArrowCursor);
    QFont f = Live->font();
    f.setPixelSize(11);
    Live->setFont(f);
    Live->hide();
    connect(Live, &QToolButton::clicked, this, [this] { ZoomReset(); });
}

void TTimePlot::PlaceNavigation() {
    if (!Chart || !Bar) return;
    const QRect vp = viewport()->rect();
    // The button sits at the bar's right end, below the plot: over the plot it would hide the
    // newest end of the curves, which is where the eye goes after "Live".
    const int strip = BarHeight();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    Live->adjustSize();
    const int liveW = Live->width();
    Live->setGeometry(vp.width() - liveW, vp.height() - strip, liveW, strip);
    Bar->setGeometry(0, vp.height() - bar, std::max(0, vp.width() - liveW - 2), bar);
    Bar->setVisible(Navigated);
    Live->setVisible(Navigated);
    if (Navigated) SyncScrollBar();
}

void TTimePlot::SyncScrollBar() {
    if (!Bar || Bar->isSliderDown()) return;
    // One view is BarUnitsPerView units, so the bar's handle is as wide as the view's share of
    // the recording and a click beside it moves one view.
    const double lo = RecordingMin(), span = ViewT1 - ViewT0;
    const double room = RecordingMax() - lo - span;
    const int max =
        room > 0 ? int(std::min(MaxBarUnits, std::ceil(room / span * BarUnitsPerView))) : 0;
    SyncingBar = true;
    Bar->setRange(0, max);
    Bar->setPageStep(BarUnitsPerView);
    Bar->setSingleStep(BarUnitsPerView / 10);
    Bar->setValue(max > 0 ? int(std::lround((ViewT0 - lo) / room * max)) : 0);
    SyncingBar = false;
}

// --- the mouse -----------------------------------------------------------------------------

void TTimePlot::wheelEvent(QWheelEvent* e) {
    const QPoint a = e->angleDelta();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // Shift+wheel may come as a horizontal turn (some systems swap it); a plain vertical turn
    // belongs to the sheet the chart sits on.
    const int d = a.y() != 0 ? a.y() : a.x();
    if (d == 0 || (!ctrl && !shift && a.x() == 0)) {
        QChartView::wheelEvent(e);
        return;
    }
    const double notches = d / 120.0;
    if (ctrl) {
        const double x = e->position().x(), t = TimeAtX(x);
        ZoomTimeAround(std::pow(WheelZoom, notches), t);
        // Labels of another length may have moved the plot's right edge: the time under the
        // mouse is put back under it.
        for (int i = 0; i < 2 && Navigated; ++i) {
            const double drift = TimeAtX(x) - t;
            if (std::abs(drift) <= 1e-7 * (TimeMax() - TimeMin())) break; // rounding only
            const double t0 = TimeMin(), t1 = TimeMax();
            ShowView(t0 - drift, t1 - drift, ValueMin(), ValueMax(), true);
            if (TimeMin() == t0 && TimeMax() == t1) break; // held at an end of the recording
        }
    } else
        PanBy(-notches * WheelPan * (TimeMax() - TimeMin()));
    e->accept();
}

void TTimePlot::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton) {
        CreateView();
        Panning = true;
        PanOrigin = e->position().toPoint();
        PanT0 = TimeMin();
        PanSpan = TimeMax() - TimeMin();
        viewport()->setCursor(Qt::ClosedHandCursor);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        QChartView::mousePressEvent(e);
        return;
    }
    Origin = e->position().toPoint();
    Dragging = true;
    if (!Band) Band = new QRubberBand(QRubberBand::Rectangle, viewport());
    Band->setGeometry(QRect(Origin, QSize()));
    Band->show();
    e->accept();
}

void TTimePlot::mouseMoveEvent(QMouseEvent* e) {
    if (Panning) {
        const int dx = e->position().toPoint().x() - PanOrigin.x();
        const double w = std::max(1.0, Chart->plotArea().width());
        if (dx != 0 || Navigated) {
            const double t0 = PanT0 - dx / w * PanSpan;
            ShowView(t0, t0 + PanSpan, ValueMin(), ValueMax(), false);
        }
        e->accept();
        return;
    }
    if (!Dragging) {
        QChartView::mouseMoveEvent(e);
        return;
    }
    Band->setGeometry(QRect(Origin, e->position().toPoint()).normalized());
    e->accept();
}

void TTimePlot::mouseReleaseEvent(QMouseEvent* e) {
    if (Panning && e->button() == Qt::MiddleButton) {
        Panning = false;
        viewport()->unsetCursor();
        if (Navigated) ShowView(ViewT0, ViewT1, ViewY0, ViewY1, true);
        e->accept();
        return;
    }
    if (!Dragging || e->button() != Qt::LeftButton) {
        QChartView::mouseReleaseEvent(e);
        return;
    }
    Dragging = false;
    Band->hide();
    const QPoint end = e->position().toPoint();
    if (end.x() < Origin.x())
        ZoomReset();
    else if (end.x() - Origin.x() > 2 && std::abs(end.y() - Origin.y()) > 2)
        ZoomToRect(QRect(Origin, end).normalized());
    e->accept();
}

void TTimePlot::mouseDoubleClickEvent(QMouseEvent* e) {
    ZoomReset();
    e->accept();
}

void TTimePlot::resizeEvent(QResizeEvent* e) {
    QChartView::resizeEvent(e);
    PlaceNavigation();
}
