#pragma once
// The terminal page: the raw characters of the monitored port in a ring of lines (left) and the
// list of framed commands with their "x" for forwarded ones (right).
//
// Threads: AddChar and AddCommand run on the monitored port's receive thread. AddChar only writes
// the ring (lock-free, one writer); the main thread copies the ring into the memo on the
// engine's poll (Flush). AddCommand puts the row into a small bounded hand-over and posts one
// drain to the main thread; the grid is changed only there, in arrival order. Neither call
// waits for the main thread.

#include "core/uTerminal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QTableWidget;
class TMXShape;

// Bytes as display text: UTF-8 where they are valid UTF-8, else Latin-1, so nothing is dropped.
QString DisplayBytes(std::string_view Bytes);

// The character ring: 100 lines of at most 80 characters. One thread writes (Add), another
// reads (Snapshot); Clear may come from the reader's side at any time.
class TTermRing {
public:
    static constexpr int LineCount = 100;
    static constexpr int LineLength = 80;

    void Add(char Ch);
    // Empties the ring (CurLine 0, CurCol 0).
    void Clear();
    // If characters arrived since the last call: true, with the lines 0 .. CurLine - 1 in full
    // and line CurLine with its first CurCol characters, one string per line.
    bool TakeIfDirty(std::vector<std::string>& Lines);

    int CurLine() const { return Unpack(Pos.load(std::memory_order_acquire)).first; }
    int CurCol() const { return Unpack(Pos.load(std::memory_order_acquire)).second; }
    bool Dirty() const { return DirtyFlag.load(std::memory_order_acquire); }

private:
    static int Pack(int Line, int Col) { return Line * 128 + Col; }
    static std::pair<int, int> Unpack(int P) { return {P / 128, P % 128}; }

    // Relaxed per character; the position is published with release after the character.
    std::array<std::array<std::atomic<char>, LineLength>, LineCount> Lines{};
    std::atomic<int> Pos{0};
    std::atomic<bool> DirtyFlag{false};
};

// The hand-over of command rows from the receive thread to the main thread. Only the newest
// MaxRows rows can ever be seen, so that is all it keeps, with the count of every row added.
class TCommandQueue {
public:
    static constexpr int MaxRows = 51;
    struct TRow {
        std::string Text; // as shown: "'" + command + "'"
        bool Forwarded = false;
    };

    // Receive thread. Returns true when the caller must post a drain (the queue was idle).
    bool Push(std::string_view Command, bool Forwarded);
    // Main thread: the kept rows, oldest first, and how many rows were pushed in all.
    void Take(std::deque<TRow>& Rows, long& Pushed);
    void Clear();

private:
    std::mutex Mutex;
    std::deque<TRow> Pending;
    long PushedCount = 0;
    bool Posted = false;
};

class TTerminalSheet : public QWidget {
    Q_OBJECT
public:
    explicit TTerminalSheet(QWidget* Parent = nullptr);

    QScrollArea* ScrollBox1;
    QPlainTextEdit* Memo1;
    TMXShape* Shape1;
    QLabel* Label1;
    QLabel* Label2;
    QTableWidget* CommandList;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutControls();
};

class TTerm : public QObject, public TMonitorSink {
    Q_OBJECT
public:
    static constexpr int MaxRows = TCommandQueue::MaxRows;

    // Sheet: the display; Frame: the status frame on the page's button strip.
    TTerm(TTerminalSheet* Sheet, TMXShape* Frame, QObject* Parent = nullptr);
    ~TTerm() override;

    // Becomes the engine's monitor sink; flushes on its poll and recolours on its status.
    void AttachEngine(TTerminal* Engine);

    // Receive thread of the monitored port.
    void AddChar(char Ch) override;
    void AddCommand(std::string_view Command, bool Forwarded) override;

    // Main thread.
    void Flush();
    void Clear();
    void UpdateStatus();
    // The check box "Terminal aktiv": Active, status colour, and the first port monitored.
    void SetActive(bool On);

    bool Active = false;
    long CommandCount = 0;
    TTermRing Ring;

    TTerminalSheet* const Sheet;
    QPointer<TMXShape> StatusFrame;

private:
    void DrainCommands();
    void ShowRows();

    QPointer<TTerminal> Engine;
    TCommandQueue Queue;
    struct TShownRow {
        long Number;
        std::string Text;
        bool Forwarded;
    };
    std::deque<TShownRow> Rows;
    std::vector<std::string> FlushLines;
};

extern TTerminalSheet* TerminalSheet;
extern TTerm* TermView;
