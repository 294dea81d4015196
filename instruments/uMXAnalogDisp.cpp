/*
 * Implements the horizontal analog gauge. TAnalogDisp computes tick and needle positions with
 * Geometry and paints them, with limit bands and an optional notice, into an image of the exposed
 * part. TMXAnalogDisp wraps it with a frame, a caption label and scale-number labels and lays them
 * out in LayoutParts. Its setters clamp through Limits, store the value in the gauge or itself,
 * refresh what depends on it and end with NotifyEdit. EEInit builds the property page and FLInit
 * the settings set from the same getters and setters, and both add the limit rows and keys through
 * MXAlarm with WatchOf.
 */
#include "instruments/uMXAnalogDisp.h"

#include "instruments/model/uLimits.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/uLimitRows.h"
#include "instruments/uMXNumericDisp.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <climits>
#include <cmath>

// The constructor copies this into MXFileLoadSet, so an instance made before FLInit gets nullptr.
TFLSet* TMXAnalogDisp::Set = nullptr;

namespace {

// Two overloads, so setters taking V by value and by const reference both bind.
template <class V>
TFLAccess<V> Bind(V (TMXAnalogDisp::*Get)() const, void (TMXAnalogDisp::*SetFn)(V)) {
    return FLBind<V, TMXAnalogDisp>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXAnalogDisp::*Get)() const, void (TMXAnalogDisp::*SetFn)(const V&)) {
    return FLBind<V, TMXAnalogDisp>(Get, SetFn);
}

// Pen widths are given as reals and drawn rounded (half to even); a width below one pixel
// still draws a thin line.
int PenPixels(double W) {
    // A NaN or infinite width draws one pixel.
    if (!std::isfinite(W)) return 1;
    // With the default rounding mode 2.5 gives 2; 0.3 gives 0 and is then raised to 1. The clamp
    // keeps the int conversion in range.
    return std::max(1, int(std::clamp(std::nearbyint(W), -1e6, 1e6)));
}

// A vertical line from (X, Y0) to (X, Y1), Width pixels wide, with square ends: the pen's
// pixels centred on X, reaching half the width beyond both ends.
void VerticalLine(QPainter& P, int X, int Y0, int Y1, int Width, const QColor& C) {
    // Example: X=10, Width=3, Y0=4, Y1=36 fills columns 9 to 11 and rows 3 to 37.
    P.fillRect(QRect(X - Width / 2, Y0 - Width / 2, Width, Y1 - Y0 + Width), C);
}

