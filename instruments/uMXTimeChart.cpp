/*
 * Builds the time chart instrument and registers its class routines. The constructor gives the
 * base a feed of TSample values, one default curve colour and one series name, and makes the chart
 * itself the feed's only input. EEInit lays out the property page and FLInit the settings set
 * "MXTIMECHART". Both reach the chart's state through the same getter and setter pairs. The rows
 * that all charts share come from EESamplingAndScales, FLSamplingAndScales, EEFrame and FLFrame.
 */
#include "instruments/uMXTimeChart.h"

#include "instruments/charts/uTimePlot.h"
#include "instruments/properties/uPropertyEditor.h"

TFLSet* TMXTimeChart::Set = nullptr;

namespace {

using T = TMXTimeChart;

// Getters and setters of the chart or of its base.
using A = TChartAccess<T>;

} // namespace

TMXTimeChart::TMXTimeChart(QWidget* Owner)
    : TMXChartBase(Owner, Kind, Set, std::make_unique<TChartFeedOf<TSample>>(), {0x001C46F0},
                   {QStringLiteral("Messwert")}) {
    // The chart's own input formula is the one value its feed samples.
    Feed->SetInputs({this});
    LayoutParts();
    MakeEditImage();
    if (parentWidget()) show();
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

// UpdateCaption shows or hides the input in the caption at once. NotifyEdit then reports the
// change, as every setter here does.
void TMXTimeChart::SetShowSource(bool V) {
    ShowSource = V;
    UpdateCaption();
    NotifyEdit();
}

// Curve 0 is the chart's only curve: the one the constructor coloured.
std::int32_t TMXTimeChart::GetCurveColor() const {
    return Chart->CurveColor(0);
}
void TMXTimeChart::SetCurveColor(std::int32_t V) {
    Chart->SetCurveColor(0, V);
    NotifyEdit();
}

void TMXTimeChart::EEInit() {
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Zeitdiagramm"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     A::Of(&T::GetShowName, &T::SetShowName));
    EE::InputWithShow(QStringLiteral("Eingang"), QStringLiteral("Zeigen"), MXCommon::Source(),
                      A::Of(&T::GetShowSource, &T::SetShowSource));
    EE::TextWithShow(QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                     A::Of(&T::GetUnit, &T::SetUnit), A::Of(&T::GetShowUnit, &T::SetShowUnit));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    // The sampling period and the scale rows are shared with the other charts through the base.
    EESamplingAndScales();
    EE::Color(QStringLiteral("Farbe Messkurve"), A::Of(&T::GetCurveColor, &T::SetCurveColor));
    EEFrame();
    EE::Line();
    // The first argument is the height given to the description text.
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
    // The keys mirror the page rows. The unit and its show flag use the base's getters and setters
    // through the same accessor as the page.
    Set = TFLSet::Create("MXTIMECHART", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEString::Create("unit", A::Of(&T::GetUnit, &T::SetUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", A::Of(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", A::Of(&T::GetShowSource, &T::SetShowSource));
    TFLEBool::Create("showUnit", A::Of(&T::GetShowUnit, &T::SetShowUnit));
    FLSamplingAndScales();
    TFLEColor::Create("curveColor", A::Of(&T::GetCurveColor, &T::SetCurveColor));
    FLFrame();
}
