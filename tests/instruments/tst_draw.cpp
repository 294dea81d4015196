// Drawing helpers, the send flash and the output pictures.
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/uMXStringSend.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

QImage Row(std::initializer_list<QRgb> Pixels) {
    QImage img(int(Pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb c : Pixels)
        img.setPixel(x++, 0, c);
    return img;
}

QImage Blank(int W, int H, QRgb Fill = 0xFF123456) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(Fill);
    return img;
}

// Drops deferred deletions, as the event loop does between two timer ticks.
void FlushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstDraw : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        DrawHelpersInit();
        QVERIFY(MeasureBitmap);
    }

    // --- text measurement ---

    void textMeasurement() {
        QFont f(QStringLiteral("Segoe UI"));
        f.setPixelSize(15);
        QCOMPARE(TextWidthOf(QString(), f), 0);
        const int one = TextWidthOf(QStringLiteral("Temp"), f);
        const int two = TextWidthOf(QStringLiteral("TempTemp"), f);
        QVERIFY(one > 0);
        QVERIFY(two > one);
        QCOMPARE(one, QFontMetrics(f, MeasureBitmap).horizontalAdvance(QStringLiteral("Temp")));

        // One caption line: grows with the font, independent of any text.
        const int h15 = TextHeightOf(f);
        QCOMPARE(h15, QFontMetrics(f, MeasureBitmap).height());
        QFont big = f;
        big.setPixelSize(30);
        QVERIFY(TextHeightOf(big) > h15);
        QVERIFY(TextWidthOf(QStringLiteral("Temp"), big) > one);
    }

    // --- DarkenColor ---

    void darkenColor_data() {
        QTest::addColumn<quint32>("color");
        QTest::addColumn<double>("factor");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("lamp green 0.1") << 0x0007F113u << 0.1 << 0x00001801u;
        QTest::newRow("factor 0 is black") << 0x00FFFFFFu << 0.0 << 0x00000000u;
        QTest::newRow("white half") << 0x00FFFFFFu << 0.5 << 0x007F7F7Fu;
        QTest::newRow("channels apart") << 0x00C86432u << 0.5 << 0x00643219u;
        QTest::newRow("system colour high byte cleared") << 0x80FFFFFFu << 0.5 << 0x007F7F7Fu;
        QTest::newRow("factor 1 unchanged") << 0x80123456u << 1.0 << 0x80123456u;
        QTest::newRow("factor above 1 unchanged") << 0x00102030u << 2.0 << 0x00102030u;
        QTest::newRow("negative unchanged") << 0x00102030u << -0.1 << 0x00102030u;
        QTest::newRow("NaN unchanged") << 0x00102030u << std::nan("") << 0x00102030u;
    }
    void darkenColor() {
        QFETCH(quint32, color);
        QFETCH(double, factor);
        QFETCH(quint32, expected);
        QCOMPARE(quint32(DarkenColor(std::int32_t(color), factor)), expected);
    }

    // --- ResampleBitmap ---

    // One row, n pixels onto m: weights, rounding and both directions.
    void resampleRow_data() {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRgb>>("expected");
        QTest::newRow("black and white to mid grey")
            << Row({0xFF000000, 0xFFFFFFFF}) << 1 << QList<QRgb>{0xFF808080};
        // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2: halves go to the even neighbour.
        QTest::newRow("halves to even")
            << Row({qRgb(0, 1, 2), qRgb(1, 2, 3)}) << 1 << QList<QRgb>{qRgb(0, 2, 2)};
        // 3 onto 2: each destination pixel covers one whole and half a source pixel.
        QTest::newRow("shrink 3 to 2")
            << Row({qRgb(0, 0, 0), qRgb(90, 90, 90), qRgb(180, 180, 180)}) << 2
            << QList<QRgb>{qRgb(30, 30, 30), qRgb(150, 150, 150)};
        // 2 onto 3: the middle pixel straddles both sources.
        QTest::newRow("enlarge 2 to 3")
            << Row({qRgb(0, 30, 60), qRgb(90, 120, 150)}) << 3
            << QList<QRgb>{qRgb(0, 30, 60), qRgb(45, 75, 105), qRgb(90, 120, 150)};
        QTest::newRow("same size copies")
            << Row({qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 8, 9)}) << 3
            << QList<QRgb>{qRgb(1, 2, 3), qRgb(200, 100, 50), qRgb(7, 8, 9)};
        QTest::newRow("one pixel spread")
            << Row({qRgb(10, 20, 30)}) << 4
            << QList<QRgb>{qRgb(10, 20, 30), qRgb(10, 20, 30), qRgb(10, 20, 30), qRgb(10, 20, 30)};
    }
    void resampleRow() {
        QFETCH(QImage, source);
        QFETCH(int, width);
        QFETCH(QList<QRgb>, expected);
        QImage dest = Blank(width, 1);
        ResampleBitmap(source, dest);
        QCOMPARE(dest.size(), QSize(width, 1));
        for (int x = 0; x < width; ++x)
            QCOMPARE(dest.pixel(x, 0), expected[x]);
    }

    // Rows and columns: a 2 x 2 checkerboard averages to one grey pixel, and a vertical
    // gradient survives a horizontal stretch untouched.
    void resampleTwoPasses() {
        QImage board(2, 2, QImage::Format_RGB32);
        board.setPixel(0, 0, qRgb(0, 0, 0));
        board.setPixel(1, 0, qRgb(200, 200, 200));
        board.setPixel(0, 1, qRgb(100, 100, 100));
        board.setPixel(1, 1, qRgb(100, 100, 100));
        QImage one = Blank(1, 1);
        ResampleBitmap(board, one);
        QCOMPARE(one.pixel(0, 0), qRgb(100, 100, 100));

        QImage column(1, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            column.setPixel(0, y, qRgb(10 * y, 20 * y, 30 * y));
        QImage wide = Blank(5, 3);
        ResampleBitmap(column, wide);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(wide.pixel(x, y), column.pixel(0, y));
    }

    // Uneven factors: every pixel written, and a flat picture stays flat (no rounding drift,
    // no black pixel left at the far edge).
    void resampleFlatUneven() {
        const QImage src = Blank(120, 120, qRgb(221, 221, 221));
        for (int side : {7, 26, 25, 33, 119, 250}) {
            QImage dest = Blank(side, side, qRgb(1, 2, 3));
            ResampleBitmap(src, dest);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    QCOMPARE(dest.pixel(x, y), qRgb(221, 221, 221));
        }
    }

    // A picture wider than the column blocks and not a multiple of them: at the same size every
    // pixel stays where it was; halved in height, each pixel is the mean of its two rows.
    void resampleKeepsColumnsApart() {
        QImage src(37, 24, QImage::Format_RGB32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 37; ++x)
                src.setPixel(x, y, qRgb(x * 6, y * 10, (x * 7 + y) % 256));
        QImage same = Blank(37, 24);
        ResampleBitmap(src, same);
        QCOMPARE(same, src);

        QImage half = Blank(37, 12);
        ResampleBitmap(src, half);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 37; ++x) {
                const QRgb a = src.pixel(x, 2 * y), b = src.pixel(x, 2 * y + 1);
                const auto mean = [](int p, int q) { return int(std::nearbyint((p + q) / 2.0)); };
                QCOMPARE(half.pixel(x, y), qRgb(mean(qRed(a), qRed(b)), mean(qGreen(a), qGreen(b)),
                                                mean(qBlue(a), qBlue(b))));
            }
    }

    void resampleEmptyLeavesDestination() {
        // A picture without pixels (a button of width 0) stays without pixels.
        QImage none;
        ResampleBitmap(Row({qRgb(9, 9, 9)}), none);
        QVERIFY(none.isNull());

        QImage dest = Blank(3, 3, qRgb(5, 6, 7));
        ResampleBitmap(QImage(), dest);
        QCOMPARE(dest.pixel(2, 2), qRgb(5, 6, 7));
    }

    // --- TAnim ---

    void flashSteps_data() {
        QTest::addColumn<int>("hostWidth");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("step");
        QTest::newRow("instrument 200") << 200 << 66 << 22;
        QTest::newRow("command strip 125") << 125 << 41 << 13;
    }
    // Driven tick by tick so each position can be checked.
    void flashSteps() {
        QFETCH(int, hostWidth);
        QFETCH(int, barWidth);
        QFETCH(int, step);
        QWidget host;
        host.resize(hostWidth, 50);
        host.show();
        QPointer<TAnim> anim = new TAnim(&host, hostWidth, 6);
        anim->FlashTimer->stop();
        QPointer<QWidget> bar = anim->Bar;
        QCOMPARE(bar->parentWidget(), &host);
        QCOMPARE(bar->geometry(), QRect(barWidth, 0, barWidth, 6));
        QCOMPARE(bar->palette().color(QPalette::Window), QColor(0, 128, 0));
        QVERIFY(bar->isVisible());
        QCOMPARE(anim->Step, step);
        for (int t = 1; t <= 5; ++t) {
            anim->Tick();
            FlushDeletes();
            QVERIFY(anim);
            QCOMPARE(anim->TickCount, t);
            QCOMPARE(bar->x(), barWidth + t * step);
        }
        anim->Tick();
        QCOMPARE(bar->x(), barWidth + 6 * step);
        QVERIFY(!bar->isVisible());
        QVERIFY(!anim->FlashTimer->isActive());
        FlushDeletes();
        QVERIFY(bar.isNull());
        QVERIFY(anim.isNull());
        QVERIFY(host.findChildren<QWidget*>().isEmpty());
    }

    // Left to its own timer, a flash runs six ticks of 25 ms and frees itself; two flashes on
    // one host run side by side.
    void flashRunsAndFreesItself() {
        QWidget host;
        host.resize(200, 50);
        host.show();
        QPointer<TAnim> a = new TAnim(&host, 200, 6);
        QPointer<TAnim> b = new TAnim(&host, 200, 6);
        QCOMPARE(a->FlashTimer->interval(), 25);
        QVERIFY(a->FlashTimer->isActive());
        QCOMPARE(host.findChildren<QWidget*>().size(), 2);
        QVERIFY(a->Bar != b->Bar);
        QTRY_VERIFY_WITH_TIMEOUT(a.isNull() && b.isNull(), 2000);
        QTRY_VERIFY(host.findChildren<QWidget*>().isEmpty());
    }

    // The host going away mid-flash takes the flash with it; later events touch nothing.
    void flashEndsWithHost() {
        auto host = std::make_unique<QWidget>();
        host->resize(200, 50);
        host->show();
        QPointer<TAnim> anim = new TAnim(host.get(), 200, 6);
        QPointer<QTimer> timer = anim->FlashTimer;
        QTest::qWait(60); // a tick or two have run
        QVERIFY(anim);
        host.reset();
        QVERIFY(anim.isNull());
        QVERIFY(timer.isNull());
        QTest::qWait(200); // past the flash's own end
    }

    // A flash deleted from its last tick: the host dies after the sixth tick but before the
    // deferred deletion runs.
    void flashHostDiesAfterLastTick() {
        auto host = std::make_unique<QWidget>();
        host->resize(90, 20);
        QPointer<TAnim> anim = new TAnim(host.get(), 90, 6);
        anim->FlashTimer->stop();
        for (int t = 0; t < 6; ++t)
            anim->Tick();
        QVERIFY(anim);
        host.reset();
        QVERIFY(anim.isNull());
        FlushDeletes();
    }

    // --- output pictures ---

    void pictures() {
        const QImage out = NamedPicture(QStringLiteral("ausgang4"));
        const QImage in = NamedPicture(QStringLiteral("eingang"));
        for (const QImage& img : {out, in}) {
            QCOMPARE(img.size(), QSize(120, 120));
            QVERIFY(!img.hasAlphaChannel());
            for (QPoint corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 119), QPoint(119, 119)})
                QCOMPARE(img.pixel(corner), 0xFFDDDDDDu);
            // Something is drawn: a fair share of the picture is not background.
            int drawn = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 120; ++x)
                    drawn += img.pixel(x, y) != 0xFFDDDDDDu;
            QVERIFY(drawn > 120 * 120 / 10);
        }
        QVERIFY(out != in);
        // Drawn once, then shared.
        QCOMPARE(NamedPicture(QStringLiteral("ausgang4")).cacheKey(), out.cacheKey());
        QVERIFY(NamedPicture(QStringLiteral("arrow")).isNull());
    }

    // The way the buttons use them: scaled down with area averaging, background transparent.
    void pictureAsGlyph() {
        QImage glyph(26, 26, QImage::Format_RGB32);
        ResampleBitmap(NamedPicture(QStringLiteral("eingang")), glyph);
        QCOMPARE(glyph.pixel(0, 0), 0xFFDDDDDDu);
        const QImage masked = WithTransparentColor(glyph, QColor(221, 221, 221)).toImage();
        QCOMPARE(qAlpha(masked.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(masked.pixel(13, 13)), 255);
    }
};

QTEST_MAIN(TstDraw)
#include "tst_draw.moc"
