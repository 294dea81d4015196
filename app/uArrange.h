#pragma once
// Laying out several instruments at once on the edit page ("Ausrichten" in the instrument's menu)
// and the keyboard's way round the sheet: Tab walks the instruments, Shift+arrow keys resize.

#include <QRect>

#include <vector>

class QMenu;

enum class TArrange {
    Left,
    Right,
    Top,
    Bottom,
    CentresAcross, // centres on one horizontal line
    CentresDown,   // centres on one vertical line
    SameWidth,
    SameHeight,
    SpreadAcross, // equal gaps from left to right
    SpreadDown,   // equal gaps from top to bottom
};

struct TArrangeEntry {
    TArrange Kind;
    const char* Caption; // UTF-8
    int Fewest;          // marked instruments the entry needs
};
const std::vector<TArrangeEntry>& ArrangeEntries();

// The bounds Boxes take. Edges and centres go to the outermost box (the centre of all of them);
// sizes come from the first box, the one marked first; a spread keeps the outer two in place
// and moves the others between them, in their order along the line, to equal gaps.
std::vector<QRect> ArrangeBoxes(TArrange Kind, const std::vector<QRect>& Boxes);

// Applies Kind to the marked instruments of the edit page.
void ArrangeMarked(TArrange Kind);
// The "Ausrichten" sub-menu, its entries enabled by how many instruments are marked.
void AddArrangeMenu(QMenu* Menu);

// "Am Raster einrasten" (the sheet's menu): a drag of instruments puts the pressed one on the
// grid the arrow keys use, Alt held moves freely. A program preference, off unless the user
// turns it on, so a drag lands where the mouse puts it as it always has.
bool SnapDrag();
void SetSnapDrag(bool On);
// The entry, in the instrument's menu after "Ausrichten" and in the sheet's after "Einfügen".
void AddSnapEntry(QMenu* Instrument, QMenu* Sheet);

// Tab and Shift+Tab: marks the next (or previous) instrument in stacking order, alone, and
// shows it; false when the sheet has none.
bool WalkMarks(bool Forward);
// Shift+arrow key: the marked instruments one grid step wider or narrower (left, right),
// higher or lower (up, down), on the grid as the arrow keys move.
void ResizeMarked(int Key);
