#pragma once
// Recorded sessions on the run page: the button "Sitzungen…" (and Ctrl+Shift+O) opens the list
// of the project's sessions; a session opened from it is replayed into the channel table with
// the transport bar at the foot of the sheet, while the run page is shown (another page pauses
// it). "Verbinden" during a replay asks, then ends the replay first. Main thread.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QPushButton;
class TMainForm;
class TReplay;
class TSessionFilePager;
class TSessionFileRows;
class TTerminal;
class TTransportBar;

class TRunSessions : public QObject {
    Q_OBJECT
public:
    TRunSessions(TMainForm* Form, TTerminal* Engine);
    ~TRunSessions() override;

    // The single instance, made by the start-up.
    static TRunSessions* Instance();

    // The folder of the project's sessions.
    static QString ProjectFolder();
    // The sessions list (modal).
    void ShowSessions();
    // Opens a session for replay at its start, paused; false (and a message) when it cannot be
    // read.
    bool OpenSession(const QString& Path);
    // Ends the replay; the channels keep what they were given.
    void CloseSession();
    TReplay* Replay() const { return Player.get(); }
    QString OpenPath() const;
    // The export of a session, asking everything.
    void ExportSession(const QString& Path);
    // The range the first time chart shows, as session time (the charts count from the
    // session's start), if there is a chart.
    std::optional<std::pair<std::int64_t, std::int64_t>> VisibleRange() const;

    // "Verbinden" while a session is open: true when the replay was ended (or none was open).
    bool MayConnect();
    static const QString EndQuestion;
    // Tests answer the question; the program shows a box.
    std::function<bool()> AskEnd;
    // Tests see messages here; the program shows a box.
    std::function<void(const QString&)> Tell;

    QPushButton* ButtonSessions;
    TTransportBar* Bar;

    // Pixels the button takes from the right end of the run strip's last line.
    static constexpr int ButtonWidth = 104;

private:
    void PlaceBar();
    void PageShown();
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    TMainForm* Form;
    TTerminal* Engine;
    std::shared_ptr<TSessionFileRows> Rows;
    // The charts' pager while a session is open (until the charts are cleared).
    std::unique_ptr<TSessionFilePager> ChartPager;
    std::unique_ptr<TReplay> Player;
};
