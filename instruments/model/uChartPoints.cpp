/*
 * Keeps a curve's points in chunks of 65536, summarising every 64-point block, 1024-point page and
 * full chunk as points are appended. push_back fills the summaries and, with a pager, hands each
 * full chunk over in page-sized runs. Release then frees the points of old chunks once the pager
 * reports them durable. Reads of a freed chunk go through an eight-slot page cache that loads
 * pages back from the pager. Partition searches by time on the pages' first times, then on single
 * points.
 */
#include "instruments/model/uChartPoints.h"

#include "instruments/model/uChartPager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
using TBlock = TPointStore::TBlock;
constexpr auto none = TPointStore::NoPoint;
// The summary of a run with no points yet: all offsets NoPoint, so Note and Merge take the first
// value seen as both the lowest and the highest.
constexpr TBlock Empty{0, 0, 0, 0, 0, none, none, none};

// Takes the point P at offset Off into the summary B of its run. Strict comparisons keep the
// first of equal values, as the reduction does point by point.
void Note(TBlock& B, std::uint32_t Off, const QPointF& P) {
    const double y = P.y();
    if (std::isnan(y)) {
        if (B.Gap == none) {
            B.Gap = Off;
            B.GapX = P.x();
        }
    } else if (B.Min == none) {
        B.Min = B.Max = Off;
        B.MinY = B.MaxY = y;
        B.MinX = B.MaxX = P.x();
    } else if (y < B.MinY) {
        B.Min = Off;
        B.MinY = y;
        B.MinX = P.x();
    } else if (y > B.MaxY) {
        B.Max = Off;
        B.MaxY = y;
        B.MaxX = P.x();
    }
}

// Adds the summary S of the run at Base to Run, the summary of the longer run at RunBase that
// it is part of (after what Run holds).
void Merge(TBlock& Run, std::size_t RunBase, const TBlock& S, std::size_t Base) {
    // Turns an offset inside S into one inside Run, e.g. Base 1216, RunBase 1024, offset 5 gives
    // 197.
    const auto at = [&](std::uint32_t Off) { return std::uint32_t(Base + Off - RunBase); };
    if (S.Gap != none && Run.Gap == none) {
        Run.Gap = at(S.Gap);
        Run.GapX = S.GapX;
    }
    if (S.Min == none) return;
    if (Run.Min == none) {
        // Run had no value yet: it takes S's extremes whole but keeps any gap it already noted.
        Run = {S.MinY, S.MaxY, S.MinX, S.MaxX, Run.GapX, at(S.Min), at(S.Max), Run.Gap};
        return;
    }
    // Strict comparisons keep Run's earlier extreme on ties, matching Note when runs are merged in
    // order.
    if (S.MinY < Run.MinY) {
        Run.MinY = S.MinY;
        Run.MinX = S.MinX;
        Run.Min = at(S.Min);
    }
    if (S.MaxY > Run.MaxY) {
        Run.MaxY = S.MaxY;
        Run.MaxX = S.MaxX;
        Run.Max = at(S.Max);
    }
}
} // namespace

TPointStore::TPointStore(TPointStore&& O) noexcept {
    *this = std::move(O);
}

TPointStore& TPointStore::operator=(TPointStore&& O) noexcept {
    if (this == &O) return *this;
    // This store's unhanded points go to its own pager, and its curve is closed, before O's state
    // replaces them.
    Close();
    Chunks = std::move(O.Chunks);
    Count = std::exchange(O.Count, 0);
    FirstCapacity = std::exchange(O.FirstCapacity, 0);
    Pager = std::exchange(O.Pager, nullptr);
    Key = O.Key;
    Handed = std::exchange(O.Handed, 0);
    Released = std::exchange(O.Released, 0);
    for (int k = 0; k < CachedPages; ++k)
        Cache[k] = std::move(O.Cache[k]);
    O.Chunks.clear();
    return *this;
}

TPointStore::~TPointStore() {
    Close();
}

