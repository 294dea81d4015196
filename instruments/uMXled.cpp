/*
 * Runs the LED instrument. SetValue may run on any thread: it stores the value, checks the limits,
 * takes a ticket and either switches the lamp at once on the main thread or posts a queued call
 * there. SwitchLamp drops any decision older than one already shown, then recolours the face and
 * the caption. The setters update the parts and call NotifyEdit. EEInit builds the property page
 * and FLInit registers the "MXLED" settings keys, both bound to the same getters and setters.
 */
#include "instruments/uMXled.h"

#include "instruments/model/uLimits.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/uLimitRows.h"

#include <QLabel>
#include <QThread>

#include <algorithm>
#include <cmath>

TFLSet* TMXled::Set = nullptr;

namespace {

template <class V> TFLAccess<V> Bind(V (TMXled::*Get)() const, void (TMXled::*SetFn)(V)) {
    return FLBind<V, TMXled>(Get, SetFn);
}
template <class V> TFLAccess<V> Bind(V (TMXled::*Get)() const, void (TMXled::*SetFn)(const V&)) {
    return FLBind<V, TMXled>(Get, SetFn);
}

// Relative luminance (as the accessibility guidelines define it) and the contrast of two colours.
double Luminance(const QColor& C) {
    // lin turns a 0..1 channel into linear light: a straight division below the knee, a 2.4 power
    // above it.
    auto lin = [](double V) {
        return V <= 0.03928 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
    };
    // The weights make green count most; white gives 1.0 and black gives 0.
    return 0.2126 * lin(C.redF()) + 0.7152 * lin(C.greenF()) + 0.0722 * lin(C.blueF());
}

double Contrast(const QColor& A, const QColor& B) {
    const double a = Luminance(A), b = Luminance(B);
    // The ratio does not depend on argument order: white on black gives (1 + 0.05) / (0 + 0.05) =
    // 21, and a colour on itself gives 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The static_cast assumes the saved object is an LED; only this class's alarm rows and keys hand
// it in.
TLimitWatch& WatchOf(TSaveable& O) {
    return static_cast<TMXled&>(O).Watch;
}

} // namespace

QColor TMXled::ReadableOn(const QColor& Text, const QColor& Face) {
    // When the chosen colour falls below 3:1, the fallback is whichever of black and white
    // contrasts more with the face; a tie goes to black.
    if (Contrast(Text, Face) >= MinCaptionContrast) return Text;
    const QColor black(0, 0, 0), white(255, 255, 255);
    return Contrast(black, Face) >= Contrast(white, Face) ? black : white;
}

void TMXled::ColorCaption() {
    // A formula that cannot be used shows its caption in the invalid-text colour instead of the
    // font colour.
    const std::int32_t chosen = SourceInvalid() ? InvalidTextColor : FontColor;
    const QColor c =
        ReadableOn(ColorFromBGR(PaintedFontColor(chosen)), ColorFromBGR(Face->BrushColor()));
    QPalette p = CaptionLabel->palette();
    // Skipping an unchanged palette keeps a lamp switch from setting the label's palette again
    // when the caption colour stays the same.
    if (p.color(QPalette::WindowText) == c) return;
    p.setColor(QPalette::WindowText, c);
    CaptionLabel->setPalette(p);
}

TMXled::TMXled(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;
    resize(50, 50);

    LampColor = DefaultLampColor;
    // The dark face is derived from the lamp colour; SetLampColor derives it again.
    DarkColor = DarkenColor(LampColor, 0.1);

    Face = new TMXShape(this);
    Face->setGeometry(0, 0, width(), height());
    Face->SetPenColor(FrameColor);
    // The alarm callback only swaps the frame pen between the alarm colour and the chosen
    // FrameColor; the chosen colour itself is kept.
    MXAlarm::Attach(Watch, this, QStringLiteral("LED"), [this](bool Red) {
        Face->SetPenColor(Red ? MXAlarm::FrameColor : FrameColor);
    });
    FrameWidth = 6;
    Face->SetPenWidth(FrameWidth);
    Face->SetBrushColor(DarkColor);

    CaptionLabel = new QLabel(this);
    CaptionLabel->setTextFormat(Qt::PlainText);
    CaptionLabel->setAlignment(Qt::AlignCenter);
    // ColorCaption reads the face's brush, so Face has to be built and filled before this call.
    ColorCaption();

    // LayoutParts returns early until CaptionLabel exists, so this call is what first places both
    // parts.
    LayoutParts();
    MakeEditImage();
    Refreshed = false;
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

void TMXled::SetValue(double V) {
    TElementInput::SetValue(V);
    // Every value passes the limit watch, including those arriving on the decoding thread.
    Watch.Check(V);
    // The ticket is taken after the value is stored (see ShowLampNow for the other side).
    const std::uint64_t ticket = NextTicket.fetch_add(1);
    // The decision is taken here, on the calling thread; a NaN compares false and stays dark.
    const bool lit = IsLit(V);
    if (QThread::currentThread() == thread()) {
        SwitchLamp(lit, ticket);
        return;
    }
    // Queued calls to one receiver run in the order they were posted, which is the decoding
    // order; they are dropped with the LED if it goes first.
    QMetaObject::invokeMethod(
        this, [this, lit, ticket] { SwitchLamp(lit, ticket); }, Qt::QueuedConnection);
}

void TMXled::ShowLampNow() {
    // Ticket first, value second: a value stored by a decode with a lower ticket is already
    // visible here, and a decode with a higher ticket is shown after this anyway.
    const std::uint64_t ticket = NextTicket.fetch_add(1);
    // Example: decodes take tickets 7 and 8 and queue their switches; this call takes 9 and shows
    // the stored value at once; the queued 7 and 8 then arrive and are dropped.
    SwitchLamp(IsLit(GetValue()), ticket);
}

void TMXled::SwitchLamp(bool L, std::uint64_t Ticket) {
    // Tickets only grow, so a stale decision never overwrites a newer one that is already shown.
    if (Ticket < ShownTicket) return;
    ShownTicket = Ticket;
    Lit = L;
    // A lamp that stays as it is is not painted again (a stream of equal values).
    const std::int32_t c = Lit ? LampColor : DarkColor;
    if (Face->BrushColor() == c) return;
    Face->SetBrushColor(c);
    // The caption's readable colour depends on the face it now sits on.
    ColorCaption();
}

void TMXled::UpdateNameLabel() {
    // A formula that cannot be used never lights the lamp: the caption says why it stays dark.
    if (SourceInvalid()) {
        CaptionLabel->setText(InvalidValueText());
        ColorCaption();
        return;
    }
    ColorCaption();
    QString s;
    // Example: Denom "Temp" and source "#5" give "Temp=#5", "Temp" or "=#5"; with neither shown
    // the caption is empty.
    if (ShowName && ShowSource)
        s = Denom + QLatin1Char('=') + GetSource();
    else if (ShowName)
        s = Denom;
    else if (ShowSource)
        s = QLatin1Char('=') + GetSource();
    CaptionLabel->setText(s);
}

void TMXled::SourceChanged() {
    UpdateNameLabel();
}

TElementInput* TMXled::Clone() {
    return CloneThroughSet();
}

void TMXled::LayoutParts() {
    if (!CaptionLabel) return; // resize events during construction
    const int f = FrameWidth;
    Face->setGeometry(0, 0, width(), height());
    // The caption is inset by the frame width on each side and clamped at zero: a 50×50 LED with
    // frame 6 gives a 38×38 label at (6,6).
    CaptionLabel->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
}

// ---- Setters ----

void TMXled::SetLampColor(std::int32_t V) {
    LampColor = V;
    DarkColor = DarkenColor(V, 0.1);
    // ShowLampNow repaints with the new colours at once and takes a fresh ticket, so older queued
    // decisions are dropped.
    ShowLampNow();
    NotifyEdit();
}

std::int32_t TMXled::GetFrameColor() const {
    return FrameColor;
}

void TMXled::SetFrameColor(std::int32_t V) {
    FrameColor = V;
    // While alarmed the frame stays red; the new colour shows when the alarm callback clears it.
    Face->SetPenColor(Watch.Alarmed() ? MXAlarm::FrameColor : V);
    NotifyEdit();
}

void TMXled::SetFrameWidth(int V) {
    // The width is clamped before it reaches the pen and the layout.
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    Face->SetPenWidth(V);
    // The caption's inset depends on the frame width.
    LayoutParts();
    NotifyEdit();
}

TFontSpec TMXled::GetFont() const {
    return SpecFromFont(CaptionLabel->font(), FontColor);
}

void TMXled::SetFont(const TFontSpec& V) {
    CaptionLabel->setFont(FontFromSpec(V));
    FontColor = V.Color;
    // The new font colour may not read on the current face.
    ColorCaption();
    NotifyEdit();
}

void TMXled::SetShowName(bool V) {
    ShowName = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXled::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

// ---- Class routines ----

TMXled* TMXled::CreateObject() {
    return new TMXled(InstrumentParent());
}

TMXled* TMXled::AddNew() {
    return AddNewInstrument<TMXled>();
}

void TMXled::EEInit() {
    using T = TMXled;
    // Rows appear in the order of these calls, with Line as separators.
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("LED-Anzeige"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    EE::InputWithShow(QStringLiteral("Eingang"), QStringLiteral("Zeigen"), MXCommon::Source(),
                      Bind(&T::GetShowSource, &T::SetShowSource));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::Color(QStringLiteral("Leuchtfarbe"), Bind(&T::GetLampColor, &T::SetLampColor));
    EE::Line();
    EE::Font(QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    // The alarm rows reach each LED's watch through WatchOf.
    MXAlarm::EERows(WatchOf);
    EE::Line();
    EE::Description(
        120, QStringLiteral("Einzelne LED. Leuchtet bei Eingangswerten größer 0,5 und ist sonst "
                            "dunkel. Beispiel bei Eingang #5: #5F1; bringt LED zum Leuchten, "
                            "#5F0; schaltet LED aus. Anzeige wird direkt übernommen und sollte "
                            "daher nicht übertrieben oft aktualisiert werden."));
    EE::Line();
    EE::EndPage();
}

void TMXled::FLInit() {
    using T = TMXled;
    // The keys bind the same getters and setters as the page.
    Set = TFLSet::Create("MXLED", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEBool::Create("showDenom", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEColor::Create("ledColor", Bind(&T::GetLampColor, &T::SetLampColor));
    TFLEFont::Create("font", Bind(&T::GetFont, &T::SetFont));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
    MXAlarm::FLKeys(WatchOf);
}
