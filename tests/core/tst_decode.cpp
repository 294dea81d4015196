// Decoding of framed commands, framing of byte streams and datagrams, the channel table.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "support/RecordingInput.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <memory>

// Each test gets a fresh terminal from init, and console collects every text the terminal hands to
// its ConsoleSink.
class TstDecode : public QObject {
    Q_OBJECT

    std::unique_ptr<TTerminal> term;
    // These are the channel-0 texts passed on by Decode, in the order they arrived, and init
    // empties it before each test.
    std::vector<std::string> console;

    bool decode(std::string_view cmd) {
        // fwd starts as true, so the false results checked in the tests come from Decode writing
        // the flag. Decode runs under a TDecodeGuard, in the same way the other tests read the
        // channel table.
        bool fwd = true;
        TDecodeGuard g(*term);
        term->Decode(cmd, fwd);
        return fwd;
    }

private slots:
    void init() {
        ElementsInit();
        Deliveries().clear();
        console.clear();
        term = std::make_unique<TTerminal>();
        term->ConsoleSink = [this](std::string_view t) { console.emplace_back(t); };
    }
    void cleanup() {
        // Deleting an element must remove it from ElementList, or this loop would never end.
        // Elements are deleted from the last one backwards.
        while (ElementList.Count() > 0)
            delete ElementList[ElementList.Count() - 1];
        term.reset();
        QLocale::setDefault(QLocale::c());
    }

    void numbers_data() {
        QTest::addColumn<QByteArray>("cmd");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << QByteArray("#5F12,3;") << 5 << true << 12.3;
        QTest::newRow("point") << QByteArray("#5F12.3;") << 5 << true << 12.3;
        // Leading zeros in the channel number are allowed, but a fourth digit is refused (see
        // "four digits" and "channel 1000").
        QTest::newRow("zero padded") << QByteArray("#005F12,3;") << 5 << true << 12.3;
        QTest::newRow("two digits") << QByteArray("#25F-1e2;") << 25 << true << -100.0;
        QTest::newRow("three digits") << QByteArray("#999F7;") << 999 << true << 7.0;
        QTest::newRow("blanks around") << QByteArray("#5F  4,5 ;") << 5 << true << 4.5;
        QTest::newRow("four digits") << QByteArray("#1234F1;") << 1 << false << 0.0;
        // Decode takes only an upper-case type letter.
        QTest::newRow("lower case") << QByteArray("#5f1;") << 5 << false << 0.0;
        QTest::newRow("empty number") << QByteArray("#5F;") << 5 << false << 0.0;
        QTest::newRow("two seps") << QByteArray("#5F1,2,3;") << 5 << false << 0.0;
        QTest::newRow("inner hash") << QByteArray("#5F1#6F2;") << 5 << false << 0.0;
        QTest::newRow("no end") << QByteArray("#5F1") << 5 << false << 0.0;
        QTest::newRow("no start") << QByteArray("5F1;") << 5 << false << 0.0;
        QTest::newRow("blank in channel") << QByteArray("# 5F1;") << 5 << false << 0.0;
        QTest::newRow("letter channel") << QByteArray("#aF1;") << 5 << false << 0.0;
        QTest::newRow("inf") << QByteArray("#5Finf;") << 5 << false << 0.0;
        QTest::newRow("nul byte") << QByteArray("#5F1\0;", 6) << 5 << false << 0.0;
        QTest::newRow("hash only") << QByteArray("#;") << 5 << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << 5 << false << 0.0;
        QTest::newRow("largest double")
            << QByteArray("#5F1,7976931348623157e308;") << 5 << true << 1.7976931348623157e308;
        // Decode refuses numbers that overflow to infinity, both positive and negative, but
        // accepts a value that underflows to 0 or to a denormal.
        QTest::newRow("beyond the largest") << QByteArray("#5F1e309;") << 5 << false << 0.0;
        QTest::newRow("beyond, negative") << QByteArray("#5F-1,8e308;") << 5 << false << 0.0;
        QTest::newRow("denormal") << QByteArray("#5F1e-320;") << 5 << true << 1e-320;
        QTest::newRow("underflow") << QByteArray("#5F1e-400;") << 5 << true << 0.0;
        QTest::newRow("nan") << QByteArray("#5Fnan;") << 5 << false << 0.0;
        QTest::newRow("int32 edge") << QByteArray("#5F2147483648;") << 5 << true << 2147483648.0;
        QTest::newRow("channel 999") << QByteArray("#999F-1;") << 999 << true << -1.0;
        QTest::newRow("channel 1000") << QByteArray("#1000F1;") << 1 << false << 0.0;
        QTest::newRow("separator first") << QByteArray("#5F,;") << 5 << false << 0.0;
        QTest::newRow("separator in exponent") << QByteArray("#5F1e2,5;") << 5 << false << 0.0;
        QTest::newRow("8-bit in number") << QByteArray("#5F1\xB2;") << 5 << false << 0.0;
        // "#5F" plus 251 digits plus ";" is 255 bytes, the length the framers cut commands to. One
        // more byte is refused.
        QTest::newRow("longest valid")
            << QByteArray("#5F" + QByteArray(251, '0') + ";") << 5 << true << 0.0;
        QTest::newRow("one too long")
            << QByteArray("#5F" + QByteArray(252, '1') + ";") << 5 << false << 0.0;
    }
    void numbers() {
        QFETCH(QByteArray, cmd);
        QFETCH(int, channel);
        QFETCH(bool, stored);
        QFETCH(double, value);
        for (char sep : {'.', ','}) {
            QLocale::setDefault(sep == ',' ? QLocale(QLocale::German) : QLocale::c());
            // The channel is reset in each pass, so a value left over from the "." pass cannot
            // satisfy the "," pass.
            term->ChannelTable[channel].Value = 0.0;
            // The formula reads every channel these rows store to, so each stored number has one
            // dependent, which makes fwd true and records exactly one delivery.
            auto* e = new TRecordingInput(ikFormula, "#1+#5+#25+#999");
            UpdateChannelDependencies(*term);
            const bool fwd = decode(std::string_view(cmd.constData(), std::size_t(cmd.size())));
            QCOMPARE(term->ChannelTable[channel].Value, value);
            QCOMPARE(fwd, stored);
            QCOMPARE(int(Deliveries().size()), stored ? 1 : 0);
            // DecodedCommands counts only accepted commands and is reset after each pass, so the
            // second pass is checked on its own.
            QCOMPARE(term->DecodedCommands, std::uint64_t(stored ? 1 : 0));
            term->DecodedCommands = 0;
            // A number command writes only Value, so the channel's Text stays empty.
            QVERIFY(term->ChannelTable[channel].Text.empty());
            Deliveries().clear();
            // The instrument is deleted after each pass, so in the next pass only the newly
            // created one is registered.
            delete e;
        }
    }

