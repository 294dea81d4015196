/*
 * Ties the session store's life to the connection. The first connect opens a store in a new file
 * under the project's folder, routes its messages and pause notices back to the terminal, and
 * hands it to the decoder (TTerminal::Session) and the charts (SessionChartPager). Later connects
 * only add port captions. Every connect adds the current instrument names and begins a span, and
 * every disconnect ends one. End detaches the store from the decoder and the charts before closing
 * it, then parks it among the retired stores.
 */
#include "session/uSessionLife.h"

#include "core/uTerminal.h"
#include "instruments/model/uChartPager.h"
#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "session/uSessionFormat.h"
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <memory>
#include <vector>

namespace {

// The session being recorded; null before the first successful Connected and after End.
std::unique_ptr<TSessionStore> Open;
// Stores of ended sessions: a chart that still holds one as its pager may call it until it is
// cleared or destroyed, so the last few stay (closed) until the program ends.
std::vector<std::unique_ptr<TSessionStore>> Retired;
// With 2, the third End destroys the oldest retired store, so at most two stay alive at once.
constexpr std::size_t RetiredKept = 2;
QString OpenFailure; // the last failure told, so each is told once

const QString LimitKey = QStringLiteral("Sitzungen/Grenze");
// Used when the preference is missing, not a number, or not greater than zero.
constexpr std::int64_t DefaultLimit = 10LL * 1024 * 1024 * 1024;

QSettings Preferences() {
    // The organisation and application the program's other preferences use.
    return QSettings(QStringLiteral("Meldrix"), QStringLiteral("Meldrix"));
}

// Captions in TMXPort::PortList order; written into the new session's meta, or added to an open
// one on a reconnect.
QStringList PortCaptions() {
    QStringList out;
    for (TMXPort* p : TMXPort::PortList())
        out << p->Caption();
    return out;
}

// Channel 0 is skipped because the loop starts at 1, and elements with an empty Denom are left
// out. A name seen on every connect is passed again each time.
std::vector<std::pair<int, QString>> InstrumentNames(const TTerminal& T) {
    std::vector<std::pair<int, QString>> out;
    for (int ch = 1; ch < TTerminal::ChannelCount; ++ch)
        for (TElementInput* e : T.ChannelTable[ch].Dependents.Items)
            if (!e->Denom.isEmpty()) out.emplace_back(ch, e->Denom);
    return out;
}

} // namespace

namespace SessionLife {

// A missing key gives an invalid value, so ok stays false; a stored "0" or "-5" also falls back to
// DefaultLimit.
std::int64_t SizeLimit() {
    bool ok = false;
    const std::int64_t v = Preferences().value(LimitKey).toLongLong(&ok);
    return ok && v > 0 ? v : DefaultLimit;
}

void SetSizeLimit(std::int64_t Bytes) {
    Preferences().setValue(LimitKey, qint64(Bytes));
}

// completeBaseName drops the folder and only the last suffix: "/a/Mess.v2.prj" gives "Mess.v2".
QString ProjectName() {
    const QString f = TFileLoad::ProjectFileName;
    return f.isEmpty() ? QStringLiteral("Unbenannt") : QFileInfo(f).completeBaseName();
}

TSessionStore* Current() {
    return Open.get();
}

void Connected(TTerminal& T) {
    if (!Open) {
        auto s = std::make_unique<TSessionStore>();
        const QString project = ProjectName();
        TSessionStore::TOptions o;
        // The options are read once per open, so a changed CommitInterval, MinFreeBytes or limit
        // only reaches the next session.
        o.CommitInterval = CommitInterval;
        o.MinFreeBytes = MinFreeBytes;
        o.SizeLimit = SizeLimit();
        o.Root = SessionFormat::SessionsRoot();
        // Both callbacks can run on the store's writer thread; the QPointer turns them into no-ops
        // once the terminal is destroyed.
        QPointer<TTerminal> term(&T);
        TSessionStore* raw = s.get();
        s->OnMessage = [term](const QString& Text) {
            if (term) term->PostMessage(Text);
        };
        // The charts take pages only while writing goes on; the pointer is the main thread's.
        s->OnPause = [term, raw](bool Paused) {
            if (!term) return;
            QMetaObject::invokeMethod(
                term.data(),
                [raw, Paused] {
                    // This runs queued on the terminal's thread. Comparing against Open drops a
                    // late notice from a store that has since ended, which would otherwise hand
                    // the charts a retired store.
                    if (Open.get() == raw) SessionChartPager = Paused ? nullptr : raw;
                },
                Qt::QueuedConnection);
        };
        const QString path =
            NewSessionPath(SessionFormat::ProjectFolder(project), QDateTime::currentDateTime());
        // On failure s is destroyed at this return and nothing is kept; the next connect tries
        // again with a new path.
        if (!s->Open(path, {project, TFileLoad::ProjectFileName, PortCaptions()}, o)) {
            const QString text = QStringLiteral("Die Sitzung kann nicht aufgezeichnet werden (") +
                                 s->Problem() + QStringLiteral(").");
            // A repeated identical failure on later connects is posted only once.
            if (text != OpenFailure) T.PostMessage(text);
            OpenFailure = text;
            return;
        }
        // Cleared so that a failure after a success is posted again, even with the same text.
        OpenFailure.clear();
        Open = std::move(s);
        SessionChartPager = Open.get();
        TDecodeGuard g(T);
        // Set last, once the store is open and the charts have it, under the same guard that End
        // uses to clear it.
        T.Session = Open.get();
    } else {
        // A reconnect within the open session: only the ports are added, and the gap between the
        // two spans records the disconnect.
        Open->AddPorts(PortCaptions());
    }
    // Runs for new and continued sessions alike, so instruments added between connects are
    // recorded before the span begins.
    Open->AddInstruments(InstrumentNames(T));
    Open->BeginSpan();
}

void Disconnected(TTerminal&) {
    // Does nothing when no session is open, e.g. after a failed open.
    if (Open) Open->EndSpan();
}

void End(TTerminal& T) {
    if (!Open) return;
    {
        // The decoder loses the store before Close, so no record is put into it while it shuts
        // down.
        TDecodeGuard g(T);
        T.Session = nullptr;
    }
    // Cleared only when it points at this store; while the store is paused it is already null.
    if (SessionChartPager == Open.get()) SessionChartPager = nullptr;
    // Close ends the span, lets the writer commit what it holds and joins its thread.
    Open->Close();
    // Kept, not destroyed, because a chart that still holds it as its pager may call it.
    Retired.push_back(std::move(Open));
    if (Retired.size() > RetiredKept) Retired.erase(Retired.begin());
}

} // namespace SessionLife
