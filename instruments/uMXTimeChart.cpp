#include "instruments/uMXTimeChart.h"

#include "instruments/charts/uChartExport.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/charts/uTimePlot.h"

#include <QLabel>

#include <cmath>

TFLSet* TMXTimeChart::Set = nullptr;

namespace {

template <class V>
TFLAccess<V> Bind(V (TMXTimeChart::*Get)() const, void (TMXTimeChart::*SetFn)(V)) {
    return FLBind<V, TMXTimeChart>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXTimeChart::*Get)() const, void (TMXTimeChart::*SetFn)(const V&)) {
    return FLBind<V, TMXTimeChart>(Get, SetFn);
}

} // namespace

double ClampSamplePeriod(double V) {
    if (!(V >= TMXTimeChart::MinPeriod)) return TMXTimeChart::MinPeriod; // NaN as well
    if (V > TMXTimeChart::MaxPeriod) return TMXTimeChart::MaxPeriod;
    return V;
}

int SampleInterval(double Period) {
    // Halves to even, the default rounding mode.
    return int(std::nearbyint(1000.0 * Period));
}

void LayoutChartParts(QWidget* Self, QWidget* Frame, QWidget* Chart, QWidget* Caption, int F,
                      int h) {
    const int W = Self->width(), H = Self->height();
    Frame->setGeometry(0, 0, W, H);
    if (h != 0)
        Chart->setGeometry(F, F + h + 5, std::max(0, W - 2 * F), std::max(0, H - 2 * F - h - 6));
    else
        Chart->setGeometry(F, F, std::max(0, W - 2 * F), std::max(0, H - 2 * F));
    Caption->setGeometry(F + 6, F + 3, std::max(0, W - 2 * F - 6), h);
}

TMXTimeChart::TMXTimeChart(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;
    resize(300, 200);

    FrameShape = new TMXShape(this);
    FrameShape->SetBrushColor(0x00F0F0F0);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameShape->SetPenWidth(FrameWidth);

    CaptionLabel = new QLabel(this);
    CaptionLabel->setTextFormat(Qt::PlainText);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    CaptionLabel->hide();

    Chart = new TTimePlot(1, this);
    Chart->SetBackgroundColor(0x00F0F0F0);
    Chart->SetPlotColor(0x00FFFFFF);
    Chart->SetCurveColor(0, 0x001C46F0);
    Chart->SetIntervals(5, 5);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    InstallChartMenu(Chart, {QStringLiteral("Messwert")});

    Streaming = true;
    Refreshed = true;

    Sampler = std::make_unique<TCompareTimer>();
    Sampler->SetInterval(SampleInterval(GetSamplePeriod()));
    Sampler->OnTimer = [this](std::int64_t E) { TakeSample(E); };
    // Every change of Value comes through SetValue, so a steady value lets the sampler rest.
    Sampler->SetRestful(true);

    LayoutParts();
    MakeEditImage();
    if (parentWidget()) show();
}

TMXTimeChart::~TMXTimeChart() {
    // The sampling thread reads this instrument; once the sampler has left it, no call is in
    // progress and none comes.
    Sampler.reset();
}

TMXTimeChart* TMXTimeChart::CreateObject() {
    return new TMXTimeChart(InstrumentParent());
}

TMXTimeChart* TMXTimeChart::AddNew() {
    return AddNewInstrument<TMXTimeChart>();
}

TElementInput* TMXTimeChart::Clone() {
    return CloneThroughSet();
}

void TMXTimeChart::TakeSample(std::int64_t E) {
    // Only this thread adds to CurrentTime; ResetValue may set it to 0 meanwhile.
    double t = CurrentTime.load(std::memory_order_acquire);
    while (!CurrentTime.compare_exchange_weak(t, t + GetSamplePeriod(), std::memory_order_acq_rel))
        ;
    Banks.Put({double(E) / 1000.0, GetValue()});
}

void TMXTimeChart::SetValue(double V) {
    Sampler->BeforeChange();
    TMXElement::SetValue(V);
}

bool TMXTimeChart::DrainSamples() {
    Sampler->CatchUp();
    const std::vector<TSample>& bank = Banks.Drain();
    if (bank.empty()) return false;
    for (const TSample& s : bank)
        Chart->Append(0, s.Time, s.Value);
    Chart->Publish();
    return true;
}

void TMXTimeChart::ScrollTimeAxis() {
    ::ScrollTimeAxis(*Chart, GetCurrentTime(), TimeSpan, PendingShift);
}

void TMXTimeChart::ShowValue() {
    if (!DrainSamples()) return;
    ScrollTimeAxis();
}

void TMXTimeChart::ResetValue() {
    Sampler->ResetTime();
    ShowValue();
    Chart->ClearPoints();
    CurrentTime.store(0, std::memory_order_release);
    // Pages held back during a zoom belong to the recording just cleared; kept, they would
    // turn the new recording's first page away before it has begun.
    PendingShift = 0;
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
}

void TMXTimeChart::StreamStart() {
    Sampler->SetInterval(SampleInterval(GetSamplePeriod()));
    Sampler->SetEnabled(true);
}

void TMXTimeChart::StreamStop() {
    Sampler->SetEnabled(false);
}

void TMXTimeChart::UpdateNameLabel() {
    UpdateCaption();
}
void TMXTimeChart::SourceChanged() {
    UpdateCaption();
}

