#pragma once
// Port base and the port list. Every port lives in PortList, in creation order; the engine
// connects, starts, polls, sends and disconnects through the class operations and never
// addresses a single port. Everything here runs on the main thread.

#include "ports/uPortHealth.h"
#include "project/uFileLoader.h"

#include <QObject>
#include <QPointer>
#include <QString>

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
    // The user changed a port's settings (the engine shows that a reconnect is needed).
    void PortEdited(TMXPort* Port);
    // A port was opened or closed (the page refreshes its box, e.g. the bound UDP port).
    void PortStateChanged(TMXPort* Port);
    // What the ports tell about losing and finding their devices changed (the engine watches
    // it while connected; the boxes show it).
    void LinksChanged();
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
    // The kind and its address for messages, e.g. "Serielle Schnittstelle „/dev/ttyUSB0“".
    virtual QString Caption() const;
    // Reconnect on: while connected the device is away and the port waits for it.
    virtual bool IsWaiting() const { return false; }
    // While connected: the connect to the device is still under way (it waits, too).
    virtual bool IsConnecting() const { return false; }
    // One German line about the device's loss and return while connected, empty when there is
    // nothing to tell.
    virtual QString LinkNote() const { return {}; }

    // Called after the user changed the port's settings. An open port keeps its old settings
    // until the next connect, so it is marked Stale.
    void SettingsChanged();

    // Set by Connect and Disconnect (main thread).
    bool Connected = false;
    // The port's box on the interface page; the page sets it, the port deletes it with itself.
    QPointer<QObject> PortBox;
    // Read by the receive thread, so atomic.
    std::atomic<bool> Monitored{false};
    // Why the last Connect failed, in German and naming the port; empty after a success.
    QString ConnectError;
    // Settings changed while the port was open; cleared when the ports connect again.
    bool Stale = false;
    // What the port received, decoded, rejected and failed to send since connect.
    TPortHealth Health;

    // Class operations on PortList, in list order.
    static std::vector<TMXPort*>& PortList();
    // Connects port after port and stops at the first failure, which disconnects all again.
    // Failure (if given) receives the failed port's ConnectError.
    static bool ConnectAll(QString* Failure = nullptr);
    static void DisconnectAll();
    static void StartAll();
    // True as soon as one port reports an error; later ports are not asked.
    static bool AnyError();
    static void SendAll(std::string_view Text);
    // Destroys every port, last to first.
    static void DeleteAll();
    // Marks the N-th port (1-based) as monitored and clears every other mark; 0 clears all. The
    // engine's poll follows at once.
    static void SetMonitored(int N);

    // True while every port is open with the settings it shows.
    static bool AllOpenAndCurrent();
    // True while a connected port waits for its device.
    static bool AnyWaiting();
    // True while a connected port is still connecting.
    static bool AnyConnecting();
    // True while a connected port is monitored (the terminal page shows its characters).
    static bool AnyMonitored();
    // The LinkNote of every port that has one, each after its Caption, joined by "; ".
    static QString LinkNotes();

protected:
    // Called at the end of each kind's constructor: the port is complete now.
    void Announce();
    // Kinds call it when the port opened or closed.
    void StateChanged();
};
