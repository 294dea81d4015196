#pragma once
// Reconnecting ports ("Automatisch wiederverbinden"): the loss and return of a device while
// connected, the settings-file flag that is written only when it is on, and how a serial port
// finds its adapter again after it was unplugged.

#include "project/uFileLoader.h"

#include <QString>

#include <atomic>
#include <mutex>

// Written by the port's receive thread, read by the main thread (port box, status line).
class TLinkState {
public:
    // The device went away now; the port waits for it.
    void Lost();
    // The device is back now.
    void Back();
    // A new connection starts with nothing to tell.
    void Clear();
    // While waiting: why the device, though present, is not taken (another program uses it, in
    // German); empty when it is simply away.
    void SetHeld(const QString& Why);
    bool Waiting() const { return IsWaiting.load(std::memory_order_acquire); }
    int Returns() const { return ReturnCount.load(std::memory_order_acquire); }
    // "wartet auf Gerät (Verbindung verloren um 14:05:09)" while away, followed by who holds the
    // device where another program does; "Verbindung verloren um 14:05:09, wieder da um
    // 14:05:12" after a return, else empty.
    QString Note() const;

private:
    mutable std::mutex HeldMutex;
    QString HeldBy;
    std::atomic<bool> IsWaiting{false};
    std::atomic<qint64> LostAt{0}; // ms since the epoch
    std::atomic<qint64> BackAt{0};
    std::atomic<int> ReturnCount{0};
};

// A Boolean value that is written only while it is true, so a project that never uses it saves
// exactly as a file without the key; read like every Boolean.
class TFLEFlag : public TFLEBool {
public:
    using TFLEBool::TFLEBool;
    static TFLEFlag* Create(std::string_view Key, TFLAccess<bool> A);
    bool Written(TSaveable& Obj) const override { return Access.Get(Obj); }
};

namespace SerialDevices {

// The folder of the stable adapter names; tests point it elsewhere before any port connects.
inline QString ByIdDir = QStringLiteral("/dev/serial/by-id");

// The stable name (a link in ByIdDir) of the device that Path opens now, or empty when it has
// none (a built-in port, a pseudo-terminal) or Path is itself such a link.
QString StableName(const QString& Path);

// The device file behind Name at this moment: a link is followed to where it points now, so a
// by-id name finds its adapter under whatever ttyUSB number it got. Empty while Name leads
// nowhere (a dangling link, a missing file).
QString CurrentDevice(const QString& Name);

} // namespace SerialDevices
