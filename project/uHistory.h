#pragma once
// Undo and redo of project edits. After every edit the project may have changed (the unsaved-
// changes check) the history compares each object's set text with the one it saw last and keeps
// only what differs as a step: the set text of every port or instrument the edit touched, before
// and after, with its place in the port list or the stacking order, and the project's own set
// when it changed. Instruments are known by their clipboard identity (CopyId), which an undone
// deletion gets back; ports by a number the history gives them. Undo and redo put the touched
// objects back as a project load makes them, so a file saved afterwards equals the one saved
// before, byte for byte.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

class TElementInput;
class TMXPort;

class THistory : public QObject {
    Q_OBJECT
public:
    // The oldest steps go beyond this many.
    static constexpr int MaxSteps = 10000;

    static THistory& Instance();

    // The next settle starts a fresh history from the project as it then stands ("Neu",
    // "Öffnen"; also start-up).
    void StartFresh() { Fresh = true; }
    // The project may have changed: a change becomes a step (several objects changed by one user
    // action are one step). Run by the unsaved-changes check.
    void Settle();

    bool CanUndo() const { return Done > 0; }
    bool CanRedo() const { return Done < int(Steps.size()); }
    // What the step does, in German ("„Druck“ verschieben"); empty when there is none.
    QString UndoName() const;
    QString RedoName() const;
    void Undo();
    void Redo();

    int Count() const { return int(Steps.size()); }
    // Bytes the steps and the last seen texts hold.
    std::size_t Bytes() const;

    // The window's part, filled by app/: before a step is put back (closes the property panel,
    // unmarks), and after, with the instruments it made or moved (puts their widgets in stacking
    // order, marks them).
    std::function<void()> BeforeApply;
    std::function<void(const std::vector<TElementInput*>&)> AfterApply;

signals:
    // Steps were added, undone, redone or dropped.
    void Changed();

private:
    THistory() = default;

    enum TKind : std::uint8_t { kPort, kInstrument };
    // One object as the history sees it: its set text and its place among its kind.
    struct TSeen {
        std::uint64_t Id = 0;
        QByteArray Text;
    };
    struct TEntry {
        std::uint64_t Id = 0;
        int Index = 0;
        QByteArray Text;
    };
    // One kind's side of a step: the touched objects as they were (Before) and are (After); an
    // object missing on one side did not exist there.
    struct TSide {
        std::vector<TEntry> Before, After;
    };
    struct TStep {
        QString Name;
        TSide Ports, Instruments;
        bool ProjectChanged = false;
        QByteArray ProjectBefore, ProjectAfter;
    };

    std::vector<TSeen> SeePorts();
    std::vector<TSeen> SeeInstruments();
    static bool Diff(const std::vector<TSeen>& Old, const std::vector<TSeen>& New, TSide& Side);
    static QString NameOf(const TStep& Step);
    void Apply(const TStep& Step, bool Back);
    // Makes the objects of one kind what To says, where From says what they are now.
    void ApplySide(TKind Kind, const std::vector<TEntry>& From, const std::vector<TEntry>& To,
                   std::vector<TElementInput*>& Touched);
    // The project's state is the one last seen.
    void Look();

    std::vector<TStep> Steps;
    int Done = 0;
    bool Fresh = true;
    bool Applying = false;
    std::vector<TSeen> Ports, Instruments;
    QByteArray Project;
    std::unordered_map<const TMXPort*, std::uint64_t> PortIds;
    std::uint64_t NextPortId = 1;
};