    // What does not convert to a finite number is counted as an invalid number.
    void badNumbers_data() {
        QTest::addColumn<QByteArray>("cmd");
        QTest::newRow("beyond the largest double") << QByteArray("#5F1e309;");
        QTest::newRow("beyond, negative") << QByteArray("#5F-1e400;");
        QTest::newRow("long exponent") << QByteArray("#5F9,9e99999999999;");
        QTest::newRow("nan") << QByteArray("#5FNaN;");
        QTest::newRow("letters") << QByteArray("#5F1a;");
    }
    void badNumbers() {
        QFETCH(QByteArray, cmd);
        // The preset 7 shows that a refused number leaves the old value in place rather than
        // writing 0.
        term->ChannelTable[5].Value = 7.0;
        bool fwd = true;
        TDecodeGuard g(*term);
        QCOMPARE(int(term->Decode(std::string_view(cmd.constData(), std::size_t(cmd.size())), fwd)),
                 int(TDecodeResult::BadNumber));
        QVERIFY(!fwd);
        QCOMPARE(term->ChannelTable[5].Value, 7.0);
    }

    void valueAndTextAreIndependent() {
        // Value and Text are kept apart in each channel. A stored number with no dependent gives
        // false.
        QVERIFY(!decode("#5F12,3;")); // stored, but nobody reads channel 5
        QVERIFY(!decode("#25STest;"));
        QVERIFY(!decode("#5STest;"));
        QCOMPARE(term->ChannelTable[5].Value, 12.3);
        QCOMPARE(term->ChannelTable[5].Text, std::string("Test"));
        QCOMPARE(term->ChannelTable[25].Text, std::string("Test"));
        QCOMPARE(term->ChannelTable[25].Value, 0.0);
        decode("#5S;");
        QCOMPARE(term->ChannelTable[5].Text, std::string());
        // The byte after the channel number is the type letter and the rest is the payload, so
        // "#5SF;" stores the text "F".
        decode("#5SF;"); // the first type-letter position wins
        QCOMPARE(term->ChannelTable[5].Text, std::string("F"));
        decode("#7S a;b ;"); // a framed command never holds ";" but Decode takes what it gets
        QCOMPARE(term->ChannelTable[7].Text, std::string(" a;b "));
    }

