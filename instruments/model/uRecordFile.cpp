/*
 * Opens, checks and writes a recorder's file with POSIX calls. Open first looks at the path with
 * lstat. It reads the head of an existing file to see whether it is a recording, and then appends
 * to it, removes it, or moves it aside with KeepEarlier before creating a new file exclusively.
 * The device and inode taken at open let SameFileAs, ReadHead and Open notice a file that was
 * replaced in between. Every refusal goes through Refuse, so Problem holds the latest sentence,
 * and Write, WriteAll, WriteFailed and Close share the one descriptor in Handle, -1 while nothing
 * is open.
 */
#include "instruments/model/uRecordFile.h"

#include "core/uConvert.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Splits off the text up to the first '\n' and sets Next to the offset just past it, or to
// Text.size() when there is none, so the caller can step on with remove_prefix(Next); a trailing
// '\r' is dropped so CRLF files match too.
std::string_view FirstLine(std::string_view Text, std::size_t& Next) {
    const std::size_t nl = Text.find('\n');
    Next = nl == std::string_view::npos ? Text.size() : nl + 1;
    std::string_view line = Text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool IsSepLine(std::string_view Line) {
    return Line == "sep=;";
}

// Repeats the open while a signal interrupts it, and always adds O_CLOEXEC so a descriptor is
// never inherited by a started program.
int OpenRetrying(const QByteArray& Path, int Flags, mode_t Mode = 0) {
    int fd;
    do
        fd = ::open(Path.constData(), Flags | O_CLOEXEC, Mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The first bytes of the regular file Path, which must still be the file St describes.
bool ReadHead(const QByteArray& Path, const struct stat& St, QByteArray& Head, int& Code) {
    // O_NONBLOCK keeps the open from blocking should something like a FIFO have been put in the
    // file's place since the lstat; the device and inode check below then refuses it.
    const int fd = OpenRetrying(Path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        Code = errno;
        return false;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_dev != St.st_dev || now.st_ino != St.st_ino) {
        ::close(fd);
        // A different device or inode means the name now points at another file; EEXIST makes
        // Reason report that the file was created or replaced elsewhere.
        Code = EEXIST;
        return false;
    }
    Head.resize(4096);
    ssize_t n;
    // One read of at most 4096 bytes; it may return fewer, and Head is shrunk to what arrived, so
    // an empty file gives an empty Head.
    do
        n = ::read(fd, Head.data(), std::size_t(Head.size()));
    while (n < 0 && errno == EINTR);
    Code = n < 0 ? errno : 0;
    ::close(fd);
    if (n < 0) return false;
    Head.resize(n);
    return true;
}

// Renames without ever replacing what is at To. EEXIST when something is there.
int RenameNoReplace(const QByteArray& From, const QByteArray& To) {
#ifdef RENAME_NOREPLACE
    // The flag makes the kernel fail with EEXIST instead of replacing To; EINVAL, ENOSYS or
    // ENOTSUP mean the file system or kernel lacks it, and only then is the fallback tried.
    if (::renameat2(AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // A file system without the flag: a second link fails on an existing name.
    if (::link(From.constData(), To.constData()) == 0) {
        ::unlink(From.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
    // Nor hard links (FAT): look first.
    struct stat st {};
    // Without links only a check before the plain rename is left; any existing entry, even a
    // dangling link, counts as taken.
    if (::lstat(To.constData(), &st) == 0) return EEXIST;
    return ::rename(From.constData(), To.constData()) == 0 ? 0 : errno;
}

bool SameProjectFile(const QString& Path, const QString& Project) {
    // An empty project name never matches, so no open project blocks nothing.
    if (Project.isEmpty()) return false;
    // The cleaned absolute paths catch the same name even when the file does not exist yet; the
    // stat comparison below also catches hard links and symbolic links to the project.
    if (QDir::cleanPath(QFileInfo(Path).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(Project).absoluteFilePath()))
        return true;
    struct stat a {
    }, b{};
    return ::stat(QFile::encodeName(Path).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(Project).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

TRecordFile::~TRecordFile() {
    Close();
}

bool TRecordFile::IsHeaderLine(std::string_view Line) {
    if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    // At least 8 characters so that "--- " and " ---" cannot overlap: "---  ---" is the shortest
    // header; the upper bound keeps long data lines from passing.
    return Line.size() >= 8 && Line.size() <= 200 && Line.substr(0, 4) == "--- " &&
           Line.substr(Line.size() - 4) == " ---";
}

bool TRecordFile::IsRecording(const QByteArray& Head) {
    std::string_view text(Head.constData(), std::size_t(Head.size()));
    std::size_t next = 0;
    std::string_view line = FirstLine(text, next);
    // In the csv layout the first line is "sep=;", and the header follows it.
    if (IsSepLine(line)) line = FirstLine(text.substr(next), next);
    return IsHeaderLine(line);
}

bool TRecordFile::IsEmptyRecording(const QByteArray& Whole) {
    if (!IsRecording(Whole)) return false;
    std::string_view text(Whole.constData(), std::size_t(Whole.size()));
    bool first = true;
    while (!text.empty()) {
        std::size_t next = 0;
        const std::string_view line = FirstLine(text, next);
        // Header lines may occur anywhere, since a continued recording writes another header, but
        // "sep=;" only counts as the very first line.
        if (!IsHeaderLine(line) && !(first && IsSepLine(line)) && !line.empty()) return false;
        first = false;
        text.remove_prefix(next);
    }
    return true;
}

QString TRecordFile::KeepName(const QString& Path, const QDateTime& Time, int Attempt) {
    const qsizetype sep = Path.lastIndexOf(QLatin1Char('/'));
    const QString folder = Path.left(sep + 1);
    const QString file = Path.mid(sep + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A leading dot belongs to the stem.
    const QString stem = dot > 0 ? file.left(dot) : file;
    const QString ext = dot > 0 ? file.mid(dot) : QString();
    QString name =
        folder + stem + QLatin1Char('_') + Time.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    if (Attempt > 1) name += QLatin1Char('_') + QString::number(Attempt);
    return name + ext;
}

QString TRecordFile::Quoted(const QString& Path) {
    return QStringLiteral("„") + QDir::toNativeSeparators(Path) + QStringLiteral("“");
}

QString TRecordFile::Reason(int Code) {
    switch (Code) {
    case ENOENT:
        return QStringLiteral("Der Ordner existiert nicht.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfads ist kein Ordner.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang.");
    case EISDIR:
        return QStringLiteral("Der Name bezeichnet einen Ordner.");
    case ELOOP:
        return QStringLiteral("Der Name ist eine symbolische Verknüpfung; ihr wird nicht gefolgt.");
    case EEXIST:
        return QStringLiteral("Die Datei wurde eben von anderer Seite angelegt oder ersetzt.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele offene Dateien.");
    default:
        return QStringLiteral("Systemfehler %1 (%2).")
            .arg(Code)
            .arg(QString::fromLocal8Bit(std::strerror(Code)));
    }
}

QString TRecordFile::Refuse(const QString& Text) {
    // Stores the sentence as LastProblem and hands it back, so callers can set r.Problem and
    // return in one step.
    LastProblem = Text;
    return Text;
}

bool TRecordFile::KeepEarlier(const QString& Path, QString& KeptAs) {
    const QByteArray from = QFile::encodeName(Path);
    struct stat st {};
    // The kept copy is named after the earlier recording's last change, or after now when lstat
    // fails.
    const QDateTime when = ::lstat(from.constData(), &st) == 0
                               ? QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec)
                               : QDateTime::currentDateTime();
    int code = EEXIST;
    // Attempt 1 has no number; each name that is taken (EEXIST) moves on to the next, up to 1000,
    // and any other error stops the search at once.
    for (int attempt = 1; attempt <= 1000 && code == EEXIST; ++attempt) {
        KeptAs = KeepName(Path, when, attempt);
        code = RenameNoReplace(from, QFile::encodeName(KeptAs));
    }
    if (code == 0) return true;
    KeptAs.clear();
    Refuse(QStringLiteral("Die bisherige Aufzeichnung in %1 kann nicht umbenannt werden. ")
               .arg(Quoted(Path)) +
           Reason(code));
    return false;
}

TRecordFile::TResult TRecordFile::Open(const QString& Path, TMode Mode,
                                       const QString& ProjectFile) {
    // Closing first and clearing LastProblem makes every Open start without a descriptor or an old
    // problem, while Name is set even when the open fails.
    Close();
    Name = Path;
    LastProblem.clear();
    TResult r;
    const QByteArray path = QFile::encodeName(Path);
    if (SameProjectFile(Path, ProjectFile)) {
        r.Problem = Refuse(QStringLiteral("%1 ist die geöffnete Projektdatei; sie wird nicht "
                                          "beschrieben.")
                               .arg(Quoted(Path)));
        return r;
    }
    struct stat st {};
    // lstat does not follow a link, so a link at Path is seen as a link and refused below.
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            r.Problem = Refuse(QStringLiteral("%1 ist eine symbolische Verknüpfung; ihr wird nicht "
                                              "gefolgt.")
                                   .arg(Quoted(Path)));
            return r;
        }
        if (!S_ISREG(st.st_mode)) {
            r.Problem = Refuse((S_ISDIR(st.st_mode) ? QStringLiteral("%1 ist ein Ordner.")
                                                    : QStringLiteral("%1 ist keine gewöhnliche "
                                                                     "Datei."))
                                   .arg(Quoted(Path)));
            return r;
        }
        QByteArray head;
        int code = 0;
        if (!ReadHead(path, st, head, code)) {
            r.Problem = Refuse(
                QStringLiteral("Die Datei %1 kann nicht gelesen werden. ").arg(Quoted(Path)) +
                Reason(code));
            return r;
        }
        if (!IsRecording(head)) {
            r.Problem = Refuse(QStringLiteral("Die Datei %1 besteht bereits und enthält keine "
                                              "Aufzeichnung eines Dateischreibers; sie wird nicht "
                                              "überschrieben.")
                                   .arg(Quoted(Path)));
            return r;
        }
        // Continue appends only to the very file inspected above: the fstat of the new descriptor
        // must match the lstat's device and inode.
        if (Mode == TMode::Continue) {
            const int fd = OpenRetrying(path, O_WRONLY | O_APPEND | O_NOFOLLOW);
            struct stat now {};
            if (fd < 0 || ::fstat(fd, &now) != 0 || now.st_dev != st.st_dev ||
                now.st_ino != st.st_ino) {
                const int e = fd < 0 ? errno : EEXIST;
                if (fd >= 0) ::close(fd);
                r.Problem = Refuse(
                    QStringLiteral("Die Datei %1 kann nicht geöffnet werden. ").arg(Quoted(Path)) +
                    Reason(e));
                return r;
            }
            Handle = fd;
            Device = std::uint64_t(now.st_dev);
            Inode = std::uint64_t(now.st_ino);
            r.Ok = true;
            return r;
        }
        // A new recording: an earlier one holding values is kept, one without is replaced.
        if (std::int64_t(st.st_size) <= head.size() && IsEmptyRecording(head)) {
            if (::unlink(path.constData()) != 0) {
                r.Problem = Refuse(
                    QStringLiteral("Die Datei %1 kann nicht ersetzt werden. ").arg(Quoted(Path)) +
                    Reason(errno));
                return r;
            }
        } else if (!KeepEarlier(Path, r.KeptAs)) {
            r.Problem = LastProblem;
            return r;
        }
    } else if (errno != ENOENT) {
        r.Problem =
            Refuse(QStringLiteral("Die Datei %1 kann nicht angelegt werden. ").arg(Quoted(Path)) +
                   Reason(errno));
        return r;
    }
    // Only a file that does not exist: never through a link, never over something else.
    const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        r.Problem =
            Refuse(QStringLiteral("Die Datei %1 kann nicht angelegt werden. ").arg(Quoted(Path)) +
                   Reason(errno));
        return r;
    }
    struct stat now {};
    ::fstat(fd, &now);
    Handle = fd;
    Device = std::uint64_t(now.st_dev);
    Inode = std::uint64_t(now.st_ino);
    r.Ok = true;
    r.Created = true;
    return r;
}

bool TRecordFile::Write(const char* Data, std::size_t Size) {
    if (Handle < 0) return false;
    // A failed write closes the file and sets Problem; a closed file gives false without a new
    // problem.
    const int code = WriteAll(Handle, Data, Size);
    if (code == 0) return true;
    WriteFailed(code);
    return false;
}

int TRecordFile::WriteAll(int Handle, const char* Data, std::size_t Size) {
    while (Size > 0) {
        const ssize_t n = ::write(Handle, Data, Size);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 would never advance, so it ends as EIO; short writes move Data on
        // and write the rest.
        if (n <= 0) return n < 0 ? errno : EIO;
        Data += n;
        Size -= std::size_t(n);
    }
    return 0;
}

void TRecordFile::WriteFailed(int Code) {
    Refuse(QStringLiteral("In die Datei %1 kann nicht geschrieben werden. ").arg(Quoted(Name)) +
           Reason(Code));
    if (Handle >= 0) ::close(Handle);
    Handle = -1;
}

bool TRecordFile::Close() {
    if (Handle < 0) return true;
    // Handle is reset before errno is looked at, so the descriptor is never closed twice; EINTR
    // counts as closed.
    const int rc = ::close(Handle);
    Handle = -1;
    if (rc == 0 || errno == EINTR) return true;
    Refuse(QStringLiteral("Die Datei %1 wurde nicht vollständig geschrieben. ").arg(Quoted(Name)) +
           Reason(errno));
    return false;
}

bool TRecordFile::SameFileAs(const QString& Path) const {
    if (Handle < 0) return false;
    struct stat st {};
    // stat follows links, so a link to the open file also matches the device and inode stored at
    // open.
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 &&
           std::uint64_t(st.st_dev) == Device && std::uint64_t(st.st_ino) == Inode;
}

// RealToText with the separator given, without asking the locale for every value: the plain
// decimal forms differ from the shortest general form only in the separator, everything else
// (exponents, zero, infinities) goes through RealToText itself.
void AppendRecordValue(std::string& Out, double V, char Sep) {
    // Zero, infinities and NaN go straight to RealToText.
    if (std::isfinite(V) && V != 0.0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::general, 15);
        const std::string_view s(buf, std::size_t(r.ptr - buf));
        // Without an exponent only the '.' is swapped: 1234.5 with ',' gives "1234,5"; 1e20 prints
        // as "1e+20" and takes the RealToText path.
        if (r.ec == std::errc() && s.find('e') == std::string_view::npos) {
            for (char c : s)
                Out += c == '.' ? Sep : c;
            return;
        }
    }
    Out += RealToText(V);
}
