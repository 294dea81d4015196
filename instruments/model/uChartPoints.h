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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Append-only list of (time, value) points in chunks, so that growing never copies the points
// and never holds twice the memory they need. Times are expected in ascending order.
class TPointStore {
public:
    static constexpr std::size_t ChunkBits = 16;
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    const QPointF& operator[](std::size_t i) const {
        return Chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }
    void push_back(const QPointF& P);
    void clear();

    // The summary of one block of BlockSize points (the last block may be partly filled):
    // offsets inside the block of the first lowest and the first highest value, and of the
    // first point without a value (NaN); NoPoint where there is none.
    static constexpr std::size_t BlockBits = 6;
    static constexpr std::size_t BlockSize = std::size_t(1) << BlockBits;
    static constexpr std::uint16_t NoPoint = 0xFFFF;
    struct TBlock {
        double MinY, MaxY;
        std::uint16_t Min, Max, Gap;
    };
    const TBlock& Block(std::size_t b) const { return Blocks[b]; }
    // The same summary for a group of GroupBlocks whole blocks (offsets inside the group), for
    // the groups that are complete: a view of the whole recording takes a few of these per
    // column instead of hundreds of blocks. Made from the blocks when first asked for (by the
    // reduction, on the thread that appends).
    static constexpr std::size_t GroupBits = 6;
    static constexpr std::size_t GroupBlocks = std::size_t(1) << GroupBits;
    static constexpr std::size_t GroupSize = BlockSize * GroupBlocks;
    std::size_t FullGroups() const;
    const TBlock& Group(std::size_t g) const { return Groups[g]; }

    // First index whose time is >= T (size() if none).
    std::size_t LowerBound(double T) const;
    // First index whose time is > T (size() if none).
    std::size_t UpperBound(double T) const;

    // Bytes held for the points.
    std::size_t MemoryBytes() const {
        return (Chunks.size() <= 1 ? FirstCapacity : Chunks.size() * ChunkSize) * sizeof(QPointF) +
               (Blocks.capacity() + Groups.capacity()) * sizeof(TBlock);
    }

private:
    // The first chunk grows from a few points up to a whole chunk, so that a dashboard of many
    // short recordings does not hold a megabyte for each.
    static constexpr std::size_t FirstChunk = 64;
    void GrowFirst();

    std::vector<std::unique_ptr<QPointF[]>> Chunks;
    std::vector<TBlock> Blocks;
    mutable std::vector<TBlock> Groups; // complete groups only, see FullGroups
    std::size_t Count = 0;
    std::size_t FirstCapacity = 0;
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
    struct Column {
        int Index;
        std::size_t First, Min, Max, Last;
        double MinY, MaxY;
        std::size_t Gap; // a point without a value (NaN) in the column, or None
    };
    // Indices of a column's points to draw, in time order, without repeats; returns how many.
    static int Picks(const Column& C, std::size_t (&Out)[5]);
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
    std::size_t Processed = 0; // points of the store taken in
};
