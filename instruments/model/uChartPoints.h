#pragma once
// The time charts' own point lists and what the chart is given of them.
//
// A chart records for hours (a point every 10 ms gives a million points in under three hours)
// and never drops a point, but a chart component cannot draw that many points per frame. So
// every curve keeps its points here, and its series only gets a per-pixel-column reduction of
// the visible time range: for each column the first, the lowest, the highest and the last point
// in time order. Drawn as a line this covers exactly the same pixels in each column as drawing
// every point, and the lines between columns are the same, so the picture is unchanged.
//
// A view of the whole recording may hold ten million points. The store therefore keeps, for
// every block of 64 points, where its lowest and highest value and its first gap lie (and the
// same for every group of 64 whole blocks), and the reduction finds each column's points by
// binary search and takes whole blocks and groups from these summaries: a rebuild costs about
// the columns times a block, whatever the points in view.

#include <QList>
#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TChartPager;

// Append-only list of (time, value) points in chunks, so that growing never copies the points
// and never holds twice the memory they need. Times are expected in ascending order.
//
// With a pager (UsePager) every full chunk goes to the pager, and a chunk older than the recent
// window is released once the pager holds it durably: then only its page and chunk summaries stay
// in memory (0.06 bytes a point instead of 17), and its points are read back a page at a time
// when asked for, through a small cache of the pages read last. Reading is for the thread that
// appends (the main thread).
class TPointStore {
public:
    static constexpr std::size_t ChunkBits = 16;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;
    // Full chunks kept in memory beside the one being filled, for the live end and a look at
    // the last minutes without reading the file.
    static constexpr std::size_t KeptChunks = 1;

    TPointStore() = default;
    TPointStore(TPointStore&&) noexcept;
    TPointStore& operator=(TPointStore&&) noexcept;
    ~TPointStore();

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    QPointF operator[](std::size_t i) const {
        const TChunk& c = Chunks[i >> ChunkBits];
        return c.Points ? c.Points[i & (ChunkSize - 1)] : Paged(i);
    }
    // The first point's time without reading it back (not empty).
    double FirstTime() const { return Chunks[0].Pages[0].FirstX; }
    void push_back(const QPointF& P);
    // Forgets every point (what the pager holds stays in its file).
    void clear();

    // Hands the chunks from now on to Pager under the name Chart and curve number Curve. Only
    // while empty; the next clear ends it.
    void UsePager(TChartPager* Pager, const QString& Chart, int Curve);
    bool Paged() const { return Pager != nullptr; }
    // Chunks whose points are out of memory.
    std::size_t ReleasedChunks() const { return Released; }
    // Gives back the points of the chunks the pager now holds (also done as points come).
    void Release();

    // The summary of a run of points (a block, a page or a chunk): offsets inside the run of
    // the first lowest and the first highest value, and of the first point without a value
    // (NaN), with their times; NoPoint where there is none.
    static constexpr std::uint32_t NoPoint = 0xFFFFFFFF;
    struct TBlock {
        double MinY, MaxY;
        double MinX, MaxX, GapX;
        std::uint32_t Min, Max, Gap;
    };
    // Blocks of BlockSize points, summarised while their chunk is in memory; pages of PageSize
    // points and whole chunks (groups), summarised for good. A view of the whole recording takes
    // a few pages or groups per column instead of thousands of points.
    static constexpr std::size_t BlockBits = 6;
    static constexpr std::size_t BlockSize = std::size_t(1) << BlockBits;
    static constexpr std::size_t PageBits = 10;
    static constexpr std::size_t PageSize = std::size_t(1) << PageBits;
    static constexpr std::size_t GroupSize = ChunkSize;
    // Whether the points of index i are in memory (else they are read page by page).
    bool InMemory(std::size_t i) const { return Chunks[i >> ChunkBits].Points != nullptr; }
    // The points from i to the end of its block, side by side (valid until the next read).
    const QPointF* Run(std::size_t i) const {
        const TChunk& c = Chunks[i >> ChunkBits];
        return c.Points ? &c.Points[i & (ChunkSize - 1)]
                        : &Cached(i >> PageBits).Points[i & (PageSize - 1)];
    }
    // Block b (complete ones only), page p, group g (complete ones only; see FullGroups). A
    // block of a released chunk is summarised when its page is read back.
    TBlock Block(std::size_t b) const {
        const TChunk& c = Chunks[b >> (ChunkBits - BlockBits)];
        return c.Points ? c.Blocks[b & ((std::size_t(1) << (ChunkBits - BlockBits)) - 1)]
                        : Cached(b >> (PageBits - BlockBits))
                              .Blocks[b & ((std::size_t(1) << (PageBits - BlockBits)) - 1)];
    }
    const TBlock& Page(std::size_t p) const {
        return Chunks[p >> (ChunkBits - PageBits)]
            .Pages[p & ((std::size_t(1) << (ChunkBits - PageBits)) - 1)]
            .Sum;
    }
    std::size_t FullGroups() const { return Count >> ChunkBits; }
    const TBlock& Group(std::size_t g) const { return Chunks[g].Whole; }

    // First index whose time is >= T (size() if none).
    std::size_t LowerBound(double T) const;
    // First index whose time is > T (size() if none).
    std::size_t UpperBound(double T) const;

