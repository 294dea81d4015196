// The undo history on a big dashboard: 1 000 instruments of all nine kinds, 1 000 edits in turn
// (each moves one instrument, as an arrow key does), each settled into a step as the window's
// check does after an event. Counters: the history's memory in MB (`mb`: every step and the texts
// it compares with), milliseconds per step taken and per step undone.
#include "app/uInit.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXControls.h"
#include "project/uFileLoader.h"
#include "project/uHistory.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <vector>

namespace {

constexpr int Instruments = 1000;
constexpr int Steps = 1000;

std::vector<TMXElement*> BuildProject() {
    FileHandling->NewProject();
    std::vector<TFLSet*> kinds;
    for (TFLSet* s : TFileLoad::Sets())
        if (s->Name != "MXCOMPORT" && s->Name != "MXUDPRECV" && s->Name != "MXUDPSEND" &&
            s->Name != "MXTCPCLIENT")
            kinds.push_back(s);
    std::vector<TMXElement*> out;
    for (int i = 0; i < Instruments; ++i) {
        auto* e = dynamic_cast<TMXElement*>(kinds[std::size_t(i) % kinds.size()]->CreateObject());
        if (!e) continue;
        e->SetLeft((i % 40) * 420);
        e->SetTop((i / 40) * 320);
        out.push_back(e);
    }
    // The dashboard is where the history starts.
    THistory::Instance().StartFresh();
    TProjectState::Instance().SetUnmodified();
    return out;
}

void BM_History(benchmark::State& State) {
    const std::vector<TMXElement*> elements = BuildProject();
    THistory& h = THistory::Instance();
    double stepMs = 0, undoMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < Steps; ++i) {
            TMXElement* e = elements[std::size_t(i) % elements.size()];
            e->SetLeft(e->x() + 10);
            (void)TProjectState::Instance().IsModified(); // the check after the event
        }
        stepMs = double(t.nsecsElapsed()) / 1e6 / Steps;
        State.counters["steps"] = h.Count();
        State.counters["mb"] = double(h.Bytes()) / 1e6;
        t.restart();
        const int undone = std::min(100, h.Count());
        for (int i = 0; i < undone; ++i)
            h.Undo();
        undoMs = undone ? double(t.nsecsElapsed()) / 1e6 / undone : 0;
    }
    State.counters["ms_per_step"] = stepMs;
    State.counters["ms_per_undo"] = undoMs;
    State.counters["instruments"] = double(elements.size());
}
BENCHMARK(BM_History)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    StartProgram();
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndProgram();
    return 0;
}
