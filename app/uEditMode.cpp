#include "app/uEditMode.h"

#include "app/uArrange.h"
#include "app/uCopyPaste.h"
#include "app/uRunSheet.h"
#include "app/uSizeHandles.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

TEditPanel* EditPanel = nullptr;
std::vector<TEditComp*> EditComponentsList;
int QtyMarked = 0;
std::array<TEditComp*, TEditPanel::MaxMarked + 1> MarkedComps{};
std::array<TMarkFrame*, TEditPanel::MaxMarked + 1> MarkFrames{};
bool LeftDown = false, RightDown = false;
int LastX = 0, LastY = 0, DeltaX = 0, DeltaY = 0;
bool Moved = false;
// The drag of the marked instruments: where the press was and where the pressed one stood, so
// that it lands on the grid however the mouse moved.
QPoint DragPress, DragOrigin;
QPointer<TEditComp> DragComp;
TEditComp* PopupTarget = nullptr;

namespace {
constexpr int FrameGap = 2;  // the frame lies this far outside the image
constexpr int FrameRing = 2; // and is this wide
const QColor FrameColor(90, 196, 207);

bool InElementList(TMXElement* E) {
    return E && ElementList.Contains(static_cast<TElementInput*>(E));
}

// An instrument that fills its whole rectangle with an opaque background yields an opaque
// picture. Its image then hides the images below it, so Qt neither paints those nor asks for
// their pictures.
bool PaintsOpaque(const QWidget* W) {
    return W->autoFillBackground() && W->palette().brush(W->backgroundRole()).isOpaque() &&
           W->mask().isEmpty() && !W->testAttribute(Qt::WA_TranslucentBackground);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Selection frame
// ---------------------------------------------------------------------------------------------

TMarkFrame::TMarkFrame(QWidget* Parent) : QWidget(Parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, FrameColor);
    setPalette(p);
}

void TMarkFrame::PlaceAround(const QWidget* Image) {
    const QRect r = Image->geometry().adjusted(-FrameGap, -FrameGap, FrameGap, FrameGap);
    setGeometry(r);
    const QRect outer(0, 0, r.width(), r.height());
    setMask(QRegion(outer).subtracted(
        QRegion(outer.adjusted(FrameRing, FrameRing, -FrameRing, -FrameRing))));
    raise();
}

// ---------------------------------------------------------------------------------------------
// Edit panel
// ---------------------------------------------------------------------------------------------

TEditPanel::TEditPanel(TScrollBox* ABox) : QFrame(ABox->Client()), Box(ABox) {
    Active = false;
    setFrameShape(QFrame::NoFrame);
    hide();
    setGeometry(0, 0, Box->Client()->width(), Box->Client()->height());
}

TEditPanel::~TEditPanel() {
    if (EditPanel == this) EditPanel = nullptr;
}

void TEditPanel::Init() {
    setParent(Box->Client());
    hide();
    // Fill the scroll box's client area, also when it grows.
    Box->Client()->installEventFilter(this);
    setGeometry(0, 0, Box->Client()->width(), Box->Client()->height());
    // The overlay takes the scroll box's colour.
    setAutoFillBackground(true);
    if (RunSheet) RunSheet->SetKeyPreview(true);
    Active = false;
    EditComponentsList.clear();
    QtyMarked = 0;
}

bool TEditPanel::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Box->Client() && Event->type() == QEvent::Resize)
        setGeometry(0, 0, Box->Client()->width(), Box->Client()->height());
    return false;
}

void TEditPanel::SetActive(bool On) {
    if (On == Active) return;
    Active = On;
    if (On) {
        // With an image per instrument.
        ShowAsOne(this);
        BringToFront();
    } else {
        hide();
        UnmarkAll();
    }
}

void TEditPanel::RefreshImages() {
    // Drawing an instrument walks the whole window in Qt, so with many instruments only the
    // images the user sees are drawn now (FlushImages, paint). The overlay is repainted as a
    // whole: Qt compares every widget it is asked to repaint with each sibling above it, so a
    // request per image would cost the square of their number.
    for (TEditComp* m : EditComponentsList)
        m->RequestImage(false);
    update();
    ScheduleImages();
}

