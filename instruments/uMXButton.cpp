/*
 * Implements the push-button instrument, a QPushButton inside a frame shape, whose clicks, or
 * presses and releases, become a text command sent through the terminal on the first output
 * channel. The constructor routes the button's clicked signal to ButtonClick and its mouse events,
 * through the event filter, to ButtonDown and ButtonUp. DoubleNotify decides which of the two
 * paths acts, and the other returns at once. Trigger plays the animation and then sends
 * CommandText. EEInit and FLInit register the property page and the settings set "MXBUTTON" with
 * the same getter and setter pairs.
 */
#include "instruments/uMXButton.h"

#include "core/uTerminal.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/uMXStringSend.h"

#include <QEvent>
#include <QPushButton>

#include <charconv>

// Assigned by FLInit. The constructor copies it into MXFileLoadSet, so a button made before FLInit
// has run carries a null set.
TFLSet* TMXButton::Set = nullptr;

namespace {

// Two overloads let one Bind name take setters that take their value by value (bool, int, int32)
// or by const reference (TFontSpec). Both forward to FLBind with the button type fixed.
template <class V> TFLAccess<V> Bind(V (TMXButton::*Get)() const, void (TMXButton::*SetFn)(V)) {
    return FLBind<V, TMXButton>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXButton::*Get)() const, void (TMXButton::*SetFn)(const V&)) {
    return FLBind<V, TMXButton>(Get, SetFn);
}

} // namespace

// PushButton is still null when resize runs below, and LayoutButton returns early while it is. The
// geometry given to the push button here is provisional, because LayoutButton then places it from
// FrameWidth.
TMXButton::TMXButton(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikOutput;
    MXFileLoadSet = Set;
    resize(100, 50);

    FrameShape = new TMXShape(this);
    FrameShape->setGeometry(0, 0, width(), height());
    FrameShape->SetBrushColor(0x00707070);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameWidth = 6;
    FrameShape->SetPenWidth(FrameWidth);

    PushButton = new QPushButton(QStringLiteral("Start"), this);
    PushButton->setGeometry(6, 6, width() - 12, height() - 12);
    connect(PushButton, &QPushButton::clicked, this, [this] { ButtonClick(); });
    // The filter sees presses and releases before the push button does. eventFilter hands them on
    // to the base filter instead of consuming them, so the clicked signal still fires.
    PushButton->installEventFilter(this);

    LayoutButton();
    MakeEditImage();
    Refreshed = false;
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

// Example: Channel 5 with On gives "#5F1;", and Channel 12 without On gives "#12F0;". The 16-byte
// buffer holds any int in decimal, sign included, so to_chars cannot run out of room here.
std::string TMXButton::CommandText(int Channel, bool On) {
    char num[16];
    const auto r = std::to_chars(num, num + sizeof num, Channel);
    std::string c(1, '#');
    c.append(num, r.ptr);
    c.append(On ? "F1;" : "F0;");
    return c;
}

void TMXButton::Trigger(bool On) {
    // The animation starts before the connection checks, so the flash shows even when nothing is
    // sent.
    new TAnim(this, width(), 6);
    if (!Terminal || !Terminal->Connected) return;
    // Only the first output channel is used. An invalid or empty output sends nothing.
    if (!SourceValid || SourceChannels.Count() == 0) return;
    Terminal->Send(CommandText(SourceChannels[0], On));
}

void TMXButton::ButtonClick() {
    // In Ein-Aus mode the press and the release have already sent 1 and 0, so the click is ignored
    // and no second 1 goes out.
    if (DoubleNotify) return;
    Trigger(true);
}

void TMXButton::ButtonDown() {
    if (!DoubleNotify) return;
    Trigger(true);
}

void TMXButton::ButtonUp() {
    if (!DoubleNotify) return;
    Trigger(false);
}

bool TMXButton::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == PushButton) {
        // A double click arrives as a second press; it is a press like any other. The events
        // go on to the push button, which keeps its own behaviour.
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            ButtonDown();
            break;
        case QEvent::MouseButtonRelease:
            ButtonUp();
            break;
        default:
            break;
        }
    }
    return TMXElement::eventFilter(Watched, Event);
}

// The button has no separate name label; name and source appear as the push button's caption.
void TMXButton::UpdateNameLabel() {
    UpdateButtonCaption();
}

