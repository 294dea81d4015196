#include "instruments/uMXMultiTimeChart.h"

#include "instruments/charts/uChartExport.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/charts/uTimePlot.h"

#include <QLabel>

TFLSet* TMXMultiTimeChart::Set = nullptr;

namespace {

using T = TMXMultiTimeChart;

template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(V)) {
    return FLBind<V, T>(Get, SetFn);
}
template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(const V&)) {
    return FLBind<V, T>(Get, SetFn);
}

// Accessors of curve i for the page and the settings set.
TFLAccess<QString> CurveSource(int i) {
    return {[i](TSaveable& o) { return static_cast<T&>(o).GetCurveSource(i); },
            [i](TSaveable& o, QString v) { static_cast<T&>(o).SetCurveSource(i, v); }};
}
TFLAccess<bool> CurveActiveOf(int i) {
    return {[i](TSaveable& o) { return static_cast<T&>(o).GetCurveActive(i); },
            [i](TSaveable& o, bool v) { static_cast<T&>(o).SetCurveActive(i, v); }};
}
TFLAccess<std::int32_t> CurveColor(int i) {
    return {[i](TSaveable& o) { return static_cast<T&>(o).GetCurveColor(i); },
            [i](TSaveable& o, std::int32_t v) { static_cast<T&>(o).SetCurveColor(i, v); }};
}

// A hidden curve input: a plain input that tells the chart's sampling clock before its value
// changes, so the clock may rest while all four curves stay put.
class TCurveInput : public TMXElement {
public:
    explicit TCurveInput(QWidget* Owner, TCompareTimer* C) : TMXElement(Owner), Clock(C) {}
    void SetValue(double V) override {
        if (TCompareTimer* c = Clock.load(std::memory_order_acquire)) c->BeforeChange();
        TMXElement::SetValue(V);
    }
    // Cleared before the clock goes.
    std::atomic<TCompareTimer*> Clock;
};

constexpr std::int32_t DefaultColors[4] = {0x001C46F0, 0x00926221, 0x000F8815, 0x004E34A7};
const char* const DefaultSources[4] = {"#5", "#5+2", "#5+4", "#5+6"};

} // namespace

TMXMultiTimeChart::TMXMultiTimeChart(QWidget* Owner) : TMXElement(Owner) {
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

    Chart = new TTimePlot(Curves, this);
    Chart->SetBackgroundColor(0x00F0F0F0);
    Chart->SetPlotColor(0x00FFFFFF);
    for (int i = 0; i < Curves; ++i)
        Chart->SetCurveColor(i, DefaultColors[i]);
    Chart->SetIntervals(5, 5);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    InstallChartMenu(Chart, {QStringLiteral("Messkurve1"), QStringLiteral("Messkurve2"),
                             QStringLiteral("Messkurve3"), QStringLiteral("Messkurve4")});

    Streaming = true;
    Refreshed = true;

    Sampler = std::make_unique<TCompareTimer>();
    Sampler->SetInterval(SampleInterval(GetSamplePeriod()));
    Sampler->OnTimer = [this](std::int64_t E) { TakeMultiSample(E); };
    // Every change of the four values comes through SetValue (the chart's own and its hidden
    // inputs'), so steady curves let the sampler rest. An inactive curve is still recorded, so
    // its changes count as well.
    Sampler->SetRestful(true);

    LayoutParts();
    MakeEditImage();

    Source = DefaultSources[0];
    for (int i = 0; i < 3; ++i) {
        auto* in = new TCurveInput(this, Sampler.get());
        in->setObjectName(QStringLiteral("MXMulTimeChrtCH%1").arg(i + 2));
        in->InputKind = ikFormula;
        in->SubInput = true;
        in->Refreshed = false;
        in->Source = DefaultSources[i + 1];
        in->hide();
        CurveInput[std::size_t(i)] = in;
    }
    if (parentWidget()) show();
}

TMXMultiTimeChart::~TMXMultiTimeChart() {
    for (TMXElement* in : CurveInput)
        if (in) static_cast<TCurveInput*>(in)->Clock.store(nullptr, std::memory_order_release);
    Sampler.reset();
    for (TMXElement*& in : CurveInput) {
        delete in;
        in = nullptr;
    }
}

TMXMultiTimeChart* TMXMultiTimeChart::CreateObject() {
    return new TMXMultiTimeChart(InstrumentParent());
}

TMXMultiTimeChart* TMXMultiTimeChart::AddNew() {
    return AddNewInstrument<TMXMultiTimeChart>();
}

TElementInput* TMXMultiTimeChart::Clone() {
    return CloneThroughSet();
}

