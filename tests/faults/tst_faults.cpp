// Faults in the running program: a serial device that vanishes mid-stream and comes back, saving
// onto a full or a read-only filesystem, and a recorder whose folder vanishes while connected.
#include "support/ProgramTestSupport.h"

#include "app/uInit.h"
#include "app/uMain.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXNumericDisp.h"
#include "ports/uComPort.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A device on a pseudo-terminal, reached through a fixed link so it can "come back" elsewhere.
struct TDevice {
    int Master = -1;
    int Slave = -1;
    bool Open(const QString& Link) {
        char name[256] = {};
        if (::openpty(&Master, &Slave, name, nullptr, nullptr) != 0) return false;
        termios t{};
        ::tcgetattr(Slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(Slave, TCSANOW, &t);
        QFile::remove(Link);
        return QFile::link(QString::fromLocal8Bit(name), Link);
    }
    void Write(const char* s) { (void)!::write(Master, s, strlen(s)); }
    void Vanish() {
        ::close(Master);
        ::close(Slave);
        Master = Slave = -1;
    }
    ~TDevice() {
        if (Master >= 0) ::close(Master);
        if (Slave >= 0) ::close(Slave);
    }
};

double Channel(int c) {
    TDecodeGuard g(*Terminal);
    return Terminal->ChannelTable[c].Value;
}

// A small filesystem of our own; needs root (skips otherwise).
struct TMount {
    QString Path;
    bool Mounted = false;
    bool Mount(const QString& Where, const char* Options) {
        Path = Where;
        QDir().mkpath(Where);
        Mounted = ::mount("tmpfs", Where.toLocal8Bit().constData(), "tmpfs", 0, Options) == 0;
        return Mounted;
    }
    // Going read-only fails with EBUSY while anything holds write access to the filesystem,
    // even for a moment: after a save the file dialogs follow the project's folder, and their
    // background scan updates its access times (held for a time slice when that thread is
    // preempted on a loaded machine). Such holds pass, so EBUSY is retried for a while; a file
    // kept open for writing would not pass, and is named with the error.
    bool Remount(unsigned long Flags, const char* Options) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (::mount("tmpfs", Path.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | Flags,
                        Options) == 0)
                return true;
            const int err = errno;
            if (err != EBUSY || t.elapsed() > 5000) {
                qWarning("remount of %s failed: %s (errno %d); open for writing here: %s",
                         qPrintable(Path), strerror(err), err, qPrintable(OpenForWriting()));
                return false;
            }
            QThread::msleep(5);
        }
    }
    // This process's files on the mount that are open for writing.
    QString OpenForWriting() const {
        QStringList found;
        const QString root = QFileInfo(Path).canonicalFilePath() + '/';
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            if (!target.startsWith(root)) continue;
            QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
            if (!info.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : info.readAll().split('\n'))
                if (line.startsWith("flags:") &&
                    (line.mid(6).trimmed().toUInt(nullptr, 8) & O_ACCMODE) != O_RDONLY)
                    found << target;
        }
        return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
    }
    ~TMount() {
        if (Mounted) ::umount2(Path.toLocal8Bit().constData(), MNT_DETACH);
    }
};

} // namespace

class TstFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QStringList messages;
    QStringList answers;

    QByteArray read(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(StartProgramShown());
        FileHandling->RunDialog = [this](QFileDialog*) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        FileHandling->ShowMessage = [this](const QString& T) { messages << T; };
    }
    void init() {
        messages.clear();
        answers.clear();
        FileHandling->NewProject();
    }
    void cleanupTestCase() { EndProgram(); }

    void serialDeviceVanishesAndReturns() {
        const QString link = dir.filePath("ttyDEMO");
        auto* device = new TDevice;
        QVERIFY(device->Open(link));
        auto* port = new TComPort;
        port->SetPortName(link);
        auto* display = TMXNumericDisp::AddNew();
        display->SetSource("#5");
        UpdateChannelDependencies();
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(Terminal->Connect());
        device->Write("#5F1;");
        QTRY_COMPARE(Channel(5), 1.0);

        // Unplugged mid-stream.
        device->Write("#5F2");
        QElapsedTimer t;
        t.start();
        device->Vanish();
        while (Terminal->Connected && t.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        QVERIFY(!Terminal->Connected);
        qInfo("disconnected %lld ms after the device vanished", t.elapsed());
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), TComThread::ErrorText(link, 5));
        QCOMPARE(MainForm->StatusLabel->text(), QStringLiteral("Getrennt"));
        QCOMPARE(Channel(5), 1.0); // the fragment "#5F2" was not taken for a value
        QTest::qWait(100);
        QCOMPARE(errors.count(), 1);

        // The device comes back under the same name: connecting works again.
        delete device;
        device = new TDevice;
        QVERIFY(device->Open(link));
        QVERIFY(Terminal->Connect());
        device->Write("#5F3;");
        QTRY_COMPARE(Channel(5), 3.0);
        Terminal->Disconnect();
        QCOMPARE(errors.count(), 1);
        delete device;
    }

    void saveOntoFullFilesystem() {
        if (::geteuid() != 0) QSKIP("mounting a small filesystem needs root");
        TMount m;
        if (!m.Mount(dir.filePath("small"), "size=64k")) QSKIP("tmpfs cannot be mounted here");
        const QString file = m.Path + "/anlage.mdrx";
        TMXNumericDisp::AddNew();
        answers << file;
        FileHandling->SaveProjectAs();
        QVERIFY(messages.isEmpty());
        const QByteArray old = read(file);
        QVERIFY(old.contains("MXNUMERICDISP"));
        // Far more than 64 KiB of instruments.
        for (int i = 0; i < 400; ++i)
            TMXNumericDisp::AddNew();
        FileHandling->SaveProject();
        QCOMPARE(messages, QStringList{TFileHandling::SaveFailedText});
        QCOMPARE(read(file), old);
        QCOMPARE(QDir(m.Path).entryList(QDir::Files | QDir::Hidden), QStringList{"anlage.mdrx"});
    }

    void saveIntoReadOnlyFolder() {
        if (::geteuid() != 0) QSKIP("mounting a filesystem needs root");
        TMount m;
        if (!m.Mount(dir.filePath("ro"), "size=1m")) QSKIP("tmpfs cannot be mounted here");
        const QString file = m.Path + "/anlage.mdrx";
        TMXNumericDisp::AddNew();
        answers << file;
        FileHandling->SaveProjectAs();
        const QByteArray old = read(file);
        QVERIFY(!old.isEmpty());
        QVERIFY(m.Remount(MS_RDONLY, "size=1m"));
        TMXNumericDisp::AddNew();
        FileHandling->SaveProject();
        QCOMPARE(messages, QStringList{TFileHandling::SaveFailedText});
        QCOMPARE(read(file), old);
        QVERIFY(m.Remount(0, "size=1m"));
    }

    void recorderFolderVanishes() {
        QTemporaryDir folder;
        auto* rec = TMXFileRec::AddNew();
        rec->SetSource("#5");
        const QString file = folder.filePath("log/werte.txt");
        QVERIFY(QDir().mkpath(folder.filePath("log")));
        rec->SetFileName(file);
        UpdateChannelDependencies();
        QVERIFY(Terminal->Connect());
        QVERIFY(Terminal->ManualInput("#5F1;"));
        Terminal->TimerTick();
        // The folder goes away while connected.
        QVERIFY(QDir(folder.filePath("log")).removeRecursively());
        for (int i = 2; i < 50; ++i) {
            Terminal->ManualInput("#5F" + std::to_string(i) + ";");
            Terminal->TimerTick();
        }
        Terminal->Disconnect();
        QVERIFY(!QFile::exists(file));
        // Back again: the next connect writes.
        QVERIFY(QDir().mkpath(folder.filePath("log")));
        QVERIFY(Terminal->Connect());
        Terminal->ManualInput("#5F77;");
        Terminal->TimerTick();
        Terminal->Disconnect();
        const QByteArray content = read(file);
        QVERIFY2(content.contains(" 77\r\n"), content.constData());
    }
};

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
