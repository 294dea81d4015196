#pragma once
// Port base and the port list. Every port lives in PortList, in creation order; the engine
// connects, starts, polls, sends and disconnects through the class operations and never
// addresses a single port. Everything here runs on the main thread.

#include "project/uFileLoader.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <string_view>
#include <vector>

class TMXPort;

// Tells the interface page about ports that come and go, so it can add or remove their boxes.
class TPortNotifier : public QObject {
    Q_OBJECT
signals:
    // A port of any kind is fully built and in PortList.
    void PortCreated(TMXPort* Port);
    // A port is about to be destroyed (still in PortList, its box still alive).
    void PortDestroying(TMXPort* Port);
    // DeleteAll begins (the page hides its settings area and forgets its selected box) ...
    void DeleteAllStarted();
    // ... and ends with an empty PortList (the page re-arranges its list of boxes).
    void DeleteAllFinished();
};

TPortNotifier* PortNotifier();

class TMXPort : public TSaveable {
public:
    // Appends the port to PortList. A kind announces the port once it is complete (Announce).
    TMXPort();
    // Removes the port from PortList and deletes its port box if the page has set one.
    ~TMXPort() override;
    TMXPort(const TMXPort&) = delete;
    TMXPort& operator=(const TMXPort&) = delete;

    virtual void Connect() {}
    virtual void Disconnect() {}
    virtual void StartReceiving() {}
    virtual bool HasError() { return false; }
    virtual void Send(std::string_view Text) { (void)Text; }

    // Set by Connect and Disconnect (main thread).
    bool Connected = false;
    // The port's box on the interface page; the page sets it, the port deletes it with itself.
    QPointer<QObject> PortBox;
    // Read by the receive thread, so atomic.
    std::atomic<bool> Monitored{false};

    // Class operations on PortList, in list order.
    static std::vector<TMXPort*>& PortList();
    // Connects port after port and stops at the first failure, which disconnects all again.
    static bool ConnectAll();
    static void DisconnectAll();
    static void StartAll();
    // True as soon as one port reports an error; later ports are not asked.
    static bool AnyError();
    static void SendAll(std::string_view Text);
    // Destroys every port, last to first.
    static void DeleteAll();
    // Marks the N-th port (1-based) as monitored and clears every other mark; 0 clears all.
    static void SetMonitored(int N);

protected:
    // Called at the end of each kind's constructor: the port is complete now.
    void Announce();
};
