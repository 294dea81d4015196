// How the time charts draw their curves: our own curve items give the very picture Qt Charts'
// line series give (pixel for pixel: lines, markers, colours, gaps, values far off the plot,
// zoomed and moved views, plots at odd sizes), and a refresh repaints only the strip of the plot
// that its new points cover, while the screen after many refreshes is what a full repaint shows.
#include "instruments/charts/uPlotCurve.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/uMXTimeChart.h"

#include <QChart>
#include <QDir>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

enum Data { Flat, Noise, FarOff, Gaps, Sine };

double ValueAt(Data Kind, int Curve, int i, QRandomGenerator& Rnd) {
    switch (Kind) {
    case Flat:
        return 5 + Curve;
    case Noise:
        return Rnd.bounded(12.0) - 1;
    case FarOff: // beyond the band, infinite, back
        return i % 97 == 5 ? 1e9 : i % 131 == 7 ? -Inf : i % 173 == 9 ? 1e300 : 3 + (i % 7);
    case Gaps:
        return (i / 50) % 4 == 2 ? NaN : std::sin(i * 0.02) * 4 + 5 + Curve;
    case Sine:
        return std::sin(i * 0.01 + Curve) * 4 + 5;
    }
    return 0;
}

// Pixels that differ between two images of the same size.
int Differ(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return -1;
    const QImage a = A.convertToFormat(QImage::Format_RGB32),
                 b = B.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Keeps the images of a failed comparison in the temporary folder to look at, and says where.
void KeepForLooking(std::initializer_list<std::pair<const char*, QImage>> Images) {
    for (const auto& [name, image] : Images) {
        const QString path =
            QDir::temp().filePath(QStringLiteral("tst_chartdraw-%1.png").arg(QLatin1String(name)));
        image.save(path);
        qWarning("kept %s", qPrintable(path));
    }
}

// Records the regions the view's viewport is repainted in.
class TPaintLog : public QObject {
public:
    QRegion Painted;
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) {
            Painted += static_cast<QPaintEvent*>(E)->region();
            ++Paints;
        }
        return false;
    }
};

} // namespace

class TstChartDraw : public QObject {
    Q_OBJECT

