#pragma once
// The ranges of every number an instrument takes from the property panel or a project file.
//
// Each count and size is bounded by what a screen can show and what the number can mean, so that
// no value, typed or read, can make the program allocate or draw without bound. The setters clamp
// whatever they are given (a project file, a copy); the property panel refuses a typed value
// outside its range like any other invalid entry.
//
// | value                          | keys                                   | range          |
// |--------------------------------|----------------------------------------|----------------|
// | left, top                      | position                               | -100000..100000|
// | width, height                  | size                                   | 0..4000 px     |
// | frame width                    | framewidth                             | 0..2000 px     |
// | decimals                       | decimal                                | 0..15          |
// | gauge divisions, subdivisions  | spacing, subspacing                    | 0..1000        |
// | gauge tick line widths         | thickness, subThickness                | 0..1000 px     |
// | gauge and chart scale ends     | minScale, maxScale, scaleTMin ... Max  | -1e15..1e15    |
// | chart mark intervals           | spacing (charts)                       | 0..100         |
// | font size                      | font size=                             | 0..500 pt      |
// | sampling period (unchanged)    | dutycycle                              | 0.01..60 s     |
//
// Why these: a screen is a few thousand pixels wide, so an instrument wider than 4000 px or a
// frame wider than half of that shows nothing more; a 4000 px scale cannot show more than 1000
// divisions; numbers carry 15 significant digits, so more decimals and larger scale ends mean
// nothing; a chart with more than 100 marks per axis is unreadable; 500 pt fills a screen. Zero
// stays allowed wherever it was (size 0 is an invisible instrument, font size 0 the default).

#include <algorithm>
#include <cmath>
#include <limits>

namespace Limits {

struct TIntRange {
    int Min;
    int Max;
    constexpr bool Contains(int V) const { return V >= Min && V <= Max; }
    constexpr int Clamp(int V) const { return std::clamp(V, Min, Max); }
};

struct TRealRange {
    double Min;
    double Max;
    // Not a number is outside every range.
    bool Contains(double V) const { return V >= Min && V <= Max; }
    // Not a number becomes Fallback (a setter passes the value it keeps).
    double Clamp(double V, double Fallback) const {
        if (std::isnan(V)) return Fallback;
        return std::clamp(V, Min, Max);
    }
};

// What an entry accepts when its values have no range of their own.
inline constexpr TIntRange AnyInt{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
inline constexpr TRealRange AnyReal{-std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::infinity()};

inline constexpr TIntRange Position{-100000, 100000};
inline constexpr TIntRange Size{0, 4000};
inline constexpr TIntRange FrameWidth{0, 2000};
inline constexpr TIntRange Decimals{0, 15};
inline constexpr TIntRange Divisions{0, 1000};
inline constexpr TRealRange LineWidth{0, 1000};
inline constexpr TRealRange ScaleEnd{-1e15, 1e15};
inline constexpr TIntRange ChartIntervals{0, 100};
inline constexpr TIntRange FontSize{0, 500};

} // namespace Limits
