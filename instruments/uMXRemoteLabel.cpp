/*
 * Shows the text last received on its channel, word-wrapped and centred in a framed box, with
 * "leer" in place of any text until one arrives and again after a reset. The constructor builds a
 * frame shape and a label inside it and stores the placeholder as the current text. ShowValue
 * turns the stored bytes into display text through DisplayText, and ResetValue returns the text to
 * the placeholder. The setters change the font, the colours and the frame width, each ending with
 * NotifyEdit. EEInit builds the property page, and FLInit registers the saved keys of
 * "MXREMOTELABEL".
 */
#include "instruments/uMXRemoteLabel.h"

#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QLabel>
#include <QStringDecoder>

TFLSet* TMXRemoteLabel::Set = nullptr;

namespace {

template <class V>
TFLAccess<V> Bind(V (TMXRemoteLabel::*Get)() const, void (TMXRemoteLabel::*SetFn)(V)) {
    return FLBind<V, TMXRemoteLabel>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXRemoteLabel::*Get)() const, void (TMXRemoteLabel::*SetFn)(const V&)) {
    return FLBind<V, TMXRemoteLabel>(Get, SetFn);
}

// The placeholder text: it is stored as the text bytes and also used as the label's first text,
// read as Latin-1.
const char* const Empty = "leer";

} // namespace

TMXRemoteLabel::TMXRemoteLabel(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikText;
    MXFileLoadSet = Set;
    resize(200, 50);

    FrameShape = new TMXShape(this);
    FrameShape->setGeometry(0, 0, width(), height());
    FrameShape->SetBrushColor(0x00FFFFFF);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameWidth = 6;
    FrameShape->SetPenWidth(FrameWidth);

    TextLabel = new QLabel(QString::fromLatin1(Empty), this);
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setAlignment(Qt::AlignCenter);
    TextLabel->setWordWrap(true);
    TextLabel->setGeometry(8, 8, width() - 16, height() - 16);
    QFont f = TextLabel->font();
    f.setPointSize(12);
    TextLabel->setFont(f);

    // TextLabel is already set here, so LayoutParts passes its early return and insets the label
    // by the frame width.
    LayoutParts();
    MakeEditImage();
    // Storing the placeholder as the current text lets the ShowValue below display it by the same
    // path as a received text.
    SetText(Empty);
    Refreshed = true;
    ShowValue();
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

// Decodes the whole byte range as UTF-8 first. If any part is invalid, for example a lone byte
// 0xFC, the whole text is read again as Latin-1, one character per byte; nothing is mixed.
QString TMXRemoteLabel::DisplayText(std::string_view Bytes) {
    QStringDecoder dec(QStringDecoder::Utf8);
    QString s = dec.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    if (dec.hasError()) return QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
    return s;
}

void TMXRemoteLabel::ShowValue() {
    // A value marked as a number leaves the label as it was.
    if (!GetIsNumber()) TextLabel->setText(DisplayText(GetText()));
}

void TMXRemoteLabel::ResetValue() {
    SetText(Empty);
    ShowValue();
}

TElementInput* TMXRemoteLabel::Clone() {
    return CloneThroughSet();
}

void TMXRemoteLabel::LayoutParts() {
    // Returns early while TextLabel does not exist yet.
    if (!TextLabel) return; // resize events during construction
    // Traced for 200 by 50 with frame 6: the label gets (6,6,188,38), filling the inside of the
    // frame.
    const int f = FrameWidth;
    FrameShape->setGeometry(0, 0, width(), height());
    TextLabel->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
}

// ---- Setters ----

TFontSpec TMXRemoteLabel::GetFont() const {
    return SpecFromFont(TextLabel->font(), FontColor);
}

void TMXRemoteLabel::SetFont(const TFontSpec& V) {
    // No relayout follows, since the label fills the inside of the frame whatever its font.
    TextLabel->setFont(FontFromSpec(V));
    FontColor = V.Color;
    QPalette p = TextLabel->palette();
    p.setColor(QPalette::WindowText, ColorFromBGR(PaintedFontColor(FontColor)));
    TextLabel->setPalette(p);
    NotifyEdit();
}

std::int32_t TMXRemoteLabel::GetBackgroundColor() const {
    return FrameShape->BrushColor();
}

void TMXRemoteLabel::SetBackgroundColor(std::int32_t V) {
    FrameShape->SetBrushColor(V);
    NotifyEdit();
}

std::int32_t TMXRemoteLabel::GetFrameColor() const {
    return FrameShape->PenColor();
}

void TMXRemoteLabel::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

void TMXRemoteLabel::SetFrameWidth(int V) {
    // Clamped first; the relayout is needed because the label's inset equals the frame width.
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutParts();
    NotifyEdit();
}

// ---- Class routines ----

TMXRemoteLabel* TMXRemoteLabel::CreateObject() {
    return new TMXRemoteLabel(InstrumentParent());
}

TMXRemoteLabel* TMXRemoteLabel::AddNew() {
    return AddNewInstrument<TMXRemoteLabel>();
}

void TMXRemoteLabel::EEInit() {
    using T = TMXRemoteLabel;
    // No show checkboxes here: the name and input rows are plain fields.
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Fernanzeige"));
    EE::Line();
    EE::TextField(QStringLiteral("Name"), MXCommon::Denom());
    // The input row in the light blue of every channel row.
    TEEEEingang* input = EE::Input(MXCommon::Source());
    QPalette p = input->palette();
    p.setColor(QPalette::Window, ColorFromBGR(0x00FEEDDC));
    input->setPalette(p);
    input->setAutoFillBackground(true);
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::Line();
    EE::Font(QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(100, QStringLiteral("Zeigt Zeichenfolge (\"S\") an, die über den in "
                                        "Signaleingang definierten Kanal eingeht.\r\n"
                                        "Bsp: Mit Eingang \"#5\" erscheint die Anzeige \"Eins\" "
                                        "beim Befehl \"#5SEins;\""));
    EE::Line();
    EE::EndPage();
}

void TMXRemoteLabel::FLInit() {
    using T = TMXRemoteLabel;
    // Only look and position are saved; the received text has no key, so it is not written with
    // the settings.
    Set = TFLSet::Create("MXREMOTELABEL", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEFont::Create("font", Bind(&T::GetFont, &T::SetFont));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
}
