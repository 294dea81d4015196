// Many time charts in the real program (main window offscreen, run page shown): opening a
// project of N charts, and N charts connected with no data arriving for 5 s, each sampling its
// flat line at the default 0.2 s and drawn on the 400 ms refresh (those in view are painted).
// Counters: process threads before and after, sampling threads, CPU of the whole process and of
// the sampling thread alone in % of one core, the sampling thread's wake-ups per second.
// "Demo" is the idle case of a connected demo dashboard: one chart at 0.01 s.
//
// BM_IdleDemo: the demo project as the user gets it (examples/demo.mdrx), its time chart at
// 0.01 s, its UDP ports on 127.0.0.1 (the receive port on a free port; nothing is sent) and a
// serial port on a pseudo-terminal, connected on the run page with nothing arriving, 10 s.
// Counters in % of one core: cpu_pct (the whole process), main_cpu_pct, sampler_cpu_pct,
// other_cpu_pct (every other thread: the receive threads); wake-ups per second of the main
// thread, the sampler and the whole process. With MELDRIX_BENCH_THREADS set, every thread's share
// and wake-ups are written to stderr by name ("mx-udp-recv", "mx-serial-recv", "mx-sampler").
//
// What one sample costs, to tell it from the cost of waking up for it: BM_TakeSample is the
// sampling callback of a time chart alone (one value stored for the next refresh), ns per
// sample; BM_BareWake is a thread that does nothing but sleep until the next 10 ms deadline,
// cpu_us_per_wake its CPU time per wake-up (the floor for a sampler at 0.01 s on this machine).
#include "app/uInit.h"
#include "app/uSheetSelect.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXTimeChart.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

QTemporaryDir* Dir = nullptr;

QString ProjectPath() {
    return Dir->filePath(QStringLiteral("charts.mdrx"));
}

// Thread ids of this process with their names.
QList<QPair<QString, QString>> Threads() {
    QList<QPair<QString, QString>> out;
    for (const QString& t :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/self/task/") + t + QStringLiteral("/comm"));
        if (f.open(QIODevice::ReadOnly)) out.append({t, QString::fromUtf8(f.readAll().trimmed())});
    }
    return out;
}

QString SamplerTid() {
    for (const auto& t : Threads())
        if (t.second == QLatin1String("mx-sampler")) return t.first;
    return {};
}

