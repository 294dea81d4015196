// The session file against a killed writer and a full disk, with a helper program
// (session_helper): killed with SIGKILL while it records, its file opens and holds every value
// handed over more than a second before the kill; on a small tmpfs that fills up, writing pauses
// with one message, values are dropped meanwhile without the producer waiting, and writing goes
// on in a new span once there is room again.
#include "session/uSessionReader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <time.h>

class TstSessionDisk : public QObject {
    Q_OBJECT

    static std::int64_t MonoNs() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

private slots:
    void killedWriterLosesAtMostASecond() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sqlite"));
        QProcess p;
        p.start(QStringLiteral(SESSION_HELPER), {QStringLiteral("record"), path});
        QVERIFY(p.waitForStarted());
        // "<count> <ns>" lines: how many values the helper had handed over at which time.
        std::vector<std::pair<std::int64_t, std::int64_t>> told;
        QByteArray pending;
        const std::int64_t until = MonoNs() + 2500000000LL;
        while (MonoNs() < until) {
            p.waitForReadyRead(50);
            pending += p.readAllStandardOutput();
            while (pending.contains('\n')) {
                const int e = int(pending.indexOf('\n'));
                const QList<QByteArray> f = pending.left(e).split(' ');
                pending.remove(0, e + 1);
                if (f.size() == 2) told.emplace_back(f[0].toLongLong(), f[1].toLongLong());
            }
        }
        const std::int64_t killedAt = MonoNs();
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY2(told.size() > 20, "the helper told its progress");
        // Everything handed over a second before the kill must be in the file.
        std::int64_t safe = 0;
        for (const auto& [count, at] : told)
            if (at <= killedAt - 1000000000LL) safe = count;
        QVERIFY(safe > 10000);

        TSessionReader r;
        QVERIFY2(r.Open(path), qPrintable(r.Problem()));
        auto c = r.Values({1}, 0, std::numeric_limits<std::int64_t>::max());
        TSessionReader::TValue v;
        std::int64_t n = 0;
        while (c->Next(v)) {
            QCOMPARE(v.Number, double(n));
            ++n;
        }
        QVERIFY2(n >= safe, qPrintable(QStringLiteral("%1 in the file, %2 handed over a second "
                                                      "before the kill")
                                           .arg(n)
                                           .arg(safe)));
        QCOMPARE(r.Spans().size(), std::size_t(1));
    }

    void fullDiskPausesAndResumes() {
        QTemporaryDir dir;
        QProcess p;
        p.start(QStringLiteral(SESSION_HELPER), {QStringLiteral("diskfull"), dir.path()});
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() == 77)
            QSKIP(qPrintable(QStringLiteral("no tmpfs can be mounted here (a mount namespace "
                                            "needs root): ") +
                             QString::fromUtf8(p.readAllStandardError())));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 qPrintable(QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(out)));
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList messages = lines.filter(QStringLiteral("message "));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("Weniger als 1 MB frei")), qPrintable(out));
        const QString last = lines.last();
        QRegularExpression re(
            QStringLiteral("^paused (\\d+) resumed (\\d+) messages 1 written "
                           "(\\d+)/(\\d+) dropped (\\d+) file (\\d+) spans (\\d+)$"));
        const auto m = re.match(last);
        QVERIFY2(m.hasMatch(), qPrintable(last));
        QCOMPARE(m.captured(1).toInt(), 1);
        QCOMPARE(m.captured(2).toInt(), 1);
        const qint64 before = m.captured(3).toLongLong(), after = m.captured(4).toLongLong();
        QVERIFY2(before > 1000, "values were written before the disk filled");
        QCOMPARE(after, before + 1000);
        QVERIFY(m.captured(5).toLongLong() >= 100000);
        QCOMPARE(m.captured(6).toLongLong(), after);
        QCOMPARE(m.captured(7).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TstSessionDisk)
#include "tst_sessiondisk.moc"
