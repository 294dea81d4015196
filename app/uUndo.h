#pragma once
// Undo and redo in the window: the two actions (Ctrl+Z; Ctrl+Y and Ctrl+Shift+Z) of the edit and
// interface pages, their buttons on the edit page's strip, the entries of the sheet's pop-up
// menus, and what the window does around a step being put back (project/uHistory keeps the
// steps).

class QAction;
class QToolButton;

struct TUndoControls {
    QAction* Undo = nullptr;
    QAction* Redo = nullptr;
    QToolButton* UndoButton = nullptr;
    QToolButton* RedoButton = nullptr;
};

// Builds the controls into the main window and the run sheet and starts a fresh history (once
// both exist, before the start-up project is taken as saved).
void InstallUndo();
// The controls of the window (empty before InstallUndo and after the window went).
const TUndoControls& UndoControls();
