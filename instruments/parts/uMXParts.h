#pragma once
// Small pieces the instruments and the property panel share: a self-painting rectangle shape
// and the conversion between the settings file's font description and a Qt font.

#include "project/uFileLoader.h"

#include <QFont>
#include <QWidget>

class QPainter;

#include <cstdint>

// A rectangle with a brush and a pen, the pen drawn fully inside the bounds with mitred corners.
// Colours are $00BBGGRR values.
class TMXShape : public QWidget {
    Q_OBJECT
public:
    explicit TMXShape(QWidget* Parent = nullptr);

    std::int32_t BrushColor() const { return Brush; }
    void SetBrushColor(std::int32_t C);
    std::int32_t PenColor() const { return Pen; }
    void SetPenColor(std::int32_t C);
    int PenWidth() const { return PenW; }
    void SetPenWidth(int W);
    // Pen style clear: only the brush is painted.
    void SetPenVisible(bool V);

    // A clickable shape takes mouse presses and reports a click; otherwise presses pass through
    // to the widget below.
    void SetClickable(bool C) { Clickable = C; }

    // The shape's picture, in its own coordinates (what paintEvent draws).
    void Paint(QPainter& P) const;
    // The part of the shape that shows only the brush: inside the pen's band.
    QRect BrushOnlyRect() const;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::int32_t Brush = 0x00FFFFFF;
    std::int32_t Pen = 0x00000000;
    int PenW = 1;
    bool PenOn = true;
    bool Clickable = false;
};

// Settings file font -> Qt font. "default" (or an empty name) and a size of 0 take the
// application's default; sizes are points, at most Limits::FontSize. The colour is not part of a
// QFont.
QFont FontFromSpec(const TFontSpec& Spec);
// Qt font and colour -> settings file font.
TFontSpec SpecFromFont(const QFont& Font, std::int32_t Color);
// What OK in the font dialog stores. Shown is the font the dialog offered when it opened, Chosen
// the one it returns. A family, size or style the user did not change keeps the stored one:
// a family missing on this machine is offered as a substitute, which must not replace the name
// in the project. A family the user picks is stored by its family name. The colour stays.
TFontSpec FontDialogChoice(const TFontSpec& Initial, const QFont& Shown, const QFont& Chosen);
// The colour a font colour value is painted in: the toolkit's "default colour" ($20000000) and
// the other system colour values paint black.
std::int32_t PaintedFontColor(std::int32_t Color);
