// Refresh tick: TimerTick over 200 numeric displays whose values all changed since the last
// tick, as the 400 ms timer runs it while connected. One benchmark measures the tick alone
// (formatting and label updates), the other also lets the window paint the changed labels.
#include "core/uTerminal.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/uMXNumericDisp.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

constexpr int Displays = 200;

struct TDashboard {
    std::unique_ptr<QWidget> Sheet;
    std::vector<TMXNumericDisp*> Items;
    TTerminal Term;

    TDashboard() {
        ElementsInit();
        DrawHelpersInit();
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(2000, 1250);
        SetInstrumentParent(Sheet.get());
        for (int i = 0; i < Displays; ++i) {
            auto* d = TMXNumericDisp::CreateObject();
            d->SetLeft((i % 10) * 200);
            d->SetTop((i / 10) * 50);
            d->SetDenom(QStringLiteral("T%1").arg(i));
            d->SetShowName(true);
            d->SetUnit(QStringLiteral("°C"));
            d->SetShowUnit(true);
            Items.push_back(d);
        }
        RebuildRefreshList();
        Sheet->show();
        QApplication::processEvents();
    }
    // Every display receives a new value, as the decoder would deliver it.
    void Deliver(std::int64_t Round) {
        for (int i = 0; i < Displays; ++i)
            Items[i]->SetValue(double(Round % 1000) * 0.37 + i * 1.001);
    }
};

void BM_RefreshTick(benchmark::State& state) {
    TDashboard dash;
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dash.Deliver(++round);
        state.ResumeTiming();
        dash.Term.TimerTick();
    }
    state.counters["displays"] = Displays;
    state.SetItemsProcessed(state.iterations() * Displays);
}

void BM_RefreshTickAndPaint(benchmark::State& state) {
    TDashboard dash;
    std::int64_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dash.Deliver(++round);
        state.ResumeTiming();
        dash.Term.TimerTick();
        dash.Sheet->repaint();
    }
    state.counters["displays"] = Displays;
    state.SetItemsProcessed(state.iterations() * Displays);
}

} // namespace

BENCHMARK(BM_RefreshTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshTickAndPaint)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