void TMXButton::SourceChanged() {
    UpdateNameLabel();
}

// Example: Denom "Pump" and source "#5" with both shown give "Pump =#5", source only gives "=#5",
// and neither shown leaves the caption empty.
void TMXButton::UpdateButtonCaption() {
    QString s;
    if (ShowDenom && ShowSource)
        s = Denom + QStringLiteral(" =") + GetSource();
    else if (ShowDenom)
        s = Denom;
    else if (ShowSource)
        s = QLatin1Char('=') + GetSource();
    // "&" is shown as it stands, not as a shortcut mark.
    s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    PushButton->setText(s);
}

TElementInput* TMXButton::Clone() {
    return CloneThroughSet();
}

// Example: FrameWidth 6 on a 100 by 50 instrument places the push button at (5,5), sized 90 by 40.
// std::max keeps the size at zero when the frame is wider than half the instrument.
void TMXButton::LayoutButton() {
    if (!PushButton) return; // resize events during construction
    const int F = FrameWidth, W = width(), H = height();
    FrameShape->setGeometry(0, 0, W, H);
    // The push button overlaps the inner pixel of the frame on each side.
    PushButton->setGeometry(F - 1, F - 1, std::max(0, W - 2 * F + 2), std::max(0, H - 2 * F + 2));
}

// ---- Setters ----

void TMXButton::SetShowDenom(bool V) {
    ShowDenom = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXButton::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXButton::SetDoubleNotify(bool V) {
    DoubleNotify = V;
    NotifyEdit();
}

TFontSpec TMXButton::GetFont() const {
    return SpecFromFont(PushButton->font(), FontColor);
}

// The colour is kept in FontColor, apart from the QFont, so GetFont can return it. The palette's
// button text gets PaintedFontColor of it, converted by ColorFromBGR.
void TMXButton::SetFont(const TFontSpec& V) {
    PushButton->setFont(FontFromSpec(V));
    FontColor = V.Color;
    QPalette p = PushButton->palette();
    p.setColor(QPalette::ButtonText, ColorFromBGR(PaintedFontColor(FontColor)));
    PushButton->setPalette(p);
    NotifyEdit();
}

std::int32_t TMXButton::GetFrameColor() const {
    return FrameShape->PenColor();
}

void TMXButton::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

void TMXButton::SetFrameWidth(int V) {
    // Clamped to the same Limits::FrameWidth range that the page's field offers, so values from a
    // settings file stay in that range too. The new width then lays the push button out again.
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutButton();
    NotifyEdit();
}

// ---- Class routines ----

TMXButton* TMXButton::CreateObject() {
    // The settings set's factory: a default button on the instrument parent, which loading then
    // fills.
    return new TMXButton(InstrumentParent());
}

TMXButton* TMXButton::AddNew() {
    return AddNewInstrument<TMXButton>();
}

void TMXButton::EEInit() {
    using T = TMXButton;
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Taster"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowDenom, &T::SetShowDenom));
    EE::OutputWithShow(QStringLiteral("Signalausgang"), QStringLiteral("Zeigen"),
                       MXCommon::Source(), Bind(&T::GetShowSource, &T::SetShowSource));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::CheckBox(QStringLiteral("Ein-Aus-Signal"), QStringLiteral("Aktiv"),
                 Bind(&T::GetDoubleNotify, &T::SetDoubleNotify));
    EE::Line();
    EE::Font(QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(
        140, QStringLiteral("Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). "
                            "Im Modus \"Ein-Aus-Signal\" wird beim Durchdrücken des Tasters der "
                            "Wert 1 und beim Loslassen der Wert 0 gesendet.\r\n"
                            "Bsp: Mit Ausgang \"#5\" erzeugt ein Drücken den Befehl \"#5F1;\""));
    EE::Line();
    EE::EndPage();
}

void TMXButton::FLInit() {
    using T = TMXButton;
    // The factory lambda makes each loaded button through CreateObject. The string keys below, the
    // lower-case "framewidth" among them, are the setting names.
    Set = TFLSet::Create("MXBUTTON", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEBool::Create("showDenom", Bind(&T::GetShowDenom, &T::SetShowDenom));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEBool::Create("doubleNotify", Bind(&T::GetDoubleNotify, &T::SetDoubleNotify));
    TFLEFont::Create("font", Bind(&T::GetFont, &T::SetFont));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
