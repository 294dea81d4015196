#pragma once
// The pager of an opened session's charts: the curves a chart shows of a recorded session are
// in that session's file already, so handing a chunk over keeps nothing new, every point handed
// over is durable at once, and reading back reads the file's curve. A chart that takes its points
// from the file through this pager holds only its recent window and summaries in memory, as
// while recording.
//
// Threads: OpenCurve, StoreChunk and CloseCurve on the main thread; Durable and LoadPoints on any
// (one reader of its own behind a lock).

#include "instruments/model/uChartPager.h"
#include "session/uSessionReader.h"

#include <mutex>
#include <vector>

class TSessionFilePager final : public TChartPager {
public:
    // False when Path cannot be read.
    bool Open(const QString& Path);
    // The file's curve that the next OpenCurve stands for (set before a curve's first point).
    void MapNext(std::uint32_t FileCurve) { Next = FileCurve; }

    std::uint32_t OpenCurve(const QString& Chart, int Curve) override;
    void StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF* Points,
                    std::size_t Count) override;
    std::uint64_t Durable(std::uint32_t Curve) const override;
    bool LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                    QPointF* Out) const override;
    void CloseCurve(std::uint32_t) override {}

private:
    struct TCurve {
        std::uint32_t FileKey;
        std::uint64_t Handed;
    };
    mutable std::mutex Lock;
    TSessionReader Reader;
    std::vector<TCurve> Curves;
    std::uint32_t Next = 0;
};
