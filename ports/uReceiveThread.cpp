#include "ports/uReceiveThread.h"

#include "ports/uPorts.h"

#include <chrono>

TReceiveThread::TReceiveThread(TMXPort* O, const QString& Name) : Owner(O) {
    setObjectName(Name);
}

TReceiveThread::~TReceiveThread() {
    Finish();
}

bool TReceiveThread::Open() {
    start();
    std::unique_lock<std::mutex> l(Mutex);
    Wake.wait(l, [this] { return OpenState != 0; });
    return OpenState > 0;
}

bool TReceiveThread::Opened(bool Ok, const QString& Why) {
    std::unique_lock<std::mutex> l(Mutex);
    OpenError = Why;
    OpenState = Ok ? 1 : -1;
    Wake.notify_all();
    if (!Ok) return false;
    // Nothing is read until every port of the list is open. A stop that comes first lets the
    // thread on, too: its reading loop sees the stop before it reads.
    Wake.wait(l, [this] { return GoFlag || Stopping(); });
    return true;
}

void TReceiveThread::Go() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        GoFlag = true;
    }
    Wake.notify_all();
}

void TReceiveThread::Stop() {
    {
        std::lock_guard<std::mutex> l(Mutex);
        StopRequested.store(true, std::memory_order_relaxed);
    }
    Wake.notify_all();
    // After the flag: the woken read finds it.
    WakePipe.Signal();
}

void TReceiveThread::Finish() {
    Stop();
    // The pipe stays open until the thread has ended: it is closed with this object only.
    wait();
}

bool TReceiveThread::Rest(int Ms) {
    std::unique_lock<std::mutex> l(Mutex);
    return Wake.wait_for(l, std::chrono::milliseconds(Ms), [this] { return Stopping(); });
}

void TReceiveThread::Send(std::string_view Text) {
    if (Text.empty() || Stopping()) return;
    std::lock_guard<std::mutex> l(SendMutex);
    Outgoing.append(Text.data(), qsizetype(Text.size()));
    PendingSend.store(true, std::memory_order_release);
    // After the flag: a thread woken by this byte finds the text.
    WakePipe.Signal();
}

QByteArray TReceiveThread::TakeOutgoing() {
    QByteArray out;
    std::lock_guard<std::mutex> l(SendMutex);
    out.swap(Outgoing);
    PendingSend.store(false, std::memory_order_relaxed);
    return out;
}

bool TReceiveThread::DropOutgoing() {
    std::lock_guard<std::mutex> l(SendMutex);
    const bool dropped = !Outgoing.isEmpty();
    Outgoing.clear();
    PendingSend.store(false, std::memory_order_relaxed);
    return dropped;
}

void TReceiveThread::DeviceBack() {
    Owner->Health.AddReconnect();
    Link.Back();
}
