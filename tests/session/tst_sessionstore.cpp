// The session store on real files in a temporary folder: numbers, texts, times, gaps and chart
// chunks read back exactly through the reader; values of chosen channels in time order, the
// last values at a time, curves read in small runs; the size limit removes the oldest sessions
// but never the open one; a producer faster than the writer is slowed down, nothing lost.
#include "session/uSessionReader.h"
#include "session/uSessionStore.h"

#include "support/PortTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <thread>

class TstSessionStore : public QObject {
    Q_OBJECT

    static TSessionStore::TOptions Quick() {
        TSessionStore::TOptions o;
        o.CommitInterval = 50;
        o.MinFreeBytes = 0;
        return o;
    }

private slots:
    void valuesReadBackExactly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a/s.sqlite"));
        TSessionStore store;
        QVERIFY2(store.Open(path,
                            {QStringLiteral("Kessel"),
                             QStringLiteral("/p/Kessel.mdrx"),
                             {QStringLiteral("UDP 5001")}},
                            Quick()),
                 qPrintable(store.Problem()));
        store.BeginSpan();
        store.AddInstruments({{5, QStringLiteral("Druck")},
                              {5, QStringLiteral("Kurve")},
                              {7, QStringLiteral("Anzeige")}});
        // Awkward numbers and times: every bit must come back.
        const double numbers[] = {12.3, -0.0, 1e-300, 1.7976931348623157e308, 0.1 + 0.2};
        std::int64_t t = 1000;
        for (double v : numbers) {
            store.PutNumberAt(5, t, v);
            t += 7;
        }
        store.PutTextAt(7, t, "Größe ä;#");
        store.PutTextAt(7, t + 1, "");
        store.PutTextAt(8, t + 1, "\xe4\xff\xed\xa0\x80"); // no UTF-8: kept as the bytes came
        // More than a chunk on one channel.
        for (int i = 0; i < int(TSessionStore::ChunkValues) + 10; ++i)
            store.PutNumberAt(9, t + 2 + i, double(i) / 3.0);
        store.Flush();
        store.EndSpan();
        store.BeginSpan();
        store.PutNumberAt(5, store.Now() + 5000, 99.5);
        store.AddPorts({QStringLiteral("UDP 5002")});
        store.Close();

        TSessionReader r;
        QVERIFY2(r.Open(path), qPrintable(r.Problem()));
        QCOMPARE(r.Project(), QStringLiteral("Kessel"));
        QCOMPARE(r.Ports(), QStringList({QStringLiteral("UDP 5001"), QStringLiteral("UDP 5002")}));
        QCOMPARE(r.StartUnixMs(), store.StartUnixMs());
        QCOMPARE(r.InstrumentNames(5),
                 QStringList({QStringLiteral("Druck"), QStringLiteral("Kurve")}));
        QCOMPARE(r.InstrumentNames(7), QStringList({QStringLiteral("Anzeige")}));
        QCOMPARE(r.Channels(), std::vector<int>({5, 7, 8, 9}));
        const auto spans = r.Spans();
        QCOMPARE(spans.size(), std::size_t(2));
        QVERIFY(spans[0].End >= spans[0].Start);
        QVERIFY2(spans[1].Start >= spans[0].End, "the gap lies between the spans");

        auto c = r.Values({5, 7}, 0, std::numeric_limits<std::int64_t>::max());
        TSessionReader::TValue v;
        std::int64_t expectT = 1000;
        for (double n : numbers) {
            QVERIFY(c->Next(v));
            QCOMPARE(v.Channel, 5);
            QVERIFY(!v.IsText);
            QCOMPARE(v.Time, expectT);
            QCOMPARE(std::memcmp(&v.Number, &n, sizeof n), 0);
            expectT += 7;
        }
        QVERIFY(c->Next(v));
        QVERIFY(v.IsText);
        QCOMPARE(v.Text, std::string("Größe ä;#"));
        QCOMPARE(v.Time, expectT);
        QVERIFY(c->Next(v));
        QCOMPARE(v.Text, std::string());
        QVERIFY(c->Next(v));
        QCOMPARE(v.Number, 99.5);
        QVERIFY(!c->Next(v));

