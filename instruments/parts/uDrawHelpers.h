#pragma once
// Small drawing routines the instruments share: text measurement, darker shades, and an
// area-averaging resize for button pictures.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <cstdint>

// The off-screen image whose metrics every text measurement uses. Created once at start-up by
// DrawHelpersInit, before any instrument exists; nothing is ever drawn from it.
extern QImage* MeasureBitmap;
void DrawHelpersInit();

// Width in pixels of Text drawn in Font (0 for an empty text).
int TextWidthOf(const QString& Text, const QFont& Font);
// Height in pixels of one caption line in Font (the height of "Qg").
int TextHeightOf(const QFont& Font);

// Colour ($00BBGGRR) with red, green and blue each scaled by Factor, truncated toward zero.
// Factors outside [0, 1) return the colour unchanged; the result has the high byte cleared.
std::int32_t DarkenColor(std::int32_t Color, double Factor);

// Resizes Source into Dest at Dest's current size: every destination pixel is the
// area-weighted average of the source pixels it covers (rounded half to even). Meant for small
// pictures resized once. An empty source or destination leaves Dest unchanged.
void ResampleBitmap(const QImage& Source, QImage& Dest);

// A pixmap of Image in which every pixel of colour Key (alpha ignored) is fully transparent.
QPixmap WithTransparentColor(const QImage& Image, const QColor& Key);
