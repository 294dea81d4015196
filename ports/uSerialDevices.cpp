#include "ports/uSerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <dirent.h>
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

#ifdef Q_OS_LINUX

// A small file of /proc (stat, comm, fdinfo) read whole; empty if it cannot be read.
QByteArray ReadSmall(const QByteArray& Path) {
    const int fd = ::open(Path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? QByteArray(buf, qsizetype(n)) : QByteArray();
}

// "„bash“ (PID 4711)"; a process whose name cannot be read any more is "PID 4711".
QString ProgramText(long Pid) {
    const QByteArray comm = ReadSmall("/proc/" + QByteArray::number(qlonglong(Pid)) + "/comm");
    const QString id = QStringLiteral("PID %1").arg(Pid);
    if (comm.trimmed().isEmpty()) return id;
    return Quoted(QString::fromLocal8Bit(comm.trimmed())) + QStringLiteral(" (") + id +
           QLatin1Char(')');
}

bool Alive(long Pid) {
    return ::kill(pid_t(Pid), 0) == 0 || errno == EPERM;
}

// Session id and controlling terminal (the kernel's tty_nr) of a process, from its stat line.
bool SessionOf(const QByteArray& Stat, long& Sid, unsigned& TtyNr) {
    // "pid (comm) state ppid pgrp session tty_nr ...": comm may hold blanks and parentheses.
    const qsizetype close = Stat.lastIndexOf(')');
    if (close < 0) return false;
    const QList<QByteArray> f = Stat.mid(close + 2).split(' ');
    if (f.size() < 5) return false;
    bool ok1 = false, ok2 = false;
    Sid = f.at(3).toLong(&ok1);
    TtyNr = f.at(4).toUInt(&ok2);
    return ok1 && ok2;
}

// Whether the open file Fd of process Dir (/proc/<pid>) is the master of pseudo-terminal Index.
bool IsMasterOf(const QByteArray& Dir, const char* Fd, const char* Link, int Index) {
    if (Index < 0 ||
        (std::strcmp(Link, "/dev/ptmx") != 0 && std::strcmp(Link, "/dev/pts/ptmx") != 0))
        return false;
    const QByteArray info = ReadSmall(Dir + "/fdinfo/" + Fd);
    const qsizetype at = info.indexOf("tty-index:");
    if (at < 0) return false;
    qsizetype end = info.indexOf('\n', at);
    if (end < 0) end = info.size();
    bool ok = false;
    const int index = info.mid(at + 10, end - at - 10).trimmed().toInt(&ok);
    return ok && index == Index;
}

struct TUse {
    long SessionPid = 0; // a process of the session whose controlling terminal it is
    bool SessionLeader = false;
    long HolderPid = 0; // a process that holds it open
};

// One look at every process: whose controlling terminal the device is, who holds it open.
TUse UsersOf(const QByteArray& Device, dev_t Rdev) {
    TUse use;
    const long self = long(::getpid());
    // A pseudo-terminal's slave: /dev/pts/<index>; its master is seen as /dev/ptmx.
    int ptyIndex = -1;
    if (Device.startsWith("/dev/pts/")) {
        bool ok = false;
        ptyIndex = Device.mid(9).toInt(&ok);
        if (!ok) ptyIndex = -1;
    }
    DIR* proc = ::opendir("/proc");
    if (!proc) return use;
    while (dirent* e = ::readdir(proc)) {
        char* endp = nullptr;
        const long pid = std::strtol(e->d_name, &endp, 10);
        if (pid <= 0 || *endp != 0) continue;
        const QByteArray dir = QByteArray("/proc/") + e->d_name;
        long sid = 0;
        unsigned tty = 0;
        if (SessionOf(ReadSmall(dir + "/stat"), sid, tty) && tty != 0 &&
            ((tty >> 8) & 0xfff) == major(Rdev) &&
            ((tty & 0xff) | ((tty >> 12) & 0xfff00)) == minor(Rdev)) {
            if (!use.SessionLeader) use.SessionPid = pid;
            if (pid == sid) use.SessionLeader = true;
        }
        if (pid == self || use.HolderPid != 0) continue;
        // Other users' processes are closed to an ordinary user; they are passed over.
        DIR* fds = ::opendir((dir + "/fd").constData());
        if (!fds) continue;
        bool slave = false, master = false;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char link[256];
            const ssize_t n = ::readlinkat(::dirfd(fds), f->d_name, link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = 0;
            if (Device == link)
                slave = true;
            else if (IsMasterOf(dir, f->d_name, link, ptyIndex))
                master = true;
        }
        ::closedir(fds);
        if (slave && !master) use.HolderPid = pid;
    }
    ::closedir(proc);
    return use;
}

// Whether the character device Rdev is a terminal, without opening it (opening a serial line
// raises its modem lines): a pseudo-terminal's slave by its number, else by the class the
// kernel gives it. Without that information it counts as one.
bool IsTerminal(dev_t Rdev) {
    if (major(Rdev) >= 136 && major(Rdev) <= 143) return true;
    char link[256];
    const QByteArray sys = "/sys/dev/char/" + QByteArray::number(major(Rdev)) + ':' +
                           QByteArray::number(minor(Rdev)) + "/subsystem";
    const ssize_t n = ::readlink(sys.constData(), link, sizeof link - 1);
    if (n <= 0) return true;
    return QByteArray(link, qsizetype(n)).endsWith("/tty");
}

// Another program's lock file for the device: "LCK.." and its name below /dev, with "/" as
// "_" ("LCK..ttyUSB0", "LCK..pts_3"), holding the process id as text (or, of old, as four
// bytes). Returns the live program's text; a lock whose program has ended is removed.
QString LockedBy(const QString& Path, const QString& Device) {
    QString name =
        Device.startsWith(QLatin1String("/dev/")) ? Device.mid(5) : QFileInfo(Device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList seen;
    for (const QString& d : LockDirs) {
        const QString dir = QFileInfo(d).canonicalFilePath();
        if (dir.isEmpty() || seen.contains(dir)) continue;
        seen << dir;
        const QString lock = dir + QStringLiteral("/LCK..") + name;
        const QByteArray text = ReadSmall(QFile::encodeName(lock));
        if (text.isEmpty()) continue;
        long pid = 0;
        const QByteArray t = text.trimmed();
        qsizetype i = 0;
        while (i < t.size() && t.at(i) >= '0' && t.at(i) <= '9')
            pid = pid * 10 + (t.at(i++) - '0');
        if (i == 0 && text.size() == 4) {
            std::int32_t binary = 0;
            std::memcpy(&binary, text.constData(), 4);
            pid = binary;
        }
        if (pid <= 0 || pid == long(::getpid())) continue;
        if (!Alive(pid)) {
            QFile::remove(lock); // its program has ended
            continue;
        }
        return QStringLiteral("Das Gerät %1 ist belegt: %2 hat es gesperrt (%3).")
            .arg(Path, ProgramText(pid), lock);
    }
    return {};
}

#endif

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
    // A project of many serial ports asks once per port: the folder is scanned again only when
    // it has changed (an adapter came or went) or the device found has gone.
    static std::mutex m;
    static QString lastDev, lastName;
    static bool lastFound = false;
    static timespec lastChange{};
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(Dev).constData(), &st) == 0;
    std::lock_guard<std::mutex> l(m);
    if (known && Dev == lastDev && st.st_mtim.tv_sec == lastChange.tv_sec &&
        st.st_mtim.tv_nsec == lastChange.tv_nsec && (!lastFound || QFileInfo::exists(lastName)))
        return lastName;
    lastDev = known ? Dev : QString();
    lastChange = st.st_mtim;
    lastName = Dev + QStringLiteral("/ttyUSB0");
    lastFound = false;
    for (const QString& prefix : {QStringLiteral("ttyUSB"), QStringLiteral("ttyACM")}) {
        const QStringList found = Matching(Dev, prefix);
        if (!found.isEmpty()) {
            lastName = found.first();
            lastFound = true;
            break;
        }
    }
    return lastName;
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

QString InUse(const QString& Name) {
#ifdef Q_OS_LINUX
    const QString path = DevicePath(Name);
    const QByteArray device = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    struct stat st {};
    if (device.isEmpty() || ::stat(device.constData(), &st) != 0 || !S_ISCHR(st.st_mode) ||
        !IsTerminal(st.st_rdev))
        return {};
    const TUse use = UsersOf(device, st.st_rdev);
    if (use.SessionPid != 0)
        return QStringLiteral("Das Gerät %1 ist das Terminal einer Sitzung von %2; es wird nicht "
                              "geöffnet, damit das Programm dort seine Eingaben behält.")
            .arg(path, ProgramText(use.SessionPid));
    if (use.HolderPid != 0)
        return QStringLiteral("Das Gerät %1 ist belegt: %2 hat es geöffnet.")
            .arg(path, ProgramText(use.HolderPid));
    return LockedBy(path, QFile::decodeName(device));
#else
    (void)Name;
    return {};
#endif
}

QString Claim(int Fd, const QString& Name) {
#ifdef Q_OS_UNIX
    if (Fd < 0) return {};
#ifdef TIOCEXCL
    ::ioctl(Fd, TIOCEXCL);
#endif
    // The lock of programs that use flock (picocom and others); released when the port closes.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return QStringLiteral("Das Gerät %1 ist belegt: ein anderes Programm hat es gesperrt.")
            .arg(DevicePath(Name));
#else
    (void)Fd;
    (void)Name;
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
