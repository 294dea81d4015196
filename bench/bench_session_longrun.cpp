// A day's session at full rate: 20 time charts sampling every 10 ms and 1 000 channels giving a
// value each per second (173 million chart points, 86 million values), appended as fast as the
// session store takes them, then looking back over that day.
//
// Counters: rss_mb (resident memory at the end), rss_second_half_mb (its growth over the second
// half of the run), points (chart points appended), step_p99_ms (a pan or zoom step of a chart
// with its file's pages in the page cache: the reduction rebuilt, the points read back, the curve
// handed its new points) and cold_step_p99_ms (the same after the file's pages were dropped from
// the page cache); step_cpu_p99_ms is the warm steps' own CPU time, the figure that a busy machine
// does not spoil.
//
// MELDRIX_LONGRUN_HOURS shortens the simulated run (e.g. 0.5 for a smoke run);
// MELDRIX_LONGRUN_BARE=1 measures the point lists and the reduction without the chart widgets.

#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPager.h"
#include "instruments/model/uChartPoints.h"
#include "session/uSessionStore.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {
constexpr int Charts = 20;
constexpr int SamplesPerSecond = 100;
constexpr int Channels = 1000;

double Hours() {
    const char* e = std::getenv("MELDRIX_LONGRUN_HOURS");
    if (!e || !*e) return 24;
    // Digits and one decimal point only, so no locale decides.
    double v = 0, scale = 0;
    for (const char* p = e; *p; ++p) {
        if (*p == '.' && scale == 0) {
            scale = 1;
        } else if (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            if (scale != 0) scale *= 10;
        } else {
            return 24;
        }
    }
    if (scale != 0) v /= scale;
    return v > 0 ? v : 24;
}

double RssMb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return n == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// Drops the file's pages (and its write-ahead log's) from the page cache.
void DropPages(const QString& Path) {
    for (const QString& p : {Path, Path + QStringLiteral("-wal")}) {
        const int fd = ::open(p.toLocal8Bit().constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// CPU time of this thread: a step's own work, without what other programs on a busy machine
// take from it (reading the file is done on this thread too, waiting for the disk is not).
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double P99(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    return V[std::size_t(std::ceil(0.99 * double(V.size()))) - 1];
}

// The widgets need a QApplication; a program that made a QCoreApplication gets the reduction
// and loading path measured without the curve item.
bool Widgets() {
    if (qEnvironmentVariableIntValue("MELDRIX_LONGRUN_BARE")) return false;
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_session";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The session store as the charts' pager, counting the reads of points and their time.
struct TCountingPager final : TChartPager {
    explicit TCountingPager(TChartPager& P) : Store(P) {}
    std::uint32_t OpenCurve(const QString& Chart, int Curve) override {
        return Store.OpenCurve(Chart, Curve);
    }
    void StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF* Points,
                    std::size_t Count) override {
        Store.StoreChunk(Curve, First, Points, Count);
    }
    std::uint64_t Durable(std::uint32_t Curve) const override { return Store.Durable(Curve); }
    bool LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                    QPointF* Out) const override {
        const auto t = std::chrono::steady_clock::now();
        const bool ok = Store.LoadPoints(Curve, First, Count, Out);
        Ns += std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - t)
                                .count());
        ++Loads;
        return ok;
    }
    void CloseCurve(std::uint32_t Curve) override { Store.CloseCurve(Curve); }
    TChartPager& Store;
    mutable std::uint64_t Loads = 0, Ns = 0;
};

// The pan and zoom steps over T0..T1: zooming in round points of the day down to a minute,
// panning back and forth by a tenth of the view, zooming out again, jumping to other hours.
std::vector<std::pair<double, double>> Steps(double T0, double T1, int Count, unsigned Seed) {
    std::mt19937_64 rnd(Seed);
    std::uniform_real_distribution<double> at(T0, T1);
    std::vector<std::pair<double, double>> out;
    double a = T0, b = T1;
    while (int(out.size()) < Count) {
        const int kind = int(rnd() % 4);
        const double span = b - a;
        if (kind == 0 && span > 60) { // zoom in round a point of the view
            const double m = a + span * 0.5 + (double(rnd() % 1000) / 1000 - 0.5) * span * 0.5;
            a = m - span * 0.25;
            b = m + span * 0.25;
        } else if (kind == 1 && span < T1 - T0) { // zoom out
            const double m = (a + b) / 2;
            a = std::max(T0, m - span);
            b = std::min(T1, m + span);
        } else if (kind == 2) { // pan by a tenth, either way
            const double d = (rnd() % 2 ? 0.1 : -0.1) * span;
            a += d;
            b += d;
        } else { // jump elsewhere, same span
            const double m = at(rnd);
            a = m - span / 2;
            b = m + span / 2;
        }
        if (a < T0) b += T0 - a, a = T0;
        if (b > T1) a -= b - T1, b = T1;
        out.emplace_back(std::max(T0, a), b);
    }
    return out;
}
} // namespace

