// A sampling clock whose value stays as it is rests: the sampling thread stops waking for
// it, and the ticks it owes are taken later with their own running times and the value they
// had. A change of the value, the owner's look at its samples and a stop all take them first,
// so the recording is the one a clock that never rested would have made.
#include "core/uTerminal.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// What a restful clock's owner does: records (running time, value) at each tick and tells the
// clock before its value changes.
struct TRecorder {
    TCompareTimer Timer;
    std::atomic<double> Value{1.0};
    std::mutex M;
    std::vector<std::pair<std::int64_t, double>> Samples;

    explicit TRecorder(int Ms) {
        Timer.SetInterval(Ms);
        Timer.OnTimer = [this](std::int64_t E) {
            std::lock_guard<std::mutex> l(M);
            Samples.emplace_back(E, Value.load());
        };
        Timer.SetRestful(true);
    }
    void Set(double V) {
        Timer.BeforeChange();
        Value.store(V);
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> l(M);
        return Samples.size();
    }
    std::vector<std::pair<std::int64_t, double>> Taken() {
        std::lock_guard<std::mutex> l(M);
        return Samples;
    }
};

// Makes the change and tells whether the clock was awake just after it. Woken, the clock rests
// again after its quiet ticks; when this thread was held up for that long (a loaded machine),
// at rest again proves nothing, and the later checks of the recording speak for the wake.
bool AwakeAfter(const TCompareTimer& Clock, int Ms, const std::function<void()>& Change) {
    QElapsedTimer t;
    t.start();
    Change();
    const bool resting = Clock.Resting();
    return !resting || t.elapsed() >= std::int64_t(TCompareTimer::QuietTicksToRest(Ms) - 1) * Ms;
}

} // namespace