void TEditPanel::ScheduleImages() {
    if (FlushPending) return;
    FlushPending = true;
    QTimer::singleShot(0, this, [this] { FlushImages(); });
}

void TEditPanel::FlushImages() {
    FlushPending = false;
    // From the top-most image down: what is still open of the visible overlay after the opaque
    // images above.
    QRegion open = visibleRegion();
    const QObjectList layers = children();
    for (auto it = layers.crbegin(); it != layers.crend() && !open.isEmpty(); ++it) {
        auto* m = dynamic_cast<TEditComp*>(*it);
        if (!m || m->isHidden()) continue;
        const QRect g = m->geometry();
        if (!open.intersects(g)) continue;
        if (m->Stale) m->UpdateImage();
        if (m->testAttribute(Qt::WA_OpaquePaintEvent)) open -= g;
    }
}

QPoint TEditPanel::ToBox(const QPoint& GlobalPos) const {
    return Box->Client()->mapFromGlobal(GlobalPos);
}

void TEditPanel::BringToFront() {
    RaiseOwed = false;
    raise();
    for (int i = 1; i <= QtyMarked; ++i)
        MarkFrames[i]->raise();
    PlaceSizeHandles();
}

void TEditPanel::StayOnTop() {
    if (isVisible())
        BringToFront();
    else
        RaiseOwed = true;
}

void TEditPanel::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    if (RaiseOwed) BringToFront();
}

void TEditPanel::DropAllImages() {
    UnmarkAll();
    PopupTarget = nullptr;
    std::vector<TEditComp*> images;
    images.swap(EditComponentsList);
    for (TEditComp* m : images)
        delete m;
}

void TEditPanel::Mark(TEditComp* Image) {
    if (!Image || QtyMarked == MaxMarked) return;
    for (int i = 1; i <= QtyMarked; ++i)
        if (MarkedComps[i] == Image) return;
    ++QtyMarked;
    MarkedComps[QtyMarked] = Image;
    auto* f = new TMarkFrame(Box->Client());
    f->PlaceAround(Image);
    f->show();
    MarkFrames[QtyMarked] = f;
    PlaceSizeHandles();
}

void TEditPanel::UnmarkAll() {
    for (int i = 1; i <= QtyMarked; ++i) {
        delete MarkFrames[i];
        MarkFrames[i] = nullptr;
        MarkedComps[i] = nullptr;
    }
    QtyMarked = 0;
    PlaceSizeHandles();
}

void TEditPanel::UpdateMarks() {
    for (int i = 1; i <= QtyMarked; ++i) {
        MarkFrames[i]->PlaceAround(MarkedComps[i]);
        MarkFrames[i]->show();
    }
    PlaceSizeHandles();
}

void TEditPanel::Forget(TEditComp* Image) {
    if (PopupTarget == Image) PopupTarget = nullptr;
    for (int i = 1; i <= QtyMarked; ++i) {
        if (MarkedComps[i] != Image) continue;
        delete MarkFrames[i];
        for (int j = i; j < QtyMarked; ++j) {
            MarkedComps[j] = MarkedComps[j + 1];
            MarkFrames[j] = MarkFrames[j + 1];
        }
        MarkedComps[QtyMarked] = nullptr;
        MarkFrames[QtyMarked] = nullptr;
        --QtyMarked;
        PlaceSizeHandles();
        return;
    }
}

void TEditPanel::DeleteMarkedElements() {
    if (QtyMarked == 0) return;
    HidePage();
    // Take the marks first: destroying an instrument frees its image, which would unmark it.
    std::vector<QPointer<TMXElement>> doomed;
    for (int i = 1; i <= QtyMarked; ++i)
        doomed.emplace_back(MarkedComps[i]->Element);
    UnmarkAll();
    for (const QPointer<TMXElement>& e : doomed)
        delete e.data();
}

void TEditPanel::ToFront() {
    if (!PopupTarget || !PopupTarget->Element) return;
    TMXElement* e = PopupTarget->Element;
    e->raise();
    PopupTarget->raise();
    MoveElementToEnd(e);
    BringToFront();
}

void TEditPanel::ToBack() {
    if (!PopupTarget || !PopupTarget->Element) return;
    TMXElement* e = PopupTarget->Element;
    e->lower();
    PopupTarget->lower();
    MoveElementToStart(e);
    BringToFront();
}

