// The session store: how many values per second it takes (BM_SessionIngest, counter
// values_per_s, from one decoding thread into the file, every value committed), the same values
// as one SQLite row each for comparison (BM_SessionRowsPerValue), and a UDP run at 200 000
// values/s over 127.0.0.1 through the real port and decoder into the store (BM_SessionUdp,
// counter lost: values sent that are not in the file).
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uUDPPort.h"
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"
#include "session/uSqlite.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Default store options except MinFreeBytes, set to 0 so that no free-space minimum applies to the
// temporary directory.
TSessionStore::TOptions Options() {
    TSessionStore::TOptions o;
    o.MinFreeBytes = 0;
    return o;
}

void BM_SessionIngest(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        QTemporaryDir dir;
        TSessionStore s;
        s.Open(dir.filePath(QStringLiteral("s.sqlite")), {}, Options());
        s.BeginSpan();
        // Timing starts after Open and BeginSpan, so only storing and the final Flush count;
        // channels cycle through 1..100, e.g. i = 250 goes to channel 51.
        const auto t0 = Clock::now();
        for (std::int64_t i = 0; i < n; ++i)
            s.PutNumber(1 + int(i % 100), double(i));
        // Flush is inside the timed part, so the rate covers every value committed, not just
        // buffered.
        s.Flush();
        const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["values_per_s"] = double(n) / secs;
        state.counters["written"] = double(s.ValuesWritten());
        s.Close();
        // The file is measured after Close; e.g. an 80 MB file for 10 000 000 values gives 8 bytes
        // per value.
        state.counters["bytes_per_value"] = double(SessionSize(s.FileName())) / double(n);
    }
}
BENCHMARK(BM_SessionIngest)
    ->Arg(10000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One row per value in one transaction, with a prepared statement: what the chunks replace.
void BM_SessionRowsPerValue(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dir.filePath(QStringLiteral("r.sqlite"))).constData(), &db);
        // WAL, synchronous NORMAL and a single transaction from BEGIN to the COMMIT below keep
        // per-row commits out of the comparison.
        SqlExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE v(channel "
                    "INTEGER, t_us INTEGER, value REAL); BEGIN");
        {
            // The inner block ends the statement's lifetime before sqlite3_close runs.
            TSqlStmt ins(db, "INSERT INTO v VALUES(?1, ?2, ?3)");
            const auto t0 = Clock::now();
            for (std::int64_t i = 0; i < n; ++i) {
                sqlite3_bind_int(ins.Get(), 1, int(1 + i % 100));
                sqlite3_bind_int64(ins.Get(), 2, i);
                sqlite3_bind_double(ins.Get(), 3, double(i));
                sqlite3_step(ins.Get());
                // The reset after each step lets the same prepared statement run again with new
                // bindings.
                sqlite3_reset(ins.Get());
            }
            SqlExec(db, "COMMIT");
            // The measured time includes the COMMIT.
            state.counters["values_per_s"] =
                double(n) / std::chrono::duration<double>(Clock::now() - t0).count();
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_SessionRowsPerValue)
    ->Arg(2000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

class TInput : public TElementInput {
public:
    TInput() {
        InputKind = ikFormula;
        Source = "#5";
    }
};

// 200 000 datagrams "#5F<i>;" at 200 000 per second through a TUDPRecv on 127.0.0.1 and the
// decoder into the store; every value must be in the file, in order.
void BM_SessionUdp(benchmark::State& state) {
    constexpr int Count = 200000;
    const double rate = double(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        ElementsInit();
        TTerminal term;
        Terminal = &term;
        auto input = std::make_unique<TInput>();
        // The input exists before UpdateChannelDependencies runs, and term.Session is set before
        // the port starts, so decoded values go into the store.
        UpdateChannelDependencies(term);
        TSessionStore s;
        s.Open(dir.filePath(QStringLiteral("s.sqlite")), {}, Options());
        s.BeginSpan();
        term.Session = &s;
        auto port = std::make_unique<TUDPRecv>();
        port->IP = QStringLiteral("127.0.0.1");
        // Port "0" lets the system choose a free port, which LocalPort reads back for the sender.
        port->Port = QStringLiteral("0");
        port->Connect();
        port->StartReceiving();
        if (!port->Connected) state.SkipWithError("bind failed");
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port->LocalPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto t0 = Clock::now();
        for (int i = 0; i < Count; ++i) {
            // Datagram i is due i/rate seconds after t0: at 200 000 per second, i = 1 000 is due 5
            // ms in; the gap of 5 µs is why the wait spins instead of sleeping.
            const auto due = t0 + std::chrono::nanoseconds(std::int64_t(double(i) * 1e9 / rate));
            while (Clock::now() < due) {
            }
            char buf[32] = "#5F";
            // Digits go after "#5F" with room left for the ';'; the largest i, 199 999, takes six
            // digits.
            auto r = std::to_chars(buf + 3, buf + 30, i);
            *r.ptr++ = ';';
            ::sendto(fd, buf, std::size_t(r.ptr - buf), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
        }
        const double sendSecs = std::chrono::duration<double>(Clock::now() - t0).count();
        // Until the decoder stops receiving.
        std::uint64_t last = ~0ULL;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            TDecodeGuard g(term);
            if (term.DecodedCommands == last) break;
            last = term.DecodedCommands;
        }
        port->Disconnect();
        // The session is detached before Flush and Close, so nothing is stored after the final
        // flush.
        term.Session = nullptr;
        s.Flush();
        s.Close();
        ::close(fd);
        TSessionReader r;
        r.Open(s.FileName());
        // Reads channel 5 over the whole time range.
        auto c = r.Values({5}, 0, INT64_MAX);
        TSessionReader::TValue v;
        std::int64_t inFile = 0, inOrder = 0;
        while (c->Next(v)) {
            // Value i was sent as the number i, so a value equal to its position in the file
            // counts as in order.
            if (v.Number == double(inFile)) ++inOrder;
            ++inFile;
        }
        state.counters["sent"] = Count;
        state.counters["send_rate"] = Count / sendSecs;
        state.counters["decoded"] = double(last);
        state.counters["in_file"] = double(inFile);
        state.counters["in_order"] = double(inOrder);
        state.counters["lost"] = double(Count - inFile);
        // Port and input are destroyed before the global Terminal is cleared; term itself goes out
        // of scope after that.
        port.reset();
        input.reset();
        Terminal = nullptr;
    }
}
BENCHMARK(BM_SessionUdp)->Arg(200000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
