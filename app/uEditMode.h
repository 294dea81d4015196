#pragma once
// Edit mode: the overlay that covers the run sheet's scroll box in the edit page, with one edit
// image per instrument, the marks and their selection frames.

#include <QFrame>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

class TMXElement;
class TScrollBox;
class TEditComp;

// The frame around a marked image: a ring 2 pixels wide, 2 pixels outside the image, whose
// inside is not part of the widget, so the image below stays visible and clickable.
class TMarkFrame : public QWidget {
public:
    explicit TMarkFrame(QWidget* Parent);
    // Places the frame around Image and cuts it to the ring again.
    void PlaceAround(const QWidget* Image);
};

class TEditPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int MaxMarked = 100;
    static constexpr int DeadZone = 5;
    static constexpr int GridStep = 10;
    // The nearest multiple of GridStep: where a drag or a handle puts an edge.
    static int SnapToGrid(int V) { return int(std::lround(double(V) / GridStep)) * GridStep; }

    explicit TEditPanel(TScrollBox* Box);
    ~TEditPanel() override;
    void Init();

    void SetActive(bool On);
    // Every image takes its instrument's bounds at once and its picture before it is next seen.
    void RefreshImages();
    // Repaints at once every image whose picture is out of date and that the user can see now
    // (also run from the event loop). An image that is covered, scrolled away or on a hidden
    // overlay takes its picture when it is painted.
    void FlushImages();

    void Mark(TEditComp* Image);
    void UnmarkAll();
    void UpdateMarks();
    void DeleteMarkedElements();
    void ToFront();
    void ToBack();
    void CopyMarked();
    void CopyTarget();
    // Ctrl+V: the copy lands at the mouse when the mouse is over the sheet, else one grid step
    // right and below its source (further while an instrument lies exactly there).
    void Paste();
    // "Einfügen" of a pop-up menu: the copy lands where the menu was opened.
    void PasteAtPopup();
    // Pastes with the copy's top left at SheetPos (scroll box client coordinates), or beside its
    // source without one. The copy is then the only marked instrument.
    void PasteAt(std::optional<QPoint> SheetPos);
    // Whether GlobalPos lies on the visible sheet (not on the property panel or another window).
    bool OnSheet(const QPoint& GlobalPos) const;
    void MoveToImage(TEditComp* Image);

    void BkgroundMouseDown(Qt::MouseButton Button);
    void BkgroundMouseUp(Qt::MouseButton Button, const QPoint& GlobalPos);
    void EditMouseDown(TEditComp* Image, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                       const QPoint& GlobalPos);
    void EditMouseMove(const QPoint& GlobalPos, Qt::KeyboardModifiers Mods = {});
    void EditMouseUp(TEditComp* Image, const QPoint& GlobalPos);
    // Every key press of the run sheet; true when the key is swallowed.
    bool EditKeyDown(int Key, Qt::KeyboardModifiers Shift);

    // The image is going away: drop it from the marks.
    void Forget(TEditComp* Image);
    // The overlay above the instruments, the selection frames above the overlay.
    void BringToFront();
    // An instrument has just been put on the sheet, above the overlay: the overlay goes back on
    // top at once when it can be seen, else when it next appears (a project load adds thousands
    // of instruments to a hidden sheet, and each raise scans the sheet's whole child list).
    void StayOnTop();
    // Frees every edit image at once, first to last, as a cleared project does before its
    // instruments go: each image then leaves the overlay's child list from its front.
    void DropAllImages();

    bool Active = false;
    TScrollBox* Box;
    // Where the last pop-up menu of the sheet was opened (global coordinates).
    QPoint PopupPos;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QPoint ToBox(const QPoint& GlobalPos) const;
    bool RaiseOwed = false;
    friend class TEditComp;
    void ScheduleImages();
    bool FlushPending = false;
};

// The picture of one instrument on the overlay, at the instrument's place and size.
class TEditComp : public QWidget {
public:
    explicit TEditComp(TMXElement* Element);
    ~TEditComp() override;

    // Takes over the instrument's bounds and repaints the picture from it.
    void UpdateImage();
    // Takes over the bounds at once; the picture follows once the event loop runs (or at the
    // next paint), so a burst of setters or a whole project load paints each image once, and
    // only when it is seen. Without Repaint the caller repaints the overlay itself.
    void RequestImage(bool Repaint = true);

    QPointer<TMXElement> Element;
    // The picture of the part of the instrument that is on screen (PictureRect, in the image's
    // coordinates), never of more: an instrument larger than the view costs no more memory than
    // the view.
    QPixmap Picture;
    QRect PictureRect;
    bool Stale = false;
    // The part of the image inside the scroll box's view (and every other ancestor); empty while
    // the overlay is hidden.
    QRect ShownPart() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The instrument's bounds, and whether its picture covers them (see PaintsOpaque).
    void TakeBounds();
    // Paints the picture of Part afresh from the instrument.
    void TakePicture(const QRect& Part);
};

// Edit state of the unit.
extern TEditPanel* EditPanel;
extern std::vector<TEditComp*> EditComponentsList;
extern int QtyMarked;
// 1-based, as the marks are counted: entries 1..QtyMarked are in use.
extern std::array<TEditComp*, TEditPanel::MaxMarked + 1> MarkedComps;
extern std::array<TMarkFrame*, TEditPanel::MaxMarked + 1> MarkFrames;
extern bool LeftDown, RightDown;
extern int LastX, LastY, DeltaX, DeltaY;
extern bool Moved;
extern TEditComp* PopupTarget;

// Creates the edit panel on the run sheet's scroll box, initialises it and lets the instruments
// make and refresh their images through it.
void CreateEditPanel(TScrollBox* Box);