// Nanoseconds on a CPU (schedstat) and voluntary switches (wake-ups) of one thread.
std::pair<double, double> ThreadUse(const QString& Tid) {
    if (Tid.isEmpty()) return {0, 0};
    double ns = 0, wakes = 0;
    QFile s(QStringLiteral("/proc/self/task/%1/schedstat").arg(Tid));
    if (s.open(QIODevice::ReadOnly)) ns = s.readAll().split(' ').value(0).toDouble();
    QFile st(QStringLiteral("/proc/self/task/%1/status").arg(Tid));
    if (st.open(QIODevice::ReadOnly))
        for (const QByteArray& line : st.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                wakes = line.mid(24).trimmed().toDouble();
    return {ns, wakes};
}

double ProcessCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// A project of N time charts in a grid (those beyond the window are not in view), no ports.
void WriteProject(int N, double Period) {
    FileHandling->NewProject();
    TMXPort::DeleteAll();
    for (int i = 0; i < N; ++i) {
        TMXTimeChart* c = TMXTimeChart::CreateObject();
        c->SetSamplePeriod(Period);
        c->SetLeft((i % 40) * 310);
        c->SetTop((i / 40) * 210);
    }
    TFileLoad::ProjectFileName = ProjectPath();
    if (!TProjectFile::Write()) qFatal("save failed");
    FileHandling->NewProject();
    QApplication::processEvents();
}

void RunLoop(int Ms) {
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OpenCharts(benchmark::State& State) {
    const int n = int(State.range(0));
    WriteProject(n, 0.2);
    const double before = double(Threads().size());
    for (auto _ : State) {
        FileHandling->OpenProject(ProjectPath());
        State.PauseTiming();
        QApplication::processEvents();
        State.ResumeTiming();
    }
    State.counters["charts"] = double(ElementList.Count());
    State.counters["threads_before"] = before;
    State.counters["threads_after"] = double(Threads().size());
    State.counters["sampler_threads"] = TCompareTimer::ThreadCount();
    FileHandling->NewProject();
}
BENCHMARK(BM_OpenCharts)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void Idle(benchmark::State& State, int N, double Period) {
    WriteProject(N, Period);
    FileHandling->OpenProject(ProjectPath());
    SheetSelect->ShowRun(); // builds the dependencies and the refresh list
    QApplication::processEvents();
    const double threadsBefore = double(Threads().size());
    if (!Terminal->Connect()) State.SkipWithError("connect failed");
    RunLoop(1000); // settle: first pages drawn
    const QString tid = SamplerTid();
    double cpu = 0, sampler = 0, wakes = 0, seconds = 0;
    for (auto _ : State) {
        const double c0 = ProcessCpuNs();
        const auto s0 = ThreadUse(tid);
        RunLoop(5000);
        const auto s1 = ThreadUse(tid);
        cpu += ProcessCpuNs() - c0;
        sampler += s1.first - s0.first;
        wakes += s1.second - s0.second;
        seconds += 5;
    }
    State.counters["charts"] = N;
    State.counters["threads_before_connect"] = threadsBefore;
    State.counters["threads_connected"] = double(Threads().size());
    State.counters["sampler_threads"] = TCompareTimer::ThreadCount();
    State.counters["cpu_pct"] = cpu / (seconds * 1e9) * 100;
    State.counters["sampler_cpu_pct"] = sampler / (seconds * 1e9) * 100;
    State.counters["sampler_wakeups_per_s"] = wakes / seconds;
    Terminal->Disconnect();
    SheetSelect->ShowEdit();
    FileHandling->NewProject();
    QApplication::processEvents();
}

void BM_IdleConnected(benchmark::State& State) {
    Idle(State, int(State.range(0)), 0.2);
}
BENCHMARK(BM_IdleConnected)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_IdleConnectedDemo(benchmark::State& State) {
    Idle(State, 1, 0.01);
}
BENCHMARK(BM_IdleConnectedDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// CPU nanoseconds and wake-ups of every thread alive now, by thread id.
std::map<QString, std::pair<double, double>> AllThreadUse() {
    std::map<QString, std::pair<double, double>> out;
    for (const auto& t : Threads())
        out[t.first] = ThreadUse(t.first);
    return out;
}

// Opens a copy of the demo project as the user gets it (its recorder writes beside the copy).
bool OpenDemo(benchmark::State& State) {
    const QString project = Dir->filePath(QStringLiteral("demo.mdrx"));
    QFile::remove(project);
    if (!QFile::copy(QStringLiteral(MELDRIX_DEMO_PROJECT), project)) {
        State.SkipWithError("demo project missing");
        return false;
    }
    FileHandling->OpenProject(project);
    return true;
}

void BM_IdleDemo(benchmark::State& State) {
    if (!OpenDemo(State)) return;
    for (TElementInput* e : ElementList.Items)
        if (auto* c = dynamic_cast<TMXTimeChart*>(e)) c->SetSamplePeriod(0.01);
    // Never the addresses a device would have: everything stays on this machine, and the
    // receive port takes a free port so that nothing else can reach it.
    for (TMXPort* p : TMXPort::PortList()) {
        if (auto* r = dynamic_cast<TUDPRecv*>(p)) {
            r->IP = QStringLiteral("127.0.0.1");
            r->Port = QStringLiteral("0");
        } else if (auto* s = dynamic_cast<TUDPSend*>(p)) {
            s->IP = QStringLiteral("127.0.0.1");
        }
    }
    int master = -1, slave = -1;
    termios t{};
    cfmakeraw(&t);
    if (openpty(&master, &slave, nullptr, &t, nullptr) != 0) {
        State.SkipWithError("no pseudo-terminal");
        return;
    }
    auto* com = new TComPort;
    com->PortName = QString::fromLocal8Bit(ttyname(slave));
    SheetSelect->ShowRun();
    QApplication::processEvents();
    if (!Terminal->Connect()) State.SkipWithError("connect failed");
    RunLoop(1000); // settle: first pages drawn
    const QString main = QString::number(::getpid());
    const QString sampler = SamplerTid();
    double cpu = 0, mainNs = 0, mainWakes = 0, samplerNs = 0, samplerWakes = 0, allNs = 0,
           allWakes = 0, seconds = 0;
    for (auto _ : State) {
        const auto before = AllThreadUse();
        const double c0 = ProcessCpuNs();
        RunLoop(10000);
        cpu += ProcessCpuNs() - c0;
        const auto after = AllThreadUse();
        for (const auto& [tid, use] : after) {
            const auto b = before.find(tid);
            const std::pair<double, double> from =
                b == before.end() ? std::pair<double, double>{0, 0} : b->second;
            const double ns = use.first - from.first, wakes = use.second - from.second;
            allNs += ns;
            allWakes += wakes;
            if (tid == main) mainNs += ns, mainWakes += wakes;
            if (tid == sampler) samplerNs += ns, samplerWakes += wakes;
        }
        seconds += 10;
        // MELDRIX_BENCH_THREADS=1: every thread's share, to find what still wakes.
        if (qEnvironmentVariableIsSet("MELDRIX_BENCH_THREADS"))
            for (const auto& t : Threads()) {
                const auto b = before.find(t.first);
                const auto a = after.find(t.first);
                if (a == after.end()) continue;
                const std::pair<double, double> from =
                    b == before.end() ? std::pair<double, double>{0, 0} : b->second;
                const QString line =
                    QStringLiteral("thread %1 %2 cpu %3 %, wake-ups/s %4\n")
                        .arg(t.first, t.second.leftJustified(16))
                        .arg(QString::number((a->second.first - from.first) / 1e8, 'f', 4))
                        .arg(QString::number((a->second.second - from.second) / 10, 'f', 1));
                std::fputs(qPrintable(line), stderr);
            }
    }
    const double core = seconds * 1e9 / 100;
    State.counters["cpu_pct"] = cpu / core;
    State.counters["main_cpu_pct"] = mainNs / core;
    State.counters["sampler_cpu_pct"] = samplerNs / core;
    State.counters["other_cpu_pct"] = (allNs - mainNs - samplerNs) / core;
    State.counters["main_wakeups_per_s"] = mainWakes / seconds;
    State.counters["sampler_wakeups_per_s"] = samplerWakes / seconds;
    State.counters["wakeups_per_s"] = allWakes / seconds;
    Terminal->Disconnect();
    SheetSelect->ShowEdit();
    FileHandling->NewProject();
    QApplication::processEvents();
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_IdleDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// The demo's two charts on the run page (the time chart at 0.01 s, the four-curve chart at
// 0.1 s), one refresh after another with steady values, the samples given as the sampler gives
// them: main-thread CPU time of a refresh, the charts' ShowValue and the painting and flushing
// of what they changed, in microseconds (a page turn every 50 refreshes included).
void BM_DemoChartsTick(benchmark::State& State) {
    if (!OpenDemo(State)) return;
    TMXTimeChart* time = nullptr;
    TMXMultiTimeChart* multi = nullptr;
    for (TElementInput* e : ElementList.Items) {
        if (auto* c = dynamic_cast<TMXTimeChart*>(e)) time = c;
        if (auto* c = dynamic_cast<TMXMultiTimeChart*>(e)) multi = c;
    }
    if (!time || !multi) {
        State.SkipWithError("demo charts missing");
        return;
    }
    time->SetSamplePeriod(0.01);
    SheetSelect->ShowRun();
    RunLoop(200); // shown and painted
    std::int64_t ms = 0;
    double cpu = 0;
    std::int64_t ticks = 0;
    for (auto _ : State) {
        const double c0 = ThreadCpuNs();
        for (int i = 0; i < 40; ++i) {
            ms += 10;
            time->Feed->TakeSample(ms);
            if (ms % 100 == 0) multi->Feed->TakeSample(ms);
        }
        time->ShowValue();
        multi->ShowValue();
        QApplication::processEvents(); // painted and flushed
        cpu += ThreadCpuNs() - c0;
        ++ticks;
    }
    State.counters["main_us_per_tick"] = cpu / double(ticks) / 1000;
    // What that is in % of a core at the 400 ms refresh.
    State.counters["main_cpu_pct"] = cpu / double(ticks) / 4e5 * 100 / 1000;
    SheetSelect->ShowEdit();
    FileHandling->NewProject();
    QApplication::processEvents();
}
BENCHMARK(BM_DemoChartsTick)->Unit(benchmark::kMicrosecond)->Iterations(500);

void BM_TakeSample(benchmark::State& State) {
    FileHandling->NewProject();
    TMXTimeChart* c = TMXTimeChart::CreateObject();
    c->SetSamplePeriod(0.01);
    std::int64_t e = 0;
    for (auto _ : State) {
        // A refresh's worth at 0.01 s and 400 ms, then the refresh takes them.
        for (int i = 0; i < 40; ++i)
            c->Feed->TakeSample(e += 10);
        State.PauseTiming();
        c->DrainSamples();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * 40);
    State.counters["ns_per_sample"] = benchmark::Counter(
        double(State.iterations() * 40), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    FileHandling->NewProject();
    QApplication::processEvents();
}
BENCHMARK(BM_TakeSample)->UseRealTime();

void BM_BareWake(benchmark::State& State) {
    for (auto _ : State) {
        double cpuNs = 0;
        constexpr int Wakes = 200;
        std::thread t([&cpuNs] {
            std::mutex m;
            std::condition_variable cv;
            timespec a{}, b{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < Wakes; ++i) {
                next += std::chrono::milliseconds(10);
                std::unique_lock<std::mutex> l(m);
                cv.wait_until(l, next, [] { return false; });
            }
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
            cpuNs = double(b.tv_sec - a.tv_sec) * 1e9 + double(b.tv_nsec - a.tv_nsec);
        });
        t.join();
        State.counters["cpu_us_per_wake"] = cpuNs / Wakes / 1000;
        State.counters["cpu_pct_at_100_per_s"] = cpuNs / Wakes / 1000 * 100 / 1e4;
    }
}
BENCHMARK(BM_BareWake)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
