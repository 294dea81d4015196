#include "core/ui/uConsoleSheet.h"

#include "core/ui/uTermSheet.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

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
    // The hint while the console is off: grey, readable on the dark ground.
    mp.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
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
    : QObject(Parent ? Parent : S), Sheet(S), StatusFrame(Frame) {
    UpdateHint();
}

TCons::~TCons() {
    if (Engine) {
        Engine->ConsoleActive.store(false);
        Engine->ConsoleSink = nullptr;
    }
    if (ConsoleView == this) ConsoleView = nullptr;
}

void TCons::AttachEngine(TTerminal* E) {
    if (Engine) {
        disconnect(Engine, nullptr, this, nullptr);
        Engine->ConsoleSink = nullptr;
        Engine->ConsoleActive.store(false);
    }
    Engine = E;
    if (!E) return;
    // Set while no receive thread runs (start-up), so the decoder never sees it change.
    E->ConsoleSink = [this](std::string_view Text) { Post(Text); };
    E->ConsoleActive.store(Active);
    connect(E, &TTerminal::PageStatusChanged, this, [this](bool) { UpdateStatus(); });
    UpdateStatus();
}

// The text one drain adds: Tail continues the memo's last line, each of Lines starts a new one.
// Only the last MaxLines lines are kept; with more, they are the whole memo afterwards.
class TCons::TLines {
public:
    explicit TLines(int LastLength) : Length(LastLength) {}

    void Append(QString T) {
        // Only "\n" breaks a line: control characters and Unicode's line separators show as
        // blanks, as they do from a serial line.
        for (QChar& c : T)
            if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
        while (!T.isEmpty()) {
            qsizetype n = std::min<qsizetype>(MaxLineLength - Length, T.size());
            // A character of two code units stays whole.
            if (n > 0 && n < T.size() && T.at(n - 1).isHighSurrogate()) --n;
            if (n <= 0) {
                Break();
                continue;
            }
            Current() += QStringView(T).left(n);
            Length += int(n);
            T.remove(0, n);
        }
    }
    void Break() {
        Lines.emplace_back();
        Length = 0;
        if (int(Lines.size()) > MaxLines) {
            Lines.pop_front();
            Replaces = true;
        }
    }
    // The dropped-text note on a line of its own.
    void Note(const QString& T) {
        if (Length > 0) Break();
        Append(T);
        Break();
    }

    QString Tail;
    std::deque<QString> Lines;
    // More new lines than the memo keeps: they replace its text.
    bool Replaces = false;

private:
    QString& Current() { return Lines.empty() ? Tail : Lines.back(); }
    int Length;
};

void TCons::Post(std::string_view Text) {
    bool post;
    {
        std::lock_guard<std::mutex> l(Mutex);
        Pending.emplace_back(Text);
        Counts.Posted++;
        Counts.PendingBytes += Text.size();
        // The oldest waiting texts make room; the newest one always stays.
        while (Pending.size() > 1 &&
               (Counts.PendingBytes > MaxPendingBytes || Pending.size() > MaxPendingTexts)) {
            const std::size_t n = Pending.front().size();
            Pending.pop_front();
            Counts.PendingBytes -= n;
            Counts.Dropped++;
            // Characters as the device sent them: the text without its type letter.
            const std::size_t chars = n ? n - 1 : 0;
            Counts.DroppedBytes += chars;
            DroppedUnshown++;
            DroppedUnshownBytes += chars;
        }
        Counts.PeakPendingBytes = std::max(Counts.PeakPendingBytes, Counts.PendingBytes);
        post = !Posted;
        Posted = true;
    }
    if (post) QMetaObject::invokeMethod(this, &TCons::Drain, Qt::QueuedConnection);
}

