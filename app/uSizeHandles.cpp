/*
 * Keeps one set of eight resize handles on the edit panel's parent widget and resizes the single
 * marked instrument with them. SizeHandles creates the set on first use and rebuilds it when that
 * parent changes, and PlaceSizeHandles places or hides the handles after the marks change. A press
 * records the instrument's geometry and the global press point. Each move recomputes the bounds
 * through ResizedBounds from that fixed start and the total offset, and resizes the widget at
 * once. The release writes the final bounds into the element inside one updating bracket. Each
 * handle's destructor removes it from the shared handle list.
 */
#include "app/uSizeHandles.h"

#include "app/uEditMode.h"
#include "app/uRunSheet.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"

#include <QMouseEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// Shared by all handles, and each destructor erases itself from it, so deleting handles while
// looping over this list needs a copy.
std::vector<TSizeHandle*> Handles;
// Guarded pointer: it reads null once the overlay it names has been destroyed.
QPointer<QWidget> HandleParent;

// Maps an edge mask to a resize cursor. Opposite corners share one diagonal shape, and eTop and
// eBottom fall to the default vertical cursor.
Qt::CursorShape CursorFor(int Edges) {
    switch (Edges) {
    case eLeft | eTop:
    case eRight | eBottom:
        return Qt::SizeFDiagCursor;
    case eRight | eTop:
    case eLeft | eBottom:
        return Qt::SizeBDiagCursor;
    case eLeft:
    case eRight:
        return Qt::SizeHorCursor;
    default:
        return Qt::SizeVerCursor;
    }
}

// Handles act only while the edit panel is active and exactly one instrument is marked; that
// instrument is read from MarkedComps at index 1.
TEditComp* Marked() {
    return EditPanel && EditPanel->Active && QtyMarked == 1 ? MarkedComps[1] : nullptr;
}

// Each handle centred on its corner or edge of the selection frame around Image.
void PlaceAround(const QRect& Image) {
    // Grows the rectangle by 2 pixels on the left and top and by 1 on the right and bottom, so the
    // handles sit on the frame around the instrument. E.g. Image (10,10,50x20): r.right() is 60,
    // and an eRight handle moves to x 57.
    const QRect r = Image.adjusted(-2, -2, 1, 1);
    for (TSizeHandle* h : Handles) {
        const int x = (h->Edges & eLeft)    ? r.left()
                      : (h->Edges & eRight) ? r.right()
                                            : r.center().x();
        const int y = (h->Edges & eTop)      ? r.top()
                      : (h->Edges & eBottom) ? r.bottom()
                                             : r.center().y();
        // Side / 2 is 3 with integer division, so the middle pixel of the 7-pixel handle lands on
        // the point.
        h->move(x - TSizeHandle::Side / 2, y - TSizeHandle::Side / 2);
        h->show();
        // Raised so it stays above the instrument images it was placed over.
        h->raise();
    }
}

} // namespace

TSizeHandle::~TSizeHandle() {
    std::erase(Handles, this);
}

TSizeHandle::TSizeHandle(QWidget* Parent, int AEdges) : QWidget(Parent), Edges(AEdges) {
    resize(Side, Side);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(90, 196, 207)); // the selection frame's colour
    setPalette(p);
    // The cursor is set once, since Edges never changes after construction.
    setCursor(CursorFor(Edges));
    hide();
}

void TSizeHandle::mousePressEvent(QMouseEvent* e) {
    TEditComp* m = Marked();
    if (!m || e->button() != Qt::LeftButton) return;
    HidePage();
    Dragging = true;
    // Start and PressedAt stay fixed for the whole drag, so every move works from the total offset
    // rather than from per-event steps, and snapping cannot drift.
    Start = m->geometry();
    PressedAt = e->globalPosition().toPoint();
}

void TSizeHandle::mouseMoveEvent(QMouseEvent* e) {
    TEditComp* m = Marked();
    if (!Dragging || !m) return;
    // Alt held skips the grid snapping.
    const bool free = e->modifiers() & Qt::AltModifier;
    const QRect r = ResizedBounds(Start, Edges, e->globalPosition().toPoint() - PressedAt, free);
    // Only the widget moves during the drag; the element's stored bounds change on release.
    m->setGeometry(r);
    MarkFrames[1]->PlaceAround(m);
    PlaceAround(r);
}

