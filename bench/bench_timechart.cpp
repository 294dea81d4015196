// Time chart with long recordings: the cost of one refresh tick that brings 40 samples (drain,
// reduce, hand to the series) and of drawing one frame, for 10k to 4M recorded points, with the
// default 20 s window on the newest page and with a window that shows every point. The same with
// every point handed to the series by replace() is the comparison ("Full").
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXTimeChart.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr double Period = 0.01; // the smallest sampling period

struct TFixture {
    QWidget sheet;
    TMXTimeChart* chart;
    std::int64_t ms = 0;

    TFixture(std::int64_t Points, bool Everything, bool Reduce) {
        sheet.resize(400, 300);
        chart = new TMXTimeChart(&sheet);
        chart->SetSamplePeriod(Period);
        sheet.show();
        TTimePlot& plot = *chart->Chart;
        plot.SetReduction(Reduce);
        for (std::int64_t i = 0; i < Points; ++i)
            plot.Append(0, double(i) * Period,
                        std::sin(double(i) * 0.001) * 4 + 5 + double(i % 7) * 0.1);
        ms = (Points - 1) * 10;
        const double last = double(ms) / 1000.0;
        if (Everything) {
            plot.SetTimeRange(0, last + 100);
        } else {
            const double page = std::floor(last / 20) * 20;
            plot.SetTimeRange(page, page + 20);
        }
        plot.Publish();
    }
    // One refresh tick: 40 samples from the sampler, then ShowValue.
    void Tick() {
        for (int k = 0; k < 40; ++k) {
            ms += 10;
            chart->Feed->TakeSample(ms);
        }
        chart->ShowValue();
    }
};

void Report(benchmark::State& state, TFixture& f) {
    const TTimePlot& plot = *f.chart->Chart;
    const double n = double(plot.Points(0).size());
    state.counters["points"] = n;
    state.counters["series_points"] = plot.SeriesPointCount(0);
    // Our own storage; the series holds only the reduction (counted at 16 bytes a point).
    state.counters["bytes_per_point"] =
        (double(plot.Points(0).MemoryBytes()) + 16.0 * plot.SeriesPointCount(0)) / n;
}

void BM_Tick(benchmark::State& state, bool Everything, bool Reduce) {
    TFixture f(state.range(0), Everything, Reduce);
    f.chart->Chart->grab(); // laid out once, as on screen
    for (auto _ : state)
        f.Tick();
    Report(state, f);
}

void BM_Frame(benchmark::State& state, bool Everything, bool Reduce) {
    TFixture f(state.range(0), Everything, Reduce);
    for (auto _ : state) {
        QPixmap pm = f.chart->Chart->grab();
        benchmark::DoNotOptimize(pm);
    }
    Report(state, f);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(4'000'000)->Unit(benchmark::kMillisecond);
}
// 250 ticks add 10 000 points: the recording keeps about the size named.
void TickSizes(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->Iterations(250);
}
void SizesFull(benchmark::internal::Benchmark* b) {
    Sizes(b);
    b->Iterations(2);
}

BENCHMARK_CAPTURE(BM_Tick, NewestPage, false, true)->Apply(TickSizes);
BENCHMARK_CAPTURE(BM_Tick, AllVisible, true, true)->Apply(TickSizes);
BENCHMARK_CAPTURE(BM_Frame, NewestPage, false, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Frame, AllVisible, true, true)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Tick, NewestPage_Full, false, false)->Apply(SizesFull);
BENCHMARK_CAPTURE(BM_Tick, AllVisible_Full, true, false)->Apply(SizesFull);
BENCHMARK_CAPTURE(BM_Frame, NewestPage_Full, false, false)->Apply(SizesFull);
BENCHMARK_CAPTURE(BM_Frame, AllVisible_Full, true, false)->Apply(SizesFull);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
