#pragma once
// The console page: text sent to channel 0, with the two characters "\n" starting a new line.
//
// Threads: the engine's console sink runs on the decoding thread (often a receive thread). It
// only appends the text to a hand-over list and posts one drain to the main thread when the list
// was empty; the memo is changed only on the main thread, in decode order. The decoding thread
// never waits for the memo.

#include "core/uTerminal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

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
    void Clear();
    void UpdateStatus();
    // The check box "Konsole aktiv": Active (also for the decoder) and the status colour.
    void SetActive(bool On);

    bool Active = false;

    TConsoleSheet* const Sheet;
    QPointer<TMXShape> StatusFrame;

private:
    void Drain();

    QPointer<TTerminal> Engine;
    std::mutex Mutex;
    std::vector<std::string> Pending;
    bool Posted = false;
};

extern TConsoleSheet* ConsoleSheet;
extern TCons* ConsoleView;
