#pragma once
// Resizing with the mouse on the edit page: the one marked instrument shows eight handles, at its
// corners and edge centres. Dragging one moves the edges it sits on, on the 10-pixel grid the
// arrow keys use (Alt held: freely), within the bounds the property panel allows; the instrument
// takes its new bounds when the button is let go, as one undo step.

#include <QRect>
#include <QWidget>

#include <vector>

// Which edges a handle moves.
enum TEdge : int { eLeft = 1, eTop = 2, eRight = 4, eBottom = 8 };

class TSizeHandle : public QWidget {
public:
    static constexpr int Side = 7;
    TSizeHandle(QWidget* Parent, int Edges);
    // Leaves the list of handles (the overlay it sits on may go first, taking it along).
    ~TSizeHandle() override;
    const int Edges;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool Dragging = false;
    QRect Start;
    QPoint PressedAt;
};

// The bounds Start takes when the handle on Edges is dragged by Delta: moved edges snap to the
// grid unless Free; width and height stay within the panel's bounds (at least 1), the opposite
// edges stay where they are.
QRect ResizedBounds(const QRect& Start, int Edges, const QPoint& Delta, bool Free);

// The handles follow the marks: around the one marked instrument while the edit page is active
// and its frame shows, else hidden.
void PlaceSizeHandles();
// The eight handles (created with the first call), for tests.
const std::vector<TSizeHandle*>& SizeHandles();
