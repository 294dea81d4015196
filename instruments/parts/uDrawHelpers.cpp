#include "instruments/parts/uDrawHelpers.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <vector>

QImage* MeasureBitmap = nullptr;

void DrawHelpersInit() {
    // Lives until the program ends, like every start-up object.
    if (!MeasureBitmap) MeasureBitmap = new QImage(1, 1, QImage::Format_RGB32);
}

namespace {
QFontMetrics MetricsFor(const QFont& Font) {
    // Measuring before start-up would silently use the screen; create the bitmap instead.
    if (!MeasureBitmap) DrawHelpersInit();
    return QFontMetrics(Font, MeasureBitmap);
}
} // namespace

int TextWidthOf(const QString& Text, const QFont& Font) {
    if (Text.isEmpty()) return 0;
    return MetricsFor(Font).horizontalAdvance(Text);
}

int TextHeightOf(const QFont& Font) {
    return MetricsFor(Font).size(Qt::TextSingleLine, QStringLiteral("Qg")).height();
}

std::int32_t DarkenColor(std::int32_t Color, double Factor) {
    // Written so that NaN also counts as "outside" and returns the colour unchanged.
    if (!(Factor >= 0.0 && Factor < 1.0)) return Color;
    const auto v = static_cast<std::uint32_t>(Color);
    auto scale = [Factor](std::uint32_t c) {
        return static_cast<std::uint32_t>(static_cast<double>(c & 0xFF) * Factor);
    };
    const std::uint32_t r = scale(v), g = scale(v >> 8), b = scale(v >> 16);
    return static_cast<std::int32_t>(r | (g << 8) | (b << 16));
}

namespace {

// One line of pixels of a 32-bit image, a row or a column, reached directly in memory so the
// pass stays fast for pictures as large as an instrument may be.
struct TLine {
    QRgb* Base;
    qsizetype Step; // pixels from one pixel of the line to the next
    QRgb Get(int i) const { return Base[i * Step]; }
    void Set(int i, QRgb c) const { Base[i * Step] = c; }
};

TLine Row(QImage& Img, int Y) {
    return {reinterpret_cast<QRgb*>(Img.scanLine(Y)), 1};
}

// Area-averages n source pixels onto m destination pixels.
void ResampleLine(const TLine& Src, int n, const TLine& Dst, int m) {
    if (n <= 0 || m <= 0) return;
    for (int i = 0; i < m; ++i)
        Dst.Set(i, qRgb(0, 0, 0));

    const double b = double(n) / double(m);
    double r = 0, g = 0, bl = 0;
    int k = 0;
    auto write = [&] {
        // nearbyint rounds halves to even in the default rounding mode.
        if (k < m)
            Dst.Set(k,
                    qRgb(int(std::nearbyint(r)), int(std::nearbyint(g)), int(std::nearbyint(bl))));
        r = g = bl = 0;
        ++k;
    };
    auto add = [&](QRgb c, double w) {
        r += qRed(c) * w;
        g += qGreen(c) * w;
        bl += qBlue(c) * w;
    };

    int j = 1;
    double c = b, d = 0;
    while (j <= n) {
        if (c >= j) {
            add(Src.Get(j - 1), (j - d) / b);
            if (c - j < 0.000001) {
                write();
                c += b;
            }
            d = j;
            ++j;
        } else {
            add(Src.Get(j - 1), (c - d) / b);
            write();
            d = c;
            c += b;
        }
    }
    // Rounding in c can leave the last edge a hair beyond n; its pixel is still owed.
    if (k < m) write();
}

} // namespace

void ResampleBitmap(const QImage& Source, QImage& Dest) {
    const int sw = Source.width(), sh = Source.height();
    const int dw = Dest.width(), dh = Dest.height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;

    QImage src = Source.convertToFormat(QImage::Format_RGB32);
    if (Dest.format() != QImage::Format_RGB32 && Dest.format() != QImage::Format_ARGB32)
        Dest = Dest.convertToFormat(QImage::Format_RGB32);

    QImage temp(dw, sh, QImage::Format_RGB32);
    for (int y = 0; y < sh; ++y)
        ResampleLine(Row(src, y), sw, Row(temp, y), dw);
    // The columns a few at a time, copied out into contiguous lines and back: walking a whole
    // column of a large picture would touch a new cache line at every pixel.
    constexpr int Block = 16;
    std::vector<QRgb> in(std::size_t(sh) * Block), out(std::size_t(dh) * Block);
    for (int x0 = 0; x0 < dw; x0 += Block) {
        const int nb = std::min(Block, dw - x0);
        for (int y = 0; y < sh; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(temp.constScanLine(y)) + x0;
            for (int i = 0; i < nb; ++i)
                in[std::size_t(i) * sh + y] = line[i];
        }
        for (int i = 0; i < nb; ++i)
            ResampleLine(TLine{&in[std::size_t(i) * sh], 1}, sh,
                         TLine{&out[std::size_t(i) * dh], 1}, dh);
        for (int y = 0; y < dh; ++y) {
            auto* line = reinterpret_cast<QRgb*>(Dest.scanLine(y)) + x0;
            for (int i = 0; i < nb; ++i)
                line[i] = out[std::size_t(i) * dh + y];
        }
    }
}

QPixmap WithTransparentColor(const QImage& Image, const QColor& Key) {
    QImage img = Image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = Key.rgb() & 0x00FFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key) line[x] = 0;
    }
    return QPixmap::fromImage(img);
}
