#pragma once
// The four-curve time chart: like the time chart, but four curves, each the value of its own
// formula, sampled at the same moments. Curve 1 reads the chart's own Source; curves 2 to 4 read
// three hidden inputs that the chart owns (plain instruments in ElementList, never saved on
// their own).

#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/model/uSampleBank.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QLabel;
class TMXShape;
class TTimePlot;

struct TMultiSample {
    double Time; // seconds of running time
    std::array<double, 4> CurveValues;
};

class TMXMultiTimeChart : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 4;
    static constexpr int Curves = 4;
    static constexpr int MaxUnitLength = 10;
    static constexpr int BankSize = 100;

    explicit TMXMultiTimeChart(QWidget* Owner = InstrumentParent());
    // Leaves the sampling thread, then frees the hidden inputs it reads.
    ~TMXMultiTimeChart() override;

    // Curve 1's value; the sampler takes what it owes first.
    void SetValue(double V) override;
    void ShowValue() override;
    void ResetValue() override;
    void StreamStart() override;
    void StreamStop() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    static TMXMultiTimeChart* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Mehrfachzeitdia".
    static TMXMultiTimeChart* AddNew();

    // Sampler thread: the four values at running time E (ms).
    void TakeMultiSample(std::int64_t E);
    bool DrainSamples();
    void ScrollTimeAxis();
    void UpdateMultiCaption();

    // Curve i (0..3): its formula, its "Aktiv" flag, its colour.
    QString GetCurveSource(int i) const;
    void SetCurveSource(int i, const QString& V);
    bool GetCurveActive(int i) const { return CurveActive[std::size_t(i)]; }
    void SetCurveActive(int i, bool V);
    std::int32_t GetCurveColor(int i) const;
    void SetCurveColor(int i, std::int32_t V);

    QString GetUnit() const { return UnitText; }
    void SetUnit(const QString& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowUnit() const { return ShowUnit; }
    void SetShowUnit(bool V);
    double GetSamplePeriod() const { return SamplePeriod.load(std::memory_order_acquire); }
    void SetSamplePeriod(double V);
    double GetScaleTMin() const { return ScaleTMin; }
    void SetScaleTMin(double V);
    double GetScaleTMax() const { return ScaleTMax; }
    void SetScaleTMax(double V);
    double GetScaleYMin() const { return ScaleYMin; }
    void SetScaleYMin(double V);
    double GetScaleYMax() const { return ScaleYMax; }
    void SetScaleYMax(double V);
    int GetTimeIntervals() const;
    void SetTimeIntervals(int V);
    int GetValueIntervals() const;
    void SetValueIntervals(int V);
    std::int32_t GetBackgroundColor() const;
    void SetBackgroundColor(std::int32_t V);
    std::int32_t GetPlotColor() const;
    void SetPlotColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    double GetCurrentTime() const { return CurrentTime.load(std::memory_order_acquire); }
    int GetCaptionHeight() const { return CaptionHeight; }

    TMXShape* FrameShape = nullptr;
    TTimePlot* Chart = nullptr;
    QLabel* CaptionLabel = nullptr;
    // Hidden inputs of curves 2, 3, 4.
    std::array<TMXElement*, 3> CurveInput{};
    std::unique_ptr<TCompareTimer> Sampler;

protected:
    void LayoutParts() override;

private:
    std::atomic<double> SamplePeriod{0.2};
    std::atomic<double> CurrentTime{0};
    double ScaleTMin = 0, ScaleTMax = 20, TimeSpan = 20, PendingShift = 0;
    double ScaleYMin = 0, ScaleYMax = 10, ValueSpan = 10;
    TSampleBanks<TMultiSample> Banks{BankSize};
    std::array<bool, 4> CurveActive{true, true, true, true};
    int FrameWidth = 6;
    QString UnitText;
    bool ShowName = false, ShowUnit = false;
    int CaptionHeight = 0;
};
