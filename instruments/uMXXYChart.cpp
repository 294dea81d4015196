/*
 * Plots Y over X for several pairs of formula inputs, and each pair leaves a trail of its last
 * points. The chart element itself is the X input of pair 1. Every other X and Y source lives in a
 * hidden TPairInput child, which pushes each decoded value into its pair's feed. On the main
 * thread ShowValue drains the feeds into the plot's trails and repaints, and ResetValue empties
 * both. The pair getters and setters map a pair index and axis onto the element or one hidden
 * input, and they serve both the page built in EEInit and the settings set registered in FLInit.
 */
#include "instruments/uMXXYChart.h"

#include "core/uConvert.h"
#include "instruments/charts/uChartExport.h"
#include "instruments/model/uLimits.h"
#include "instruments/model/uRecordFile.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QLabel>

#include <algorithm>

TFLSet* TMXXYChart::Set = nullptr;

namespace {

using T = TMXXYChart;

// Adapts a plain getter and setter of the chart, with no pair index, to the accessor type that
// page rows and settings elements take.
template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(V)) {
    return FLBind<V, T>(Get, SetFn);
}

// Each pair accessor captures the pair index, and the axis, by value and casts the saved object to
// the chart, so it may only be bound to XY charts.
TFLAccess<QString> PairSource(int i, bool Y) {
    return {[i, Y](TSaveable& o) { return static_cast<T&>(o).GetPairSource(i, Y); },
            [i, Y](TSaveable& o, QString v) { static_cast<T&>(o).SetPairSource(i, Y, v); }};
}
TFLAccess<bool> PairActive(int i) {
    return {[i](TSaveable& o) { return static_cast<T&>(o).GetPairActive(i); },
            [i](TSaveable& o, bool v) { static_cast<T&>(o).SetPairActive(i, v); }};
}
TFLAccess<std::int32_t> PairColor(int i) {
    return {[i](TSaveable& o) { return static_cast<T&>(o).GetPairColor(i); },
            [i](TSaveable& o, std::int32_t v) { static_cast<T&>(o).SetPairColor(i, v); }};
}

// A hidden input: its values go to its pair's feed as X or Y.
class TPairInput : public TMXElement {
public:
    // Feed refers into the owning chart, and IsY picks which half of the pair this input fills.
    TPairInput(QWidget* Owner, TXYPairFeed& F, bool Y) : TMXElement(Owner), Feed(F), IsY(Y) {}
    // Decoding thread.
    void SetValue(double V) override {
        // The base keeps the value as it does for any input. The feed then receives it as the X or
        // Y of the pair's next point.
        TElementInput::SetValue(V);
        IsY ? Feed.PutY(V) : Feed.PutX(V);
    }
    TXYPairFeed& Feed; // the chart's; it outlives its hidden inputs
    const bool IsY;
};

// Entry 0 is the chart's own source (pair 1's X) and entry k + 1 goes to hidden input k. So pair 1
// defaults to "#5" and "#6", pair 2 to "#7" and "#8", and so on.
const char* const DefaultSources[2 * TXYPlot::Pairs] = {"#5", "#6",  "#7",  "#8",
                                                        "#9", "#10", "#11", "#12"};

} // namespace

TMXXYChart::TMXXYChart(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;
    resize(300, 250);

    Frame = new TMXShape(this);
    Frame->SetBrushColor(0x00FFFFFF);
    Frame->SetPenColor(0x00C0C0C0);
    Frame->SetPenWidth(FrameWidth);
    CaptionLabel = new QLabel(this);
    CaptionLabel->setTextFormat(Qt::PlainText);
    CaptionLabel->setAlignment(Qt::AlignCenter);
    CaptionLabel->hide();
    Plot = new TXYPlot(this);

    Source = DefaultSources[0];
    for (int k = 0; k < 2 * Pairs - 1; ++k) {
        // k = 0 is pair 1's Y, then X and Y of pairs 2 to 4.
        const int pair = (k + 1) / 2;
        const bool y = (k + 1) % 2 == 1;
        auto* in = new TPairInput(this, Feeds[std::size_t(pair)], y);
        // Names run from MXXYChartIn2 upward, because the chart itself counts as input 1.
        in->setObjectName(QStringLiteral("MXXYChartIn%1").arg(k + 2));
        in->InputKind = ikFormula;
        in->SubInput = true;
        in->Refreshed = false;
        in->Source = DefaultSources[k + 1];
        in->hide();
        PairInput[std::size_t(k)] = in;
    }
    Refreshed = true;
    // Export and picture as on the time charts.
    InstallPlainChartMenu(
        Plot,
        [this] {
            TChartLabels l;
            // The labels are built on each use, so the caption and file name follow the current
            // Denom. An empty Denom gives the file stem "xy-diagramm".
            l.Caption = Denom;
            l.Columns = ExportColumns();
            l.FileStem = Denom.isEmpty() ? QStringLiteral("xy-diagramm") : Denom;
            return l;
        },
        [this](bool Csv) { return ExportText(Csv); });
    // Plot exists by this point, so the guard in LayoutParts no longer skips this first layout.
    LayoutParts();
    MakeEditImage();
    if (parentWidget()) show();
}

