#pragma once
// Writes a span of a session as a table (TSessionCsv) on a writer thread of its own: it reads
// the values from the session file, formats the rows and hands blocks to the target, so neither
// a long session nor a slow disk holds up the window. The main thread watches Progress and may
// Cancel; at the end the thread commits the target (the whole table is there) or discards it
// (cancelled, or a write failed), as the chart export does with its temporary file.

#include "session/replay/uSessionCsv.h"
#include "session/replay/uSessionRows.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

struct TSessionExportJob {
    std::shared_ptr<const TSessionRows> Rows;
    std::vector<TCsvColumn> Columns;
    TCsvLayout Layout = TCsvLayout::German;
    std::int64_t FromUs = 0, ToUs = 0;
    // The target: writes a block (false: failed), and at the end keeps or removes what was
    // written (false: could not be put in place). Both run on the writer thread.
    std::function<bool(const char* Data, std::size_t Size)> Write;
    std::function<bool(bool Keep)> End;
};

class TSessionExport {
public:
    // Bytes formatted before a block goes to the target.
    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;

    explicit TSessionExport(TSessionExportJob Job);
    // Cancels and waits for the thread.
    ~TSessionExport();
    TSessionExport(const TSessionExport&) = delete;
    TSessionExport& operator=(const TSessionExport&) = delete;

    void Cancel() { Cancelled.store(true); }
    // 0 .. 1000 over the span's time.
    int Progress() const { return Permille.load(); }
    bool Done() const { return Over.load(); }
    // After Done: the table is complete in its place.
    bool Ok() const { return Committed.load(); }
    bool WasCancelled() const { return Cancelled.load(); }
    std::uint64_t Rows() const { return RowCount.load(); }
    // Blocks until the thread has ended.
    void Wait();

private:
    void Run();
    TSessionExportJob Job;
    std::atomic<bool> Cancelled{false}, Over{false}, Committed{false};
    std::atomic<int> Permille{0};
    std::atomic<std::uint64_t> RowCount{0};
    std::thread Thread;
};
