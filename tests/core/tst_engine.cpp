// The protocol engine: connect, disconnect, poll, refresh, send and the run page's operations,
// with ports that record what they are asked and instruments that record their hooks.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"
#include "ports/uPorts.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Every fake port and hook input appends to this one function-local log, so a test can compare the
// exact order of calls across ports and instruments; init clears it before each test.
Lines& Log() {
    static Lines log;
    return log;
}

// CanOpen set to false gives a port that logs its connect attempt but stays unconnected, which is
// how refusedConnect makes the engine fail part way through.
class TFakePort : public TMXPort {
public:
    explicit TFakePort(std::string N, bool CanOpen = true) : Name(std::move(N)), CanOpen(CanOpen) {
        Announce();
    }
    void Connect() override {
        // Returning early means a second Connect on an open port logs nothing;
        // connectTwiceDoesNotReopen depends on this.
        if (Connected) return;
        Log().push_back("connect " + Name);
        Connected = CanOpen;
    }
    void Disconnect() override {
        // Only an open port logs, so the refused port "b" never produces a "disconnect b" line.
        if (Connected) Log().push_back("disconnect " + Name);
        Connected = false;
    }
    void StartReceiving() override { Log().push_back("start " + Name); }
    // Tests set Error directly to stand for a port fault that the engine's poll should find.
    bool HasError() override { return Error; }
    void Send(std::string_view Text) override {
        Log().push_back("send " + Name + " " + std::string(Text));
    }
    std::string Name;
    bool CanOpen;
    bool Error = false;
};

// A formula input on one source channel whose Streaming and Refreshed flags are chosen per test,
// so a test can pick which instruments get stream hooks and which get shown on refresh.
class THookInput : public TElementInput {
public:
    THookInput(std::string N, const char* Src, bool Streams, bool Refreshes) : Name(std::move(N)) {
        InputKind = ikFormula;
        Source = Src;
        Streaming = Streams;
        Refreshed = Refreshes;
    }
    void ShowValue() override { Log().push_back("show " + Name); }
    void ResetValue() override { Log().push_back("reset " + Name); }
    void StreamStart() override { Log().push_back("streamstart " + Name); }
    void StreamStop() override { Log().push_back("streamstop " + Name); }
    std::string Name;
};

} // namespace

// Each test gets a fresh TTerminal, published through the global Terminal pointer that the code
// under test uses.
class TstEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;

    // Collects the first argument of every captured emission, which for StatusChanged is the
    // status text.
    static QStringList texts(const QSignalSpy& s) {
        QStringList r;
        for (const auto& a : s)
            r << a.at(0).toString();
        return r;
    }

