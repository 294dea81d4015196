/*
 * Keeps the loss and return of a device while it is connected, for the port box and the status
 * line, and finds a serial adapter by its stable by-id name. The receive thread calls Lost,
 * SetHeld and Back, and the main thread reads Waiting, Returns and Note. Each time is stored
 * before the flag that publishes it, so a reader that sees the flag also sees its time.
 */
#include "ports/uReconnect.h"

#include "core/uTerminal.h"
#include "ports/uSerialDevices.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

QString ClockTime(qint64 Ms) {
    return QDateTime::fromMSecsSinceEpoch(Ms).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

void TLinkState::Lost() {
    LostAt.store(QDateTime::currentMSecsSinceEpoch(), std::memory_order_relaxed);
    // A release after LostAt, so Note, which checks Waiting with acquire, reads the new loss time.
    IsWaiting.store(true, std::memory_order_release);
    // The status and the link line follow at once, and the engine watches for the return.
    if (Terminal) Terminal->RequestPoll();
}

void TLinkState::SetHeld(const QString& Why) {
    std::lock_guard<std::mutex> l(HeldMutex);
    HeldBy = Why;
}

void TLinkState::Back() {
    // A returned device is no longer held by another program.
    SetHeld({});
    BackAt.store(QDateTime::currentMSecsSinceEpoch(), std::memory_order_relaxed);
    ReturnCount.fetch_add(1, std::memory_order_relaxed);
    IsWaiting.store(false, std::memory_order_release);
    if (Terminal) Terminal->RequestPoll();
}

void TLinkState::Clear() {
    SetHeld({});
    IsWaiting.store(false, std::memory_order_relaxed);
    ReturnCount.store(0, std::memory_order_relaxed);
    LostAt.store(0, std::memory_order_relaxed);
    BackAt.store(0, std::memory_order_release);
}

QString TLinkState::Note() const {
    if (Waiting()) {
        QString r = QStringLiteral("wartet auf Gerät (Verbindung verloren um ") +
                    ClockTime(LostAt.load(std::memory_order_relaxed)) + QLatin1Char(')');
        std::lock_guard<std::mutex> l(HeldMutex);
        if (!HeldBy.isEmpty()) r += QStringLiteral(": ") + HeldBy;
        return r;
    }
    // Shows only the latest loss and return, however many returns were counted.
    if (Returns() > 0)
        return QStringLiteral("Verbindung verloren um ") +
               ClockTime(LostAt.load(std::memory_order_relaxed)) +
               QStringLiteral(", wieder da um ") +
               ClockTime(BackAt.load(std::memory_order_relaxed));
    return {};
}

TFLEFlag* TFLEFlag::Create(std::string_view Key, TFLAccess<bool> A) {
    auto* v = new TFLEFlag(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

namespace SerialDevices {

QString StableName(const QString& Path) {
    const QFileInfo given(DevicePath(Path));
    if (given.isSymLink()) return {};
    const QString device = given.canonicalFilePath();
    if (device.isEmpty()) return {};
    const QDir dir(ByIdDir);
    // System lists device nodes too, which Files alone would skip.
    for (const QString& n : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QFileInfo link(dir.filePath(n));
        // The first entry that resolves to the same device file wins.
        if (link.isSymLink() && link.canonicalFilePath() == device) return link.filePath();
    }
    return {};
}

QString CurrentDevice(const QString& Name) {
    // Resolved now, at each try: udev re-points the link when the adapter comes back.
    return QFileInfo(DevicePath(Name)).canonicalFilePath();
}

} // namespace SerialDevices
