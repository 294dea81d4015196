// The recorder's feed on its own, linked with the engine alone: values put from another thread
// while the main thread drains reach a real file as numbered lines with running time stamps,
// in the layout and with the decimal separator asked for; a flood stays in bounded memory and
// loses nothing.
#include "instruments/model/uRecordFeed.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class TstRecordFeed : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void linesFromAnotherThread_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<bool>("csv");
        QTest::newRow("german, plain") << true << false;
        QTest::newRow("english, csv") << false << true;
    }
    void linesFromAnotherThread() {
        QFETCH(bool, german);
        QFETCH(bool, csv);
        QLocale::setDefault(german ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        const char point = german ? ',' : '.';
        const char sep = csv ? ';' : ' ';
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("record.dat"));

        TRecordFeed feed;
        feed.Timestamp = true;
        feed.Csv = csv;
        feed.Begin(path);
        const TRecordFile::TResult r = feed.Open(QString());
        QVERIFY2(r.Ok, qPrintable(r.Problem));
        constexpr int N = 20000;
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (int i = 1; i <= N; ++i) {
                feed.Put(i + 0.5);
                if (i % 2000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            done = true;
        });
        // Drains while the producer puts, as the refresh tick does.
        while (!done) {
            QTest::qSleep(2);
            QVERIFY2(feed.Drain(), qPrintable(feed.FileProblem()));
        }
        producer.join();
        QVERIFY(feed.Drain());
        feed.Stop();
        QVERIFY(feed.Close());
        QCOMPARE(feed.LineNumber(), std::int64_t(N));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() > 1 && lines.takeLast().isEmpty());
        if (csv) QCOMPARE(lines.takeFirst(), QByteArray("sep=;\r"));
        QVERIFY(TRecordFile::IsHeaderLine(lines.takeFirst().toStdString()));
        QCOMPARE(lines.size(), N);
        long lastCs = 0;
        for (int i = 1; i <= N; ++i) {
            QByteArray line = lines[i - 1];
            QVERIFY2(line.endsWith('\r'), line.constData());
            line.chop(1);
            if (csv) {
                QVERIFY2(line.endsWith(';'), line.constData());
                line.chop(1);
            }
            const QList<QByteArray> fields = line.split(sep);
            QCOMPARE(fields.size(), 3);
            QCOMPARE(fields[0], QByteArray::number(i));
            // Seconds with two decimals, never going back.
            const QList<QByteArray> t = fields[1].split(point);
            QCOMPARE(t.size(), 2);
            QCOMPARE(t[1].size(), 2);
            const long cs = t[0].toLong() * 100 + t[1].toLong();
            QVERIFY2(cs >= lastCs, line.constData());
            lastCs = cs;
            QCOMPARE(fields[2], QByteArray::number(i) + point + '5');
        }
    }

    // A flood with nobody draining (the window busy elsewhere): full banks are written all the
    // same, the feed holds no more than its queue, the producer waits rather than lose a value,
    // and the memory goes back when the file is closed.
    void floodIsWrittenWithinBoundedMemory() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("flut.dat"));
        TRecordFeed feed;
        feed.Begin(path);
        const TRecordFile::TResult r = feed.Open(QString());
        QVERIFY2(r.Ok, qPrintable(r.Problem));
        constexpr std::int64_t N = 1'000'000;
        std::atomic<bool> done{false};
        std::thread producer([&] {
            for (std::int64_t i = 1; i <= N; ++i)
                feed.Put(double(i));
            done = true;
        });
        // Bank being filled, the queue, the bank being written and the spare ones.
        const std::size_t bound = (TRecordFeed::QueueLimit + 4) * TRecordFeed::BankSize;
        std::size_t most = 0;
        while (!done) {
            most = std::max(most, feed.HeldRoom());
            QTest::qSleep(1);
        }
        producer.join();
        QVERIFY2(most <= bound, qPrintable(QString::number(most)));
        // Written without a single Drain, up to the bank still being filled.
        QTRY_VERIFY2(feed.LineNumber() >= N - std::int64_t(TRecordFeed::BankSize),
                     qPrintable(QString::number(feed.LineNumber())));
        QVERIFY(feed.Drain());
        feed.Stop();
        QVERIFY(feed.Close());
        QCOMPARE(feed.LineNumber(), N);
        QVERIFY2(feed.HeldRoom() <= TRecordFeed::BankSize,
                 qPrintable(QString::number(feed.HeldRoom())));

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(TRecordFile::IsHeaderLine(f.readLine().trimmed().toStdString()));
        std::int64_t n = 0;
        while (!f.atEnd()) {
            ++n;
            const QByteArray want = QByteArray::number(n) + ' ' + QByteArray::number(n) + "\r\n";
            const QByteArray line = f.readLine();
            if (line != want) QFAIL(qPrintable("line " + QByteArray::number(n) + ": " + line));
        }
        QCOMPARE(n, N);
    }
};

QTEST_GUILESS_MAIN(TstRecordFeed)
#include "tst_recordfeed.moc"
