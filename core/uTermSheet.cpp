/*
 * Shows the monitored port's traffic on the terminal page. The receive thread feeds AddChar into
 * TTermRing and AddCommand into TCommandQueue; the main thread copies the ring into the memo in
 * Flush, which the engine's Polled and PageStatusChanged signals trigger while Active, and empties
 * the queue in DrainCommands, posted once each time the queue goes from idle to busy.
 * TTerminalSheet owns the widgets and re-anchors them to the scroll box's client area on every
 * resize. Clear resets the ring, the queue, the shown rows and the command numbering together.
 */
#include "core/uTermSheet.h"

#include "instruments/uMXControls.h"
#include "instruments/uMXParts.h"
#include "ports/uPorts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTableWidget>

TTerminalSheet* TerminalSheet = nullptr;
TTerm* TermView = nullptr;

QString DisplayBytes(std::string_view Bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
    // The text is decoded as a whole, so one invalid sequence anywhere makes the whole text
    // Latin-1, not only the bad bytes.
    if (!utf8.hasError()) return s;
    return QString::fromLatin1(Bytes.data(), qsizetype(Bytes.size()));
}

// ---- TTermRing ----

void TTermRing::Add(char Ch) {
    // On a failed exchange p receives the current position and the loop places the character after
    // it; compare_exchange_weak may also fail spuriously, and then the same cell is simply written
    // again.
    int p = Pos.load(std::memory_order_acquire);
    for (;;) {
        auto [line, col] = Unpack(p);
        if (++col > LineLength) {
            col = 1;
            line = line + 1 == LineCount ? 0 : line + 1;
        }
        // The character is stored before the release of the position that makes it visible.
        Lines[std::size_t(line)][std::size_t(col - 1)].store(Ch, std::memory_order_relaxed);
        // Fails only when Clear reset the position meanwhile: write again from there.
        if (Pos.compare_exchange_weak(p, Pack(line, col), std::memory_order_release,
                                      std::memory_order_acquire))
            break;
    }
    // The flag is set after the position is published, so the exchange in TakeIfDirty that sees it
    // also sees the new position.
    DirtyFlag.store(true, std::memory_order_release);
}

void TTermRing::Clear() {
    // Lines after the position are never read, so resetting it empties every line.
    Pos.store(0, std::memory_order_release);
    DirtyFlag.store(true, std::memory_order_release);
}

bool TTermRing::TakeIfDirty(std::vector<std::string>& Out) {
    if (!DirtyFlag.exchange(false, std::memory_order_acq_rel)) return false;
    const auto [L, C] = Unpack(Pos.load(std::memory_order_acquire));
    // Out keeps its strings between calls, so resizing reuses their buffers.
    Out.resize(std::size_t(L) + 1);
    for (int i = 0; i <= L; ++i) {
        const int n = i < L ? LineLength : C;
        std::string& s = Out[std::size_t(i)];
        s.resize(std::size_t(n));
        for (int j = 0; j < n; ++j)
            s[std::size_t(j)] =
                Lines[std::size_t(i)][std::size_t(j)].load(std::memory_order_relaxed);
    }
    return true;
}

// ---- TCommandQueue ----

bool TCommandQueue::Push(std::string_view Command, bool Forwarded) {
    std::lock_guard<std::mutex> l(Mutex);
    // At 51 kept rows the oldest is dropped, but PushedCount still counts it, so the numbering on
    // the main thread has no gaps.
    if (int(Pending.size()) == MaxRows) Pending.pop_front();
    TRow& r = Pending.emplace_back();
    r.Text.reserve(Command.size() + 2);
    r.Text += '\'';
    r.Text += Command;
    r.Text += '\'';
    r.Forwarded = Forwarded;
    ++PushedCount;
    // Only the first push after a Take asks for a drain; later pushes are picked up by the drain
    // already posted.
    const bool post = !Posted;
    Posted = true;
    return post;
}

