/*
 * Builds the shared part of the chart instruments: a frame shape, a caption label and a TTimePlot,
 * which gets the export menu. The refresh tick drains samples from the feed into the plot and
 * scrolls the time axis; a reset drains, clears and restores the configured scales. Each setter
 * checks or limits its value, passes it on to the plot or the frame, lays the parts out again when
 * sizes change and ends with NotifyEdit. The property-page rows and the settings keys bind to
 * these same getter and setter pairs, so loading and editing go through the same checks.
 */
#include "instruments/charts/uChartInstrument.h"

#include "instruments/charts/uChartExport.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QLabel>

#include <algorithm>

namespace {

using T = TMXChartBase;

// Fixes the class to TMXChartBase, so each registration below needs only its two member pointers.
template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(V)) {
    return FLBind<V, T>(Get, SetFn);
}

} // namespace

// The plot has one curve per name, and the colours go to curves 0, 1, … in the order given. The
// menu's label function calls ExportLabels at each export, so a name or unit changed later is
// used.
TMXChartBase::TMXChartBase(QWidget* Owner, int Kind, TFLSet* LoadSet, std::unique_ptr<TChartFeed> F,
                           std::initializer_list<std::int32_t> CurveColors,
                           const QStringList& Names)
    : TMXElement(Owner), Feed(std::move(F)), CurveNames(Names) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = LoadSet;
    resize(300, 200);

    FrameShape = new TMXShape(this);
    FrameShape->SetBrushColor(0x00F0F0F0);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameShape->SetPenWidth(FrameWidth);

    CaptionLabel = new QLabel(this);
    CaptionLabel->setTextFormat(Qt::PlainText);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CaptionLabel->hide();

    Chart = new TTimePlot(int(Names.size()), this);
    Chart->SetBackgroundColor(0x00F0F0F0);
    Chart->SetPlotColor(0x00FFFFFF);
    int curve = 0;
    for (std::int32_t c : CurveColors)
        Chart->SetCurveColor(curve++, c);
    Chart->SetIntervals(5, 5);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    InstallChartMenu(Chart, [this] { return ExportLabels(); });

    Streaming = true;
    Refreshed = true;
}

TMXChartBase::~TMXChartBase() {
    // The sampling thread reads this instrument; once the feed has left it, no call is in
    // progress and none comes.
    Feed->Leave();
}

// Publish runs only when the feed handed over samples. The false return lets ShowValue skip
// scrolling on an idle tick.
bool TMXChartBase::DrainSamples() {
    if (!Feed->Drain(
            [this](int Curve, double Time, double Value) { Chart->Append(Curve, Time, Value); }))
        return false;
    Chart->Publish();
    return true;
}

void TMXChartBase::ScrollTimeAxis() {
    ::ScrollTimeAxis(*Chart, GetCurrentTime(), TimeSpan, PendingShift);
}

void TMXChartBase::ShowValue() {
    if (!DrainSamples()) return;
    ScrollTimeAxis();
}

// ShowValue drains the samples still waiting in the feed into the chart before ClearPoints, so
// they are cleared with the rest rather than drawn after the clear. The scales then return to the
// configured range, which undoes any scrolling.
void TMXChartBase::ResetValue() {
    Feed->ResetRunTime();
    ShowValue();
    Chart->ClearPoints();
    Feed->ResetCurrentTime();
    // Pages held back during a zoom belong to the recording just cleared; kept, they would
    // turn the new recording's first page away before it has begun.
    PendingShift = 0;
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
}

void TMXChartBase::StreamStart() {
    Feed->Start();
}

void TMXChartBase::StreamStop() {
    Feed->Stop();
}

void TMXChartBase::UpdateNameLabel() {
    UpdateCaption();
}
void TMXChartBase::SourceChanged() {
    UpdateCaption();
}