void TMXMultiTimeChart::TakeMultiSample(std::int64_t E) {
    double t = CurrentTime.load(std::memory_order_acquire);
    while (!CurrentTime.compare_exchange_weak(t, t + GetSamplePeriod(), std::memory_order_acq_rel))
        ;
    Banks.Put({double(E) / 1000.0,
               {GetValue(), CurveInput[0]->GetValue(), CurveInput[1]->GetValue(),
                CurveInput[2]->GetValue()}});
}

void TMXMultiTimeChart::SetValue(double V) {
    Sampler->BeforeChange();
    TMXElement::SetValue(V);
}

bool TMXMultiTimeChart::DrainSamples() {
    // A resting sampler owes the samples up to now.
    Sampler->CatchUp();
    const std::vector<TMultiSample>& bank = Banks.Drain();
    if (bank.empty()) return false;
    for (const TMultiSample& s : bank)
        for (int i = 0; i < Curves; ++i)
            Chart->Append(i, s.Time, s.CurveValues[std::size_t(i)]);
    Chart->Publish();
    return true;
}

void TMXMultiTimeChart::ScrollTimeAxis() {
    ::ScrollTimeAxis(*Chart, GetCurrentTime(), TimeSpan, PendingShift);
}

void TMXMultiTimeChart::ShowValue() {
    if (!DrainSamples()) return;
    ScrollTimeAxis();
}

void TMXMultiTimeChart::ResetValue() {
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

void TMXMultiTimeChart::StreamStart() {
    Sampler->SetInterval(SampleInterval(GetSamplePeriod()));
    Sampler->SetEnabled(true);
}

void TMXMultiTimeChart::StreamStop() {
    Sampler->SetEnabled(false);
}

void TMXMultiTimeChart::UpdateNameLabel() {
    UpdateMultiCaption();
}
void TMXMultiTimeChart::SourceChanged() {
    UpdateMultiCaption();
}

void TMXMultiTimeChart::UpdateMultiCaption() {
    if (!ShowName && !ShowUnit) {
        CaptionHeight = 0;
        CaptionLabel->hide();
    } else {
        QString text = ShowName ? Denom : QString();
        if (ShowUnit && !UnitText.isEmpty()) text += QStringLiteral(" in ") + UnitText;
        CaptionLabel->setText(text);
        CaptionHeight = TextHeightOf(CaptionLabel->font());
        CaptionLabel->show();
    }
    LayoutParts();
}

void TMXMultiTimeChart::LayoutParts() {
    LayoutChartParts(this, FrameShape, Chart, CaptionLabel, FrameWidth, CaptionHeight);
}

QString TMXMultiTimeChart::GetCurveSource(int i) const {
    return i == 0 ? GetSource() : CurveInput[std::size_t(i - 1)]->GetSource();
}

void TMXMultiTimeChart::SetCurveSource(int i, const QString& V) {
    if (i == 0) {
        SetSource(V);
        return;
    }
    CurveInput[std::size_t(i - 1)]->SetSource(V);
    SourceChanged();
    NotifyEdit();
}

void TMXMultiTimeChart::SetCurveActive(int i, bool V) {
    CurveActive[std::size_t(i)] = V;
    Chart->SetCurveVisible(i, V);
    NotifyEdit();
}

std::int32_t TMXMultiTimeChart::GetCurveColor(int i) const {
    return Chart->CurveColor(i);
}
void TMXMultiTimeChart::SetCurveColor(int i, std::int32_t V) {
    Chart->SetCurveColor(i, V);
    NotifyEdit();
}

void TMXMultiTimeChart::SetUnit(const QString& V) {
    UnitText = V.left(MaxUnitLength);
    UpdateMultiCaption();
    NotifyEdit();
}

void TMXMultiTimeChart::SetShowName(bool V) {
    ShowName = V;
    UpdateMultiCaption();
    NotifyEdit();
}

void TMXMultiTimeChart::SetShowUnit(bool V) {
    ShowUnit = V;
    UpdateMultiCaption();
    NotifyEdit();
}

void TMXMultiTimeChart::SetSamplePeriod(double V) {
    SamplePeriod.store(ClampSamplePeriod(V), std::memory_order_release);
    NotifyEdit();
}

void TMXMultiTimeChart::SetScaleTMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMin);
    SetScaleMin(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXMultiTimeChart::SetScaleTMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleTMax);
    SetScaleMax(V, ScaleTMin, ScaleTMax, TimeSpan);
    Chart->SetTimeRange(ScaleTMin, ScaleTMax);
    NotifyEdit();
}

