#pragma once
// What the receive threads of the serial, UDP and TCP ports share: the start with its open
// handshake, the wake-up, the stop and join, the queue of outgoing bytes and the device's loss
// and return. Each kind opens, reads, writes and closes its device in its own run().
//
// The handshake: Open (main thread) starts the thread and waits; run() opens the device and
// calls Opened, which tells Open the result and then holds the thread until Go or Stop, so
// nothing is read before every port of the list is open.

#include "ports/uReconnect.h"
#include "ports/uWakePipe.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>

class TMXPort;

class TReceiveThread : public QThread {
public:
    // ms between two tries to reach a device that went away (reconnect on).
    static constexpr int RetryInterval = 1000;

    // Name: the system's name of the thread ("mx-udp-recv"), for whoever looks at what runs
    // (top -H, perf).
    TReceiveThread(TMXPort* Owner, const QString& Name);
    // Joins a thread still running. A kind's destructor calls Finish itself: its run() reads
    // the kind's members, which are gone by the time this runs.
    ~TReceiveThread() override;
    TReceiveThread(const TReceiveThread&) = delete;
    TReceiveThread& operator=(const TReceiveThread&) = delete;

    // Starts the thread, which opens its device; returns whether that worked. On failure
    // OpenError says why.
    bool Open();
    // Lets the opened thread read.
    void Go();
    // Asks the thread to stop; it notices at once where its wait can be woken, else within one
    // of its time-outs. Follow with wait(), or call Finish.
    void Stop();
    // Stop and wait.
    void Finish();
    // Queues Text for the thread, which writes it whole between two reads (main thread).
    // Ignored once the thread is asked to stop.
    void Send(std::string_view Text);

    // Why the device did not open (German), valid once Open has returned false.
    QString OpenError;
    // Reconnect on: the device's loss and return while connected.
    TLinkState Link;

    TMXPort* const Owner;

protected:
    // The thread, once its device is open or failed to open (Why tells why, in German): wakes
    // Open, then, when it opened, waits for Go or Stop. Returns Ok.
    bool Opened(bool Ok, const QString& Why = {});
    bool Stopping() const { return StopRequested.load(std::memory_order_relaxed); }
    // The thread: waits Ms or until asked to stop; true when asked to stop.
    bool Rest(int Ms);
    // The thread: the device went away, the port waits for it (reconnect on).
    void DeviceLost() { Link.Lost(); }
    // The thread: the device is back; counted before the port stops waiting, so whoever sees
    // it back also sees the count.
    void DeviceBack();

    bool SendPending() const { return PendingSend.load(std::memory_order_acquire); }
    // The thread: everything queued so far, to be written now.
    QByteArray TakeOutgoing();
    // The thread: sends meet no device while it is away; they are dropped, not sent late.
    // Returns whether anything was dropped.
    bool DropOutgoing();

    // A send or a stop writes to it, so a thread asleep in poll() on its device and this pipe
    // wakes at once.
    TWakePipe WakePipe;

private:
    std::mutex Mutex;
    std::condition_variable Wake;
    int OpenState = 0; // 0 pending, 1 open, -1 failed
    bool GoFlag = false;
    std::atomic<bool> StopRequested{false};

    std::mutex SendMutex;
    QByteArray Outgoing;
    std::atomic<bool> PendingSend{false};
};