void TMXTimeChart::UpdateCaption() {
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

void TMXTimeChart::LayoutParts() {
    LayoutChartParts(this, FrameShape, Chart, CaptionLabel, FrameWidth, CaptionHeight);
}

void TMXTimeChart::SetUnit(const QString& V) {
    UnitText = V.left(MaxUnitLength);
    UpdateCaption();
    NotifyEdit();
}

void TMXTimeChart::SetShowName(bool V) {
    ShowName = V;
    UpdateCaption();
    NotifyEdit();
}

void TMXTimeChart::SetShowSource(bool V) {
    ShowSource = V;
    UpdateCaption();
    NotifyEdit();
}

void TMXTimeChart::SetShowUnit(bool V) {
    ShowUnit = V;
    UpdateCaption();
    NotifyEdit();
}

void TMXTimeChart::SetSamplePeriod(double V) {
    // The sampler's interval follows at the next connect.
    SamplePeriod.store(ClampSamplePeriod(V), std::memory_order_release);
    NotifyEdit();
}

void TMXTimeChart::SetScaleTMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMin);
    SetScaleMin(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXTimeChart::SetScaleTMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMax);
    SetScaleMax(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXTimeChart::SetScaleYMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMin);
    SetScaleMin(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

void TMXTimeChart::SetScaleYMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMax);
    SetScaleMax(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

int TMXTimeChart::GetTimeIntervals() const {
    return Chart->TimeIntervals();
}
void TMXTimeChart::SetTimeIntervals(int V) {
    Chart->SetIntervals(Limits::ChartIntervals.Clamp(V), Chart->ValueIntervals());
    NotifyEdit();
}
int TMXTimeChart::GetValueIntervals() const {
    return Chart->ValueIntervals();
}
void TMXTimeChart::SetValueIntervals(int V) {
    Chart->SetIntervals(Chart->TimeIntervals(), Limits::ChartIntervals.Clamp(V));
    NotifyEdit();
}

std::int32_t TMXTimeChart::GetBackgroundColor() const {
    return Chart->BackgroundColor();
}
void TMXTimeChart::SetBackgroundColor(std::int32_t V) {
    Chart->SetBackgroundColor(V);
    FrameShape->SetBrushColor(V);
    NotifyEdit();
}

std::int32_t TMXTimeChart::GetPlotColor() const {
    return Chart->PlotColor();
}
void TMXTimeChart::SetPlotColor(std::int32_t V) {
    Chart->SetPlotColor(V);
    NotifyEdit();
}

std::int32_t TMXTimeChart::GetCurveColor() const {
    return Chart->CurveColor(0);
}
void TMXTimeChart::SetCurveColor(std::int32_t V) {
    Chart->SetCurveColor(0, V);
    NotifyEdit();
}

std::int32_t TMXTimeChart::GetFrameColor() const {
    return FrameShape->PenColor();
}
void TMXTimeChart::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

void TMXTimeChart::SetFrameWidth(int V) {
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutParts();
    NotifyEdit();
}

void TMXTimeChart::EEInit() {
    using T = TMXTimeChart;
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Zeitdiagramm"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    EE::InputWithShow(QStringLiteral("Eingang"), QStringLiteral("Zeigen"), MXCommon::Source(),
                      Bind(&T::GetShowSource, &T::SetShowSource));
    EE::TextWithShow(QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                     Bind(&T::GetUnit, &T::SetUnit), Bind(&T::GetShowUnit, &T::SetShowUnit));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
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
    EE::Color(QStringLiteral("Farbe Messkurve"), Bind(&T::GetCurveColor, &T::SetCurveColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(
        180, QStringLiteral("Zeichnet Zahlenwerte (\"F\") auf, die sich aus der in Eingang "
                            "definierten Berechnungsvorschrift bestimmen. Die Aufzeichnung erfolgt "
                            "in Intervallen definiert in \"Abtastperiode\" (in Sekunden) aus dem "
                            "internen Speicher, es ist keine Aktualisierung über den Eingang in "
                            "gleichem Maße erforderlich.\r\nBsp: Eingang \"#5\" führt mit Befehl "
                            "\"#5F12,3;\" zur Aufzeichnung von \"12,3\""));
    EE::Line();
    EE::EndPage();
}

void TMXTimeChart::FLInit() {
    using T = TMXTimeChart;
    Set = TFLSet::Create("MXTIMECHART", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEString::Create("unit", Bind(&T::GetUnit, &T::SetUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEBool::Create("showUnit", Bind(&T::GetShowUnit, &T::SetShowUnit));
    TFLEReal::Create("dutycycle", Bind(&T::GetSamplePeriod, &T::SetSamplePeriod));
    TFLEReal::Create("scaleTMin", Bind(&T::GetScaleTMin, &T::SetScaleTMin));
    TFLEReal::Create("scaleTMax", Bind(&T::GetScaleTMax, &T::SetScaleTMax));
    TFLEReal::Create("scaleYMin", Bind(&T::GetScaleYMin, &T::SetScaleYMin));
    TFLEReal::Create("scaleYMax", Bind(&T::GetScaleYMax, &T::SetScaleYMax));
    TFLEIntXY::Create("spacing", Bind(&T::GetTimeIntervals, &T::SetTimeIntervals),
                      Bind(&T::GetValueIntervals, &T::SetValueIntervals));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("curveBackColor", Bind(&T::GetPlotColor, &T::SetPlotColor));
    TFLEColor::Create("curveColor", Bind(&T::GetCurveColor, &T::SetCurveColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
