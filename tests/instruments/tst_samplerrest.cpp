// A fast sampling clock whose value stays as it is rests: the sampling thread stops waking for
// it, and the ticks it owes are taken later with their own running times and the value they
// had. A change of the value, the owner's look at its samples and a stop all take them first,
// so the recording is the one a clock that never rested would have made.
#include "core/uTerminal.h"
#include "instruments/uCompareTimer.h"
#include "instruments/uDrawHelpers.h"
#include "instruments/uMXControls.h"
#include "instruments/uMXTimeChart.h"

#include <QTest>

#include <atomic>
#include <cmath>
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

} // namespace

class TstSamplerRest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SetTickSource(nullptr);
        DrawHelpersInit();
        ElementsInit();
    }

    // Steady at 10 ms: after its quiet ticks the clock rests and nothing samples; a change takes
    // the owed ticks with the old value first. Every tick is there, and the value switches
    // exactly once, at the change.
    void restsWhileSteadyAndOwesNothing() {
        TRecorder r(10);
        r.Timer.SetEnabled(true);
        QTRY_VERIFY(r.Timer.Resting());
        const std::size_t atRest = r.Count();
        QVERIFY(atRest >= std::size_t(TCompareTimer::RestAfter));
        QTest::qWait(120);
        QCOMPARE(r.Count(), atRest); // asleep: no tick taken meanwhile
        r.Set(2.0);
        QVERIFY(!r.Timer.Resting());
        QVERIFY(r.Count() >= atRest + 10); // the owed ticks, with the value they had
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
        QCOMPARE(std::int64_t(s.size()), r.Timer.GetRunTime() / 10);
    }

    // The owner's look (CatchUp), the count and a stop take what a resting clock owes; slow
    // clocks and clocks whose owner says nothing never rest.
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
    void slowOrSilentClocksNeverRest() {
        TRecorder slow(TCompareTimer::RestBelow);
        TCompareTimer silent;
        silent.SetInterval(10);
        silent.OnTimer = [](std::int64_t) {};
        slow.Timer.SetEnabled(true);
        silent.SetEnabled(true);
        QTest::qWait(400);
        QVERIFY(silent.Ticks() >= 30 && !silent.Resting());
        QVERIFY(slow.Count() >= 3 && !slow.Timer.Resting());
        slow.Timer.SetEnabled(false);
        silent.SetEnabled(false);
    }

    // The time chart tells its clock about every value: at rest while connected and steady,
    // awake again at a new value, and its curve holds a point per period with the right values.
    void timeChartRestsWhileSteady() {
        QWidget sheet;
        TMXTimeChart c(&sheet);
        c.SetSamplePeriod(0.01);
        c.SetValue(3.0);
        c.StreamStart();
        QTRY_VERIFY(c.Sampler->Resting());
        QTest::qWait(100);
        c.SetValue(4.0);
        QVERIFY(!c.Sampler->Resting());
        QTest::qWait(50);
        c.StreamStop();
        c.ShowValue();
        const std::uint64_t ticks = c.Sampler->Ticks();
        QVERIFY(ticks >= 20 + 10);
        // The chart's time line advanced once per tick, owed ones included.
        QVERIFY(std::abs(c.GetCurrentTime() - double(ticks) * 0.01) < 1e-6);
    }
};

QTEST_MAIN(TstSamplerRest)
#include "tst_samplerrest.moc"