private slots:
    void init() {
        ElementsInit();
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
        // Cleared last, so nothing logged while setting up counts against a test.
        Log().clear();
    }
    void cleanup() {
        // Disconnect runs first, while ports and instruments still exist to receive their stop
        // hooks.
        Terminal->Disconnect();
        TMXPort::DeleteAll();
        // Deleting from the back only ends because each delete takes the element out of
        // ElementList; otherwise Count would never drop.
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
        RefreshList.Clear();
        Terminal = nullptr;
        term.reset();
    }

    void connectWithoutPorts() {
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy alive(Terminal, &TTerminal::AliveVisibleChanged);
        QSignalSpy pages(Terminal, &TTerminal::PageStatusChanged);
        QVERIFY(Terminal->Connect());
        QVERIFY(Terminal->Connected);
        QCOMPARE(texts(status), (QStringList{"Verbinden...", "Verbunden"}));
        // Status goes yellow while connecting and green once connected.
        QCOMPARE(status.at(0).at(1).toUInt(), MXColor::Yellow);
        QCOMPARE(status.at(1).at(1).toUInt(), MXColor::Green);
        QCOMPARE(alive.last().at(0).toBool(), true);
        QCOMPARE(pages.last().at(0).toBool(), true);
        QVERIFY(Terminal->Timer->isActive());
        // 400 ms is the refresh interval a new terminal starts with.
        QCOMPARE(Terminal->Timer->interval(), 400);
        QVERIFY(Terminal->PollTimer->isActive());
        // Manual input still works.
        QVERIFY(!Terminal->ManualInput("#1F10;"));
        QCOMPARE(Terminal->ChannelTable[1].Value, 10.0);
    }

    void connectStartsPortsAndStreaming() {
        new TFakePort("a");
        new TFakePort("b");
        // Streams is true only for chart and rec, so gauge must get no streamstart line.
        new THookInput("chart", "#1", true, true);
        new THookInput("gauge", "#1", false, true);
        new THookInput("rec", "#2", true, true);
        QVERIFY(Terminal->Connect());
        // Streaming starts before the ports deliver.
        QCOMPARE(Log(), (Lines{"connect a", "connect b", "streamstart chart", "streamstart rec",
                               "start a", "start b"}));
    }

    void refusedConnect() {
        new TFakePort("a");
        new TFakePort("b", false);
        new TFakePort("c");
        new THookInput("chart", "#1", true, false);
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy alive(Terminal, &TTerminal::AliveVisibleChanged);
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        QVERIFY(!Terminal->Connect());
        QVERIFY(!Terminal->Connected);
        // Port "c" is never tried after "b" refuses, the already opened "a" is closed again, and
        // the streaming instrument is stopped.
        QCOMPARE(Log(), (Lines{"connect a", "connect b", "disconnect a", "streamstop chart"}));
        QCOMPARE(texts(status), (QStringList{"Verbinden...", "Getrennt"}));
        QCOMPARE(status.last().at(1).toUInt(), MXColor::Silver);
        QCOMPARE(alive.last().at(0).toBool(), false);
        QVERIFY(!Terminal->Timer->isActive());
        QVERIFY(!Terminal->PollTimer->isActive());
        // The error message is queued, so it only arrives once events are processed.
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 1); // once, naming the port that failed
        QVERIFY(errors.at(0).at(0).toString().startsWith("Verbinden fehlgeschlagen."));
    }

    void connectTwiceDoesNotReopen() {
        new TFakePort("a");
        QVERIFY(Terminal->Connect());
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QVERIFY(Terminal->Connect());
        QCOMPARE(Log(), (Lines{"connect a", "start a"}));
        // A second Connect returns true without touching ports or emitting status.
        QCOMPARE(status.count(), 0);
    }

    void disconnect() {
        new TFakePort("a");
        new THookInput("chart", "#1", true, true);
        new THookInput("led", "#1", false, false);
        // Without rebuilding the refresh list, chart would not be shown after the disconnect.
        RebuildRefreshList();
        QVERIFY(Terminal->Connect());
        Log().clear();
        QSignalSpy status(Terminal, &TTerminal::StatusChanged);
        QSignalSpy alive(Terminal, &TTerminal::AliveVisibleChanged);
        QSignalSpy pages(Terminal, &TTerminal::PageStatusChanged);
        Terminal->Disconnect();
        // After the ports close and streams stop, only refreshed inputs are shown; led has
        // Refreshes false, so it is not.
        QCOMPARE(Log(), (Lines{"disconnect a", "streamstop chart", "show chart"}));
        QCOMPARE(texts(status), (QStringList{"Getrennt"}));
        QCOMPARE(alive.last().at(0).toBool(), false);
        QCOMPARE(pages.last().at(0).toBool(), false);
        QVERIFY(!Terminal->Timer->isActive() && !Terminal->PollTimer->isActive());

        Log().clear();
        status.clear();
        Terminal->Disconnect(); // nothing while disconnected
        QVERIFY(Log().empty());
        QCOMPARE(status.count(), 0);
    }

    void heartbeatAndRefresh() {
        new THookInput("gauge", "#1", false, true);
        new THookInput("led", "#1", false, false);
        RebuildRefreshList();
        QSignalSpy colour(Terminal, &TTerminal::AliveColorChanged);
        // Ticks are driven by hand without connecting; at the default 400 ms each tick toggles the
        // alive colour, starting with white.
        Terminal->TimerTick();
        Terminal->TimerTick();
        Terminal->TimerTick();
        QCOMPARE(colour.count(), 3);
        QCOMPARE(colour.at(0).at(0).toUInt(), MXColor::White);
        QCOMPARE(colour.at(1).at(0).toUInt(), MXColor::Black);
        QCOMPARE(colour.at(2).at(0).toUInt(), MXColor::White);
        QCOMPARE(Log(), (Lines{"show gauge", "show gauge", "show gauge"}));

        // The real timer ticks while connected.
        colour.clear();
        QVERIFY(Terminal->Connect());
        // Connecting starts the real timer, so a colour change arrives within 2 s.
        QVERIFY(colour.wait(2000));
    }

    // The display refresh takes the nearest of its choices (the slower of two equally near);
    // the refresh timer follows, also while it runs.
    void refreshChoices_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("taken");
        for (int ms : TTerminal::RefreshChoices)
            QTest::addRow("%d", ms) << ms << ms;
        // 20 is 4 from 16 and 13 from 33, so it takes 16; 25 is 9 from 16 and 8 from 33, so it
        // takes 33.
        QTest::newRow("20") << 20 << 16;
        QTest::newRow("25") << 25 << 33;
        // Values below the range take the fastest choice and values above it take the slowest.
        QTest::newRow("0") << 0 << 16;
        QTest::newRow("-5") << -5 << 16;
        // 75 is 25 from both 50 and 100, and a tie takes the slower one, 100.
        QTest::newRow("75: tie") << 75 << 100;
        QTest::newRow("250: tie") << 250 << 400;
        QTest::newRow("100000") << 100000 << 400;
    }
    void refreshChoices() {
        QFETCH(int, asked);
        QFETCH(int, taken);
        QCOMPARE(Terminal->GetRefreshInterval(), 400);
        QVERIFY(Terminal->Connect());
        QSignalSpy changed(Terminal, &TTerminal::RefreshIntervalChanged);
        Terminal->SetRefreshInterval(asked);
        QCOMPARE(Terminal->GetRefreshInterval(), taken);
        QCOMPARE(Terminal->Timer->interval(), taken);
        QVERIFY(Terminal->Timer->isActive());
        // The interval starts at 400, so a request that lands on 400 emits no change.
        QCOMPARE(changed.count(), taken == 400 ? 0 : 1);
        if (taken != 400) QCOMPARE(changed.at(0).at(0).toInt(), taken);
        Terminal->SetRefreshInterval(taken); // the same again: no change
        QCOMPARE(changed.count(), taken == 400 ? 0 : 1);
        Terminal->Disconnect();
        // A reconnect keeps the chosen interval instead of going back to 400.
        QVERIFY(Terminal->Connect());
        QCOMPARE(Terminal->Timer->interval(), taken);
    }

    // Every tick refreshes the instruments; the heartbeat toggles once per 400 ms of ticks.
    void heartbeatKeeps400ms_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QList<int>>("toggles"); // the ticks that toggle, counted from 1
        QTest::newRow("400") << 400 << QList<int>{1, 2, 3, 4};
        QTest::newRow("100") << 100 << QList<int>{4, 8, 12, 16};
        QTest::newRow("50") << 50 << QList<int>{8, 16, 24, 32};
        // A toggle comes when the summed tick time reaches the next multiple of 400: 13 × 33 = 429
        // ≥ 400 while 12 × 33 = 396 is short, and 25 × 33 = 825 ≥ 800.
        QTest::newRow("33") << 33 << QList<int>{13, 25, 37, 49};
        QTest::newRow("16") << 16 << QList<int>{25, 50, 75, 100};
    }
    void heartbeatKeeps400ms() {
        QFETCH(int, ms);
        QFETCH(QList<int>, toggles);
        new THookInput("gauge", "#1", false, true);
        RebuildRefreshList();
        Terminal->SetRefreshInterval(ms);
        QSignalSpy colour(Terminal, &TTerminal::AliveColorChanged);
        QList<int> at;
        const int ticks = toggles.last();
        for (int i = 1; i <= ticks; ++i) {
            const auto before = colour.count();
            Terminal->TimerTick();
            if (colour.count() > before) at << i;
        }
        QCOMPARE(at, toggles);
        // Every tick shows gauge once, whether or not it toggled.
        QCOMPARE(int(Log().size()), ticks);
        // White, black, white, ...
        for (int i = 0; i < colour.count(); ++i)
            QCOMPARE(colour.at(i).at(0).toUInt(), i % 2 ? MXColor::Black : MXColor::White);
    }

    // A port error ends the connection: at once when the port asks for a look (as every port
    // kind does), and at the rare safety look when it does not.
    void pollDisconnectsOnPortError_data() {
        QTest::addColumn<bool>("Announced");
        QTest::newRow("announced") << true;
        QTest::newRow("silent") << false;
    }
    void pollDisconnectsOnPortError() {
        QFETCH(bool, Announced);
        const int saved = TTerminal::SafetyPollInterval;
        // In the announced case 60 s keeps the safety poll out of the wait, so only RequestPoll
        // can find the error.
        TTerminal::SafetyPollInterval = Announced ? 60000 : 200;
        // The scope guard restores the static interval even when a failed check leaves the test
        // early.
        auto restore = qScopeGuard([saved] { TTerminal::SafetyPollInterval = saved; });
        auto* p = new TFakePort("a");
        QSignalSpy polled(Terminal, &TTerminal::Polled);
        QVERIFY(Terminal->Connect());
        QCOMPARE(Terminal->PollTimer->interval(), TTerminal::SafetyPollInterval);
        // The port stays connected across several polls before the error is set.
        QTest::qWait(50);
        QVERIFY(Terminal->Connected);
        p->Error = true;
        if (Announced) Terminal->RequestPoll();
        QTRY_VERIFY(!Terminal->Connected);
        // The poll that finds the error is the only one, because the poll timer stops with the
        // connection.
        QCOMPARE(polled.count(), 1);
        QVERIFY(!p->Connected);
        QVERIFY(!Terminal->PollTimer->isActive());
    }

    void send() {
        new TFakePort("a");
        new TFakePort("b");
        Terminal->Send("#7F1;");
        Terminal->ManualOutput("#25STest;");
        // Send and ManualOutput reach no port while disconnected.
        QVERIFY(Log().empty()); // nothing while disconnected
        QVERIFY(Terminal->Connect());
        Log().clear();
        Terminal->Send("#7F1;");
        // ManualOutput passes text on unchanged, even without the "#" and ";" framing.
        Terminal->ManualOutput("free text, no end");
        QCOMPARE(Log(), (Lines{"send a #7F1;", "send b #7F1;", "send a free text, no end",
                               "send b free text, no end"}));
    }

    void manualInput_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("stored");
        QTest::newRow("number") << QByteArray("#1F10;") << true;
        QTest::newRow("comma") << QByteArray("#1F10,0;") << true;
        QTest::newRow("no framing") << QByteArray("x#1F10;") << false;
        QTest::newRow("no end") << QByteArray("#1F10") << false;
        // "#2S" plus 251 characters plus ";" is 255 in total and is stored; with 252 it is 256 and
        // is not.
        QTest::newRow("exactly 255") << "#2S" + QByteArray(251, 'a') + ";" << true;
        QTest::newRow("cut to 255") << "#2S" + QByteArray(252, 'a') + ";" << false;
    }
    void manualInput() {
        QFETCH(QByteArray, text);
        QFETCH(bool, stored);
        auto* e = new THookInput("gauge", "#1", false, true);
        // Registers gauge as the reader of channel 1, which makes ManualInput return true for a
        // stored "#1" command.
        UpdateChannelDependencies(*Terminal);
        Log().clear();
        const bool fwd =
            Terminal->ManualInput(std::string_view(text.constData(), std::size_t(text.size())));
        // The refresh runs at once, connected or not.
        QCOMPARE(Log(), (Lines{"show gauge"}));
        if (text.startsWith("#1")) {
            QCOMPARE(Terminal->ChannelTable[1].Value, stored ? 10.0 : 0.0);
            QCOMPARE(e->GetValue(), stored ? 10.0 : 0.0);
            QCOMPARE(fwd, stored);
        } else {
            // A stored text holds only the payload, the 251 characters between "#2S" and ";".
            QCOMPARE(Terminal->ChannelTable[2].Text.size(), stored ? std::size_t(251) : 0u);
        }
        // try_lock succeeds only if ManualInput gave DecodeLock back, rejected input included.
        QVERIFY(Terminal->DecodeLock.try_lock()); // the lock was given back
        Terminal->DecodeLock.unlock();
    }

    void resetValuesLeavesChannels() {
        new THookInput("a", "#1", false, true);
        new THookInput("b", "#2", false, false);
        Terminal->ManualInput("#1F3;");
        Log().clear();
        // Every input is reset, whatever its refresh flag, while channel values stay as they were.
        Terminal->ResetValues();
        QCOMPARE(Log(), (Lines{"reset a", "reset b"}));
        QCOMPARE(Terminal->ChannelTable[1].Value, 3.0);
    }

    void errorMessageReachesMainThread() {
        QSignalSpy errors(Terminal, &TTerminal::ErrorMessage);
        std::thread([] { Terminal->PostError(5); }).join();
        // PostError queues the signal, so nothing is emitted on the worker thread; QTRY_COMPARE
        // runs the event loop until it arrives.
        QCOMPARE(errors.count(), 0); // queued, never emitted on the reporting thread
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("LastError:5"));
    }
};

// No widgets are involved, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TstEngine)
#include "tst_engine.moc"