void TSizeHandle::mouseReleaseEvent(QMouseEvent* e) {
    TEditComp* m = Marked();
    // A release without a press on this handle, or of another button, is ignored.
    if (!Dragging || !m || e->button() != Qt::LeftButton) return;
    Dragging = false;
    const bool free = e->modifiers() & Qt::AltModifier;
    // The bounds are recomputed from the release event itself, so the result matches where the
    // button went up even if no move arrived.
    const QRect r = ResizedBounds(Start, Edges, e->globalPosition().toPoint() - PressedAt, free);
    if (TMXElement* el = m->Element) {
        // All four at once: one refresh of the image, one step.
        el->SetUpdating(true);
        el->SetLeft(r.x());
        el->SetTop(r.y());
        el->SetWidth(r.width());
        el->SetHeight(r.height());
        el->SetUpdating(false);
    }
    // Marks are refreshed after the element takes its bounds. Without an element, the widget keeps
    // the dragged geometry.
    if (EditPanel) EditPanel->UpdateMarks();
}

QRect ResizedBounds(const QRect& Start, int Edges, const QPoint& Delta, bool Free) {
    const auto snap = [Free](int V) { return Free ? V : TEditPanel::SnapToGrid(V); };
    // The smallest side is Limits::Size.Min, but never below 1.
    const int minSide = std::max(1, Limits::Size.Min);
    int left = Start.x(), top = Start.y();
    int right = Start.x() + Start.width(), bottom = Start.y() + Start.height();
    // Each moved edge snaps, then is held at least minSide from the opposite edge. E.g. Free,
    // minSide 1, Start (100,50,40x30), eLeft: Delta.x 35 gives left 135 and width 5, while Delta.x
    // 45 gives min(145, 139) = 139 and width 1.
    if (Edges & eLeft) left = std::min(snap(left + Delta.x()), right - minSide);
    if (Edges & eRight) right = std::max(snap(right + Delta.x()), left + minSide);
    if (Edges & eTop) top = std::min(snap(top + Delta.y()), bottom - minSide);
    if (Edges & eBottom) bottom = std::max(snap(bottom + Delta.y()), top + minSide);
    // The panel's bounds: the edge that moved gives way.
    if (right - left > Limits::Size.Max) {
        if (Edges & eLeft)
            left = right - Limits::Size.Max;
        else
            right = left + Limits::Size.Max;
    }
    if (bottom - top > Limits::Size.Max) {
        if (Edges & eTop)
            top = bottom - Limits::Size.Max;
        else
            bottom = top + Limits::Size.Max;
    }
    // Clamping moves only left and top, and the widths below are taken from the clamped values, so
    // the right and bottom edges stay where they were. The final max keeps each side at least
    // minSide.
    left = Limits::Position.Clamp(left);
    top = Limits::Position.Clamp(top);
    return QRect(left, top, std::max(minSide, right - left), std::max(minSide, bottom - top));
}

const std::vector<TSizeHandle*>& SizeHandles() {
    // The edit panel's parent is the sheet's overlay. Asked through the panel, not the scroll box,
    // which may be half torn down when an image goes at the end of the program.
    QWidget* parent = EditPanel ? EditPanel->parentWidget() : nullptr;
    if (parent != HandleParent) {
        // A new overlay (the program started again): the old handles go, if not gone with it.
        const std::vector<TSizeHandle*> old = Handles;
        for (TSizeHandle* h : old)
            delete h;
        Handles.clear();
        HandleParent = parent;
        // Eight handles, clockwise from the top left corner, each created hidden; with no parent
        // the list stays empty.
        if (parent)
            for (int edges : {eLeft | eTop, int(eTop), eRight | eTop, int(eRight), eRight | eBottom,
                              int(eBottom), eLeft | eBottom, int(eLeft)})
                Handles.push_back(new TSizeHandle(parent, edges));
    }
    return Handles;
}

void PlaceSizeHandles() {
    // Makes sure the handles exist on the current overlay before they are placed.
    SizeHandles();
    TEditComp* m = Marked();
    // The handles hide when no single instrument is marked or when its mark frame is missing or
    // hidden.
    if (!m || !MarkFrames[1] || MarkFrames[1]->isHidden()) {
        for (TSizeHandle* h : Handles)
            h->hide();
        return;
    }
    PlaceAround(m->geometry());
}
