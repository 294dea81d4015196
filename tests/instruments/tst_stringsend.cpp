// The string sender: the exact datagrams it sends through a real UDP send port on 127.0.0.1,
// Enter in the field, what keeps it from sending, the flash, caption and layout, its settings
// set (with the field's text), clone and property page.
#include "support/InstrumentTestSupport.h"

#include "formula/UInterpreter.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXStringSend.h"

#include <QPushButton>

using namespace support;

// Each slot creates its senders on the shared sheet; init starts the UDP catcher before each slot
// and cleanup stops it before the sheet is cleaned up.
class TstStringSend : public QObject {
    Q_OBJECT

    TSheet sheet;
    TUdpCatcher udp;
    QTemporaryDir dir;

    // A sender with output Output, bound as a dependency rebuild binds it.
    TMXStringSend* NewSender(const char* Output) {
        // The source is set before UpdateChannelDependencies runs, so the rebuild sees the new
        // output.
        auto* s = TMXStringSend::CreateObject();
        s->SetSource(QString::fromLatin1(Output));
        UpdateChannelDependencies(*udp.Term);
        return s;
    }
    // Each send attempt adds one TAnim child, which goes away when its flash ends (see
    // flashRunsAlongTheTopAndEnds), so this counts the flashes still running.
    static int Flashes(QWidget* W) { return int(W->findChildren<TAnim*>().size()); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        TMXStringSend::EEInit();
        // Both registrations run once before any slot; addButtonAndPage looks up page 6 and the
        // settings test loads a file back.
        TMXStringSend::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() {
        sheet.Init();
        // If the catcher fails to start, the slot stops here before any sender sends.
        QVERIFY(udp.Start());
    }
    void cleanup() {
        udp.Stop();
        sheet.Cleanup();
    }

    void newSenderDefaults() {
        auto* s = TMXStringSend::CreateObject();
        QCOMPARE(s->ElementType, 6);
        QCOMPARE(s->InputKind, int(ikOutput));
        QCOMPARE(s->MXFileLoadSet, TMXStringSend::Set);
        // Unlike the text display, a sender is not refreshed by ticks.
        QVERIFY(!s->Refreshed && !s->Streaming && !s->EditOnly);
        QVERIFY(s->EditImage);
        QCOMPARE(s->geometry(), QRect(0, 0, 200, 50));
        QCOMPARE(s->TextField->text(), QString());
        QVERIFY(!s->TextField->hasFrame());
        QVERIFY(s->CaptionLabel->isHidden());
        // The hidden caption takes no height, so the plate starts right at the frame.
        QCOMPARE(s->CaptionHeight, 0);
        QCOMPARE(s->FrameShape->BrushColor(), 0x00FFFFFF);
        QCOMPARE(s->FrameShape->PenColor(), 0x00C0C0C0);
        QCOMPARE(s->Plate->BrushColor(), 0x00707070);
        QCOMPARE(s->Plate->PenColor(), 0x00707070);
        // Plate inside the frame; the field left of a square button of plate height + 2.
        QCOMPARE(s->Plate->geometry(), QRect(6, 6, 188, 38));
        // The field sits one pixel inside the plate: 7 = 6 + 1 and 36 = 38 - 2 high. At 149 wide
        // it reaches x 156, just under the button's left edge at 155.
        QCOMPARE(s->TextField->geometry(), QRect(7, 7, 149, 36));
        // The button side is the plate height + 2 = 40; x = 6 + 188 - 38 - 1 = 155 and y = 5 make
        // it stick out one pixel past the plate's top, bottom and right edge (195 against 194).
        QCOMPARE(s->SendButton->geometry(), QRect(155, 5, 40, 40));
        // The glyph is the button side less 4 (40 - 4 = 36), resampled from the 120 by 120 source
        // picture.
        QCOMPARE(s->GlyphBitmap.size(), QSize(36, 36));
        QCOMPARE(s->SendButton->iconSize(), QSize(36, 36));
        QCOMPARE(s->SendPicture.size(), QSize(120, 120));
    }

    // One datagram holds the output, "S", the text and ";", so "#5" and "Test12" give
    // "#5STest12;". The field keeps its text and one flash starts.
    void sendButtonSendsTheExactCommand() {
        auto* s = NewSender("#5");
        s->SetEditText(QStringLiteral("Test12"));
        // Without a connection nothing leaves (see the "disconnected" row below).
        QVERIFY(Terminal->Connect());
        QTest::mouseClick(s->SendButton, Qt::LeftButton);
        QCOMPARE(udp.Received(), QStringList{"#5STest12;"});
        QCOMPARE(s->TextField->text(), QStringLiteral("Test12"));
        QCOMPARE(Flashes(s), 1);
    }

    // Return and keypad Enter each send once and each flash once, and the field still holds
    // "Test12" afterwards.
    void enterSendsAndIsSwallowed() {
        auto* s = NewSender("#5");
        QVERIFY(Terminal->Connect());
        s->TextField->setFocus();
        QTest::keyClicks(s->TextField, QStringLiteral("Test12"));
        QTest::keyClick(s->TextField, Qt::Key_Return);
        QTest::keyClick(s->TextField, Qt::Key_Enter); // the keypad's Enter too
        QCOMPARE(udp.Received(), (QStringList{"#5STest12;", "#5STest12;"}));
        QCOMPARE(s->TextField->text(), QStringLiteral("Test12"));
        QCOMPARE(Flashes(s), 2);
    }

    void textIsSentUnchanged_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks") << "#5"
                                << " x "
                                << "#5S x ;";
        QTest::newRow("channel 999") << "#999"
                                     << "z"
                                     << "#999Sz;";
        // The umlaut row expects "Größe" to come back unchanged in the received datagram.
        QTest::newRow("umlaut as UTF-8") << "#5"
                                         << "Größe"
                                         << "#5SGröße;";
    }
    void textIsSentUnchanged() {
        QFETCH(QString, output);
        QFETCH(QString, text);
        QFETCH(QString, sent);
        // NewSender takes a C string, so the output goes through Latin-1; every output in these
        // rows is ASCII.
        auto* s = NewSender(output.toLatin1().constData());
        s->SetEditText(text);
        QVERIFY(Terminal->Connect());
        // Sends directly, without a click or key press.
        s->SendText();
        QCOMPARE(udp.Received(), QStringList{sent});
    }

