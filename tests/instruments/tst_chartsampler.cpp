// The time charts' sampling clock: running time, one sampling thread however many charts exist,
// charts of different periods each sampled at its own period (on a replaced clock and on the
// real one), a thread that cannot start reported as one message, and deleting a chart while it
// samples.
#include "support/InstrumentTestSupport.h"

#include "core/uTerminal.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

std::atomic<std::int64_t> FakeNow{100000};
std::int64_t FakeTick() {
    return FakeNow.load();
}

bool WaitFor(const std::function<bool()>& F, int Ms = 5000) {
    for (int i = 0; i < Ms && !F(); ++i)
        QTest::qWait(1);
    return F();
}

// Names of the threads of this process as the system lists them.
QStringList ThreadNames() {
    QStringList names;
    for (const QString& t :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/self/task/") + t + QStringLiteral("/comm"));
        if (f.open(QIODevice::ReadOnly)) names << QString::fromUtf8(f.readAll().trimmed());
    }
    return names;
}
int ProcessThreads() {
    return int(ThreadNames().size());
}

} // namespace

class TstChartSampler : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;

private slots:
    void initTestCase() {
        SetTickSource(&FakeTick);
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        DrawHelpersInit();
        TMXTimeChart::EEInit();
        TMXTimeChart::FLInit();
        TMXMultiTimeChart::EEInit();
        TMXMultiTimeChart::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        delete window;
        SetTickSource(nullptr);
    }
    void init() {
        SetInstrumentParent(sheet);
        SetTickSource(&FakeTick);
    }
    void cleanup() {
        for (;;) {
            TElementInput* owner = nullptr;
            for (TElementInput* e : ElementList.Items)
                if (!e->SubInput) owner = e;
            if (!owner) break;
            delete dynamic_cast<TMXElement*>(owner);
        }
        QCOMPARE(ElementList.Count(), 0);
        // The last chart takes the sampling thread with it.
        QCOMPARE(TCompareTimer::ThreadCount(), 0);
        TCompareTimer::FailThreadStart(false);
    }

    // Running time counts only while enabled; a late clock catches up back to back.
    void runningTime() {
        TCompareTimer s;
        std::vector<std::int64_t> seen;
        std::mutex m;
        s.OnTimer = [&](std::int64_t e) {
            std::lock_guard<std::mutex> g(m);
            seen.push_back(e);
        };
        s.SetInterval(200);
        s.SetEnabled(true);
        QVERIFY(s.Running());
        FakeNow += 1000; // five intervals at once: five calls, all at the same running time
        QVERIFY(WaitFor([&] { return s.Ticks() == 5; }));
        s.SetEnabled(false);
        QVERIFY(!s.Running());
        QCOMPARE(s.GetRunTime(), 1000);
        FakeNow += 10000; // disabled: does not count
        s.SetEnabled(true);
        FakeNow += 200;
        QVERIFY(WaitFor([&] { return s.Ticks() == 6; }));
        s.ResetTime();
        FakeNow += 200;
        QVERIFY(WaitFor([&] { return s.Ticks() == 7; }));
        std::lock_guard<std::mutex> g(m);
        QCOMPARE(seen, (std::vector<std::int64_t>{1000, 1000, 1000, 1000, 1000, 1200, 200}));
    }

    // 2000 charts: made without a thread, all sampled by one thread while connected, and the
    // thread gone with the last of them.
    void oneThreadForTwoThousandCharts() {
        QWidget hidden(window); // made, not painted: what opening a big project does
        hidden.hide();
        SetInstrumentParent(&hidden);
        const int before = ProcessThreads();
        // Without /proc (a bare build tree) the threads are counted by the timer alone.
        const bool proc = before > 0;
        std::vector<TMXTimeChart*> charts;
        for (int i = 0; i < 2000; ++i)
            charts.push_back(TMXTimeChart::CreateObject());
        if (proc) QVERIFY(ProcessThreads() <= before);
        QCOMPARE(TCompareTimer::ThreadCount(), 0);

        for (std::size_t i = 0; i < charts.size(); ++i) {
            charts[i]->SetValue(double(i));
            charts[i]->StreamStart();
        }
        QCOMPARE(TCompareTimer::ThreadCount(), 1);
        if (proc) {
            QVERIFY(ProcessThreads() <= before + 1);
            // The thread names itself as it starts.
            QTRY_COMPARE(ThreadNames().count(QStringLiteral("mx-sampler")), 1);
        }
        FakeNow += 400;
        QVERIFY(WaitFor([&] {
            for (TMXTimeChart* c : charts)
                if (c->Feed->Sampler().Ticks() != 2) return false;
            return true;
        }));
        for (std::size_t i = 0; i < charts.size(); ++i) {
            TMXTimeChart* c = charts[i];
            c->StreamStop();
            c->ShowValue();
            const TPointStore& p = c->Chart->Points(0);
            QCOMPARE(p.size(), std::size_t(2));
            QCOMPARE(p[1], QPointF(0.4, double(i)));
        }
        for (TMXTimeChart* c : charts)
            delete c;
        QCOMPARE(TCompareTimer::ThreadCount(), 0);
        if (proc) {
            QVERIFY(ProcessThreads() <= before); // Qt's own helpers may have ended meanwhile
            QVERIFY(!ThreadNames().contains(QStringLiteral("mx-sampler")));
        }
    }

    // Charts of different periods, on the replaced clock: each gets a sample per period of its
    // own, at the running time of the moment, and its time line steps by its period.
    void differentPeriods() {
        const double periods[] = {0.01, 0.05, 0.2, 1.0};
        std::vector<TMXTimeChart*> charts;
        for (double p : periods) {
            auto* c = TMXTimeChart::CreateObject();
            c->SetSamplePeriod(p);
            c->SetValue(p * 100);
            c->StreamStart();
            charts.push_back(c);
        }
        auto* multi = TMXMultiTimeChart::CreateObject();
        multi->SetSamplePeriod(0.3);
        multi->StreamStart();
        for (int step = 1; step <= 20; ++step) {
            if (step % 4 == 1) { // the refresh tick, as while connected
                for (TMXTimeChart* c : charts)
                    c->ShowValue();
                multi->ShowValue();
            }
            FakeNow += 100;
            QVERIFY(WaitFor([&] {
                for (std::size_t i = 0; i < charts.size(); ++i)
                    if (charts[i]->Feed->Sampler().Ticks() !=
                        std::uint64_t(step * 100 / charts[i]->Feed->Sampler().GetInterval()))
                        return false;
                return multi->Feed->Sampler().Ticks() == std::uint64_t(step / 3);
            }));
        }
        for (std::size_t i = 0; i < charts.size(); ++i) {
            TMXTimeChart* c = charts[i];
            c->StreamStop();
            c->ShowValue();
            const TPointStore& p = c->Chart->Points(0);
            const std::size_t n = std::size_t(std::llround(2.0 / periods[i]));
            QCOMPARE(p.size(), n);
            QCOMPARE(p[n - 1], QPointF(2.0, periods[i] * 100));
            // Sampled when its period came round: a 100 ms step holds ten 10 ms samples.
            QCOMPARE(p[0].x(), std::max(0.1, periods[i]));
            QVERIFY(std::abs(c->GetCurrentTime() - double(n) * periods[i]) < 1e-9);
        }
        multi->StreamStop();
        multi->ShowValue();
        QCOMPARE(multi->Chart->Points(3).size(), std::size_t(6));
        QCOMPARE(multi->Chart->Points(3)[5].x(), 1.8);
    }

    // On the real clock the thread sleeps until a chart is due: no sample comes early, none is
    // lost, whatever the mix of periods.
    void realClock() {
        SetTickSource(nullptr);
        const int intervals[] = {10, 30, 200};
        std::vector<std::unique_ptr<TCompareTimer>> timers;
        std::vector<std::vector<std::int64_t>> seen(3);
        for (int i = 0; i < 3; ++i) {
            auto t = std::make_unique<TCompareTimer>();
            t->SetInterval(intervals[i]);
            // Read only after the timer is disabled, which orders it after every call.
            t->OnTimer = [&seen, i](std::int64_t e) { seen[std::size_t(i)].push_back(e); };
            timers.push_back(std::move(t));
        }
        for (auto& t : timers)
            t->SetEnabled(true);
        QTest::qWait(700);
        for (auto& t : timers)
            t->SetEnabled(false);
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::int64_t>& s = seen[std::size_t(i)];
            const std::int64_t run = timers[std::size_t(i)]->GetRunTime();
            const std::int64_t due = run / intervals[i];
            // A thread held up right before the stop loses the ticks it had not caught up.
            const std::int64_t slack = std::max<std::int64_t>(2, due / 5);
            QVERIFY2(std::int64_t(s.size()) <= due && std::int64_t(s.size()) >= due - slack,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(i).arg(s.size()).arg(due)));
            for (std::size_t k = 0; k < s.size(); ++k) {
                QVERIFY(s[k] >= std::int64_t(k + 1) * intervals[i]); // never early
                if (k) QVERIFY(s[k] >= s[k - 1]);
            }
        }
    }

    // No thread to be had: one message through the engine, no abort; the charts record nothing
    // until a later connect starts the thread.
    void threadThatCannotStart() {
        TTerminal term;
        Terminal = &term;
        QSignalSpy spy(&term, &TTerminal::ErrorMessage);
        TCompareTimer::FailThreadStart(true);
        std::vector<TMXTimeChart*> charts;
        for (int i = 0; i < 3; ++i) {
            charts.push_back(TMXTimeChart::CreateObject());
            charts.back()->StreamStart();
        }
        QVERIFY(spy.wait(1000));
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        const QString text = spy.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("Die Zeitdiagramme können nicht aufzeichnen")),
                 qPrintable(text));
        QCOMPARE(TCompareTimer::ThreadCount(), 0);
        for (TMXTimeChart* c : charts) {
            QVERIFY(!c->Feed->Sampler().Running());
            c->StreamStop();
        }

        TCompareTimer::FailThreadStart(false);
        for (TMXTimeChart* c : charts)
            c->StreamStart();
        QCOMPARE(TCompareTimer::ThreadCount(), 1);
        FakeNow += 200;
        QVERIFY(WaitFor([&] { return charts[2]->Feed->Sampler().Ticks() == 1; }));
        for (TMXTimeChart* c : charts)
            c->StreamStop();
        QTest::qWait(20);
        QCOMPARE(spy.count(), 1);
        Terminal = nullptr;
    }

    // Deleting charts while they sample: the one thread goes on for the others, and goes with
    // the last.
    void deleteWhileSampling() {
        auto* a = TMXTimeChart::CreateObject();
        auto* b = TMXMultiTimeChart::CreateObject();
        a->StreamStart();
        b->StreamStart();
        FakeNow += 1000;
        delete a;
        const auto before = b->Feed->Sampler().Ticks();
        FakeNow += 200;
        QVERIFY(WaitFor([&] { return b->Feed->Sampler().Ticks() > before; }));
        QCOMPARE(TCompareTimer::ThreadCount(), 1);
        delete b;
        QCOMPARE(TCompareTimer::ThreadCount(), 0);
        QCOMPARE(ElementList.Count(), 0);
    }
};

QTEST_MAIN(TstChartSampler)
#include "tst_chartsampler.moc"
