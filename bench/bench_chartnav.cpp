// Looking back through a 10M-point recording (a sample every 10 ms for 28 hours) in an 800 x 400
// time chart: each step is one real wheel event (or a scroll bar move) followed by drawing the
// frame, as the screen would. Steps:
// - Zoom: Ctrl+wheel from the live page out to the whole recording and back in to the smallest
//   span, notch by notch;
// - Pan/<seconds>: Shift+wheel back and forth over the recording with a view of that span
//   (20 s: 2000 points in view; 10 000 s: 1M; 50 000 s: 5M);
// - ScrollBar: the scroll bar moved in 100 steps across the recording, 10 000 s in view.
// Counters: max_ms is the slowest step (wheel event to finished frame) in processor time of the
// main thread, max_event_ms and max_draw_ms its two parts, max_wall_ms the slowest by the wall
// clock, mean_ms the average step in processor time (steadier than the slowest on a busy
// machine), points the recording. With MELDRIX_BENCH_STEPS set, every step is written to stderr
// (its view before and after, and its times), to find which ones are slow.
#include "instruments/charts/uTimePlot.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr std::int64_t Points = 10'000'000;
constexpr double Period = 0.01;

struct TFixture {
    QWidget window;
    TTimePlot* plot;

    TFixture() {
        window.resize(820, 420);
        plot = new TTimePlot(1, &window);
        plot->setGeometry(10, 10, 800, 400);
        // The curve as the time chart sets it up (its default colour, a line of one pixel):
        // without a colour the series keeps the chart theme's two-pixel pen.
        plot->SetCurveColor(0, 0x001C46F0);
        std::uint32_t noise = 1;
        for (std::int64_t i = 0; i < Points; ++i) {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(i) * Period;
            plot->Append(0, t,
                         5 + 3 * std::sin(t * 0.01) + 1.5 * std::sin(t * 3) +
                             double(noise >> 24) / 256.0);
        }
        window.show();
        const double last = double(Points - 1) * Period;
        const double page = std::floor(last / 20) * 20;
        plot->SetTimeRange(page, page + 20); // the live page, as the refresh leaves it
        plot->Publish();
        plot->grab();
    }
    QPoint Centre() const { return plot->viewport()->rect().center(); }
    void Wheel(int Angle, Qt::KeyboardModifiers Mods) {
        QWidget* vp = plot->viewport();
        QWheelEvent e(QPointF(Centre()), QPointF(vp->mapToGlobal(Centre())), QPoint(),
                      QPoint(0, Angle), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
};

TFixture& Fixture() {
    static auto* f = new TFixture; // kept for the whole run: building it takes a while
    return *f;
}

// The slowest step by the main thread's processor time (which is what the frame costs; the
// wall time also holds what other programs on a busy machine take), with its two parts: the
// event (the view moved, the reduction rebuilt and handed to the series) and drawing the
// frame; and the slowest step by the wall clock.
struct TMax {
    double Cpu = 0, Event = 0, Draw = 0, Wall = 0;
    double CpuSum = 0;
    int Steps = 0;
};

double ThreadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const bool PrintSteps = qEnvironmentVariableIsSet("MELDRIX_BENCH_STEPS");

// Runs Step and draws the frame; keeps the slowest.
template <class F> void Timed(TFixture& Fx, TMax& M, F&& Step) {
    using Clock = std::chrono::steady_clock;
    const double t0 = Fx.plot->TimeMin(), t1 = Fx.plot->TimeMax();
    const auto w0 = Clock::now();
    const double c0 = ThreadMs();
    Step();
    const double c1 = ThreadMs();
    QPixmap pm = Fx.plot->grab();
    benchmark::DoNotOptimize(pm);
    const double c2 = ThreadMs();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
    M.Wall = std::max(M.Wall, wall);
    M.CpuSum += c2 - c0;
    ++M.Steps;
    if (PrintSteps) {
        const auto n = [](double V) { return QString::number(V, 'g', 6); };
        const double u0 = Fx.plot->TimeMin(), u1 = Fx.plot->TimeMax();
        const QString line = QStringLiteral("step %1..%2 (%3 s) -> %4..%5 (%6 s): cpu %7 = %8 + "
                                            "%9, wall %10 ms\n")
                                 .arg(n(t0), n(t1), n(t1 - t0), n(u0), n(u1), n(u1 - u0),
                                      n(c2 - c0), n(c1 - c0), n(c2 - c1))
                                 .arg(n(wall));
        std::fputs(line.toUtf8().constData(), stderr);
    }
    if (c2 - c0 > M.Cpu) {
        M.Cpu = c2 - c0;
        M.Event = c1 - c0;
        M.Draw = c2 - c1;
    }
}

void Report(benchmark::State& state, const TMax& M) {
    state.counters["max_ms"] = M.Cpu;
    state.counters["mean_ms"] = M.Steps > 0 ? M.CpuSum / M.Steps : 0;
    state.counters["max_event_ms"] = M.Event;
    state.counters["max_draw_ms"] = M.Draw;
    state.counters["max_wall_ms"] = M.Wall;
    state.counters["points"] = double(Points);
}

void BM_Zoom(benchmark::State& state) {
    TFixture& f = Fixture();
    f.plot->ZoomReset();
    TMax maxMs;
    int direction = -120; // out first
    for (auto _ : state) {
        const double before = f.plot->TimeMax() - f.plot->TimeMin();
        Timed(f, maxMs, [&] { f.Wheel(direction, Qt::ControlModifier); });
        if (f.plot->TimeMax() - f.plot->TimeMin() == before) direction = -direction; // an end
    }
    Report(state, maxMs);
}

void BM_Pan(benchmark::State& state) {
    TFixture& f = Fixture();
    const double span = double(state.range(0));
    const double end = f.plot->RecordingMax();
    f.plot->SetView(end - span - 1, end - 1);
    TMax maxMs;
    int direction = 120; // back first
    for (auto _ : state) {
        const double before = f.plot->TimeMin();
        Timed(f, maxMs, [&] { f.Wheel(direction, Qt::ShiftModifier); });
        if (f.plot->TimeMin() == before || !f.plot->IsZoomed()) {
            direction = -direction; // the start of the recording, or back at the live end
            if (!f.plot->IsZoomed()) f.plot->SetView(end - span - 1, end - 1);
        }
    }
    Report(state, maxMs);
}

void BM_ScrollBar(benchmark::State& state) {
    TFixture& f = Fixture();
    f.plot->SetView(0, 10000);
    QScrollBar* bar = f.plot->TimeScrollBar();
    TMax maxMs;
    int step = 0;
    for (auto _ : state) {
        const int to = bar->maximum() * (step % 100) / 100;
        Timed(f, maxMs, [&] { bar->setValue(to); });
        ++step;
    }
    Report(state, maxMs);
}

BENCHMARK(BM_Zoom)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_Pan)
    ->Arg(20)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(BM_ScrollBar)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
