#include "instruments/uMXStringSend.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

// ---------------------------------------------------------------------------------------------
// Send flash
// ---------------------------------------------------------------------------------------------

TAnim::TAnim(QWidget* Host, int AWidth, int AHeight) {
    if (!Host) {
        // Nothing to flash on; a bar without a parent would become a window of its own.
        deleteLater();
        return;
    }
    Bar = new QWidget(Host);
    // The bar only shows; clicks go to the host beneath it.
    Bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bar->setAutoFillBackground(true);
    QPalette p = Bar->palette();
    p.setColor(QPalette::Window, QColor(0, 128, 0));
    Bar->setPalette(p);
    Bar->setGeometry(AWidth / 3, 0, AWidth / 3, AHeight);
    Bar->raise();
    Bar->show();
    // Owned by the bar: when the host takes the bar down, the flash (and its timer) goes too.
    setParent(Bar);

    FlashTimer = new QTimer(this);
    FlashTimer->setInterval(Interval);
    connect(FlashTimer, &QTimer::timeout, this, &TAnim::Tick);
    FlashTimer->start();

    TickCount = 0;
    Step = Bar->width() / 3;
}

TAnim::~TAnim() = default;

void TAnim::Tick() {
    if (!Bar || TickCount >= Ticks) return;
    Bar->move(Bar->x() + Step, Bar->y());
    ++TickCount;
    if (TickCount == Ticks) {
        FlashTimer->stop();
        Bar->hide();
        // Deferred: this runs inside the timer's signal.
        Bar->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------
// Output pictures
// ---------------------------------------------------------------------------------------------

namespace {

// An open tray at the bottom, the device end of the signal.
void DrawTray(QPainter& P) {
    QPen pen(QColor(60, 60, 60), 10, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    P.drawPolyline(
        QPolygonF({QPointF(18, 72), QPointF(18, 104), QPointF(102, 104), QPointF(102, 72)}));
}

// A thick arrow along the vertical centre line, tip at TipY, tail at TailY.
void DrawArrow(QPainter& P, const QColor& C, double TipY, double TailY) {
    const double dir = TailY > TipY ? 1.0 : -1.0; // from tip toward tail
    const double head = 34 * dir;
    QPainterPath path;
    path.moveTo(60, TipY);
    path.lineTo(60 + 32, TipY + head);
    path.lineTo(60 + 13, TipY + head);
    path.lineTo(60 + 13, TailY);
    path.lineTo(60 - 13, TailY);
    path.lineTo(60 - 13, TipY + head);
    path.lineTo(60 - 32, TipY + head);
    path.closeSubpath();
    P.setPen(QPen(C.darker(140), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    P.setBrush(C);
    P.drawPath(path);
}

QImage MakePicture(bool Outgoing) {
    QImage img(PictureSize, PictureSize, QImage::Format_RGB32);
    img.fill(PictureBackground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawTray(p);
    if (Outgoing)
        DrawArrow(p, QColor(40, 160, 60), 8, 92); // leaves the tray upward
    else
        DrawArrow(p, QColor(40, 100, 200), 92, 8); // comes down into the tray
    p.end();
    return img;
}

} // namespace

QImage NamedPicture(const QString& Name) {
    // Drawn on first use and shared afterwards (QImage is implicitly shared).
    if (Name == QLatin1String("ausgang4")) {
        static const QImage out = MakePicture(true);
        return out;
    }
    if (Name == QLatin1String("eingang")) {
        static const QImage in = MakePicture(false);
        return in;
    }
    return QImage();
}
