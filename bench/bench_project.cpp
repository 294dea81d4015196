// Saving and opening a project of 1 000 instruments (all nine kinds in turn) and 20 ports in
// the running program, offscreen: TProjectFile::Write alone, and OpenProject from the file name as
// the open dialog would hand it over (clearing the previous project, reading, creating every port
// and instrument with its edit image, ending on the edit page). BM_OpenProjectShown goes on
// until the edit page is on screen: the event loop's pending work and one paint of the window.
// BM_OpenNumericShown does the same for big dashboards of numeric displays only (2 000, 10 000,
// 40 000), whose file is written directly, and reports the process CPU time beside the wall time.
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uMXControls.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int Instruments = 1000;
constexpr int Ports = 20;

QTemporaryDir* Dir = nullptr;

QString ProjectPath() {
    return Dir->filePath(QStringLiteral("bench.mdrx"));
}

// A fresh project: 20 ports of the three kinds, 1 000 instruments of the nine kinds, spread
// over the sheet in a grid of cells large enough for the largest kind (40 columns).
void BuildProject() {
    FileHandling->NewProject();
    std::vector<TFLSet*> ports, instruments;
    for (TFLSet* s : TFileLoad::Sets())
        (s->Name == "MXCOMPORT" || s->Name == "MXUDPRECV" || s->Name == "MXUDPSEND" ? ports
                                                                                    : instruments)
            .push_back(s);
    for (int i = 0; i < Ports; ++i)
        ports[std::size_t(i) % ports.size()]->CreateObject();
    for (int i = 0; i < Instruments; ++i) {
        auto* e = dynamic_cast<TMXElement*>(
            instruments[std::size_t(i) % instruments.size()]->CreateObject());
        if (!e) continue;
        e->SetLeft((i % 40) * 420);
        e->SetTop((i / 40) * 320);
    }
    TFileLoad::ProjectFileName = ProjectPath();
}

void BM_SaveProject(benchmark::State& State) {
    BuildProject();
    for (auto _ : State)
        if (!TProjectFile::Write()) State.SkipWithError("save failed");
    State.counters["instruments"] = double(ElementList.Count());
    State.counters["ports"] = double(TMXPort::PortList().size());
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpenProject(benchmark::State& State) {
    BuildProject();
    if (!TProjectFile::Write()) State.SkipWithError("save failed");
    for (auto _ : State) {
        FileHandling->OpenProject(ProjectPath());
        // Every edit image in view shows its instrument before the user sees the page.
        EditPanel->FlushImages();
        State.PauseTiming();
        // Deleted instruments go for good once the loop has run (deferred deletions).
        QApplication::processEvents();
        State.ResumeTiming();
    }
    State.counters["instruments"] = double(ElementList.Count());
    State.counters["ports"] = double(TMXPort::PortList().size());
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpenProjectShown(benchmark::State& State) {
    BuildProject();
    if (!TProjectFile::Write()) State.SkipWithError("save failed");
    for (auto _ : State) {
        FileHandling->OpenProject(ProjectPath());
        // What the event loop does next (pictures, layouts, deferred deletions), then the whole
        // window painted at once, as it first appears.
        QApplication::processEvents();
        MainForm->repaint();
    }
    State.counters["instruments"] = double(ElementList.Count());
}
BENCHMARK(BM_OpenProjectShown)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A project file of Count numeric displays in rows of 100, each 200 x 50 on a 210 x 60 grid
// (40 000 reach down to 24 000 pixels), with a name and a formula each.
QString WriteNumericProject(int Count) {
    const QString path = Dir->filePath(QStringLiteral("numeric%1.mdrx").arg(Count));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    QByteArray text;
    for (int i = 0; i < Count; ++i) {
        text += "MXNUMERICDISP\r\n";
        text += "denom \"N" + QByteArray::number(i) + "\"\r\n";
        text += "source \"#" + QByteArray::number(1 + i % 999) + "\"\r\n";
        text += "position x=" + QByteArray::number((i % 100) * 210) +
                " y=" + QByteArray::number((i / 100) * 60) + "\r\n";
        text += "size x=200 y=50\r\n";
        text += "showName true\r\n";
    }
    f.write(text);
    return path;
}

void BM_OpenNumericShown(benchmark::State& State) {
    const int count = int(State.range(0));
    FileHandling->NewProject();
    QApplication::processEvents();
    const QString path = WriteNumericProject(count);
    if (path.isEmpty()) State.SkipWithError("cannot write the project");
    for (auto _ : State) {
        FileHandling->OpenProject(path);
        QApplication::processEvents();
        MainForm->repaint();
    }
    State.counters["instruments"] = double(ElementList.Count());
    // Leave an empty project for the next row; its deletions are not timed.
    FileHandling->NewProject();
    QApplication::processEvents();
}
BENCHMARK(BM_OpenNumericShown)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Dir = &dir;
    StartProgram();
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    EndProgram();
    return 0;
}
