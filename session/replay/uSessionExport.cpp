/*
 * Run is the body of the writer thread started in the constructor. It streams the chosen channels'
 * values through a TSessionCsv into a buffer, hands the buffer to Job.Write whenever it reaches
 * BlockBytes, and publishes progress and the row count through atomics. The destructor cancels and
 * joins, so the thread does not outlive Job.
 */
#include "session/replay/uSessionExport.h"

#include <algorithm>

TSessionExport::TSessionExport(TSessionExportJob J)
    : Job(std::move(J)), Thread([this] { Run(); }) {}

TSessionExport::~TSessionExport() {
    Cancel();
    Wait();
}

void TSessionExport::Wait() {
    if (Thread.joinable()) Thread.join();
}

void TSessionExport::Run() {
    TSessionCsv csv(Job.Layout, Job.Rows->StartMs(), Job.Columns);
    std::vector<int> channels;
    for (const TCsvColumn& c : Job.Columns)
        channels.push_back(c.Channel);
    std::string out = csv.Head();
    out.reserve(BlockBytes + 4096);
    bool ok = true;
    const double span = double(std::max<std::int64_t>(1, Job.ToUs - Job.FromUs));
    // The cursor is made here: it reads on this thread.
    std::unique_ptr<TSessionCursor> cursor = Job.Rows->Values(channels, Job.FromUs, Job.ToUs);
    TSessionValue v;
    std::uint64_t n = 0;
    while (ok && cursor && !Cancelled.load(std::memory_order_relaxed) && cursor->Next(v)) {
        csv.Add(v, out);
        // Progress is published every 1024 values and capped at 999, so 1000 is set only after a
        // committed table.
        if ((++n & 1023) == 0) {
            Permille.store(
                int(std::clamp(1000.0 * double(v.TimeUs - Job.FromUs) / span, 0.0, 999.0)));
            RowCount.store(csv.Rows());
        }
        if (out.size() >= BlockBytes) {
            ok = Job.Write(out.data(), out.size());
            out.clear();
        }
    }
    // A cancelled or failed run skips the open last row, and End(false) discards the target.
    const bool cancelled = Cancelled.load();
    if (ok && !cancelled) {
        csv.Finish(out);
        if (!out.empty()) ok = Job.Write(out.data(), out.size());
    }
    RowCount.store(csv.Rows());
    const bool keep = ok && !cancelled;
    const bool placed = Job.End(keep);
    Committed.store(keep && placed);
    if (keep && placed) Permille.store(1000);
    Over.store(true);
}
