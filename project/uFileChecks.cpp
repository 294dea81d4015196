// Whether a file can be a project at all, checked before anything of the open project goes.
#include "project/uFileLoader.h"

#include <QFile>
#include <QFileInfo>

namespace {

// True if a line of Data (ended by CR, LF or the end) is longer than Limit.
bool HasLongLine(const QByteArray& Data, qsizetype Limit) {
    const char* p = Data.constData();
    const char* const end = p + Data.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        if (q - p > Limit) return true;
        p = q + 1;
    }
    return false;
}

} // namespace

bool TFileLoad::ReadProjectBytes(const QString& FileName, QByteArray& Data, QString& Reason) {
    Data.clear();
    const QFileInfo info(FileName);
    // Checked before opening: opening a pipe would wait for a writer, a device never ends.
    if (!info.exists()) {
        Reason = QStringLiteral("Die Datei existiert nicht.");
        return false;
    }
    if (info.isDir()) {
        Reason = QStringLiteral("Das ist ein Ordner, keine Datei.");
        return false;
    }
    if (!info.isFile()) {
        Reason = QStringLiteral("Das ist keine gewöhnliche Datei, sondern zum Beispiel ein Gerät "
                                "oder eine Pipe.");
        return false;
    }
    const QString tooLarge = QStringLiteral("Die Datei ist größer als 64 MiB; so groß ist kein "
                                            "Meldrix Projekt.");
    if (info.size() > MaxProjectBytes) {
        Reason = tooLarge;
        return false;
    }
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Reason = file.error() == QFileDevice::PermissionsError || !info.isReadable()
                     ? QStringLiteral("Keine Berechtigung, die Datei zu lesen.")
                     : QStringLiteral("Die Datei kann nicht gelesen werden.");
        return false;
    }
    if (file.isSequential()) {
        Reason = QStringLiteral("Das ist keine gewöhnliche Datei, sondern zum Beispiel ein Gerät "
                                "oder eine Pipe.");
        return false;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    QByteArray data = file.read(MaxProjectBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        Reason = QStringLiteral("Die Datei kann nicht gelesen werden.");
        return false;
    }
    if (data.size() > MaxProjectBytes) {
        Reason = tooLarge;
        return false;
    }
    if (HasLongLine(data, MaxLineBytes)) {
        Reason = QStringLiteral("Die Datei enthält eine Zeile, die länger als 1 MiB ist; so lange "
                                "Zeilen hat kein Meldrix Projekt.");
        return false;
    }
    Data = std::move(data);
    Reason.clear();
    return true;
}
