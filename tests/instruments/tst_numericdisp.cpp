// The numeric display: formatting, name label and layout, setters, the whole road of a command,
// its settings set through a real file, clone and its property page.
#include "support/InstrumentTestSupport.h"

#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXNumericDisp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Reads the whole file as UTF-8 and splits it on CRLF, so the saved settings file must use CRLF
// line ends to match. An unreadable or missing file gives an empty list. The empty piece after the
// final CRLF is dropped so the result compares equal to a plain list of lines.
QStringList ReadLines(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

} // namespace

// One window from support::TSheet serves every test. Each test builds its displays under the
// sheet, and cleanup deletes whatever ElementList still holds.
class TstNumericDisp : public QObject {
    Q_OBJECT

    support::TSheet shown;
    // Of these three pointers, only window is deleted, in cleanupTestCase.
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;
    QWidget* panel = nullptr;
    // Holds the settings files written by the save tests. QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir dir;
    // Incremented by the UpdateImage hook set in init. settersNotifyTheEditImage expects exactly
    // one increment per setter call.
    int imageUpdates = 0;

    // Later tests rely on the new display being parented to the sheet and appended to ElementList,
    // since cleanup and settingsSetDefaultsInOrder reach it through that list.
    TMXNumericDisp* NewDisplay() { return TMXNumericDisp::CreateObject(); }

private slots:
    // The German default locale makes the expected texts use a decimal comma. EEInit and FLInit
    // run once here because later tests use PropertyPage(2) and TMXNumericDisp::Set.
    void initTestCase() {
        QVERIFY(dir.isValid());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        panel = shown.Panel;
        TMXNumericDisp::EEInit();
        TMXNumericDisp::FLInit();
        // The window must be exposed before grab() and the simulated clicks give real results.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        delete window;
        // Restores the C locale so the changed default does not outlive the tests.
        QLocale::setDefault(QLocale::c());
    }
    // CreateImage returns a plain child widget, so every new display gets a non-null EditImage.
    // The German locale is set again because englishSeparator switches to C.
    void init() {
        SetInstrumentParent(sheet);
        imageUpdates = 0;
        EditHooks().CreateImage = [](TMXElement* e) { return new QWidget(e->parentWidget()); };
        EditHooks().UpdateImage = [this](TMXElement*) { ++imageUpdates; };
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // The page is hidden before the displays go. ElementList.Items is copied first because each
    // delete removes an entry (the count must reach 0), which would otherwise change the vector
    // under the loop.
    void cleanup() {
        HidePage();
        EditHooks() = {};
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        QCOMPARE(ElementList.Count(), 0);
    }

    // Pins the defaults the other tests build on: 200x50 at the origin, 2 decimals, a 6-pixel
    // silver frame on white, and an empty name caption.
    void newDisplayDefaults() {
        auto* d = NewDisplay();
        QCOMPARE(d->parentWidget(), sheet);
        QVERIFY(d->isVisible());
        QCOMPARE(d->ElementType, 2);
        QCOMPARE(d->InputKind, int(ikFormula));
        QCOMPARE(d->MXFileLoadSet, TMXNumericDisp::Set);
        QVERIFY(d->Refreshed);
        QVERIFY(!d->Streaming);
        QVERIFY(!d->EditOnly);
        QVERIFY(d->EditImage);
        QCOMPARE(d->geometry(), QRect(0, 0, 200, 50));
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0"));
        QCOMPARE(d->NameLabel->text(), QString());
        QCOMPARE(d->GetDecimals(), 2);
        QCOMPARE(d->GetFrameWidth(), 6);
        QCOMPARE(d->GetBackgroundColor(), 0x00FFFFFF);
        QCOMPARE(d->GetFrameColor(), 0x00C0C0C0);
        QCOMPARE(d->GetFont().Name, QStringLiteral("Segoe UI"));
        QCOMPARE(d->GetFont().Size, 16);
        // Labels inside the 6-pixel frame; the value takes the whole inner width.
        QCOMPARE(d->NameLabel->geometry(), QRect(6, 6, 0, 38));
        // The inner width is 200 - 6 - 6 = 188 and the inner height is 50 - 6 - 6 = 38.
        QCOMPARE(d->ValueLabel->geometry(), QRect(6, 6, 188, 38));
        QCOMPARE(d->Frame->geometry(), QRect(0, 0, 200, 50));
        // Right alignment keeps the value's last digit at the inner right edge whatever the name
        // label takes.
        QCOMPARE(d->ValueLabel->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        // The frame paints a silver border on a white box.
        const QImage img = d->grab().toImage();
        // The three probes at (2,25), (100,3) and (197,47) lie in the left, top and bottom-right
        // parts of the 6-pixel border. Silver is 192 in each channel.
        QCOMPARE(img.pixelColor(2, 25), QColor(192, 192, 192));
        QCOMPARE(img.pixelColor(100, 3), QColor(192, 192, 192));
        QCOMPARE(img.pixelColor(197, 47), QColor(192, 192, 192));
    }

    // The rows show that fraction digits are cut, not rounded: 13.2999 gives 13,29. Fixed mode
    // pads with zeros up to the decimals. Numbers in exponent form keep their exponent, with the
    // mantissa cut or padded the same way. NaN and infinity are never padded.
    void formatting_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12 fixed") << 12.0 << 2 << true << "12,00";
        QTest::newRow("13.3 fixed") << 13.3 << 2 << true << "13,30";
        QTest::newRow("13.2999 fixed") << 13.2999 << 2 << true << "13,29";
        QTest::newRow("13.2999 cut, not rounded") << 13.2999 << 2 << false << "13,29";
        QTest::newRow("13.3") << 13.3 << 2 << false << "13,3";
        QTest::newRow("12") << 12.0 << 2 << false << "12";
        // 0.125 cut to two digits gives 0,12, and the sign is kept, so the result is -0,12.
        QTest::newRow("negative") << -0.125 << 2 << false << "-0,12";
        QTest::newRow("0 decimals") << 12.7 << 0 << false << "12";
        QTest::newRow("0 decimals fixed adds no separator") << 12.0 << 0 << true << "12";
        QTest::newRow("exponent kept") << 1.5e-5 << 2 << false << "1,5E-5";
        QTest::newRow("mantissa cut") << 1.23456e-5 << 2 << false << "1,23E-5";
        QTest::newRow("mantissa padded") << 1.5e-5 << 2 << true << "1,50E-5";
        // With 0 decimals the mantissa 1.5 is cut to 1, giving 1E+20.
        QTest::newRow("large") << 1.5e20 << 0 << false << "1E+20";
        QTest::newRow("not a number is not padded")
            << std::numeric_limits<double>::quiet_NaN() << 2 << true << "Nan";
        QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << 2 << true
                                  << "-Inf";
    }
    // ShowValue is called explicitly because SetValue alone only stores the number, as
    // commandToDisplay shows.
    void formatting() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(bool, fixed);
        QFETCH(QString, shown);
        auto* d = NewDisplay();
        d->SetDecimals(decimals);
        d->SetFixedDecimals(fixed);
        d->SetValue(value);
        d->ShowValue();
        QCOMPARE(d->ValueLabel->text(), shown);
    }

