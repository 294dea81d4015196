// The push button: the exact datagrams of a click and of a press/release pair through a real
// UDP send port on 127.0.0.1, what keeps it from sending, the flash, caption rules, layout, its
// settings set, clone and property page.
#include "support/InstrumentTestSupport.h"

#include "formula/UInterpreter.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXStringSend.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

using namespace support;

// Fixtures shared by every test: the sheet is created once in initTestCase and destroyed in
// cleanupTestCase, while init and cleanup restart the UDP catcher around each test, so each test
// sees only the datagrams it caused.
class TstButton : public QObject {
    Q_OBJECT

    TSheet sheet;
    TUdpCatcher udp;
    // Holds the settings files the save and load tests write; initTestCase checks that it is valid
    // before any test uses it.
    QTemporaryDir dir;

    // Sets the output through SetSource rather than by assigning Source, then updates the channel
    // dependencies of the catcher's terminal, so the button's output is known before it is
    // clicked.
    TMXButton* NewButton(const char* Output) {
        auto* b = TMXButton::CreateObject();
        b->SetSource(QString::fromLatin1(Output));
        UpdateChannelDependencies(*udp.Term);
        return b;
    }
    // Counts the TAnim children alive right now; flashRunsAlongTheTop shows they disappear once
    // the flash has run, so counts are taken straight after a trigger.
    static int Flashes(QWidget* W) { return int(W->findChildren<TAnim*>().size()); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        TMXButton::EEInit();
        TMXButton::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() {
        sheet.Init();
        QVERIFY(udp.Start());
    }
    void cleanup() {
        // Stops the catcher before cleaning the sheet, the reverse of the order in init.
        udp.Stop();
        sheet.Cleanup();
    }

    void newButtonDefaults() {
        auto* b = TMXButton::CreateObject();
        // Element type 8 is also the number PropertyPage(8) is asked for in addButtonAndPage.
        QCOMPARE(b->ElementType, 8);
        QCOMPARE(b->InputKind, int(ikOutput));
        QCOMPARE(b->MXFileLoadSet, TMXButton::Set);
        QVERIFY(!b->Refreshed && !b->Streaming && !b->EditOnly);
        QVERIFY(b->EditImage);
        QCOMPARE(b->geometry(), QRect(0, 0, 100, 50));
        QCOMPARE(b->PushButton->text(), QStringLiteral("Start"));
        // The push button overlaps the inner pixel of the frame on each side.
        QCOMPARE(b->PushButton->geometry(), QRect(5, 5, 90, 40));
        QCOMPARE(b->FrameShape->BrushColor(), 0x00707070);
        QCOMPARE(b->FrameShape->PenColor(), 0x00C0C0C0);
        QCOMPARE(b->FrameShape->PenWidth(), 6);
        QVERIFY(!b->GetDoubleNotify());
    }

    void clickSendsOne() {
        auto* b = NewButton("#12");
        // The terminal must be connected before anything is sent; the "disconnected" row of
        // nothingLeavesWhen clicks without this and expects no datagram.
        QVERIFY(Terminal->Connect());
        QTest::mouseClick(b->PushButton, Qt::LeftButton);
        // The datagram is the output, then F, the value 1 and a semicolon; the second check
        // expecting a single entry again shows that Received returns only the datagrams that
        // arrived since the previous call.
        QCOMPARE(udp.Received(), QStringList{"#12F1;"});
        QCOMPARE(Flashes(b), 1);
        // The keyboard's click is a click too.
        b->PushButton->setFocus();
        QTest::keyClick(b->PushButton, Qt::Key_Space);
        QCOMPARE(udp.Received(), QStringList{"#12F1;"});
        // A right click is no click.
        QTest::mouseClick(b->PushButton, Qt::RightButton);
        QCOMPARE(udp.Received(100), QStringList());
    }

    void onOffSignalSendsPressAndRelease_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    // With double notify on, press and release each send, for all three mouse buttons, whereas a
    // plain right click sends nothing.
    void onOffSignalSendsPressAndRelease() {
        QFETCH(Qt::MouseButton, button);
        auto* b = NewButton("#12");
        b->SetDoubleNotify(true);
        QVERIFY(Terminal->Connect());
        QTest::mousePress(b->PushButton, button);
        QCOMPARE(udp.Received(), QStringList{"#12F1;"});
        QTest::mouseRelease(b->PushButton, button);
        // The release sends 0; the click that follows it sends nothing.
        QCOMPARE(udp.Received(), QStringList{"#12F0;"});
        // One flash for the press and one for the release; the click after the release adds none.
        QCOMPARE(Flashes(b), 2);
    }

    void doubleClickKeepsPairsBalanced() {
        // A platform reports a double click as press, release, double click, release.
        auto* b = NewButton("#3");
        b->SetDoubleNotify(true);
        QVERIFY(Terminal->Connect());
        QPushButton* w = b->PushButton;
        const QPoint at = w->rect().center();
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        // Sent straight to the widget so that it falls between the two releases in the order given
        // in the comment above.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), w->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &dbl);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        // Four datagrams alternating 1 and 0: the double click counts as a press, so each 1 is
        // matched by a 0.
        QCOMPARE(udp.Received(), (QStringList{"#3F1;", "#3F0;", "#3F1;", "#3F0;"}));
    }

    // Each row breaks one condition for sending: a connected terminal, a # channel in the output,
    // an output that lexes, and a non-empty output.
    void nothingLeavesWhen_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("connect");
        QTest::newRow("disconnected") << "#12" << false;
        QTest::newRow("no channel in the output") << "12" << true;
        QTest::newRow("output that does not lex") << "#12$" << true;
        QTest::newRow("no output") << "" << true;
    }
    void nothingLeavesWhen() {
        QFETCH(QString, output);
        QFETCH(bool, connect);
        auto* b = NewButton(output.toLatin1().constData());
        if (connect) QVERIFY(Terminal->Connect());
        QTest::mouseClick(b->PushButton, Qt::LeftButton);
        // Turning on double notify between the two clicks runs both the click path and the
        // press/release path in the same row.
        b->SetDoubleNotify(true);
        QTest::mouseClick(b->PushButton, Qt::LeftButton);
        QCOMPARE(udp.Received(100), QStringList());
        // The flash still plays on every trigger: one click, then a press and a release.
        QCOMPARE(Flashes(b), 3);
    }

