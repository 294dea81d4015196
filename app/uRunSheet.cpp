#include "app/uRunSheet.h"

#include "app/uArrange.h"
#include "app/uEditMode.h"
#include "instruments/parts/uMXControls.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QScrollBar>

TRunSheet* RunSheet = nullptr;

namespace {
int Dropped = 0;

// Drops the repaint requests that Qt posts to every widget in Target that appears off screen,
// until the requests posted before its own end are through.
class TShowRepaintFilter : public QObject {
public:
    explicit TShowRepaintFilter(QWidget* W) : Target(W) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::UpdateLater || !Watched->isWidgetType() || !Target)
            return false;
        auto* w = static_cast<QWidget*>(Watched);
        if (w != Target && !Target->isAncestorOf(w)) return false;
        // What is on screen is painted as Qt asks (an update of Target alone would leave out
        // its opaque children); the rest is painted when it is scrolled into view.
        if (OnScreen(w)) return false;
        ++Dropped;
        return true;
    }

    // Whether any of W lies inside every ancestor up to the window (the scroll box's view).
    static bool OnScreen(const QWidget* W) {
        QRect r = W->rect();
        QPoint offset;
        for (const QWidget* w = W; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
            offset += w->pos();
            r &= w->parentWidget()->rect().translated(-offset);
            if (r.isEmpty()) return false;
        }
        return true;
    }

private:
    QPointer<QWidget> Target;
};

QFont SegoeUI(int Pixels) {
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(Pixels);
    return f;
}
} // namespace

TScrollBox::TScrollBox(QWidget* Parent) : QScrollArea(Parent), ClientArea(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    ClientArea->setAutoFillBackground(true);
    ClientArea->installEventFilter(this);
    setWidget(ClientArea);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

void TScrollBox::SetColor(const QColor& C) {
    for (QWidget* w : {static_cast<QWidget*>(ClientArea), viewport()}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, C);
        w->setPalette(p);
    }
}

QColor TScrollBox::Color() const {
    return ClientArea->palette().color(QPalette::Window);
}

void TScrollBox::UpdateClientSize() {
    QRect r(QPoint(0, 0), viewport()->size());
    // Only instruments claim space: the overlay fills the client and the frames follow the
    // images.
    if (!Claims.isEmpty())
        r = r.united(QRect(QPoint(*Lefts.begin(), *Tops.begin()),
                           QPoint(*Rights.rbegin(), *Bottoms.rbegin())));
    if (ClientArea->size() != r.size()) ClientArea->resize(r.size());
}

void TScrollBox::DropClaim(QObject* Child) {
    const auto it = Claims.constFind(Child);
    if (it == Claims.cend()) return;
    const QRect c = *it;
    Lefts.erase(Lefts.find(c.left()));
    Tops.erase(Tops.find(c.top()));
    Rights.erase(Rights.find(c.right()));
    Bottoms.erase(Bottoms.find(c.bottom()));
    Claims.erase(it);
}

void TScrollBox::UpdateClaim(QObject* Child) {
    // An object on its way out is no instrument any more.
    auto* e = dynamic_cast<TMXElement*>(Child);
    // Uniting with this rectangle grows the client to the instrument's bottom-right corner; an
    // empty one adds nothing. Its edges are kept in the order QRect::united uses them.
    const QRect c =
        e && !e->isHidden() ? QRect(QPoint(0, 0), e->geometry().bottomRight()) : QRect();
    const QRect n = c.normalized();
    const auto it = Claims.constFind(Child);
    // Showing a sheet sends each instrument a move, a resize and a show, mostly of a claim
    // that stands already.
    if (it != Claims.cend() && !c.isNull() && *it == n) return;
    DropClaim(Child);
    if (c.isNull()) return;
    Claims.insert(Child, n);
    Lefts.insert(n.left());
    Tops.insert(n.top());
    Rights.insert(n.right());
    Bottoms.insert(n.bottom());
}

