// A small program the session tests start and kill: "record <file>" records numbers 0, 1, 2, …
// on channel 1 until it is killed and tells on stdout, every 20 ms, "<count> <CLOCK_MONOTONIC ns>"
// (how many it had handed to the store by then). "diskfull <folder>" mounts a 4 MiB tmpfs there in
// a mount namespace of its own, fills it until the store pauses, frees room until it writes
// again, and tells what happened; exit 77 when it cannot mount.
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include <QCoreApplication>
#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::int64_t MonoNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int Record(const QString& Path) {
    TSessionStore s;
    TSessionStore::TOptions o;
    o.MinFreeBytes = 0;
    if (!s.Open(Path, {QStringLiteral("Absturz"), {}, {}}, o)) return 2;
    s.BeginSpan();
    std::int64_t n = 0;
    auto tell = MonoNs();
    for (;;) {
        for (int i = 0; i < 100; ++i)
            s.PutNumber(1, double(n++));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        if (MonoNs() - tell >= 20000000) {
            tell = MonoNs();
            std::printf("%lld %lld\n", static_cast<long long>(n), static_cast<long long>(tell));
            std::fflush(stdout);
        }
    }
}

bool WaitFor(const std::function<bool()>& Done, int Ms) {
    for (int i = 0; i < Ms / 10; ++i) {
        if (Done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Done();
}

int DiskFull(const QString& Folder) {
    const QByteArray dir = QFile::encodeName(Folder);
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.constData(), "tmpfs", 0, "size=4m") != 0) {
        std::perror("mount");
        return 77;
    }
    // Most of the room goes to another file at once.
    QFile filler(Folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(2560 * 1024, 'x')) < 0)
        return 3;
    filler.close();
    TSessionStore s;
    TSessionStore::TOptions o;
    o.CommitInterval = 50;
    o.MinFreeBytes = 1024 * 1024;
    std::atomic<int> messages{0}, pauses{0}, resumes{0};
    s.OnMessage = [&](const QString& T) {
        std::printf("message %s\n", T.toUtf8().constData());
        ++messages;
    };
    s.OnPause = [&](bool P) { ++(P ? pauses : resumes); };
    if (!s.Open(Folder + QStringLiteral("/s.sqlite"), {}, o)) return 4;
    s.BeginSpan();
    std::int64_t n = 0;
    const bool paused = WaitFor(
        [&] {
            for (int i = 0; i < 2000; ++i)
                s.PutNumber(1 + int(n % 50), double(n++));
            return s.Paused();
        },
        20000);
    if (!paused) return 5;
    // Values go on arriving while paused: dropped, the producer never waits.
    for (int i = 0; i < 100000; ++i)
        s.PutNumber(1, 0.5);
    const std::uint64_t before = s.ValuesWritten();
    QFile::remove(Folder + QStringLiteral("/filler"));
    if (!WaitFor([&] { return !s.Paused(); }, 5000)) return 6;
    for (int i = 0; i < 1000; ++i)
        s.PutNumber(2, 7.0);
    s.Flush();
    const std::uint64_t after = s.ValuesWritten();
    s.Close();
    TSessionReader r;
    if (!r.Open(s.FileName())) return 7;
    std::uint64_t inFile = 0;
    auto c = r.Values({}, 0, INT64_MAX);
    TSessionReader::TValue v;
    while (c->Next(v))
        ++inFile;
    std::printf(
        "paused %d resumed %d messages %d written %llu/%llu dropped %llu file %llu spans %d\n",
        pauses.load(), resumes.load(), messages.load(), static_cast<unsigned long long>(before),
        static_cast<unsigned long long>(after), static_cast<unsigned long long>(s.ValuesDropped()),
        static_cast<unsigned long long>(inFile), int(r.Spans().size()));
    umount(dir.constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "record")
        return Record(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && QByteArray(argv[1]) == "diskfull")
        return DiskFull(QString::fromLocal8Bit(argv[2]));
    return 1;
}
