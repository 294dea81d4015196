/*
 * Shows the number that an input formula yields, right-aligned in a framed box, optionally
 * preceded by the instrument's name and formula and followed by a unit. A value arrives through
 * SetValue, which stores it and checks it against the limits in Watch. ShowValue then formats it
 * with FormatBytes into ValueLabel, or shows the invalid-source text instead. Frame is a TMXShape
 * under both labels: LayoutParts gives NameLabel the width of its own text and gives ValueLabel
 * the rest. Each setter changes one setting, refreshes the part it affects and ends with
 * NotifyEdit; EEInit and FLInit bind those same getter and setter pairs to the property page and
 * to the saved keys of "MXNUMERICDISP".
 */
#include "instruments/uMXNumericDisp.h"

#include "core/uConvert.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/uLimitRows.h"

#include <QLabel>

// Null until FLInit creates it; the constructor copies whatever it holds into MXFileLoadSet, so a
// display built before FLInit carries null there.
TFLSet* TMXNumericDisp::Set = nullptr;

namespace {

// Used for both labels and for the switch to and from InvalidTextColor; the stored colour passes
// through PaintedFontColor before it reaches the palette.
void SetLabelColor(QWidget* L, std::int32_t C) {
    QPalette p = L->palette();
    p.setColor(QPalette::WindowText, ColorFromBGR(PaintedFontColor(C)));
    L->setPalette(p);
}

// True when T is a number (optional sign, then a digit); "Nan" and "+Inf" are not.
bool IsNumberText(std::string_view T) {
    // Traced: "-1.5" gives i 1 and T[1] '1', so true; "Nan" gives i 0 and 'N', so false; "+Inf"
    // gives i 1 and 'I', so false; "" and "-" fail because i is not below the size.
    std::size_t i = (!T.empty() && (T[0] == '-' || T[0] == '+')) ? 1 : 0;
    return i < T.size() && T[i] >= '0' && T[i] <= '9';
}

// Two overloads so that setters taking the value by copy (SetDecimals(int)) and by const reference
// (SetUnit(const QString&)) both reach the same FLBind.
template <class V>
TFLAccess<V> Bind(V (TMXNumericDisp::*Get)() const, void (TMXNumericDisp::*SetFn)(V)) {
    return FLBind<V, TMXNumericDisp>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXNumericDisp::*Get)() const, void (TMXNumericDisp::*SetFn)(const V&)) {
    return FLBind<V, TMXNumericDisp>(Get, SetFn);
}

// The cast assumes O is a TMXNumericDisp; this function is handed only to the alarm rows and keys
// registered in this class's EEInit and FLInit.
TLimitWatch& WatchOf(TSaveable& O) {
    return static_cast<TMXNumericDisp&>(O).Watch;
}

} // namespace