    void flashRunsAlongTheTop() {
        auto* b = NewButton("#12");
        b->SetWidth(200);
        // ButtonClick is called directly, with no connected terminal, because only the flash is
        // being checked.
        b->ButtonClick();
        const auto flashes = b->findChildren<TAnim*>();
        QCOMPARE(flashes.size(), 1);
        // For a width of 200, 200 / 3 = 66 in integer division gives both the bar's width and its
        // left edge, placing the bar in the middle third of the top when it is checked.
        QCOMPARE(flashes[0]->Bar->geometry(), QRect(66, 0, 66, 6));
        // Waits until the flash has finished and removed itself.
        QTRY_COMPARE(Flashes(b), 0);
    }

    void caption_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("caption");
        QTest::newRow("both") << true << true << "Pumpe =#3";
        QTest::newRow("name only") << true << false << "Pumpe";
        QTest::newRow("output only") << false << true << "=#3";
        QTest::newRow("neither") << false << false << "";
    }
    void caption() {
        QFETCH(bool, name);
        QFETCH(bool, source);
        QFETCH(QString, caption);
        auto* b = TMXButton::CreateObject();
        // Storing the output directly (as the sample dashboard does) keeps "Start".
        b->Source = "#3";
        QCOMPARE(b->PushButton->text(), QStringLiteral("Start"));
        b->SetDenom(QStringLiteral("Pumpe"));
        b->SetShowDenom(name);
        b->SetShowSource(source);
        // The caption is the name, a space, then "=" and the output, or whichever of the two is
        // shown, or empty.
        QCOMPARE(b->PushButton->text(), caption);
    }

    void ampersandIsShownAsItStands() {
        auto* b = TMXButton::CreateObject();
        b->SetDenom(QStringLiteral("Ein & Aus"));
        b->SetShowDenom(true);
        // The ampersand is doubled so that QPushButton shows it literally instead of treating it
        // as a shortcut marker.
        QCOMPARE(b->PushButton->text(), QStringLiteral("Ein && Aus"));
    }

    void layoutAndSetters() {
        auto* b = TMXButton::CreateObject();
        // Reset so that the count below covers only the six setters that follow: frame width,
        // frame colour, font, double notify, show name and show source.
        sheet.ImageUpdates = 0;
        b->SetFrameWidth(10);
        // Frame width 10 gives an inset of 9: 100 - 18 = 82 wide and 50 - 18 = 32 high.
        QCOMPARE(b->PushButton->geometry(), QRect(9, 9, 82, 32));
        QCOMPARE(b->FrameShape->PenWidth(), 10);
        b->SetFrameColor(0x00FF00FF);
        QCOMPARE(b->FrameShape->PenColor(), 0x00FF00FF);
        TFontSpec f = b->GetFont();
        f.Name = QStringLiteral("DejaVu Sans");
        f.Size = 16;
        f.Color = 0x000000FF;
        f.Bold = true;
        b->SetFont(f);
        QCOMPARE(b->GetFont(), f);
        // The colour 0x000000FF comes out as QColor(255, 0, 0), so red is held in the low byte.
        QCOMPARE(b->PushButton->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        b->SetDoubleNotify(true);
        b->SetShowDenom(true);
        b->SetShowSource(true);
        QCOMPARE(sheet.ImageUpdates, 6);
        b->SetWidth(150);
        b->SetHeight(80);
        // The inset of 9 still applies after a resize: 150 - 18 = 132 and 80 - 18 = 62.
        QCOMPARE(b->PushButton->geometry(), QRect(9, 9, 132, 62));
    }

    void settingsDefaultsRoundTripAndClone() {
        auto* b = TMXButton::CreateObject();
        const QString path = dir.filePath("b.mdrx");
        QStringList lines = SaveToFile(*b, *TMXButton::Set, path);
        // Eleven lines: the type header, seven keys, the font line, which is checked only by its
        // prefix, then frame colour and frame width.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.mid(0, 8),
                 (QStringList{"MXBUTTON", "denom \"\"", "source \"\"", "showDenom false",
                              "showSource false", "position x=0 y=0", "size x=100 y=50",
                              "doubleNotify false"}));
        QVERIFY(lines[8].startsWith("font name="));
        QCOMPARE(lines.mid(9), (QStringList{"frameColor $00C0C0C0", "framewidth 6"}));

        b->SetDenom(QStringLiteral("Pumpe"));
        b->SetSource(QStringLiteral("#13"));
        b->SetShowDenom(true);
        b->SetShowSource(true);
        b->SetLeft(50);
        b->SetTop(110);
        b->SetHeight(80);
        b->SetDoubleNotify(true);
        TFontSpec f = b->GetFont();
        f.Size = 11;
        f.Underline = true;
        b->SetFont(f);
        b->SetFrameColor(0x00AABBCC);
        b->SetFrameWidth(4);
        SaveToFile(*b, *TMXButton::Set, path);
        auto* l = dynamic_cast<TMXButton*>(LoadFromFile(path));
        QVERIFY(l);
        // Every key of the settings set must read back exactly as it was saved, including the
        // changed font and frame.
        QCOMPARE(KeyTexts(*TMXButton::Set, *l), KeyTexts(*TMXButton::Set, *b));
        QCOMPARE(l->PushButton->text(), QStringLiteral("Pumpe =#13"));

        auto* c = dynamic_cast<TMXButton*>(b->Clone());
        QVERIFY(c);
        // The clone starts at the origin even though the source sits at (50, 110), so position is
        // the only key left out of the comparison.
        QCOMPARE(c->pos(), QPoint(0, 0));
        QCOMPARE(KeyTexts(*TMXButton::Set, *c, {"position"}),
                 KeyTexts(*TMXButton::Set, *b, {"position"}));
        QCOMPARE(c->PushButton->text(), QStringLiteral("Pumpe =#13"));
    }

    void loadingWithoutCaptionFlagsClearsStart() {
        // Loading sets the name, which rebuilds the caption: "Start" does not survive a load.
        auto* b = TMXButton::CreateObject();
        const QString path = dir.filePath("start.mdrx");
        SaveToFile(*b, *TMXButton::Set, path);
        auto* l = dynamic_cast<TMXButton*>(LoadFromFile(path));
        QVERIFY(l);
        QCOMPARE(l->PushButton->text(), QString());
    }

    void addButtonAndPage() {
        auto* b = TMXButton::AddNew();
        QVERIFY(b->EditImage);
        QVERIFY(sheet.ImageUpdates >= 1);
        // Entries are counted from the title, so index 8 is the "Ein-Aus-Signal" check row used
        // below.
        TEEListing* page = PropertyPage(8);
        QVERIFY(page);
        QCOMPARE(PageRows(page),
                 (QStringList{
                     "title Taster", "line", "textshow Name|Zeigen", "output Signalausgang|Zeigen",
                     "line", "intpair Position|X =|Y =", "intpair Abmaße|Breite|Höhe", "line",
                     "check Ein-Aus-Signal|Aktiv", "line", "font Schriftart", "color Rahmenfarbe",
                     "int Rahmenbreite", "line", "description 140", "line"}));
        QCOMPARE(DescriptionLines(page),
                 (QStringList{"Sendet beim Drücken des Tasters den Wert 1 als Zahlenwert (\"F\"). "
                              "Im Modus \"Ein-Aus-Signal\" wird beim Durchdrücken des Tasters "
                              "der Wert 1 und beim Loslassen der Wert 0 gesendet.",
                              "Bsp: Mit Ausgang \"#5\" erzeugt ein Drücken den Befehl "
                              "\"#5F1;\""}));
        // The page is shown for this button before its check box is clicked, so the click toggles
        // double notify on b itself.
        ShowPage(b);
        auto* mode = static_cast<TEEEAuswahlFeld*>(page->Entries[8]);
        QTest::mouseClick(mode->Check, Qt::LeftButton, {}, QPoint(7, 10));
        QVERIFY(b->GetDoubleNotify());
    }
};

QTEST_MAIN(TstButton)
#include "tst_button.moc"