void TPointStore::GrowFirst() {
    // Capacity doubles from FirstChunk up to ChunkSize: 64, 128, and so on to 65536.
    const std::size_t cap = std::min(ChunkSize, std::max(FirstChunk, 2 * FirstCapacity));
    auto grown = std::make_unique_for_overwrite<QPointF[]>(cap);
    if (Chunks.empty()) {
        Chunks.emplace_back();
        Chunks[0].Whole = Empty;
    } else {
        // Only runs while Count < ChunkSize, so every point is still in chunk 0.
        std::copy(Chunks[0].Points.get(), Chunks[0].Points.get() + Count, grown.get());
    }
    Chunks[0].Points = std::move(grown);
    FirstCapacity = cap;
}

void TPointStore::push_back(const QPointF& P) {
    if (Count < ChunkSize) {
        if (Count == FirstCapacity) GrowFirst();
    } else if ((Count & (ChunkSize - 1)) == 0) {
        TChunk& c = Chunks.emplace_back();
        c.Points = std::make_unique_for_overwrite<QPointF[]>(ChunkSize);
        c.Blocks.reserve(ChunkSize / BlockSize);
        c.Pages.reserve(ChunkSize / PageSize);
        c.Whole = Empty;
    }
    TChunk& c = Chunks[Count >> ChunkBits];
    const std::size_t at = Count & (ChunkSize - 1);
    c.Points[at] = P;
    if ((at & (BlockSize - 1)) == 0) c.Blocks.push_back(Empty);
    Note(c.Blocks.back(), std::uint32_t(at & (BlockSize - 1)), P);
    // A page's FirstX is its first point's time, which Partition searches.
    if ((at & (PageSize - 1)) == 0) c.Pages.push_back({Empty, P.x()});
    ++Count;
    // Count now includes P; the rest runs only when P completed a page, e.g. at 1023.
    if ((Count & (PageSize - 1)) != 0) return;
    // A page is complete: its summary from its blocks, the chunk's from its pages.
    const std::size_t page = at >> PageBits, base = page << PageBits;
    TBlock& sum = c.Pages[page].Sum;
    for (std::size_t b = base / BlockSize; b < (base + PageSize) / BlockSize; ++b)
        Merge(sum, base, c.Blocks[b], b * BlockSize);
    if ((Count & (ChunkSize - 1)) == 0) {
        for (std::size_t p = 0; p < c.Pages.size(); ++p)
            Merge(c.Whole, 0, c.Pages[p].Sum, p * PageSize);
        if (Pager) {
            // In runs of a few pages, so that reading a page back reads a short record.
            for (std::size_t r = 0; r < ChunkSize; r += StoreRun)
                Pager->StoreChunk(Key, Count - ChunkSize + r, c.Points.get() + r, StoreRun);
            // Handed is set only here, so it stays a multiple of ChunkSize.
            Handed = Count;
        }
    }
    // Tried at each completed page, so a chunk goes soon after the pager reports it durable.
    if (Pager) Release();
}

void TPointStore::Release() {
    const std::size_t current = Count >> ChunkBits; // the chunk being filled
    if (!Pager || Released + KeptChunks >= current) return;
    // Capped at Handed, so no chunk is freed for more than was handed over.
    const std::uint64_t durable = std::min<std::uint64_t>(Pager->Durable(Key), Handed);
    // E.g. at Count 196608 the current chunk is 3, and with KeptChunks 1 at most chunks 0 and 1
    // go, each only when its last point is durable.
    while (Released + KeptChunks < current && (Released + 1) * ChunkSize <= durable) {
        TChunk& c = Chunks[Released++];
        // Pages and Whole stay, so Page, Group and Partition still work on freed chunks.
        c.Points.reset();
        // Swapping with an empty vector frees the capacity, which clear would keep.
        std::vector<TBlock>().swap(c.Blocks);
    }
}

void TPointStore::UsePager(TChartPager* P, const QString& Chart, int Curve) {
    // Ignored unless the store is empty and P is given.
    if (Count != 0 || !P) return;
    Close();
    Pager = P;
    Key = P->OpenCurve(Chart, Curve);
}