class TstSamplerRest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SetTickSource(nullptr);
        DrawHelpersInit();
        ElementsInit();
    }

    // Steady: after its quiet ticks the clock rests and nothing samples; a change takes the owed
    // ticks with the old value first. Every tick is there, and the value switches exactly once,
    // at the change. Fast and slow clocks alike.
    void restsWhileSteadyAndOwesNothing_data() {
        QTest::addColumn<int>("Ms");
        QTest::newRow("10 ms") << 10;
        QTest::newRow("100 ms") << 100;
    }
    void restsWhileSteadyAndOwesNothing() {
        QFETCH(int, Ms);
        TRecorder r(Ms);
        r.Timer.SetEnabled(true);
        QTRY_VERIFY(r.Timer.Resting());
        const std::size_t atRest = r.Count();
        QVERIFY(atRest >= std::size_t(TCompareTimer::QuietTicksToRest(Ms)));
        const int quiet = std::max(120, 3 * Ms);
        QTest::qWait(quiet);
        QCOMPARE(r.Count(), atRest); // asleep: no tick taken meanwhile
        QVERIFY(AwakeAfter(r.Timer, Ms, [&] { r.Set(2.0); }));
        // The owed ticks, with the value they had.
        QVERIFY(r.Count() >= atRest + std::size_t(quiet / Ms - 1));
        // Steady again: at rest, so the stop takes every tick owed up to it.
        QTRY_VERIFY(r.Timer.Resting());
        r.Timer.SetEnabled(false);
        const auto s = r.Taken();
        // A late thread takes ticks back to back at one time; never backwards.
        for (std::size_t i = 1; i < s.size(); ++i)
            QVERIFY2(s[i].first >= s[i - 1].first, "running times never fall");
        int switches = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i].second != s[i - 1].second) ++switches;
        QCOMPARE(switches, 1);
        QCOMPARE(s.front().second, 1.0);
        QCOMPARE(s.back().second, 2.0);
        // One sample per interval of running time, none lost while resting.
        QCOMPARE(std::int64_t(s.size()), r.Timer.GetRunTime() / Ms);
    }

    // The owner's look (CatchUp), the count and a stop take what a resting clock owes; a clock
    // whose owner says nothing about its value never rests.
    void catchUpCountAndStop_data() {
        QTest::addColumn<int>("Way");
        QTest::newRow("catch up") << 0;
        QTest::newRow("ticks") << 1;
        QTest::newRow("stop") << 2;
    }
    void catchUpCountAndStop() {
        QFETCH(int, Way);
        TRecorder r(10);
        r.Timer.SetEnabled(true);
        QTRY_VERIFY(r.Timer.Resting());
        const std::size_t atRest = r.Count();
        QTest::qWait(100);
        if (Way == 0) r.Timer.CatchUp();
        if (Way == 1) {
            const std::uint64_t ticks = r.Timer.Ticks();
            QCOMPARE(ticks, std::uint64_t(r.Count()));
        }
        if (Way == 2) r.Timer.SetEnabled(false);
        QVERIFY(r.Count() >= atRest + 9);
        if (Way != 2) QVERIFY(r.Timer.Resting()); // only a change wakes it
        r.Timer.SetEnabled(false);
    }
    void silentClocksNeverRest() {
        TCompareTimer silent;
        silent.SetInterval(10);
        silent.OnTimer = [](std::int64_t) {};
        silent.SetEnabled(true);
        // Well past the quiet ticks a restful clock rests after; waited for, since a loaded
        // machine may wake the sampling thread late.
        const int quiet = TCompareTimer::QuietTicksToRest(10);
        QTRY_VERIFY(silent.Ticks() >= std::uint64_t(2 * quiet));
        QVERIFY(!silent.Resting());
        silent.SetEnabled(false);
    }

    // Both charts tell their clock about every value they sample (the four-curve chart about
    // each of its four, an inactive curve too, since it is still recorded): at rest while
    // connected and steady, awake again at a new value, and the recording is the one a running
    // clock makes: a point per period on every curve at the same times, the changed curve
    // switching once, the others flat.
    void chartsRestWhileSteady_data() {
        QTest::addColumn<int>("Curve"); // -1: the time chart; 0..3: that curve of four
        QTest::addColumn<bool>("Active");
        QTest::newRow("time chart") << -1 << true;
        QTest::newRow("four curves, curve 1") << 0 << true;
        QTest::newRow("four curves, curve 2") << 1 << true;
        QTest::newRow("four curves, curve 3") << 2 << true;
        QTest::newRow("four curves, curve 4") << 3 << true;
        QTest::newRow("four curves, inactive curve 3") << 2 << false;
    }
    void chartsRestWhileSteady() {
        QFETCH(int, Curve);
        QFETCH(bool, Active);
        QWidget sheet;
        std::unique_ptr<TMXElement> chart;
        TCompareTimer* clock = nullptr;
        TTimePlot* plot = nullptr;
        int curves = 1;
        std::function<void(double)> set;
        std::function<double()> currentTime;
        if (Curve < 0) {
            auto* c = new TMXTimeChart(&sheet);
            chart.reset(c);
            c->SetSamplePeriod(0.01);
            clock = &c->Feed->Sampler();
            plot = c->Chart;
            set = [c](double V) { c->SetValue(V); };
            currentTime = [c] { return c->GetCurrentTime(); };
        } else {
            auto* c = new TMXMultiTimeChart(&sheet);
            chart.reset(c);
            c->SetSamplePeriod(0.01);
            c->SetCurveActive(Curve, Active);
            clock = &c->Feed->Sampler();
            plot = c->Chart;
            curves = TMXMultiTimeChart::Curves;
            // As the evaluator delivers them: the chart's own value is curve 1.
            for (int i = 0; i < curves; ++i) {
                TElementInput* in =
                    i == 0 ? static_cast<TElementInput*>(c) : c->CurveInput[std::size_t(i - 1)];
                in->SetValue(10.0 * i);
                if (i == Curve) set = [in](double V) { in->SetValue(V); };
            }
            currentTime = [c] { return c->GetCurrentTime(); };
        }
        const int changed = std::max(Curve, 0);
        const double old = Curve <= 0 ? 3.0 : 10.0 * Curve;
        set(old);
        chart->StreamStart();
        QTRY_VERIFY(clock->Resting());
        QTest::qWait(100);
        QVERIFY(clock->Resting());
        QVERIFY(AwakeAfter(*clock, 10, [&] { set(old + 1); }));
        QTRY_VERIFY(clock->Resting()); // steady again
        QTest::qWait(50);
        chart->StreamStop();
        chart->ShowValue();
        const std::uint64_t ticks = clock->Ticks();
        QVERIFY(ticks >= 20 + 10);
        QCOMPARE(std::int64_t(ticks), clock->GetRunTime() / 10);
        // The chart's time line advanced once per tick, owed ones included.
        QVERIFY(std::abs(currentTime() - double(ticks) * 0.01) < 1e-6);
        for (int i = 0; i < curves; ++i) {
            const TPointStore& p = plot->Points(i);
            QCOMPARE(p.size(), std::size_t(ticks));
            int switches = 0;
            for (std::size_t k = 1; k < p.size(); ++k) {
                QVERIFY2(p[k].x() >= p[k - 1].x(), "running times never fall");
                QCOMPARE(p[k].x(), plot->Points(0)[k].x()); // all curves at the same moments
                if (p[k].y() != p[k - 1].y()) ++switches;
            }
            const double first = i == changed ? old : 10.0 * i;
            QCOMPARE(p[0].y(), first);
            QCOMPARE(switches, i == changed ? 1 : 0);
            QCOMPARE(p[p.size() - 1].y(), i == changed ? old + 1 : first);
        }
    }
};

QTEST_MAIN(TstSamplerRest)
#include "tst_samplerrest.moc"
