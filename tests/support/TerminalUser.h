#pragma once
// Another program on a terminal device, played by a child process: one that holds the device
// open (a serial monitor), one whose session has it as controlling terminal (a shell), one that
// only lives (the program named in a lock file), and one that tries to open the device while
// the port has it. The child runs only system calls between fork and its end.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

class TTerminalUser {
public:
    enum TMode { Holds, Session, Lives };

    // Comm: the program's name as the system shows it (at most 15 characters).
    TTerminalUser(const QString& Device, TMode Mode, const char* Comm) {
        const QByteArray dev = QFile::encodeName(Device);
        int ready[2], hold[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(hold) != 0) return;
        Pid = ::fork();
        if (Pid == 0) {
            // Only what this program holds: nothing inherited from the test (its pty master).
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != hold[0]) ::close(fd);
            ::prctl(PR_SET_NAME, Comm);
            int fd = -1;
            if (Mode == Session) {
                ::setsid();
                fd = ::open(dev.constData(), O_RDWR);
                if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(2);
                ::close(fd); // the session keeps it as its terminal
            } else if (Mode == Holds) {
                fd = ::open(dev.constData(), O_RDWR | O_NOCTTY);
                if (fd < 0) ::_exit(2);
            }
            const char one = 1;
            if (::write(ready[1], &one, 1) != 1) ::_exit(3);
            char c;
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        Release = hold[1];
        char c = 0;
        Ready = Pid > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~TTerminalUser() { End(); }
    TTerminalUser(const TTerminalUser&) = delete;
    TTerminalUser& operator=(const TTerminalUser&) = delete;

    bool Ok() const { return Ready; }
    // The program ends; its process id is free afterwards.
    void End() {
        if (Release >= 0) ::close(Release);
        Release = -1;
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
        }
        Pid = -1;
    }

    pid_t Pid = -1;

private:
    int Release = -1;
    bool Ready = false;
};

// Another program opens Device (with AsOtherUser as the ordinary user 65534) and, with Lock,
// takes the flock on it. 0 when that worked, else the errno of the step that failed; -1 when
// the child could not be run.
inline int OtherOpens(const QString& Device, bool AsOtherUser, bool Lock) {
    const QByteArray dev = QFile::encodeName(Device);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (AsOtherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        const int fd = ::open(dev.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) ::_exit(errno & 0x7f);
        if (Lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(errno & 0x7f);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}