void TEditPanel::CopyMarked() {
    // Only the first marked instrument is copied.
    if (QtyMarked == 0 || !InElementList(MarkedComps[1]->Element)) return;
    if (CopyPaste) CopyPaste->Copy(MarkedComps[1]->Element.data());
}

void TEditPanel::CopyTarget() {
    if (!PopupTarget || !InElementList(PopupTarget->Element)) return;
    if (CopyPaste) CopyPaste->Copy(PopupTarget->Element.data());
}

bool TEditPanel::OnSheet(const QPoint& GlobalPos) const {
    QWidget* w = QApplication::widgetAt(GlobalPos);
    return w && (w == Box->viewport() || Box->viewport()->isAncestorOf(w));
}

void TEditPanel::Paste() {
    const QPoint mouse = QCursor::pos();
    PasteAt(OnSheet(mouse) ? std::optional<QPoint>(ToBox(mouse)) : std::nullopt);
}

void TEditPanel::PasteAtPopup() {
    PasteAt(ToBox(PopupPos));
}

void TEditPanel::PasteAt(std::optional<QPoint> SheetPos) {
    if (!CopyPaste) return;
    bool ok = false;
    TElementInput* source = CopyPaste->Paste(ok);
    // A reference to an instrument that is gone (or was never ours) pastes nothing, silently.
    if (!ok || !source || !ElementList.Contains(source)) return;
    auto* from = dynamic_cast<TMXElement*>(source);
    auto* copy = dynamic_cast<TMXElement*>(source->Clone());
    if (!from || !copy) return;
    // A copy exactly on its source (or on an earlier copy) would look as if nothing happened.
    QPoint p;
    if (SheetPos) {
        p = *SheetPos;
    } else {
        const auto taken = [copy](const QPoint& At) {
            for (TElementInput* i : ElementList.Items) {
                auto* e = dynamic_cast<TMXElement*>(i);
                if (e && e != copy && !i->SubInput && e->pos() == At) return true;
            }
            return false;
        };
        p = from->pos() + QPoint(GridStep, GridStep);
        while (taken(p))
            p += QPoint(GridStep, GridStep);
    }
    copy->SetUpdating(true);
    copy->SetLeft(p.x());
    copy->SetTop(p.y());
    copy->SetUpdating(false);
    // Marked, so the user sees where it went and can move it with the arrow keys at once.
    HidePage();
    UnmarkAll();
    if (auto* m = dynamic_cast<TEditComp*>(copy->EditImage)) Mark(m);
}

void TEditPanel::MoveToImage(TEditComp* Image) {
    if (!Image->Element) return;
    // SetLeft refreshes the image from the instrument, so take both coordinates first.
    const QPoint p = Image->pos();
    Image->Element->SetLeft(p.x());
    Image->Element->SetTop(p.y());
}

void TEditPanel::mousePressEvent(QMouseEvent* e) {
    BkgroundMouseDown(e->button());
}

void TEditPanel::mouseReleaseEvent(QMouseEvent* e) {
    BkgroundMouseUp(e->button(), e->globalPosition().toPoint());
}

void TEditPanel::mouseMoveEvent(QMouseEvent* e) {
    EditMouseMove(e->globalPosition().toPoint());
}

void TEditPanel::BkgroundMouseDown(Qt::MouseButton) {
    if (!Active) return;
    UnmarkAll();
    HidePage();
}

void TEditPanel::BkgroundMouseUp(Qt::MouseButton Button, const QPoint& GlobalPos) {
    if (Button != Qt::RightButton || !RunSheet) return;
    PopupPos = GlobalPos;
    RunSheet->PopupMenu2->popup(GlobalPos);
}

void TEditPanel::EditMouseDown(TEditComp* Image, Qt::MouseButton Button,
                               Qt::KeyboardModifiers Shift, const QPoint& GlobalPos) {
    if (!Active) return;
    Box->setFocus(Qt::MouseFocusReason);
    if (!(Shift & Qt::ControlModifier)) UnmarkAll();
    Mark(Image);
    if (Button == Qt::LeftButton) LeftDown = true;
    if (Button == Qt::RightButton) RightDown = true;
    const QPoint p = ToBox(GlobalPos);
    LastX = p.x();
    LastY = p.y();
    Moved = false;
    DragPress = p;
    DragOrigin = Image->pos();
    DragComp = Image;
}