        // Channel 9 across its chunks, between two times.
        const std::int64_t from = t + 2 + 100, to = t + 2 + 4100;
        auto c9 = r.Values({9}, from, to);
        int n = 0;
        while (c9->Next(v)) {
            QCOMPARE(v.Time, from + n);
            QCOMPARE(v.Number, double(100 + n) / 3.0);
            ++n;
        }
        QCOMPARE(n, 4001);

        // Jumping: the last number and text of every channel at a time.
        const auto last = r.LastValues(t + 2 + 50);
        QCOMPARE(last.size(), std::size_t(4));
        QCOMPARE(last[0].Channel, 5);
        QCOMPARE(last[0].Number, numbers[4]);
        QCOMPARE(last[1].Channel, 7);
        QCOMPARE(last[1].Text, std::string());
        QCOMPARE(last[2].Channel, 8);
        QCOMPARE(last[2].Text, std::string("\xe4\xff\xed\xa0\x80"));
        QCOMPARE(last[3].Channel, 9);
        QCOMPARE(last[3].Number, 50.0 / 3.0);
        QVERIFY(r.EndTime() >= spans[1].Start);
        // Readers that decode TEXT (Python) get the foreign bytes as a blob.
        TSqlStmt types(r.Handle(), "SELECT group_concat(typeof(text)) FROM texts WHERE channel = 8 "
                                   "UNION ALL SELECT group_concat(typeof(text)) FROM texts WHERE "
                                   "channel = 7");
        QCOMPARE(types.Step(), SQLITE_ROW);
        QCOMPARE(types.QText(0), QStringLiteral("blob"));
        QCOMPARE(types.Step(), SQLITE_ROW);
        QCOMPARE(types.QText(0), QStringLiteral("text,text"));
    }

    void chartChunksPageBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sqlite"));
        TSessionStore store;
        QVERIFY(store.Open(path, {}, Quick()));
        const std::uint32_t a = store.OpenCurve(QStringLiteral("Temperatur"), 0);
        const std::uint32_t b = store.OpenCurve(QStringLiteral("Temperatur"), 1);
        QVERIFY(a != b);
        std::vector<QPointF> pts(3000);
        for (std::size_t i = 0; i < pts.size(); ++i)
            pts[i] = QPointF(double(i) * 0.01, std::sin(double(i)));
        store.StoreChunk(a, 0, pts.data(), 1000);
        store.StoreChunk(a, 1000, pts.data() + 1000, 2000);
        QCOMPARE(store.Durable(b), std::uint64_t(0));
        QTRY_COMPARE(store.Durable(a), std::uint64_t(3000));
        // A short run across the border of two chunks, read without the whole chunk.
        QPointF out[20];
        QVERIFY(store.LoadPoints(a, 990, 20, out));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(out[i], pts[std::size_t(990 + i)]);
        QVERIFY2(!store.LoadPoints(a, 2990, 20, out), "beyond what is durable");
        // A hole breaks the curve: nothing more becomes durable, the chart keeps its points.
        store.StoreChunk(b, 5, pts.data(), 10);
        store.Flush();
        QCOMPARE(store.Durable(b), std::uint64_t(0));
        store.Close();
        QVERIFY2(store.LoadPoints(a, 0, 5, out), "readable after the close");

        TSessionReader r;
        QVERIFY(r.Open(path));
        const auto curves = r.Curves();
        QCOMPARE(curves.size(), std::size_t(2));
        QCOMPARE(curves[0].Chart, QStringLiteral("Temperatur"));
        QCOMPARE(curves[0].Points, std::uint64_t(3000));
        QCOMPARE(curves[1].Curve, 1);
        QVERIFY(r.LoadPoints(curves[0].Key, 2999, 1, out));
        QCOMPARE(out[0], pts[2999]);
    }

    void floodIsSlowedNotLost() {
        QTemporaryDir dir;
        TSessionStore store;
        QVERIFY(store.Open(dir.filePath(QStringLiteral("s.sqlite")), {}, Quick()));
        // Far more than the banks and queue hold: the producer must wait for the writer.
        const int count = int(TSessionStore::BankSize * (TSessionStore::QueueLimit + 4));
        std::thread producer([&] {
            for (int i = 0; i < count; ++i)
                store.PutNumber(1 + i % 999, double(i));
        });
        producer.join();
        store.Flush();
        QCOMPARE(store.ValuesWritten(), std::uint64_t(count));
        QCOMPARE(store.ValuesDropped(), std::uint64_t(0));
        store.Close();
        TSessionReader r;
        QVERIFY(r.Open(store.FileName()));
        auto c = r.Values({}, 0, std::numeric_limits<std::int64_t>::max());
        TSessionReader::TValue v;
        std::int64_t n = 0, last = -1;
        double sum = 0;
        while (c->Next(v)) {
            QVERIFY(v.Time >= last);
            last = v.Time;
            sum += v.Number;
            ++n;
        }
        QCOMPARE(n, std::int64_t(count));
        QCOMPARE(sum, double(count) * double(count - 1) / 2.0);
    }

    // A session that cannot be begun says why and leaves what was there as it was.
    void openRefused() {
        QTemporaryDir dir;
        QFile other(dir.filePath(QStringLiteral("other.sqlite")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a session");
        other.close();
        TSessionStore store;
        QVERIFY(!store.Open(other.fileName(), {}, Quick()));
        QVERIFY(!store.Problem().isEmpty());
        QVERIFY(!store.IsOpen());
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("not a session"));
        QVERIFY(!store.Open(other.fileName() + QStringLiteral("/s.sqlite"), {}, Quick()));
        QVERIFY(!store.Problem().isEmpty());
        // Values for a store that is not open go nowhere, and nothing waits.
        store.PutNumber(1, 1.0);
        store.Flush();
        QCOMPARE(store.ValuesWritten(), std::uint64_t(0));
        TSessionReader r;
        QVERIFY(!r.Open(other.fileName()));
    }

    // An idle connection costs the writer no wake-ups: it sleeps until the next value.
    void idleWriterSleeps() {
        QTemporaryDir dir;
        TSessionStore store;
        QVERIFY(store.Open(dir.filePath(QStringLiteral("s.sqlite")), {}, Quick()));
        store.PutNumber(1, 1.0);
        store.Flush();
        const QString tid = ThreadNamed(QStringLiteral("mx-session"));
        QVERIFY(!tid.isEmpty());
        const auto switches = [&] { return Sleeps(tid); };
        QTest::qWait(200); // the commit after the flush is over
        const qint64 before = switches();
        QVERIFY(before >= 0);
        QTest::qWait(20 * Quick().CommitInterval);
        QVERIFY2(switches() - before <= 1, "the writer woke while nothing came");
        store.PutNumber(1, 2.0);
        QTRY_COMPARE(store.ValuesWritten(), std::uint64_t(2));
        QVERIFY(switches() > before);
    }

    void sizeLimitRemovesOldestButNotOpen() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Sitzungen"));
        // Three old sessions of two projects, a little over 1 MiB each.
        const QStringList old = {root + QStringLiteral("/A/2026-01-01_10-00-00-000.sqlite"),
                                 root + QStringLiteral("/B/2026-01-02_10-00-00-000.sqlite"),
                                 root + QStringLiteral("/A/2026-01-03_10-00-00-000.sqlite")};
        for (const QString& p : old) {
            TSessionStore s;
            QVERIFY(s.Open(p, {}, Quick()));
            s.Close();
            QFile f(p);
            QVERIFY(f.open(QIODevice::Append));
            f.write(QByteArray(1024 * 1024, 'x'));
        }
        // The open session is the oldest by name and still survives.
        TSessionStore::TOptions o = Quick();
        o.Root = root;
        o.SizeLimit = 1536 * 1024;
        QStringList messages;
        TSessionStore open;
        std::mutex m;
        open.OnMessage = [&](const QString& t) {
            std::lock_guard<std::mutex> g(m);
            messages << t;
        };
        const QString keep = root + QStringLiteral("/B/2025-12-31_10-00-00-000.sqlite");
        QVERIFY(open.Open(keep, {}, o));
        open.Flush();
        QTRY_VERIFY(!QFile::exists(old[0]));
        QVERIFY(!QFile::exists(old[1]));
        QVERIFY(QFile::exists(old[2]));
        QVERIFY(QFile::exists(keep));
        open.Close();
        std::lock_guard<std::mutex> g(m);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("2 der ältesten")), qPrintable(messages[0]));
        QCOMPARE(PruneSessions(root, 0, keep), 1);
        QVERIFY(QFile::exists(keep));
        QCOMPARE(ListSessions(root + QStringLiteral("/B")).size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TstSessionStore)
#include "tst_sessionstore.moc"