    void textReachesTextInstruments() {
        auto* label = new TRecordingInput(ikText, "#5+1");
        auto* both = new TRecordingInput(ikText, "#5+#6");
        auto* number = new TRecordingInput(ikFormula, "#5");
        UpdateChannelDependencies(*term);
        // A text instrument reading one channel has a valid source. One reading two channels is
        // marked invalid and receives no text.
        QVERIFY(label->SourceValid);
        QVERIFY(!both->SourceValid);
        QVERIFY(decode("#5SHallo Welt;"));
        QCOMPARE(label->GetText(), std::string("Hallo Welt"));
        QVERIFY(!label->GetIsNumber());
        QCOMPARE(both->GetText(), std::string());
        // Deliveries records numeric deliveries only, so it stays empty after a text even though
        // decode returned true for the label.
        QVERIFY(Deliveries().empty()); // the numeric instrument ignores texts
        QVERIFY(decode("#5F2;"));
        QCOMPARE(number->GetValue(), 2.0);
    }

    void notificationOrderFollowsRegistration() {
        auto* a = new TRecordingInput(ikFormula, "#3+#5");
        auto* b = new TRecordingInput(ikFormula, "#5*2");
        auto* c = new TRecordingInput(ikFormula, "#5+#5");
        UpdateChannelDependencies(*term);
        // c reads channel 5 twice but is listed once, so it is notified once. The value recorded
        // for it is its formula's result: 1+1 = 2.
        QCOMPARE(term->ChannelTable[5].Dependents.Count(), 3); // c registered once
        QCOMPARE(term->ChannelTable[3].Dependents.Count(), 1);
        QVERIFY(decode("#5F1;"));
        QCOMPARE(int(Deliveries().size()), 3);
        QCOMPARE(Deliveries()[0].Who, a);
        QCOMPARE(Deliveries()[1].Who, b);
        QCOMPARE(Deliveries()[2].Who, c);
        QCOMPARE(Deliveries()[2].Value, 2.0);
        // A rebuild clears and refills; values and texts stay.
        term->ClearDependents();
        QCOMPARE(term->ChannelTable[5].Dependents.Count(), 0);
        QCOMPARE(term->ChannelTable[5].Value, 1.0);
    }

    void consoleChannel() {
        term->ConsoleActive = true;
        // While ConsoleActive is set, channel 0 passes its payload with the type letter to the
        // sink unchanged, with the backslash-n still as two characters. The channel table is not
        // written.
        QVERIFY(decode("#0SEins\\n;"));
        QVERIFY(decode("#0F12,3;"));
        QVERIFY(decode("#000SZwei;"));
        QCOMPARE(console, (std::vector<std::string>{"SEins\\n", "F12,3", "SZwei"}));
        QCOMPARE(term->ChannelTable[0].Text, std::string());
        QCOMPARE(term->ChannelTable[0].Value, 0.0);
        term->ConsoleActive = false;
        // With the console off, channel 0 is neither passed on nor stored, and decode returns
        // false.
        QVERIFY(!decode("#0SEins;"));
        QCOMPARE(console.size(), std::size_t(3));
        QCOMPARE(term->ChannelTable[0].Text, std::string());
    }

    void outputInstrumentsCountAsForwarded() {
        auto* button = new TRecordingInput(ikOutput, "#7");
        UpdateChannelDependencies(*term);
        QVERIFY(button->SourceValid);
        // An output instrument counts as forwarded, but no delivery is recorded for it.
        QVERIFY(decode("#7F1;"));
        QVERIFY(Deliveries().empty());
    }

