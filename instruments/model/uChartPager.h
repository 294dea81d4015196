#pragma once
// Where a chart's older points go so that its memory stays bounded however long it records: a
// curve's point list keeps its recent points and the summaries in memory and hands every full
// chunk of points to a pager, which keeps them on disk (the session's file) and reads any run of
// them back when the user looks back.
//
// Threads: OpenCurve, StoreChunk and CloseCurve run on the main thread (the refresh tick that
// drains a chart's samples); Durable and LoadPoints on the thread that draws or exports. A pager
// is safe to call from both at once.

#include <QPointF>
#include <QString>

#include <cstddef>
#include <cstdint>

class TChartPager {
public:
    virtual ~TChartPager() = default;

    // A key for one curve of one chart for this pager's lifetime (a session): Chart names the
    // chart for someone reading the file (its name, or its kind and position), Curve counts from 0.
    virtual std::uint32_t OpenCurve(const QString& Chart, int Curve) = 0;
    // Hands the points First .. First+Count-1 of a curve (indices counted from the curve's first
    // point since the last clear) to be kept. Runs come in order and without holes; the points
    // are copied before this returns. The writing happens later, on the pager's own thread.
    virtual void StoreChunk(std::uint32_t Curve, std::uint64_t First, const QPointF* Points,
                            std::size_t Count) = 0;
    // How many points of the curve, from index 0, can be read back now (written and committed).
    // Points handed over but not yet durable stay with the caller until this covers them.
    virtual std::uint64_t Durable(std::uint32_t Curve) const = 0;
    // Reads the points First .. First+Count-1 back into Out; false when any of them is not
    // durable or the file cannot be read.
    virtual bool LoadPoints(std::uint32_t Curve, std::uint64_t First, std::size_t Count,
                            QPointF* Out) const = 0;
    // The curve was cleared ("Werte löschen" ends the session anyway; this is for a chart that
    // goes away): no more chunks come for the key.
    virtual void CloseCurve(std::uint32_t Curve) = 0;
};

// The pager of the session being recorded, or none (no session yet, or its writing paused):
// then a curve keeps every point in memory. Set by the session store, read by the charts when
// they take their first point after a clear; main thread.
inline TChartPager* SessionChartPager = nullptr;
