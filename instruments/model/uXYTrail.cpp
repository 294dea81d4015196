/*
 * Pairs X and Y values under a mutex into a bounded waiting list. The main thread drains that list
 * with Take and appends the points to a ring buffer that holds the newest points. Both sides drop
 * the oldest points first: the feed keeps at most its atomic Keep, and the trail keeps at most
 * Cap.
 */
#include "instruments/model/uXYTrail.h"

#include <algorithm>
#include <cmath>

void TXYPairFeed::Put(bool IsX, double V) {
    std::lock_guard<std::mutex> g(M);
    bool& mine = IsX ? GotX : GotY;
    bool& other = IsX ? GotY : GotX;
    // Twice without the other: the earlier value goes with the other's last one.
    if (mine) Push();
    (IsX ? X : Y) = V;
    (IsX ? HaveX : HaveY) = true;
    mine = true;
    // Only the second input of a pair completes it. Both Got flags are then cleared, so the next
    // pair starts fresh.
    if (!other) return;
    Push();
    GotX = GotY = false;
}

void TXYPairFeed::Push() {
    if (!HaveX || !HaveY || std::isnan(X) || std::isnan(Y)) return;
    const std::size_t keep = Keep.load(std::memory_order_relaxed);
    // Twice the trail at most: then the older half goes at once (amortised cost stays constant).
    if (Waiting.size() >= 2 * keep)
        Waiting.erase(Waiting.begin(), Waiting.end() - std::ptrdiff_t(keep - 1));
    // With keep 1000, the erase at 2000 waiting points leaves the newest 999, and this push makes
    // 1000.
    Waiting.push_back({X, Y});
}

void TXYPairFeed::Take(std::vector<TXYPoint>& Out) {
    std::lock_guard<std::mutex> g(M);
    const std::size_t keep = Keep.load(std::memory_order_relaxed);
    // With 1500 points waiting and keep 1000, copying starts at index 500.
    const std::size_t from = Waiting.size() > keep ? Waiting.size() - keep : 0;
    Out.insert(Out.end(), Waiting.begin() + std::ptrdiff_t(from), Waiting.end());
    Waiting.clear();
}

void TXYPairFeed::Clear() {
    std::lock_guard<std::mutex> g(M);
    Waiting.clear();
    GotX = GotY = HaveX = HaveY = false;
}

TXYTrail::TXYTrail(std::size_t Length) {
    SetLength(Length);
}

void TXYTrail::SetLength(std::size_t N) {
    N = std::clamp<std::size_t>(N, 1, MaxLength);
    if (N == Cap && !Ring.empty()) return;
    std::vector<TXYPoint> kept;
    const std::size_t n = std::min(Count, N);
    kept.reserve(N);
    // The points are copied through At before Cap and Head change, because At depends on both. For
    // example, cutting 800 points to 500 keeps At(300) to At(799).
    for (std::size_t i = Count - n; i < Count; ++i)
        kept.push_back(At(i));
    Cap = N;
    Ring.assign(Cap, TXYPoint{});
    std::copy(kept.begin(), kept.end(), Ring.begin());
    Head = 0;
    Count = n;
}

void TXYTrail::Append(const TXYPoint* P, std::size_t N) {
    // Only the newest Cap of them can stay.
    if (N > Cap) {
        P += N - Cap;
        N = Cap;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (Count < Cap) {
            Ring[(Head + Count) % Cap] = P[i];
            ++Count;
        } else {
            // When the ring is full, the oldest point is overwritten and Head moves on. With Cap 3
            // and a, b, c stored, d replaces a and At(0) becomes b.
            Ring[Head] = P[i];
            Head = (Head + 1) % Cap;
        }
    }
}

void TXYTrail::Clear() {
    Head = Count = 0;
}

bool TXYTrail::Bounds(double& X0, double& X1, double& Y0, double& Y1) const {
    if (Count == 0) return false;
    X0 = X1 = At(0).X;
    Y0 = Y1 = At(0).Y;
    for (std::size_t i = 1; i < Count; ++i) {
        const TXYPoint& p = At(i);
        X0 = std::min(X0, p.X);
        X1 = std::max(X1, p.X);
        Y0 = std::min(Y0, p.Y);
        Y1 = std::max(Y1, p.Y);
    }
    return true;
}
