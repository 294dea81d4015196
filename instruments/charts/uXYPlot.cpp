/*
 * Draws the X-Y chart: each shown trail of value pairs becomes a line over a grid with labelled
 * axes. Render paints the background, grid and labels with a painter and ends it. DrawTrail then
 * writes each shown trail straight into the image's 32-bit pixels and marks the trail's last
 * point. Ranges chooses the axes, either fixed or fitted to the shown trails, and PlotArea places
 * the plot inside fixed margins. paintEvent shows a freshly rendered image each time.
 */
#include "instruments/charts/uXYPlot.h"

#include "instruments/parts/uMXControls.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Margins in pixels: LeftRoom holds the value labels, BottomRoom the x labels, and Pad the top and
// right edges.
constexpr int LeftRoom = 46, BottomRoom = 18, Pad = 6;

// Up to 5 significant digits ('g') with the locale's decimal separator and no group separators,
// e.g. 1234.5678 gives 1234.6.
QString Number(double V) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(V, 'g', 5);
}

// Pixel positions stay well inside what the painter's integers take.
int Pixel(double V) {
    return int(std::clamp(V, -1e6, 1e6));
}

} // namespace

// The image drawn in paintEvent covers the whole widget, so Qt need not clear it first.
TXYPlot::TXYPlot(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TXYPlot::TRange TXYPlot::Ranges() const {
    TRange r{XMin, XMax, YMin, YMax};
    // AutoAxes takes the union of the shown trails' bounds. Hidden trails and trails without
    // bounds are skipped, and with none left the fixed ranges stay.
    if (AutoAxes) {
        bool any = false;
        for (int i = 0; i < Pairs; ++i) {
            double x0, x1, y0, y1;
            if (!Shown[std::size_t(i)] || !Trails[std::size_t(i)].Bounds(x0, x1, y0, y1)) continue;
            if (!any) r = {x0, x1, y0, y1};
            r = {std::min(r.X0, x0), std::max(r.X1, x1), std::min(r.Y0, y0), std::max(r.Y1, y1)};
            any = true;
        }
        if (any) {
            // Widens by a twentieth of the span on each side, e.g. 0..10 becomes -0.5..10.5. A
            // zero span, as from a single point, gets 0.5 on each side instead.
            auto widen = [](double& A, double& B) {
                if (!(B > A)) {
                    A -= 0.5;
                    B += 0.5;
                    return;
                }
                const double m = (B - A) / 20;
                A -= m;
                B += m;
            };
            widen(r.X0, r.X1);
            widen(r.Y0, r.Y1);
        }
    }
    // A positive span is kept so the pixel scales in DrawTrail never divide by zero.
    if (!(r.X1 > r.X0)) r.X1 = r.X0 + 1;
    if (!(r.Y1 > r.Y0)) r.Y1 = r.Y0 + 1;
    return r;
}

// Never smaller than 1 x 1 pixel, however small the widget is.
QRect TXYPlot::PlotArea(const QSize& S) {
    return QRect(LeftRoom, Pad, std::max(1, S.width() - LeftRoom - Pad),
                 std::max(1, S.height() - Pad - BottomRoom));
}

namespace {

// A line of one-pixel width from A to B (Bresenham), pixels outside Img left out.
inline void Segment(QRgb* Bits, int Stride, int W, int H, QPoint A, QPoint B, QRgb C) {
    int x = A.x(), y = A.y();
    const int dx = std::abs(B.x() - x), dy = -std::abs(B.y() - y);
    const int sx = x < B.x() ? 1 : -1, sy = y < B.y() ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // The unsigned casts reject negative coordinates as well as those at or past W or H.
        if (unsigned(x) < unsigned(W) && unsigned(y) < unsigned(H)) Bits[y * Stride + x] = C;
        if (x == B.x() && y == B.y()) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace

void TXYPlot::DrawTrail(QImage& Img, const QRect& Area, const TXYTrail& Trail, const TRange& R,
                        const QColor& Color, bool Fade, const QColor& Under) {
    const std::size_t n = Trail.Size();
    if (n == 0 || Img.depth() != 32) return;
    // Maps data to area-relative pixels as x = left + X*sx and y = bottom - Y*sy, so Y grows
    // upward. E.g. an area 100 wide over X 0..10 gives sx 10, and X 3 lands 30 pixels right of the
    // area's left edge.
    const double sx = Area.width() / (R.X1 - R.X0), sy = Area.height() / (R.Y1 - R.Y0);
    const double left = Area.left() - R.X0 * sx, bottom = Area.bottom() + R.Y0 * sy;
    const TXYPoint* ring = Trail.RingData();
    const std::size_t cap = Trail.GetLength();
    // Straight into the picture's pixels: a painter's call per segment would cost more than
    // the segment. Only the area's pixels are written.
    auto* bits =
        reinterpret_cast<QRgb*>(Img.bits()) + Area.top() * (Img.bytesPerLine() / 4) + Area.left();
    const int stride = int(Img.bytesPerLine() / 4), w = Area.width(), h = Area.height();
    const int steps = Fade ? FadeSteps : 1;
    // The ring is read from RingStart and wraps at its length; the first point seeds last, so the
    // first segment is a single dot.
    std::size_t at = Trail.RingStart();
    QPoint last(Pixel(left + ring[at].X * sx) - Area.left(),
                Pixel(bottom - ring[at].Y * sy) - Area.top());
    for (int s = 0; s < steps; ++s) {
        // Step s covers points n*s/steps up to n*(s+1)/steps, so every point falls in exactly one
        // step, e.g. n 10 over 3 steps gives 0..3, 3..6, 6..10.
        const std::size_t from = n * std::size_t(s) / std::size_t(steps);
        const std::size_t to = n * std::size_t(s + 1) / std::size_t(steps);
        // Older steps paler: the colour mixed with what lies under the trail.
        const double a = Fade ? (40.0 + (215.0 * (s + 1)) / steps) / 255.0 : 1.0;
        // The weight runs from (40 + 215/steps)/255 for the oldest step to exactly 1 for the
        // newest.
        const QRgb c = qRgb(int(Color.red() * a + Under.red() * (1 - a)),
                            int(Color.green() * a + Under.green() * (1 - a)),
                            int(Color.blue() * a + Under.blue() * (1 - a)));
        for (std::size_t i = from; i < to; ++i) {
            const TXYPoint& p = ring[at];
            if (++at == cap) at = 0;
            const QPoint q(Pixel(left + p.X * sx) - Area.left(),
                           Pixel(bottom - p.Y * sy) - Area.top());
            // Repeated pixels are skipped, but the first point is always drawn, so a one-point
            // trail still shows.
            if (q == last && i > 0) continue;
            Segment(bits, stride, w, h, last, q, c);
            last = q;
        }
    }
    QPainter P(&Img);
    P.setClipRect(Area);
    // A 5 x 5 square centred on the last point marks where the trail ends; the clip keeps it
    // inside the plot area.
    P.fillRect(QRect(last + Area.topLeft() - QPoint(2, 2), QSize(5, 5)), Color);
}

void TXYPlot::Render(QImage& Img) const {
    QPainter P(&Img);
    P.setFont(font());
    const QSize S = Img.size();
    P.fillRect(QRect(QPoint(0, 0), S), ColorFromBGR(Background));
    const QRect a = PlotArea(S);
    const TRange r = Ranges();
    const QColor grid = ColorFromBGR(GridColor);
    // At least one interval, giving k+1 grid lines each way, each labelled with the value at its
    // place.
    const int k = std::max(1, Intervals);
    const QFontMetrics fm(P.font());
    for (int i = 0; i <= k; ++i) {
        const int x = a.left() + (a.width() * i) / k, y = a.bottom() - (a.height() * i) / k;
        P.setPen(grid);
        P.drawLine(x, a.top(), x, a.bottom());
        P.drawLine(a.left(), y, a.right(), y);
        P.setPen(Qt::black);
        const QString tx = Number(r.X0 + (r.X1 - r.X0) * i / k);
        const QString ty = Number(r.Y0 + (r.Y1 - r.Y0) * i / k);
        P.drawText(QRect(x - 30, a.bottom() + 2, 60, BottomRoom - 2),
                   Qt::AlignHCenter | Qt::AlignTop, tx);
        P.drawText(QRect(0, y - fm.height() / 2, LeftRoom - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, ty);
    }
    // The painter must end before the trails, which write the pixels directly and open their own
    // painter.
    P.end();
    for (int i = 0; i < Pairs; ++i)
        if (Shown[std::size_t(i)])
            DrawTrail(Img, a, Trails[std::size_t(i)], r, ColorFromBGR(Colors[std::size_t(i)]), Fade,
                      ColorFromBGR(Background));
}

QImage TXYPlot::Render() const {
    // At least 1 x 1 and 32-bit, which DrawTrail requires before it draws anything.
    QImage img(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    Render(img);
    return img;
}

void TXYPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Render());
}