// The pager name is set even when no caption is shown. With ShowName and ShowUnit, Denom "Kessel"
// and unit "bar" give "Kessel in bar", and ShowSource appends " =" and the formula. A height of 0
// hides the label, and LayoutParts gives that room to the chart.
void TMXChartBase::UpdateCaption() {
    Chart->SetPagerName(Denom.trimmed());
    if (!ShowName && !ShowUnit && !ShowSource) {
        CaptionHeight = 0;
        CaptionLabel->hide();
    } else {
        QString text = ShowName ? Denom : QString();
        if (ShowUnit && !UnitText.isEmpty()) text += QStringLiteral(" in ") + UnitText;
        if (ShowSource) text += QStringLiteral(" =") + GetSource();
        CaptionLabel->setText(text);
        CaptionHeight = TextHeightOf(CaptionLabel->font());
        CaptionLabel->show();
    }
    LayoutParts();
}

// Every curve gets the chart's own source here, whatever its index.
QString TMXChartBase::CurveFormula(int) const {
    return GetSource();
}

// With name "Kessel", unit "bar" and one curve whose formula is "#5", this gives caption "Kessel
// in bar", column "Kessel (#5)" and stem "Kessel". With several curves the column is "Kessel T
// (#5)" for a curve named "T". With an empty name the caption is "in bar" and the columns are the
// curve names.
TChartLabels TMXChartBase::ExportLabels() const {
    TChartLabels l;
    const QString name = Denom.trimmed();
    l.Caption = name;
    if (!UnitText.isEmpty())
        l.Caption += (name.isEmpty() ? QStringLiteral("in ") : QStringLiteral(" in ")) + UnitText;
    for (int i = 0; i < CurveNames.size(); ++i) {
        QString column = name.isEmpty()           ? CurveNames[i]
                         : CurveNames.size() == 1 ? name
                                                  : name + QLatin1Char(' ') + CurveNames[i];
        const QString formula = CurveFormula(i).trimmed();
        if (!formula.isEmpty()) column += QStringLiteral(" (") + formula + QLatin1Char(')');
        l.Columns << column;
    }
    l.FileStem = name;
    return l;
}

// With a caption the chart starts 5 px below it and is 6 px shorter. With W 300, H 200, frame 6
// and caption 16, the chart sits at (6, 27) with size 288 × 166. The max calls keep sizes from
// going negative on a very small instrument.
void TMXChartBase::LayoutParts() {
    // The chart below the caption, inside the frame.
    const int F = FrameWidth, h = CaptionHeight;
    const int W = width(), H = height();
    FrameShape->setGeometry(0, 0, W, H);
    if (h != 0)
        Chart->setGeometry(F, F + h + 5, std::max(0, W - 2 * F), std::max(0, H - 2 * F - h - 6));
    else
        Chart->setGeometry(F, F, std::max(0, W - 2 * F), std::max(0, H - 2 * F));
    CaptionLabel->setGeometry(F + 6, F + 3, std::max(0, W - 2 * F - 6), h);
}

// The unit is cut to MaxUnitLength (10) characters before the caption is rebuilt.
void TMXChartBase::SetUnit(const QString& V) {
    UnitText = V.left(MaxUnitLength);
    UpdateCaption();
    NotifyEdit();
}

void TMXChartBase::SetShowName(bool V) {
    ShowName = V;
    UpdateCaption();
    NotifyEdit();
}

void TMXChartBase::SetShowUnit(bool V) {
    ShowUnit = V;
    UpdateCaption();
    NotifyEdit();
}

void TMXChartBase::SetSamplePeriod(double V) {
    // The sampler's interval follows at the next connect.
    Feed->SetSamplePeriod(V);
    NotifyEdit();
}

