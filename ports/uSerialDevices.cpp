#include "ports/uSerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace SerialDevices {

namespace {

// "ttyUSB10" after "ttyUSB9": the trailing number compares as a number.
bool NaturalLess(const QString& A, const QString& B) {
    auto split = [](const QString& S) {
        qsizetype i = S.size();
        while (i > 0 && S.at(i - 1).isDigit())
            --i;
        return std::make_pair(S.left(i), S.mid(i));
    };
    const auto [ha, na] = split(A);
    const auto [hb, nb] = split(B);
    if (ha != hb) return ha < hb;
    if (na.size() != nb.size()) return na.size() < nb.size();
    return na < nb;
}

// Entries of Folder whose names start with Prefix and that exist (a dangling link does not),
// as full paths in natural order.
QStringList Matching(const QString& Folder, const QString& Prefix) {
    const QDir dir(Folder);
    QStringList names = dir.entryList({Prefix + QLatin1Char('*')},
                                      QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), NaturalLess);
    QStringList r;
    for (const QString& n : names) {
        const QString path = dir.filePath(n);
        if (QFileInfo::exists(path)) r << path;
    }
    return r;
}

// A ttyS node exists for every possible UART; the serial core tells through sysfs whether one
// is really there (port type 0 is none). Without that information the node counts.
bool UartPresent(const QString& Sys, const QString& Name) {
    QFile f(Sys + QStringLiteral("/class/tty/") + Name + QStringLiteral("/type"));
    if (!f.open(QIODevice::ReadOnly)) return true;
    return f.readAll().trimmed() != "0";
}

QString Quoted(const QString& S) {
    return QStringLiteral("„") + S + QStringLiteral("“");
}

} // namespace

QStringList Present(const QString& Dev, const QString& Sys) {
    QStringList r;
#ifdef Q_OS_LINUX
    r << Matching(Dev, QStringLiteral("ttyUSB")) << Matching(Dev, QStringLiteral("ttyACM"));
    r << Matching(Dev + QStringLiteral("/serial/by-id"), QString());
    for (const QString& s : Matching(Dev, QStringLiteral("ttyS")))
        if (UartPresent(Sys, QFileInfo(s).fileName())) r << s;
    if (Dev == DevDir && Sys == SysDir) {
        for (const QSerialPortInfo& i : QSerialPortInfo::availablePorts())
            if (!r.contains(i.systemLocation())) r << i.systemLocation();
    }
#else
    (void)Dev;
    (void)Sys;
    for (const QSerialPortInfo& i : QSerialPortInfo::availablePorts())
        r << i.portName();
#endif
    return r;
}

QString DefaultName(const QString& Dev, const QString& Sys) {
#ifdef Q_OS_LINUX
    (void)Sys;
    for (const QString& prefix : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")}) {
        const QStringList found = Matching(Dev, prefix);
        if (!found.isEmpty()) return found.first();
    }
    return Dev + QStringLiteral("/ttyUSB0");
#else
    (void)Dev;
    (void)Sys;
    return QStringLiteral("COM5");
#endif
}

QString DevicePath(const QString& Name) {
#ifdef Q_OS_UNIX
    if (Name.startsWith(QLatin1Char('/')) || Name.startsWith(QLatin1String("./")) ||
        Name.startsWith(QLatin1String("../")))
        return Name;
    return QStringLiteral("/dev/") + Name;
#else
    return Name;
#endif
}

QString PermissionHint(const QString& Path) {
    return QStringLiteral("Keine Berechtigung für das Gerät %1. Unter Debian braucht der Benutzer "
                          "dazu die Gruppe „dialout“: sudo adduser $USER dialout, danach neu "
                          "anmelden.")
        .arg(Path);
}

QString PreCheck(const QString& Name) {
    if (Name.trimmed().isEmpty()) return QStringLiteral("Kein Port angegeben.");
#ifdef Q_OS_UNIX
    const QString path = DevicePath(Name);
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0) {
        if (errno == EACCES) return PermissionHint(path);
        return QStringLiteral("Das Gerät %1 ist nicht vorhanden. Die vorhandenen Geräte zeigt "
                              "„Verfügbare Schnittstellen“.")
            .arg(path);
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("%1 ist ein Ordner, kein Terminal-Gerät.").arg(path);
    if (S_ISREG(st.st_mode))
        return QStringLiteral("%1 ist eine gewöhnliche Datei, kein Terminal-Gerät.").arg(path);
    if (!S_ISCHR(st.st_mode)) return QStringLiteral("%1 ist kein Terminal-Gerät.").arg(path);
#ifdef Q_OS_LINUX
    // Opening the multiplexer would make a new pseudo-terminal that nothing is attached to.
    if (major(st.st_rdev) == 5 && minor(st.st_rdev) == 2)
        return QStringLiteral("%1 ist der Verteiler für Pseudo-Terminals, kein Terminal-Gerät.")
            .arg(path);
#endif
    if (::access(p.constData(), R_OK | W_OK) != 0 && errno == EACCES) return PermissionHint(path);
#endif
    return {};
}

QString OpenFailure(const QString& Name, QSerialPort::SerialPortError Error,
                    const QString& Detail) {
    const QString path = DevicePath(Name);
    // Missing, a plain file or no permission may have come about since the check.
    const QString again = PreCheck(Name);
    if (!again.isEmpty()) return again;
    switch (Error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("Das Gerät %1 ist nicht vorhanden.").arg(path);
    case QSerialPort::PermissionError:
        // Access is granted (checked above), so another program holds the device: by its lock
        // file or by exclusive use.
        return QStringLiteral("Das Gerät %1 ist belegt: ein anderes Programm (oder eine andere "
                              "Schnittstelle dieses Projekts) benutzt es schon.")
            .arg(path);
    default:
        break;
    }
#ifdef Q_OS_UNIX
    // A character device that is no terminal (/dev/null, a sound device) fails the line set-up.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        const bool tty = ::isatty(fd);
        ::close(fd);
        if (!tty) return QStringLiteral("%1 ist kein Terminal-Gerät.").arg(path);
    }
#endif
    return QStringLiteral("Das Gerät %1 lässt sich nicht öffnen (%2).")
        .arg(path, Detail.isEmpty() ? Quoted(QString::number(int(Error))) : Detail);
}

} // namespace SerialDevices
