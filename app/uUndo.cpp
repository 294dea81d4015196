/*
 * Connects the project's THistory to the main window: two actions with shortcuts and icons drawn
 * in code, two buttons on the edit page's strip, and entries in the sheet's two pop-up menus.
 * InstallUndo first sets the history's BeforeApply and AfterApply hooks. When the main form and
 * the run sheet exist, it then creates the controls and connects Refresh to history changes, page
 * changes and the terminal's status. Steps run only on the edit or interface page, with no text
 * field focused and no open connection. After a step, Restack puts the touched widgets back in
 * stacking order and marks them.
 */
#include "app/uUndo.h"

#include "app/uEditMode.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "core/uTerminal.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"
#include "ports/uPorts.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uHistory.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// Module state shared by Refresh, UndoControls and InstallUndo.
TUndoControls Controls;
// Guarded pointer to the undo action: it becomes null once the action is deleted, and Refresh and
// UndoControls check it.
QPointer<QAction> UndoGuard;

// A curved arrow pointing left (undo) or, mirrored, right (redo).
QIcon ArrowIcon(bool Back) {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // For redo the painter mirrors about x 12 (x becomes 24 - x), so the same path points right.
    if (!Back) p.setTransform(QTransform(-1, 0, 0, 1, 24, 0));
    const QColor ink(30, 80, 160);
    QPainterPath arc;
    arc.moveTo(7, 9);
    arc.cubicTo(14, 9, 20, 10, 20, 15);
    arc.cubicTo(20, 19, 16, 20, 12, 20);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // Arrowhead at the arc's left end.
    p.drawPolygon(QPolygonF({QPointF(2, 9), QPointF(9, 3), QPointF(9, 15)}));
    return QIcon(pm);
}

// A text field takes Ctrl+Z itself.
bool TextFieldFocused() {
    const QWidget* f = QApplication::focusWidget();
    // Step does nothing while one of these widgets has the focus.
    return qobject_cast<const QLineEdit*>(f) || qobject_cast<const QAbstractSpinBox*>(f) ||
           qobject_cast<const QTextEdit*>(f) || qobject_cast<const QPlainTextEdit*>(f);
}

bool OnHistoryPage() {
    if (!MainForm) return false;
    const QWidget* page = MainForm->Notebook1->currentWidget();
    // Only the edit and interface pages take history steps.
    return page == MainForm->PageEdit || page == MainForm->PageInterface;
}

void Refresh() {
    // There is nothing to update before InstallUndo has created the actions, or after they are
    // gone.
    if (!UndoGuard) return;
    THistory& h = THistory::Instance();
    // Ports are put back by making them anew: never while they are open (the interface page
    // stays connected).
    const bool here = OnHistoryPage() && !(Terminal && Terminal->Connected);
    Controls.Undo->setEnabled(here && h.CanUndo());
    Controls.Redo->setEnabled(here && h.CanRedo());
    // The texts carry the step's name even while the action is disabled, and the tooltips below
    // reuse them.
    Controls.Undo->setText(h.CanUndo() ? QStringLiteral("Rückgängig: ") + h.UndoName()
                                       : QStringLiteral("Rückgängig"));
    Controls.Redo->setText(h.CanRedo() ? QStringLiteral("Wiederholen: ") + h.RedoName()
                                       : QStringLiteral("Wiederholen"));
    Controls.Undo->setToolTip(Controls.Undo->text() + QStringLiteral(" (Strg+Z)"));
    Controls.Redo->setToolTip(Controls.Redo->text() + QStringLiteral(" (Strg+Y)"));
}

void Step(bool Back) {
    // The same page and connection conditions as Refresh, plus the focus check, are tested again
    // when the step is asked for.
    if (!OnHistoryPage() || TextFieldFocused() || (Terminal && Terminal->Connected)) return;
    if (Back)
        THistory::Instance().Undo();
    else
        THistory::Instance().Redo();
}

