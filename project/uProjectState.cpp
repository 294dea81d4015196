#include "project/uProjectState.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool OnMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

TProjectState::TSource& Source() {
    static TProjectState::TSource s;
    return s;
}

// The state once it exists; a source installed later still gets to watch it.
TProjectState* Created = nullptr;

QByteArray CurrentProject() {
    return Source().Snapshot ? Source().Snapshot() : QByteArray();
}

} // namespace

TProjectState::TProjectState() {
    // The checks run on the main thread, whichever thread first asked for the state.
    if (const QCoreApplication* app = QCoreApplication::instance()) moveToThread(app->thread());
    Created = this;
    if (Source().Watch) Source().Watch(*this);
}

void TProjectState::SetSource(TSource S) {
    Source() = std::move(S);
    if (Created && Source().Watch) Source().Watch(*Created);
}

TProjectState& TProjectState::Instance() {
    static TProjectState* s = new TProjectState; // lives to the end of the process
    return *s;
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
    // An edit not yet checked still counts as one (a save right after it).
    if (Loading == 0 && Source().Settle) Source().Settle();
    Baseline = CurrentProject();
    // Without the project walk there is nothing to compare.
    Armed = bool(Source().Snapshot);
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
    if (Source().Settle) Source().Settle();
    const bool now = CurrentProject() != Baseline;
    if (now == Modified) return;
    Modified = now;
    emit Changed();
}
