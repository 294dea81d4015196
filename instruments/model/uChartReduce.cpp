#include "instruments/model/uChartPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (from > 0) {
        Before = from - 1;
        BeforeP = Store[Before];
    }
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
    if (to < Store.size()) {
        After = to;
        AfterP = Store[After];
    }
    Processed = Store.size();
}

int TColumnReducer::ColumnOf(double T) const {
    return std::clamp(int(std::floor((T - T0) * Scale + Offset)), 0, Width - 1);
}

void TColumnReducer::AddColumn(const TPointStore& Store, std::size_t From, std::size_t To,
                               int Index) {
    if (!(Columns.empty() || Index > Columns.back().Index)) {
        // Out of time order: joins the last column, as Add does.
        for (std::size_t k = From; k < To; ++k)
            Add(Store, k);
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Pick first{From, Store[From]};
    Column col{Index,     first, {None, {nan, nan}}, {None, {nan, nan}}, {To - 1, Store[To - 1]},
               {None, {}}};
    auto take = [&col](std::size_t k, const QPointF& P) {
        const double y = P.y();
        if (std::isnan(y)) {
            if (col.Gap.Index == None) col.Gap = {k, P};
        } else if (col.Min.Index == None) {
            col.Min = col.Max = {k, P};
        } else {
            if (y < col.Min.P.y()) col.Min = {k, P};
            if (y > col.Max.P.y()) col.Max = {k, P};
        }
    };
    // Whole runs by their summaries, the largest that fits where it starts: a group (a chunk),
    // a page, a block; the rest point by point.
    const auto summary = [&col](const TPointStore::TBlock& S, std::size_t Base) {
        constexpr auto none = TPointStore::NoPoint;
        if (S.Gap != none && col.Gap.Index == None)
            col.Gap = {Base + S.Gap, {S.GapX, std::numeric_limits<double>::quiet_NaN()}};
        if (S.Min == none) return;
        if (col.Min.Index == None) {
            col.Min = {Base + S.Min, {S.MinX, S.MinY}};
            col.Max = {Base + S.Max, {S.MaxX, S.MaxY}};
            return;
        }
        if (S.MinY < col.Min.P.y()) col.Min = {Base + S.Min, {S.MinX, S.MinY}};
        if (S.MaxY > col.Max.P.y()) col.Max = {Base + S.Max, {S.MaxX, S.MaxY}};
    };
    constexpr std::size_t G = TPointStore::GroupSize, P = TPointStore::PageSize,
                          B = TPointStore::BlockSize;
    for (std::size_t k = From; k < To;) {
        if (k % G == 0 && To - k >= G) {
            summary(Store.Group(k / G), k);
            k += G;
        } else if (k % P == 0 && To - k >= P) {
            summary(Store.Page(k / P), k);
            k += P;
        } else if (k % B == 0 && To - k >= B) {
            summary(Store.Block(k / B), k);
            k += B;
        } else {
            // The points up to the next block, side by side in memory.
            const std::size_t end = std::min(To, (k / B + 1) * B);
            const QPointF* p = Store.Run(k);
            for (std::size_t j = k; j < end; ++j)
                take(j, p[j - k]);
            k = end;
        }
    }
    // A column without any value is drawn by its first and last point, as Add leaves it.
    if (col.Min.Index == None) col.Min = col.Max = col.First;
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
        const QPointF p = Store[i];
        const double x = p.x();
        if (x < T0) {
            Before = i;
            BeforeP = p;
            ChangedFrom = 0;
        } else if (x <= T1) {
            Add(Store, i);
            ChangedFrom = std::min(ChangedFrom, Columns.size() - 1);
        } else {
            After = i;
            AfterP = p;
            ChangedFrom = std::min(ChangedFrom, Columns.size());
        }
        changed = true;
    }
    Processed = Store.size();
    return changed;
}

void TColumnReducer::Add(const TPointStore& Store, std::size_t i) {
    const Pick p{i, Store[i]};
    const double y = p.P.y();
    const int c = ColumnOf(p.P.x());
    // Times ascend, so a point belongs to the last column or a new one; a point out of order
    // joins the last column rather than reordering the curve.
    if (Columns.empty() || c > Columns.back().Index) {
        // A column that starts without a value takes its lowest and highest from the first
        // point with one.
        Columns.push_back({c, p, p, p, p, std::isnan(y) ? p : Pick{None, {}}});
        return;
    }
    Column& col = Columns.back();
    col.Last = p;
    if (std::isnan(y)) {
        if (col.Gap.Index == None) col.Gap = p;
        return;
    }
    if (std::isnan(col.Min.P.y())) {
        col.Min = col.Max = p;
        return;
    }
    if (y < col.Min.P.y()) col.Min = p;
    if (y > col.Max.P.y()) col.Max = p;
}

int TColumnReducer::Picks(const Column& C, Pick (&Out)[5]) {
    Pick all[5] = {C.First, C.Min, C.Max, C.Last, C.Gap};
    const int n = C.Gap.Index == None ? 4 : 5;
    // Insertion sort: five at most.
    for (int j = 1; j < n; ++j)
        for (int i = j; i > 0 && all[i].Index < all[i - 1].Index; --i)
            std::swap(all[i], all[i - 1]);
    int k = 0;
    for (int j = 0; j < n; ++j)
        if (k == 0 || all[j].Index != Out[k - 1].Index) Out[k++] = all[j];
    return k;
}

QList<QPointF> TColumnReducer::Points(const TPointStore&) const {
    QList<QPointF> out;
    out.reserve(qsizetype(PointCount()));
    if (Before != None) out.append(BeforeP);
    Pick picks[5];
    for (const Column& c : Columns) {
        const int n = Picks(c, picks);
        for (int k = 0; k < n; ++k)
            out.append(picks[k].P);
    }
    if (After != None) out.append(AfterP);
    return out;
}

std::size_t TColumnReducer::AppendColumn(const TPointStore&, std::size_t C,
                                         QList<QPointF>& Out) const {
    Pick picks[5];
    const int n = Picks(Columns[C], picks);
    for (int k = 0; k < n; ++k)
        Out.append(picks[k].P);
    return picks[n - 1].Index;
}

std::size_t TColumnReducer::PointCount() const {
    std::size_t n = (Before != None) + (After != None);
    Pick picks[5];
    for (const Column& c : Columns)
        n += std::size_t(Picks(c, picks));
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