void TCons::Drain() {
    std::vector<std::string> texts;
    std::size_t dropped = 0;
    bool more;
    {
        std::lock_guard<std::mutex> l(Mutex);
        std::size_t taken = 0;
        while (!Pending.empty() && taken < DrainBudget) {
            taken += Pending.front().size();
            texts.push_back(std::move(Pending.front()));
            Pending.pop_front();
        }
        Counts.PendingBytes -= taken;
        Counts.Shown += long(texts.size());
        if (DroppedUnshown) dropped = DroppedUnshownBytes;
        DroppedUnshown = 0;
        DroppedUnshownBytes = 0;
        more = !Pending.empty();
        Posted = more;
    }
    // The rest in a later turn, after the window's own events.
    if (more) QMetaObject::invokeMethod(this, &TCons::Drain, Qt::QueuedConnection);
    if (texts.empty() && !dropped) return;
    TLines lines(LastLineLength());
    if (dropped && Active)
        lines.Note(
            QStringLiteral("[%1 Zeichen ausgelassen: die Konsole kam nicht nach]").arg(dropped));
    for (const std::string& t : texts)
        Feed(lines, t);
    Apply(lines);
}

void TCons::Feed(TLines& L, std::string_view Text) const {
    if (!Active || Text.empty()) return;
    const char k = Text[0];
    if (k != 'F' && k != 'S' && k != 'f' && k != 's') return;
    std::string_view rest = Text.substr(1);
    for (;;) {
        const std::size_t s = rest.find("\\n");
        if (s == std::string_view::npos) {
            L.Append(DisplayBytes(rest));
            return;
        }
        L.Append(DisplayBytes(rest.substr(0, s)));
        L.Break();
        rest = rest.substr(s + 2);
    }
}

void TCons::Apply(TLines& L) {
    QPlainTextEdit* m = Sheet->Memo1;
    // Follow the text only if the user has not scrolled away from its end.
    QScrollBar* bar = m->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    if (L.Replaces) {
        QStringList all;
        for (QString& s : L.Lines)
            all << std::move(s);
        m->setPlainText(all.join(QLatin1Char('\n')));
    } else {
        QString text = std::move(L.Tail);
        for (const QString& s : L.Lines)
            text += QLatin1Char('\n') + s;
        // One edit; the memo's block limit drops the lines above the last MaxLines.
        AppendText(text);
    }
    if (atEnd) bar->setValue(bar->maximum());
    UpdateHint();
}

int TCons::LastLineLength() const {
    return Sheet->Memo1->document()->lastBlock().length() - 1;
}

void TCons::AddText(std::string_view Text) {
    TLines lines(LastLineLength());
    Feed(lines, Text);
    Apply(lines);
}

void TCons::AppendText(const QString& T) {
    if (T.isEmpty()) return;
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

void TCons::Clear() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        for (const std::string& t : Pending) {
            Counts.Dropped++;
            Counts.DroppedBytes += t.empty() ? 0 : t.size() - 1;
        }
        Pending.clear();
        Counts.PendingBytes = 0;
        DroppedUnshown = 0;
        DroppedUnshownBytes = 0;
    }
    Sheet->Memo1->setPlainText(QString());
    UpdateHint();
}

TCons::TStats TCons::Stats() {
    std::lock_guard<std::mutex> l(Mutex);
    return Counts;
}

void TCons::UpdateHint() {
    // Shown by the memo only while it is empty.
    Sheet->Memo1->setPlaceholderText(
        Active ? QString()
               : QStringLiteral("„Konsole aktiv“ ankreuzen, um die Anzeige zu starten."));
}

void TCons::UpdateStatus() {
    if (!StatusFrame) return;
    QColor c(130, 130, 130);
    if (Active) c = Engine && Engine->Connected ? QColor(0, 255, 0) : QColor(255, 255, 0);
    StatusFrame->SetPenColor(ColorToBGR(c));
}

void TCons::SetActive(bool On) {
    Active = On;
    if (Engine) Engine->ConsoleActive.store(On);
    UpdateStatus();
    UpdateHint();
}
