#pragma once
// The XY chart's points without widgets. TXYPairFeed pairs the values of one X and one Y input as
// they arrive on the decoding thread; TXYTrail keeps the newest points on the main thread, oldest
// first, as the trail the chart draws.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

struct TXYPoint {
    double X = 0, Y = 0;
};

// Pairing: a point is made when both inputs have delivered since the last point, so a device
// that sends X and Y together (in either order, or through one channel) gives one point per
// sample. An input that delivers twice before the other pairs its earlier value with the other's
// last one, so a steady input that the device does not repeat never stalls the trail. A point
// whose X or Y is not a number is left out.
class TXYPairFeed {
public:
    // Decoding thread.
    void PutX(double V) { Put(true, V); }
    void PutY(double V) { Put(false, V); }

    // Main thread: appends the points made since the last call to Out (oldest first). At most
    // Keep of the newest wait here; older ones would fall off the trail anyway.
    void Take(std::vector<TXYPoint>& Out);
    void SetKeep(std::size_t N) { Keep.store(N < 1 ? 1 : N, std::memory_order_relaxed); }
    // Forgets waiting points and the half-made pair.
    void Clear();

private:
    void Put(bool IsX, double V);
    void Push();

    std::mutex M;
    std::vector<TXYPoint> Waiting;
    double X = 0, Y = 0;
    bool GotX = false, GotY = false, HaveX = false, HaveY = false;
    std::atomic<std::size_t> Keep{1000};
};

// The newest Length points of a pair (main thread).
class TXYTrail {
public:
    static constexpr std::size_t MaxLength = 1000000;

    explicit TXYTrail(std::size_t Length = 1000);

    std::size_t GetLength() const { return Cap; }
    // Keeps the newest points that fit.
    void SetLength(std::size_t N);
    void Append(const TXYPoint* P, std::size_t N);
    void Append(const std::vector<TXYPoint>& P) { Append(P.data(), P.size()); }
    void Clear();

    std::size_t Size() const { return Count; }
    // I from 0 (the oldest) to Size() - 1 (the newest).
    const TXYPoint& At(std::size_t I) const { return Ring[(Head + I) % Cap]; }
    // For walking the points without a division each: the ring, and where the oldest lies.
    const TXYPoint* RingData() const { return Ring.data(); }
    std::size_t RingStart() const { return Head; }
    // The smallest and largest X and Y; false when empty.
    bool Bounds(double& X0, double& X1, double& Y0, double& Y1) const;

private:
    std::vector<TXYPoint> Ring;
    std::size_t Cap = 1000, Head = 0, Count = 0;
};
