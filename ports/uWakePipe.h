#pragma once
// A wake-up for a receive thread that sleeps in poll() on its device or socket: the thread polls
// the pipe's read end beside its descriptor, and a stop or a send writes one byte, so the wait
// returns at once and an idle line costs no wake-ups at all.
//
// The pipe belongs to the thread object and is closed only by its destructor, after the thread
// has ended: a stop never writes to a descriptor that was closed and perhaps reused meanwhile.
// Where there is no pipe (Windows, or none could be made) Valid() is false and the thread waits
// with a time-out instead.

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

class TWakePipe {
public:
    TWakePipe() {
#ifdef Q_OS_UNIX
        int fds[2];
        if (::pipe(fds) != 0) return;
        for (int fd : fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ReadEnd = fds[0];
        WriteEnd = fds[1];
#endif
    }
    ~TWakePipe() {
#ifdef Q_OS_UNIX
        if (ReadEnd >= 0) ::close(ReadEnd);
        if (WriteEnd >= 0) ::close(WriteEnd);
#endif
    }
    TWakePipe(const TWakePipe&) = delete;
    TWakePipe& operator=(const TWakePipe&) = delete;

    bool Valid() const {
        return ReadEnd >= 0;
    }
    // The descriptor to poll for POLLIN.
    int Fd() const {
        return ReadEnd;
    }

    // Any thread: the waiting poll returns. A full pipe already holds a wake-up, so nothing is
    // lost when this byte is refused.
    void Signal() {
#ifdef Q_OS_UNIX
        if (WriteEnd < 0) return;
        const char c = 1;
        [[maybe_unused]] const auto n = ::write(WriteEnd, &c, 1);
#endif
    }

    // The waiting thread, after its poll saw the pipe readable: empties it, so the next poll
    // sleeps again. Look at the flags the wake-up was for after this.
    void Drain() {
#ifdef Q_OS_UNIX
        char buf[64];
        while (::read(ReadEnd, buf, sizeof buf) > 0) {
        }
#endif
    }

private:
    int ReadEnd = -1;
    int WriteEnd = -1;
};
