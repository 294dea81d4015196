#include "instruments/charts/uPlotCurve.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The same point, NaN included (a gap stays a gap).
bool Same(const QPointF& A, const QPointF& B) {
    return std::memcmp(&A, &B, sizeof(QPointF)) == 0;
}
} // namespace

TPlotCurve::TPlotCurve(QGraphicsItem* Parent) : QGraphicsItem(Parent) {
    setZValue(SeriesZ);
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed rectangle tells paint() which segments to draw.
    setFlag(ItemUsesExtendedStyleOption);
}

QRectF TPlotCurve::boundingRect() const {
    // paint() clips to the plot grown by less than a pixel on each side.
    return QRectF(QPointF(0, 0), Size).adjusted(-1, -1, 1, 1);
}

qreal TPlotCurve::Reach() const {
    // How far a point's drawing reaches around it: the pen, the marker, and the pixel a
    // rasterised end may round into.
    const qreal pen = std::max<qreal>(1, LinePen.widthF());
    return pen + std::max(MarkerImage.width(), MarkerImage.height()) + 2;
}

QPointF TPlotCurve::Map(const QPointF& P) const {
    // The mapping of a Qt Charts series onto its plot, term for term, so that both land on
    // the same pixels.
    const double dx = Size.width() / (T1 - T0);
    const double dy = Size.height() / (Y1 - Y0);
    return QPointF((P.x() - T0) * dx, Size.height() - (P.y() - Y0) * dy);
}

void TPlotCurve::MapFrom(qsizetype From) {
    if (!Mapped) {
        Pixels.clear();
        return;
    }
    if (!Ascending) From = 0; // looked at whole again below
    From = std::min(From, Pixels.size());
    Pixels.resize(From); // keeps the capacity: a refresh adds a few points
    for (qsizetype i = From; i < Data.size(); ++i)
        Pixels.append(Map(Data[i]));
    const auto byX = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
    Ascending =
        std::is_sorted(Pixels.cbegin() + std::max<qsizetype>(0, From - 1), Pixels.cend(), byX);
}

void TPlotCurve::SetPlot(const QRectF& Area, double A, double B, double C, double D) {
    if (pos() == Area.topLeft() && Size == Area.size() && T0 == A && T1 == B && Y0 == C && Y1 == D)
        return;
    if (Size != Area.size()) prepareGeometryChange();
    setPos(Area.topLeft());
    Size = Area.size();
    T0 = A;
    T1 = B;
    Y0 = C;
    Y1 = D;
    Mapped = !qFuzzyIsNull(T1 - T0) && !qFuzzyIsNull(Y1 - Y0);
    Ascending = false; // all of it mapped anew
    MapFrom(0);
    update();
}

QRectF TPlotCurve::TailRect(const QList<QPointF>& P, qsizetype From) const {
    // The segment into From starts at the point before it.
    From = std::max<qsizetype>(0, From - 1);
    if (From >= P.size()) return {};
    double x0 = P[From].x(), x1 = x0, y0 = 0, y1 = 0;
    bool anyY = false, gap = false;
    for (qsizetype i = From; i < P.size(); ++i) {
        const QPointF& p = P[i];
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        if (std::isnan(p.y())) {
            gap = true;
            continue;
        }
        if (!anyY) {
            y0 = y1 = p.y();
            anyY = true;
        }
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    if (gap || !anyY) { // the whole height, to be safe
        y0 = 0;
        y1 = Size.height();
    }
    const qreal r = Reach();
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized().adjusted(-r, -r, r, r);
}

void TPlotCurve::SetPointsFrom(const QList<QPointF>& Points, qsizetype From) {
    // The points drawn so far that stay as they are: usually all but the last few, since a
    // refresh only adds to the end of the curve.
    const qsizetype n = std::min(Points.size(), Data.size());
    qsizetype same = std::clamp<qsizetype>(From, 0, n);
    while (same < n && Same(Points[same], Data[same]))
        ++same;
    if (same == Points.size() && same == Data.size()) return;
    const QRectF before = Mapped ? TailRect(Pixels, same) : QRectF();
    Data.resize(same);
    Data.append(Points.sliced(same));
    MapFrom(same);
    const QRectF after = Mapped ? TailRect(Pixels, same) : QRectF();
    // Nothing is drawn outside the clip. The view grows every repainted rectangle by two
    // pixels (for antialiased edges), which would reach the axes' labels along the plot's
    // edges and have their text laid out again: the rectangle asked for stays that far inside.
    const QRectF dirty = (before | after) & ClipRect().adjusted(2, 2, -2, -2);
    if (!dirty.isEmpty()) update(dirty);
}

void TPlotCurve::SetPen(const QPen& Pen) {
    if (Pen == LinePen) return;
    LinePen = Pen;
    update();
}

void TPlotCurve::SetMarker(const QImage& Marker) {
    if (Marker == MarkerImage) return;
    MarkerImage = Marker;
    update();
}

QRectF TPlotCurve::ClipRect() const {
    // The plot, grown by the part of a pixel that lines along its edges need, never into the
    // axes (as a series clips itself).
    QRectF clip(QPointF(0, 0), Size);
    const qreal x1 = pos().x() - int(pos().x());
    const qreal y1 = pos().y() - int(pos().y());
    const qreal x2 = (clip.width() + 0.5) - int(clip.width() + 0.5);
    const qreal y2 = (clip.height() + 0.5) - int(clip.height() + 0.5);
    clip.adjust(-x1, -y1, std::max(x1, x2), std::max(y1, y2));
    return clip;
}

void TPlotCurve::paint(QPainter* Painter, const QStyleOptionGraphicsItem* Option, QWidget*) {
    if (Pixels.isEmpty()) return;
    const QRectF clip = ClipRect();

    // Only what lies in the repainted region: the times ascend, so the points there are found
    // by halving. Segments and markers outside it would leave no pixel.
    qsizetype from = 0, to = Pixels.size(); // the points with x in the region
    const QRectF exposed = Option ? Option->exposedRect : boundingRect();
    if (Ascending) {
        const qreal r = Reach();
        const qreal lo = exposed.left() - r, hi = exposed.right() + r;
        const auto byX = [](const QPointF& p, qreal x) { return p.x() < x; };
        from = std::lower_bound(Pixels.cbegin(), Pixels.cend(), lo, byX) - Pixels.cbegin();
        to = std::upper_bound(Pixels.cbegin(), Pixels.cend(), hi,
                              [](qreal x, const QPointF& p) { return x < p.x(); }) -
             Pixels.cbegin();
    }

    Painter->save();
    Painter->setPen(LinePen);
    Painter->setClipRect(clip);
    // A segment is in the region when it ends at or after its left edge and starts at or
    // before its right edge.
    // One call for all of them: the same lines, without a painter call per segment.
    const QList<QPointF>& px = Pixels;
    const qsizetype last = std::min(px.size() - 1, to);
    Segments.clear();
    for (qsizetype i = std::max<qsizetype>(1, from); i <= last; ++i)
        Segments.append(QLineF(px[i - 1], px[i]));
    if (!Segments.isEmpty()) Painter->drawLines(Segments.constData(), int(Segments.size()));
    if (!MarkerImage.isNull()) {
        // The marker's corner is the point less half its (whole) size, as a series places it.
        const int hw = MarkerImage.width() / 2, hh = MarkerImage.height() / 2;
        for (qsizetype i = from; i < to; ++i) {
            const QPointF& p = px[i];
            if (std::isnan(p.y())) continue; // a gap has no marker
            Painter->drawImage(QPointF(p.x() - hw, p.y() - hh), MarkerImage);
        }
    }
    Painter->restore();
}