TLimitWatch& WatchOf(TSaveable& O) {
    // The cast assumes O is a TMXAnalogDisp.
    return static_cast<TMXAnalogDisp&>(O).Watch;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The scale
// ---------------------------------------------------------------------------------------------

TAnalogDisp::TAnalogDisp(QWidget* Parent) : QWidget(Parent) {
    // Qt does not erase the background before painting; paintEvent covers the exposed area with a
    // full image.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TAnalogDisp::SetValue(double V) {
    Value = V;
    // update queues a repaint, so several values set in quick succession are painted once.
    update();
}

void TAnalogDisp::SetNotice(const QString& T) {
    // An unchanged notice asks for no repaint.
    if (T == Notice) return;
    Notice = T;
    update();
}

double TAnalogDisp::Fraction(double V, double Min, double Max) {
    if (std::isnan(V)) V = Min;
    if (Max == Min) return 0; // an empty range: the needle rests at the left end
    double f = (V - Min) / (Max - Min);
    // A NaN here comes from infinite operands, e.g. V and Max both infinite.
    if (std::isnan(f) || f < 0) f = 0;
    if (f > 1) f = 1;
    return f;
}

TGaugeGeometry TAnalogDisp::Geometry(int W, double V, double Min, double Max, int Divisions,
                                     int Subdivisions) {
    TGaugeGeometry g;
    // Example: W=200 gives X0=25, X1=175, span 150; with Min 0, Max 100 and V 40 the needle lands
    // at 25+60=85.
    g.X0 = W / 8;
    g.X1 = (7 * W) / 8;
    const int span = g.X1 - g.X0;
    g.Needle = g.X0 + int(std::nearbyint(span * Fraction(V, Min, Max)));
    // With no divisions the scale still has both of its ends.
    if (Divisions <= 0) g.Major.push_back(g.X0);
    for (int i = 0; i < Divisions; ++i) {
        // Each position is computed afresh from i*span/Divisions in 64 bits, so truncation never
        // accumulates: span 150 with 4 divisions gives 25, 62, 100, 137, and 175 from the push
        // after the loop.
        const int x = int((std::int64_t(i) * span) / Divisions) + g.X0;
        g.Major.push_back(x);
        for (int j = 1; j < Subdivisions; ++j)
            g.Minor.push_back(int(((std::int64_t(j) * span) / Divisions) / Subdivisions) + x);
    }
    g.Major.push_back(g.X1);
    return g;
}

QImage TAnalogDisp::Render() {
    return Render(QRect(0, 0, std::max(1, width()), std::max(1, height())));
}

QImage TAnalogDisp::Render(const QRect& Part) {
    // The NaN is replaced in the stored value itself, not only for this picture.
    if (std::isnan(Value)) Value = Minimum;
    // At least one pixel, so an empty part still yields an image.
    QImage img(Part.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.fill(ColorFromBGR(BackgroundColor));
    // Geometry uses the gauge's full width, not Part's, so every part lines up with the whole
    // picture.
    const TGaugeGeometry g = Geometry(width(), Value, Minimum, Maximum, Divisions, Subdivisions);
    QPainter p(&img);
    // Drawing then uses gauge coordinates; anything outside Part falls off the image.
    p.translate(-Part.topLeft());
    if (LimitBands) {
        // The ranges beyond the limits, as a strip along the top under the ticks.
        const int span = g.X1 - g.X0, strip = std::max(3, height() / 6);
        const QColor red = ColorFromBGR(MXAlarm::FrameColor);
        auto at = [&](double V) {
            return g.X0 + int(std::nearbyint(span * Fraction(V, Minimum, Maximum)));
        };
        if (LimitBands->GetLowOn())
            p.fillRect(QRect(QPoint(g.X0, 0), QPoint(at(LimitBands->GetLow()), strip)), red);
        if (LimitBands->GetHighOn())
            p.fillRect(QRect(QPoint(at(LimitBands->GetHigh()), 0), QPoint(g.X1, strip)), red);
    }
    // The needle first, so the ticks lie on top of it.
    if (Notice.isEmpty())
        VerticalLine(p, g.Needle, 0, height(), PenPixels(LineWidth) + 2, ColorFromBGR(NeedleColor));
    const QColor scale = ColorFromBGR(ScaleColor);
    const int major = PenPixels(LineWidth), minor = PenPixels(MinorLineWidth);
    for (int x : g.Major)
        VerticalLine(p, x, 4, height() - 4, major, scale);
    // Ticks closer than a pixel fall on the same column; drawing one again changes nothing, so
    // a thousand divisions of a thousand ticks cost no more than the gauge has columns.
    int last = INT_MIN;
    for (int x : g.Minor) {
        if (x == last) continue;
        VerticalLine(p, x, 6, height() - 6, minor, scale);
        last = x;
    }
    if (!Notice.isEmpty()) {
        // On a plate of the background colour, so the ticks do not cross the words.
        const QFontMetrics fm(font());
        // The plate is the text's size plus 8 pixels wide and 2 high, centred on the gauge.
        const QRect r(QPoint(0, 0), fm.size(Qt::TextSingleLine, Notice) + QSize(8, 2));
        const QRect plate = r.translated(rect().center() - r.center());
        p.fillRect(plate, ColorFromBGR(BackgroundColor));
        p.setPen(ColorFromBGR(TMXElement::InvalidTextColor));
        p.drawText(plate, Qt::AlignCenter, Notice);
    }
    p.end();
    return img;
}

void TAnalogDisp::paintEvent(QPaintEvent* e) {
    // A gauge with no area paints nothing.
    if (width() <= 0 || height() <= 0) return;
    // Only the part asked for: a large gauge costs no more than what is exposed of it.
    const QRect part = e->rect() & rect();
    if (part.isEmpty()) return;
    QPainter p(this);
    p.drawImage(part.topLeft(), Render(part));
}

// ---------------------------------------------------------------------------------------------
// The instrument
// ---------------------------------------------------------------------------------------------

TMXAnalogDisp::TMXAnalogDisp(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;

    Frame = new TMXShape(this);
    Frame->SetBrushColor(0x00FFFFFF);
    // FrameColor here is the member, the chosen colour; MXAlarm::FrameColor is used only while
    // alarmed.
    Frame->SetPenColor(FrameColor);
    FrameWidth = 6;
    Frame->SetPenWidth(FrameWidth);

    Gauge = new TAnalogDisp(this);
    Gauge->LimitBands = &Watch;
    // Show reads the member FrameColor when called, so a colour chosen during an alarm appears
    // once the alarm ends.
    MXAlarm::Attach(Watch, this, QStringLiteral("Analoganzeige"), [this](bool Red) {
        Frame->SetPenColor(Red ? MXAlarm::FrameColor : FrameColor);
    });
    resize(200, 40);
    // Sized by hand: LayoutParts does nothing until the first scale label exists.
    Frame->setGeometry(0, 0, width(), height());

    NameLabel = new QLabel(QStringLiteral("name"), this);
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    NameLabel->setGeometry(8, 8, width() - 16, height() - 16);
    NameLabel->hide();

    Decimals = 2;
    // The first scale label is never destroyed; UpdateNameLabel and PlaceScaleLabels use
    // ScaleLabels.front().
    auto* first = new QLabel(this);
    first->setTextFormat(Qt::PlainText);
    first->move(0, ScaleLabelTop);
    first->hide();
    ScaleLabels.push_back(first);

    LayoutParts();
    MakeEditImage();
    Refreshed = true;

    // Must precede UpdateNameLabel, whose layout places the labels of every major tick.
    RebuildScaleLabels();
    UpdateNameLabel();
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

void TMXAnalogDisp::ShowValue() {
    // A formula that cannot be used delivers nothing: no needle, but a word on the scale.
    Gauge->SetNotice(SourceInvalid() ? InvalidValueText() : QString());
    // A text input leaves the needle where it was.
    if (GetIsNumber()) Gauge->SetValue(GetValue());
}

void TMXAnalogDisp::ResetValue() {
    // IsNumber is left as it was, so the needle returns to 0 only when the last input was a
    // number.
    Value.store(0.0, std::memory_order_release);
    ShowValue();
}

void TMXAnalogDisp::UpdateNameLabel() {
    // With nothing to show, the caption takes no height and the gauge grows into its space.
    if (!ShowName && !ShowUnit && !ShowSource) {
        NameLabelHeight = 0;
        NameLabel->hide();
    } else {
        QString s;
        if (ShowName) s += Denom;
        // Example: Denom "Druck", Unit "bar" and source "#5", all shown, give "Druck in bar =#5".
        if (ShowUnit && !Unit.isEmpty()) s += QStringLiteral(" in ") + Unit;
        if (ShowSource) s += QStringLiteral(" =") + GetSource();
        NameLabel->setText(s);
        NameLabelHeight = TextHeightOf(NameLabel->font());
        NameLabel->resize(NameLabel->width(), NameLabelHeight);
        NameLabel->show();
    }
    // The numbers reserve a line only while labelling is on; the first label's font stands for all
    // of them.
    ScaleLabelHeight = ScaleLabeling ? TextHeightOf(ScaleLabels.front()->font()) : 0;
    LayoutParts();
}

void TMXAnalogDisp::SourceChanged() {
    UpdateNameLabel();
    ShowValue();
}

TElementInput* TMXAnalogDisp::Clone() {
    return CloneThroughSet();
}

void TMXAnalogDisp::LayoutParts() {
    if (!Gauge || ScaleLabels.empty()) return; // resize events during construction
    const int f = FrameWidth, W = width(), H = height();
    Frame->setGeometry(0, 0, W, H);
    NameLabel->setGeometry(f + 6, f + 3, W - 2 * f - 6, NameLabelHeight);
    // a is the height left for the gauge; a caption costs its height plus a 5-pixel gap. Example:
    // H=40, f=6 and a caption of 15 give top=26 and a=28-20=8.
    int a = H - 2 * f;
    int top = f;
    if (NameLabelHeight != 0) {
        top = f + NameLabelHeight + 5;
        a -= NameLabelHeight + 5;
    }
    if (ScaleLabelHeight > 0) {
        a -= ScaleLabelHeight;
        // The numbers sit directly below the shrunken gauge.
        ScaleLabelTop = top + a;
    }
    // A negative size counts as empty.
    Gauge->setGeometry(f, top, std::max(0, W - 2 * f), std::max(0, a));
    Gauge->update();
    PlaceScaleLabels();
}

void TMXAnalogDisp::RebuildScaleLabels() {
    // The first label survives, so front() stays valid.
    while (ScaleLabels.size() > 1) {
        delete ScaleLabels.back();
        ScaleLabels.pop_back();
    }
    // One label per major tick including both ends: 4 divisions give 5 labels; zero or fewer
    // divisions keep only the first.
    const int count = std::max(0, Gauge->Divisions) + 1;
    for (int i = 1; i < count; ++i) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->move(0, ScaleLabelTop);
        l->hide();
        ScaleLabels.push_back(l);
    }
}

QString TMXAnalogDisp::ScaleText(double V) const {
    bool ok;
    const QString s = TMXNumericDisp::FormatValue(V, Decimals, false, ok);
    // A value FormatValue cannot format shows as an empty label.
    return ok ? s : QString();
}

void TMXAnalogDisp::PlaceScaleLabels() {
    // Everything is hidden first, so labels skipped below stay hidden.
    for (QLabel* l : ScaleLabels)
        l->hide();
    const int f = FrameWidth, W = width();
    const int count = int(ScaleLabels.size());
    const int divisions = count - 1;
    // x0 and span repeat Geometry's formulas offset by the frame, so each number centres under its
    // tick: W=200, f=6 give x0=29 and span 141, as the gauge's 188 pixels give 23 and 141.
    const int x0 = f + (W - 2 * f) / 8;
    const int span = f + (7 * (W - 2 * f)) / 8 - x0;
    const QFont font = ScaleLabels.front()->font();
    const int h = TextHeightOf(font);
    auto put = [&](QLabel* L, const QString& Text, int Left, int Width) {
        L->setText(Text);
        L->setGeometry(Left, ScaleLabelTop, Width, h);
        // Text and place are kept even while labelling is off, so switching it on needs only a
        // layout.
        L->setVisible(ScaleLabeling);
    };

    QString text = ScaleText(Gauge->Minimum);
    int w = TextWidthOf(text, font);
    put(ScaleLabels.front(), text, x0 - w / 2, w);
    if (divisions <= 0) return; // no divisions: only the minimum is numbered

    // A range with Maximum below Minimum is numbered downward.
    const double step = (Gauge->Maximum - Gauge->Minimum) / divisions;
    double v = Gauge->Minimum;
    int lastX = x0, lastW = w, lastShown = 0;
    int x = x0;
    for (int i = 1; i < count; ++i) {
        v += step;
        x = int((std::int64_t(i) * span) / divisions) + x0;
        text = ScaleText(v);
        w = TextWidthOf(text, font);
        // Closer than 5 pixels to the number shown before: left out.
        if ((lastW + w + 10) / 2 >= x - lastX) continue;
        put(ScaleLabels[i], text, x - w / 2, w);
        lastX = x;
        lastW = w;
        lastShown = i;
    }
    // The right end is always numbered once any number besides the minimum fits: the maximum
    // takes the place of the number shown last.
    if (lastShown != count - 1 && lastShown != 0) {
        ScaleLabels[lastShown]->hide();
        put(ScaleLabels.back(), text, x - w / 2, w);
    }
}

// ---- Setters ----

void TMXAnalogDisp::SetDivisions(int V) {
    Gauge->Divisions = Limits::Divisions.Clamp(V);
    // The number of major ticks changed, so labels are rebuilt before they are placed; repaint
    // paints at once instead of queuing.
    RebuildScaleLabels();
    PlaceScaleLabels();
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetSubdivisions(int V) {
    // Subdivisions share the Divisions limits and have no numbers, so only a repaint is needed.
    Gauge->Subdivisions = Limits::Divisions.Clamp(V);
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetLineWidth(double V) {
    Gauge->LineWidth = Limits::LineWidth.Clamp(V, Gauge->LineWidth);
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetMinorLineWidth(double V) {
    Gauge->MinorLineWidth = Limits::LineWidth.Clamp(V, Gauge->MinorLineWidth);
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetMinimum(double V) {
    Gauge->Minimum = Limits::ScaleEnd.Clamp(V, Gauge->Minimum);
    // Either end renumbers the scale; Minimum above Maximum gives a reversed scale, which Fraction
    // and the labels follow.
    PlaceScaleLabels();
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetMaximum(double V) {
    Gauge->Maximum = Limits::ScaleEnd.Clamp(V, Gauge->Maximum);
    PlaceScaleLabels();
    Gauge->repaint();
    NotifyEdit();
}

std::int32_t TMXAnalogDisp::GetBackgroundColor() const {
    // The instrument's background is the frame shape's brush, not a field of its own.
    return Frame->BrushColor();
}

void TMXAnalogDisp::SetBackgroundColor(std::int32_t V) {
    Frame->SetBrushColor(V);
    NotifyEdit();
}

void TMXAnalogDisp::SetScaleBackgroundColor(std::int32_t V) {
    Gauge->BackgroundColor = V;
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetScaleColor(std::int32_t V) {
    Gauge->ScaleColor = V;
    Gauge->repaint();
    NotifyEdit();
}

void TMXAnalogDisp::SetNeedleColor(std::int32_t V) {
    Gauge->NeedleColor = V;
    Gauge->repaint();
    NotifyEdit();
}

std::int32_t TMXAnalogDisp::GetFrameColor() const {
    return FrameColor;
}

void TMXAnalogDisp::SetFrameColor(std::int32_t V) {
    FrameColor = V;
    // While alarmed the new colour is only stored; the frame stays red until Show applies it.
    Frame->SetPenColor(Watch.Alarmed() ? MXAlarm::FrameColor : V);
    NotifyEdit();
}

void TMXAnalogDisp::SetFrameWidth(int V) {
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    Frame->SetPenWidth(V);
    // A new frame width moves the gauge, caption and numbers inward, hence the full layout.
    LayoutParts();
    NotifyEdit();
}

void TMXAnalogDisp::SetUnit(const QString& V) {
    Unit = V.left(MaxUnitLength);
    UpdateNameLabel();
    NotifyEdit();
}

void TMXAnalogDisp::SetShowName(bool V) {
    ShowName = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXAnalogDisp::SetShowUnit(bool V) {
    ShowUnit = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXAnalogDisp::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXAnalogDisp::SetScaleLabeling(bool V) {
    ScaleLabeling = V;
    // Labels are rebuilt, then the caption's layout reserves or frees the number line and places
    // them.
    RebuildScaleLabels();
    UpdateNameLabel();
    NotifyEdit();
}

void TMXAnalogDisp::SetDecimals(int V) {
    Decimals = Limits::Decimals.Clamp(V);
    // The caption line runs the layout, which numbers the scale anew.
    UpdateNameLabel();
    NotifyEdit();
}

// ---- Class routines ----

TMXAnalogDisp* TMXAnalogDisp::CreateObject() {
    return new TMXAnalogDisp(InstrumentParent());
}

TMXAnalogDisp* TMXAnalogDisp::AddNew() {
    return AddNewInstrument<TMXAnalogDisp>();
}

void TMXAnalogDisp::EEInit() {
    using T = TMXAnalogDisp;
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Analoganzeige horizontal"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    EE::InputWithShow(QStringLiteral("Eingang"), QStringLiteral("Zeigen"), MXCommon::Source(),
                      Bind(&T::GetShowSource, &T::SetShowSource));
    EE::TextWithShow(QStringLiteral("Einheit"), QStringLiteral("Zeigen"),
                     Bind(&T::GetUnit, &T::SetUnit), Bind(&T::GetShowUnit, &T::SetShowUnit));
    EE::Line();
    EE::CheckBox(QStringLiteral("Skalenbeschriftung"), QStringLiteral("Zeigen"),
                 Bind(&T::GetScaleLabeling, &T::SetScaleLabeling));
    EE::IntField(QStringLiteral("Nachkommastellen"), Bind(&T::GetDecimals, &T::SetDecimals),
                 Limits::Decimals);
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::RealPair(QStringLiteral("Skalenbereich"), QStringLiteral("Min"), QStringLiteral("Max"),
                 Bind(&T::GetMinimum, &T::SetMinimum), Bind(&T::GetMaximum, &T::SetMaximum),
                 Limits::ScaleEnd, Limits::ScaleEnd);
    EE::Line();
    EE::IntDouble(QStringLiteral("Teilung"), QStringLiteral("Feinteilung"),
                  Bind(&T::GetDivisions, &T::SetDivisions),
                  Bind(&T::GetSubdivisions, &T::SetSubdivisions), Limits::Divisions,
                  Limits::Divisions);
    EE::RealDouble(QStringLiteral("Skalenstärke"), QStringLiteral("Fein"),
                   Bind(&T::GetLineWidth, &T::SetLineWidth),
                   Bind(&T::GetMinorLineWidth, &T::SetMinorLineWidth), Limits::LineWidth,
                   Limits::LineWidth);
    EE::Line();
    EE::Color(QStringLiteral("Zeigerfarbe"), Bind(&T::GetNeedleColor, &T::SetNeedleColor));
    EE::Color(QStringLiteral("Skalenfarbe"), Bind(&T::GetScaleColor, &T::SetScaleColor));
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Skalenhintergrund"),
              Bind(&T::GetScaleBackgroundColor, &T::SetScaleBackgroundColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    // The limit rows reach this gauge's Watch through WatchOf.
    MXAlarm::EERows(WatchOf);
    EE::Line();
    EE::Description(
        140, QStringLiteral("Zeigt Zahlenwert, der sich aus der in Eingang definierten "
                            "Berechnungsvorschrift bestimmt, auf einer Analogskala an. "
                            "Eingangswerte müssen als Zahlenwert (\"F\") formatiert sein \r\n"
                            "Bsp: Eingang \"#5\" führt mit Befehl \"#5F12;\" zur Darstellung des "
                            "Wertes \"12\" auf der Skala."));
    EE::Line();
    EE::EndPage();
}

void TMXAnalogDisp::FLInit() {
    using T = TMXAnalogDisp;
    // Must come first: TFLEOptional::Create, used by FLKeys, appends its key to the last set made.
    Set = TFLSet::Create("MXANALOGDISP", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEString::Create("unit", Bind(&T::GetUnit, &T::SetUnit));
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEBool::Create("showUnit", Bind(&T::GetShowUnit, &T::SetShowUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("scaleLabeling", Bind(&T::GetScaleLabeling, &T::SetScaleLabeling));
    TFLEInteger::Create("decimal", Bind(&T::GetDecimals, &T::SetDecimals));
    TFLEReal::Create("minScale", Bind(&T::GetMinimum, &T::SetMinimum));
    TFLEReal::Create("maxScale", Bind(&T::GetMaximum, &T::SetMaximum));
    TFLEInteger::Create("spacing", Bind(&T::GetDivisions, &T::SetDivisions));
    TFLEInteger::Create("subspacing", Bind(&T::GetSubdivisions, &T::SetSubdivisions));
    TFLEReal::Create("thickness", Bind(&T::GetLineWidth, &T::SetLineWidth));
    TFLEReal::Create("subThickness", Bind(&T::GetMinorLineWidth, &T::SetMinorLineWidth));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("scaleBckGndColor",
                      Bind(&T::GetScaleBackgroundColor, &T::SetScaleBackgroundColor));
    TFLEColor::Create("needleColor", Bind(&T::GetNeedleColor, &T::SetNeedleColor));
    TFLEColor::Create("scaleColor", Bind(&T::GetScaleColor, &T::SetScaleColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
    MXAlarm::FLKeys(WatchOf);
}
