#include "project/uProjectState.h"

#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uProjectSettings.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {

bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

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

} // namespace

TProjectState::TProjectState() {
    // The checks run on the main thread, whichever thread first asked for the state.
    if (const QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
    // A port added or removed changes the project.
    connect(PortNotifier(), &TPortNotifier::PortCreated, this, [this] { NoteEdit(); });
    connect(PortNotifier(), &TPortNotifier::PortDestroying, this, [this] { NoteEdit(); });
}

TProjectState& TProjectState::Instance() {
    static TProjectState* s = new TProjectState; // lives to the end of the process
    return *s;
}

QByteArray TProjectState::Snapshot() {
    // The order of the file: the project's settings, ports, then instruments without hidden
    // inputs.
    QByteArray out = TProjectSettings::Instance().Lines();
    for (TMXPort* p : TMXPort::PortList())
        Append(out, *p);
    for (TElementInput* e : ElementList.Items)
        if (!e->SubInput) Append(out, *e);
    return out;
}

bool TProjectState::IsModified() {
    if (Armed && Loading == 0) Check();
    return Modified;
}

void TProjectState::NoteEdit() {
    if (!Armed || Loading > 0 || Pending || !OnMainThread()) return;
    Pending = true;
    // Several edits of one user action (a drag of many instruments, a paste) are checked once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (Pending && Loading == 0) Check();
        },
        Qt::QueuedConnection);
}

void TProjectState::SetUnmodified() {
    Baseline = Snapshot();
    Armed = true;
    Pending = false;
    Modified = false;
    emit Changed();
}

void TProjectState::Disarm() {
    Armed = false;
    Pending = false;
    Baseline.clear();
}

void TProjectState::Check() {
    Pending = false;
    if (!Armed) return;
    const bool now = Snapshot() != Baseline;
    if (now == Modified) return;
    Modified = now;
    emit Changed();
}
