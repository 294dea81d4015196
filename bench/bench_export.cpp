// Exporting a chart's recording as a table: 10 M points of the time chart (one column) and of
// the four-curve chart (2.5 M points per curve), in the csv layout, into a file in a temporary
// folder. Counters: the longest the event loop waited for its turn meanwhile (a 1 ms timer's
// largest gap between two ticks, max_block_ms), the longest slice of export work (slice_ms), the
// file's size and the rows per second; the time is the whole export, progress dialog included.
#include "instruments/charts/uChartExport.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void Fill(TTimePlot& Plot, std::int64_t PerCurve) {
    for (int k = 0; k < Plot.CurveCount(); ++k)
        for (std::int64_t i = 0; i < PerCurve; ++i)
            Plot.Append(k, double(i) * 0.01, std::sin(double(i) * 0.001) * 4 + 5 + k);
    Plot.Publish();
}

void Run(benchmark::State& state, TTimePlot& Plot) {
    QTemporaryDir dir;
    TExportOptions o;
    for (int i = 0; i < Plot.CurveCount(); ++i)
        o.Curves.push_back(i);
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    double block = 0, slice = 0, rows = 0, bytes = 0;
    for (auto _ : state) {
        QElapsedTimer gap;
        gap.start();
        QTimer beat;
        beat.setInterval(1);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            block = std::max(block, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        beat.start();
        const TExportResult r = ExportChartData(Plot, o, file, nullptr);
        // The last slice ends the export before the timer's next tick.
        block = std::max(block, double(gap.nsecsElapsed()) / 1e6);
        beat.stop();
        if (!r.Ok) state.SkipWithError(r.Problem.toStdString().c_str());
        slice = std::max(slice, r.LongestSliceMs);
        rows = double(r.Rows);
        bytes = double(QFileInfo(file).size());
    }
    state.counters["max_block_ms"] = block;
    state.counters["slice_ms"] = slice;
    state.counters["points"] = double(Plot.Points(0).size()) * Plot.CurveCount();
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["rows_per_s"] =
        benchmark::Counter(rows * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Export_TimeChart(benchmark::State& state) {
    QWidget sheet;
    sheet.resize(400, 300);
    auto* chart = new TMXTimeChart(&sheet);
    sheet.show();
    Fill(*chart->Chart, state.range(0));
    Run(state, *chart->Chart);
}

void BM_Export_MultiChart(benchmark::State& state) {
    QWidget sheet;
    sheet.resize(400, 300);
    auto* chart = new TMXMultiTimeChart(&sheet);
    sheet.show();
    Fill(*chart->Chart, state.range(0) / 4);
    Run(state, *chart->Chart);
}

BENCHMARK(BM_Export_TimeChart)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_Export_MultiChart)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
