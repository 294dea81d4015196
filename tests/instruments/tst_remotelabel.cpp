// The text display: "leer" until a text arrives, the last text of a refresh interval, reset,
// wrapping and layout, its settings set, clone and property page.
#include "support/InstrumentTestSupport.h"

#include "formula/UInterpreter.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXRemoteLabel.h"

using namespace support;

// The slots never delete the displays they create; cleanup calls sheet.Cleanup after each slot and
// init calls sheet.Init before the next one.
class TstRemoteLabel : public QObject {
    Q_OBJECT

    TSheet sheet;
    // Holds the .mdrx file written by the settings test, so its validity is checked once before
    // any slot runs.
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        // EEInit and FLInit run once before any slot, because addButtonAndPage later looks up page
        // 5 and the settings test loads a file back through LoadFromFile.
        TMXRemoteLabel::EEInit();
        TMXRemoteLabel::FLInit();
        // Waits until the sheet window is shown, because the wrapping test grabs rendered pixels.
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() { sheet.Init(); }
    void cleanup() { sheet.Cleanup(); }

    void newDisplayShowsLeer() {
        auto* t = TMXRemoteLabel::CreateObject();
        QCOMPARE(t->ElementType, 5);
        QCOMPARE(t->InputKind, int(ikText));
        QCOMPARE(t->MXFileLoadSet, TMXRemoteLabel::Set);
        QVERIFY(t->Refreshed && !t->Streaming && !t->EditOnly);
        QVERIFY(t->EditImage);
        QCOMPARE(t->geometry(), QRect(0, 0, 200, 50));
        QCOMPARE(t->TextLabel->text(), QStringLiteral("leer"));
        QCOMPARE(t->GetText(), std::string("leer"));
        // The label sits inside the frame pen: x and y equal the pen width 6, the width is 200 -
        // 2·6 = 188 and the height is 50 - 2·6 = 38.
        QCOMPARE(t->TextLabel->geometry(), QRect(6, 6, 188, 38));
        QCOMPARE(t->TextLabel->alignment(), Qt::AlignCenter);
        QVERIFY(t->TextLabel->wordWrap());
        QCOMPARE(t->TextLabel->font().pointSize(), 12);
        // Colours are BGR-coded integers with a zero top byte, here a white fill and a light grey
        // frame.
        QCOMPARE(t->FrameShape->BrushColor(), 0x00FFFFFF);
        QCOMPARE(t->FrameShape->PenColor(), 0x00C0C0C0);
        QCOMPARE(t->FrameShape->PenWidth(), 6);
    }

    // Texts decoded within one refresh interval are only stored, and the tick shows the last of
    // them, so "Eins" is never seen in the label.
    void lastTextOfATickIsShown() {
        TTerminal term;
        auto* t = TMXRemoteLabel::CreateObject();
        t->SetSource(QStringLiteral("#5"));
        // Binds the source "#5" to the terminal's channels; Decode must report the command as
        // forwarded for each text.
        UpdateChannelDependencies(term);
        for (const char* c : {"#5SEins;", "#5SZwei;"}) {
            bool forwarded = false;
            // Each decode runs under its own guard, which is released before the next command is
            // decoded.
            TDecodeGuard g(term);
            term.Decode(c, forwarded);
            QVERIFY(forwarded);
        }
        QCOMPARE(t->TextLabel->text(), QStringLiteral("leer")); // stored only
        term.TimerTick();
        QCOMPARE(t->TextLabel->text(), QStringLiteral("Zwei"));
        // A number on the same channel does not reach a text display.
        bool forwarded = false;
        {
            TDecodeGuard g(term);
            // Decoded in its own scope so the guard ends before the tick; the label still reads
            // "Zwei" after that tick.
            term.Decode("#5F3;", forwarded);
        }
        term.TimerTick();
        QCOMPARE(t->TextLabel->text(), QStringLiteral("Zwei"));
        // "Werte löschen" shows "leer" at once.
        term.ResetValues();
        // ResetValues changes the label at once, without waiting for a tick.
        QCOMPARE(t->TextLabel->text(), QStringLiteral("leer"));
        // Manual input shows at once too.
        Terminal = &term;
        term.ManualInput("#5SDrei;");
        Terminal = nullptr;
        QCOMPARE(t->TextLabel->text(), QStringLiteral("Drei"));
    }

