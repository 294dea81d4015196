// An input that cannot be used is visible: the property field turns red with the reason, the
// numeric display shows "Formel?", the gauge loses its needle, the LED says why it stays dark,
// the edit image gets a dashed red frame and pointing at the instrument tells why.
#include "support/InstrumentTestSupport.h"

#include "core/uConvert.h"
#include "formula/UInterpreter.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXled.h"

#include <QHelpEvent>
#include <QToolTip>

using namespace support;

namespace {

// Walks the entries of the property page for the given element kind and returns the first one
// whose dynamic type is Entry, or nullptr if there is none; callers use the result directly, so
// that page must contain such an entry.
template <class Entry> Entry* EntryOf(int Kind) {
    for (TEEEintrag* e : PropertyPage(Kind)->Entries)
        if (auto* x = dynamic_cast<Entry*>(e)) return x;
    return nullptr;
}

// A field counts as marked only when its Base palette colour equals InvalidEditColor(); the normal
// background or any other colour counts as unmarked.
bool IsMarked(const QLineEdit* E) {
    return E->palette().color(QPalette::Base) == InvalidEditColor();
}

// Both parts are read as UTF-8 so the expected texts can contain umlauts, e.g. "Eingang ungültig:
// " followed by "Operand fehlt am Ende, an Stelle 3".
QString Tip(const char* Head, const char* Reason) {
    return QString::fromUtf8(Head) + QString::fromUtf8(Reason);
}

} // namespace

class TstFormulaLook : public QObject {
    Q_OBJECT

    TSheet sheet;
    // Each test creates this and publishes it through the global Terminal. cleanup clears the
    // global before resetting it, so Terminal never points at a destroyed object.
    std::unique_ptr<TTerminal> term;

private slots:
    // EEInit is called for the three classes whose property pages propertyField and
    // fieldFollowsTyping read. The wait ensures the sheet is on screen before later tests render
    // widgets and send help events at screen positions.
    void initTestCase() {
        sheet.Create();
        TMXNumericDisp::EEInit();
        TMXRemoteLabel::EEInit();
        TMXStringSend::EEInit();
        TMXNumericDisp::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() {
        sheet.Init();
        term = std::make_unique<TTerminal>();
        Terminal = term.get();
    }
    void cleanup() {
        sheet.Cleanup();
        Terminal = nullptr;
        term.reset();
    }

    // Kind 2 is the numeric display, 5 the text display and 6 the string sender, as mapped in
    // propertyField. Positions count characters from 1: in "#5*1,8" the comma is the fifth
    // character, in "#5+" the third is the dangling '+', and in "#5+#6" the fourth is the second
    // '#'.
    void propertyField_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("tip"); // empty: not marked
        QTest::newRow("decimal comma")
            << 2 << "#5*1,8"
            << Tip("Eingang ungültig: ",
                   "Zahl mit Komma: bitte Punkt verwenden (1.8), an Stelle 5");
        QTest::newRow("operand missing")
            << 2 << "#5+" << Tip("Eingang ungültig: ", "Operand fehlt am Ende, an Stelle 3");
        QTest::newRow("trailing token")
            << 2 << "#5)"
            << Tip("Eingang ungültig: ", "Klammer \")\" ohne passende \"(\", an Stelle 3");
        // Neither a correct formula nor an empty source that has not been entered yet produces a
        // tip or a mark.
        QTest::newRow("fine") << 2 << "#5+1" << QString();
        QTest::newRow("not given yet") << 2 << "" << QString();
        QTest::newRow("text display, two channels")
            << 5 << "#5+#6"
            << Tip("Eingang ungültig: ", "Nur ein Kanal erlaubt, z.B. #5, an Stelle 4");
        // The text display accepts arithmetic around a single channel; it rejects only a second
        // channel.
        QTest::newRow("text display, a formula around one channel") << 5 << "#5+1" << QString();
        // For the sender the heading changes to "Signalausgang ungültig: ", and a source without
        // any channel gets no position.
        QTest::newRow("sender, no channel")
            << 6 << "5" << Tip("Signalausgang ungültig: ", "Kein Kanal angegeben, z.B. #5");
    }
    // The source is set before ShowPage, so the page is filled from the element. The field text,
    // tip, red background and the element's own SourceInvalid must all agree on whether the row
    // expects a tip.
    void propertyField() {
        QFETCH(int, kind);
        QFETCH(QString, source);
        QFETCH(QString, tip);
        TMXElement* e = nullptr;
        QLineEdit* edit = nullptr;
        if (kind == 2) {
            e = TMXNumericDisp::CreateObject();
            edit = EntryOf<TEEEEingangUAuswahl>(kind)->Edit;
        } else if (kind == 5) {
            e = TMXRemoteLabel::CreateObject();
            edit = EntryOf<TEEEEingang>(kind)->Edit;
        } else {
            e = TMXStringSend::CreateObject();
            edit = EntryOf<TEEEAusgangUAuswahl>(kind)->Edit;
        }
        e->SetSource(source);
        ShowPage(e);
        QCOMPARE(edit->text(), source);
        QCOMPARE(edit->toolTip(), tip);
        QCOMPARE(IsMarked(edit), !tip.isEmpty());
        QCOMPARE(e->SourceInvalid(), !tip.isEmpty());
    }

