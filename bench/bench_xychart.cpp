// The XY chart's frame: a chart of 600 × 400 pixels drawing a trail of N points (a Lissajous
// figure with noise, so consecutive points rarely share a pixel), with and without fading.
// frame_ms is the mean wall time of one frame (the whole widget painted into a pixmap).
#include "instruments/uMXXYChart.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

namespace {

void BM_Frame(benchmark::State& state, bool Fade) {
    QWidget sheet;
    SetInstrumentParent(&sheet);
    TMXXYChart chart(&sheet);
    chart.resize(600, 400);
    const std::size_t n = std::size_t(state.range(0));
    chart.SetTrailLength(int(n));
    chart.SetFade(Fade);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<TXYPoint> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) * 0.001;
        pts.push_back({std::sin(3 * t) + noise(rng), std::sin(4 * t + 0.5) + noise(rng)});
    }
    chart.Plot->Trails[0].Append(pts);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QPixmap pm = chart.grab();
        benchmark::DoNotOptimize(pm);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
    }
    state.counters["points"] = double(chart.Plot->Trails[0].Size());
    state.counters["frame_ms"] = total / double(state.iterations());
    SetInstrumentParent(nullptr);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Frame, Trail, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, Fading, true)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
