// Start-up time: from program start to the first frame of the main window. Each iteration
// starts this program again as a child, which runs the program's start-up (application object,
// main window, MainInit, about window, show) and reports when the main window has painted its
// first frame. The figure is the wall time from spawning the child to that report; the child's
// own time from its main() is reported as the counter "in_process_ms".
#include "app/uInit.h"
#include "app/uMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Child: run the start-up and print the microseconds from main() to the first painted frame.
class TFirstFrame : public QObject {
public:
    explicit TFirstFrame(Clock::time_point Start) : Start(Start) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && Watched == MainForm && !Seen) {
            Seen = true;
            // Report once the paint has finished and the frame is handed over.
            QTimer::singleShot(0, [this] {
                const auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start);
                std::printf("%lld\n", static_cast<long long>(us.count()));
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }
    Clock::time_point Start;
    bool Seen = false;
};

int RunChild(int argc, char** argv, Clock::time_point Start) {
    QApplication::setApplicationName(QStringLiteral("Meldrix"));
    QApplication app(argc, argv);
    TFirstFrame probe(Start);
    app.installEventFilter(&probe);
    StartProgram();
    return QApplication::exec();
}

// Parent: spawn the child, read its line; returns false on failure.
bool SpawnOnce(double& WallSeconds, double& ChildMs) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char exe[] = "/proc/self/exe";
    char flag[] = "--child";
    char* args[] = {exe, flag, nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    std::string out;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        out.append(buf, std::size_t(n));
        if (out.find('\n') != std::string::npos) break;
    }
    const auto t1 = Clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out.empty()) return false;
    WallSeconds = std::chrono::duration<double>(t1 - t0).count();
    ChildMs = double(std::strtoll(out.c_str(), nullptr, 10)) / 1000.0;
    return true;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    double childTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        double wall = 0, child = 0;
        if (!SpawnOnce(wall, child)) {
            state.SkipWithError("the child did not report a frame");
            break;
        }
        state.SetIterationTime(wall);
        childTotal += child;
        ++runs;
    }
    if (runs > 0) state.counters["in_process_ms"] = childTotal / runs;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return RunChild(1, argv, start);
    // No display needed: the offscreen platform draws into memory.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
