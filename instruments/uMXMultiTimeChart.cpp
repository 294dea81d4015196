/*
 * Implements a four-curve time chart on top of TMXChartBase. Curve 0 is the chart's own input, and
 * curves 1 to 3 are hidden TCurveInput children; all four deliver their values to the shared
 * TChartFeed. The index-based accessors map curve i onto the chart itself or onto CurveInput[i-1].
 * Lambdas wrap them so that the page and the settings set can address each curve by number. The
 * destructor makes the feed leave before it deletes the hidden inputs.
 */
#include "instruments/uMXMultiTimeChart.h"

#include "instruments/charts/uTimePlot.h"
#include "instruments/properties/uPropertyEditor.h"

TFLSet* TMXMultiTimeChart::Set = nullptr;

namespace {

using T = TMXMultiTimeChart;

// Getters and setters of the chart or of its base.
using A = TChartAccess<T>;

// Accessors of curve i for the page and the settings set.
TFLAccess<QString> CurveSource(int i) {
    // Each lambda captures i by value, so every accessor stays bound to its own curve. The
    // static_cast assumes the object is this chart.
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

// A hidden curve input: a plain input whose value changes go through the chart's feed, so the
// sampling clock may rest while all four curves stay put.
class TCurveInput : public TMXElement {
public:
    TCurveInput(QWidget* Owner, TChartFeed& F) : TMXElement(Owner), Feed(F) {}
    // Decoding thread: one line forward to the feed.
    void SetValue(double V) override { Feed.Deliver(*this, V); }
    // The chart's; it outlives its hidden inputs.
    TChartFeed& Feed;
};

constexpr std::int32_t DefaultColors[4] = {0x001C46F0, 0x00926221, 0x000F8815, 0x004E34A7};
// Curve i's default formula; index 0 becomes the chart's own Source.
const char* const DefaultSources[4] = {"#5", "#5+2", "#5+4", "#5+6"};

} // namespace

TMXMultiTimeChart::TMXMultiTimeChart(QWidget* Owner)
    : TMXChartBase(Owner, Kind, Set, std::make_unique<TChartFeedOf<TMultiSample>>(),
                   {DefaultColors[0], DefaultColors[1], DefaultColors[2], DefaultColors[3]},
                   {QStringLiteral("Messkurve1"), QStringLiteral("Messkurve2"),
                    QStringLiteral("Messkurve3"), QStringLiteral("Messkurve4")}) {
    LayoutParts();
    MakeEditImage();

    Source = DefaultSources[0];
    // Three hidden inputs for curves 2 to 4, whose object names end in 2 to 4: the first is
    // "MXMulTimeChrtCH2".
    for (int i = 0; i < 3; ++i) {
        auto* in = new TCurveInput(this, *Feed);
        in->setObjectName(QStringLiteral("MXMulTimeChrtCH%1").arg(i + 2));
        in->InputKind = ikFormula;
        in->SubInput = true;
        in->Refreshed = false;
        in->Source = DefaultSources[i + 1];
        in->hide();
        CurveInput[std::size_t(i)] = in;
    }
    // Every change of the four values comes through the feed (the chart's own SetValue and its
    // hidden inputs'), so steady curves let the sampler rest. An inactive curve is still
    // recorded, so its changes count as well.
    Feed->SetInputs({this, CurveInput[0], CurveInput[1], CurveInput[2]});
    if (parentWidget()) show();
}

TMXMultiTimeChart::~TMXMultiTimeChart() {
    // The feed leaves before the hidden inputs are deleted, since each of them holds a reference
    // to it and forwards values to it.
    Feed->Leave();
    for (TMXElement*& in : CurveInput) {
        // Each slot is nulled after its delete, so the array holds no dangling pointers for the
        // rest of the teardown.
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

QString TMXMultiTimeChart::GetCurveSource(int i) const {
    // i runs from 0 to 3 with no range check: 0 is the chart itself, and 1 to 3 are CurveInput[0]
    // to CurveInput[2].
    return i == 0 ? GetSource() : CurveInput[std::size_t(i - 1)]->GetSource();
}

void TMXMultiTimeChart::SetCurveSource(int i, const QString& V) {
    if (i == 0) {
        // Curve 0 returns right after SetSource, without the SourceChanged and NotifyEdit calls
        // that the hidden curves get below.
        SetSource(V);
        return;
    }
    CurveInput[std::size_t(i - 1)]->SetSource(V);
    SourceChanged();
    NotifyEdit();
}

void TMXMultiTimeChart::SetCurveActive(int i, bool V) {
    // Only visibility changes; the feed goes on taking the curve's values.
    CurveActive[std::size_t(i)] = V;
    Chart->SetCurveVisible(i, V);
    NotifyEdit();
}

std::int32_t TMXMultiTimeChart::GetCurveColor(int i) const {
    // The colours live in the chart widget, not in a field of this class.
    return Chart->CurveColor(i);
}
void TMXMultiTimeChart::SetCurveColor(int i, std::int32_t V) {
    Chart->SetCurveColor(i, V);
    NotifyEdit();
}

void TMXMultiTimeChart::EEInit() {
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Mehrfach-Zeitdiagramm"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     A::Of(&T::GetShowName, &T::SetShowName));
    // The rows are labelled from 1 while i counts from 0.
    for (int i = 0; i < Curves; ++i)
        EE::InputWithShow(QStringLiteral("Eingang Kanal %1").arg(i + 1), QStringLiteral("Aktiv"),
                          CurveSource(i), CurveActiveOf(i));
    EE::TextWithShow(QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                     A::Of(&T::GetUnit, &T::SetUnit), A::Of(&T::GetShowUnit, &T::SetShowUnit));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EESamplingAndScales();
    for (int i = 0; i < Curves; ++i)
        EE::Color(QStringLiteral("Farbe Messkurve %1").arg(i + 1), CurveColor(i));
    EEFrame();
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
    TFLEString::Create("unit", A::Of(&T::GetUnit, &T::SetUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", A::Of(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showUnit", A::Of(&T::GetShowUnit, &T::SetShowUnit));
    for (int i = 0; i < Curves; ++i)
        TFLEBool::Create("source" + std::to_string(i + 1) + "Active", CurveActiveOf(i));
    FLSamplingAndScales();
    for (int i = 0; i < Curves; ++i)
        TFLEColor::Create("curve" + std::to_string(i + 1) + "Color", CurveColor(i));
    FLFrame();
}
