/*
 * Builds the text sender: a line edit and a send button that put "#<channel>S<text>;" onto the
 * terminal. Pressing Return in the field and clicking the button both reach SendText. SendText
 * checks the text with TextProblem, flashes a TAnim bar in the sent or refused colour, and sends
 * only when the terminal is connected and the output has a channel. MarkTextField recolours the
 * field and sets its tooltip whenever the text or the channel changes. LayoutSender places the
 * caption, plate, field and button, and scales the picture that NamedPicture draws, through one
 * cache shared by every sender.
 */
#include "instruments/uMXStringSend.h"

#include "core/uTerminal.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <charconv>

// ---------------------------------------------------------------------------------------------
// Send flash
// ---------------------------------------------------------------------------------------------

TAnim::TAnim(QWidget* Host, int AWidth, int AHeight, const QColor& Color) {
    if (!Host) {
        // Nothing to flash on; a bar without a parent would become a window of its own.
        deleteLater();
        return;
    }
    // The bar is a third of the host's width and starts at its second third: for a host 200 wide
    // it is 66 wide at x 66.
    Bar = new QWidget(Host);
    // The bar only shows; clicks go to the host beneath it.
    Bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    Bar->setAutoFillBackground(true);
    QPalette p = Bar->palette();
    p.setColor(QPalette::Window, Color);
    Bar->setPalette(p);
    Bar->setGeometry(AWidth / 3, 0, AWidth / 3, AHeight);
    Bar->raise();
    Bar->show();
    // Owned by the bar: when the host takes the bar down, the flash (and its timer) goes too.
    setParent(Bar);

    FlashTimer = new QTimer(this);
    FlashTimer->setInterval(Interval);
    connect(FlashTimer, &QTimer::timeout, this, &TAnim::Tick);
    FlashTimer->start();

    TickCount = 0;
    // The step is a third of the bar's width, 22 for a bar 66 wide, so after n ticks the bar
    // stands at 66 + 22n.
    Step = Bar->width() / 3;
}

TAnim::~TAnim() = default;

void TAnim::Tick() {
    // Guards against any tick after the last one.
    if (!Bar || TickCount >= Ticks) return;
    Bar->move(Bar->x() + Step, Bar->y());
    ++TickCount;
    if (TickCount == Ticks) {
        FlashTimer->stop();
        Bar->hide();
        // Deferred: this runs inside the timer's signal.
        Bar->deleteLater();
    }
}

// ---------------------------------------------------------------------------------------------
// Output pictures
// ---------------------------------------------------------------------------------------------

