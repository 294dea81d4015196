// Replay into the channel table, driven by a clock the test sets by hand: where the clock stands
// at each speed, values handed on in their order when they come due (formulas follow), a jump
// that sets every channel to its last value at once, and the fastest speed in batches.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "session/replay/uReplay.h"
#include "session/replay/uSessionFilePager.h"
#include "session/replay/uSessionFileRows.h"
#include "session/uSessionStore.h"
#include "support/MemorySessionRows.h"
#include "support/RecordingInput.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Tests set this by hand and hand FakeWall to every clock and replay, so wall time moves only when
// a test moves Wall; init puts it back to 0.
std::int64_t Wall = 0;
std::int64_t FakeWall() {
    return Wall;
}

// Every time in this file is in microseconds: Ms is one millisecond and S one second.
constexpr std::int64_t Ms = 1000, S = 1000000;

// Picks the numeric deliveries to one input out of all recorded ones, in the order they were
// handed on; text deliveries are skipped.
std::vector<double> NumbersFor(const TElementInput* Who) {
    std::vector<double> v;
    for (const TDelivery& d : Deliveries())
        if (d.Who == Who && d.Numeric) v.push_back(d.Value);
    return v;
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT

    std::shared_ptr<TMemorySessionRows> Session() {
        // Six rows over three seconds: channel 5 gets 1 at 0, then 2 and 3 both at 100 ms (same
        // time, to check order), 4 at 1 s, 5 at 3 s; channel 7 gets "zwei" at 2 s.
        auto s = std::make_shared<TMemorySessionRows>();
        s->Number(0, 5, 1);
        s->Number(100 * Ms, 5, 2);
        s->Number(100 * Ms, 5, 3);
        s->Number(1 * S, 5, 4);
        s->Text(2 * S, 7, "zwei");
        s->Number(3 * S, 5, 5);
        return s;
    }

private slots:
    // Deliveries are shared by all tests, so each test starts with none and with the wall clock at
    // 0.
    void init() {
        Wall = 0;
        Deliveries().clear();
    }

    void clockMapping_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("wall");
        QTest::addColumn<qint64>("position");
        // Position is wall time times speed, e.g. 0.1x for 1 s gives 100 ms; the last three rows
        // show the end and the speed range limiting it: 100 s at 100x stops at the 10 s end, 0.01x
        // runs as 0.1x and 1000x as 100x.
        QTest::newRow("1x") << 1.0 << qint64(250 * Ms) << qint64(250 * Ms);
        QTest::newRow("0.1x") << 0.1 << qint64(1 * S) << qint64(100 * Ms);
        QTest::newRow("100x") << 100.0 << qint64(50 * Ms) << qint64(5 * S);
        QTest::newRow("100x past the end") << 100.0 << qint64(1 * S) << qint64(10 * S);
        QTest::newRow("slower than 0.1x") << 0.01 << qint64(1 * S) << qint64(100 * Ms);
        QTest::newRow("faster than 100x") << 1000.0 << qint64(10 * Ms) << qint64(1 * S);
    }
    void clockMapping() {
        QFETCH(double, speed);
        QFETCH(qint64, wall);
        QFETCH(qint64, position);
        TReplayClock c(&FakeWall);
        c.SetEnd(10 * S);
        c.SetSpeed(speed);
        // Setting a speed alone does not start the clock.
        QCOMPARE(c.Position(), 0);
        c.Play();
        Wall += wall;
        QCOMPARE(c.Position(), position);
        // Paused, it stands.
        c.Pause();
        Wall += 1 * S;
        QCOMPARE(c.Position(), position);
    }

    void clockSeekAndSpeedChange() {
        TReplayClock c(&FakeWall);
        c.SetEnd(10 * S);
        // Seeks are held within 0 and the end: -5 gives 0, 20 s gives 10 s.
        c.Seek(-5);
        QCOMPARE(c.Position(), 0);
        c.Seek(20 * S);
        QCOMPARE(c.Position(), 10 * S);
        c.Seek(1 * S);
        c.Play();
        Wall += 1 * S;
        QCOMPARE(c.Position(), 2 * S);
        // A new speed goes on from where the clock stands.
        c.SetSpeed(10);
        QCOMPARE(c.Position(), 2 * S);
        // 100 ms of wall time at 10x adds 1 s, from 2 s to 3 s.
        Wall += 100 * Ms;
        QCOMPARE(c.Position(), 3 * S);
        // At Fastest the clock no longer follows wall time; the replay moves in batches instead,
        // as fastestInBatches shows.
        c.SetSpeed(TReplayClock::Fastest);
        Wall += 1 * S;
        QCOMPARE(c.Position(), 3 * S);
    }

    // Values come due by the scaled clock, in their order; a formula on the channel follows.
    void feedsInOrderWhenDue() {
        TTerminal term;
        // In each test the inputs exist before UpdateChannelDependencies runs and before the
        // replay is built on the terminal.
        TRecordingInput plain(ikFormula, "#5"), twice(ikFormula, "#5*2"), text(ikText, "#7");
        UpdateChannelDependencies(term);
        TReplay r(term, Session(), &FakeWall);
        // Expected count 2: one change on Play, one when the replay stops at the end.
        QSignalSpy playing(&r, &TReplay::PlayingChanged);
        r.SetSpeed(2);
        r.Play();
        // At wall 0 only the row at time 0 is due, so plain has just 1.
        r.Step();
        QCOMPARE(NumbersFor(&plain), std::vector<double>({1}));
        // 50 ms at speed 2 brings both rows at 100 ms, in their stored order; the formula input
        // gets each value doubled.
        Wall = 50 * Ms; // 100 ms of the session
        r.Step();
        QCOMPARE(NumbersFor(&plain), std::vector<double>({1, 2, 3}));
        QCOMPARE(NumbersFor(&twice), std::vector<double>({2, 4, 6}));
        // 499 ms at 2x is 998 ms, short of the 1 s row; 500 ms reaches it.
        Wall = 499 * Ms;
        r.Step();
        QCOMPARE(NumbersFor(&plain).size(), std::size_t(3));
        Wall = 500 * Ms;
        r.Step();
        QCOMPARE(NumbersFor(&plain).back(), 4.0);
        QCOMPARE(term.ChannelTable[5].Value, 4.0);
        QCOMPARE(text.GetText(), std::string());
        Wall = 1 * S;
        r.Step();
        QCOMPARE(text.GetText(), std::string("zwei"));
        QCOMPARE(term.ChannelTable[7].Text, std::string("zwei"));
        // The new speed goes on from 2 s: the last second at 0.5x takes 2 s of wall time, so the 3
        // s row is due at wall 3 s and not at 2999 ms.
        r.SetSpeed(0.5);
        Wall = 2999 * Ms;
        r.Step();
        QCOMPARE(NumbersFor(&plain).size(), std::size_t(4));
        QVERIFY(r.Playing());
        Wall = 3 * S;
        r.Step();
        QCOMPARE(NumbersFor(&plain).back(), 5.0);
        // At the end it stops there.
        QVERIFY(!r.Playing());
        QCOMPARE(r.Position(), 3 * S);
        QCOMPARE(playing.count(), 2);
        // Fed counts every row handed on, the text row included: 5 numbers plus 1 text.
        QCOMPARE(r.Fed(), std::uint64_t(6));
    }

    // A jump sets every channel to its last value at or before that time at once, forwards and
    // backwards; playing goes on after it without the values before it.
    void jumpSetsLastValues_data() {
        QTest::addColumn<qint64>("to");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("next");
        // "at a value" shows the last of two rows at the same time wins (3), and that rows at the
        // jump time are not handed on again: next is 4.
        QTest::newRow("start") << qint64(0) << 1.0 << "" << 2.0;
        QTest::newRow("between") << qint64(1500 * Ms) << 4.0 << "" << 5.0;
        QTest::newRow("at a value") << qint64(100 * Ms) << 3.0 << "" << 4.0;
        QTest::newRow("after the text") << qint64(2500 * Ms) << 4.0 << "zwei" << 5.0;
    }
    void jumpSetsLastValues() {
        QFETCH(qint64, to);
        QFETCH(double, number);
        QFETCH(QString, text);
        QFETCH(double, next);
        TTerminal term;
        TRecordingInput plain(ikFormula, "#5"), label(ikText, "#7");
        UpdateChannelDependencies(term);
        TReplay r(term, Session(), &FakeWall);
        // Starting from the end means the text already reads "zwei", so the rows before 2 s must
        // clear it; deliveries of this first jump are dropped.
        r.JumpTo(3 * S); // from the end backwards
        Deliveries().clear();
        r.JumpTo(to);
        QCOMPARE(r.Position(), to);
        QCOMPARE(term.ChannelTable[5].Value, number);
        // Exactly one delivery: the jump hands on only the last value, not those before it.
        QCOMPARE(NumbersFor(&plain), std::vector<double>({number}));
        QCOMPARE(QString::fromStdString(term.ChannelTable[7].Text), text);
        QCOMPARE(QString::fromStdString(label.GetText()), text);
        r.SetSpeed(100);
        r.Play();
        // At 100x one second of wall time runs far past the 3 s end, so one step hands on all the
        // rest; got[1] is the first value after the jump.
        Wall += 1 * S;
        r.Step();
        const std::vector<double> got = NumbersFor(&plain);
        QVERIFY(got.size() >= 2);
        QCOMPARE(got[1], next);
    }

    // As fast as possible: a batch per step, in order, up to the end.
    void fastestInBatches() {
        auto s = std::make_shared<TMemorySessionRows>();
        // Two full batches and 7 more, 10 µs apart with value i, so the replay needs exactly three
        // steps.
        const int n = TReplay::FastBatch * 2 + 7;
        for (int i = 0; i < n; ++i)
            s->Number(std::int64_t(i) * 10, 5, i);
        TTerminal term;
        TRecordingInput plain(ikFormula, "#5");
        UpdateChannelDependencies(term);
        TReplay r(term, s, &FakeWall);
        r.SetSpeed(TReplayClock::Fastest);
        r.Play();
        r.Step();
        QCOMPARE(r.Fed(), std::uint64_t(TReplay::FastBatch));
        // After one batch the position is the time of the last row fed: (FastBatch - 1) * 10.
        QCOMPARE(r.Position(), std::int64_t(TReplay::FastBatch - 1) * 10);
        int steps = 1;
        // Bounded so a replay that never stops fails the count instead of hanging.
        while (r.Playing() && steps < 10) {
            r.Step();
            ++steps;
        }
        QCOMPARE(steps, 3);
        const std::vector<double> got = NumbersFor(&plain);
        QCOMPARE(int(got.size()), n);
        for (int i = 0; i < n; ++i)
            QCOMPARE(got[std::size_t(i)], double(i));
        QCOMPARE(r.Position(), r.Duration());
    }

    // A session file written by the store plays back exactly as recorded: the same values in
    // the same order, and the same values after a jump.
    void sessionFileReplaysAsRecorded() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.sqlite"));
        const auto memory = Session();
        {
            TSessionStore store;
            TSessionStore::TOptions o;
            o.MinFreeBytes = 0;
            QVERIFY2(store.Open(path, {QStringLiteral("Kessel"), QString(), {}}, o),
                     qPrintable(store.Problem()));
            // The store gets the in-memory rows in their order with their own times, so the file
            // and the memory rows hold the same values.
            store.BeginSpan();
            for (const TSessionValue& v : memory->All)
                if (v.IsText)
                    store.PutTextAt(v.Channel, v.TimeUs, v.Text);
                else
                    store.PutNumberAt(v.Channel, v.TimeUs, v.Number);
            store.EndSpan();
            store.Close();
        }
        QString problem;
        const auto file = TSessionFileRows::Open(path, &problem);
        QVERIFY2(file, qPrintable(problem));
        QCOMPARE(file->Channels(), std::vector<int>({5, 7}));
        QVERIFY(file->DurationUs() >= 3 * S);

        // Runs a replay to its end at Fastest (at most 10 steps), then jumps to 1.5 s and 2.5 s,
        // adding channel 5's value and 1 or 0 for whether channel 7 reads "zwei".
        auto play = [](std::shared_ptr<const TSessionRows> Rows) {
            Deliveries().clear();
            TTerminal term;
            TRecordingInput plain(ikFormula, "#5");
            UpdateChannelDependencies(term);
            TReplay r(term, Rows, &FakeWall);
            r.SetSpeed(TReplayClock::Fastest);
            r.Play();
            for (int i = 0; i < 10 && r.Playing(); ++i)
                r.Step();
            std::vector<double> all = NumbersFor(&plain);
            Deliveries().clear();
            r.JumpTo(1500 * Ms);
            all.push_back(term.ChannelTable[5].Value);
            all.push_back(term.ChannelTable[7].Text == "zwei" ? 1 : 0);
            r.JumpTo(2500 * Ms);
            all.push_back(term.ChannelTable[7].Text == "zwei" ? 1 : 0);
            return all;
        };
        // The in-memory replay sets what is expected; the file must give the same list.
        const std::vector<double> want = play(memory);
        // Back before the text came, the channel's text is empty again.
        QCOMPARE(want, std::vector<double>({1, 2, 3, 4, 5, 4, 0, 1}));
        QCOMPARE(play(file), want);
    }

    // An opened session's chart reads its points back from the file: what was handed over is
    // durable at once, nothing beyond it is read.
    void filePagerReadsTheFilesCurve() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.sqlite"));
        std::vector<QPointF> points;
        // 10000 points 10 ms apart, y cycling 0 to 6.
        for (int i = 0; i < 10000; ++i)
            points.emplace_back(i * 0.01, i % 7);
        std::uint32_t fileKey = 0;
        {
            TSessionStore store;
            TSessionStore::TOptions o;
            o.MinFreeBytes = 0;
            QVERIFY(store.Open(path, {QStringLiteral("Kessel"), QString(), {}}, o));
            // Another curve opened first, so "Verlauf" is not the file's first curve.
            store.OpenCurve(QStringLiteral("Anderes"), 0);
            fileKey = store.OpenCurve(QStringLiteral("Verlauf"), 0);
            store.StoreChunk(fileKey, 0, points.data(), points.size());
            store.Close();
        }
        TSessionFilePager pager;
        QVERIFY(pager.Open(path));
        // MapNext with the file's key comes before OpenCurve; the pager's own key then reads back
        // the points stored in the file.
        pager.MapNext(fileKey);
        const std::uint32_t key = pager.OpenCurve(QStringLiteral("Verlauf"), 0);
        QCOMPARE(pager.Durable(key), std::uint64_t(0));
        pager.StoreChunk(key, 0, points.data(), 4096);
        QCOMPARE(pager.Durable(key), std::uint64_t(4096));
        std::vector<QPointF> back(100);
        // Points 4000 to 4095 end on the last of the 4096 handed over; 100 points from 4000 would
        // reach 4099, so that read fails though the file holds them.
        QVERIFY(pager.LoadPoints(key, 4000, 96, back.data()));
        QCOMPARE(back[0], points[4000]);
        QCOMPARE(back[95], points[4095]);
        QVERIFY(!pager.LoadPoints(key, 4000, 100, back.data()));
        pager.StoreChunk(key, 4096, points.data() + 4096, points.size() - 4096);
        // After the rest is handed over, the last 100 points through 9999 read back.
        QVERIFY(pager.LoadPoints(key, 9900, 100, back.data()));
        QCOMPARE(back[99], points[9999]);
    }
};

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