    void streamFramer() {
        TStreamFramer f;
        std::vector<std::string> out;
        auto feed = [&](std::string_view s) {
            for (char c : s)
                if (f.Feed(MapControl(c))) out.emplace_back(f.Command());
        };
        feed("xx#1F");
        QVERIFY(out.empty());
        QVERIFY(f.InCommand());
        feed("1;garbage#2S a\r\nb;");
        // Bytes outside a command are skipped. CR and LF inside a command become blanks, which is
        // why "a\r\nb" turns into "a  b".
        QCOMPARE(out, (std::vector<std::string>{"#1F1;", "#2S a  b;"}));
        out.clear();
        feed("#5F1#6F2;"); // "#" inside a command is ordinary
        QCOMPARE(out, (std::vector<std::string>{"#5F1#6F2;"}));
        out.clear();
        // A 300-character command is cut at 255 bytes without its ";". The bytes after the cut are
        // dropped until the next "#", so "#3F3;" still comes out whole.
        feed("#" + std::string(300, 'a') + ";#3F3;");
        QCOMPARE(out.size(), std::size_t(2));
        QCOMPARE(out[0].size(), std::size_t(255));
        QCOMPARE(out[0].back(), 'a');
        // The cut command's tail is dropped up to the next "#"
        QCOMPARE(out[1], std::string("#3F3;"));
    }

    void datagramFramer() {
        auto frame = [](std::string d, std::string* shown = nullptr) {
            std::vector<std::string> out;
            // The first callback gets each byte after mapping, for display, and the second gets
            // each complete command.
            FrameDatagram(
                d.data(), d.size(),
                [&](char c) {
                    if (shown) shown->push_back(c);
                },
                [&](std::string_view c) { out.emplace_back(c); });
            return out;
        };
        std::string shown;
        QCOMPARE(frame("#1F1;#2F2;", &shown), (std::vector<std::string>{"#1F1;", "#2F2;"}));
        QCOMPARE(shown, std::string("#1F1;#2F2;"));
        // A command left open at the end of a datagram is dropped, and the next datagram does not
        // complete it, because each datagram is framed alone.
        QCOMPARE(frame("ab#1F1;cd#3F"), (std::vector<std::string>{"#1F1;"}));
        QCOMPARE(frame("3;"), (std::vector<std::string>{}));
        shown.clear();
        // Tab and NUL inside a command are mapped to blanks, both in the display bytes and in the
        // command.
        QCOMPARE(frame(std::string("#1S\tx\0y;", 8), &shown),
                 (std::vector<std::string>{"#1S x y;"}));
        QCOMPARE(shown, std::string("#1S x y;"));
        auto cut = frame("#1S" + std::string(400, 'z') + ";#2F2;");
        QCOMPARE(cut.size(), std::size_t(2));
        QCOMPARE(cut[0].size(), std::size_t(255));
        QCOMPARE(cut[1], std::string("#2F2;"));
        // A datagram without any command, and an empty one
        QVERIFY(frame("no commands ; here").empty());
        QVERIFY(frame("").empty());
    }

    void commandsWithoutEndChangeNothing() {
        // Random bytes that never end in ";" must be refused whatever they hold.
        new TRecordingInput(ikFormula, "#5");
        UpdateChannelDependencies(*term);
        std::string junk;
        // The fixed seed and the linear congruential step make the 20000 inputs the same on every
        // run. Each ";" is replaced, so no input is ever a complete command.
        unsigned x = 12345;
        for (int i = 0; i < 20000; ++i) {
            junk.clear(); // then "#": GCC 12 warns falsely on assigning the literal here
            junk.push_back('#');
            const int len = int(x % 260);
            for (int k = 0; k < len; ++k) {
                x = x * 1103515245u + 12345u;
                char c = char((x >> 16) & 0xFF);
                junk.push_back(c == ';' ? 'F' : c);
            }
            // Inputs are kept within the 255-byte command length the framers produce.
            junk.resize(std::min<std::size_t>(junk.size(), 255));
            QVERIFY(!decode(junk));
        }
        QVERIFY(Deliveries().empty());
        // Every channel must still hold its initial 0 and an empty text after all the refused
        // inputs.
        for (const auto& k : term->ChannelTable) {
            QCOMPARE(k.Value, 0.0);
            QVERIFY(k.Text.empty());
        }
    }
};

// The test needs no widgets, so it uses a GUI-less application object.
QTEST_GUILESS_MAIN(TstDecode)
#include "tst_decode.moc"
