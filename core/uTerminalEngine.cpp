// The engine part of TTerminal: connect, disconnect, poll, refresh, send and the run page's
// operations. The window follows through the signals declared in uTerminal.h.

#include "core/uTerminal.h"

#include "instruments/model/uElementInput.h"
#include "ports/uPortHealth.h"
#include "ports/uPorts.h"
#include "session/uSessionLife.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

QTimer* TTerminal::MakeTimer(int Interval, void (TTerminal::*Handler)()) {
    auto* t = new QTimer(this);
    t->setInterval(Interval);
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, this, Handler);
    return t;
}

void TTerminal::SetStatus(const QString& Text, quint32 Color, bool AliveVisible) {
    emit StatusChanged(Text, Color);
    emit AliveVisibleChanged(AliveVisible);
}

void TTerminal::StreamAll(bool Start) {
    // A copy: an instrument's StreamStart or StreamStop must not invalidate the walk.
    const std::vector<TElementInput*> list = ElementList.Items;
    for (TElementInput* e : list) {
        if (!e->Streaming) continue;
        if (Start)
            e->StreamStart();
        else
            e->StreamStop();
    }
}

bool TTerminal::WatchPorts() {
    TPortNotifier* n = PortNotifier();
    connect(n, &TPortNotifier::PortCreated, this, &TTerminal::PortsChanged);
    connect(n, &TPortNotifier::PortEdited, this, &TTerminal::PortsChanged);
    // The port is still in the list while it is being destroyed: look once it is gone.
    connect(n, &TPortNotifier::PortDestroying, this, [this] {
        QMetaObject::invokeMethod(this, &TTerminal::PortsChanged, Qt::QueuedConnection);
    });
    return true;
}

void TTerminal::PortsChanged() {
    if (!Connected || Connecting) return;
    if (!TMXPort::AllOpenAndCurrent())
        SetStatus(QStringLiteral("Neu verbinden"), MXColor::Orange, true);
    else if (LinkWaiting)
        SetStatus(TMXPort::AnyConnecting() ? QStringLiteral("verbindet …")
                                           : QStringLiteral("wartet auf Gerät"),
                  MXColor::Yellow, true);
    else
        SetStatus(QStringLiteral("Verbunden"), MXColor::Green, true);
}

void TTerminal::ShowLinkNote(const QString& Text) {
    if (Text == LinkNote) return;
    LinkNote = Text;
    emit LinkNoteChanged(Text);
    emit PortNotifier()->LinksChanged();
}

void TTerminal::WatchLinks() {
    // Ports that reconnect by themselves never report an error; they are watched here. The flag
    // is cheap to ask at every pass, the line is built when it changes and every quarter second.
    const bool waiting = TMXPort::AnyWaiting();
    const bool changed = waiting != LinkWaiting;
    if (changed) {
        LinkWaiting = waiting;
        PortsChanged();
    }
    if (!changed && ++LinkPasses < LinkNoteEvery) return;
    LinkPasses = 0;
    ShowLinkNote(TMXPort::LinkNotes());
}

bool TTerminal::Connect() {
    if (Connecting) return Connected;
    if (Connected) {
        if (TMXPort::AllOpenAndCurrent()) return true;
        // A port was added or edited while connected: open all with what the page shows.
        Disconnect();
    }
    Connecting = true;
    emit StatusChanged(QStringLiteral("Verbinden..."), MXColor::Yellow);
    // Let the status be painted before the ports are opened; user input waits, so no second
    // Connect or a Disconnect can run in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString failure;
    Connected = TMXPort::ConnectAll(&failure);
    Connecting = false;
    emit PageStatusChanged(Connected);

    LinkWaiting = false;
    LinkPasses = 0;
    ShowLinkNote(QString());
    if (Connected) {
        // The session (and the charts' pager) is ready before any port delivers a value.
        SessionLife::Connected(*this);
        // Recorders and charts take their time base before any port delivers a value.
        StreamAll(true);
        TMXPort::StartAll();
        Timer->start();
        SetStatus(QStringLiteral("Verbunden"), MXColor::Green, true);
        PollTimer->setInterval(PollInterval);
        PollTimer->start();
        PacePoll();
        emit HealthNotifier()->Refresh(); // the counters start at 0
    } else {
        Timer->stop();
        StreamAll(false);
        SetStatus(QStringLiteral("Getrennt"), MXColor::Silver, false);
        PostMessage(QStringLiteral("Verbinden fehlgeschlagen.\n") + failure);
    }
    return Connected;
}