void TEditPanel::EditMouseMove(const QPoint& GlobalPos, Qt::KeyboardModifiers Mods) {
    if (QtyMarked == 0) return;
    if (!LeftDown && !RightDown) return;
    const QPoint p = ToBox(GlobalPos);
    DeltaX = p.x() - LastX;
    DeltaY = p.y() - LastY;
    if (std::abs(DeltaX) >= DeadZone || std::abs(DeltaY) >= DeadZone) {
        Moved = true;
        HidePage();
    }
    if (LeftDown && Moved) {
        LastX = p.x();
        LastY = p.y();
        // With "Am Raster einrasten" the pressed instrument lands on the grid (Alt: where the
        // mouse puts it); the others keep their distance to it.
        if (DragComp && SnapDrag() && !(Mods & Qt::AltModifier)) {
            QPoint to = DragOrigin + (p - DragPress);
            to = QPoint(SnapToGrid(to.x()), SnapToGrid(to.y()));
            DeltaX = to.x() - DragComp->x();
            DeltaY = to.y() - DragComp->y();
        }
        for (int i = 1; i <= QtyMarked; ++i) {
            MarkedComps[i]->move(MarkedComps[i]->pos() + QPoint(DeltaX, DeltaY));
            MarkFrames[i]->hide();
        }
        PlaceSizeHandles();
    }
}

void TEditPanel::EditMouseUp(TEditComp* Image, const QPoint& GlobalPos) {
    UpdateMarks();
    if (LeftDown) {
        if (Moved) {
            for (int i = 1; i <= QtyMarked; ++i) {
                TEditComp* m = MarkedComps[i];
                if (!m->Element) continue;
                m->Element->SetUpdating(true);
                m->Element->SetLeft(m->x());
                m->Element->SetTop(m->y());
                m->Element->SetUpdating(false);
            }
        } else if (QtyMarked == 1 && Image->Element) {
            ShowPage(Image->Element);
        } else {
            HidePage();
        }
    } else if (RightDown && !Moved) {
        HidePage();
        PopupTarget = Image;
        PopupPos = GlobalPos;
        if (RunSheet) RunSheet->PopupMenu1->popup(GlobalPos);
    }
    LeftDown = false;
    RightDown = false;
}

bool TEditPanel::EditKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    if (!Active) return false;
    const bool ctrl = Shift & Qt::ControlModifier;
    if (ctrl && Key == Qt::Key_V) {
        Paste();
        return true;
    }
    // The keyboard's way round the sheet: Tab walks, Escape lets go, Enter opens the panel,
    // Shift+arrow keys resize.
    if (Key == Qt::Key_Tab || Key == Qt::Key_Backtab)
        return WalkMarks(Key == Qt::Key_Tab && !(Shift & Qt::ShiftModifier));
    if (QtyMarked == 0) return false;
    if (Key == Qt::Key_Escape) {
        HidePage();
        UnmarkAll();
        return true;
    }
    if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && QtyMarked == 1) {
        if (MarkedComps[1]->Element) ShowPage(MarkedComps[1]->Element);
        return true;
    }
    if ((Shift & Qt::ShiftModifier) &&
        (Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Up || Key == Qt::Key_Down)) {
        ResizeMarked(Key);
        return true;
    }
    if (ctrl && Key == Qt::Key_C) CopyMarked();
    bool arrow = true;
    for (int i = 1; i <= QtyMarked; ++i) {
        TEditComp* m = MarkedComps[i];
        // Integer division truncates toward zero, as the grid rule wants.
        switch (Key) {
        case Qt::Key_Left:
            m->move(((m->x() - 1) / GridStep) * GridStep, m->y());
            break;
        case Qt::Key_Right:
            m->move((m->x() / GridStep) * GridStep + GridStep, m->y());
            break;
        case Qt::Key_Up:
            m->move(m->x(), ((m->y() - 1) / GridStep) * GridStep);
            break;
        case Qt::Key_Down:
            m->move(m->x(), (m->y() / GridStep) * GridStep + GridStep);
            break;
        default:
            arrow = false;
        }
        if (!arrow) break;
    }
    if (arrow) {
        UpdateMarks();
        for (int i = 1; i <= QtyMarked; ++i)
            MoveToImage(MarkedComps[i]);
        // The panel of the one marked instrument shows where it is now.
        ReloadPage();
    }
    if (Key == Qt::Key_Delete) DeleteMarkedElements();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Edit image