void TCommandQueue::Take(std::deque<TRow>& Rows, long& Pushed) {
    // Rows is emptied outside the lock, so the receive thread waits only for the swap; afterwards
    // Pending is that emptied deque.
    Rows.clear();
    std::lock_guard<std::mutex> l(Mutex);
    Rows.swap(Pending);
    Pushed = PushedCount;
    PushedCount = 0;
    // Resetting Posted lets the next Push post a new drain.
    Posted = false;
}

void TCommandQueue::Clear() {
    std::lock_guard<std::mutex> l(Mutex);
    Pending.clear();
    // Posted is left as it is: a drain already posted still runs, finds nothing and resets it.
    PushedCount = 0;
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
    // Below 494 x 158 pixels the client stops shrinking and the scroll box scrolls instead.
    client->setMinimumSize(DesignWidth - 200, DesignHeight - 150);
    ScrollBox1->setWidget(client);
    // Lets eventFilter re-lay out the controls whenever the scroll box resizes its client.
    client->installEventFilter(this);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Lucida Console"));
    // The style hint picks a fixed-pitch font where Lucida Console is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(17);
    Memo1->setFont(mono);

    Shape1 = new TMXShape(client);
    Shape1->SetBrushColor(ColorToBGR(Rgb(244, 244, 244)));
    Shape1->SetPenColor(ColorToBGR(Rgb(173, 173, 173)));
    Label1 = new QLabel(QStringLiteral("Gefilterte Befehle"), client);
    Label2 = new QLabel(QStringLiteral("verarbeitet"), client);
    for (QLabel* l : {Label1, Label2})
        l->adjustSize();

    // Column 0 holds the numbered command, column 1 the "x" of a forwarded one.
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
    // The scroll box always covers the whole sheet.
    ScrollBox1->setGeometry(rect());
    LayoutControls();
}

void TTerminalSheet::LayoutControls() {
    // The list and its header keep their distance to the right edge, the list also to the
    // bottom; the memo fills the rest, 10 pixels left of the list.
    QWidget* c = ScrollBox1->widget();
    // A client smaller than its minimum is laid out at the minimum, the size the scroll box
    // scrolls over.
    const int w = std::max(c->width(), c->minimumWidth());
    const int h = std::max(c->height(), c->minimumHeight());
    // Both margins come to 16 pixels: 694 - (328 + 350) and 308 - (40 + 252).
    const int right = DesignWidth - (328 + ListWidth);
    const int bottom = DesignHeight - (40 + 252);
    // Example: at w = 694 the list starts at x = 328 and the memo is 328 - 10 - 16 = 302 wide.
    const int x = w - right - ListWidth;
    Shape1->setGeometry(x, 16, ListWidth, 30);
    Label1->move(x + 8, 20);
    Label2->move(x + 268, 20);
    // std::max keeps the list and memo heights from going negative on a very small client.
    CommandList->setGeometry(x, 40, ListWidth, std::max(0, h - bottom - 40));
    Memo1->setGeometry(16, 16, std::max(0, x - 10 - 16), std::max(0, h - bottom - 16));
}

// ---- TTerm ----

TTerm::TTerm(TTerminalSheet* S, TMXShape* Frame, QObject* Parent)
    : QObject(Parent ? Parent : S), Sheet(S), StatusFrame(Frame) {}

TTerm::~TTerm() {
    // The engine's sink is cleared only while it is still this object, so a newer sink stays; a
    // null QPointer means the engine is already gone.
    if (Engine && Engine->Monitor.load() == this) Engine->Monitor.store(nullptr);
    if (TermView == this) TermView = nullptr;
}

void TTerm::AttachEngine(TTerminal* E) {
    // Drops this object's connections to a previous engine so its polls no longer flush this page.
    if (Engine) disconnect(Engine, nullptr, this, nullptr);
    Engine = E;
    if (!E) return;
    E->Monitor.store(this);
    connect(E, &TTerminal::Polled, this, [this] {
        if (Active) Flush();
    });
    connect(E, &TTerminal::PageStatusChanged, this, [this](bool) {
        // The receive threads have ended after a disconnect: show their last characters.
        if (Active) Flush();
        UpdateStatus();
    });
    UpdateStatus();
}

