#include "instruments/model/uChartPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

void TPointStore::GrowFirst() {
    const std::size_t cap = std::min(ChunkSize, std::max(FirstChunk, 2 * FirstCapacity));
    auto grown = std::make_unique_for_overwrite<QPointF[]>(cap);
    if (!Chunks.empty()) std::copy(Chunks[0].get(), Chunks[0].get() + Count, grown.get());
    if (Chunks.empty())
        Chunks.push_back(std::move(grown));
    else
        Chunks[0] = std::move(grown);
    FirstCapacity = cap;
}

void TPointStore::push_back(const QPointF& P) {
    if (Count < ChunkSize) {
        if (Count == FirstCapacity) GrowFirst();
    } else if ((Count & (ChunkSize - 1)) == 0 && (Count >> ChunkBits) == Chunks.size()) {
        Chunks.push_back(std::make_unique_for_overwrite<QPointF[]>(ChunkSize));
    }
    Chunks[Count >> ChunkBits][Count & (ChunkSize - 1)] = P;
    const auto off = std::uint16_t(Count & (BlockSize - 1));
    if (off == 0) Blocks.push_back({0, 0, NoPoint, NoPoint, NoPoint});
    TBlock& b = Blocks.back();
    const double y = P.y();
    // Strict comparisons keep the first of equal values, as the reduction does point by point.
    if (std::isnan(y)) {
        if (b.Gap == NoPoint) b.Gap = off;
    } else if (b.Min == NoPoint) {
        b.Min = b.Max = off;
        b.MinY = b.MaxY = y;
    } else if (y < b.MinY) {
        b.Min = off;
        b.MinY = y;
    } else if (y > b.MaxY) {
        b.Max = off;
        b.MaxY = y;
    }
    ++Count;
}

void TPointStore::clear() {
    Chunks.clear();
    Blocks.clear();
    Groups.clear();
    Count = 0;
    FirstCapacity = 0;
}

namespace {
// Adds the summary S of the block at Base to the one of the group at RunBase that it ends. Strict
// comparisons keep the first of equal values.
void Merge(TPointStore::TBlock& Run, std::size_t RunBase, const TPointStore::TBlock& S,
           std::size_t Base) {
    constexpr auto none = TPointStore::NoPoint;
    const auto at = [&](std::uint16_t Off) { return std::uint16_t(Base + Off - RunBase); };
    if (S.Gap != none && Run.Gap == none) Run.Gap = at(S.Gap);
    if (S.Min == none) return;
    if (Run.Min == none) {
        Run = {S.MinY, S.MaxY, at(S.Min), at(S.Max), Run.Gap};
        return;
    }
    if (S.MinY < Run.MinY) {
        Run.MinY = S.MinY;
        Run.Min = at(S.Min);
    }
    if (S.MaxY > Run.MaxY) {
        Run.MaxY = S.MaxY;
        Run.Max = at(S.Max);
    }
}
} // namespace

std::size_t TPointStore::FullGroups() const {
    const std::size_t full = Count / GroupSize;
    while (Groups.size() < full) {
        const std::size_t g = Groups.size(), base = g * GroupSize;
        TBlock run{0, 0, NoPoint, NoPoint, NoPoint};
        for (std::size_t b = g * GroupBlocks; b < (g + 1) * GroupBlocks; ++b)
            Merge(run, base, Blocks[b], b * BlockSize);
        Groups.push_back(run);
    }
    return full;
}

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
    ChangedFrom = 0;
}

