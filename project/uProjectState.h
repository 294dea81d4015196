#pragma once
// Whether the project has changes that are not saved. The project is what a save would write:
// the ports and the instruments with all their settings, in their order. Editing code only says
// that something may have changed (NoteProjectEdit); the state compares the project with what
// was last opened or saved, so a change undone by hand is no change, and values arriving,
// connecting and disconnecting never count.

#include <QByteArray>
#include <QObject>

#include <functional>

class TProjectState : public QObject {
    Q_OBJECT
public:
    static TProjectState& Instance();

    // True when the project differs from the one last opened, saved or started with. Compares
    // at once, so it is right also before the pending check has run.
    bool IsModified();
    // The mark as last checked, without comparing (for the window title).
    bool ModifiedMark() const { return Modified; }

    // Something the user edits may have changed; checked once the current event is handled.
    // Ignored on other threads, while a project is loaded and before SetUnmodified ran once.
    void NoteEdit();

    // The project as it stands now is the saved one (start-up, new, open, save). Emits Changed.
    void SetUnmodified();
    // Stops all checks (the program ends).
    void Disarm();
    // The project's file name changed: the window title follows.
    void NotifyName() { emit Changed(); }

    // The project comes from the project walk above this unit (uProjectFile), which installs it
    // at start-up: Snapshot is what a save would write; Watch connects the state to the changes
    // that no field edit reports (a port added or removed); Settle is told when an edit may
    // have changed the project, and when the project is taken as saved, outside any load (the
    // undo history takes its steps there). Without a source the state never arms.
    struct TSource {
        std::function<QByteArray()> Snapshot;
        std::function<void(TProjectState&)> Watch;
        std::function<void()> Settle;
    };
    static void SetSource(TSource Source);

    // While one exists, edits are not noted (a project is cleared or read).
    class TLoading {
    public:
        TLoading() { ++Instance().Loading; }
        ~TLoading() { --Instance().Loading; }
        TLoading(const TLoading&) = delete;
        TLoading& operator=(const TLoading&) = delete;
    };

signals:
    // The modified mark or the project's name changed.
    void Changed();

private:
    TProjectState();
    void Check();

    QByteArray Baseline;
    bool Armed = false;
    bool Modified = false;
    bool Pending = false;
    int Loading = 0;
};

// The hook for editing code: one line where the user may have changed the project.
inline void NoteProjectEdit() {
    TProjectState::Instance().NoteEdit();
}
