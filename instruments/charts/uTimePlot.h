#pragma once
// The chart both time charts draw into: a time axis at the bottom, a value axis on the left,
// one line series per curve with 2 x 2 markers, a fixed visible range, and the user's way back
// through the recording:
// - drag a rectangle from left to right to zoom in (both axes);
// - Shift+wheel (or a horizontal wheel) and dragging with the middle button move the time axis,
//   Ctrl+wheel zooms it around the mouse, the scroll bar under the plot moves it over the whole
//   recording;
// - dragging from right to left, a double click or the "Live" button return to the live end.
// At the live end the chart shows its page, which the refresh turns page by page
// (ScrollTimeAxis). Away from it the page goes on turning unseen and the scroll bar and the
// "Live" button are shown; moving to the live end with the page's span returns there too.
//
// Each curve keeps its whole recording in a TPointStore (its older points in the session's file
// while a session records); the curve gets only the per-column
// reduction of the visible range (uChartPoints), clipped to a band round the plot (a value of
// 1e300 or an infinite one is stored as it came but drawn to the band's edge), recomputed when
// the range, the zoom or the plot size changes and extended when points are appended. A chart
// out of view skips the extension and catches up when it is painted.
//
// The curves are drawn by items of our own (uPlotCurve) that look exactly like Qt Charts' line
// series but repaint only the end of the curve that a refresh changed; the series themselves
// can still draw them (SetSeriesDrawing), as the reference for that look.
//
// Axis labels are never elided and use the system's decimal separator without group
// separators; a narrow chart widens its left margin so the value labels fit.
//
// The Qt Charts objects (chart set-up, axes, series) cost about a millisecond per chart to make
// and lay out, so they are made on first use: when the view is first painted (on screen, or by
// render() and grab()), or when something asks for them (Series, the axes, zoom). Until then every
// setting lives in the plain members below and the getters answer from them; CreateView applies
// them.

#include "instruments/model/uChartPager.h"
#include "instruments/model/uChartPoints.h"

#include <QChartView>
#include <QPen>
#include <QStringList>

#include <cstdint>
#include <vector>

class QAbstractButton;
class QChart;
class QLineSeries;
class QRubberBand;
class QScrollBar;
class QToolButton;
class QValueAxis;
class TPlotCurve;
class TTimePlot;

// An axis of the plot as a member that makes the chart on access, so `Plot->AxisT->...` works
// whether or not the plot has been shown.
class TAxisHandle {
public:
    QValueAxis* operator->() const;
    operator QValueAxis*() const { return operator->(); }

private:
    friend class TTimePlot;
    explicit TAxisHandle(TTimePlot* O) : Owner(O) {}
    TTimePlot* Owner;
    QValueAxis* Axis = nullptr;
};

// The scale setters' rule: a minimum at or above the maximum (or a maximum at or below the
// minimum) pushes the other end away and keeps the previous span.
void SetScaleMin(double V, double& Min, double& Max, double& Span);
void SetScaleMax(double V, double& Min, double& Max, double& Span);

// The page-wise scrolling of the time window on each refresh that brought samples. While the
// user looks away from the live end, the pages that would have been turned are added up in
// PendingShift; the return to the live end turns them at once.
void ScrollTimeAxis(class TTimePlot& Plot, double CurrentTime, double TimeSpan,
                    double& PendingShift);

class TTimePlot : public QChartView {
    Q_OBJECT
public:
    TTimePlot(int Curves, QWidget* Parent);
    ~TTimePlot() override;

    int CurveCount() const { return int(Curves.size()); }
    // Makes the chart if it does not exist yet. Null unless the series draw the curves.
    QLineSeries* Series(int i) const;
    // The curves drawn by Qt Charts' line series instead of our own items: the same picture,
    // but every refresh lays out and repaints the whole curve. Before the chart is made only.
    void SetSeriesDrawing(bool On);
    bool SeriesDrawing() const { return UseSeries; }
    // The points a curve is drawn through, the colour it is drawn in (either way of drawing).
    QList<QPointF> DrawnPoints(int Curve) const;
    QColor DrawnColor(int Curve) const;
    const TPointStore& Points(int i) const { return Curves[std::size_t(i)].Store; }