void TTerm::AddChar(char Ch) {
    Ring.Add(Ch);
}

void TTerm::AddCommand(std::string_view Command, bool Forwarded) {
    // Only when Push reports an idle queue is a drain queued; it runs DrainCommands on this
    // object's thread.
    if (Queue.Push(Command, Forwarded))
        QMetaObject::invokeMethod(this, &TTerm::DrainCommands, Qt::QueuedConnection);
}

void TTerm::Flush() {
    // Nothing new since the last flush leaves the memo untouched, so an idle poll causes no
    // redraw.
    if (!Ring.TakeIfDirty(FlushLines)) return;
    QString text;
    text.reserve(int(FlushLines.size()) * (TTermRing::LineLength + 1));
    for (std::size_t i = 0; i < FlushLines.size(); ++i) {
        if (i) text += QLatin1Char('\n');
        text += DisplayBytes(FlushLines[i]);
    }
    QPlainTextEdit* m = Sheet->Memo1;
    // The whole text is replaced each time; it holds at most 100 lines of 80 characters.
    m->setPlainText(text);
    // The newest characters are at the end.
    m->verticalScrollBar()->setValue(m->verticalScrollBar()->maximum());
}

void TTerm::DrainCommands() {
    std::deque<TCommandQueue::TRow> taken;
    long pushed = 0;
    Queue.Take(taken, pushed);
    if (taken.empty()) return;
    // Rows that were pushed but no longer kept still count.
    long number = CommandCount + pushed - long(taken.size());
    // Example: CommandCount 10, 60 pushed, 51 kept: number starts at 19, the kept rows get 20 to
    // 70, and CommandCount becomes 70.
    CommandCount += pushed;
    for (auto& r : taken) {
        Rows.push_back({++number, std::move(r.Text), r.Forwarded});
        // Rows keeps at most 51 shown rows across drains, dropping the oldest.
        if (int(Rows.size()) > MaxRows) Rows.pop_front();
    }
    ShowRows();
}

void TTerm::ShowRows() {
    QTableWidget* g = Sheet->CommandList;
    const int n = int(Rows.size());
    const int old = g->rowCount();
    // Changing the row count only when it differs keeps the existing items; new rows get their
    // items in the loop.
    if (old != n) g->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TShownRow& r = Rows[std::size_t(i)];
        const QString first =
            QString::number(r.Number) + QStringLiteral(" | ") + DisplayBytes(r.Text);
        const QString second = r.Forwarded ? QStringLiteral("x") : QString();
        for (int col = 0; col < 2; ++col) {
            const QString& t = col == 0 ? first : second;
            QTableWidgetItem* it = g->item(i, col);
            // Each cell's item is created once and its text set only when it differs, so unchanged
            // rows cause no update.
            if (!it) {
                it = new QTableWidgetItem(t);
                g->setItem(i, col, it);
            } else if (it->text() != t) {
                it->setText(t);
            }
        }
    }
    g->scrollToBottom();
}

void TTerm::Clear() {
    Ring.Clear();
    Queue.Clear();
    FlushLines.clear();
    // Nothing to show until new characters arrive.
    Ring.TakeIfDirty(FlushLines);
    Sheet->Memo1->setPlainText(QString());
    Rows.clear();
    Sheet->CommandList->setRowCount(0);
    // The numbering of the next commands starts again at 1.
    CommandCount = 0;
}

void TTerm::UpdateStatus() {
    if (!StatusFrame) return;
    QColor c(130, 130, 130);
    // Grey while inactive; while active green when the engine is connected, yellow otherwise.
    if (Active) c = Engine && Engine->Connected ? QColor(0, 255, 0) : QColor(255, 255, 0);
    StatusFrame->SetPenColor(ColorToBGR(c));
}

void TTerm::SetActive(bool On) {
    Active = On;
    UpdateStatus();
    TMXPort::SetMonitored(On ? 1 : 0);
}
