#include "core/ui/uTermSheet.h"

#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "ports/uPortHealth.h"
#include "ports/uPorts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

TTerminalSheet* TerminalSheet = nullptr;
TTerm* TermView = nullptr;

QString DisplayBytes(std::string_view Bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
}

// ---- TTermRing ----

std::uint64_t TTermRing::Current() const {
    const std::uint64_t p = Pos.load(std::memory_order_acquire);
    const std::uint32_t g = Gen.load(std::memory_order_relaxed);
    return GenOf(p) == (g & 0xFFFF) ? p : Pack(g, 0, 0);
}

void TTermRing::Add(char Ch) {
    // The only writer: its own last store is the position to continue from.
    const std::uint32_t g = Gen.load(std::memory_order_acquire);
    const std::uint64_t p = Pos.load(std::memory_order_relaxed);
    std::uint64_t pass = PassOf(p);
    int fill = FillOf(p);
    if (GenOf(p) != (g & 0xFFFF)) pass = 0, fill = 0; // cleared meanwhile: start afresh
    if (fill == Capacity) ++pass, fill = 0;           // line 99 was full: line 0 starts again
    // Orders the previous position store before this character, so a reader that sees the
    // character also sees that position (TakeNew's check for overwritten characters).
    std::atomic_thread_fence(std::memory_order_release);
    Chars[std::size_t(fill)].store(Ch, std::memory_order_relaxed);
    Pos.store(Pack(g, pass, std::uint64_t(fill) + 1), std::memory_order_release);
}

void TTermRing::Clear() {
    // The writer notices the new generation at its next character and restarts at line 0;
    // until then the ring reads as empty.
    const std::uint32_t g = Gen.fetch_add(1, std::memory_order_acq_rel) + 1;
    Shown = Pack(g, 0, 0);
}

int TTermRing::CurLine() const {
    const int fill = FillOf(Current());
    return fill == 0 ? 0 : (fill - 1) / LineLength;
}

int TTermRing::CurCol() const {
    const int fill = FillOf(Current());
    return fill == 0 ? 0 : (fill - 1) % LineLength + 1;
}

bool TTermRing::TakeNew(std::vector<std::string>& Out, int& FirstLine, bool Full) {
    for (int attempt = 0;; ++attempt) {
        const std::uint64_t p = Current();
        if (p == Shown && !Full) return false;
        const int fill = FillOf(p);
        const int lastLine = fill == 0 ? 0 : (fill - 1) / LineLength;
        // Within the same pass only the last line shown before and the lines after it changed.
        const bool samePass = !Full && PassOf(p) == PassOf(Shown) && fill >= FillOf(Shown);
        const int shownFill = FillOf(Shown);
        const int first = samePass && shownFill > 0 ? (shownFill - 1) / LineLength : 0;
        Out.resize(std::size_t(lastLine - first + 1));
        for (int line = first; line <= lastLine; ++line) {
            const int from = line * LineLength;
            const int n = std::min(fill, from + LineLength) - from;
            std::string& s = Out[std::size_t(line - first)];
            s.resize(std::size_t(n));
            for (int j = 0; j < n; ++j)
                s[std::size_t(j)] = Chars[std::size_t(from + j)].load(std::memory_order_relaxed);
        }
        // The writer may have restarted the ring meanwhile and overwritten what was copied
        // (characters 0 .. its fill of the next pass, the one it is writing included). Then
        // take its newer position instead; give up after a few tries and look again next time.
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::uint64_t p2 = Pos.load(std::memory_order_relaxed);
        const std::uint32_t ahead = PassOf(p2) - PassOf(p);
        const bool overwritten = GenOf(p2) == GenOf(p) &&
                                 (ahead > 1 || (ahead == 1 && FillOf(p2) >= first * LineLength));
        if (overwritten) {
            if (attempt < 3) continue;
            return false;
        }
        Shown = p;
        FirstLine = first;
        return true;
    }
}

// ---- TCommandQueue ----

void TCommandQueue::Push(std::string_view Command, bool Forwarded, TDecodeResult Result) {
    const std::size_t n = std::min<std::size_t>(Command.size(), MaxText - 2);
    std::lock_guard<std::mutex> l(Mutex);
    TBatch& b = Batches[std::size_t(Filling)];
    TRow& r = b.Rows[std::size_t(b.Next)];
    r.Text[0] = '\'';
    std::memcpy(r.Text + 1, Command.data(), n);
    r.Text[n + 1] = '\'';
    r.Size = std::uint16_t(n + 2);
    r.Forwarded = Forwarded;
    r.Result = Result;
    b.Next = b.Next + 1 == MaxRows ? 0 : b.Next + 1;
    ++b.Pushed;
}

const TCommandQueue::TBatch& TCommandQueue::Take() {
    std::lock_guard<std::mutex> l(Mutex);
    const int taken = Filling;
    Filling ^= 1;
    // The batch taken last time is free again: the receive thread fills it from now on.
    Batches[std::size_t(Filling)].Reset();
    return Batches[std::size_t(taken)];
}

