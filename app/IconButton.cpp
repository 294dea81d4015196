#include "app/IconButton.h"

#include "instruments/parts/uDrawHelpers.h"

#include <QMouseEvent>
#include <QPainter>

const QColor TIconButton::HoverColor(210, 237, 251);
const QColor TIconButton::PressedColor(194, 230, 250);

TIconButton::TIconButton(QWidget* Owner) : QFrame(Owner) {
    setFrameStyle(QFrame::NoFrame);
    setAutoFillBackground(true);
    SavedColor = Color();
    PressColor = Color();
}

QColor TIconButton::Color() const {
    return palette().color(QPalette::Window);
}

void TIconButton::SetColor(const QColor& C) {
    QPalette p = palette();
    p.setColor(QPalette::Window, C);
    setPalette(p);
    update();
}

void TIconButton::SetPicture(const QImage& Img) {
    Picture = Img;
    RebuildBuffer();
    update();
}

void TIconButton::SetAlpha(const QColor& C) {
    Alpha = C;
    // The buffer carries the transparency, so it follows the new colour at once.
    RebuildBuffer();
    update();
}

void TIconButton::RebuildBuffer() {
    const int w = width() - 2, h = height() - 2;
    if (Picture.isNull() || w <= 0 || h <= 0) {
        Buffer = QPixmap();
        return;
    }
    // Nearest-pixel stretching keeps the transparent colour exact; smoothing would blend it
    // into the picture's edges and leave a silver fringe on the hover colour.
    const QImage scaled = Picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Buffer = WithTransparentColor(scaled, Alpha);
}

void TIconButton::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    RebuildBuffer();
}

void TIconButton::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.fillRect(rect(), Color());
        if (!Picture.isNull() && !Buffer.isNull()) p.drawPixmap(1, 1, Buffer);
    }
    QFrame::paintEvent(e); // the lowered bevel while pressed
}

void TIconButton::enterEvent(QEnterEvent* e) {
    QFrame::enterEvent(e);
    // Qt may report an enter twice without a leave between (a window entered under a stale
    // cursor position); saving the hover colour as the normal one would keep the button lit.
    if (!Hovering) SavedColor = Color();
    Hovering = true;
    SetColor(HoverColor);
}

void TIconButton::leaveEvent(QEvent* e) {
    QFrame::leaveEvent(e);
    Hovering = false;
    SetColor(SavedColor);
    PressColor = SavedColor;
}

void TIconButton::mousePressEvent(QMouseEvent* e) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    QFrame::mousePressEvent(e);
    PressColor = Color();
    SetColor(PressedColor);
    e->accept();
}

void TIconButton::mouseReleaseEvent(QMouseEvent* e) {
    setFrameStyle(QFrame::NoFrame);
    SetColor(PressColor);
    QFrame::mouseReleaseEvent(e);
    // A click is a left-button release over the button, after the colour is restored.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    e->accept();
}