// ---------------------------------------------------------------------------------------------

TEditComp::TEditComp(TMXElement* AElement) : QWidget(EditPanel), Element(AElement) {
    EditComponentsList.push_back(this);
    show();
    if (EditPanel) EditPanel->StayOnTop();
    RequestImage();
}

TEditComp::~TEditComp() {
    if (EditPanel) EditPanel->Forget(this);
    // From the end, where a project being cleared takes its images from.
    if (auto it = std::find(EditComponentsList.rbegin(), EditComponentsList.rend(), this);
        it != EditComponentsList.rend())
        EditComponentsList.erase(std::next(it).base());
    // The overlay may go first at program end; the instrument must not free us twice.
    if (Element && Element->EditImage == this) Element->EditImage = nullptr;
}

void TEditComp::TakeBounds() {
    setGeometry(Element->geometry());
    const bool opaque = PaintsOpaque(Element);
    if (testAttribute(Qt::WA_OpaquePaintEvent) != opaque)
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

QRect TEditComp::ShownPart() const {
    if (!isVisible()) return {};
    // Clipped by every ancestor up to the window, the scroll box's view among them.
    QRect r = rect();
    QPoint offset;
    for (const QWidget* w = this; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        r &= w->parentWidget()->rect().translated(-offset);
    }
    return r;
}

void TEditComp::TakePicture(const QRect& Part) {
    PictureRect = Part;
    Picture = Part.isEmpty() ? QPixmap() : Element->Snapshot(Part);
    // Nothing of it is on screen: the picture is taken when it is painted.
    Stale = Part.isEmpty();
}

void TEditComp::UpdateImage() {
    if (!Element) return;
    TakeBounds();
    TakePicture(ShownPart());
    update();
}

void TEditComp::RequestImage(bool Repaint) {
    if (!Element) return;
    TakeBounds();
    Stale = true;
    if (Repaint) update();
    if (EditPanel) EditPanel->ScheduleImages();
}

void TEditComp::paintEvent(QPaintEvent* e) {
    // Scrolling or a resized view shows another part: the picture follows what is shown. On
    // screen Qt asks only for shown pixels; a grab into a pixmap may ask for more, and gets it.
    const QRect shown = ShownPart();
    const QRect need = shown | (e->rect() & rect());
    if (Element && (Stale || PictureRect != need)) TakePicture(need);
    QPainter p(this);
    // An opaque image must cover every pixel: an instrument resized behind our back leaves a
    // picture of the old size.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        const QRegion rest = QRegion(e->rect()) - QRect(PictureRect.topLeft(), Picture.size());
        for (const QRect& r : rest)
            p.fillRect(r, palette().window());
    }
    p.drawPixmap(PictureRect.topLeft(), Picture);
}

void TEditComp::mousePressEvent(QMouseEvent* e) {
    if (EditPanel)
        EditPanel->EditMouseDown(this, e->button(), e->modifiers(), e->globalPosition().toPoint());
}

void TEditComp::mouseMoveEvent(QMouseEvent* e) {
    if (EditPanel) EditPanel->EditMouseMove(e->globalPosition().toPoint(), e->modifiers());
}

void TEditComp::mouseReleaseEvent(QMouseEvent* e) {
    if (EditPanel) EditPanel->EditMouseUp(this, e->globalPosition().toPoint());
}

// ---------------------------------------------------------------------------------------------

void CreateEditPanel(TScrollBox* Box) {
    EditPanel = new TEditPanel(Box);
    EditPanel->Init();
    EditHooks().CreateImage = [](TMXElement* e) -> QWidget* { return new TEditComp(e); };
    EditHooks().UpdateImage = [](TMXElement* e) {
        if (auto* m = dynamic_cast<TEditComp*>(e->EditImage)) m->RequestImage();
    };
    EditHooks().UpdateMarks = [] {
        if (EditPanel) EditPanel->UpdateMarks();
    };
}
