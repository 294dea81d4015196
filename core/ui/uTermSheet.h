#pragma once
// The terminal page: the raw characters of the monitored port in a ring of lines (left) and the
// list of framed commands with their "x" for forwarded ones and "-" for rejected ones (right).
//
// Threads: AddChar and AddCommand run on the monitored port's receive thread and never wait for
// the main thread's drawing. AddChar only writes the ring (lock-free, one writer). AddCommand
// copies the row into a small bounded hand-over under a lock the main thread holds only to swap
// two batches. The main thread takes both on the engine's poll and once more when the receive
// threads have ended (so the page needs the engine attached): the memo gets only what changed
// since the last poll, the grid at most one update per poll, in arrival order.

#include "core/uTerminal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QTableWidget;
class TMXShape;

// Bytes as display text: UTF-8 where they are valid UTF-8, else Latin-1, so nothing is dropped.
QString DisplayBytes(std::string_view Bytes);

// The character ring: 100 lines of at most 80 characters. One thread writes (Add); the reader
// (TakeNew, Clear) is the main thread.
//
// The ring is kept as one run of 8000 characters that is refilled from its start once it is
// full (a "pass"): line L holds characters L*80 .. L*80+79 of the current pass. The writer
// publishes the pass and the fill with one release store after the character, so the reader
// always sees a consistent position and can tell what is new since its last look.
class TTermRing {
public:
    static constexpr int LineCount = 100;
    static constexpr int LineLength = 80;
    static constexpr int Capacity = LineCount * LineLength;

    // Writer thread.
    void Add(char Ch);

    // Reader thread. Empties the ring (CurLine 0, CurCol 0); characters the writer is adding
    // at that moment may be dropped.
    void Clear();
    // If characters arrived since the last call (or always, with Full): true, FirstLine and
    // the lines FirstLine .. CurLine, the last with its first CurCol characters. FirstLine is 0
    // after a restart of the ring, a Clear or with Full; otherwise it is the last line of the
    // previous call, which may have grown since. Lines before FirstLine are unchanged.
    bool TakeNew(std::vector<std::string>& Lines, int& FirstLine, bool Full = false);

    int CurLine() const;
    int CurCol() const;
    // Characters arrived since the last TakeNew.
    bool Dirty() const { return Current() != Shown; }

private:
    // Position word: fill of the current pass (0 .. Capacity; 0 only while empty) in bits
    // 0..15, the pass number in bits 16..47, the Clear generation in bits 48..63.
    static std::uint64_t Pack(std::uint64_t Gen, std::uint64_t Pass, std::uint64_t Fill) {
        return (Gen & 0xFFFF) << 48 | (Pass & 0xFFFFFFFF) << 16 | Fill;
    }
    static std::uint32_t GenOf(std::uint64_t P) { return std::uint32_t(P >> 48); }
    static std::uint32_t PassOf(std::uint64_t P) { return std::uint32_t(P >> 16); }
    static int FillOf(std::uint64_t P) { return int(P & 0xFFFF); }
    // The published position, or empty when the writer has not yet seen the last Clear.
    std::uint64_t Current() const;

    std::array<std::atomic<char>, Capacity> Chars{};
    std::atomic<std::uint64_t> Pos{0};
    std::atomic<std::uint32_t> Gen{0};
    // Reader only: the position of the last TakeNew.
    std::uint64_t Shown = 0;
};

// The hand-over of command rows from the receive thread to the main thread. Only the newest
// MaxRows rows can ever be seen, so that is all it keeps, in fixed slots (no allocation per
// command), with the count of every row added. Two batches: the receive thread fills one while
// the main thread reads the other.
class TCommandQueue {
public:
    static constexpr int MaxRows = 51;
    // "'" + command + "'"
    static constexpr int MaxText = TTerminal::MaxCommandLength + 2;

    struct TRow {
        char Text[MaxText];
        std::uint16_t Size = 0;
        bool Forwarded = false;
        TDecodeResult Result = TDecodeResult::Taken;
        std::string_view View() const { return std::string_view(Text, Size); }
    };
    struct TBatch {
        std::array<TRow, MaxRows> Rows;
        int Next = 0;    // slot of the next row
        long Pushed = 0; // rows added, also those no longer kept
        int Kept() const { return Pushed < MaxRows ? int(Pushed) : MaxRows; }
        // The kept rows, oldest first.
        const TRow& Row(int I) const {
            return Rows[std::size_t((Next - Kept() + I + MaxRows) % MaxRows)];
        }
        void Reset() { Next = 0, Pushed = 0; }
    };

    // Receive thread.
    void Push(std::string_view Command, bool Forwarded,
              TDecodeResult Result = TDecodeResult::Taken);
    // Main thread: the rows added since the last Take; valid until the next Take.
    const TBatch& Take();
    void Clear();

private:
    std::mutex Mutex;
    std::array<TBatch, 2> Batches;
    int Filling = 0;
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

    // Becomes the engine's monitor sink; takes rows and characters on its poll and recolours on
    // its status.
    void AttachEngine(TTerminal* Engine);

    // Receive thread of the monitored port.
    void AddChar(char Ch) override;
    void AddCommand(std::string_view Command, bool Forwarded, TDecodeResult Result) override;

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
    // Main thread, on the poll: the rows handed over since the last drain go to the grid.
    void DrainCommands();
    void ShowRows();
    void UpdateHint();

    QPointer<TTerminal> Engine;
    TCommandQueue Queue;
    struct TShownRow {
        QString First; // number + " | " + text
        bool Forwarded;
        TDecodeResult Result;
    };
    std::deque<TShownRow> Rows;

    // What the memo holds since the last flush, so the next one changes only the tail.
    std::vector<std::string> FlushLines;
    int MemoLastLine = 0;      // ring line shown last in the memo
    int MemoLastLineStart = 0; // its start position in the memo's document
    int MemoLength = 0;        // characters in the memo's document
};

extern TTerminalSheet* TerminalSheet;
extern TTerm* TermView;
