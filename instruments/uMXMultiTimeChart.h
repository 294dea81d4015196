#pragma once
// The four-curve time chart: like the time chart, but four curves, each the value of its own
// formula, sampled at the same moments. Curve 1 reads the chart's own Source; curves 2 to 4 read
// three hidden inputs that the chart owns (plain instruments in ElementList, never saved on
// their own). What runs off the main thread is in the chart's feed (TChartFeedOf<TMultiSample>);
// here only the hidden inputs' SetValue, a one-line forward to it.

#include "instruments/charts/uChartInstrument.h"

#include <QString>

#include <array>
#include <cstdint>

class TMXMultiTimeChart : public TMXChartBase {
    Q_OBJECT
public:
    static constexpr int Kind = 4;
    static constexpr int Curves = 4;

    explicit TMXMultiTimeChart(QWidget* Owner = InstrumentParent());
    // Leaves the sampling thread, then frees the hidden inputs it reads.
    ~TMXMultiTimeChart() override;

    TElementInput* Clone() override;

    static TMXMultiTimeChart* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Mehrfach-Zeitdiagramm".
    static TMXMultiTimeChart* AddNew();

    // Curve i (0..3): its formula, its "Aktiv" flag, its colour.
    QString GetCurveSource(int i) const;
    QString CurveFormula(int Curve) const override { return GetCurveSource(Curve); }
    void SetCurveSource(int i, const QString& V);
    bool GetCurveActive(int i) const { return CurveActive[std::size_t(i)]; }
    void SetCurveActive(int i, bool V);
    std::int32_t GetCurveColor(int i) const;
    void SetCurveColor(int i, std::int32_t V);

    // Hidden inputs of curves 2, 3, 4.
    std::array<TMXElement*, 3> CurveInput{};

private:
    std::array<bool, 4> CurveActive{true, true, true, true};
};
