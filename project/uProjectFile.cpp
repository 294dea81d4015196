#include "project/uProjectFile.h"

#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uHistory.h"
#include "project/uProjectSettings.h"
#include "project/uProjectState.h"

#include <algorithm>

std::function<void()> TProjectFile::HidePage;
std::function<void(const QString&)> TProjectFile::ShowMessage;

namespace {

// Only a set that is still registered is used: tests forget theirs while objects may remain.
bool Registered(const TFLSet* Set) {
    const auto& sets = TFileLoad::Sets();
    return Set && std::find(sets.begin(), sets.end(), Set) != sets.end();
}

void Append(QByteArray& Out, TSaveable& Object) {
    if (!Registered(Object.MXFileLoadSet)) return;
    const TFLSet& set = *Object.MXFileLoadSet;
    Out.append(set.Name.data(), qsizetype(set.Name.size()));
    Out.append('\n');
    for (const auto& v : set.Values) {
        Out.append(v->Key.data(), qsizetype(v->Key.size()));
        Out.append(' ');
        const std::string text = v->ToText(Object);
        Out.append(text.data(), qsizetype(text.size()));
        Out.append('\n');
    }
}

// A port added or removed changes the project.
void WatchPorts(TProjectState& State) {
    QObject::connect(PortNotifier(), &TPortNotifier::PortCreated, &State,
                     [&State] { State.NoteEdit(); });
    QObject::connect(PortNotifier(), &TPortNotifier::PortDestroying, &State,
                     [&State] { State.NoteEdit(); });
}

// The unsaved-changes state sits below ports and instruments and gets the project from here. In
// this unit, so that whatever links saving and opening links the state's source with them.
[[maybe_unused]] const bool StateSourceInstalled = [] {
    TProjectState::SetSource(
        {&TProjectFile::Snapshot, &WatchPorts, [] { THistory::Instance().Settle(); }});
    return true;
}();

} // namespace

bool TProjectFile::Write() {
    if (!TFileLoad::OpenWrite()) return false;
    // The project's own settings first, and only where they differ from the defaults.
    TProjectSettings& project = TProjectSettings::Instance();
    if (!project.AtDefaults()) TFileLoad::SaveSet(project, TProjectSettings::Set());
    for (TMXPort* p : TMXPort::PortList())
        if (p->MXFileLoadSet) TFileLoad::SaveSet(*p, *p->MXFileLoadSet);
    for (TElementInput* e : ElementList.Items) {
        if (e->SubInput) continue;
        if (!e->MXFileLoadSet) {
            if (ShowMessage)
                ShowMessage(QStringLiteral("MXFileLoadSet not assigned in Unit uInit!"));
            continue;
        }
        TFileLoad::SaveSet(*e, *e->MXFileLoadSet);
    }
    return TFileLoad::Close();
}

bool TProjectFile::Read() {
    if (HidePage) HidePage();
    if (!TFileLoad::OpenRead()) return false;
    ReadOpenFile();
    return true;
}

void TProjectFile::Read(const QByteArray& Data) {
    if (HidePage) HidePage();
    TFileLoad::OpenRead(Data);
    ReadOpenFile();
}

void TProjectFile::ReadOpenFile() {
    // A file without the project's set has the default settings.
    TProjectSettings::Instance().Reset();
    const TFLSet& projectSet = TProjectSettings::Set();
    std::string line;
    while (TFileLoad::ReadLine(line)) {
        // Empty lines, value lines without a known header and unknown headers are skipped.
        if (!TFileLoad::IsHeader(line)) continue;
        if (std::string_view(line).starts_with(projectSet.Name))
            TFileLoad::LoadSet(projectSet);
        else if (TFLSet* set = TFileLoad::FindSet(line))
            TFileLoad::LoadSet(*set);
    }
    TFileLoad::Close();
}

QByteArray TProjectFile::SetText(TSaveable& Object) {
    QByteArray out;
    Append(out, Object);
    return out;
}

QByteArray TProjectFile::Snapshot() {
    // The order of the file: the project's settings, ports, then instruments without hidden
    // inputs.
    QByteArray out = TProjectSettings::Instance().Lines();
    for (TMXPort* p : TMXPort::PortList())
        Append(out, *p);
    for (TElementInput* e : ElementList.Items)
        if (!e->SubInput) Append(out, *e);
    return out;
}
