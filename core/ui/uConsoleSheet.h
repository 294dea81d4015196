#pragma once
// The console page: text sent to channel 0, with the two characters "\n" starting a new line.
//
// Threads: the engine's console sink runs on the decoding thread (often a receive thread). It
// only appends the text to a hand-over list and posts one drain to the main thread when the list
// was empty; the memo is changed only on the main thread, in decode order. The decoding thread
// never waits for the memo.
//
// Whatever a device sends, the page stays bounded: a line longer than MaxLineLength is broken,
// the hand-over holds at most MaxPendingBytes (the oldest texts go first; the memo then shows
// how much was left out), and one drain takes at most DrainBudget bytes before it lets the event
// loop run again.

#include "core/uTerminal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;
class QScrollArea;
class TMXShape;

class TConsoleSheet : public QWidget {
    Q_OBJECT
public:
    explicit TConsoleSheet(QWidget* Parent = nullptr);

    // Scrolls the console text to its end.
    void ScrollToEnd();

    QScrollArea* ScrollBox1;
    TMXShape* Shape1;
    QPlainTextEdit* Memo1;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayoutControls();
};

class TCons : public QObject {
    Q_OBJECT
public:
    // The memo keeps at most this many lines; older ones drop off the top.
    static constexpr int MaxLines = 201;
    // Longer lines continue on the next line.
    static constexpr int MaxLineLength = 1000;
    // Text waiting for the memo; beyond it the oldest waiting texts are dropped.
    static constexpr std::size_t MaxPendingBytes = 256 * 1024;
    static constexpr std::size_t MaxPendingTexts = 8192;
    // Text one drain takes into the memo before the event loop runs again.
    static constexpr std::size_t DrainBudget = 16 * 1024;

    // What became of the texts handed over so far: each was shown, dropped, or still waits.
    struct TStats {
        long Posted = 0;
        // Taken by the memo (a text that is not "F" or "S", or arrives after the box was
        // unticked, is passed over there, as AddText does).
        long Shown = 0;
        long Dropped = 0;
        // Characters of the dropped texts, without their type letters.
        std::size_t DroppedBytes = 0;
        std::size_t PendingBytes = 0;
        std::size_t PeakPendingBytes = 0;
    };

    // Sheet: the display; Frame: the status frame on the page's button strip.
    TCons(TConsoleSheet* Sheet, TMXShape* Frame, QObject* Parent = nullptr);
    ~TCons() override;

    // Becomes the engine's console sink and recolours on its status.
    void AttachEngine(TTerminal* Engine);

    // Any thread: hands the type letter and payload of a channel-0 command to the main thread.
    void Post(std::string_view Text);

    // Main thread.
    // Type letter and payload: "\n" starts a new line, the rest continues the last line.
    void AddText(std::string_view Text);
    void AppendText(const QString& T);
    void NewLine();
    // Empties the memo; texts still waiting are dropped.
    void Clear();
    void UpdateStatus();
    // The check box "Konsole aktiv": Active (also for the decoder) and the status colour.
    void SetActive(bool On);

    TStats Stats();

    bool Active = false;

    TConsoleSheet* const Sheet;
    QPointer<TMXShape> StatusFrame;

private:
    class TLines;
    void Drain();
    void Feed(TLines& L, std::string_view Text) const;
    void Apply(TLines& L);
    int LastLineLength() const;
    void UpdateHint();

    QPointer<TTerminal> Engine;
    std::mutex Mutex;
    std::deque<std::string> Pending;
    bool Posted = false;
    TStats Counts;
    // Dropped since the last drain: the memo says so at that place.
    long DroppedUnshown = 0;
    std::size_t DroppedUnshownBytes = 0;
};

extern TConsoleSheet* ConsoleSheet;
extern TCons* ConsoleView;