void TTerminal::Disconnect(const QString& Status) {
    if (!Connected) return;
    PollTimer->stop();
    TMXPort::DisconnectAll();
    Connected = false;
    SessionLife::Disconnected(*this);
    Timer->stop();
    StreamAll(false);
    TimerTick();
    LinkWaiting = false;
    ShowLinkNote(QString());
    SetStatus(Status, MXColor::Silver, false);
    emit PageStatusChanged(false);
}

void TTerminal::PollPass() {
    if (!Connected) return;
    emit Polled();
    // A port that fails without reconnect ends the whole connection; one that reconnects only
    // waits for its device while the others go on.
    if (TMXPort::AnyError()) {
        Disconnect();
        return;
    }
    WatchLinks();
    PacePoll();
}

void TTerminal::RequestPoll() {
    // The first request queues the pass, later ones find it queued.
    if (PollRequested.exchange(true, std::memory_order_acq_rel)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // An exchange, so that this pass sees whatever a request that found the flag still
            // set had stored before it asked.
            PollRequested.exchange(false, std::memory_order_acq_rel);
            PollPass();
        },
        Qt::QueuedConnection);
}

bool TTerminal::PollBusy() const {
    return PollTimer->isActive() && PollTimer->interval() == PollInterval;
}

void TTerminal::PacePoll() {
    if (!Connected) return;
    // The terminal page shows the monitored port's characters every pass; a port that waits for
    // its device is watched for its return. Anything else announces itself (RequestPoll).
    const bool busy = TMXPort::AnyMonitored() || LinkWaiting;
    const int interval = busy ? PollInterval : SafetyPollInterval;
    // setInterval restarts a running timer: only when the pace changes.
    if (PollTimer->interval() != interval) PollTimer->setInterval(interval);
}

void TTerminal::Send(std::string_view Text) {
    if (!Connected) return;
    TMXPort::SendAll(Text);
}

int TTerminal::NearestRefreshChoice(int Ms) {
    int best = RefreshChoices[0];
    for (int c : RefreshChoices)
        if (std::abs(c - Ms) < std::abs(best - Ms)) best = c;
    return best;
}

void TTerminal::SetRefreshInterval(int Ms) {
    Ms = NearestRefreshChoice(Ms);
    if (Ms == Refresh) return;
    Refresh = Ms;
    HeartbeatDue = 0;
    // A running timer restarts at the new pace.
    Timer->setInterval(Ms);
    emit RefreshIntervalChanged(Ms);
}

void TTerminal::TimerTick() {
    const std::vector<TElementInput*> list = RefreshList.Items;
    for (TElementInput* e : list)
        e->ShowValue();
    // The ports' counters follow at the same pace.
    emit HealthNotifier()->Refresh();
    // The heartbeat keeps its 400 ms: at 400 ms every tick toggles it, at a faster refresh the
    // tick that makes 400 ms full (at 33 ms after 12 or 13 ticks, 400 ms on average).
    HeartbeatDue += Refresh;
    if (HeartbeatDue < HeartbeatInterval) return;
    HeartbeatDue -= HeartbeatInterval;
    AliveState = !AliveState;
    emit AliveColorChanged(AliveState ? MXColor::White : MXColor::Black);
}

bool TTerminal::ManualInput(std::string_view Text) {
    Text = Text.substr(0, std::min<std::size_t>(Text.size(), MaxCommandLength));
    bool forwarded = false;
    {
        TDecodeGuard g(*this);
        Decode(Text, forwarded);
    }
    TimerTick();
    return forwarded;
}

void TTerminal::ResetValues() {
    const std::vector<TElementInput*> list = ElementList.Items;
    for (TElementInput* e : list)
        e->ResetValue();
    // The charts are empty now: what follows belongs to a new session, at once while connected.
    EndSession();
    if (Connected) SessionLife::Connected(*this);
}

void TTerminal::EndSession() {
    SessionLife::End(*this);
}

void TTerminal::PostError(int Code) {
    PostMessage(QStringLiteral("LastError:") + QString::number(Code));
}

void TTerminal::PostMessage(const QString& Text) {
    QMetaObject::invokeMethod(
        this, [this, Text] { emit ErrorMessage(Text); }, Qt::QueuedConnection);
}