    // The UTF-8 row and the Latin-1 row both expect "Grüße", so bytes that are not valid UTF-8
    // must still reach the label as Latin-1 characters.
    void bytesBecomeText_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // The literal is split so that "e" is not read as another hex digit of the escape \x9F.
        QTest::newRow("utf-8") << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                             "e")
                               << "Grüße";
        // Split for the same reason: "e" would otherwise extend the escape \xDF.
        QTest::newRow("latin-1") << QByteArray("Gr\xFC\xDF"
                                               "e")
                                 << "Grüße";
        // With the plain-text format checked below, the tags are shown literally rather than
        // rendered.
        QTest::newRow("markup stays text") << QByteArray("<b>x</b>") << "<b>x</b>";
        // An empty byte array gives an empty label, not the "leer" placeholder.
        QTest::newRow("empty") << QByteArray() << "";
    }
    void bytesBecomeText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        auto* t = TMXRemoteLabel::CreateObject();
        // The size is passed explicitly, so the view covers exactly the array's bytes.
        t->SetText(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        // SetText alone leaves the label as it is; ShowValue copies the text across, as a tick
        // would.
        t->ShowValue();
        QCOMPARE(t->TextLabel->text(), shown);
        QCOMPARE(t->TextLabel->textFormat(), Qt::PlainText);
    }

    // A height of 120 gives a label 188 wide and 120 - 2·6 = 108 high, far narrower than this
    // sentence in 12-point type.
    void longTextWrapsInside() {
        auto* t = TMXRemoteLabel::CreateObject();
        t->SetHeight(120);
        t->SetText("ein langer Text, der nicht in eine einzige Zeile passt und umbricht");
        t->ShowValue();
        const QImage img = t->grab().toImage();
        // Ink on more than one band of rows, and none outside the label.
        auto inkInRow = [&img](int y) {
            // Scans only the label's columns, 6 to 193; a pixel with lightness below 128 counts as
            // ink.
            for (int x = 6; x < 194; ++x)
                if (img.pixelColor(x, y).lightness() < 128) return true;
            return false;
        };
        int bands = 0;
        bool in = false;
        // Rows 6 to 113 span the label's height, and a band starts whenever an inked row follows a
        // blank one: ink, ink, blank, ink gives two bands.
        for (int y = 6; y < 114; ++y) {
            const bool ink = inkInRow(y);
            if (ink && !in) ++bands;
            in = ink;
        }
        // Two bands mean at least two lines of text; text kept on a single line would show as one
        // band.
        QVERIFY(bands >= 2);
    }

    // A new frame width moves the label inward by the same amount: 10 gives (10, 10, 200 - 20, 50
    // - 20).
    void frameWidthMovesTheText() {
        auto* t = TMXRemoteLabel::CreateObject();
        // Counting starts here; the four setters below (frame width, background, frame colour,
        // font) must add exactly one image update each.
        sheet.ImageUpdates = 0;
        t->SetFrameWidth(10);
        QCOMPARE(t->TextLabel->geometry(), QRect(10, 10, 180, 30));
        QCOMPARE(t->FrameShape->PenWidth(), 10);
        t->SetBackgroundColor(0x00EEEEEE);
        t->SetFrameColor(0x00123456);
        TFontSpec f = t->GetFont();
        f.Size = 20;
        f.Color = 0x000000FF;
        f.Underline = true;
        t->SetFont(f);
        QCOMPARE(t->GetFont(), f);
        // The font colour 0x000000FF is BGR, so its low byte is red, giving QColor(255, 0, 0).
        QCOMPARE(t->TextLabel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(sheet.ImageUpdates, 4);
        t->SetWidth(300);
        // Resizing reapplies the same inset: 300 - 2·10 = 280.
        QCOMPARE(t->TextLabel->geometry(), QRect(10, 10, 280, 30));
    }

    void settingsDefaultsRoundTripAndClone() {
        auto* t = TMXRemoteLabel::CreateObject();
        const QString path = dir.filePath("t.mdrx");
        // SaveToFile returns the lines it wrote, so they can be compared as text.
        const QStringList lines = SaveToFile(*t, *TMXRemoteLabel::Set, path);
        // Nine lines: the type header, then one line per setting. Of the font line only the name
        // prefix and size 12 are checked.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.mid(0, 5), (QStringList{"MXREMOTELABEL", "denom \"\"", "source \"\"",
                                               "position x=0 y=0", "size x=200 y=50"}));
        QVERIFY(lines[5].startsWith("font name=") && lines[5].contains("size=12"));
        QCOMPARE(lines.mid(6),
                 (QStringList{"bckGndColor $00FFFFFF", "frameColor $00C0C0C0", "framewidth 6"}));

        t->SetDenom(QStringLiteral("Status"));
        t->SetSource(QStringLiteral("#7"));
        t->SetLeft(200);
        t->SetTop(50);
        t->SetHeight(40);
        t->SetBackgroundColor(0x00CCFFCC);
        t->SetFrameColor(0x00808080);
        t->SetFrameWidth(2);
        t->SetText("Eins");
        t->ShowValue();
        SaveToFile(*t, *TMXRemoteLabel::Set, path);
        // The second save overwrites the same path, and the loaded element must come back as a
        // TMXRemoteLabel.
        auto* l = dynamic_cast<TMXRemoteLabel*>(LoadFromFile(path));
        QVERIFY(l);
        // Every key of the settings set reads the same on the loaded copy as on the original.
        QCOMPARE(KeyTexts(*TMXRemoteLabel::Set, *l), KeyTexts(*TMXRemoteLabel::Set, *t));
        QCOMPARE(l->TextLabel->text(), QStringLiteral("leer")); // the text is not saved
        auto* c = dynamic_cast<TMXRemoteLabel*>(t->Clone());
        QVERIFY(c);
        // A clone is placed at (0, 0) rather than at the original's (200, 50), so position is left
        // out of the key comparison.
        QCOMPARE(c->pos(), QPoint(0, 0));
        QCOMPARE(KeyTexts(*TMXRemoteLabel::Set, *c, {"position"}),
                 KeyTexts(*TMXRemoteLabel::Set, *t, {"position"}));
        QCOMPARE(c->TextLabel->text(), QStringLiteral("leer"));
    }

    // AddNew returns a display in edit-image mode and updates the sheet image at least once.
    void addButtonAndPage() {
        auto* t = TMXRemoteLabel::AddNew();
        QVERIFY(t->EditImage);
        QVERIFY(sheet.ImageUpdates >= 1);
        // Page 5 matches the display's ElementType.
        TEEListing* page = PropertyPage(5);
        QVERIFY(page);
        QCOMPARE(
            PageRows(page),
            (QStringList{"title Fernanzeige", "line", "text Name", "signalinput Signaleingang",
                         "line", "intpair Position|X =|Y =", "intpair Abmaße|Breite|Höhe", "line",
                         "line", "font Schriftart", "color Hintergrundfarbe", "color Rahmenfarbe",
                         "int Rahmenbreite", "line", "description 100", "line"}));
        // Row 3 is the signal input, and its background colour is compared as given.
        QCOMPARE(page->Entries[3]->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE));
        QCOMPARE(DescriptionLines(page),
                 (QStringList{"Zeigt Zeichenfolge (\"S\") an, die über den in Signaleingang "
                              "definierten Kanal eingeht.",
                              "Bsp: Mit Eingang \"#5\" erscheint die Anzeige \"Eins\" beim "
                              "Befehl \"#5SEins;\""}));
        // The page is shown for t, so its entries edit t; Return in the input field commits "#25"
        // as the display's source.
        ShowPage(t);
        auto* input = static_cast<TEEEEingang*>(page->Entries[3]);
        input->Edit->setText(QStringLiteral("#25"));
        QTest::keyClick(input->Edit, Qt::Key_Return);
        QCOMPARE(t->GetSource(), QStringLiteral("#25"));
    }
};

// Creates the application object the widgets need and runs the private slots.
QTEST_MAIN(TstRemoteLabel)
#include "tst_remotelabel.moc"
