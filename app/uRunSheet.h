#pragma once
// The run sheet: the sheet on which the instruments live. Its scroll box is the parent of every
// instrument; in the edit page the edit overlay (uEditMode) covers it.

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <set>

class QKeyEvent;

// A scroll box whose client area grows with the instruments on it, like a form's scroll box:
// instruments, the edit overlay and the selection frames are children of Client().
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* Parent);

    // The area the children live on (instrument coordinates).
    QWidget* Client() const { return ClientArea; }

    void SetColor(const QColor& C);
    QColor Color() const;

    // Sets the client size: the viewport, grown to hold every shown instrument.
    void UpdateClientSize();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Each shown instrument claims the rectangle from the client's origin to its bottom-right
    // corner. The claims and their sorted edges are kept up to date from the instruments'
    // events, so a move or resize costs O(log n) instead of a scan of every child (a project
    // load moves and sizes every instrument).
    void UpdateClaim(QObject* Child);
    void DropClaim(QObject* Child);

    QWidget* ClientArea;
    QHash<QObject*, QRect> Claims;
    std::multiset<int> Lefts, Tops, Rights, Bottoms;
};

class TRunSheet : public QWidget {
    Q_OBJECT
public:
    explicit TRunSheet(QWidget* Owner);
    ~TRunSheet() override;

    TScrollBox* ScrollBox1;
    QMenu* PopupMenu1;
    QAction* MenuItem_ToFront;
    QAction* MenuItem_ToBack;
    QAction* MenuItem_Line1;
    QAction* MenuItem_Copy;
    QAction* MenuItem_Paste;
    QMenu* PopupMenu2;
    QAction* MenuItem_Paste1;

    // Key preview: the sheet sees key presses before the focused control does.
    void SetKeyPreview(bool On);
    bool KeyPreview() const { return Preview; }

    // Every key press while key preview is on; true swallows the key.
    bool FormKeyDown(QKeyEvent* Event);

    void MenuItem_ToFrontClick();
    void MenuItem_ToBackClick();
    void MenuItem_CopyClick();
    void MenuItem_PasteClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool Preview = false;
    // Where the last key press was seen (see eventFilter).
    const QEvent* LastKeyEvent = nullptr;
    QPointer<QWidget> LastReceiver;
};

extern TRunSheet* RunSheet;

// Shows W (the run sheet, its scroll box or the edit overlay) with everything on it, repainted
// as one. Qt asks for a repaint of every widget that appears and, when it paints, compares each
// such widget with every sibling above it: showing thousands of instruments one request each
// costs the square of their number. The requests of widgets off screen are dropped; they are
// painted when they are scrolled into view.
void ShowAsOne(QWidget* W);
// How many repaint requests of appearing widgets ShowAsOne has dropped so far (tests).
int DroppedShowRepaints();
