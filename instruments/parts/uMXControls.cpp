/*
 * Implements the base widget of every instrument and its free helpers: a global instrument parent,
 * the edit hooks, and conversions between $00BBGGRR values and QColor. The position and size
 * setters clamp through Limits, call NotifyEdit and then call the UpdateMarks hook. Snapshot
 * renders the widget for its edit image and overlays the invalid-input frame, which event also
 * explains in a tooltip. MXCommon binds the getters and setters for the settings set and property
 * page.
 */
#include "instruments/parts/uMXControls.h"

#include "instruments/model/uLimits.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

namespace {
QWidget* Parent = nullptr;
}

// Created on first use, so hooks set at start-up and read by any instrument share one instance.
TEditHooks& EditHooks() {
    static TEditHooks h;
    return h;
}

QWidget* InstrumentParent() {
    return Parent;
}
void SetInstrumentParent(QWidget* P) {
    Parent = P;
}

QColor ColorFromBGR(std::int32_t C) {
    const auto v = static_cast<std::uint32_t>(C);
    // Red is the low byte: 0x008000 gives QColor(0, 128, 0).
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QColor InvalidEditColor() {
    return QColor(255, 185, 185);
}

std::int32_t ColorToBGR(const QColor& C) {
    // The inverse of ColorFromBGR: alpha is dropped and the high byte is 0.
    return static_cast<std::int32_t>(std::uint32_t(C.red()) | (std::uint32_t(C.green()) << 8) |
                                     (std::uint32_t(C.blue()) << 16));
}

TMXElement::TMXElement(QWidget* Owner) : QFrame(Owner) {
    ElementType = 0;
    setFrameShape(QFrame::NoFrame);
    // Auto-fill paints the palette's Window colour, which SetPanelColor sets.
    setAutoFillBackground(true);
    SetPanelColor(ColorFromBGR(0x008000));
    setGeometry(0, 0, 0, 0);
}

TMXElement::~TMXElement() {
    // The base removes itself from ElementList; the image goes with the instrument.
    delete EditImage;
    EditImage = nullptr;
}

void TMXElement::SetPanelColor(const QColor& C) {
    QPalette p = palette();
    p.setColor(QPalette::Window, C);
    setPalette(p);
}

void TMXElement::SetLeft(int V) {
    move(Limits::Position.Clamp(V), y());
    // The value is clamped before the move, and UpdateMarks runs after it, so the selection frames
    // see the new geometry.
    NotifyEdit();
    if (EditHooks().UpdateMarks) EditHooks().UpdateMarks();
}

void TMXElement::SetTop(int V) {
    move(x(), Limits::Position.Clamp(V));
    NotifyEdit();
    if (EditHooks().UpdateMarks) EditHooks().UpdateMarks();
}

void TMXElement::SetWidth(int V) {
    resize(Limits::Size.Clamp(V), height());
    NotifyEdit();
    if (EditHooks().UpdateMarks) EditHooks().UpdateMarks();
}

void TMXElement::SetHeight(int V) {
    resize(width(), Limits::Size.Clamp(V));
    NotifyEdit();
    if (EditHooks().UpdateMarks) EditHooks().UpdateMarks();
}

void TMXElement::EditChanged() {
    if (EditImage && EditHooks().UpdateImage) EditHooks().UpdateImage(this);
}

void TMXElement::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    LayoutParts();
}

void TMXElement::MakeEditImage() {
    // Runs only once: a second call keeps the existing image.
    if (!EditImage && EditHooks().CreateImage) EditImage = EditHooks().CreateImage(this);
}

QPixmap TMXElement::Snapshot(const QRect& Part) {
    const QRect r = Part & rect();
    // The pixmap is at least 1 x 1, so a Part wholly outside the widget gives a one-pixel
    // transparent pixmap.
    QPixmap pm(r.size().expandedTo(QSize(1, 1)));
    pm.fill(Qt::transparent);
    if (r.isEmpty()) return pm;
    // Render even while hidden (run page widgets are hidden behind the overlay in edit mode).
    render(&pm, QPoint(), QRegion(r), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (SourceInvalid()) {
        QPainter p(&pm);
        // The mark is drawn in widget coordinates. With Part at (10, 10), the widget's point (10,
        // 10) lands on the pixmap's (0, 0).
        p.translate(-r.topLeft());
        PaintInvalidMark(p);
    }
    return pm;
}

void TMXElement::PaintInvalidMark(QPainter& P) const {
    const int w = 2;
    QPen pen(QColor(220, 0, 0), w, Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    P.setPen(pen);
    P.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the 2-pixel line stays inside the widget.
    P.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
}

bool TMXElement::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && SourceInvalid()) {
        const auto* h = static_cast<QHelpEvent*>(e);
        QToolTip::showText(h->globalPos(), ProblemTip(InputKind, SourceProblem()), this);
        // Returning true consumes the event so the base does not handle it too. An instrument with
        // its own tooltip shows that one instead.
        return true;
    }
    return QFrame::event(e);
}

TMXElement* TMXElement::CloneThroughSet() {
    if (!MXFileLoadSet || !MXFileLoadSet->CreateObject) return nullptr;
    auto* n = dynamic_cast<TMXElement*>(MXFileLoadSet->CreateObject());
    if (!n) return nullptr;
    MXFileLoadSet->ValueCopy(*n, *this);
    // Placed through the setters, so the clamp, the notification and the marks update all apply to
    // the copy.
    n->SetLeft(0);
    n->SetTop(0);
    n->NotifyEdit();
    return n;
}

namespace MXCommon {
TFLAccess<int> Left() {
    return FLBind<int, TMXElement>(&TMXElement::GetLeft, &TMXElement::SetLeft);
}
TFLAccess<int> Top() {
    return FLBind<int, TMXElement>(&TMXElement::GetTop, &TMXElement::SetTop);
}
TFLAccess<int> Width() {
    return FLBind<int, TMXElement>(&TMXElement::GetWidth, &TMXElement::SetWidth);
}
TFLAccess<int> Height() {
    return FLBind<int, TMXElement>(&TMXElement::GetHeight, &TMXElement::SetHeight);
}
TFLAccess<QString> Denom() {
    return FLBind<QString, TMXElement>(&TMXElement::GetDenom, &TMXElement::SetDenom);
}
TFLAccess<QString> Source() {
    return FLBind<QString, TMXElement>(&TMXElement::GetSource, &TMXElement::SetSource);
}
} // namespace MXCommon