// Qt deletes child widgets only in the QWidget destructor, which runs after this class's members
// are gone. Deleting the hidden inputs here ends them while the feeds they refer to still exist.
TMXXYChart::~TMXXYChart() {
    for (TMXElement*& in : PairInput) {
        delete in;
        in = nullptr;
    }
}

// The chart's own value is always pair 1's X. The other coordinates reach their feeds only through
// the hidden inputs.
void TMXXYChart::SetValue(double V) {
    TElementInput::SetValue(V);
    Feeds[0].PutX(V);
}

void TMXXYChart::ShowValue() {
    // The buffer is reused across calls and cleared before each pair, so Take always starts from
    // an empty vector.
    static thread_local std::vector<TXYPoint> points;
    bool any = false;
    for (int i = 0; i < Pairs; ++i) {
        points.clear();
        Feeds[std::size_t(i)].Take(points);
        if (points.empty()) continue;
        Plot->Trails[std::size_t(i)].Append(points);
        // A hidden pair's points still go into its trail, so they appear once it is shown again.
        // Only a shown pair's new points trigger a repaint.
        any = any || Plot->Shown[std::size_t(i)];
    }
    if (any) Plot->update();
}

void TMXXYChart::ResetValue() {
    for (int i = 0; i < Pairs; ++i) {
        // The pending points in the feeds are dropped as well as the drawn trails, so no value
        // queued before the reset is drawn after it.
        Feeds[std::size_t(i)].Clear();
        Plot->Trails[std::size_t(i)].Clear();
    }
    Plot->update();
}

void TMXXYChart::UpdateNameLabel() {
    CaptionLabel->setText(Denom);
    LayoutParts();
}

void TMXXYChart::SourceChanged() {
    UpdateNameLabel();
}

TElementInput* TMXXYChart::Clone() {
    return CloneThroughSet();
}

TMXXYChart* TMXXYChart::CreateObject() {
    return new TMXXYChart(InstrumentParent());
}

TMXXYChart* TMXXYChart::AddNew() {
    return AddNewInstrument<TMXXYChart>();
}

void TMXXYChart::LayoutParts() {
    // Plot is created last in the constructor, after Frame and CaptionLabel, so while it is null
    // the layout must not touch any part.
    if (!Plot) return; // resize events during construction
    const int f = FrameWidth;
    Frame->setGeometry(0, 0, width(), height());
    // The caption takes space only when it is enabled and there is a name. Otherwise CaptionHeight
    // is 0.
    const bool caption = ShowName && !Denom.isEmpty();
    CaptionHeight = caption ? CaptionLabel->sizeHint().height() : 0;
    CaptionLabel->setVisible(caption);
    CaptionLabel->setGeometry(f, f, std::max(0, width() - 2 * f), CaptionHeight);
    // With 300 x 250, frame width 6 and no caption, the plot sits at (6, 6) with size 288 x 238.
    // std::max keeps sizes at zero when the frame is wider than half the element.
    Plot->setGeometry(f, f + CaptionHeight, std::max(0, width() - 2 * f),
                      std::max(0, height() - 2 * f - CaptionHeight));
}

QString TMXXYChart::GetPairSource(int i, bool Y) const {
    if (i == 0 && !Y) return GetSource();
    // Pair i's X sits at slot 2i - 1 and its Y at slot 2i. For example, pair index 2 Y gives slot
    // 4.
    return PairInput[std::size_t(2 * i + (Y ? 1 : 0) - 1)]->GetSource();
}

void TMXXYChart::SetPairSource(int i, bool Y, const QString& V) {
    if (i == 0 && !Y) {
        // Pair 1's X is the element's own source, so this returns before the SourceChanged and
        // NotifyEdit that the hidden inputs need.
        SetSource(V);
        return;
    }
    PairInput[std::size_t(2 * i + (Y ? 1 : 0) - 1)]->SetSource(V);
    SourceChanged();
    NotifyEdit();
}