namespace {

// An open tray at the bottom, the device end of the signal.
void DrawTray(QPainter& P) {
    // Coordinates are picture pixels, with the picture's vertical centre line at x 60.
    QPen pen(QColor(60, 60, 60), 10, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    P.drawPolyline(
        QPolygonF({QPointF(18, 72), QPointF(18, 104), QPointF(102, 104), QPointF(102, 72)}));
}

// A thick arrow along the vertical centre line, tip at TipY, tail at TailY.
void DrawArrow(QPainter& P, const QColor& C, double TipY, double TailY) {
    // Traced outgoing (tip 8, tail 92): dir is +1, so the head's base lies at y 42 and the shaft,
    // 26 wide, runs from 42 to 92. Incoming (tip 92, tail 8): dir is −1, so the base lies at 58.
    const double dir = TailY > TipY ? 1.0 : -1.0; // from tip toward tail
    const double head = 34 * dir;
    QPainterPath path;
    path.moveTo(60, TipY);
    path.lineTo(60 + 32, TipY + head);
    path.lineTo(60 + 13, TipY + head);
    path.lineTo(60 + 13, TailY);
    path.lineTo(60 - 13, TailY);
    path.lineTo(60 - 13, TipY + head);
    path.lineTo(60 - 32, TipY + head);
    path.closeSubpath();
    P.setPen(QPen(C.darker(140), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    P.setBrush(C);
    P.drawPath(path);
}

QImage MakePicture(bool Outgoing) {
    // RGB32 has no alpha: the background is a solid fill.
    QImage img(PictureSize, PictureSize, QImage::Format_RGB32);
    img.fill(PictureBackground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    DrawTray(p);
    if (Outgoing)
        DrawArrow(p, QColor(40, 160, 60), 8, 92); // leaves the tray upward
    else
        DrawArrow(p, QColor(40, 100, 200), 92, 8); // comes down into the tray
    p.end();
    return img;
}

} // namespace

QImage NamedPicture(const QString& Name) {
    // Drawn on first use and shared afterwards (QImage is implicitly shared).
    if (Name == QLatin1String("ausgang4")) {
        static const QImage out = MakePicture(true);
        return out;
    }
    if (Name == QLatin1String("eingang")) {
        static const QImage in = MakePicture(false);
        return in;
    }
    // Any other name gives a null image; LayoutSender then leaves the send button without an icon.
    return QImage();
}

// ---------------------------------------------------------------------------------------------
// String sender
// ---------------------------------------------------------------------------------------------

TFLSet* TMXStringSend::Set = nullptr;

namespace {

template <class V>
TFLAccess<V> Bind(V (TMXStringSend::*Get)() const, void (TMXStringSend::*SetFn)(V)) {
    return FLBind<V, TMXStringSend>(Get, SetFn);
}
template <class V>
TFLAccess<V> Bind(V (TMXStringSend::*Get)() const, void (TMXStringSend::*SetFn)(const V&)) {
    return FLBind<V, TMXStringSend>(Get, SetFn);
}

} // namespace

TMXStringSend::TMXStringSend(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikOutput;
    MXFileLoadSet = Set;
    resize(200, 50);

    FrameShape = new TMXShape(this);
    FrameShape->setGeometry(0, 0, width(), height());
    FrameShape->SetBrushColor(0x00FFFFFF);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameWidth = 6;
    FrameShape->SetPenWidth(FrameWidth);

    Plate = new TMXShape(this);
    Plate->SetBrushColor(0x00707070);
    Plate->SetPenColor(0x00707070);
    Plate->setGeometry(6, 6, width() - 12, height() - 12);

    // The picture is kept unscaled; LayoutSender makes the button-sized copy.
    SendPicture = NamedPicture(QStringLiteral("ausgang4"));

    SendButton = new QPushButton(this);
    SendButton->setGeometry(8, 8, width() - 16, height() - 16);
    connect(SendButton, &QPushButton::clicked, this, [this] { SendText(); });

    TextField = new QLineEdit(this);
    TextField->setFrame(false);
    TextField->setGeometry(8, 8, width() - 16, height() - 16);
    // The filter is what lets Return in the field send (see eventFilter).
    TextField->installEventFilter(this);
    // The field's colour and tooltip follow the typed text.
    connect(TextField, &QLineEdit::textChanged, this, [this] { MarkTextField(); });
    QPalette p = TextField->palette();
    p.setColor(QPalette::Base, ColorFromBGR(EditBackColor));
    p.setColor(QPalette::Text, ColorFromBGR(FontColor));
    TextField->setPalette(p);

    CaptionLabel = new QLabel(this);
    CaptionLabel->setTextFormat(Qt::PlainText);
    CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Hidden until ShowName or ShowSource is set; UpdateSenderCaption shows it and reserves its
    // height.
    CaptionLabel->hide();

    // The sender lays itself out through LayoutSender.
    LayoutSender();
    MakeEditImage();
    Refreshed = false;
    // A new instrument is visible on its sheet, as any child control is.
    if (parentWidget()) show();
}

// Traced: channel 5 and "Test12" give "#5STest12;". The text is UTF-8, so an "ä" adds two bytes to
// the length. Sixteen characters always hold an int's digits and sign, so to_chars cannot fail
// here.
std::string TMXStringSend::CommandText(int Channel, const QString& Text) {
    const QByteArray t = Text.toUtf8();
    char num[16];
    const auto r = std::to_chars(num, num + sizeof num, Channel);
    std::string c;
    c.reserve(std::size_t(t.size()) + 20);
    c += '#';
    c.append(num, r.ptr);
    c += 'S';
    c.append(t.constData(), std::size_t(t.size()));
    c += ';';
    return c;
}

QString TMXStringSend::TextProblem(const QString& Text, int Channel) {
    // The ';' check comes first; an empty result means the text can be sent.
    if (Text.contains(QLatin1Char(';')))
        return QStringLiteral("Text enthält „;“: das Zeichen beendet den Befehl, es wird "
                              "nichts gesendet");
    // The length counts the whole command, including the channel digits, so the same text can pass
    // on channel 5 and fail on channel 1234.
    const std::size_t length = CommandText(Channel, Text).size();
    if (length > std::size_t(TTerminal::MaxCommandLength))
        return QStringLiteral("Text zu lang: der Befehl hätte %1 Zeichen, höchstens %2 sind "
                              "möglich")
            .arg(length)
            .arg(TTerminal::MaxCommandLength);
    return {};
}

void TMXStringSend::SendText() {
    // Only the first of SourceChannels is ever sent to.
    const bool bound = SourceValid && SourceChannels.Count() > 0;
    const QString text = TextField->text();
    // The longest channel number while the output is not bound yet.
    const bool refused = !TextProblem(text, bound ? SourceChannels[0] : 999).isEmpty();
    // The flash appears on every attempt, including sends that are refused, unconnected or empty;
    // it frees itself through its bar, so the pointer is not kept.
    new TAnim(this, width(), 6, refused ? TAnim::RefusedColor() : TAnim::SentColor());
    // A refused text is never sent, even while connected.
    if (refused || !Terminal || !Terminal->Connected) return;
    if (!bound || text.isEmpty()) return;
    Terminal->Send(CommandText(SourceChannels[0], text));
}

void TMXStringSend::MarkTextField() {
    // SourceChannel() is taken as negative when no channel is bound, and the same placeholder
    // number is used then.
    const int channel = SourceChannel();
    const QString problem = TextProblem(TextField->text(), channel >= 0 ? channel : 999);
    QPalette p = TextField->palette();
    p.setColor(QPalette::Base,
               problem.isEmpty() ? ColorFromBGR(EditBackColor) : InvalidEditColor());
    TextField->setPalette(p);
    // An empty problem clears the tooltip.
    TextField->setToolTip(problem);
}

bool TMXStringSend::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == TextField && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Both Return keys send, and returning true keeps the key from reaching the line edit;
        // every other event goes on to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SendText();
            return true;
        }
    }
    return TMXElement::eventFilter(Watched, Event);
}

void TMXStringSend::UpdateNameLabel() {
    // For this instrument the name label is the caption above the field.
    UpdateSenderCaption();
}

void TMXStringSend::SourceChanged() {
    UpdateNameLabel();
    // The channel's digits count toward the command's length.
    MarkTextField();
}

void TMXStringSend::UpdateSenderCaption() {
    // Traced: Denom "Pumpe" and source "#5" with both flags give "Pumpe => #5"; with only
    // ShowName, "Pumpe ".
    QString s;
    if (ShowName && !Denom.isEmpty()) s = Denom + QLatin1Char(' ');
    const QString src = GetSource();
    if (ShowSource && !src.isEmpty()) s += QStringLiteral("=> ") + src;
    CaptionLabel->setText(s);
    // The caption's height is reserved whenever either flag is set, even if its text turns out
    // empty.
    if (ShowName || ShowSource) {
        CaptionHeight = TextHeightOf(CaptionLabel->font());
        CaptionLabel->show();
    } else {
        CaptionHeight = 0;
        CaptionLabel->hide();
    }
    LayoutSender();
}

TElementInput* TMXStringSend::Clone() {
    return CloneThroughSet();
}

void TMXStringSend::LayoutSender() {
    if (!CaptionLabel) return; // resize events during construction
    // Traced for 200 by 50 with frame 6 and no caption: the plate is (6,6,188,38), fieldWidth is
    // 149, the field is (7,7,149,36), side is 40, the button is (155,5,40,40) and its picture is
    // 36. With a caption 16 high, the plate starts at 27 and is 17 high.
    const int F = FrameWidth, W = width(), H = height(), h = CaptionHeight;
    FrameShape->setGeometry(0, 0, W, H);
    QRect plate(F, 0, W - 2 * F, 0);
    CaptionLabel->setGeometry(F + 6, F + 3, std::max(0, W - 2 * F - 6), std::max(0, h));
    if (h <= 0) {
        plate.moveTop(F);
        plate.setHeight(H - 2 * F);
    } else {
        plate.moveTop(F + h + 5);
        plate.setHeight(H - plate.top() - F);
    }
    Plate->setGeometry(plate.x(), plate.y(), std::max(0, plate.width()),
                       std::max(0, plate.height()));
    const int fieldWidth = plate.width() - plate.height() - 1;
    TextField->setGeometry(F + 1, plate.top() + 1, std::max(0, fieldWidth),
                           std::max(0, plate.height() - 2));
    const int side = std::max(0, plate.height() + 2);
    SendButton->setGeometry(fieldWidth + F, plate.top() - 1, side, side);

    // The picture scaled to the button, its background see-through. Resampling is slow and a
    // project load lays every sender out many times, mostly at one size: the last result is
    // kept for all senders. Past 1024 pixels the picture only costs memory (a sender of the
    // largest size would hold some 200 MB of pictures): the button shows it centred instead.
    constexpr int LargestPicture = 1024;
    const int s = std::min(side - 4, LargestPicture);
    if (s > 0 && !SendPicture.isNull()) {
        // A single slot shared by every sender, keyed on the source picture and the size: two
        // senders of different sizes laid out in turn resample each time.
        static struct {
            qint64 Source = 0;
            QImage Glyph;
        } last;
        if (last.Source != SendPicture.cacheKey() || last.Glyph.size() != QSize(s, s)) {
            last.Glyph = QImage(s, s, QImage::Format_RGB32);
            ResampleBitmap(SendPicture, last.Glyph);
            last.Source = SendPicture.cacheKey();
        }
        // The sender shares the cached image rather than making its own copy.
        GlyphBitmap = last.Glyph;
        // The grey (221,221,221) becomes see-through in the icon.
        SendButton->setIcon(QIcon(WithTransparentColor(GlyphBitmap, QColor(221, 221, 221))));
        SendButton->setIconSize(QSize(s, s));
    } else {
        GlyphBitmap = QImage();
        SendButton->setIcon(QIcon());
    }
}

// ---- Setters ----

void TMXStringSend::SetShowName(bool V) {
    ShowName = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXStringSend::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

TFontSpec TMXStringSend::GetFont() const {
    return SpecFromFont(TextField->font(), FontColor);
}

void TMXStringSend::SetFont(const TFontSpec& V) {
    // The caption keeps its own font, so CaptionHeight does not follow this setting, and no
    // relayout is made.
    TextField->setFont(FontFromSpec(V));
    FontColor = V.Color;
    QPalette p = TextField->palette();
    p.setColor(QPalette::Text, ColorFromBGR(PaintedFontColor(FontColor)));
    TextField->setPalette(p);
    NotifyEdit();
}

std::int32_t TMXStringSend::GetBackgroundColor() const {
    return FrameShape->BrushColor();
}

void TMXStringSend::SetBackgroundColor(std::int32_t V) {
    FrameShape->SetBrushColor(V);
    NotifyEdit();
}

void TMXStringSend::SetEditBackColor(std::int32_t V) {
    // Applied through MarkTextField, so a field showing a problem keeps the invalid colour until
    // the text is fixed.
    EditBackColor = V;
    MarkTextField();
    NotifyEdit();
}

std::int32_t TMXStringSend::GetFrameColor() const {
    return FrameShape->PenColor();
}

void TMXStringSend::SetFrameColor(std::int32_t V) {
    FrameShape->SetPenColor(V);
    NotifyEdit();
}

void TMXStringSend::SetFrameWidth(int V) {
    V = Limits::FrameWidth.Clamp(V);
    FrameWidth = V;
    FrameShape->SetPenWidth(V);
    LayoutSender();
    NotifyEdit();
}

QString TMXStringSend::GetEditText() const {
    return TextField->text();
}

void TMXStringSend::SetEditText(const QString& V) {
    // setText emits textChanged, so the field is checked and coloured as if the text had been
    // typed.
    TextField->setText(V);
    NotifyEdit();
}

// ---- Class routines ----

TMXStringSend* TMXStringSend::CreateObject() {
    return new TMXStringSend(InstrumentParent());
}

TMXStringSend* TMXStringSend::AddNew() {
    return AddNewInstrument<TMXStringSend>();
}

void TMXStringSend::EEInit() {
    using T = TMXStringSend;
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Zeichenausgabe"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowName, &T::SetShowName));
    // An output row rather than an input row, since this instrument sends on the channel.
    EE::OutputWithShow(QStringLiteral("Signalausgang"), QStringLiteral("Zeigen"),
                       MXCommon::Source(), Bind(&T::GetShowSource, &T::SetShowSource));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::Font(QStringLiteral("Schriftart"), Bind(&T::GetFont, &T::SetFont));
    EE::Color(QStringLiteral("Hintergrundfarbe"),
              Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    EE::Color(QStringLiteral("Farbe Schriftfeld"),
              Bind(&T::GetEditBackColor, &T::SetEditBackColor));
    EE::Color(QStringLiteral("Rahmenfarbe"), Bind(&T::GetFrameColor, &T::SetFrameColor));
    EE::IntField(QStringLiteral("Rahmenbreite"), Bind(&T::GetFrameWidth, &T::SetFrameWidth),
                 Limits::FrameWidth);
    EE::Line();
    EE::Description(120, QStringLiteral("Sendet beliebige im Textfeld eingegebene Zeichenfolge "
                                        "an den in Signalausgang angegebenen Kanal.\r\n"
                                        "Bsp: Zeichenfolge \"Test12\" und Ausgang \"#5\" "
                                        "resultiert in Ausgabe \"#5STest12;\""));
    EE::Line();
    EE::EndPage();
}

void TMXStringSend::FLInit() {
    using T = TMXStringSend;
    Set = TFLSet::Create("MXSTRINGSEND", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEBool::Create("showName", Bind(&T::GetShowName, &T::SetShowName));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEFont::Create("font", Bind(&T::GetFont, &T::SetFont));
    TFLEColor::Create("bckGndColor", Bind(&T::GetBackgroundColor, &T::SetBackgroundColor));
    TFLEColor::Create("editBackColor", Bind(&T::GetEditBackColor, &T::SetEditBackColor));
    TFLEColor::Create("frameColor", Bind(&T::GetFrameColor, &T::SetFrameColor));
    TFLEInteger::Create("framewidth", Bind(&T::GetFrameWidth, &T::SetFrameWidth));
    // The typed text is saved with the settings and restored through SetEditText.
    TFLEString::Create("edittext", Bind(&T::GetEditText, &T::SetEditText));
}
