/*
 * Implements a brush-and-pen rectangle widget that repaints on every setter and can act as a
 * button. Also converts between the settings file's TFontSpec and QFont, including which font
 * dialog choices overwrite the stored font.
 */
#include "instruments/parts/uMXParts.h"

#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXControls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

TMXShape::TMXShape(QWidget* Parent) : QWidget(Parent) {}

void TMXShape::SetBrushColor(std::int32_t C) {
    Brush = C;
    update();
}

void TMXShape::SetPenColor(std::int32_t C) {
    Pen = C;
    update();
}

void TMXShape::SetPenWidth(int W) {
    PenW = W;
    update();
}

void TMXShape::SetPenVisible(bool V) {
    PenOn = V;
    update();
}

void TMXShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p);
}

QRect TMXShape::BrushOnlyRect() const {
    if (!PenOn) return rect();
    const int w = std::max(1, PenW);
    // Inset by the pen's full width: a 40 x 20 shape with pen 3 leaves a 34 x 14 rectangle at (3,
    // 3).
    return rect().adjusted(w, w, -w, -w);
}

void TMXShape::Paint(QPainter& p) const {
    const QRectF r(rect());
    p.fillRect(r, ColorFromBGR(Brush));
    if (!PenOn) return;
    // A width of 0 still draws a one-pixel line, as a thin pen does.
    const int w = std::max(1, PenW);
    const qreal half = w / 2.0;
    // The pen's centre line lies half a width inside, so the stroke ends exactly at the bounds.
    // Width 4 on a 40-pixel side strokes 0 to 4 and 36 to 40.
    const QRectF inner = r.adjusted(half, half, -half, -half);
    // A 3-pixel-wide shape with pen 4 gives an inner width of -1.
    if (inner.width() < 0 || inner.height() < 0) {
        // The pen is wider than the shape: all of it is pen.
        p.fillRect(r, ColorFromBGR(Pen));
        return;
    }
    QPen pen(ColorFromBGR(Pen), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(inner);
}

void TMXShape::mousePressEvent(QMouseEvent* e) {
    // Ignoring the press passes it to the parent widget.
    if (Clickable)
        e->accept();
    else
        e->ignore();
}

void TMXShape::mouseReleaseEvent(QMouseEvent* e) {
    if (!Clickable) {
        e->ignore();
        return;
    }
    e->accept();
    // Only a left button released inside the shape counts as a click; dragging off before release
    // cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit Clicked();
}

QFont FontFromSpec(const TFontSpec& Spec) {
    QFont f = QApplication::font();
    if (!Spec.Name.isEmpty() && Spec.Name != QLatin1String("default")) f.setFamily(Spec.Name);
    if (Spec.Size > 0) f.setPointSize(Limits::FontSize.Clamp(Spec.Size));
    f.setBold(Spec.Bold);
    f.setItalic(Spec.Italic);
    f.setUnderline(Spec.Underline);
    f.setStrikeOut(Spec.StrikeOut);
    return f;
}

TFontSpec SpecFromFont(const QFont& Font, std::int32_t Color) {
    TFontSpec s;
    s.Name = Font.family();
    // Pixel sizes become points at 96 per inch, so 16 px gives 12 pt. With neither size positive,
    // Size keeps TFontSpec's default.
    if (Font.pointSize() > 0)
        s.Size = Font.pointSize();
    else if (Font.pixelSize() > 0)
        s.Size = int(std::lround(Font.pixelSize() * 72.0 / 96.0));
    s.Color = Color;
    s.Bold = Font.bold();
    s.Italic = Font.italic();
    s.Underline = Font.underline();
    s.StrikeOut = Font.strikeOut();
    return s;
}

TFontSpec FontDialogChoice(const TFontSpec& Initial, const QFont& Shown, const QFont& Chosen) {
    TFontSpec r = SpecFromFont(Chosen, Initial.Color);
    // Compared with what the dialog showed, not with Initial, so a substitute that comes back
    // unchanged keeps the stored name.
    if (Chosen.family() == Shown.family()) r.Name = Initial.Name;
    if (Chosen.pointSize() == Shown.pointSize()) r.Size = Initial.Size;
    // Likewise the style: a substitute may not have the stored weight or slant.
    if (Chosen.bold() == Shown.bold()) r.Bold = Initial.Bold;
    if (Chosen.italic() == Shown.italic()) r.Italic = Initial.Italic;
    if (Chosen.underline() == Shown.underline()) r.Underline = Initial.Underline;
    if (Chosen.strikeOut() == Shown.strikeOut()) r.StrikeOut = Initial.StrikeOut;
    r.Size = Limits::FontSize.Clamp(r.Size);
    return r;
}

std::int32_t PaintedFontColor(std::int32_t Color) {
    // Only exactly $20000000 becomes black; any other value is painted as given.
    return Color == 0x20000000 ? 0x00000000 : Color;
}