    // With the C locale the separator is a point. The default of 2 decimals plus fixed mode turn
    // 12 into 12.00.
    void englishSeparator() {
        QLocale::setDefault(QLocale::c());
        auto* d = NewDisplay();
        d->SetFixedDecimals(true);
        d->SetValue(12);
        d->ShowValue();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("12.00"));
    }

    // No ShowValue is called here. Each setter reformats the stored value itself, and the label is
    // checked after each one.
    void unitAndDisplaySettingsApplyAtOnce() {
        auto* d = NewDisplay();
        d->SetValue(13.3);
        d->SetUnit(QStringLiteral("°C"));
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3")); // unit not shown yet
        d->SetShowUnit(true);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3°C"));
        d->SetFixedDecimals(true);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,30°C"));
        d->SetDecimals(1);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3°C"));
        // The unit is cut to 10 characters, so the 11-character text loses its final s.
        d->SetUnit(QStringLiteral("Kilopascals")); // 11 characters
        QCOMPARE(d->GetUnit(), QStringLiteral("Kilopascal"));
        d->SetShowUnit(false);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3"));
    }

    void changingDecimalsShowsATextDeliveredValueAgain() {
        // A text never reaches a numeric display normally; if IsNumber was cleared, changing
        // the decimals delivers the stored number again and shows it.
        auto* d = NewDisplay();
        d->SetValue(2.5);
        d->SetText("x");
        d->ShowValue();
        // The text is not shown; the label keeps its initial 0.
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0"));
        // Changing the decimals hands the stored 2.5 back as a number, which sets IsNumber again
        // and shows 2,5.
        d->SetDecimals(3);
        QVERIFY(d->GetIsNumber());
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("2,5"));
    }

    void resetShowsZero() {
        auto* d = NewDisplay();
        d->SetFixedDecimals(true);
        d->SetValue(7.25);
        d->ShowValue();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("7,25"));
        // ResetValue both zeroes the value and redraws it, so fixed mode with 2 decimals shows
        // 0,00.
        d->ResetValue();
        QCOMPARE(d->GetValue(), 0.0);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0,00"));
    }

    // The caption is built as name, "=", source, "=". Each part is added only when its show flag
    // is on and its text is not empty, so both off, or both empty, gives an empty caption.
    void nameLabel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("showName");
        QTest::addColumn<bool>("showSource");
        QTest::addColumn<QString>("caption");
        QTest::newRow("both") << "Temp"
                              << "#5+1" << true << true << "Temp=#5+1=";
        QTest::newRow("name only") << "Temp"
                                   << "#5+1" << true << false << "Temp=";
        QTest::newRow("source only") << "Temp"
                                     << "#5+1" << false << true << "#5+1=";
        QTest::newRow("empty name adds nothing") << ""
                                                 << "#5+1" << true << true << "#5+1=";
        QTest::newRow("empty source adds nothing") << "Temp"
                                                   << "" << true << true << "Temp=";
        QTest::newRow("both off") << "Temp"
                                  << "#5+1" << false << false << "";
        QTest::newRow("markup stays text") << "<b>T</b>"
                                           << "" << true << false << "<b>T</b>=";
    }
    // The name label is exactly as wide as its caption, measured by TextWidthOf with the label's
    // font. The value label takes what is left.
    void nameLabel() {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(bool, showName);
        QFETCH(bool, showSource);
        QFETCH(QString, caption);
        auto* d = NewDisplay();
        d->SetDenom(name);
        d->SetSource(source);
        d->SetShowName(showName);
        d->SetShowSource(showSource);
        QCOMPARE(d->NameLabel->text(), caption);
        QCOMPARE(d->NameLabel->textFormat(), Qt::PlainText);
        const int w = TextWidthOf(caption, d->NameLabel->font());
        // An empty caption gives w = 0, which is the (6,6,0,38) layout of a new display.
        QCOMPARE(d->NameLabel->geometry(), QRect(6, 6, w, 38));
        // The value's right edge stays at width - frame width.
        QCOMPARE(d->ValueLabel->geometry(), QRect(6 + w, 6, 188 - w, 38));
    }

    void nameAndFixedValueOnScreen() {
        auto* d = NewDisplay();
        d->SetDenom(QStringLiteral("Temp"));
        d->SetSource(QStringLiteral("#5+1"));
        d->SetShowName(true);
        d->SetShowSource(true);
        d->SetFixedDecimals(true);
        d->SetValue(13.3);
        d->ShowValue();
        QCOMPARE(d->NameLabel->text(), QStringLiteral("Temp=#5+1="));
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,30"));
        // The name's right edge lies left of the value's left edge, so the two labels never
        // overlap.
        QVERIFY(d->NameLabel->geometry().right() < d->ValueLabel->geometry().left());
        QCOMPARE(d->NameLabel->x(), 6);
        // A source change renames at once.
        d->SetSource(QStringLiteral("#6"));
        QCOMPARE(d->NameLabel->text(), QStringLiteral("Temp=#6="));
    }

    // Covers the clamps. A caption wider than the display leaves the value a width of 0, not a
    // negative one. A 30-pixel frame on a 50-pixel height gives 50 - 60 = -10, which is shown as
    // 0, while the width is 200 - 60 = 140.
    void layoutLimits() {
        auto* d = NewDisplay();
        d->SetDenom(QString(32, 'W'));
        d->SetShowName(true);
        QVERIFY(d->NameLabel->width() > 200);
        QCOMPARE(d->ValueLabel->width(), 0);
        d->SetShowName(false);
        d->SetFrameWidth(0);
        QCOMPARE(d->ValueLabel->geometry(), QRect(0, 0, 200, 50));
        d->SetFrameWidth(30); // labels of negative height count as 0
        QCOMPARE(d->ValueLabel->geometry(), QRect(30, 30, 140, 0));
        // The frame's pen width follows the frame width.
        QCOMPARE(d->Frame->PenWidth(), 30);
        d->SetFrameWidth(6);
        d->SetWidth(300);
        d->SetHeight(80);
        QCOMPARE(d->Frame->geometry(), QRect(0, 0, 300, 80));
        // After resizing to 300x80 with a 6-pixel frame: 300 - 12 = 288 and 80 - 12 = 68.
        QCOMPARE(d->ValueLabel->geometry(), QRect(6, 6, 288, 68));
    }

    // The font goes to both labels. Colour 0x000000FF becomes QColor(255,0,0), so the lowest byte
    // is red.
    void fontAppliesToBothLabels() {
        auto* d = NewDisplay();
        TFontSpec f;
        f.Name = QStringLiteral("DejaVu Sans");
        f.Size = 20;
        f.Color = 0x000000FF;
        f.Bold = true;
        f.StrikeOut = true;
        d->SetFont(f);
        QCOMPARE(d->GetFont(), f);
        for (QWidget* l : std::initializer_list<QWidget*>{d->ValueLabel, d->NameLabel}) {
            QCOMPARE(l->font().pointSize(), 20);
            QVERIFY(l->font().bold());
            QVERIFY(l->font().strikeOut());
            QCOMPARE(l->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        }
    }

    // Ten setter calls give exactly ten image updates. This includes SetFont with the font the
    // display already has, so an unchanged value still notifies.
    void settersNotifyTheEditImage() {
        auto* d = NewDisplay();
        imageUpdates = 0;
        d->SetUnit(QStringLiteral("V"));
        d->SetShowName(true);
        d->SetShowSource(true);
        d->SetShowUnit(true);
        d->SetDecimals(1);
        d->SetFixedDecimals(true);
        d->SetFont(d->GetFont());
        d->SetBackgroundColor(0x00FF0000);
        d->SetFrameColor(0x0000FF00);
        d->SetFrameWidth(2);
        QCOMPARE(imageUpdates, 10);
        // The background colour becomes the frame's brush and the frame colour becomes its pen.
        QCOMPARE(d->Frame->BrushColor(), 0x00FF0000);
        QCOMPARE(d->Frame->PenColor(), 0x0000FF00);
    }

    // UpdateChannelDependencies puts the display on RefreshList because its source reads channel
    // 5. Decode stores 12,3, the formula adds 1, and only the next TimerTick shows 13,3.
    void commandToDisplay() {
        // "#5F12,3;" is decoded, "#5+1" computed, and the refresh tick shows 13,3.
        TTerminal term;
        auto* d = NewDisplay();
        d->SetSource(QStringLiteral("#5+1"));
        UpdateChannelDependencies(term);
        QCOMPARE(RefreshList.Items, (std::vector<TElementInput*>{d}));
        bool forwarded = false;
        {
            // Each Decode runs inside its own TDecodeGuard scope, which ends before the result is
            // checked.
            TDecodeGuard g(term);
            term.Decode("#5F12,3;", forwarded);
        }
        QVERIFY(forwarded);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0")); // stored only
        term.TimerTick();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3"));
        // Another instrument on another channel is left alone.
        {
            TDecodeGuard g(term);
            term.Decode("#6F1;", forwarded);
        }
        // No instrument depends on channel 6, so forwarded stays false and the shown value does
        // not change.
        QVERIFY(!forwarded);
        term.TimerTick();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,3"));
    }

    // A fresh display is saved and the file is compared line by line. A header line comes first,
    // then one line per setting in fixed order, with colours written as $ and eight hex digits.
    void settingsSetDefaultsInOrder() {
        NewDisplay();
        // ProjectFileName is static and must be set before OpenWrite.
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("defaults.mdrx"));
        QVERIFY(TFileLoad::OpenWrite());
        // ElementList.Items[0] is the display NewDisplay just created, because cleanup left the
        // list empty.
        TFileLoad::SaveSet(*static_cast<TMXNumericDisp*>(ElementList.Items[0]),
                           *TMXNumericDisp::Set);
        QVERIFY(TFileLoad::Close());
        const QStringList expected = {
            "MXNUMERICDISP",         "denom \"\"",
            "source \"\"",           "unit \"\"",
            "position x=0 y=0",      "size x=200 y=50",
            "showName false",        "showSource false",
            "showUnit false",        "decimal 2",
            "fixedDecimal false",    "font name=\"Segoe UI\" size=16 color=$00000000",
            "bckGndColor $00FFFFFF", "frameColor $00C0C0C0",
            "framewidth 6",
        };
        QCOMPARE(ReadLines(TFileLoad::ProjectFileName), expected);
    }

    // Every setting is changed from its default, saved, and read back into a new display, which
    // must match field by field.
    void settingsRoundTripThroughFile() {
        auto* d = NewDisplay();
        d->SetDenom(QStringLiteral("Druck"));
        d->SetSource(QStringLiteral("#5+1"));
        d->SetUnit(QStringLiteral("bar"));
        d->SetLeft(50);
        d->SetTop(110);
        d->SetWidth(240);
        d->SetHeight(60);
        d->SetShowName(true);
        d->SetShowSource(true);
        d->SetShowUnit(true);
        d->SetDecimals(3);
        d->SetFixedDecimals(true);
        TFontSpec f = d->GetFont();
        f.Size = 12;
        f.Italic = true;
        f.Underline = true;
        f.Color = 0x00102030;
        d->SetFont(f);
        d->SetBackgroundColor(0x00EEDDCC);
        d->SetFrameColor(0x00112233);
        d->SetFrameWidth(2);
        d->SetValue(1.5);

        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("roundtrip.mdrx"));
        QVERIFY(TFileLoad::OpenWrite());
        TFileLoad::SaveSet(*d, *TMXNumericDisp::Set);
        QVERIFY(TFileLoad::Close());
        // The font line is checked verbatim, including its style list.
        QVERIFY(
            ReadLines(TFileLoad::ProjectFileName)
                .contains("font name=\"Segoe UI\" size=12 color=$00102030 style=italic,strikeout"));

        QVERIFY(TFileLoad::OpenRead());
        std::string header;
        // The header line must be read before FindSet can map it to the set, and before LoadSet
        // reads the rest.
        QVERIFY(TFileLoad::ReadLine(header));
        QCOMPARE(TFileLoad::FindSet(header), TMXNumericDisp::Set);
        auto* l = dynamic_cast<TMXNumericDisp*>(TFileLoad::LoadSet(*TMXNumericDisp::Set));
        TFileLoad::Close();
        QVERIFY(l);
        // The loaded display is created under the current instrument parent, the sheet.
        QCOMPARE(l->parentWidget(), sheet);
        QCOMPARE(l->Denom, QStringLiteral("Druck"));
        QCOMPARE(l->GetSource(), QStringLiteral("#5+1"));
        QCOMPARE(l->GetUnit(), QStringLiteral("bar"));
        QCOMPARE(l->geometry(), QRect(50, 110, 240, 60));
        QVERIFY(l->GetShowName() && l->GetShowSource() && l->GetShowUnit());
        QCOMPARE(l->GetDecimals(), 3);
        QVERIFY(l->GetFixedDecimals());
        QCOMPARE(l->GetFont(), f);
        QCOMPARE(l->GetBackgroundColor(), 0x00EEDDCC);
        QCOMPARE(l->GetFrameColor(), 0x00112233);
        QCOMPARE(l->GetFrameWidth(), 2);
        QCOMPARE(l->NameLabel->text(), QStringLiteral("Druck=#5+1="));
        // The value is not part of the file. The new display shows 0 formatted with the loaded 3
        // fixed decimals and the unit: 0,000bar.
        QCOMPARE(l->ValueLabel->text(), QStringLiteral("0,000bar")); // value is not saved
    }

    // The clone copies the settings but is placed at the origin, and starts at value 0. It is
    // appended after the original in ElementList.
    void cloneCopiesSettingsAtOrigin() {
        auto* d = NewDisplay();
        d->SetDenom(QStringLiteral("Temp"));
        d->SetSource(QStringLiteral("#5"));
        d->SetShowName(true);
        d->SetLeft(70);
        d->SetTop(30);
        d->SetDecimals(1);
        d->SetFrameWidth(3);
        d->SetValue(13.3);
        d->ShowValue();
        auto* c = dynamic_cast<TMXNumericDisp*>(d->Clone());
        QVERIFY(c);
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{d, c}));
        QCOMPARE(c->geometry(), QRect(0, 0, 200, 50));
        QCOMPARE(c->Denom, QStringLiteral("Temp"));
        QCOMPARE(c->GetDecimals(), 1);
        QCOMPARE(c->GetFrameWidth(), 3);
        QCOMPARE(c->NameLabel->text(), QStringLiteral("Temp="));
        QCOMPARE(c->GetValue(), 0.0);
        QCOMPARE(c->ValueLabel->text(), QStringLiteral("0"));
        QVERIFY(c->EditImage);
    }

    // AddNew, unlike CreateObject alone, has already triggered at least one image update.
    void addButtonCreatesWithImage() {
        auto* d = TMXNumericDisp::AddNew();
        QVERIFY(d->EditImage);
        QVERIFY(imageUpdates >= 1);
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{d}));
    }

    // The display's page has 23 entries. Rows are counted from 1 here, so row r is Entries[r-1].
    void propertyPageRows() {
        TEEListing* page = PropertyPage(2);
        QVERIFY(page);
        QCOMPARE(page->Entries.size(), std::size_t(23));
        // The null pointer only carries the entry type to test for.
        auto is = [page](int Row, auto* Kind) {
            using K = std::remove_pointer_t<decltype(Kind)>;
            return dynamic_cast<K*>(page->Entries[Row - 1]) != nullptr;
        };
        QVERIFY(is(1, (TEEETitel*)nullptr));
        for (int r : {2, 6, 9, 12, 17, 21, 23})
            QVERIFY(is(r, (TEEELinie*)nullptr));
        QVERIFY(is(4, (TEEEEingangUAuswahl*)nullptr));
        QVERIFY(is(13, (TEEEFont*)nullptr));
        QVERIFY(is(18, (TEEEZeichenUAuswahl*)nullptr));
        QVERIFY(is(20, (TEEERealFeld*)nullptr));
        QVERIFY(is(22, (TEEEBeschreibung*)nullptr));
        auto* title = static_cast<TEEETitel*>(page->Entries[0]);
        QCOMPARE(title->Label->text(), QStringLiteral("Numerische Digitalanzeige"));
        // The casts are tried in this order. The first one that succeeds decides which labels are
        // read, and an unknown kind gives an empty list.
        auto caption = [page](int Row) -> QStringList {
            auto* e = page->Entries[Row - 1];
            if (auto* z = dynamic_cast<TEEEZeichenUAuswahl*>(e))
                return {z->Label->text(), z->Check->text()};
            if (auto* p = dynamic_cast<TEEEPaarFeld*>(e))
                return {p->Label->text(), p->Label1->text(), p->Label2->text()};
            if (auto* f = dynamic_cast<TEEEEinfachFeld*>(e)) return {f->Label->text()};
            if (auto* c = dynamic_cast<TEEEAuswahlFeld*>(e))
                return {c->Label->text(), c->Check->text()};
            if (auto* f = dynamic_cast<TEEEFont*>(e)) return {f->Label->text()};
            if (auto* c = dynamic_cast<TEEEFarbe*>(e)) return {c->Label->text()};
            return {};
        };
        QCOMPARE(caption(3), (QStringList{"Name", "Zeigen"}));
        QCOMPARE(caption(4), (QStringList{"Eingang", "Zeigen"}));
        QCOMPARE(caption(5), (QStringList{"Einheit", "Zeigen"}));
        QCOMPARE(caption(7), (QStringList{"Position", "X =", "Y ="}));
        QCOMPARE(caption(8), (QStringList{"Abmaße", "Breite", "Höhe"}));
        QCOMPARE(caption(10), (QStringList{"Nachkommastellen"}));
        // A check box with an empty caption still yields two strings.
        QCOMPARE(caption(11), (QStringList{"Feste Kommastellen", ""}));
        QCOMPARE(caption(13), (QStringList{"Schriftart"}));
        QCOMPARE(caption(14), (QStringList{"Hintergrundfarbe"}));
        QCOMPARE(caption(15), (QStringList{"Rahmenfarbe"}));
        QCOMPARE(caption(16), (QStringList{"Rahmenbreite"}));
        QCOMPARE(caption(18), (QStringList{"Untergrenze", "Aktiv"}));
        QCOMPARE(caption(19), (QStringList{"Obergrenze", "Aktiv"}));
        QCOMPARE(caption(20), (QStringList{"Hysterese"}));
        // Entries[21] is row 22, the description.
        auto* memo = static_cast<TEEEBeschreibung*>(page->Entries[21])->Memo;
        QCOMPARE(page->Entries[21]->height(), 140);
        const QStringList lines = memo->toPlainText().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("Zeigt Zahlenwert numerisch an, der sich aus"));
        QVERIFY(lines[0].endsWith("als Zahlenwert (\"F\") formatiert sein "));
        QCOMPARE(lines[1],
                 QStringLiteral(
                     "Bsp: Eingang \"#5+1\" führt mit Befehl \"#5F12,3;\" zur Anzeige \"13,3\""));
        // Row 4, the input entry, has a light blue background.
        QCOMPARE(page->Entries[3]->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE));
        QCOMPARE(page->Entries[22]->y(),
                 40 + 1 + 120 + 1 + 80 + 1 + 80 + 1 + 160 + 1 + 120 + 1 + 140);
    }

    // Drives the display through its page widgets. Entries[9] is the decimals row, [10] fixed
    // decimals, [3] the input and [7] the size.
    void pageEditsTheDisplay() {
        auto* d = NewDisplay();
        d->SetValue(13.2999);
        d->ShowValue();
        ShowPage(d);
        TEEListing* page = PropertyPage(2);
        QVERIFY(!page->ScrollBox->isHidden());
        auto* decimals = static_cast<TEEEIntFeld*>(page->Entries[9]);
        QCOMPARE(decimals->Edit->text(), QStringLiteral("2"));
        decimals->Edit->setText(QStringLiteral("3"));
        QTest::keyClick(decimals->Edit, Qt::Key_Return);
        QCOMPARE(d->GetDecimals(), 3);
        // Committing 3 decimals redraws at once, and 13.2999 is cut to 13,299.
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("13,299")); // at once
        auto* fixed = static_cast<TEEEAuswahlFeld*>(page->Entries[10]);
        // The click at (7,10) lands on the box itself.
        QTest::mouseClick(fixed->Check, Qt::LeftButton, {}, QPoint(7, 10));
        QVERIFY(d->GetFixedDecimals());
        auto* input = static_cast<TEEEEingangUAuswahl*>(page->Entries[3]);
        input->Edit->setText(QStringLiteral("#5+1"));
        QTest::keyClick(input->Edit, Qt::Key_Return);
        // The source needs its text committed with Return and its show box ticked before the
        // caption reads #5+1=.
        QTest::mouseClick(input->Check, Qt::LeftButton, {}, QPoint(7, 10));
        QCOMPARE(d->NameLabel->text(), QStringLiteral("#5+1="));
        auto* size = static_cast<TEEEIntPaar*>(page->Entries[7]);
        size->Edit1->setText(QStringLiteral("250"));
        QTest::keyClick(size->Edit1, Qt::Key_Return);
        QCOMPARE(d->width(), 250);
        // After the width becomes 250, the value's right edge stays at 250 - 6.
        QCOMPARE(d->ValueLabel->geometry().right() + 1, 250 - 6);
    }
};

QTEST_MAIN(TstNumericDisp)
#include "tst_numericdisp.moc"