TMXNumericDisp::TMXNumericDisp(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;
    resize(200, 50);
    Decimals = 2;

    Frame = new TMXShape(this);
    Frame->SetBrushColor(0x00FFFFFF);
    Frame->SetPenColor(FrameColor);
    Frame->setGeometry(0, 0, width(), height());
    FrameWidth = 6;
    // Runs whenever the watch changes state: the pen switches between the alarm colour and the
    // chosen FrameColor, and the value box repaints because it paints the frame under its text.
    MXAlarm::Attach(Watch, this, QStringLiteral("Digitalanzeige"), [this](bool Red) {
        Frame->SetPenColor(Red ? MXAlarm::FrameColor : FrameColor);
        ValueLabel->update();
    });
    Frame->SetPenWidth(FrameWidth);

    // The run sheet's font at size 16.
    QFont f = font();
    f.setFamily(QStringLiteral("Segoe UI"));
    f.setPointSize(16);

    // The text matches the default of 2 decimals; the ShowValue call below replaces it with the
    // formatted zero.
    ValueLabel = new TValueLabel(QStringLiteral("0,00"), Frame, this);
    ValueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ValueLabel->setGeometry(8, 8, width() - 16, height() - 16);
    ValueLabel->setFont(f);
    SetLabelColor(ValueLabel, FontColor);

    NameLabel = new QLabel(this);
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    NameLabel->setGeometry(8, 8, width() - 16, height() - 16);
    NameLabel->setFont(f);
    SetLabelColor(NameLabel, FontColor);

    MakeEditImage();

    // Storing zero and marking it as a number lets the ShowValue below pass its GetIsNumber check
    // and format the value instead of returning early.
    Value.store(0.0, std::memory_order_release);
    IsNumber.store(true, std::memory_order_release);
    Refreshed = true;
    ShowValue();
    // Replaces the provisional label geometry set above, now that both labels and the frame exist.
    LayoutParts();
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

// Returns an empty string with Ok false when RealToText fails, and returns non-number texts such
// as "Nan" unchanged. If an 'E' is found at index 7, characters 0 to 6 go through CutDecimals and
// everything from index 7 on is appended untouched. Without an 'E', e is npos: the whole text is
// the mantissa and nothing is appended.
std::string TMXNumericDisp::FormatBytes(double V, int Decimals, bool Pad, bool& Ok) {
    std::string t = RealToText(V, Ok);
    if (!Ok) return {};
    if (!IsNumberText(t)) return t;
    // An exponent stays whole; only the mantissa loses decimals.
    const std::size_t e = t.find('E');
    const std::string_view mantissa = std::string_view(t).substr(0, e);
    std::string r = CutDecimals(mantissa, Decimals, Pad);
    if (e != std::string::npos) r.append(t, e);
    return r;
}

// The bytes are read as Latin-1, one character per byte.
QString TMXNumericDisp::FormatValue(double V, int Decimals, bool Pad, bool& Ok) {
    const std::string r = FormatBytes(V, Decimals, Pad, Ok);
    return QString::fromLatin1(r.data(), qsizetype(r.size()));
}

void TMXNumericDisp::ShowValue() {
    // A formula that cannot be used delivers nothing: say so rather than show a stale number.
    if (SourceInvalid()) {
        // The comparison keeps repeated calls from resetting the text and palette each time.
        if (ValueLabel->text() != InvalidValueText()) {
            ValueLabel->setText(InvalidValueText());
            SetLabelColor(ValueLabel, InvalidTextColor);
        }
        return;
    }
    // Any value not marked as a number leaves the label showing what it had.
    if (!GetIsNumber()) return;
    bool ok;
    const std::string s = FormatBytes(GetValue(), Decimals, FixedDecimals, ok);
    if (!ok) return;
    // Leaving the invalid state restores the normal colour, because the invalid branch changed the
    // palette.
    if (ValueLabel->text() == InvalidValueText()) SetLabelColor(ValueLabel, FontColor);
    ValueLabel->SetText(s, ShowUnit ? Unit : QString());
}

// Only the number is reset; the IsNumber flag is left as it was, so ShowValue shows the zero only
// if the flag was already set.
void TMXNumericDisp::ResetValue() {
    Value.store(0.0, std::memory_order_release);
    ShowValue();
}

void TMXNumericDisp::UpdateNameLabel() {
    // Traced: Denom "T" and source "#5" with both flags set give "T=#5="; with only ShowSource
    // set, "#5=". The relayout follows because NameLabel's width is the width of this text.
    QString s;
    if (ShowName && !Denom.isEmpty()) s = Denom + QLatin1Char('=');
    const QString src = GetSource();
    if (ShowSource && !src.isEmpty()) s += src + QLatin1Char('=');
    NameLabel->setText(s);
    LayoutParts();
}

// A new formula can change SourceInvalid, so the value is shown again as well as the prefix.
void TMXNumericDisp::SourceChanged() {
    UpdateNameLabel();
    ShowValue();
}

TElementInput* TMXNumericDisp::Clone() {
    return CloneThroughSet();
}

void TMXNumericDisp::LayoutParts() {
    // LayoutParts is reachable before Frame exists, so it returns early until then.
    if (!Frame) return; // resize events during construction
    // Traced for 200 by 50 with frame 6 and a name 30 wide: h is 38, the name sits at (6,6,30,38)
    // and the value at (36,6,152,38). The max(0, …) keeps sizes from going negative when the box
    // is smaller than its frames.
    const int f = FrameWidth;
    const int h = std::max(0, height() - 2 * f);
    Frame->setGeometry(0, 0, width(), height());
    const int w = TextWidthOf(NameLabel->text(), NameLabel->font());
    NameLabel->setGeometry(f, f, w, h);
    ValueLabel->setGeometry(f + w, f, std::max(0, width() - 2 * f - w), h);
    // The box paints the frame under its text: a new frame is a new background.
    ValueLabel->update();
}

// ---- Setters ----

void TMXNumericDisp::SetUnit(const QString& V) {
    // Longer units are cut to MaxUnitLength (10) characters, so "Kilowattstunde" is stored as
    // "Kilowattst".
    Unit = V.left(MaxUnitLength);
    ShowValue();
    NotifyEdit();
}

void TMXNumericDisp::SetShowName(bool V) {
    ShowName = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXNumericDisp::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXNumericDisp::SetShowUnit(bool V) {
    ShowUnit = V;
    ShowValue();
    NotifyEdit();
}

void TMXNumericDisp::SetDecimals(int V) {
    // The same Limits::Decimals range that the page's IntField uses, so a loaded value outside it
    // is pulled in as well.
    Decimals = Limits::Decimals.Clamp(V);
    // Delivering the stored value again marks it as a number, so it is shown at once.
    SetValue(GetValue());
    ShowValue();
    NotifyEdit();
}

void TMXNumericDisp::SetFixedDecimals(bool V) {
    FixedDecimals = V;
    ShowValue();
    NotifyEdit();
}

TFontSpec TMXNumericDisp::GetFont() const {
    return SpecFromFont(ValueLabel->font(), FontColor);
}

void TMXNumericDisp::SetFont(const TFontSpec& V) {
    const QFont f = FontFromSpec(V);
    FontColor = V.Color;
    // Both labels always share one font and one colour.
    for (QWidget* l : std::initializer_list<QWidget*>{ValueLabel, NameLabel}) {
        l->setFont(f);
        SetLabelColor(l, FontColor);
    }
    // The loop above overwrote the invalid colour, so it is put back while the invalid text is
    // showing.
    if (ValueLabel->text() == InvalidValueText()) SetLabelColor(ValueLabel, InvalidTextColor);
    // The name label's width depends on the font.
    LayoutParts();
    NotifyEdit();
}

std::int32_t TMXNumericDisp::GetBackgroundColor() const {
    return Frame->BrushColor();
}

void TMXNumericDisp::SetBackgroundColor(std::int32_t V) {
    Frame->SetBrushColor(V);
    // The value box paints the frame's fill under its text, so it must repaint.
    ValueLabel->update();
    NotifyEdit();
}

std::int32_t TMXNumericDisp::GetFrameColor() const {
    return FrameColor;
}

void TMXNumericDisp::SetFrameColor(std::int32_t V) {
    FrameColor = V;
    // While alarmed, the pen keeps the alarm colour; the new colour is stored and the alarm
    // callback applies it when the alarm clears.
    Frame->SetPenColor(Watch.Alarmed() ? MXAlarm::FrameColor : V);
    ValueLabel->update();
    NotifyEdit();
}

void TMXNumericDisp::SetFrameWidth(int V) {
    // Clamped before it is stored, so the pen and LayoutParts never see an out-of-range width.
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    Frame->SetPenWidth(V);
    LayoutParts();
    NotifyEdit();
}

// ---- Class routines ----

TMXNumericDisp* TMXNumericDisp::CreateObject() {
    // The factory that FLInit hands to the settings set.
    return new TMXNumericDisp(InstrumentParent());
}

TMXNumericDisp* TMXNumericDisp::AddNew() {
    return AddNewInstrument<TMXNumericDisp>();
}

void TMXNumericDisp::EEInit() {
    using T = TMXNumericDisp;
    // The rows appear in the order they are added; each row reads and writes through the same
    // getter and setter pair as the saved key of the same setting.
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Numerische Digitalanzeige"));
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
    EE::IntField(QStringLiteral("Nachkommastellen"), Bind(&T::GetDecimals, &T::SetDecimals),
                 Limits::Decimals);
    EE::CheckBox(QStringLiteral("Feste Kommastellen"), QString(),
                 Bind(&T::GetFixedDecimals, &T::SetFixedDecimals));
    EE::Line();
    EE::Font(QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    // The limit rows reach this display's Watch through WatchOf.
    MXAlarm::EERows(WatchOf);
    EE::Line();
    EE::Description(
        140,
        QStringLiteral("Zeigt Zahlenwert numerisch an, der sich aus der in Eingang definierten "
                       "Berechnungsvorschrift bestimmt. Eingangswerte müssen als Zahlenwert "
                       "(\"F\") formatiert sein \n"
                       "Bsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur Anzeige "
                       "\"13,3\""));
    EE::Line();
    EE::EndPage();
}

void TMXNumericDisp::FLInit() {
    using T = TMXNumericDisp;
    // Each key below goes through the setter, so loaded values get the same clamping and refresh
    // as page edits; for example, "decimal" passes through SetDecimals.
    Set = TFLSet::Create("MXNUMERICDISP", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEString::Create("unit", Bind(&T::GetUnit, &T::SetUnit));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEBool::Create("showUnit", Bind(&T::GetShowUnit, &T::SetShowUnit));
    TFLEInteger::Create("decimal", Bind(&T::GetDecimals, &T::SetDecimals));
    TFLEBool::Create("fixedDecimal", Bind(&T::GetFixedDecimals, &T::SetFixedDecimals));
    TFLEFont::Create("font", Bind(&T::GetFont, &T::SetFont));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
    // Adds the limit keys, reaching this display's Watch through WatchOf.
    MXAlarm::FLKeys(WatchOf);
}