// The widgets of the instruments a step made or moved go where the stacking order has them,
// their images with them; the instruments are marked, so the user sees what came back.
void Restack(const std::vector<TElementInput*>& Touched) {
    // The port boxes follow the port list, where a port made anew took its old place.
    if (InterfaceSheet) {
        // A box's place is its port's index in the port list; a box whose port is not found gets
        // the list's size and sorts last.
        const auto& ports = TMXPort::PortList();
        const auto place = [&ports](const TPortBox* B) {
            return std::find(ports.begin(), ports.end(), B->Port) - ports.begin();
        };
        // The stable sort keeps the current order among boxes with equal places.
        std::stable_sort(
            BoxList.begin(), BoxList.end(),
            [&place](const TPortBox* A, const TPortBox* B) { return place(A) < place(B); });
        InterfaceSheet->ArrangeBoxes();
    }
    const auto widget = [](TElementInput* E) { return dynamic_cast<TMXElement*>(E); };
    for (TElementInput* t : Touched) {
        TMXElement* w = widget(t);
        if (!w) continue;
        const auto& items = ElementList.Items;
        // Finds the first later entry in ElementList that has no SubInput and is a TMXElement, and
        // stacks t directly under it. If t is not in the list, or nothing qualifies, t goes to the
        // top.
        auto at = std::find(items.begin(), items.end(), t);
        TMXElement* above = nullptr;
        for (auto it = at == items.end() ? at : std::next(at); it != items.end() && !above; ++it)
            if (!(*it)->SubInput) above = widget(*it);
        if (above) {
            w->stackUnder(above);
            // The edit images follow the same order, but only when both exist.
            if (w->EditImage && above->EditImage) w->EditImage->stackUnder(above->EditImage);
        } else {
            w->raise();
            if (w->EditImage) w->EditImage->raise();
        }
    }
    if (!EditPanel) return;
    // Keeps the panel above the restacked widgets.
    EditPanel->StayOnTop();
    if (!EditPanel->Active) return;
    for (TElementInput* t : Touched)
        if (TMXElement* w = widget(t))
            if (auto* m = dynamic_cast<TEditComp*>(w->EditImage)) EditPanel->Mark(m);
    EditPanel->UpdateMarks();
}

QToolButton* StripButton(QAction* Action, int X) {
    auto* b = new QToolButton(MainForm->PageEdit);
    b->setDefaultAction(Action);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setGeometry(X, 24, 34, 34);
    return b;
}

} // namespace

const TUndoControls& UndoControls() {
    // Once the actions are gone, the stale pointers are reset, so callers see nulls.
    if (!UndoGuard) Controls = {};
    return Controls;
}

void InstallUndo() {
    THistory& h = THistory::Instance();
    h.StartFresh();
    h.BeforeApply = [] {
        // A value still being typed in the panel is committed first, as a step of its own.
        HidePage();
        // All marks go before a step; Restack marks the touched instruments after it.
        if (EditPanel) EditPanel->UnmarkAll();
    };
    h.AfterApply = &Restack;
    // The history hooks are set even without the main form, so steps still restack; only the
    // controls need both forms.
    if (!MainForm || !RunSheet) return;

    Controls.Undo = new QAction(ArrowIcon(true), QStringLiteral("Rückgängig"), MainForm);
    Controls.Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Controls.Redo = new QAction(ArrowIcon(false), QStringLiteral("Wiederholen"), MainForm);
    Controls.Redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* a : {Controls.Undo, Controls.Redo}) {
        // Window context makes the shortcuts work anywhere in the main window; Step then applies
        // the page and focus checks.
        a->setShortcutContext(Qt::WindowShortcut);
        MainForm->addAction(a);
    }
    UndoGuard = Controls.Undo;
    QObject::connect(Controls.Undo, &QAction::triggered, [] { Step(true); });
    QObject::connect(Controls.Redo, &QAction::triggered, [] { Step(false); });

    // On the edit page's strip, right of its last group.
    auto* heading = new QLabel(QStringLiteral("Verlauf"), MainForm->PageEdit);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(12);
    heading->setFont(font);
    QPalette pal = heading->palette();
    pal.setColor(QPalette::WindowText, QColor(104, 104, 104)); // as the strip's other headings
    heading->setPalette(pal);
    // Fixed place on the strip, right above the buttons at 850 and 888, which are 34 pixels wide
    // and 38 apart.
    heading->move(848, 1);
    heading->adjustSize();
    Controls.UndoButton = StripButton(Controls.Undo, 850);
    Controls.RedoButton = StripButton(Controls.Redo, 888);

    // The sheet's pop-up menus end with the same two entries.
    for (QMenu* m : {RunSheet->PopupMenu1, RunSheet->PopupMenu2}) {
        m->addSeparator();
        m->addAction(Controls.Undo);
        m->addAction(Controls.Redo);
    }
    // Controls.Undo is the context object, so these connections end when the action is deleted.
    QObject::connect(&h, &THistory::Changed, Controls.Undo, &Refresh);
    QObject::connect(MainForm->Notebook1, &QStackedWidget::currentChanged, Controls.Undo, &Refresh);
    if (Terminal)
        QObject::connect(Terminal, &TTerminal::PageStatusChanged, Controls.Undo, &Refresh);
    // Sets the initial enabled states and texts at once, without waiting for the first change.
    Refresh();
}