    // Stores a point; the series follows at the next Publish. A curve's first point after a
    // clear hands its older points to the session's pager from then on, if there is one.
    void Append(int Curve, double T, double V) {
        TPointStore& s = Curves[std::size_t(Curve)].Store;
        if (s.empty() && SessionChartPager) UsePager(Curve);
        s.push_back({T, V});
    }
    // The chart's name in the session's file (its name, or its kind).
    void SetPagerName(const QString& Name) { PagerName = Name; }
    // Hands what was appended since the last Publish to the series, one update per series.
    void Publish();
    // Removes every point of every curve.
    void ClearPoints();

    // The visible range (the axes' extent). Setting it ends a zoom.
    void SetTimeRange(double Min, double Max);
    void SetValueRange(double Min, double Max);
    // Moves the page by Delta (the visible time range too, at the live end).
    void ShiftTimeRange(double Delta);
    // The axes as shown now (the range looked at while away from the live end).
    double TimeMin() const;
    double TimeMax() const;
    // The page: the time range shown at the live end. Looking back keeps it; the return to the
    // live end shows it, moved on by the pages held back meanwhile.
    double PageMin() const { return PageTMin; }
    double PageMax() const { return PageTMax; }
    double ValueMin() const;
    double ValueMax() const;

    // Away from the live end (zoomed, moved or scrolled back).
    bool IsZoomed() const { return Navigated; }
    // Zooms into a rectangle of the view (widget pixels), both axes.
    void ZoomToRect(const QRect& Rect);
    // Back to the live end: the page, moved on by the pages held back, and the value range set.
    void ZoomReset();

    // Looking back. Each leaves the live end (PanBy and SetView may return to it, see above) and
    // keeps the view inside the recording and at least MinSpan wide.
    static constexpr double MinSpan = 1e-3;
    // Moves the time axis by Seconds (negative: back).
    void PanBy(double Seconds);
    // Scales the shown time span by Factor (below 1: zoom in), T staying where it is.
    void ZoomTimeAround(double Factor, double T);
    // Shows T0..T1 (the value axis as it is).
    void SetView(double T0, double T1);
    // The time range the recording and the live page cover: what the scroll bar spans.
    double RecordingMin() const;
    double RecordingMax() const;
    // The time at a horizontal position of the view (widget pixels).
    double TimeAtX(double X) const;
    // Where the point (T, V) is drawn in the view (widget pixels).
    QPoint ViewPosition(double T, double V) const;
    QScrollBar* TimeScrollBar() const { return Bar; }
    QAbstractButton* LiveButton() const;

    // For ScrollTimeAxis: the pages held back while away from the live end (the page is turned
    // by them on the return), and the part of them a return has turned since the last call.
    void HoldShift(double Pending) { Held = Pending; }
    double TakeAdvance() {
        const double a = Advance;
        Advance = 0;
        return a;
    }

    // Mark intervals of the time axis and the value axis.
    void SetIntervals(int TimeIntervals, int ValueIntervals);
    int TimeIntervals() const { return TIntervals; }
    int ValueIntervals() const { return YIntervals; }

    // Colours are $00BBGGRR.
    void SetBackgroundColor(std::int32_t C);
    std::int32_t BackgroundColor() const { return Background; }
    void SetPlotColor(std::int32_t C);
    std::int32_t PlotColor() const { return PlotBack; }
    void SetCurveColor(int Curve, std::int32_t C);
    std::int32_t CurveColor(int Curve) const { return Curves[std::size_t(Curve)].Color; }
    void SetCurveVisible(int Curve, bool On);
    bool CurveVisible(int Curve) const;

    // The 2 x 2 point markers (on by default); off, the line alone is drawn.
    void SetMarkers(bool On);
    bool Markers() const { return MarkersOn; }
    // Whether a curve's series draws its markers.
    bool SeriesMarkers(int Curve) const;

    // Off: every point goes to the series as it is (the slow way, kept for comparison).
    void SetReduction(bool On);
    bool Reduction() const { return Reduce; }

    // Number of points a curve is drawn through now.
    int SeriesPointCount(int Curve) const;

