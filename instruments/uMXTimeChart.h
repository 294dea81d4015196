#pragma once
// The time chart: one curve of its input formula's value over time. The sampling thread (one for
// all charts) reads the value at a fixed period while the terminal is connected; the refresh
// tick moves the samples into the chart, whose time window turns forward a page at a time.

#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/model/uSampleBank.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class QLabel;
class TMXShape;
class TTimePlot;

struct TSample {
    double Time; // seconds of running time
    double Value;
};

class TMXTimeChart : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 3;
    static constexpr int MaxUnitLength = 10;
    // Samples a bank keeps between two drains; at the smallest period a refresh needs 40.
    static constexpr int BankSize = 100;
    static constexpr double MinPeriod = 0.01;
    static constexpr double MaxPeriod = 60;

    explicit TMXTimeChart(QWidget* Owner = InstrumentParent());
    // Leaves the sampling thread before anything it uses goes.
    ~TMXTimeChart() override;

    // The value the chart samples; its sampler takes what it owes first.
    void SetValue(double V) override;
    void ShowValue() override;
    void ResetValue() override;
    void StreamStart() override;
    void StreamStop() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    // Class routines: a new chart with its defaults on the run sheet; the property page; the
    // settings set "MXTIMECHART".
    static TMXTimeChart* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Zeitdiagramm".
    static TMXTimeChart* AddNew();

    // Sampler thread: one sample of Value at running time E (ms).
    void TakeSample(std::int64_t E);
    // Refresh tick: moves the waiting samples into the chart; false when there were none.
    bool DrainSamples();
    void ScrollTimeAxis();
    void UpdateCaption();

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    QString GetUnit() const { return UnitText; }
    void SetUnit(const QString& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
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
    std::int32_t GetCurveColor() const;
    void SetCurveColor(std::int32_t V);
    std::int32_t GetFrameColor() const;
    void SetFrameColor(std::int32_t V);
    int GetFrameWidth() const { return FrameWidth; }
    void SetFrameWidth(int V);

    double GetCurrentTime() const { return CurrentTime.load(std::memory_order_acquire); }
    double GetPendingShift() const { return PendingShift; }
    double GetTimeSpan() const { return TimeSpan; }
    double GetValueSpan() const { return ValueSpan; }
    int GetCaptionHeight() const { return CaptionHeight; }

    TMXShape* FrameShape = nullptr;
    TTimePlot* Chart = nullptr;
    QLabel* CaptionLabel = nullptr;
    std::unique_ptr<TCompareTimer> Sampler;

protected:
    void LayoutParts() override;

private:
    std::atomic<double> SamplePeriod{0.2};
    std::atomic<double> CurrentTime{0};
    double ScaleTMin = 0, ScaleTMax = 20, TimeSpan = 20, PendingShift = 0;
    double ScaleYMin = 0, ScaleYMax = 10, ValueSpan = 10;
    TSampleBanks<TSample> Banks{BankSize};
    int FrameWidth = 6;
    QString UnitText;
    bool ShowName = false, ShowUnit = false, ShowSource = false;
    int CaptionHeight = 0;
};

// Shared by both time charts: the sampling period's range, the sampler interval it gives, the
// caption layout.
double ClampSamplePeriod(double V);
int SampleInterval(double Period);
// Places the chart and the caption inside the frame (F frame width, h caption height).
void LayoutChartParts(QWidget* Self, QWidget* Frame, QWidget* Chart, QWidget* Caption, int F,
                      int h);
