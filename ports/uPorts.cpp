#include "ports/uPorts.h"

#include <algorithm>

TPortNotifier* PortNotifier() {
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
    emit PortNotifier()->PortDestroying(this);
    delete PortBox.data();
    auto& list = PortList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TMXPort::Announce() {
    emit PortNotifier()->PortCreated(this);
}

bool TMXPort::ConnectAll() {
    bool result = true;
    for (TMXPort* p : PortList()) {
        p->Connect();
        if (!p->Connected) {
            result = false;
            break;
        }
    }
    if (!result) DisconnectAll();
    return result;
}

void TMXPort::DisconnectAll() {
    for (TMXPort* p : PortList())
        p->Disconnect();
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
    while (!list.empty())
        delete list.back();
    emit PortNotifier()->DeleteAllFinished();
}

void TMXPort::SetMonitored(int N) {
    int i = 1;
    for (TMXPort* p : PortList())
        p->Monitored.store(i++ == N, std::memory_order_relaxed);
}