void TMXXYChart::SetPairActive(int i, bool V) {
    // The flag also decides whether ShowValue repaints for this pair's new points, and whether the
    // pair appears in the export.
    Plot->Shown[std::size_t(i)] = V;
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetPairColor(int i, std::int32_t V) {
    Plot->Colors[std::size_t(i)] = V;
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetShowName(bool V) {
    ShowName = V;
    LayoutParts();
    NotifyEdit();
}

void TMXXYChart::SetTrailLength(int V) {
    // std::max runs first, so 0 or -5 becomes 1. Without it, a negative int would wrap to a huge
    // size_t and clamp to MaxLength.
    const std::size_t n =
        std::clamp<std::size_t>(std::size_t(std::max(V, 1)), 1, TXYTrail::MaxLength);
    for (int i = 0; i < Pairs; ++i) {
        Plot->Trails[std::size_t(i)].SetLength(n);
        // The feed keeps as many pending points as the trail holds, so one drain never brings more
        // than a full trail.
        Feeds[std::size_t(i)].SetKeep(n);
    }
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetFade(bool V) {
    Plot->Fade = V;
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetAutoAxes(bool V) {
    Plot->AutoAxes = V;
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetXMin(double V) {
    Plot->XMin = Limits::ScaleEnd.Clamp(V, Plot->XMin);
    Plot->update();
    NotifyEdit();
}
void TMXXYChart::SetXMax(double V) {
    Plot->XMax = Limits::ScaleEnd.Clamp(V, Plot->XMax);
    Plot->update();
    NotifyEdit();
}
void TMXXYChart::SetYMin(double V) {
    Plot->YMin = Limits::ScaleEnd.Clamp(V, Plot->YMin);
    Plot->update();
    NotifyEdit();
}
void TMXXYChart::SetYMax(double V) {
    Plot->YMax = Limits::ScaleEnd.Clamp(V, Plot->YMax);
    Plot->update();
    NotifyEdit();
}

void TMXXYChart::SetBackgroundColor(std::int32_t V) {
    Plot->Background = V;
    Plot->update();
    NotifyEdit();
}

std::int32_t TMXXYChart::GetFrameColor() const {
    return Frame->PenColor();
}
void TMXXYChart::SetFrameColor(std::int32_t V) {
    Frame->SetPenColor(V);
    NotifyEdit();
}
void TMXXYChart::SetFrameWidth(int V) {
    // The width is clamped and the parts are laid out again, because the frame width is also the
    // margin around the caption and the plot.
    FrameWidth = Limits::FrameWidth.Clamp(V);
    Frame->SetPenWidth(FrameWidth);
    LayoutParts();
    NotifyEdit();
}

QStringList TMXXYChart::ExportColumns() const {
    QStringList c;
    // With no name, an active pair 1 on "#5" and "#6" gives the columns "XY 1 X (#5)" and "XY 1 Y
    // (#6)". Each active pair adds two columns.
    const QString name = Denom.isEmpty() ? QStringLiteral("XY") : Denom;
    for (int i = 0; i < Pairs; ++i) {
        if (!GetPairActive(i)) continue;
        const QString pair = QStringLiteral(" %1").arg(i + 1);
        c << name + pair + QStringLiteral(" X (") + GetPairSource(i, false) + QLatin1Char(')');
        c << name + pair + QStringLiteral(" Y (") + GetPairSource(i, true) + QLatin1Char(')');
    }
    return c;
}

std::string TMXXYChart::ExportText(bool Csv) const {
    // Fields are separated by ';' in CSV and by a space in text. Numbers use the system decimal
    // separator.
    const char s = Csv ? ';' : ' ', dec = SystemDecimalSeparator();
    std::string out;
    // The first CSV line tells spreadsheet software which separator the file uses.
    if (Csv) out += "sep=;\r\n";
    const QStringList cols = ExportColumns();
    for (int i = 0; i < cols.size(); ++i) {
        if (i > 0) out += s;
        out += TExportRows::HeadCell(cols[i], Csv);
    }
    // Every CSV line, the header included, ends with one extra ';'.
    if (Csv) out += ';';
    out += "\r\n";
    std::size_t rows = 0;
    for (int i = 0; i < Pairs; ++i)
        if (GetPairActive(i)) rows = std::max(rows, Plot->Trails[std::size_t(i)].Size());
    for (std::size_t r = 0; r < rows; ++r) {
        bool first = true;
        for (int i = 0; i < Pairs; ++i) {
            if (!GetPairActive(i)) continue;
            const TXYTrail& t = Plot->Trails[std::size_t(i)];
            if (!first) out += s;
            first = false;
            // If pair 1 has 3 points and pair 2 has 1, rows 2 and 3 leave pair 2's cells empty.
            // Their separators are still written, so the columns stay aligned.
            if (r < t.Size()) AppendRecordValue(out, t.At(r).X, dec);
            out += s;
            if (r < t.Size()) AppendRecordValue(out, t.At(r).Y, dec);
        }
        if (Csv) out += ';';
        out += "\r\n";
    }
    return out;
}

void TMXXYChart::EEInit() {
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("XY-Diagramm"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    for (int i = 0; i < Pairs; ++i) {
        // The X and Y rows of a pair share one Active flag, so ticking either shows or hides the
        // whole pair.
        EE::InputWithShow(QStringLiteral("X-Eingang %1").arg(i + 1), QStringLiteral("Aktiv"),
                          PairSource(i, false), PairActive(i));
        EE::InputWithShow(QStringLiteral("Y-Eingang %1").arg(i + 1), QStringLiteral("Aktiv"),
                          PairSource(i, true), PairActive(i));
    }
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::IntField(QStringLiteral("Spurlänge/Punkte"), Bind(&T::GetTrailLength, &T::SetTrailLength),
                 {1, int(TXYTrail::MaxLength)});
    EE::CheckBox(QStringLiteral("Spur verblassen"), QString(), Bind(&T::GetFade, &T::SetFade));
    EE::CheckBox(QStringLiteral("Achsen automatisch"), QString(),
                 Bind(&T::GetAutoAxes, &T::SetAutoAxes));
    EE::RealPair(QStringLiteral("X-Achse"), QStringLiteral("Min"), QStringLiteral("Max"),
                 Bind(&T::GetXMin, &T::SetXMin), Bind(&T::GetXMax, &T::SetXMax), Limits::ScaleEnd,
                 Limits::ScaleEnd);
    EE::RealPair(QStringLiteral("Y-Achse"), QStringLiteral("Min"), QStringLiteral("Max"),
                 Bind(&T::GetYMin, &T::SetYMin), Bind(&T::GetYMax, &T::SetYMax), Limits::ScaleEnd,
                 Limits::ScaleEnd);
    EE::Line();
    for (int i = 0; i < Pairs; ++i)
        EE::Color(QStringLiteral("Farbe Paar %1").arg(i + 1), PairColor(i));
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(
        140, QStringLiteral("Zeichnet Y über X für bis zu vier Paare von Formeln. Die letzten "
                            "Punkte bleiben als Spur stehen (\"Spurlänge\"). Ein Punkt entsteht, "
                            "sobald X und Y eines Paares neu eingetroffen sind.\r\nBsp: X-Eingang "
                            "\"#5\", Y-Eingang \"#6\" mit den Befehlen \"#5F1;#6F2;\""));
    EE::Line();
    EE::EndPage();
}

void TMXXYChart::FLInit() {
    // The keys pair1X, pair1Y and so on through the last pair, then the Active and Color keys per
    // pair, each come from their own loop over Pairs.
    Set = TFLSet::Create("MXXYCHART", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    for (int i = 0; i < Pairs; ++i) {
        TFLEString::Create("pair" + std::to_string(i + 1) + "X", PairSource(i, false));
        TFLEString::Create("pair" + std::to_string(i + 1) + "Y", PairSource(i, true));
    }
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    for (int i = 0; i < Pairs; ++i)
        TFLEBool::Create("pair" + std::to_string(i + 1) + "Active", PairActive(i));
    TFLEInteger::Create("trailLength", Bind(&T::GetTrailLength, &T::SetTrailLength));
    TFLEBool::Create("fade", Bind(&T::GetFade, &T::SetFade));
    TFLEBool::Create("autoAxes", Bind(&T::GetAutoAxes, &T::SetAutoAxes));
    TFLEReal::Create("xMin", Bind(&T::GetXMin, &T::SetXMin));
    TFLEReal::Create("xMax", Bind(&T::GetXMax, &T::SetXMax));
    TFLEReal::Create("yMin", Bind(&T::GetYMin, &T::SetYMin));
    TFLEReal::Create("yMax", Bind(&T::GetYMax, &T::SetYMax));
    for (int i = 0; i < Pairs; ++i)
        TFLEColor::Create("pair" + std::to_string(i + 1) + "Color", PairColor(i));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
