// The LED: lit and dark, colours, caption, and the hand-over of each decision from the decoding
// thread to the main thread in arrival order (this test runs under ThreadSanitizer too).
#include "support/InstrumentTestSupport.h"

#include "formula/UInterpreter.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXled.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace support;

namespace {

// Counts the events of one kind that a widget receives.
class TEventCount : public QObject {
public:
    // Installs itself as an event filter on W and increments the caller's counter; N must outlive
    // this object.
    TEventCount(QWidget* W, QEvent::Type T, int& N) : Type(T), Count(N) {
        W->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == Type) ++Count;
        // Returning false lets every event continue to the widget, so counting never changes what
        // is painted.
        return false;
    }
    QEvent::Type Type;
    int& Count;
};

} // namespace

class TstLed : public QObject {
    Q_OBJECT

    TSheet sheet;
    QTemporaryDir dir;

    static constexpr std::int32_t Green = 0x0007F113;
    static constexpr std::int32_t DarkGreen = 0x00001801;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        TMXled::EEInit();
        TMXled::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() { sheet.Init(); }
    void cleanup() { sheet.Cleanup(); }

    // The face has a pen width of 6, so the caption label sits 6 pixels in on each side: 50 - 2 *
    // 6 = 38.
    void newLedIsDark() {
        auto* l = TMXled::CreateObject();
        QCOMPARE(l->ElementType, 9);
        QCOMPARE(l->InputKind, int(ikFormula));
        QCOMPARE(l->MXFileLoadSet, TMXled::Set);
        QVERIFY(!l->Refreshed && !l->Streaming && !l->EditOnly);
        QVERIFY(l->EditImage);
        QVERIFY(l->isVisible());
        QCOMPARE(l->geometry(), QRect(0, 0, 50, 50));
        QCOMPARE(l->GetLampColor(), Green);
        QCOMPARE(l->GetDarkColor(), DarkGreen);
        QCOMPARE(l->Face->BrushColor(), DarkGreen);
        QCOMPARE(l->Face->PenColor(), 0x00C0C0C0);
        QCOMPARE(l->Face->PenWidth(), 6);
        QCOMPARE(l->CaptionLabel->geometry(), QRect(6, 6, 38, 38));
        QCOMPARE(l->CaptionLabel->text(), QString());
        QCOMPARE(l->CaptionLabel->alignment(), Qt::AlignCenter);
        QCOMPARE(l->CaptionLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        QCOMPARE(l->GetFont().Color, 0x00808080);
        // On screen: the silver frame around the dark face.
        const QImage img = l->grab().toImage();
        // Point (2, 25) lies inside the 6-pixel frame; (25, 25) is the centre of the dark face.
        QCOMPARE(img.pixelColor(2, 25), QColor(192, 192, 192));
        QCOMPARE(img.pixelColor(25, 25), QColor(1, 24, 0));
    }

    // The caption reads on the lamp, lit or dark: the chosen colour where it does, else black
    // or white; the chosen colour is what the project keeps.
    void captionReadsOnTheLamp_data() {
        // The rows follow the rule above: grey reads on the dark face but turns black on the lit
        // one, 0x000000FF shows as QColor(255, 0, 0), and black on the dark face becomes white.
        QTest::addColumn<std::int32_t>("font");
        QTest::addColumn<double>("value");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("grey, dark") << std::int32_t(0x00808080) << 0.0 << QColor(128, 128, 128);
        QTest::newRow("grey, lit") << std::int32_t(0x00808080) << 1.0 << QColor(0, 0, 0);
        QTest::newRow("red, dark") << std::int32_t(0x000000FF) << 0.0 << QColor(255, 0, 0);
        QTest::newRow("white, lit") << std::int32_t(0x00FFFFFF) << 1.0 << QColor(0, 0, 0);
        QTest::newRow("black, dark") << std::int32_t(0x00000000) << 0.0 << QColor(255, 255, 255);
        QTest::newRow("black, lit") << std::int32_t(0x00000000) << 1.0 << QColor(0, 0, 0);
    }
    void captionReadsOnTheLamp() {
        QFETCH(std::int32_t, font);
        QFETCH(double, value);
        QFETCH(QColor, shown);
        auto* l = TMXled::CreateObject();
        TFontSpec f = l->GetFont();
        f.Color = font;
        l->SetFont(f);
        l->SetValue(value);
        // A value of 0.5 or more shows as lit.
        QCOMPARE(l->ShowsLit(), value >= 0.5);
        QCOMPARE(l->CaptionLabel->palette().color(QPalette::WindowText), shown);
        QCOMPARE(l->GetFont().Color, font);
        // Switched back, the caption follows the face again.
        l->SetValue(value >= 0.5 ? 0.0 : 1.0);
        QCOMPARE(l->CaptionLabel->palette().color(QPalette::WindowText),
                 TMXled::ReadableOn(ColorFromBGR(font), ColorFromBGR(l->Face->BrushColor())));
    }

    // The boundary is inclusive at 0.5. NaN stays dark and infinity lights the lamp.
    void threshold_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("lit");
        QTest::newRow("0.49") << 0.49 << false;
        QTest::newRow("0.5") << 0.5 << true;
        QTest::newRow("1") << 1.0 << true;
        QTest::newRow("-1") << -1.0 << false;
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << true;
    }
    void threshold() {
        QFETCH(double, value);
        QFETCH(bool, lit);
        auto* l = TMXled::CreateObject();
        // Starting from the opposite state ensures the check sees a change rather than a leftover
        // state.
        l->SetValue(lit ? 0.0 : 1.0); // start from the other state
        l->SetValue(value);
        // On the main thread the face follows at once.
        QCOMPARE(l->ShowsLit(), lit);
        QCOMPARE(l->Face->BrushColor(), lit ? Green : DarkGreen);
        // Each row, including NaN and infinity, still counts as a number.
        QVERIFY(l->GetIsNumber());
    }

