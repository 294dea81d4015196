// Decode throughput: "#5F12,3;" through Decode with the decoder lock, as a receive thread does it.
// The "Counted" cases go the way of a port's receive thread, which also counts every command for
// the port's health figures: compare them with the plain cases.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uPortHealth.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class TBenchInput : public TElementInput {
public:
    explicit TBenchInput(const char* Formula) {
        InputKind = ikFormula;
        Source = Formula;
    }
};

void Run(benchmark::State& state, int instruments, const char* formula, const char* command,
         bool counted = false) {
    FillOperatorTable();
    FillFunctionTable();
    ElementsInit();
    TTerminal term;
    std::vector<std::unique_ptr<TBenchInput>> inputs;
    for (int i = 0; i < instruments; ++i)
        inputs.push_back(std::make_unique<TBenchInput>(formula));
    UpdateChannelDependencies(term);
    if (!inputs.front()->SourceValid) state.SkipWithError("formula refused");
    const std::string_view cmd(command);
    bool fwd = false;
    auto health = std::make_unique<TPortHealth>();
    if (counted) {
        // The result as an rvalue: GCC 12 drops the store of a lvalue that DoNotOptimize's
        // "+m,r" constraint should keep.
        for (auto _ : state)
            benchmark::DoNotOptimize(DecodeFramed(term, *health, nullptr, cmd));
        if (health->Read().Decoded != std::uint64_t(state.iterations()))
            state.SkipWithError("miscounted");
        fwd = DecodeFramed(term, *health, nullptr, cmd);
    } else {
        for (auto _ : state) {
            term.AcquireDecodeLock();
            term.Decode(cmd, fwd);
            term.ReleaseDecodeLock();
            benchmark::DoNotOptimize(fwd);
        }
    }
    if (!fwd) state.SkipWithError("command not forwarded");
    benchmark::DoNotOptimize(inputs.front()->GetValue());
    state.SetItemsProcessed(state.iterations());
}

void BM_Decode_OneInstrument(benchmark::State& s) {
    Run(s, 1, "#5+1", "#5F12,3;");
}
void BM_Decode_TenInstruments(benchmark::State& s) {
    Run(s, 10, "#5+1", "#5F12,3;");
}
void BM_Decode_MinFormula(benchmark::State& s) {
    Run(s, 1, "min(#1;#2;#5*2)+#3^2", "#5F12,3;");
}
void BM_Decode_OneInstrumentCounted(benchmark::State& s) {
    Run(s, 1, "#5+1", "#5F12,3;", true);
}
void BM_Decode_Text(benchmark::State& s) {
    FillOperatorTable();
    ElementsInit();
    TTerminal term;
    TBenchInput label("#25");
    label.InputKind = ikText;
    UpdateChannelDependencies(term);
    bool fwd = false;
    for (auto _ : s) {
        term.AcquireDecodeLock();
        term.Decode("#25STest;", fwd);
        term.ReleaseDecodeLock();
    }
    if (!fwd) s.SkipWithError("command not forwarded");
    s.SetItemsProcessed(s.iterations());
}

} // namespace

BENCHMARK(BM_Decode_OneInstrument);
BENCHMARK(BM_Decode_OneInstrumentCounted);
BENCHMARK(BM_Decode_TenInstruments);
BENCHMARK(BM_Decode_MinFormula);
BENCHMARK(BM_Decode_Text);
BENCHMARK_MAIN();