    // Whether the Qt chart objects exist; CreateView makes them (once) and applies the state.
    bool HasView() const { return Chart != nullptr; }
    void CreateView() const;

    TAxisHandle AxisT{this};
    TAxisHandle AxisY{this};

protected:
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Curve {
        QLineSeries* Series = nullptr; // when the series draw
        TPlotCurve* Item = nullptr;    // else
        TPointStore Store;
        TColumnReducer Reducer;
        std::int32_t Color = 0;
        bool ColorSet = false; // else the series keeps the theme's colour
        bool Visible = true;
        std::size_t Handed = 0; // points given to the series when not reducing
        // The reduction clipped to the band, as drawn, with where each column's points end
        // in it and the column's last point.
        QList<QPointF> Drawn;
        std::vector<std::pair<qsizetype, QPointF>> Ends;
        bool Gaps = false; // the series has markers switched off at its gaps
    };
    // Recomputes every curve's reduction for the current range and plot width.
    void Rebuild();
    void UsePager(int Curve);
    int PlotColumns() const;
    void HandOver(Curve& C);
    // Brings Drawn up to date from the column at position From on (all of it for 0); returns
    // the index of the first drawn point that may have changed.
    qsizetype BuildDrawn(Curve& C, std::size_t From);
    // Whether any of the chart is inside its window (not scrolled or placed away).
    bool InView() const;
    // Hands over what Publish held back while the chart was out of view.
    void CatchUp() const;
    // The chart follows the default locale (tests and the system may change it).
    void SyncLocale();
    // The value axis's mark texts as Qt Charts writes them, and the left margin they need.
    QStringList ValueLabels() const;
    void FitValueLabels();
    static constexpr int DefaultMargin = 2;
    void MakeView();
    void ApplyCurveColor(Curve& C);
    void ApplyMarker(Curve& C);
    // The pen a curve is drawn with: its colour, else the theme's as a series would get it.
    QPen CurvePen(const Curve& C) const;
    // Puts a curve's item on the plot as it is now.
    void PlaceCurve(Curve& C);

    // Navigation (uChartNavigation.cpp).
    // Puts the view (or the page at the live end) on the axes, with one rebuild.
    void ApplyView();
    // The axes' ranges and marks: a fixed count at the live end, round steps while looking back.
    void ApplyAxes();
    // The scroll bar's place, range and position, and the "Live" button's place.
    void PlaceNavigation();
    void SyncScrollBar();
    void MakeNavigationWidgets();
    // Leaves the live end showing T0..T1 (kept inside the recording) and Y0..Y1; returns to it
    // when allowed and the view is the live page.
    void ShowView(double T0, double T1, double Y0, double Y1, bool MaySnap);
    int BarHeight() const;
    bool ValueZoomed() const { return ViewY0 != YMin || ViewY1 != YMax; }
    void EndNavigation(bool TurnHeld);

    QChart* Chart = nullptr; // null until the view is made

    std::vector<Curve> Curves;
    QString PagerName;
    int TIntervals = 5;
    int YIntervals = 5;
    std::int32_t Background = 0x00F0F0F0;
    std::int32_t PlotBack = 0x00FFFFFF;
    bool Reduce = true;
    bool MarkersOn = true;
    bool UseSeries = false;
    int Columns = 1;
    double PageTMin = 0, PageTMax = 20;
    double YMin = 0, YMax = 10; // the value range set (not the zoomed one)
    QRubberBand* Band = nullptr;
    QPoint Origin;
    bool Dragging = false;
    bool Stale = false; // points arrived while out of view

    bool Navigated = false;
    double ViewT0 = 0, ViewT1 = 20; // the view while navigated
    double ViewY0 = 0, ViewY1 = 10;
    double Held = 0;    // pages held back while navigated
    double Advance = 0; // pages turned by a return, not yet taken by ScrollTimeAxis
    bool Batching = false;
    QScrollBar* Bar = nullptr;
    QToolButton* Live = nullptr;
    bool SyncingBar = false;
    bool Panning = false;
    QPoint PanOrigin;
    double PanT0 = 0, PanSpan = 1;
};