    // When lit, the face shows the lamp colour itself; when dark, it shows DarkenColor(lamp, 0.1).
    // Changing the lamp colour while dark recomputes the dark colour, applies it to the face at
    // once, and leaves the value at 0.
    void lampColourAppliesAtOnce() {
        auto* l = TMXled::CreateObject();
        l->SetValue(1);
        l->SetLampColor(0x000000FF);
        QCOMPARE(l->Face->BrushColor(), 0x000000FF);
        l->SetValue(0);
        QCOMPARE(l->Face->BrushColor(), DarkenColor(0x000000FF, 0.1));
        // White: each dark component is 25.
        l->SetLampColor(0x00FFFFFF);
        QCOMPARE(l->GetDarkColor(), 0x00191919);
        QCOMPARE(l->Face->BrushColor(), 0x00191919);
        QCOMPARE(l->GetValue(), 0.0);
    }

    // Setting 1 and then 2 and 5 keeps the lamp lit, so the face must not repaint. Switching to 0
    // changes the state and must cause exactly one paint. The 50 ms waits let pending paints
    // arrive before counting.
    void equalValuesDoNotRepaintTheLamp() {
        auto* l = TMXled::CreateObject();
        int paints = 0;
        TEventCount count(l->Face, QEvent::Paint, paints);
        l->SetValue(1);
        QTRY_VERIFY(paints >= 1);
        QTest::qWait(50);
        const int base = paints;
        for (double v : {1.0, 2.0, 5.0})
            l->SetValue(v);
        QTest::qWait(50);
        QCOMPARE(paints, base);
        l->SetValue(0);
        QTRY_COMPARE(paints, base + 1);
        QCOMPARE(l->Face->BrushColor(), DarkGreen);
    }

    // Neither a value reset nor a refresh tick turns off a lit lamp.
    void resetAndRefreshLeaveTheLampAlone() {
        TTerminal term;
        auto* l = TMXled::CreateObject();
        l->SetValue(1);
        term.ResetValues();
        term.TimerTick();
        QVERIFY(l->ShowsLit());
        QCOMPARE(l->Face->BrushColor(), Green);
    }