void TMXMultiTimeChart::SetScaleYMin(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMin);
    SetScaleMin(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

void TMXMultiTimeChart::SetScaleYMax(double V) {
    V = Limits::ScaleEnd.Clamp(V, ScaleYMax);
    SetScaleMax(V, ScaleYMin, ScaleYMax, ValueSpan);
    Chart->SetValueRange(ScaleYMin, ScaleYMax);
    NotifyEdit();
}

int TMXMultiTimeChart::GetTimeIntervals() const {
    return Chart->TimeIntervals();
}
void TMXMultiTimeChart::SetTimeIntervals(int V) {
    Chart->SetIntervals(Limits::ChartIntervals.Clamp(V), Chart->ValueIntervals());
    NotifyEdit();
}
int TMXMultiTimeChart::GetValueIntervals() const {
    return Chart->ValueIntervals();
}
void TMXMultiTimeChart::SetValueIntervals(int V) {
    Chart->SetIntervals(Chart->TimeIntervals(), Limits::ChartIntervals.Clamp(V));
    NotifyEdit();
}

std::int32_t TMXMultiTimeChart::GetBackgroundColor() const {
    return Chart->BackgroundColor();
}
void TMXMultiTimeChart::SetBackgroundColor(std::int32_t V) {
    Chart->SetBackgroundColor(V);
    FrameShape->SetBrushColor(V);
    NotifyEdit();
}

std::int32_t TMXMultiTimeChart::GetPlotColor() const {
    return Chart->PlotColor();
}
void TMXMultiTimeChart::SetPlotColor(std::int32_t V) {
    Chart->SetPlotColor(V);
    NotifyEdit();
}

std::int32_t TMXMultiTimeChart::GetFrameColor() const {
    return FrameShape->PenColor();
}
void TMXMultiTimeChart::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

void TMXMultiTimeChart::SetFrameWidth(int V) {
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutParts();
    NotifyEdit();
}

void TMXMultiTimeChart::EEInit() {
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Mehrfach-Zeitdiagramm"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    for (int i = 0; i < Curves; ++i)
        EE::InputWithShow(QStringLiteral("Eingang Kanal %1").arg(i + 1), QStringLiteral("Aktiv"),
                          CurveSource(i), CurveActiveOf(i));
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
    for (int i = 0; i < Curves; ++i)
        EE::Color(QStringLiteral("Farbe Messkurve %1").arg(i + 1), CurveColor(i));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(
        160,
        QStringLiteral("Aufzeichnung in gleicher Weise wie Zeitdiagramm, jedoch mit vier "
                       "Kurven, die sich aus der jeweiligen Formel bestimmen. Die Aufzeichnung "
                       "erfolgt in Intervallen definiert in \"Abtastperiode\" (in "
                       "Sekunden).\r\nBsp: Eingang \"#5\" führt mit Befehl \"#5F12,3;\" zur "
                       "Aufzeichnung von \"12,3\""));
    EE::Line();
    EE::EndPage();
}

void TMXMultiTimeChart::FLInit() {
    Set = TFLSet::Create("MXMULTITIMECHART", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    for (int i = 0; i < Curves; ++i)
        TFLEString::Create("source" + std::to_string(i + 1), CurveSource(i));
    TFLEString::Create("unit", Bind(&T::GetUnit, &T::SetUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showUnit", Bind(&T::GetShowUnit, &T::SetShowUnit));
    for (int i = 0; i < Curves; ++i)
        TFLEBool::Create("source" + std::to_string(i + 1) + "Active", CurveActiveOf(i));
    TFLEReal::Create("dutycycle", Bind(&T::GetSamplePeriod, &T::SetSamplePeriod));
    TFLEReal::Create("scaleTMin", Bind(&T::GetScaleTMin, &T::SetScaleTMin));
    TFLEReal::Create("scaleTMax", Bind(&T::GetScaleTMax, &T::SetScaleTMax));
    TFLEReal::Create("scaleYMin", Bind(&T::GetScaleYMin, &T::SetScaleYMin));
    TFLEReal::Create("scaleYMax", Bind(&T::GetScaleYMax, &T::SetScaleYMax));
    TFLEIntXY::Create("spacing", Bind(&T::GetTimeIntervals, &T::SetTimeIntervals),
                      Bind(&T::GetValueIntervals, &T::SetValueIntervals));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("curveBackColor", Bind(&T::GetPlotColor, &T::SetPlotColor));
    for (int i = 0; i < Curves; ++i)
        TFLEColor::Create("curve" + std::to_string(i + 1) + "Color", CurveColor(i));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