static void BM_LongRun(benchmark::State& State) {
    const double hours = Hours();
    const auto seconds = std::int64_t(hours * 3600);
    const bool widgets = Widgets();
    for (auto _ : State) {
        QTemporaryDir dir;
        TSessionStore store;
        TSessionStore::TOptions o;
        o.MinFreeBytes = 0;
        if (!store.Open(dir.filePath(QStringLiteral("lang.sqlite")), {}, o)) {
            State.SkipWithError(store.Problem().toStdString().c_str());
            return;
        }
        TCountingPager pager(store);
        SessionChartPager = &pager;
        std::vector<std::unique_ptr<TTimePlot>> plots;
        std::vector<TPointStore> bare; // without widgets
        if (widgets) {
            for (int c = 0; c < Charts; ++c) {
                plots.push_back(std::make_unique<TTimePlot>(1, nullptr));
                plots.back()->resize(1100, 400);
                plots.back()->SetPagerName(QStringLiteral("Diagramm %1").arg(c + 1));
                plots.back()->SetValueRange(-2, 2);
                plots.back()->CreateView();
            }
        } else {
            bare.resize(Charts);
        }
        const auto size = [&](int c) {
            return widgets ? plots[std::size_t(c)]->Points(0).size() : bare[std::size_t(c)].size();
        };
        const auto released = [&](int c) {
            return widgets ? plots[std::size_t(c)]->Points(0).ReleasedChunks()
                           : bare[std::size_t(c)].ReleasedChunks();
        };
        std::mt19937_64 rnd(7);
        std::uniform_real_distribution<double> noise(-0.2, 0.2);
        double rssMid = 0;
        std::uint64_t points = 0;
        for (std::int64_t s = 0; s < seconds; ++s) {
            if (s == seconds / 2) rssMid = RssMb();
            for (int c = 0; c < Charts; ++c) {
                for (int k = 0; k < SamplesPerSecond; ++k) {
                    const double t = double(s) + double(k) / SamplesPerSecond;
                    const double v = std::sin(t * (0.001 + c * 1e-4)) + noise(rnd);
                    if (widgets) {
                        plots[std::size_t(c)]->Append(0, t, v);
                    } else {
                        if (bare[std::size_t(c)].empty())
                            bare[std::size_t(c)].UsePager(&pager, QStringLiteral("Diagramm"), c);
                        bare[std::size_t(c)].push_back({t, v});
                    }
                }
                if (widgets) plots[std::size_t(c)]->Publish();
            }
            points += std::uint64_t(Charts) * SamplesPerSecond;
            const std::int64_t us = s * 1000000;
            for (int ch = 0; ch < Channels; ++ch)
                store.PutNumberAt(ch, us + ch * 1000, double((s + ch) % 977) * 0.5);
            // As fast as the store takes the charts' chunks: a chart two chunks behind waits
            // for the writer.
            if (s % 60 == 0) {
                for (int c = 0; c < Charts; ++c) {
                    while (size(c) / TPointStore::ChunkSize >
                           released(c) + TPointStore::KeptChunks + 2) {
                        if (widgets)
                            plots[std::size_t(c)]->Publish();
                        else
                            bare[std::size_t(c)].Release();
                        if (size(c) / TPointStore::ChunkSize >
                            released(c) + TPointStore::KeptChunks + 2)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
            }
        }
        const double rssEnd = RssMb();
        State.counters["rss_mb"] = rssEnd;
        State.counters["rss_second_half_mb"] = rssEnd - rssMid;
        State.counters["points"] = double(points);
        State.counters["released_chunks"] = double(released(0));

        // Looking back over the day, chart 1.
        store.Flush();
        const double end = double(seconds);
        const auto stepsWarm = Steps(0, end, 300, 1), stepsCold = Steps(0, end, 60, 2);
        TColumnReducer reducer;
        std::vector<double> cpu; // the thread's own time of the last steps
        const auto step = [&](double A, double B) {
            const double c0 = ThreadCpuMs();
            const auto t = std::chrono::steady_clock::now();
            if (widgets) {
                plots[0]->SetView(A, B);
                benchmark::DoNotOptimize(plots[0]->SeriesPointCount(0));
            } else {
                reducer.Rebuild(bare[0], A, B, 1000);
                benchmark::DoNotOptimize(reducer.Points(bare[0]));
            }
            cpu.push_back(ThreadCpuMs() - c0);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t)
                .count();
        };
        for (const auto& [a, b] : stepsWarm) // the pages into the page cache
            step(a, b);
        std::vector<double> warm, cold;
        cpu.clear();
        pager.Loads = pager.Ns = 0;
        for (const auto& [a, b] : stepsWarm)
            warm.push_back(step(a, b));
        State.counters["step_cpu_p99_ms"] = P99(cpu);
        State.counters["loads_per_step"] = double(pager.Loads) / double(stepsWarm.size());
        State.counters["load_us"] = pager.Loads ? double(pager.Ns) / double(pager.Loads) / 1e3 : 0;
        for (const auto& [a, b] : stepsCold) {
            DropPages(store.FileName());
            cold.push_back(step(a, b));
        }
        State.counters["step_p99_ms"] = P99(warm);
        State.counters["cold_step_p99_ms"] = P99(cold);
        State.counters["widget_path"] = widgets ? 1 : 0;
        SessionChartPager = nullptr;
        plots.clear();
        bare.clear();
        store.Close();
    }
}
BENCHMARK(BM_LongRun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