    // Each row blocks sending for a single reason; the connection is made in every row except
    // "disconnected".
    void nothingLeavesWhen_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("connect");
        QTest::newRow("disconnected") << "#5"
                                      << "Test12" << false;
        QTest::newRow("empty field") << "#5"
                                     << "" << true;
        QTest::newRow("no channel in the output") << "5"
                                                  << "Test12" << true;
        QTest::newRow("output that does not lex") << "#5$"
                                                  << "Test12" << true;
        QTest::newRow("no output") << ""
                                   << "Test12" << true;
        QTest::newRow("two channels") << "#12+#3"
                                      << "Test12" << true;
    }
    void nothingLeavesWhen() {
        QFETCH(QString, output);
        QFETCH(QString, text);
        QFETCH(bool, connect);
        auto* s = NewSender(output.toLatin1().constData());
        s->SetEditText(text);
        if (connect) QVERIFY(Terminal->Connect());
        // Two attempts per row, by button and by Return, so two flashes are expected even though
        // nothing is sent.
        QTest::mouseClick(s->SendButton, Qt::LeftButton);
        QTest::keyClick(s->TextField, Qt::Key_Return);
        QCOMPARE(udp.Received(100), QStringList());
        // The flash plays on every attempt.
        QCOMPARE(Flashes(s), 2);
    }

    // A ";" would end the command and start another; a command over 255 characters is dropped
    // by every receiver. Such a text is marked and never leaves, whether by button or Enter.
    void textTheProtocolCannotCarry_data() {
        // The refusal shows as soon as the text is set, through the tooltip and the field colour,
        // before any send attempt.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("second command")
            << "#5"
            << "an;#20F1"
            << QString::fromUtf8("Text enthält „;“: das Zeichen beendet "
                                 "den Befehl, es wird nichts gesendet");
        // With output "#5", 252 characters make 3 + 252 + 1 = 256, one over the limit of 255.
        QTest::newRow("256 characters")
            << "#5" << QString(252, 'x')
            << QString::fromUtf8(
                   "Text zu lang: der Befehl hätte 256 Zeichen, höchstens 255 sind möglich");
        // 250 ASCII characters plus "ä", two bytes in UTF-8, make 252 bytes and again a 256-byte
        // command, although the field holds only 251 characters.
        QTest::newRow("counted in bytes")
            << "#5" << QString(250, 'x') + QString::fromUtf8("ä")
            << QString::fromUtf8(
                   "Text zu lang: der Befehl hätte 256 Zeichen, höchstens 255 sind möglich");
        // A four-character output makes "#123S" + 250 + ";" = 5 + 250 + 1 = 256.
        QTest::newRow("longer channel")
            << "#123" << QString(250, 'x')
            << QString::fromUtf8(
                   "Text zu lang: der Befehl hätte 256 Zeichen, höchstens 255 sind möglich");
    }
    void textTheProtocolCannotCarry() {
        QFETCH(QString, output);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        auto* s = NewSender(output.toLatin1().constData());
        s->SetEditText(text);
        QCOMPARE(s->TextField->toolTip(), tip);
        QCOMPARE(s->TextField->palette().color(QPalette::Base), InvalidEditColor());
        QVERIFY(Terminal->Connect());
        QTest::mouseClick(s->SendButton, Qt::LeftButton);
        QTest::keyClick(s->TextField, Qt::Key_Return);
        QCOMPARE(udp.Received(100), QStringList());
        // The attempts still flash, in red.
        const auto flashes = s->findChildren<TAnim*>();
        QCOMPARE(flashes.size(), 2);
        // Refused attempts show TAnim::RefusedColor on the flash bar.
        for (TAnim* a : flashes)
            QCOMPARE(a->Bar->palette().color(QPalette::Window), TAnim::RefusedColor());
        // Corrected, the field is plain again and the text goes out.
        s->TextField->setText(text.left(2));
        // Cut to two characters, the text fits again: the tip clears and the field colour goes
        // back to the edit background setting, converted from BGR.
        QCOMPARE(s->TextField->toolTip(), QString());
        QCOMPARE(s->TextField->palette().color(QPalette::Base),
                 ColorFromBGR(s->GetEditBackColor()));
        s->SendText();
        QCOMPARE(udp.Received(), QStringList{output + "S" + text.left(2) + ";"});
    }

    // With "#5", 251 characters make exactly 255: 3 + 251 + 1.
    void longestTextThatFits() {
        auto* s = NewSender("#5");
        const QString text(251, 'y');
        s->SetEditText(text);
        QCOMPARE(s->TextField->toolTip(), QString());
        QVERIFY(Terminal->Connect());
        s->SendText();
        const QStringList got = udp.Received();
        QCOMPARE(got, QStringList{"#5S" + text + ";"});
        QCOMPARE(got[0].size(), 255);
        // A longer output channel leaves less room for the text.
        s->SetSource(QStringLiteral("#555"));
        // "#555" adds two characters, so the command would be 257. The tip comes back without a
        // new SetEditText, so the length is rechecked when the source changes.
        QVERIFY(!s->TextField->toolTip().isEmpty());
    }

    void flashRunsAlongTheTopAndEnds() {
        auto* s = NewSender("#5");
        // No connection is made, yet the attempt still starts a flash.
        s->SendText();
        auto flashes = s->findChildren<TAnim*>();
        QCOMPARE(flashes.size(), 1);
        QCOMPARE(flashes[0]->Bar->geometry(), QRect(66, 0, 66, 6));
        // Polls until the flash child is gone, so the flash ends on its own.
        QTRY_COMPARE(Flashes(s), 0);
    }

    // The caption joins the name plus a space with "=> " and the output; with only the name shown,
    // the trailing space stays.
    void caption_data() {
        QTest::addColumn<bool>("name");
        QTest::addColumn<bool>("source");
        QTest::addColumn<QString>("caption");
        QTest::newRow("both") << true << true << "Motor => #5";
        QTest::newRow("name only") << true << false << "Motor ";
        QTest::newRow("output only") << false << true << "=> #5";
    }
    void caption() {
        QFETCH(bool, name);
        QFETCH(bool, source);
        QFETCH(QString, caption);
        auto* s = NewSender("#5");
        // A height of 70 leaves room for the caption above the plate.
        s->SetHeight(70);
        s->SetDenom(QStringLiteral("Motor"));
        s->SetShowName(name);
        s->SetShowSource(source);
        QCOMPARE(s->CaptionLabel->text(), caption);
        QVERIFY(!s->CaptionLabel->isHidden());
        // The caption height comes from the caption font's text height, so the expected geometry
        // is computed from it.
        const int h = TextHeightOf(s->CaptionLabel->font());
        QCOMPARE(s->CaptionHeight, h);
        // The caption is inset 12 from the left and 9 from the top, and is 200 - 12 - 6 = 182
        // wide.
        QCOMPARE(s->CaptionLabel->geometry(), QRect(12, 9, 182, h));
        // The plate top is the frame 6 + the caption height + a 5-pixel gap, and the plate fills
        // down to 6 above the bottom.
        const int top = 6 + h + 5;
        QCOMPARE(s->Plate->geometry(), QRect(6, top, 188, 70 - top - 6));
        // The button keeps its one-pixel overhang above the plate top.
        QCOMPARE(s->SendButton->y(), top - 1);
        // Both off: the caption goes and the plate moves up to the frame.
        s->SetShowName(false);
        s->SetShowSource(false);
        QVERIFY(s->CaptionLabel->isHidden());
        // With no caption the plate is 70 - 2·6 = 58 high again.
        QCOMPARE(s->Plate->geometry(), QRect(6, 6, 188, 58));
    }

    // The button side follows the plate height: 80 high gives a plate of 68, a button of 70 at x =
    // 6 + 288 - 68 - 1 = 225, and a glyph of 66.
    void resizingKeepsTheButtonSquare() {
        auto* s = NewSender("#5");
        s->SetWidth(300);
        s->SetHeight(80);
        QCOMPARE(s->Plate->geometry(), QRect(6, 6, 288, 68));
        QCOMPARE(s->SendButton->geometry(), QRect(6 + 288 - 68 - 1, 5, 70, 70));
        QCOMPARE(s->GlyphBitmap.size(), QSize(66, 66));
        // The picture's background is see-through on the button.
        const QImage glyph = s->SendButton->icon().pixmap(QSize(66, 66)).toImage();
        // The icon's pixel at (1, 1) is fully transparent.
        QCOMPARE(glyph.pixelColor(1, 1).alpha(), 0);
        s->SetFrameWidth(10);
        // Frame width 10 shrinks the plate to 280 by 60, and the field follows to x 11.
        QCOMPARE(s->Plate->geometry(), QRect(10, 10, 280, 60));
        QCOMPARE(s->TextField->x(), 11);
        QCOMPARE(s->FrameShape->PenWidth(), 10);
        // Height 20 with frame 10 leaves 20 - 2·10 = 0 for the plate, so the button side is 2 and
        // the glyph side 2 - 4 would be negative: no bitmap is made.
        s->SetHeight(20); // a plate of no height leaves a button too small for a picture
        QVERIFY(s->GlyphBitmap.isNull());
        // The largest sender keeps a picture of bounded size, shown centred on its button.
        s->SetWidth(4000);
        // The button grows past 3000, but both the glyph and the icon size stop at 1024.
        s->SetHeight(4000);
        QVERIFY(s->SendButton->width() > 3000);
        QCOMPARE(s->GlyphBitmap.size(), QSize(1024, 1024));
        QCOMPARE(s->SendButton->iconSize(), QSize(1024, 1024));
    }

    // Senders of different sizes laid out in turn each get the picture resampled to their own
    // button, whatever was drawn for the other in between.
    void sendersOfTwoSizesKeepTheirOwnPicture() {
        // With the same frame width 7, heights 50 and 80 give button sides 50 - 14 + 2 = 38 and 80
        // - 14 + 2 = 68.
        auto* a = NewSender("#5");
        auto* b = NewSender("#6");
        b->SetHeight(80);
        a->SetFrameWidth(7);
        b->SetFrameWidth(7);
        for (auto* s : {a, b}) {
            // The expected glyph is resampled afresh from SendPicture at the button side less 4,
            // and must equal the one each sender holds.
            const int side = s->SendButton->width() - 4;
            QImage fresh(side, side, QImage::Format_RGB32);
            ResampleBitmap(s->SendPicture, fresh);
            QCOMPARE(s->GlyphBitmap, fresh);
            QCOMPARE(s->SendButton->iconSize(), QSize(side, side));
        }
        // Confirms the two sizes differ, so each sender is matched against its own size.
        QVERIFY(a->GlyphBitmap.size() != b->GlyphBitmap.size());
    }

    void colourAndFontSetters() {
        auto* s = NewSender("#5");
        // Counting starts here; each of the four setters below must add exactly one image update.
        sheet.ImageUpdates = 0;
        s->SetBackgroundColor(0x00EEEEEE);
        s->SetEditBackColor(0x0000FFFF);
        s->SetFrameColor(0x00010203);
        TFontSpec f = s->GetFont();
        f.Name = QStringLiteral("DejaVu Sans");
        f.Size = 14;
        f.Color = 0x00FF0000;
        f.Bold = true;
        s->SetFont(f);
        QCOMPARE(sheet.ImageUpdates, 4);
        QCOMPARE(s->GetFont(), f);
        // Edit background 0x0000FFFF in BGR is red plus green, giving yellow (255, 255, 0); font
        // colour 0x00FF0000 has blue in its high byte, giving (0, 0, 255).
        QCOMPARE(s->TextField->palette().color(QPalette::Base), QColor(255, 255, 0));
        QCOMPARE(s->TextField->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(s->FrameShape->BrushColor(), 0x00EEEEEE);
        QCOMPARE(s->FrameShape->PenColor(), 0x00010203);
    }

    void settingsWithTheFieldTextAndClone() {
        auto* s = TMXStringSend::CreateObject();
        const QString path = dir.filePath("s.mdrx");
        QStringList lines = SaveToFile(*s, *TMXStringSend::Set, path);
        // Thirteen lines; unlike the text display's file, the last one holds the field's text.
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"MXSTRINGSEND", "denom \"\"", "source \"\"", "showName false",
                              "showSource false", "position x=0 y=0", "size x=200 y=50"}));
        QVERIFY(lines[7].startsWith("font name="));
        QCOMPARE(lines.mid(8),
                 (QStringList{"bckGndColor $00FFFFFF", "editBackColor $00FFFFFF",
                              "frameColor $00C0C0C0", "framewidth 6", "edittext \"\""}));

        s->SetDenom(QStringLiteral("Motor"));
        s->SetSource(QStringLiteral("#9"));
        s->SetShowName(true);
        s->SetShowSource(true);
        s->SetLeft(270);
        s->SetTop(5);
        s->SetWidth(130);
        s->SetHeight(60);
        TFontSpec f = s->GetFont();
        f.Size = 10;
        f.Italic = true;
        s->SetFont(f);
        s->SetBackgroundColor(0x00DDEEFF);
        s->SetEditBackColor(0x00CCCCCC);
        s->SetFrameColor(0x00505050);
        s->SetFrameWidth(3);
        s->SetEditText(QStringLiteral("Start 1"));
        lines = SaveToFile(*s, *TMXStringSend::Set, path);
        // The field text is saved last, in quotes.
        QCOMPARE(lines.last(), QStringLiteral("edittext \"Start 1\""));
        auto* l = dynamic_cast<TMXStringSend*>(LoadFromFile(path));
        QVERIFY(l);
        QCOMPARE(KeyTexts(*TMXStringSend::Set, *l), KeyTexts(*TMXStringSend::Set, *s));
        // Loading restores the field text and rebuilds the caption from the name and the output.
        QCOMPARE(l->TextField->text(), QStringLiteral("Start 1"));
        QCOMPARE(l->CaptionLabel->text(), QStringLiteral("Motor => #9"));
        // The plate geometry matches, so the layout is recomputed from the loaded caption and
        // size.
        QCOMPARE(l->Plate->geometry(), s->Plate->geometry());

        auto* c = dynamic_cast<TMXStringSend*>(s->Clone());
        QVERIFY(c);
        // The clone sits at (0, 0) instead of (270, 5), so position is left out of the comparison.
        QCOMPARE(c->pos(), QPoint(0, 0));
        QCOMPARE(KeyTexts(*TMXStringSend::Set, *c, {"position"}),
                 KeyTexts(*TMXStringSend::Set, *s, {"position"}));
    }

    // AddNew returns a sender in edit-image mode and updates the sheet image at least once.
    void addButtonAndPage() {
        auto* s = TMXStringSend::AddNew();
        QVERIFY(s->EditImage);
        QVERIFY(sheet.ImageUpdates >= 1);
        // Page 6 matches the sender's ElementType.
        TEEListing* page = PropertyPage(6);
        QVERIFY(page);
        QCOMPARE(PageRows(page),
                 (QStringList{"title Zeichenausgabe", "line", "textshow Name|Zeigen",
                              "output Signalausgang|Zeigen", "line",
                              "intpair Position|X =|Y =", "intpair Abmaße|Breite|Höhe", "line",
                              "font Schriftart", "color Hintergrundfarbe",
                              "color Farbe Schriftfeld", "color Rahmenfarbe", "int Rahmenbreite",
                              "line", "description 120", "line"}));
        QCOMPARE(DescriptionLines(page),
                 (QStringList{"Sendet beliebige im Textfeld eingegebene Zeichenfolge an den in "
                              "Signalausgang angegebenen Kanal.",
                              "Bsp: Zeichenfolge \"Test12\" und Ausgang \"#5\" resultiert in "
                              "Ausgabe \"#5STest12;\""}));
        // The page is shown for s, so its entries edit s.
        ShowPage(s);
        // Row 3 is the output entry; Return commits "#5" as the source.
        auto* out = static_cast<TEEEAusgangUAuswahl*>(page->Entries[3]);
        out->Edit->setText(QStringLiteral("#5"));
        QTest::keyClick(out->Edit, Qt::Key_Return);
        // The click at (7, 10) hits the entry's check box and turns on showing the output; the
        // name stays hidden, so the caption is "=> #5".
        QTest::mouseClick(out->Check, Qt::LeftButton, {}, QPoint(7, 10));
        QCOMPARE(s->CaptionLabel->text(), QStringLiteral("=> #5"));
    }
};

// Creates the application object the widgets need and runs the private slots.
QTEST_MAIN(TstStringSend)
#include "tst_stringsend.moc"
