/*
 * Builds the console page and carries channel-0 text from the decoding thread into its memo.
 * TConsoleSheet puts a framed, read-only monospaced memo inside a scroll box and keeps both inset
 * from the client area's edges whenever the sheet or the client is resized. TCons connects engine
 * and page: AttachEngine installs Post as the engine's sink, Post queues text under the mutex and
 * schedules at most one queued Drain, and Drain, on the main thread, empties the queue through
 * AddText, which splits on the two characters "\n". Active gates the decoder through
 * ConsoleActive, gates AddText and picks the status frame's colour.
 */
#include "core/uConsoleSheet.h"

#include "core/uTermSheet.h"
#include "instruments/uMXControls.h"
#include "instruments/uMXParts.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

// The TCons destructor resets ConsoleView only while it still points at the object being
// destroyed.
TConsoleSheet* ConsoleSheet = nullptr;
TCons* ConsoleView = nullptr;

// ---- TConsoleSheet ----

TConsoleSheet::TConsoleSheet(QWidget* Parent) : QWidget(Parent) {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    QPalette p = client->palette();
    p.setColor(QPalette::Window, QColor(209, 220, 233));
    client->setPalette(p);
    client->setMinimumSize(200, 120);
    ScrollBox1->setWidget(client);
    // The scroll area resizes its client on its own, so this filter makes LayoutControls run for
    // those resizes as well as for the sheet's.
    client->installEventFilter(this);

    Shape1 = new TMXShape(client);
    Shape1->SetBrushColor(ColorToBGR(QColor(108, 108, 108)));
    Shape1->SetPenColor(ColorToBGR(QColor(108, 108, 108)));

    Memo1 = new QPlainTextEdit(client);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Older lines drop off the top once the text holds this many.
    Memo1->setMaximumBlockCount(TCons::MaxLines);
    // A console runs for hours: no undo history may pile up.
    Memo1->setUndoRedoEnabled(false);
    QFont mono(QStringLiteral("Lucida Console"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(17);
    Memo1->setFont(mono);
    QPalette mp = Memo1->palette();
    mp.setColor(QPalette::Base, QColor(71, 71, 71));
    mp.setColor(QPalette::Text, QColor(255, 255, 236));
    Memo1->setPalette(mp);
    Memo1->viewport()->setAutoFillBackground(true);

    LayoutControls();
}

bool TConsoleSheet::eventFilter(QObject* Watched, QEvent* Event) {
    // The anchored controls follow the scroll box's client area.
    if (Watched == ScrollBox1->widget() && Event->type() == QEvent::Resize) LayoutControls();
    return QWidget::eventFilter(Watched, Event);
}

void TConsoleSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ScrollBox1->setGeometry(rect());
    LayoutControls();
}

void TConsoleSheet::LayoutControls() {
    // Frame and memo are anchored on all sides: 16 and 24 pixels from every edge.
    QWidget* c = ScrollBox1->widget();
    // Using at least the minimum size keeps the insets positive; a client reporting 150 × 100
    // counts as 200 × 120, which gives the frame 168 × 88 and the memo 152 × 72.
    const int w = std::max(c->width(), c->minimumWidth());
    const int h = std::max(c->height(), c->minimumHeight());
    Shape1->setGeometry(16, 16, std::max(0, w - 32), std::max(0, h - 32));
    Memo1->setGeometry(24, 24, std::max(0, w - 48), std::max(0, h - 48));
}

void TConsoleSheet::ScrollToEnd() {
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

// ---- TCons ----

TCons::TCons(TConsoleSheet* S, TMXShape* Frame, QObject* Parent)
    : QObject(Parent ? Parent : S), Sheet(S), StatusFrame(Frame) {}

// The sink lambda captures this object, so the engine must drop it before the console goes away.
TCons::~TCons() {
    if (Engine) {
        Engine->ConsoleActive.store(false);
        Engine->ConsoleSink = nullptr;
    }
    if (ConsoleView == this) ConsoleView = nullptr;
}

void TCons::AttachEngine(TTerminal* E) {
    if (Engine) {
        // Cuts the previous engine's status connection and sink first, so an old engine no longer
        // calls into this console.
        disconnect(Engine, nullptr, this, nullptr);
        Engine->ConsoleSink = nullptr;
        Engine->ConsoleActive.store(false);
    }
    Engine = E;
    if (!E) return;
    // Set while no receive thread runs (start-up), so the decoder never sees it change.
    E->ConsoleSink = [this](std::string_view Text) { Post(Text); };
    // Passes on the current Active flag, so a console switched on before attaching is honoured by
    // the new engine.
    E->ConsoleActive.store(Active);
    connect(E, &TTerminal::PageStatusChanged, this, [this](bool) { UpdateStatus(); });
    UpdateStatus();
}

// Only the first Post after a Drain queues a call: Posted stays true until Drain swaps the list
// out, so a burst of texts costs one queued call. The call is queued after the lock is released.
void TCons::Post(std::string_view Text) {
    bool post;
    {
        std::lock_guard<std::mutex> l(Mutex);
        Pending.emplace_back(Text);
        post = !Posted;
        Posted = true;
    }
    if (post) QMetaObject::invokeMethod(this, &TCons::Drain, Qt::QueuedConnection);
}

void TCons::Drain() {
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> l(Mutex);
        // Swapping the list and clearing Posted under one lock means any Post after this point
        // schedules a new Drain, so no text is left without one.
        texts.swap(Pending);
        Posted = false;
    }
    if (texts.empty()) return;
    QPlainTextEdit* m = Sheet->Memo1;
    // Follow the text only if the user has not scrolled away from its end.
    QScrollBar* bar = m->verticalScrollBar();
    // Read before appending, because new text raises the maximum; at value 500 of maximum 500 the
    // view follows, at 300 it stays put.
    const bool atEnd = bar->value() >= bar->maximum();
    for (const std::string& t : texts)
        AddText(t);
    if (atEnd) bar->setValue(bar->maximum());
}

// The first character is the type letter, and only F, S, f and s are shown. For text S, a, b,
// backslash, n, c, d this appends "ab", starts a new block, then appends "cd"; a trailing marker
// leaves an empty line open.
void TCons::AddText(std::string_view Text) {
    if (!Active || Text.empty()) return;
    const char k = Text[0];
    if (k != 'F' && k != 'S' && k != 'f' && k != 's') return;
    std::string_view rest = Text.substr(1);
    for (;;) {
        const std::size_t s = rest.find("\\n");
        if (s == std::string_view::npos) {
            AppendText(DisplayBytes(rest));
            return;
        }
        AppendText(DisplayBytes(rest.substr(0, s)));
        NewLine();
        rest = rest.substr(s + 2);
    }
}

void TCons::AppendText(const QString& T) {
    if (T.isEmpty()) return;
    // A fresh cursor at End appends to the last block whatever the user has selected.
    QTextCursor c(Sheet->Memo1->document());
    c.movePosition(QTextCursor::End);
    c.insertText(T);
}

void TCons::NewLine() {
    // The memo's block limit drops the first line when it would exceed MaxLines.
    QTextCursor c(Sheet->Memo1->document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
}

// Posted is left as it is, so a Drain that is already queued finds an empty list and returns
// early.
void TCons::Clear() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        Pending.clear();
    }
    Sheet->Memo1->setPlainText(QString());
}

void TCons::UpdateStatus() {
    if (!StatusFrame) return;
    QColor c(130, 130, 130);
    // Grey while inactive; when active, green if the engine reports Connected, otherwise yellow,
    // including when no engine is attached.
    if (Active) c = Engine && Engine->Connected ? QColor(0, 255, 0) : QColor(255, 255, 0);
    StatusFrame->SetPenColor(ColorToBGR(c));
}

void TCons::SetActive(bool On) {
    Active = On;
    if (Engine) Engine->ConsoleActive.store(On);
    UpdateStatus();
}
