/*
 * Keeps, for each pager curve, only the file curve it stands for and how many points were handed
 * over. StoreChunk ignores the points because the file already holds them, and LoadPoints reads
 * them through the one reader. Every call takes Lock.
 */
#include "session/replay/uSessionFilePager.h"

bool TSessionFilePager::Open(const QString& Path) {
    const std::lock_guard<std::mutex> g(Lock);
    return Reader.Open(Path);
}

std::uint32_t TSessionFilePager::OpenCurve(const QString&, int) {
    const std::lock_guard<std::mutex> g(Lock);
    Curves.push_back({Next, 0});
    return std::uint32_t(Curves.size() - 1);
}

void TSessionFilePager::StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF*,
                                   std::size_t Count) {
    const std::lock_guard<std::mutex> g(Lock);
    if (Curve < Curves.size()) Curves[Curve].Handed = std::max(Curves[Curve].Handed, First + Count);
}

std::uint64_t TSessionFilePager::Durable(std::uint32_t Curve) const {
    const std::lock_guard<std::mutex> g(Lock);
    return Curve < Curves.size() ? Curves[Curve].Handed : 0;
}

bool TSessionFilePager::LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                                   QPointF* Out) const {
    const std::lock_guard<std::mutex> g(Lock);
    // Points beyond what was handed over are refused, even when the file holds them.
    if (Curve >= Curves.size() || First + Count > Curves[Curve].Handed) return false;
    return Reader.LoadPoints(Curves[Curve].FileKey, First, Count, Out);
}
