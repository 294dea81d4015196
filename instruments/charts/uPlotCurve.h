#pragma once
// One curve of a time chart, drawn by an item of our own in the chart's scene.
//
// A Qt Charts line series lays out its whole path again (a stroke for its hit shape, a
// rectangle per marker) whenever it gets a point, and then has the view repaint everything
// the path covers. A chart that receives a few samples every refresh thus pays for the whole
// page each time. This item draws the same picture: the same lines between the same points
// with the series' pen, the same marker images, clipped to the plot in the same way, placed
// like a series (at the plot's top left corner, above the grid and the axes). But when new
// points arrive it repaints only the part of the plot that the changed end of the curve
// covers, and paints only the segments inside the region being repainted.

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class TPlotCurve : public QGraphicsItem {
public:
    // The place Qt Charts gives its series: above the plot background, grid and axes.
    static constexpr qreal SeriesZ = 4;

    explicit TPlotCurve(QGraphicsItem* Parent);

    // The plot: its place in the chart and the ranges its edges stand for.
    void SetPlot(const QRectF& Area, double T0, double T1, double Y0, double Y1);
    // The points to draw (time, value) in time order; a point without a value (NaN) breaks
    // the line and gets no marker. Repaints what changed against the points drawn so far.
    void SetPoints(const QList<QPointF>& Points) { SetPointsFrom(Points, 0); }
    // The same, when the points before From are known to be those drawn already.
    void SetPointsFrom(const QList<QPointF>& Points, qsizetype From);
    const QList<QPointF>& Points() const { return Data; }

    void SetPen(const QPen& Pen);
    const QPen& Pen() const { return LinePen; }
    // A null image draws no markers.
    void SetMarker(const QImage& Marker);
    const QImage& Marker() const { return MarkerImage; }

    QRectF boundingRect() const override;
    void paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget* Widget) override;

private:
    // Plot coordinates of Data[i].
    QPointF Map(const QPointF& P) const;
    // Maps the points From.. anew.
    void MapFrom(qsizetype From);
    // What drawing the points From.. (and the segment leading to From) covers, in item
    // coordinates.
    QRectF TailRect(const QList<QPointF>& Pixels, qsizetype From) const;
    qreal Reach() const;
    // What paint() clips to, in item coordinates.
    QRectF ClipRect() const;

    QList<QPointF> Data;
    QList<QPointF> Pixels;  // Data mapped onto the plot
    QList<QLineF> Segments; // paint()'s lines, kept for their memory
    QSizeF Size;
    double T0 = 0, T1 = 1, Y0 = 0, Y1 = 1;
    bool Mapped = false;   // the range is usable (not empty)
    bool Ascending = true; // the points' times ascend (paint() may halve)
    QPen LinePen;
    QImage MarkerImage;
};
