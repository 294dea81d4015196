#pragma once
// Another thread of this process as the kernel sees it (Linux): found by the name it gave
// itself ("mx-udp-recv"), its processor time and how often it went to sleep.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

// The id of the thread called Name, or 0.
inline pid_t ThreadIdNamed(const std::string& Name) {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream f(e.path() / "comm");
        std::string comm;
        if (std::getline(f, comm) && comm == Name) return pid_t(std::stol(e.path().filename()));
    }
    return 0;
}

inline pid_t OwnThreadId() {
    return pid_t(::syscall(SYS_gettid));
}

// Processor time of thread Tid in nanoseconds, user and kernel. The clock id is the one
// pthread_getcpuclockid gives for that thread (its scheduler clock), built from the id, since a
// thread started by Qt shows no pthread handle.
inline std::int64_t ThreadCpuNs(pid_t Tid) {
    const clockid_t clock = clockid_t((~unsigned(Tid) << 3) | 6u);
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// How often thread Tid has gone to sleep so far (each sleep ends in a wake-up); -1 if unknown.
inline long ThreadSleeps(pid_t Tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(Tid) + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(f, line);)
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    return -1;
}
