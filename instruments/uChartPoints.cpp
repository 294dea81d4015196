/*
 * Keeps a curve's points in fixed-size chunks and thins them for drawing. TPointStore indexes
 * chunks by shift and mask, so appending never moves stored points, and it binary-searches by x on
 * the assumption that x ascends. TColumnReducer maps the points in [T0, T1] to pixel columns,
 * keeping each column's first, lowest, highest and last point, plus the nearest point on each side
 * of the range. Rebuild starts over for a new range, Extend takes only points added since
 * Processed, and Points emits the thinned list that PointCount sizes.
 */
#include "instruments/uChartPoints.h"

#include <algorithm>
#include <cmath>

void TPointStore::push_back(const QPointF& P) {
    // Count & (ChunkSize - 1) is the slot and Count >> ChunkBits the chunk, which holds only if
    // ChunkSize is 1 << ChunkBits. A new chunk is allocated when the slot is 0 and every existing
    // chunk is full.
    if ((Count & (ChunkSize - 1)) == 0 && (Count >> ChunkBits) == Chunks.size())
        Chunks.push_back(std::make_unique<QPointF[]>(ChunkSize));
    Chunks[Count >> ChunkBits][Count & (ChunkSize - 1)] = P;
    ++Count;
}

void TPointStore::clear() {
    Chunks.clear();
    Count = 0;
}

// LowerBound gives the first index with x >= T and UpperBound the first with x > T. For x values
// {1, 2, 2, 3} and T = 2, they give 1 and 3.
std::size_t TPointStore::LowerBound(double T) const {
    std::size_t lo = 0, hi = Count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].x() < T)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t TPointStore::UpperBound(double T) const {
    std::size_t lo = 0, hi = Count;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if ((*this)[mid].x() <= T)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void TColumnReducer::Reset() {
    Columns.clear();
    Before = After = None;
    Processed = 0;
}

void TColumnReducer::Rebuild(const TPointStore& Store, double A, double B, double Pixels,
                             double Off) {
    Reset();
    T0 = A;
    // A zero or reversed span is widened to 1e-9, so Scale stays finite.
    T1 = B > A ? B : A + 1e-9;
    Pixels = std::max(1.0, Pixels);
    Offset = std::clamp(Off, 0.0, 1.0);
    // Example: with Pixels 100 and Offset 0.5, Width is ceil(100.5) + 1 = 102 columns.
    Width = int(std::ceil(Pixels + Offset)) + 1;
    Scale = Pixels / (T1 - T0);
    const std::size_t from = Store.LowerBound(T0);
    // The last point before the range is kept, so the line entering from the left edge can be
    // drawn.
    if (from > 0) Before = from - 1;
    // Only the visible points and the first one after them are looked at, so the cost does
    // not depend on what lies outside the range.
    const std::size_t to = Store.UpperBound(T1);
    Columns.reserve(std::size_t(Width));
    for (std::size_t i = from; i < to; ++i)
        Add(Store, i);
    if (to < Store.size()) After = to;
    Processed = Store.size();
}

bool TColumnReducer::Extend(const TPointStore& Store) {
    // A store smaller than before was cleared or replaced; the reducer empties itself and reports
    // a change.
    if (Store.size() < Processed) {
        Reset();
        return true;
    }
    bool changed = false;
    // Once a point after the range is known, later points cannot change the picture.
    for (std::size_t i = Processed; i < Store.size() && After == None; ++i) {
        const double x = Store[i].x();
        if (x < T0)
            Before = i;
        else if (x <= T1)
            Add(Store, i);
        else
            After = i;
        changed = true;
    }
    Processed = Store.size();
    return changed;
}

void TColumnReducer::Add(const TPointStore& Store, std::size_t i) {
    const double y = Store[i].y();
    // Example: with T0 0, T1 10, Pixels 100 (Scale 10) and Offset 0.5, x = 3.26 gives floor(33.1)
    // = 33, and x = 10 gives 100, inside Width 102. The clamp catches rounding at the ends.
    int c = int(std::floor((Store[i].x() - T0) * Scale + Offset));
    c = std::clamp(c, 0, Width - 1);
    // Times ascend, so a point belongs to the last column or a new one; a point out of order
    // joins the last column rather than reordering the curve.
    if (Columns.empty() || c > Columns.back().Index) {
        Columns.push_back({c, i, i, i, i, y, y});
        return;
    }
    Column& col = Columns.back();
    col.Last = i;
    if (y < col.MinY) {
        col.MinY = y;
        col.Min = i;
    }
    if (y > col.MaxY) {
        col.MaxY = y;
        col.Max = i;
    }
}

QList<QPointF> TColumnReducer::Points(const TPointStore& Store) const {
    QList<QPointF> out;
    out.reserve(qsizetype(PointCount()));
    if (Before != None) out.append(Store[Before]);
    for (const Column& c : Columns) {
        // Min and Max are emitted in index order, so the polyline never steps back in time. The
        // four indices are sorted, so equal ones are adjacent; skipping repeats turns a one-point
        // column into one point.
        std::size_t idx[4] = {c.First, std::min(c.Min, c.Max), std::max(c.Min, c.Max), c.Last};
        std::size_t prev = None;
        for (std::size_t k : idx) {
            if (k == prev) continue;
            out.append(Store[k]);
            prev = k;
        }
    }
    if (After != None) out.append(Store[After]);
    return out;
}

std::size_t TColumnReducer::PointCount() const {
    // This mirrors the skipping in Points exactly, so the reserve there matches the final size.
    std::size_t n = (Before != None) + (After != None);
    for (const Column& c : Columns) {
        std::size_t idx[4] = {c.First, std::min(c.Min, c.Max), std::max(c.Min, c.Max), c.Last};
        for (int k = 0; k < 4; ++k)
            n += (k == 0 || idx[k] != idx[k - 1]);
    }
    return n;
}
