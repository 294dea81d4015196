#include "instruments/charts/uXYPlot.h"

#include "instruments/parts/uMXControls.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int LeftRoom = 46, BottomRoom = 18, Pad = 6;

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

TXYPlot::TXYPlot(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TXYPlot::TRange TXYPlot::Ranges() const {
    TRange r{XMin, XMax, YMin, YMax};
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
    if (!(r.X1 > r.X0)) r.X1 = r.X0 + 1;
    if (!(r.Y1 > r.Y0)) r.Y1 = r.Y0 + 1;
    return r;
}

QRect TXYPlot::PlotArea(const QSize& S) {
    return QRect(LeftRoom, Pad, std::max(1, S.width() - LeftRoom - Pad),
                 std::max(1, S.height() - Pad - BottomRoom));
}

void TXYPlot::DrawTrail(QPainter& P, const QRect& Area, const TXYTrail& Trail, const TRange& R,
                        const QColor& Color, bool Fade) {
    const std::size_t n = Trail.Size();
    if (n == 0) return;
    const double sx = Area.width() / (R.X1 - R.X0), sy = Area.height() / (R.Y1 - R.Y0);
    const double left = Area.left(), bottom = Area.bottom();
    auto at = [&](std::size_t I) {
        const TXYPoint& p = Trail.At(I);
        return QPoint(Pixel(left + (p.X - R.X0) * sx), Pixel(bottom - (p.Y - R.Y0) * sy));
    };
    static thread_local std::vector<QPoint> line;
    const int steps = Fade ? FadeSteps : 1;
    P.save();
    P.setClipRect(Area);
    P.setRenderHint(QPainter::Antialiasing, false);
    for (int s = 0; s < steps; ++s) {
        // Step s covers its share of the points and starts at the last point of the step before,
        // so the line does not break.
        const std::size_t from = n * std::size_t(s) / std::size_t(steps);
        const std::size_t to = n * std::size_t(s + 1) / std::size_t(steps);
        if (to <= from) continue;
        line.clear();
        QPoint last = at(from > 0 ? from - 1 : from);
        line.push_back(last);
        for (std::size_t i = from; i < to; ++i) {
            const QPoint q = at(i);
            if (q == last) continue;
            line.push_back(q);
            last = q;
        }
        QColor c = Color;
        if (Fade) c.setAlpha(40 + (215 * (s + 1)) / steps);
        P.setPen(QPen(c, 1));
        if (line.size() == 1)
            P.drawPoint(line.front());
        else
            P.drawPolyline(line.data(), int(line.size()));
    }
    const QPoint head = at(n - 1);
    P.fillRect(QRect(head - QPoint(2, 2), QSize(5, 5)), Color);
    P.restore();
}

void TXYPlot::Render(QPainter& P, const QSize& S) const {
    P.fillRect(QRect(QPoint(0, 0), S), ColorFromBGR(Background));
    const QRect a = PlotArea(S);
    const TRange r = Ranges();
    const QColor grid = ColorFromBGR(GridColor);
    const int k = std::max(1, Intervals);
    const QFontMetrics fm(P.font());
    P.setPen(grid);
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
    for (int i = 0; i < Pairs; ++i)
        if (Shown[std::size_t(i)])
            DrawTrail(P, a, Trails[std::size_t(i)], r, ColorFromBGR(Colors[std::size_t(i)]), Fade);
}

QImage TXYPlot::Render() const {
    QImage img(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(font());
    Render(p, img.size());
    return img;
}

void TXYPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Render(p, size());
}
