#pragma once
// Settings of the project as a whole (not of one port or instrument): the display refresh. They
// are one set, "MXPROJECT", that the project reader reads and writes beside the port and
// instrument sets. It is written only when a setting differs from its default, so a project
// that keeps the defaults is written exactly as before; a file without the set keeps the
// defaults, and a reader that knows no such set skips it together with its value lines.

#include "project/uFileLoader.h"

#include <QByteArray>

class TProjectSettings : public TSaveable {
public:
    static TProjectSettings& Instance();
    // The set "MXPROJECT" with its key "refresh". It belongs to no class and is not among the
    // registered sets: the project reader looks for it by itself.
    static const TFLSet& Set();

    bool AtDefaults() const;
    // Every setting back to its default (new project; before a file is read).
    void Reset();
    // The set as the file holds it, lines ending in LF; empty at the defaults. The unsaved-
    // changes check compares it with the saved project's.
    QByteArray Lines();

    // The display refresh in ms: the engine's (400 while there is no engine).
    int GetRefresh() const;
    void SetRefresh(int Ms);

private:
    TProjectSettings();
};
