#pragma once
// What the time chart and the four-curve chart share: the frame, the caption and the chart view,
// the sample feed (instruments/model/uChartFeed) that the sampling thread fills and the refresh
// tick drains into the view, the page-wise scrolling, the scales, intervals and colours, and the
// rows of the property page and the settings set that both have.

#include "instruments/charts/uChartExport.h"
#include "instruments/model/uChartFeed.h"
#include "instruments/parts/uMXControls.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>

class QLabel;
class TMXShape;
class TTimePlot;

class TMXChartBase : public TMXElement {
    Q_OBJECT
public:
    static constexpr int MaxUnitLength = 10;

    // Feed: the sampling of the concrete chart; one curve per name in CurveNames, coloured
    // CurveColors. The concrete chart sets the feed's inputs, lays out and makes its edit image.
    TMXChartBase(QWidget* Owner, int Kind, TFLSet* LoadSet, std::unique_ptr<TChartFeed> Feed,
                 std::initializer_list<std::int32_t> CurveColors, const QStringList& CurveNames);
    // Leaves the sampling thread before anything it reads goes.
    ~TMXChartBase() override;

    // Decoding thread: one line forward to the feed, which wakes a resting clock first.
    void SetValue(double V) override { Feed->Deliver(*this, V); }
    void ShowValue() override;
    void ResetValue() override;
    void StreamStart() override;
    void StreamStop() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;

    // Refresh tick: moves the waiting samples into the chart; false when there were none.
    bool DrainSamples();
    void ScrollTimeAxis();
    void UpdateCaption();

    // The formula of a curve (the chart's own input for the first).
    virtual QString CurveFormula(int Curve) const;
    // Caption, column names and file name of an export, from the settings of this moment: the
    // column of a curve is the chart's name (or the curve's, or both on a chart of several) and
    // its formula, "Temperatur (#5)".
    TChartLabels ExportLabels() const;

    // Getters and setters of the page and the settings set; each setter ends with NotifyEdit.
    QString GetUnit() const { return UnitText; }
    void SetUnit(const QString& V);
    bool GetShowName() const { return ShowName; }
    void SetShowName(bool V);
    bool GetShowUnit() const { return ShowUnit; }
    void SetShowUnit(bool V);
    double GetSamplePeriod() const { return Feed->GetSamplePeriod(); }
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

    double GetCurrentTime() const { return Feed->GetCurrentTime(); }
    double GetPendingShift() const { return PendingShift; }
    double GetTimeSpan() const { return TimeSpan; }
    double GetValueSpan() const { return ValueSpan; }
    int GetCaptionHeight() const { return CaptionHeight; }

    // Rows both property pages have: from "Abtastperiode/Sek" to "Kurvenhintergrund", and
    // "Rahmenfarbe" with "Rahmenbreite".
    static void EESamplingAndScales();
    static void EEFrame();
    // Keys both settings sets have: from "dutycycle" to "curveBackColor", and "frameColor" with
    // "framewidth".
    static void FLSamplingAndScales();
    static void FLFrame();

    const std::unique_ptr<TChartFeed> Feed;
    TMXShape* FrameShape = nullptr;
    TTimePlot* Chart = nullptr;
    QLabel* CaptionLabel = nullptr;

protected:
    void LayoutParts() override;

    // Only the time chart shows its formula in the caption.
    bool ShowSource = false;

private:
    QStringList CurveNames;
    double ScaleTMin = 0, ScaleTMax = 20, TimeSpan = 20, PendingShift = 0;
    double ScaleYMin = 0, ScaleYMax = 10, ValueSpan = 10;
    int FrameWidth = 6;
    QString UnitText;
    bool ShowName = false, ShowUnit = false;
    int CaptionHeight = 0;
};

// Accessor pairs for the settings set and the property page of chart class Chart: getters and
// setters of the chart itself or of TMXChartBase, bound to the chart at the moment of use.
template <class Chart> struct TChartAccess {
    template <class V, class G, class S> static TFLAccess<V> As(G Get, S SetFn) {
        return FLBind<V, Chart>(Get, SetFn);
    }
    template <class V, class C, class D>
    static TFLAccess<V> Of(V (C::*Get)() const, void (D::*SetFn)(V)) {
        return As<V>(Get, SetFn);
    }
    template <class V, class C, class D>
    static TFLAccess<V> Of(V (C::*Get)() const, void (D::*SetFn)(const V&)) {
        return As<V>(Get, SetFn);
    }
};