    // Bytes held for the points, their summaries and the cache of pages read.
    std::size_t MemoryBytes() const;

private:
    struct TPage {
        TBlock Sum;
        double FirstX;
    };
    struct TChunk {
        std::unique_ptr<QPointF[]> Points; // null once released
        std::vector<TBlock> Blocks;        // empty once released
        std::vector<TPage> Pages;
        TBlock Whole;
    };
    // The first chunk grows from a few points up to a whole chunk, so that a dashboard of many
    // short recordings does not hold a megabyte for each.
    static constexpr std::size_t FirstChunk = 64;
    // Points per StoreChunk call: one page, so that a page read back is one short record.
    static constexpr std::size_t StoreRun = PageSize;
    void GrowFirst();
    // The point i of a released chunk, from the page cache.
    QPointF Paged(std::size_t i) const { return Cached(i >> PageBits).Points[i & (PageSize - 1)]; }
    struct TCached;
    // A page of a released chunk, read back if it is not in the cache.
    const TCached& Cached(std::size_t Page) const;
    // The first index at or after Page's start (or the end) where Before(time) is false.
    template <class Pred> std::size_t Partition(Pred Before) const;
    void Close();

    std::vector<TChunk> Chunks;
    std::size_t Count = 0;
    std::size_t FirstCapacity = 0;

    TChartPager* Pager = nullptr;
    std::uint32_t Key = 0;
    std::size_t Handed = 0;   // points handed to the pager
    std::size_t Released = 0; // leading chunks out of memory
    struct TCached {
        std::size_t Page = std::size_t(-1);
        std::uint64_t Used = 0;
        std::unique_ptr<QPointF[]> Points;
        std::unique_ptr<TBlock[]> Blocks; // its blocks' summaries
    };
    static constexpr int CachedPages = 8;
    mutable TCached Cache[CachedPages];
    mutable int LastHit = 0;
    mutable std::uint64_t Clock = 0;
};

// What a series is given may not hold values a long way off the plot: Qt Charts builds its
// path and its update region from them, and a point at 1e9 (or an infinite one) makes the view
// stop repainting the curve, or drops its line. Clips the polyline at Lo and Hi: inside the band
// the line is unchanged, outside it runs along the band's edge. Points without a value (NaN)
// stay as they are, so the curve keeps its gap there. Lo..Hi should reach beyond the visible
// range, so that the edge runs outside the plot.
QList<QPointF> ClipToBand(const QList<QPointF>& Points, double Lo, double Hi);

// The same, one point after another: Add(P) appends what P gives, given the points before it.
struct TBandClipper {
    double Lo, Hi;
    QPointF Prev;
    bool HasPrev = false;
    void Add(const QPointF& P, QList<QPointF>& Out);
};

// The reduction of one curve for one visible time range and plot width.
class TColumnReducer {
public:
    // Recomputes from the whole store for the range T0..T1 drawn over Pixels pixels. Offset is
    // where T0 falls inside its pixel (0..1), so that the columns are the screen's.
    void Rebuild(const TPointStore& Store, double T0, double T1, double Pixels, double Offset = 0);
    // Takes in the points appended to Store since the last Rebuild or Extend; cost grows only
    // with the new points. True when the points to draw changed.
    bool Extend(const TPointStore& Store);
    // Forgets everything (the store was cleared).
    void Reset();

    // The points to draw: the last point before the range, the reduced columns, the first point
    // after the range.
    QList<QPointF> Points(const TPointStore& Store) const;
    // Number of points Points() gives.
    std::size_t PointCount() const;

    // The same points piece by piece: the point before the range, each column's, the point
    // after it (None where there is none).
    static constexpr std::size_t None = std::size_t(-1);
    std::size_t BeforeIndex() const { return Before; }
    std::size_t AfterIndex() const { return After; }
    QPointF BeforePoint() const { return BeforeP; }
    QPointF AfterPoint() const { return AfterP; }
    std::size_t ColumnCount() const { return Columns.size(); }
    // Appends the points of the column at position C (in time order) to Out; returns the
    // store index of the column's last point.
    std::size_t AppendColumn(const TPointStore& Store, std::size_t C, QList<QPointF>& Out) const;
    // What changed since the last call: the position of the first column that did (all of
    // them after a Rebuild or Reset, or when the point before the range changed;
    // ColumnCount() when only the point after the range came), or Unchanged.
    static constexpr std::size_t Unchanged = std::size_t(-2);
    std::size_t TakeChanged() {
        const std::size_t c = ChangedFrom;
        ChangedFrom = Unchanged;
        return c;
    }

private:
    // A column's points to draw are kept with their indices, so that drawing never reads the
    // store again (its older points may be out of memory).
    struct Pick {
        std::size_t Index;
        QPointF P;
    };
    struct Column {
        int Index;
        Pick First, Min, Max, Last;
        Pick Gap; // a point without a value (NaN) in the column, Index None if there is none
    };
    // A column's points to draw, in time order, without repeats; returns how many.
    static int Picks(const Column& C, Pick (&Out)[5]);
    int ColumnOf(double T) const;
    void Add(const TPointStore& Store, std::size_t i);
    // Adds the points From..To (exclusive) of one new column, whole blocks by their summaries.
    void AddColumn(const TPointStore& Store, std::size_t From, std::size_t To, int Index);

    double T0 = 0, T1 = 1;
    int Width = 1;
    double Scale = 1; // pixels per second
    double Offset = 0;
    std::vector<Column> Columns;
    std::size_t ChangedFrom = 0;
    std::size_t Before = None; // last point before the range
    std::size_t After = None;  // first point after the range
    QPointF BeforeP, AfterP;
    std::size_t Processed = 0; // points of the store taken in
};
