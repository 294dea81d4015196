#pragma once
// The XY chart's drawing: up to four trails of points (Y over X), each in its colour, optionally
// fading from the newest point to the oldest, on fixed axes or on axes that follow the points.

#include "instruments/model/uXYTrail.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>

class TXYPlot : public QWidget {
    Q_OBJECT
public:
    static constexpr int Pairs = 4;
    // Steps of the fading: the trail is drawn as this many polylines, older ones paler.
    static constexpr int FadeSteps = 8;

    explicit TXYPlot(QWidget* Parent = nullptr);

    std::array<TXYTrail, Pairs> Trails;
    std::array<std::int32_t, Pairs> Colors{0x001C46F0, 0x00926221, 0x000F8815, 0x004E34A7};
    std::array<bool, Pairs> Shown{true, false, false, false};
    bool Fade = false;
    bool AutoAxes = true;
    double XMin = 0, XMax = 10, YMin = 0, YMax = 10;
    std::int32_t Background = 0x00FFFFFF;
    std::int32_t GridColor = 0x00D0D0D0;
    int Intervals = 5;

    struct TRange {
        double X0, X1, Y0, Y1;
    };
    // The axes drawn: the fixed ones, or the points' extent over the shown trails with a
    // twentieth of room on each side (a span of 0 becomes 1 around the value).
    TRange Ranges() const;
    // Where the trails go inside a widget of size S: room for the numbers left and below.
    static QRect PlotArea(const QSize& S);

    // The whole picture at the widget's size, or into Img at its size.
    QImage Render() const;
    void Render(QImage& Img) const;
    // One trail into Area of Img (32 bits a pixel), oldest point first, each point joined to the
    // one before by a line one pixel wide; points that fall on the pixel of the one before are
    // skipped. Fading mixes the older steps' colour with Under. The newest point gets a dot.
    static void DrawTrail(QImage& Img, const QRect& Area, const TXYTrail& Trail, const TRange& R,
                          const QColor& Color, bool Fade, const QColor& Under);

protected:
    void paintEvent(QPaintEvent*) override;
};