    // Marking is re-evaluated on every keystroke. "#5" plus "*1," becomes "#5*1,", which is
    // marked. Backspace removes the comma and ".8" completes "#5*1.8", which is unmarked again.
    // Only Return writes the text back to the element.
    void fieldFollowsTyping() {
        auto* d = TMXNumericDisp::CreateObject();
        d->SetSource(QStringLiteral("#5"));
        ShowPage(d);
        QLineEdit* edit = EntryOf<TEEEEingangUAuswahl>(2)->Edit;
        // The normal colour is captured first, so the test can check that clearing the mark
        // restores exactly this colour.
        const QColor normal = edit->palette().color(QPalette::Base);
        QVERIFY(!IsMarked(edit));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("*1,"));
        QVERIFY(IsMarked(edit)); // "#5*1," lacks an operand
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral(".8"));
        QVERIFY(!IsMarked(edit));
        QCOMPARE(edit->palette().color(QPalette::Base), normal);
        QCOMPARE(edit->toolTip(), QString());
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(d->GetSource(), QStringLiteral("#5*1.8"));
    }

    // A display without any source shows "0" and is not treated as an error. Once its formula is
    // invalid, "Formel?" persists through dependency updates, incoming values and a reset, in
    // InvalidTextColor.
    void numericDisplayShowsFormelQuestion() {
        auto* d = TMXNumericDisp::CreateObject();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("0")); // no input yet: not an error
        d->SetSource(QStringLiteral("#5*1,8"));
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("Formel?"));
        // Neither commands, nor the refresh, nor "Werte löschen" bring back a number.
        UpdateChannelDependencies(*term);
        QVERIFY(!d->SourceValid);
        // This feeds the value 2 on channel 5, which must not replace "Formel?".
        term->ManualInput("#5F2;");
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("Formel?"));
        d->ResetValue();
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("Formel?"));
        QCOMPARE(d->ValueLabel->palette().color(QPalette::WindowText),
                 ColorFromBGR(TMXElement::InvalidTextColor));
        // Corrected, it shows the value again in its own colour.
        d->SetSource(QStringLiteral("#5*1.8"));
        // Dependencies are rebuilt after the correction, so channel 5 reaches the display again: 2
        // * 1.8 = 3.6.
        UpdateChannelDependencies(*term);
        term->ManualInput("#5F2;");
        // The expected text is written with a comma and then given the system separator, so it
        // reads "3.6" on a locale that uses a point.
        QCOMPARE(d->ValueLabel->text(),
                 QStringLiteral("3,6").replace(',', SystemDecimalSeparator()));
        QCOMPARE(d->ValueLabel->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void gaugeLosesItsNeedle() {
        auto* g = TMXAnalogDisp::CreateObject();
        g->SetSource(QStringLiteral("#5"));
        g->SetValue(50);
        g->ShowValue();
        const QColor needle = ColorFromBGR(g->Gauge->NeedleColor);
        // Geometry gets the gauge width, the value 50 and the range 0 to 100. In the valid state
        // the needle colour must appear at the returned Needle column in row 1.
        const int x = TAnalogDisp::Geometry(g->Gauge->width(), 50, 0, 100, 4, 5).Needle;
        QVERIFY(g->Gauge->Render().pixelColor(x, 1) == needle);
        QCOMPARE(g->Gauge->GetNotice(), QString());
        g->SetSource(QStringLiteral("#5+"));
        QCOMPARE(g->Gauge->GetNotice(), QStringLiteral("Formel?"));
        const QImage img = g->Gauge->Render();
        // Every pixel is checked: no pixel may have the needle colour, and at least one must have
        // the invalid text colour of the drawn notice.
        bool red = false, anyNeedle = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                anyNeedle = anyNeedle || img.pixelColor(x, y) == needle;
                red = red || img.pixelColor(x, y) == ColorFromBGR(TMXElement::InvalidTextColor);
            }
        QVERIFY(!anyNeedle);
        QVERIFY(red); // the word
        // Restoring a valid source clears the notice.
        g->SetSource(QStringLiteral("#5"));
        QCOMPARE(g->Gauge->GetNotice(), QString());
    }

    // While the formula is invalid the caption shows "Formel?" in place of the name; a valid
    // source brings the name back.
    void ledSaysWhyItStaysDark() {
        auto* l = TMXled::CreateObject();
        l->SetDenom(QStringLiteral("Pumpe"));
        l->SetShowName(true);
        l->SetSource(QStringLiteral("#5>"));
        QCOMPARE(l->CaptionLabel->text(), QStringLiteral("Formel?"));
        l->SetSource(QStringLiteral("#5>0"));
        QCOMPARE(l->CaptionLabel->text(), QStringLiteral("Pumpe"));
    }

    void editImageHasADashedRedFrame() {
        auto* d = TMXNumericDisp::CreateObject();
        d->SetSource(QStringLiteral("#5"));
        const QColor red(220, 0, 0);
        auto frameReds = [](const QImage& I, const QColor& C) {
            int n = 0;
            for (int x = 0; x < I.width(); ++x)
                n += I.pixelColor(x, 0) == C;
            return n;
        };
        // A valid source draws no frame pixels in that red.
        QCOMPARE(frameReds(d->Snapshot().toImage(), red), 0);
        // With a source the display rejects, the red along the top edge must cover more than a
        // quarter of the width but not all of it.
        d->SetSource(QStringLiteral("#5 #6"));
        const QImage img = d->Snapshot().toImage();
        const int n = frameReds(img, red);
        // Dashed: red along the top edge, but not all the way.
        QVERIFY2(n > img.width() / 4 && n < img.width(), qPrintable(QString::number(n)));
        // The centre must not be red, so the red is a frame and not a fill.
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2) == red, false);
    }

    // A ToolTip help event at local point (5, 5) must be handled by the element. QTRY_COMPARE
    // waits until the shown tip has the reason text; position 1 is the 's' of "sin".
    void pointingTellsWhy() {
        auto* d = TMXNumericDisp::CreateObject();
        d->SetSource(QStringLiteral("sin(#1)"));
        const QPoint at(5, 5);
        QHelpEvent e(QEvent::ToolTip, at, d->mapToGlobal(at));
        QVERIFY(QCoreApplication::sendEvent(d, &e));
        QTRY_COMPARE(QToolTip::text(),
                     Tip("Eingang ungültig: ",
                         "Unbekannte Funktion \"sin\" (bekannt: min, max, pi), an Stelle 1"));
    }
};

// QTEST_MAIN creates the application object and runs the private slots in declaration order.
QTEST_MAIN(TstFormulaLook)
#include "tst_formulalook.moc"