// The limited value goes to SetScaleMin together with both ends and the span. The plot then
// receives ScaleTMin..ScaleTMax as they stand after that call; the three other scale setters
// follow the same pattern.
void TMXChartBase::SetScaleTMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMin);
    SetScaleMin(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXChartBase::SetScaleTMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMax);
    SetScaleMax(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXChartBase::SetScaleYMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMin);
    SetScaleMin(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

void TMXChartBase::SetScaleYMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMax);
    SetScaleMax(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

int TMXChartBase::GetTimeIntervals() const {
    return Chart->TimeIntervals();
}
// SetIntervals sets both axes at once, so each interval setter passes the other axis's current
// count back unchanged.
void TMXChartBase::SetTimeIntervals(int V) {
    Chart->SetIntervals(Limits::ChartIntervals.Clamp(V), Chart->ValueIntervals());
    NotifyEdit();
}
int TMXChartBase::GetValueIntervals() const {
    return Chart->ValueIntervals();
}
void TMXChartBase::SetValueIntervals(int V) {
    Chart->SetIntervals(Chart->TimeIntervals(), Limits::ChartIntervals.Clamp(V));
    NotifyEdit();
}

std::int32_t TMXChartBase::GetBackgroundColor() const {
    return Chart->BackgroundColor();
}
// The colour goes to both the plot and the frame's fill, so the area inside the frame matches the
// chart.
void TMXChartBase::SetBackgroundColor(std::int32_t V) {
    Chart->SetBackgroundColor(V);
    FrameShape->SetBrushColor(V);
    NotifyEdit();
}

std::int32_t TMXChartBase::GetPlotColor() const {
    return Chart->PlotColor();
}
void TMXChartBase::SetPlotColor(std::int32_t V) {
    Chart->SetPlotColor(V);
    NotifyEdit();
}

std::int32_t TMXChartBase::GetFrameColor() const {
    return FrameShape->PenColor();
}
void TMXChartBase::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

// The width is limited first. The layout is then redone because the chart's position and size
// depend on the frame width.
void TMXChartBase::SetFrameWidth(int V) {
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutParts();
    NotifyEdit();
}

// Each row is bound through Bind to the getters and setters above, so an edit on the page is
// limited and laid out just as a direct call is.
void TMXChartBase::EESamplingAndScales() {
    EE::RealField(QStringLiteral("Abtastperiode/Sek"),
                  Bind(&T::GetSamplePeriod, &T::SetSamplePeriod));
    EE::Line();
    EE::RealPair(QStringLiteral("Zeitskala X"), QStringLiteral("Min"), QStringLiteral("Max"),
                 Bind(&T::GetScaleTMin, &T::SetScaleTMin), Bind(&T::GetScaleTMax, &T::SetScaleTMax),
                 Limits::ScaleEnd, Limits::ScaleEnd);
    EE::RealPair(QStringLiteral("Werteskala Y"), QStringLiteral("Min"), QStringLiteral("Max"),
                 Bind(&T::GetScaleYMin, &T::SetScaleYMin), Bind(&T::GetScaleYMax, &T::SetScaleYMax),
                 Limits::ScaleEnd, Limits::ScaleEnd);
    EE::Line();
    EE::IntPair(QStringLiteral("Skalenteilung"), QStringLiteral("Zeit X"), QStringLiteral("Wert Y"),
                Bind(&T::GetTimeIntervals, &T::SetTimeIntervals),
                Bind(&T::GetValueIntervals, &T::SetValueIntervals), Limits::ChartIntervals,
                Limits::ChartIntervals);
    EE::Line();
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Kurvenhintergrund"), Bind(&T::GetPlotColor, &T::SetPlotColor));
}

void TMXChartBase::EEFrame() {
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
}

// These keys use the same pairs as the page rows. "spacing" holds both interval counts in one key,
// with time first.
void TMXChartBase::FLSamplingAndScales() {
    TFLEReal::Create("dutycycle", Bind(&T::GetSamplePeriod, &T::SetSamplePeriod));
    TFLEReal::Create("scaleTMin", Bind(&T::GetScaleTMin, &T::SetScaleTMin));
    TFLEReal::Create("scaleTMax", Bind(&T::GetScaleTMax, &T::SetScaleTMax));
    TFLEReal::Create("scaleYMin", Bind(&T::GetScaleYMin, &T::SetScaleYMin));
    TFLEReal::Create("scaleYMax", Bind(&T::GetScaleYMax, &T::SetScaleYMax));
    TFLEIntXY::Create("spacing", Bind(&T::GetTimeIntervals, &T::SetTimeIntervals),
                      Bind(&T::GetValueIntervals, &T::SetValueIntervals));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("curveBackColor", Bind(&T::GetPlotColor, &T::SetPlotColor));
}

void TMXChartBase::FLFrame() {
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