    QWidget* window = nullptr;

private slots:
    void initTestCase() {
        DrawHelpersInit();
        window = new QWidget;
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() { delete window; }

    // Two charts given the same settings and points, one drawn by the series and one by our
    // items, show the same image.
    void sameAsSeries_data() {
        QTest::addColumn<int>("curves");
        QTest::addColumn<int>("data");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("colours");
        QTest::addColumn<bool>("markers");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<int>("view"); // 0 the page, 1 moved back, 2 zoomed into a rectangle
        const QSize demo(452, 158), odd(333, 177);
        QTest::newRow("flat") << 1 << int(Flat) << demo << true << true << -1 << true << 0;
        QTest::newRow("noise") << 1 << int(Noise) << demo << true << true << -1 << true << 0;
        QTest::newRow("noise, odd size")
            << 1 << int(Noise) << odd << true << true << -1 << true << 0;
        QTest::newRow("far off the plot")
            << 1 << int(FarOff) << demo << true << true << -1 << true << 0;
        QTest::newRow("gaps") << 1 << int(Gaps) << odd << true << true << -1 << true << 0;
        QTest::newRow("four curves, one hidden")
            << 4 << int(Sine) << demo << true << true << 2 << true << 0;
        QTest::newRow("theme colours")
            << 4 << int(Gaps) << demo << false << true << -1 << true << 0;
        QTest::newRow("no markers") << 1 << int(Noise) << odd << true << false << -1 << true << 0;
        QTest::newRow("every point") << 1 << int(Noise) << demo << true << true << -1 << false << 0;
        QTest::newRow("moved back") << 2 << int(Sine) << odd << true << true << -1 << true << 1;
        QTest::newRow("zoomed") << 2 << int(Noise) << demo << true << true << -1 << true << 2;
    }
    void sameAsSeries() {
        QFETCH(int, curves);
        QFETCH(int, data);
        QFETCH(QSize, size);
        QFETCH(bool, colours);
        QFETCH(bool, markers);
        QFETCH(int, hidden);
        QFETCH(bool, reduce);
        QFETCH(int, view);
        std::unique_ptr<TTimePlot> plots[2];
        for (int k = 0; k < 2; ++k) {
            auto& p = plots[k];
            p = std::make_unique<TTimePlot>(curves, window);
            p->SetSeriesDrawing(k == 0);
            p->setGeometry(10 + k * 480, 10, size.width(), size.height());
            const std::int32_t colour[] = {0x1C46F0, 0x926221, 0x0F8815, 0x4E34A7};
            if (colours)
                for (int i = 0; i < curves; ++i)
                    p->SetCurveColor(i, colour[i]);
            p->SetMarkers(markers);
            p->SetReduction(reduce);
            p->SetIntervals(5, 2);
            p->SetTimeRange(20, 40);
            p->SetValueRange(0, 10);
            if (hidden >= 0) p->SetCurveVisible(hidden, false);
            p->show();
            QRandomGenerator rnd(11);
            for (int i = 0; i < 3500; ++i)
                for (int c = 0; c < curves; ++c)
                    p->Append(c, i * 0.01, ValueAt(Data(data), c, i, rnd));
            p->Publish();
            if (view == 1) p->SetView(12.5, 27.5);
            if (view == 2) p->ZoomToRect(QRect(120, 30, 150, 60));
        }
        QTest::qWait(20);
        QVERIFY(!plots[0]->DrawnPoints(0).isEmpty());
        QCOMPARE(plots[1]->DrawnPoints(0).size(), plots[0]->DrawnPoints(0).size());
        QCOMPARE(plots[1]->TimeMin(), plots[0]->TimeMin());
        const QImage series = plots[0]->grab().toImage(), own = plots[1]->grab().toImage();
        const int differ = Differ(series, own);
        if (differ != 0) KeepForLooking({{"series", series}, {"own", own}});
        QCOMPARE(differ, 0);
    }

    // Refresh by refresh, the curve item takes only the changed end of the reduction, and has
    // the very points the series gets recomputed whole: through noise, gaps, values far off the
    // plot and into the next page.
    void refreshesEqualWhole() {
        TTimePlot series(1, window), own(1, window);
        series.SetSeriesDrawing(true);
        QRandomGenerator rnd(9);
        for (TTimePlot* p : {&series, &own}) {
            p->setGeometry(10, 400, 333, 177);
            p->SetTimeRange(0, 20);
            p->SetValueRange(0, 10);
            p->show();
        }
        QTest::qWait(20);
        int i = 0;
        for (int k = 0; k < 60; ++k) {
            for (int j = 0; j < 40; ++j, ++i) {
                const double v = ValueAt(k % 3 == 0 ? Gaps : FarOff, 0, i, rnd);
                series.Append(0, i * 0.01, v);
                own.Append(0, i * 0.01, v);
            }
            series.Publish();
            own.Publish();
            const QList<QPointF> a = series.DrawnPoints(0), b = own.DrawnPoints(0);
            QCOMPARE(b.size(), a.size());
            for (qsizetype n = 0; n < a.size(); ++n)
                QVERIFY2(std::memcmp(&a[n], &b[n], sizeof(QPointF)) == 0,
                         qPrintable(QStringLiteral("refresh %1, point %2").arg(k).arg(n)));
        }
    }

    // A refresh with a steady value repaints a narrow strip at the end of the curve, never the
    // axes; the window then shows what a full repaint shows, also after noise, a gap, values
    // far off the plot and a page turn.
    void refreshRepaintsTheNewStrip() {
        TTimePlot plot(2, window);
        plot.setGeometry(10, 200, 452, 158);
        plot.SetCurveColor(0, 0x1C46F0);
        plot.SetCurveColor(1, 0x926221);
        plot.SetIntervals(5, 2);
        plot.SetTimeRange(0, 20);
        plot.SetValueRange(0, 10);
        plot.show();
        QTest::qWait(20);
        TPaintLog log;
        plot.viewport()->installEventFilter(&log);
        const QRectF area = plot.chart()->plotArea();
        QRandomGenerator rnd(5);
        double t = 0;
        int widest = 0, highest = 0;
        auto tick = [&](auto Value) {
            for (int i = 0; i < 40; ++i) {
                t += 0.01;
                plot.Append(0, t, Value(0));
                plot.Append(1, t, Value(1));
            }
            plot.Publish();
            // Turning the page as the instrument does when the curve reaches the edge.
            if (t > plot.PageMax()) plot.ShiftTimeRange(20);
            log.Painted = QRegion();
            QApplication::processEvents();
        };
        // Steady values: 0.4 s of the 20 s page is under 10 pixels of the plot.
        for (int k = 0; k < 20; ++k) {
            tick([](int c) { return 3.0 + 4 * c; });
            if (k == 0) continue; // the first points
            const QRect r = log.Painted.boundingRect();
            QVERIFY(!r.isEmpty());
            widest = std::max(widest, r.width());
            highest = std::max(highest, r.height());
            // Inside the plot: the axes and their labels are not repainted.
            const QRect plotInView =
                plot.mapFromScene(plot.chart()->mapToScene(area)).boundingRect();
            QVERIFY2(plotInView.adjusted(-2, -2, 2, 2).contains(r),
                     qPrintable(QDebug::toString(r)));
        }
        QVERIFY2(widest <= 30, qPrintable(QString::number(widest)));
        // Both flat lines: each a strip a few pixels high.
        QVERIFY2(log.Painted.rectCount() <= 4 || highest <= 80,
                 qPrintable(QString::number(highest)));
        QVERIFY(log.Painted.boundingRect().width() < int(area.width()) / 4);

        int n = 0;
        for (int k = 0; k < 80; ++k) // noise, a gap, far off, and two page turns
            tick([&](int c) {
                ++n;
                if (k >= 20 && k < 24) return NaN;
                if (k == 30 && c == 0) return n % 2 ? 1e9 : -Inf;
                return rnd.bounded(10.0) + c;
            });
        QVERIFY(plot.PageMin() >= 20);
        for (int k = 0; k < 7; ++k) // along the plot's edges, then inside
            tick([k](int c) { return k < 3 ? 10.0 * c : 2.0 + c; });
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(window->winId())
                                  .toImage()
                                  .copy(QRect(plot.mapTo(window, QPoint(0, 0)), plot.size()));
        const QImage full = plot.grab().toImage();
        const int differ = Differ(screen, full);
        if (differ != 0) KeepForLooking({{"screen", screen}, {"full", full}});
        QCOMPARE(differ, 0);
        plot.viewport()->removeEventFilter(&log);
    }
};

QTEST_MAIN(TstChartDraw)
#include "tst_chartdraw.moc"