void TCommandQueue::Clear() {
    std::lock_guard<std::mutex> l(Mutex);
    for (TBatch& b : Batches)
        b.Reset();
}

// ---- TTerminalSheet ----

namespace {
// The size the sheet was laid out for; the anchored controls keep their distances to its edges.
constexpr int DesignWidth = 694;
constexpr int DesignHeight = 308;
constexpr int ListWidth = 350;

QColor Rgb(int R, int G, int B) {
    return QColor(R, G, B);
}
} // namespace

TTerminalSheet::TTerminalSheet(QWidget* Parent) : QWidget(Parent) {
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setWidgetResizable(true);
    auto* client = new QWidget;
    client->setAutoFillBackground(true);
    QPalette p = client->palette();
    p.setColor(QPalette::Window, Rgb(209, 220, 233));
    client->setPalette(p);
    client->setMinimumSize(DesignWidth - 200, DesignHeight - 150);
    ScrollBox1->setWidget(client);
    client->installEventFilter(this);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo is narrower than 80 characters at the window's size: lines wrap at its edge, at
    // any character, so each line is seen whole without scrolling sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rewritten many times a second: keep no undo history.
    Memo1->setUndoRedoEnabled(false);
    QFont mono(QStringLiteral("Lucida Console"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(17);
    Memo1->setFont(mono);

    Shape1 = new TMXShape(client);
    Shape1->SetBrushColor(ColorToBGR(Rgb(244, 244, 244)));
    Shape1->SetPenColor(ColorToBGR(Rgb(173, 173, 173)));
    Label1 = new QLabel(QStringLiteral("Gefilterte Befehle"), client);
    Label2 = new QLabel(QStringLiteral("verarbeitet"), client);
    Label2->setToolTip(QStringLiteral("x: verarbeitet, -: verworfen (falsche Form, zu lang oder "
                                      "ungültige Zahl)"));
    for (QLabel* l : {Label1, Label2})
        l->adjustSize();

    CommandList = new QTableWidget(0, 2, client);
    CommandList->horizontalHeader()->hide();
    CommandList->verticalHeader()->hide();
    CommandList->horizontalHeader()->setDefaultSectionSize(300);
    CommandList->verticalHeader()->setDefaultSectionSize(22);
    CommandList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    CommandList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CommandList->setSelectionMode(QAbstractItemView::NoSelection);
    CommandList->setFocusPolicy(Qt::NoFocus);
    CommandList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommandList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long command is cut at the cell's edge, not wrapped out of its row.
    CommandList->setWordWrap(false);
    CommandList->setTextElideMode(Qt::ElideRight);
    // Horizontal lines only.
    CommandList->setShowGrid(false);
    CommandList->setStyleSheet(
        QStringLiteral("QTableWidget::item { border-bottom: 1px solid rgb(210, 210, 210); }"));

    LayoutControls();
}

bool TTerminalSheet::eventFilter(QObject* Watched, QEvent* Event) {
    // The anchored controls follow the scroll box's client area.
    if (Watched == ScrollBox1->widget() && Event->type() == QEvent::Resize) LayoutControls();
    return QWidget::eventFilter(Watched, Event);
}

void TTerminalSheet::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    ScrollBox1->setGeometry(rect());
    LayoutControls();
}

void TTerminalSheet::LayoutControls() {
    // The list and its header keep their distance to the right edge, the list also to the
    // bottom; the memo fills the rest, 10 pixels left of the list.
    QWidget* c = ScrollBox1->widget();
    const int w = std::max(c->width(), c->minimumWidth());
    const int h = std::max(c->height(), c->minimumHeight());
    const int right = DesignWidth - (328 + ListWidth);
    const int bottom = DesignHeight - (40 + 252);
    const int x = w - right - ListWidth;
    Shape1->setGeometry(x, 16, ListWidth, 30);
    Label1->move(x + 8, 20);
    Label2->move(x + 268, 20);
    CommandList->setGeometry(x, 40, ListWidth, std::max(0, h - bottom - 40));
    Memo1->setGeometry(16, 16, std::max(0, x - 10 - 16), std::max(0, h - bottom - 16));
}

// ---- TTerm ----

TTerm::TTerm(TTerminalSheet* S, TMXShape* Frame, QObject* Parent)
    : QObject(Parent ? Parent : S), Sheet(S), StatusFrame(Frame) {
    UpdateHint();
}

TTerm::~TTerm() {
    if (Engine && Engine->Monitor.load() == this) Engine->Monitor.store(nullptr);
    if (TermView == this) TermView = nullptr;
}

void TTerm::AttachEngine(TTerminal* E) {
    if (Engine) disconnect(Engine, nullptr, this, nullptr);
    Engine = E;
    if (!E) return;
    E->Monitor.store(this);
    // Both displays follow the poll, so however fast commands arrive the grid and the memo
    // change at most once per pass.
    connect(E, &TTerminal::Polled, this, [this] {
        DrainCommands();
        if (Active) Flush();
    });
    connect(E, &TTerminal::PageStatusChanged, this, [this](bool) {
        // The receive threads have ended after a disconnect: show their last rows and
        // characters.
        DrainCommands();
        if (Active) Flush();
        UpdateStatus();
    });
    UpdateStatus();
}

void TTerm::AddChar(char Ch) {
    Ring.Add(Ch);
}

void TTerm::AddCommand(std::string_view Command, bool Forwarded, TDecodeResult Result) {
    Queue.Push(Command, Forwarded, Result);
}

void TTerm::Flush() {
    QPlainTextEdit* m = Sheet->Memo1;
    QTextDocument* doc = m->document();
    // The memo still holds what the last flush left there (nobody else writes to it), so only
    // the tail from the last line shown on is replaced; anything else gets the whole ring.
    const bool inSync = doc->characterCount() == MemoLength + 1;
    int first = 0;
    if (!Ring.TakeNew(FlushLines, first, !inSync)) return;
    if (first != 0 && first != MemoLastLine) first = -1; // cannot happen; rewrite all then
    if (first < 0 && !Ring.TakeNew(FlushLines, first, true)) return;

    QString text;
    text.reserve(int(FlushLines.size()) * (TTermRing::LineLength + 1));
    for (std::size_t i = 0; i < FlushLines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        // Each line decoded on its own, as a whole, exactly as a full rewrite would show it.
        text += DisplayBytes(FlushLines[i]);
    }
    const int start = first == 0 ? 0 : MemoLastLineStart;
    // Follow the newest characters only while the user has not scrolled away from the end.
    QScrollBar* bar = m->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(start);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.insertText(text);
    c.endEditBlock();
    // Line breaks are the joins above; a decoded line never contains '\n'.
    const int nl = int(text.lastIndexOf(QLatin1Char('\n')));
    MemoLastLineStart = nl < 0 ? start : start + nl + 1;
    MemoLastLine = first + int(FlushLines.size()) - 1;
    MemoLength = start + int(text.size());
    if (atEnd) bar->setValue(bar->maximum());
}

void TTerm::DrainCommands() {
    const TCommandQueue::TBatch& b = Queue.Take();
    if (b.Pushed == 0) return;
    const int kept = b.Kept();
    // Rows that were pushed but no longer kept still count.
    long number = CommandCount + b.Pushed - kept;
    CommandCount += b.Pushed;
    for (int i = 0; i < kept; ++i) {
        const TCommandQueue::TRow& r = b.Row(i);
        Rows.push_back({QString::number(++number) + QStringLiteral(" | ") + DisplayBytes(r.View()),
                        r.Forwarded, r.Result});
        if (int(Rows.size()) > MaxRows) Rows.pop_front();
    }
    ShowRows();
}

void TTerm::ShowRows() {
    QTableWidget* g = Sheet->CommandList;
    const int n = int(Rows.size());
    if (g->rowCount() != n) g->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TShownRow& r = Rows[std::size_t(i)];
        // "x": an instrument or the console took it; "-": the decoder threw it away, and the
        // mark's tooltip says why, so a user sees what the firmware sends wrong.
        const bool rejected = IsRejected(r.Result);
        const QString second = r.Forwarded ? QStringLiteral("x")
                               : rejected  ? QStringLiteral("-")
                                           : QString();
        for (int col = 0; col < 2; ++col) {
            const QString& t = col == 0 ? r.First : second;
            QTableWidgetItem* it = g->item(i, col);
            if (!it) {
                it = new QTableWidgetItem(t);
                g->setItem(i, col, it);
            } else if (it->text() != t) {
                it->setText(t);
            }
        }
        const QString why = rejected ? HealthText::RejectReason(r.Result) : QString();
        for (int col = 0; col < 2; ++col)
            if (g->item(i, col)->toolTip() != why) g->item(i, col)->setToolTip(why);
    }
    g->scrollToBottom();
}

void TTerm::Clear() {
    Ring.Clear();
    Queue.Clear();
    Sheet->Memo1->setPlainText(QString());
    MemoLastLine = 0;
    MemoLastLineStart = 0;
    MemoLength = 0;
    Rows.clear();
    Sheet->CommandList->setRowCount(0);
    CommandCount = 0;
}

void TTerm::UpdateStatus() {
    if (!StatusFrame) return;
    QColor c(130, 130, 130);
    if (Active) c = Engine && Engine->Connected ? QColor(0, 255, 0) : QColor(255, 255, 0);
    StatusFrame->SetPenColor(ColorToBGR(c));
}

void TTerm::UpdateHint() {
    // Shown by the memo only while it is empty.
    Sheet->Memo1->setPlaceholderText(
        Active ? QString()
               : QStringLiteral("„Terminal aktiv“ ankreuzen, um die Anzeige zu starten."));
}

void TTerm::SetActive(bool On) {
    Active = On;
    UpdateHint();
    UpdateStatus();
    TMXPort::SetMonitored(On ? 1 : 0);
}
