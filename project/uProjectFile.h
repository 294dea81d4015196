#pragma once
// The project file as a whole: the walk over the project's own set, every port and every
// instrument, for saving, opening and the unsaved-changes check. The settings format itself (sets,
// values, lines) is TFileLoad's (uFileLoader).

#include <QByteArray>
#include <QString>

#include <functional>

class TSaveable;

class TProjectFile {
public:
    // The whole project to TFileLoad::ProjectFileName: the project's own set where its settings
    // are not the defaults (uProjectSettings), every port's set in port-list order, then every
    // instrument's set in ElementList (stacking) order, hidden inputs left out. The file is
    // replaced only when everything was written.
    static bool Write();
    // Creates every object of TFileLoad::ProjectFileName into the (empty) project, in file order;
    // the project's settings take the file's values, or their defaults where it has none.
    static bool Read();
    // The same from the bytes of a file that TFileLoad::ReadProjectBytes has read.
    static void Read(const QByteArray& Data);

    // What Write would write, in memory, lines ending in LF and every value given (the unsaved-
    // changes check compares these).
    static QByteArray Snapshot();
    // One object's part of the snapshot (header and value lines); empty for an object whose set
    // is not registered.
    static QByteArray SetText(TSaveable& Object);

    // The window's part: closes the property page; shows a message box.
    static std::function<void()> HidePage;
    static std::function<void(const QString&)> ShowMessage;

private:
    // Every set of the file being read, into new objects; then the file is closed.
    static void ReadOpenFile();
};