    // The name and the source are joined by "=": "Pumpe=#3", or "=#3" when only the source is
    // shown.
    void caption_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("caption");
        QTest::newRow("both") << true << true << "Pumpe=#3";
        QTest::newRow("name only") << true << false << "Pumpe";
        QTest::newRow("source only") << false << true << "=#3";
        QTest::newRow("neither") << false << false << "";
    }
    void caption() {
        QFETCH(bool, name);
        QFETCH(bool, source);
        QFETCH(QString, caption);
        auto* l = TMXled::CreateObject();
        l->SetDenom(QStringLiteral("Pumpe"));
        l->SetSource(QStringLiteral("#3"));
        l->SetShowName(name);
        l->SetShowSource(source);
        QCOMPARE(l->CaptionLabel->text(), caption);
    }

    // A frame width of 25 on a 50-pixel LED leaves the caption 50 - 2 * 25 = 0 pixels, at (25,
    // 25). ImageUpdates is zeroed first, and then six setters follow: frame width, frame colour,
    // font, lamp colour (even though it is unchanged), name and source. Six updates means one
    // edit-image update per setter.
    void frameWidthAndFont() {
        auto* l = TMXled::CreateObject();
        sheet.ImageUpdates = 0;
        l->SetFrameWidth(25);
        QCOMPARE(l->CaptionLabel->geometry(), QRect(25, 25, 0, 0));
        QCOMPARE(l->Face->PenWidth(), 25);
        l->SetFrameColor(0x00FF0000);
        QCOMPARE(l->Face->PenColor(), 0x00FF0000);
        TFontSpec f;
        f.Name = QStringLiteral("DejaVu Sans");
        f.Size = 9;
        f.Color = 0x000000FF;
        f.Bold = true;
        l->SetFont(f);
        QCOMPARE(l->GetFont(), f);
        QCOMPARE(l->CaptionLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        l->SetLampColor(Green);
        l->SetShowName(true);
        l->SetShowSource(true);
        QCOMPARE(sheet.ImageUpdates, 6);
    }

    void decisionTravelsFromTheDecodingThread() {
        TTerminal term;
        auto* l = TMXled::CreateObject();
        l->SetSource(QStringLiteral("#5"));
        UpdateChannelDependencies(term);
        // Runs the commands in order on a separate thread, holding a TDecodeGuard for each one,
        // and joins the thread. When decode returns, every value is stored but the face changes
        // are still queued for the main thread.
        auto decode = [&term](const std::vector<std::string>& Commands) {
            std::thread t([&] {
                for (const auto& c : Commands) {
                    bool forwarded = false;
                    TDecodeGuard g(term);
                    term.Decode(c, forwarded);
                }
            });
            t.join();
        };
        decode({"#5F1;"});
        // Decided, stored, but the face is only touched by the main thread ...
        QCOMPARE(l->GetValue(), 1.0);
        // Nothing has processed events yet, so the face is still dark. QTRY_COMPARE below
        // processes events until the queued change arrives.
        QCOMPARE(l->Face->BrushColor(), DarkGreen);
        // ... at once, without any refresh tick.
        QTRY_COMPARE(l->Face->BrushColor(), Green);

        // A burst: the last value wins because the colours are applied in arrival order.
        std::vector<std::string> burst;
        // The values alternate between 0.2 and 0.7 (comma decimals on the wire), and the final 0
        // must win.
        for (int i = 0; i < 2000; ++i)
            burst.push_back(i % 2 ? "#5F0,7;" : "#5F0,2;");
        burst.push_back("#5F0;");
        decode(burst);
        QTRY_COMPARE(l->Face->BrushColor(), DarkGreen);
        // Draining any remaining queued changes must not relight the lamp.
        QCoreApplication::processEvents();
        QVERIFY(!l->ShowsLit());

        // A newer decision taken on the main thread is not undone by older ones still queued.
        decode({"#5F1;", "#5F0;", "#5F1;"});
        // The last queued decision is lit, but this main-thread SetValue(0) applies at once, and
        // processing the queue afterwards must leave it dark.
        l->SetValue(0);
        QCOMPARE(l->Face->BrushColor(), DarkGreen);
        QCoreApplication::processEvents();
        QCOMPARE(l->Face->BrushColor(), DarkGreen);
    }

    void lampFollowsARealUdpReceivePort() {
        TTerminal term;
        Terminal = &term;
        auto* port = new TUDPRecv;
        port->SetIP(QStringLiteral("127.0.0.1"));
        // Port 0 lets the system choose a port. LocalPort reports the real one only after Connect.
        port->SetPort(QStringLiteral("0"));
        auto* l = TMXled::CreateObject();
        l->SetSource(QStringLiteral("#5*2"));
        UpdateChannelDependencies(term);
        QVERIFY(term.Connect());
        const quint16 p = port->LocalPort();
        QVERIFY(p != 0);
        QUdpSocket out;
        // 0.3 * 2 = 0.6 lights the lamp; the next datagram gives 0.4, which turns it dark.
        out.writeDatagram(QByteArray("#5F0,3;"), QHostAddress::LocalHost, p);
        QTRY_COMPARE(l->GetValue(), 0.6);
        QTRY_COMPARE(l->Face->BrushColor(), Green);
        out.writeDatagram(QByteArray("#5F0,2;"), QHostAddress::LocalHost, p);
        QTRY_COMPARE(l->Face->BrushColor(), DarkGreen);
        // term is local, so the ports are disconnected and deleted and Terminal is cleared before
        // it goes out of scope.
        term.Disconnect();
        TMXPort::DeleteAll();
        Terminal = nullptr;
    }

    void deletedWithDecisionsQueued() {
        TTerminal term;
        auto* l = TMXled::CreateObject();
        l->SetSource(QStringLiteral("#5"));
        UpdateChannelDependencies(term);
        std::thread t([&] {
            bool forwarded = false;
            TDecodeGuard g(term);
            term.Decode("#5F1;", forwarded);
        });
        t.join();
        // Dependents are cleared before the delete, so the terminal no longer refers to the LED.
        // Processing events afterwards must not touch it, and the delete also removes it from
        // ElementList.
        term.ClearDependents();
        delete l;
        QCoreApplication::processEvents(); // the queued decision went with the LED
        QCOMPARE(ElementList.Count(), 0);
    }

    void settingsDefaultsRoundTripAndClone() {
        auto* l = TMXled::CreateObject();
        const QString path = dir.filePath("led.mdrx");
        QStringList lines = SaveToFile(*l, *TMXled::Set, path);
        // The 11 lines are the class header, seven keys, the font line, frame colour and frame
        // width.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.mid(0, 8),
                 (QStringList{"MXLED", "denom \"\"", "source \"\"", "showDenom false",
                              "showSource false", "position x=0 y=0", "size x=50 y=50",
                              "ledColor $0007F113"}));
        QVERIFY(lines[8].startsWith("font name="));
        QVERIFY(lines[8].contains("color=$00808080"));
        QCOMPARE(lines.mid(9), (QStringList{"frameColor $00C0C0C0", "framewidth 6"}));

        l->SetDenom(QStringLiteral("Pumpe"));
        l->SetSource(QStringLiteral("#3"));
        l->SetShowName(true);
        l->SetShowSource(true);
        l->SetLeft(12);
        l->SetTop(34);
        l->SetWidth(70);
        l->SetHeight(60);
        l->SetLampColor(0x000000FF);
        TFontSpec f = l->GetFont();
        f.Size = 8;
        f.Italic = true;
        l->SetFont(f);
        l->SetFrameColor(0x00102030);
        l->SetFrameWidth(4);
        // The file is written again with every setting changed. The loaded LED must match each
        // key, rebuild the caption and show the dark shade of the loaded lamp colour.
        SaveToFile(*l, *TMXled::Set, path);
        auto* loaded = dynamic_cast<TMXled*>(LoadFromFile(path));
        QVERIFY(loaded);
        QCOMPARE(KeyTexts(*TMXled::Set, *loaded), KeyTexts(*TMXled::Set, *l));
        QCOMPARE(loaded->CaptionLabel->text(), QStringLiteral("Pumpe=#3"));
        QCOMPARE(loaded->Face->BrushColor(), DarkenColor(0x000000FF, 0.1));

        // The original is lit before cloning, so the check below shows the clone starts dark.
        l->SetValue(1);
        auto* c = dynamic_cast<TMXled*>(l->Clone());
        QVERIFY(c);
        QCOMPARE(c->pos(), QPoint(0, 0));
        QCOMPARE(KeyTexts(*TMXled::Set, *c, {"position"}),
                 KeyTexts(*TMXled::Set, *l, {"position"}));
        QVERIFY(!c->ShowsLit()); // the value is not copied
    }

    void addButtonAndPage() {
        // AddNew creates the LED together with its edit image and at least one image update. Its
        // property page is number 9, matching ElementType.
        auto* l = TMXled::AddNew();
        QVERIFY(l->EditImage);
        QVERIFY(sheet.ImageUpdates >= 1);
        TEEListing* page = PropertyPage(9);
        QVERIFY(page);
        QCOMPARE(PageRows(page), (QStringList{"title LED-Anzeige",
                                              "line",
                                              "textshow Name|Zeigen",
                                              "input Eingang|Zeigen",
                                              "line",
                                              "intpair Position|X =|Y =",
                                              "intpair Abmaße|Breite|Höhe",
                                              "line",
                                              "color Leuchtfarbe",
                                              "line",
                                              "font Schriftart",
                                              "color Rahmenfarbe",
                                              "int Rahmenbreite",
                                              "line",
                                              "textshow Untergrenze|Aktiv",
                                              "textshow Obergrenze|Aktiv",
                                              "real Hysterese",
                                              "line",
                                              "description 120",
                                              "line"}));
        QCOMPARE(DescriptionLines(page),
                 QStringList{"Einzelne LED. Leuchtet bei Eingangswerten größer 0,5 und ist sonst "
                             "dunkel. Beispiel bei Eingang #5: #5F1; bringt LED zum Leuchten, "
                             "#5F0; schaltet LED aus. Anzeige wird direkt übernommen und sollte "
                             "daher nicht übertrieben oft aktualisiert werden."});
        ShowPage(l);
        // Entries[8] is taken as the lamp colour entry, the ninth row listed above ("color
        // Leuchtfarbe").
        auto* lamp = static_cast<TEEEFarbe*>(page->Entries[8]);
        QCOMPARE(lamp->Edit->text(), QStringLiteral("$0007F113"));
        lamp->Edit->setText(QStringLiteral("$000000FF"));
        // Return commits the edit. Because the value is 0, the face takes the dark shade of the
        // new colour.
        QTest::keyClick(lamp->Edit, Qt::Key_Return);
        QCOMPARE(l->GetLampColor(), 0x000000FF);
        QCOMPARE(l->Face->BrushColor(), DarkenColor(0x000000FF, 0.1));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order.
QTEST_MAIN(TstLed)
#include "tst_led.moc"
