#pragma once
// Looking back through a chart's recording: round steps for the marks and the limits of a view.
// The navigation itself (wheel, middle drag, scroll bar, "Live") belongs to TTimePlot
// (uTimePlot.h) and is implemented in uChartNavigation.cpp.

// A round step (1, 2 or 5 times a power of ten) for marks over Span: the smallest that gives
// at most Intervals intervals, so that there are between Intervals / 2.5 and Intervals of them.
double NiceStep(double Span, int Intervals);

// Fits the view T0..T1 into the range Lo..Hi: at least MinSpan wide (grown round its middle),
// the whole range when it is as wide or wider, else moved inside keeping its width.
void FitView(double& T0, double& T1, double Lo, double Hi, double MinSpan);