bool TScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ClientArea) {
        if (Event->type() == QEvent::ChildAdded) {
            QObject* c = static_cast<QChildEvent*>(Event)->child();
            if (c->isWidgetType()) c->installEventFilter(this);
        } else if (Event->type() == QEvent::ChildRemoved) {
            QObject* c = static_cast<QChildEvent*>(Event)->child();
            if (Claims.contains(c)) {
                DropClaim(c);
                UpdateClientSize();
            }
        }
        // The scroll area follows its widget's size through this same filter (scroll bars).
        return QScrollArea::eventFilter(Watched, Event);
    }
    switch (Event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // Shown or hidden while the sheet itself is hidden.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        if (Watched->parent() == ClientArea &&
            (Claims.contains(Watched) || dynamic_cast<TMXElement*>(Watched))) {
            UpdateClaim(Watched);
            UpdateClientSize();
        }
        break;
    default:
        break;
    }
    return QScrollArea::eventFilter(Watched, Event);
}

void TScrollBox::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    UpdateClientSize();
}

TRunSheet::TRunSheet(QWidget* Owner) : QWidget(Owner) {
    setFont(SegoeUI(12));
    ScrollBox1 = new TScrollBox(this);
    ScrollBox1->setFont(SegoeUI(15));
    ScrollBox1->Client()->setFont(SegoeUI(15));
    ScrollBox1->SetColor(QColor(236, 234, 210));

    PopupMenu1 = new QMenu(this);
    MenuItem_ToFront = PopupMenu1->addAction(QStringLiteral("Nach Vorne"));
    MenuItem_ToBack = PopupMenu1->addAction(QStringLiteral("Nach Hinten"));
    MenuItem_Line1 = PopupMenu1->addSeparator();
    MenuItem_Copy = PopupMenu1->addAction(QStringLiteral("Kopieren"));
    MenuItem_Paste = PopupMenu1->addAction(QStringLiteral("Einfügen"));
    PopupMenu1->addSeparator();
    AddArrangeMenu(PopupMenu1);
    PopupMenu2 = new QMenu(this);
    MenuItem_Paste1 = PopupMenu2->addAction(QStringLiteral("Einfügen"));
    PopupMenu2->addSeparator();
    AddSnapEntry(PopupMenu1, PopupMenu2);
    connect(MenuItem_ToFront, &QAction::triggered, this, &TRunSheet::MenuItem_ToFrontClick);
    connect(MenuItem_ToBack, &QAction::triggered, this, &TRunSheet::MenuItem_ToBackClick);
    connect(MenuItem_Copy, &QAction::triggered, this, &TRunSheet::MenuItem_CopyClick);
    connect(MenuItem_Paste, &QAction::triggered, this, &TRunSheet::MenuItem_PasteClick);
    connect(MenuItem_Paste1, &QAction::triggered, this, &TRunSheet::MenuItem_PasteClick);
}

void TRunSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ScrollBox1->setGeometry(rect());
}

TRunSheet::~TRunSheet() {
    if (Preview) qApp->removeEventFilter(this);
}

void TRunSheet::SetKeyPreview(bool On) {
    if (On == Preview) return;
    Preview = On;
    if (On)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool TRunSheet::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(Watched);
    if (w != this && !isAncestorOf(w)) return false;
    // An unhandled press travels up the parents and passes here at every step: handle it at
    // its first receiver only.
    const bool propagated =
        Event == LastKeyEvent && LastReceiver && w == LastReceiver->parentWidget();
    LastKeyEvent = Event;
    LastReceiver = w;
    if (propagated) return false;
    return FormKeyDown(static_cast<QKeyEvent*>(Event));
}

bool TRunSheet::FormKeyDown(QKeyEvent* Event) {
    if (!EditPanel) return false;
    return EditPanel->EditKeyDown(Event->key(), Event->modifiers());
}

void TRunSheet::MenuItem_ToFrontClick() {
    if (EditPanel) EditPanel->ToFront();
}

void TRunSheet::MenuItem_ToBackClick() {
    if (EditPanel) EditPanel->ToBack();
}

void TRunSheet::MenuItem_CopyClick() {
    if (EditPanel) EditPanel->CopyTarget();
}

void TRunSheet::MenuItem_PasteClick() {
    if (EditPanel) EditPanel->PasteAtPopup();
}

void ShowAsOne(QWidget* W) {
    if (!W || !W->isHidden()) return;
    W->show();
    // Under a hidden parent nothing is painted yet; the parent's own show decides.
    if (!W->isVisible()) return;
    auto* filter = new TShowRepaintFilter(W);
    // Posted after the requests of every widget that has just appeared, so it ends the filter
    // once they are all through.
    QMetaObject::invokeMethod(
        filter, [filter] { delete filter; }, Qt::QueuedConnection);
}

int DroppedShowRepaints() {
    return Dropped;
}