void TColumnReducer::Rebuild(const TPointStore& Store, double A, double B, double Pixels,
                             double Off) {
    Reset();
    T0 = A;
    T1 = B > A ? B : A + 1e-9;
    Pixels = std::max(1.0, Pixels);
    Offset = std::clamp(Off, 0.0, 1.0);
    Width = int(std::ceil(Pixels + Offset)) + 1;
    Scale = Pixels / (T1 - T0);
    const std::size_t from = Store.LowerBound(T0);
    if (from > 0) Before = from - 1;
    // Only the visible points and the first one after them are looked at, so the cost does
    // not depend on what lies outside the range.
    const std::size_t to = Store.UpperBound(T1);
    Columns.reserve(std::size_t(Width));
    // Points per pixel column on average: where the next column starts is guessed from it and
    // then found by galloping from the guess on the same column rule as Add, so that a rebuild
    // and a point-by-point extension agree to the point. With evenly spaced samples the guess
    // is off by a point or two, and the few points looked at lie side by side in memory.
    const double perColumn =
        to > from + 1 ? double(to - from - 1) /
                            std::max(1e-300, (Store[to - 1].x() - Store[from].x()) * Scale)
                      : 1.0;
    std::size_t i = from;
    while (i < to) {
        const int c = ColumnOf(Store[i].x());
        const auto inside = [&](std::size_t k) { return ColumnOf(Store[k].x()) <= c; };
        // a: last index known inside the column; b: first known outside it (or to).
        std::size_t a = i, b = to;
        const double next = T0 + (double(c) + 1 - Offset) / Scale; // where column c + 1 starts
        const double ahead = std::max(1.0, (next - Store[i].x()) * Scale * perColumn);
        const std::size_t g = i + std::size_t(std::min(ahead, double(to - i)));
        if (g < to && !inside(g)) {
            b = g;
            for (std::size_t step = 1; b - a > 1; step *= 2) {
                const std::size_t p = b - std::min(step, b - a - 1);
                if (inside(p)) {
                    a = p;
                    break;
                }
                b = p;
            }
        } else {
            if (g < to) a = g; // inside, as just seen
            for (std::size_t step = 1; b - a > 1; step *= 2) {
                const std::size_t p = a + std::min(step, b - a - 1);
                if (!inside(p)) {
                    b = p;
                    break;
                }
                a = p;
            }
        }
        // The boundary lies in (a, b]: halve.
        std::size_t lo = a + 1, hi = b;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (inside(mid))
                lo = mid + 1;
            else
                hi = mid;
        }
        AddColumn(Store, i, lo, c);
        i = lo;
    }
    if (to < Store.size()) After = to;
    Processed = Store.size();
}

int TColumnReducer::ColumnOf(double T) const {
    return std::clamp(int(std::floor((T - T0) * Scale + Offset)), 0, Width - 1);
}

