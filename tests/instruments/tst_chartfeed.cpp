// A chart's feed without the chart: values delivered from a thread of their own, sampled by the
// real sampling thread into the banks and drained on this thread, every tick exactly once, each
// value on its own curve; and a clock that rests between changes takes what it owes with the
// value as it was before the change is stored.
#include "instruments/model/uChartFeed.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/model/uElementInput.h"

#include <QTest>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<std::int64_t> FakeNow{100000};
std::int64_t FakeTick() {
    return FakeNow.load();
}

bool WaitFor(const std::function<bool()>& F, int Ms = 10000) {
    for (int i = 0; i < Ms && !F(); ++i)
        QTest::qWait(1);
    return F();
}

// Curve i carries Base * i plus the count, so a value on the wrong curve shows.
constexpr double Base = 1e6;

struct TDrained {
    int Curve;
    double Time, Value;
};

} // namespace

class TstChartFeed : public QObject {
    Q_OBJECT

    // The feed of Values inputs (1: the time chart's, 4: the four-curve chart's).
    static std::unique_ptr<TChartFeed> MakeFeed(int Values, std::array<TElementInput, 4>& In) {
        std::unique_ptr<TChartFeed> f;
        if (Values == 1) {
            f = std::make_unique<TChartFeedOf<TSample>>();
            f->SetInputs({&In[0]});
        } else {
            f = std::make_unique<TChartFeedOf<TMultiSample>>();
            f->SetInputs({&In[0], &In[1], &In[2], &In[3]});
        }
        return f;
    }
    // What a decoding thread does: count n on every curve.
    static void Deliver(TChartFeed& F, std::array<TElementInput, 4>& In, int Values, int n) {
        for (int i = 0; i < Values; ++i)
            F.Deliver(In[std::size_t(i)], Base * i + n);
    }
    static void Drain(TChartFeed& F, std::vector<TDrained>& Out) {
        F.Drain([&](int Curve, double Time, double Value) { Out.push_back({Curve, Time, Value}); });
    }

private slots:
    void initTestCase() { ElementsInit(); }
    void init() { SetTickSource(&FakeTick); }
    void cleanupTestCase() { SetTickSource(nullptr); }

    void valuesOfAThreadDrainedOnce_data() {
        QTest::addColumn<int>("Values");
        QTest::newRow("one value") << 1;
        QTest::newRow("four values") << 4;
    }
    // On a replaced clock, one tick per step: every tick is drained once, at its own time, each
    // value on its curve, and no curve goes back.
    void valuesOfAThreadDrainedOnce() {
        QFETCH(int, Values);
        constexpr int Steps = 400; // of 10 ms
        std::array<TElementInput, 4> inputs;
        std::unique_ptr<TChartFeed> feed = MakeFeed(Values, inputs);
        feed->SetSamplePeriod(0.01);
        Deliver(*feed, inputs, Values, 0);
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            for (int n = 1; !stop.load(); ++n) {
                Deliver(*feed, inputs, Values, n);
                std::this_thread::yield();
            }
        });
        std::vector<TDrained> drained;
        feed->Start();
        for (int step = 1; step <= Steps; ++step) {
            FakeNow += 10;
            QVERIFY(WaitFor([&] { return feed->Sampler().Ticks() == std::uint64_t(step); }));
            if (step % 7 == 0) Drain(*feed, drained);
        }
        feed->Stop();
        stop.store(true);
        producer.join();
        Drain(*feed, drained);
        feed->Leave();

        QCOMPARE(drained.size(), std::size_t(Steps) * std::size_t(Values));
        QVERIFY(std::abs(feed->GetCurrentTime() - Steps * 0.01) < 1e-9);
        std::array<double, 4> last{};
        for (std::size_t k = 0; k < drained.size(); ++k) {
            const TDrained& d = drained[k];
            QCOMPARE(d.Curve, int(k) % Values);
            QCOMPARE(d.Time, double((int(k) / Values + 1) * 10) / 1000.0);
            const double n = d.Value - Base * d.Curve;
            QVERIFY(n >= last[std::size_t(d.Curve)]);
            last[std::size_t(d.Curve)] = n;
        }
        QVERIFY(last[0] > 0); // the thread's values reached the samples
    }

    void restingClockWokenByAThread_data() { valuesOfAThreadDrainedOnce_data(); }
    // On the real clock (a replaced one never rests): between changes the clock rests; the
    // thread that changes a value first takes the ticks owed, with the value as it was. Every
    // sample read before a change began has the old value, every one after it ended the new.
    void restingClockWokenByAThread() {
        QFETCH(int, Values);
        constexpr int Changes = 4;
        SetTickSource(nullptr);
        std::array<TElementInput, 4> inputs;
        std::unique_ptr<TChartFeed> feed = MakeFeed(Values, inputs);
        feed->SetSamplePeriod(0.02); // a bank holds two seconds
        Deliver(*feed, inputs, Values, 0);
        std::array<std::int64_t, Changes + 1> began{}, ended{};
        std::atomic<int> wanted{0}, done{0};
        std::thread producer([&] {
            for (int n = 1; n <= Changes; ++n) {
                while (wanted.load() < n)
                    std::this_thread::yield();
                began[std::size_t(n)] = MilliTick();
                Deliver(*feed, inputs, Values, n);
                ended[std::size_t(n)] = MilliTick();
                done.store(n);
            }
        });
        std::vector<TDrained> drained;
        const std::int64_t before = MilliTick();
        feed->Start();
        const std::int64_t after = MilliTick();
        for (int n = 1; n <= Changes; ++n) {
            // Drained up to the rest, then nothing looks at the clock until the change.
            QVERIFY(WaitFor([&] {
                if (feed->Sampler().Resting()) return true;
                Drain(*feed, drained);
                return false;
            }));
            QTest::qWait(60);
            wanted.store(n);
            QVERIFY(WaitFor([&] { return done.load() == n; }));
        }
        producer.join();
        QTest::qWait(60);
        feed->Stop();
        Drain(*feed, drained);
        const std::uint64_t ticks = feed->Sampler().Ticks();
        feed->Leave();

        QCOMPARE(drained.size(), std::size_t(ticks) * std::size_t(Values));
        for (std::size_t k = 0; k < drained.size(); ++k) {
            const TDrained& d = drained[k];
            QCOMPARE(d.Curve, int(k) % Values);
            const std::int64_t e = std::llround(d.Time * 1000);
            const double n = d.Value - Base * d.Curve;
            for (int c = 1; c <= Changes; ++c) {
                if (e < began[std::size_t(c)] - after) QVERIFY(n < c);
                if (e > ended[std::size_t(c)] - before) QVERIFY(n >= c);
            }
        }
        // Samples after the last change: the new value arrived.
        QCOMPARE(drained.back().Value - Base * drained.back().Curve, double(Changes));
    }
};

QTEST_GUILESS_MAIN(TstChartFeed)
#include "tst_chartfeed.moc"