void TPointStore::Close() {
    if (!Pager) return;
    // The points of the last, partly filled chunk belong in the file too.
    if (Count > Handed && InMemory(Handed))
        Pager->StoreChunk(Key, Handed,
                          &Chunks[Handed >> ChunkBits].Points[Handed & (ChunkSize - 1)],
                          Count - Handed);
    Pager->CloseCurve(Key);
    Pager = nullptr;
}

void TPointStore::clear() {
    // With the pager gone, later points stay in memory until UsePager is called again.
    Close();
    Chunks.clear();
    Count = 0;
    FirstCapacity = 0;
    Handed = Released = 0;
    // Emptying the cache stops a page number from the old points matching after the clear.
    for (TCached& c : Cache)
        c = TCached{};
}

const TPointStore::TCached& TPointStore::Cached(std::size_t Page) const {
    int k = LastHit;
    // On a miss, the loop looks for the page and keeps the least recently used slot as the one to
    // replace.
    if (Cache[k].Page != Page) {
        k = 0;
        for (int j = 0; j < CachedPages; ++j) {
            if (Cache[j].Page == Page) {
                k = j;
                break;
            }
            if (Cache[j].Used < Cache[k].Used) k = j;
        }
        TCached& c = Cache[k];
        if (c.Page != Page) {
            if (!c.Points) {
                c.Points = std::make_unique_for_overwrite<QPointF[]>(PageSize);
                c.Blocks = std::make_unique_for_overwrite<TBlock[]>(PageSize / BlockSize);
            }
            c.Page = Page;
            QPointF* p = c.Points.get();
            // A file that cannot be read gives a gap rather than stale points.
            if (!Pager || !Pager->LoadPoints(Key, Page << PageBits, PageSize, p)) {
                const double nan = std::numeric_limits<double>::quiet_NaN();
                std::fill(p, p + PageSize, QPointF(nan, nan));
            }
            for (std::size_t b = 0; b < PageSize / BlockSize; ++b) {
                c.Blocks[b] = Empty;
                for (std::size_t i = 0; i < BlockSize; ++i)
                    Note(c.Blocks[b], std::uint32_t(i), p[b * BlockSize + i]);
            }
        }
        LastHit = k;
    }
    // Every use, hits included, gets a new stamp, which is what makes the slot recently used.
    Cache[k].Used = ++Clock;
    return Cache[k];
}

template <class Pred> std::size_t TPointStore::Partition(Pred Before) const {
    // The pages by their first times, then the points of one page.
    std::size_t lo = 0, hi = (Count + PageSize - 1) >> PageBits;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Page mid lies in chunk mid/64, at position mid%64 there.
        const TChunk& c = Chunks[mid >> (ChunkBits - PageBits)];
        if (Before(c.Pages[mid & ((ChunkSize >> PageBits) - 1)].FirstX))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return 0;
    // The answer lies after page lo-1's first point, which passed, and no later than page lo's
    // start, e.g. lo 3 searches 2049 to 3072.
    std::size_t a = ((lo - 1) << PageBits) + 1, b = std::min(Count, lo << PageBits);
    while (a < b) {
        const std::size_t mid = a + (b - a) / 2;
        // On a freed chunk this reads through the page cache.
        if (Before((*this)[mid].x()))
            a = mid + 1;
        else
            b = mid;
    }
    return a;
}

std::size_t TPointStore::LowerBound(double T) const {
    return Partition([T](double X) { return X < T; });
}

std::size_t TPointStore::UpperBound(double T) const {
    return Partition([T](double X) { return X <= T; });
}

std::size_t TPointStore::MemoryBytes() const {
    // Capacities rather than sizes; a freed chunk adds only its page summaries.
    std::size_t n = Chunks.capacity() * sizeof(TChunk);
    for (std::size_t k = 0; k < Chunks.size(); ++k) {
        const TChunk& c = Chunks[k];
        if (c.Points) n += (k == 0 ? FirstCapacity : ChunkSize) * sizeof(QPointF);
        n += c.Blocks.capacity() * sizeof(TBlock) + c.Pages.capacity() * sizeof(TPage);
    }
    for (const TCached& c : Cache)
        if (c.Points) n += PageSize * sizeof(QPointF) + PageSize / BlockSize * sizeof(TBlock);
    return n;
}
