/*
 * Implements the port list and the class operations the engine runs on it, plus the notifier the
 * pages listen to. Each port enters PortList in its constructor and leaves it in its destructor,
 * so the list always holds exactly the live ports in creation order. Every operation walks the
 * list front to back on the main thread. ConnectAll clears each port's stale mark, error text and
 * counters before connecting it, and rolls every port back with DisconnectAll at the first
 * failure.
 */
#include "ports/uPorts.h"

#include "core/uTerminal.h"

#include <QStringList>

#include <algorithm>

TPortNotifier* PortNotifier() {
    // Built on first use and shared by every caller.
    static TPortNotifier notifier;
    return &notifier;
}

std::vector<TMXPort*>& TMXPort::PortList() {
    static std::vector<TMXPort*> list;
    return list;
}

TMXPort::TMXPort() {
    PortList().push_back(this);
}

TMXPort::~TMXPort() {
    // Emitted before the box is deleted and before the port leaves PortList, as PortDestroying
    // promises.
    emit PortNotifier()->PortDestroying(this);
    // The pointer is null once the page's box is gone, and deleting null does nothing.
    delete PortBox.data();
    auto& list = PortList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TMXPort::Announce() {
    emit PortNotifier()->PortCreated(this);
}

QString TMXPort::Caption() const {
    return QStringLiteral("Schnittstelle");
}

void TMXPort::SettingsChanged() {
    if (Connected) Stale = true;
    emit PortNotifier()->PortEdited(this);
}

void TMXPort::StateChanged() {
    emit PortNotifier()->PortStateChanged(this);
}

bool TMXPort::ConnectAll(QString* Failure) {
    bool result = true;
    for (TMXPort* p : PortList()) {
        p->Stale = false;
        p->ConnectError.clear();
        // Reset here while the port's receive thread is not yet running, as TPortHealth requires.
        p->Health.Reset();
        p->Connect();
        if (!p->Connected) {
            result = false;
            // A kind that gives no reason still names the port.
            if (p->ConnectError.isEmpty())
                p->ConnectError = p->Caption() + QStringLiteral(": lässt sich nicht öffnen.");
            if (Failure) *Failure = p->ConnectError;
            break;
        }
    }
    // Disconnects every port, also those this pass never reached.
    if (!result) DisconnectAll();
    return result;
}

bool TMXPort::AllOpenAndCurrent() {
    for (TMXPort* p : PortList())
        if (!p->Connected || p->Stale) return false;
    return true;
}

bool TMXPort::AnyWaiting() {
    for (TMXPort* p : PortList())
        if (p->Connected && p->IsWaiting()) return true;
    return false;
}

bool TMXPort::AnyConnecting() {
    for (TMXPort* p : PortList())
        if (p->Connected && p->IsConnecting()) return true;
    return false;
}

bool TMXPort::AnyMonitored() {
    for (TMXPort* p : PortList())
        if (p->Connected && p->Monitored.load(std::memory_order_relaxed)) return true;
    return false;
}

QString TMXPort::LinkNotes() {
    QStringList notes;
    for (TMXPort* p : PortList()) {
        const QString n = p->LinkNote();
        if (!n.isEmpty()) notes << p->Caption() + QStringLiteral(": ") + n;
    }
    return notes.join(QStringLiteral("; "));
}

void TMXPort::DisconnectAll() {
    for (TMXPort* p : PortList()) {
        p->Disconnect();
        p->Stale = false;
    }
}

void TMXPort::StartAll() {
    for (TMXPort* p : PortList())
        p->StartReceiving();
}

bool TMXPort::AnyError() {
    for (TMXPort* p : PortList())
        if (p->HasError()) return true;
    return false;
}

void TMXPort::SendAll(std::string_view Text) {
    for (TMXPort* p : PortList())
        p->Send(Text);
}

void TMXPort::DeleteAll() {
    emit PortNotifier()->DeleteAllStarted();
    auto& list = PortList();
    // Each destructor removes its port from the list, so the loop shrinks it from the back until
    // it is empty.
    while (!list.empty())
        delete list.back();
    emit PortNotifier()->DeleteAllFinished();
}

void TMXPort::SetMonitored(int N) {
    int i = 1;
    for (TMXPort* p : PortList())
        p->Monitored.store(i++ == N, std::memory_order_relaxed);
    if (Terminal) Terminal->RequestPoll();
}
