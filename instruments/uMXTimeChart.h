#pragma once
// The time chart: one curve of its input formula's value over time. The sampling thread (one for
// all charts) reads the value at a fixed period while the terminal is connected; the refresh
// tick moves the samples into the chart, whose time window turns forward a page at a time. What
// runs off the main thread is in the chart's feed (TChartFeedOf<TSample>); the chart view, the
// scales and the shared page rows are in TMXChartBase. Nothing here runs off the main thread.

#include "instruments/charts/uChartInstrument.h"

#include <QString>

#include <cstdint>

class TMXTimeChart : public TMXChartBase {
    Q_OBJECT
public:
    static constexpr int Kind = 3;

    explicit TMXTimeChart(QWidget* Owner = InstrumentParent());

    TElementInput* Clone() override;

    // Class routines: a new chart with its defaults on the run sheet; the property page; the
    // settings set "MXTIMECHART".
    static TMXTimeChart* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Zeitdiagramm".
    static TMXTimeChart* AddNew();

    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    std::int32_t GetCurveColor() const;
    void SetCurveColor(std::int32_t V);
};