void TColumnReducer::AddColumn(const TPointStore& Store, std::size_t From, std::size_t To,
                               int Index) {
    constexpr std::size_t B = TPointStore::BlockSize;
    if (!(Columns.empty() || Index > Columns.back().Index)) {
        // Out of time order: joins the last column, as Add does.
        for (std::size_t k = From; k < To; ++k)
            Add(Store, k);
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Column col{Index, From, None, None, To - 1, nan, nan, None};
    auto take = [&col](std::size_t k, double y) {
        if (std::isnan(y)) {
            if (col.Gap == None) col.Gap = k;
        } else if (col.Min == None) {
            col.Min = col.Max = k;
            col.MinY = col.MaxY = y;
        } else {
            if (y < col.MinY) {
                col.MinY = y;
                col.Min = k;
            }
            if (y > col.MaxY) {
                col.MaxY = y;
                col.Max = k;
            }
        }
    };
    // Whole blocks first..last-1 by their summaries, the points before and after them one by one.
    std::size_t first = (From + B - 1) / B, last = To / B;
    if (first >= last) first = last = To / B + 1; // no whole block: every point
    for (std::size_t k = From; k < std::min(To, first * B); ++k)
        take(k, Store[k].y());
    // Whole blocks by their summaries; 64 of them that make up a group by the group's.
    constexpr std::size_t G = TPointStore::GroupBlocks;
    const std::size_t groups = last - first >= G ? Store.FullGroups() : 0;
    const auto summary = [&col](const TPointStore::TBlock& S, std::size_t Base) {
        constexpr auto none = TPointStore::NoPoint;
        if (S.Gap != none && col.Gap == None) col.Gap = Base + S.Gap;
        if (S.Min == none) return;
        if (col.Min == None) {
            col.Min = Base + S.Min;
            col.Max = Base + S.Max;
            col.MinY = S.MinY;
            col.MaxY = S.MaxY;
            return;
        }
        if (S.MinY < col.MinY) {
            col.MinY = S.MinY;
            col.Min = Base + S.Min;
        }
        if (S.MaxY > col.MaxY) {
            col.MaxY = S.MaxY;
            col.Max = Base + S.Max;
        }
    };
    for (std::size_t b = first; b < last;) {
        if (b % G == 0 && b + G <= last && b / G < groups) {
            summary(Store.Group(b / G), b * B);
            b += G;
        } else {
            summary(Store.Block(b), b * B);
            ++b;
        }
    }
    for (std::size_t k = std::max(From, last * B); k < To; ++k)
        take(k, Store[k].y());
    // A column without any value is drawn by its first and last point, as Add leaves it.
    if (col.Min == None) col.Min = col.Max = From;
    Columns.push_back(col);
}

bool TColumnReducer::Extend(const TPointStore& Store) {
    if (Store.size() < Processed) {
        Reset();
        return true;
    }
    bool changed = false;
    // Once a point after the range is known, later points cannot change the picture.
    for (std::size_t i = Processed; i < Store.size() && After == None; ++i) {
        const double x = Store[i].x();
        if (x < T0) {
            Before = i;
            ChangedFrom = 0;
        } else if (x <= T1) {
            Add(Store, i);
            ChangedFrom = std::min(ChangedFrom, Columns.size() - 1);
        } else {
            After = i;
            ChangedFrom = std::min(ChangedFrom, Columns.size());
        }
        changed = true;
    }
    Processed = Store.size();
    return changed;
}

void TColumnReducer::Add(const TPointStore& Store, std::size_t i) {
    const double y = Store[i].y();
    const int c = ColumnOf(Store[i].x());
    // Times ascend, so a point belongs to the last column or a new one; a point out of order
    // joins the last column rather than reordering the curve.
    if (Columns.empty() || c > Columns.back().Index) {
        // A column that starts without a value takes its lowest and highest from the first
        // point with one.
        Columns.push_back({c, i, i, i, i, y, y, std::isnan(y) ? i : None});
        return;
    }
    Column& col = Columns.back();
    col.Last = i;
    if (std::isnan(y)) {
        if (col.Gap == None) col.Gap = i;
        return;
    }
    if (std::isnan(col.MinY)) {
        col.MinY = col.MaxY = y;
        col.Min = col.Max = i;
        return;
    }
    if (y < col.MinY) {
        col.MinY = y;
        col.Min = i;
    }
    if (y > col.MaxY) {
        col.MaxY = y;
        col.Max = i;
    }
}

int TColumnReducer::Picks(const Column& C, std::size_t (&Out)[5]) {
    std::size_t idx[5] = {C.First, C.Min, C.Max, C.Last, C.Gap};
    const int n = C.Gap == None ? 4 : 5;
    std::sort(idx, idx + n);
    int k = 0;
    for (int j = 0; j < n; ++j)
        if (k == 0 || idx[j] != Out[k - 1]) Out[k++] = idx[j];
    return k;
}

QList<QPointF> TColumnReducer::Points(const TPointStore& Store) const {
    QList<QPointF> out;
    out.reserve(qsizetype(PointCount()));
    if (Before != None) out.append(Store[Before]);
    std::size_t idx[5];
    for (const Column& c : Columns) {
        const int n = Picks(c, idx);
        for (int k = 0; k < n; ++k)
            out.append(Store[idx[k]]);
    }
    if (After != None) out.append(Store[After]);
    return out;
}

std::size_t TColumnReducer::AppendColumn(const TPointStore& Store, std::size_t C,
                                         QList<QPointF>& Out) const {
    std::size_t idx[5];
    const int n = Picks(Columns[C], idx);
    for (int k = 0; k < n; ++k)
        Out.append(Store[idx[k]]);
    return idx[n - 1];
}

std::size_t TColumnReducer::PointCount() const {
    std::size_t n = (Before != None) + (After != None);
    std::size_t idx[5];
    for (const Column& c : Columns)
        n += std::size_t(Picks(c, idx));
    return n;
}

namespace {
// Where the segment from A to B crosses the level Y, as a point on that level. An infinite end
// makes the segment vertical at the finite end.
QPointF CrossAt(const QPointF& A, const QPointF& B, double Y) {
    if (!std::isfinite(A.y())) return {B.x(), Y};
    if (!std::isfinite(B.y())) return {A.x(), Y};
    const double dy = B.y() - A.y();
    const double f = std::isfinite(dy) && dy != 0 ? (Y - A.y()) / dy : 0.0;
    return {A.x() + (B.x() - A.x()) * f, Y};
}
} // namespace

void TBandClipper::Add(const QPointF& P, QList<QPointF>& Out) {
    const double y = P.y();
    if (std::isnan(y)) {
        Out.append(P);
        HasPrev = false;
        return;
    }
    if (HasPrev) {
        // Crossings of the edges, in the order the segment meets them.
        const double a = Prev.y();
        if (a > Hi && y < Hi) Out.append(CrossAt(Prev, P, Hi));
        if (a > Lo && y < Lo) Out.append(CrossAt(Prev, P, Lo));
        if (a < Lo && y > Lo) Out.append(CrossAt(Prev, P, Lo));
        if (a < Hi && y > Hi) Out.append(CrossAt(Prev, P, Hi));
    }
    Out.append(QPointF(P.x(), std::clamp(y, Lo, Hi)));
    Prev = P;
    HasPrev = true;
}

QList<QPointF> ClipToBand(const QList<QPointF>& Points, double Lo, double Hi) {
    QList<QPointF> out;
    out.reserve(Points.size() + 8);
    TBandClipper clip{Lo, Hi, {}, false};
    for (const QPointF& p : Points)
        clip.Add(p, out);
    return out;
}
