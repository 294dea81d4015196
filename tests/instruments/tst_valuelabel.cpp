// The numeric display's painted value: pixel for pixel what a frame with two plain-text labels
// shows, for many values, fonts, frames and alignments; on the real window after a run of changes
// (only the changed ink is repainted, nothing stale stays); no repaint while the shown text stays
// the same, one paint for several values between two paints; the value as accessible text.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uMXNumericDisp.h"

#include <QAccessible>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// Counts the paints of one widget and keeps the region of the last one.
class TPaintCount : public QObject {
public:
    // Installing the filter on the widget itself lets every paint event pass through eventFilter
    // before the widget handles it.
    explicit TPaintCount(QWidget* W) { W->installEventFilter(this); }
    // Returning false keeps the event going to the widget, so counting never stops the real paint.
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) {
            ++Paints;
            // Only the last paint's region is kept; each paint overwrites the one before, so tests
            // read it right after the paint they care about.
            Region = static_cast<QPaintEvent*>(E)->region();
        }
        return false;
    }
    int Paints = 0;
    QRegion Region;
};

// The display as a frame shape with two plain-text labels over it shows it.
QImage Reference(const TMXNumericDisp* D) {
    // The reference box has the display's size, so its grab can be compared with the display's
    // grab pixel by pixel.
    QWidget box;
    box.resize(D->size());
    // The shape is created before the labels; as later children are stacked above earlier ones,
    // the text lands on top of the frame, as in the display.
    auto* shape = new TMXShape(&box);
    shape->setGeometry(D->Frame->geometry());
    shape->SetBrushColor(D->GetBackgroundColor());
    shape->SetPenColor(D->GetFrameColor());
    shape->SetPenWidth(D->GetFrameWidth());
    // Each label takes the source label's geometry, font and palette. Plain text keeps values such
    // as units from being read as rich text.
    const auto copy = [&box](const QWidget* From, const QString& Text, Qt::Alignment Align) {
        auto* l = new QLabel(Text, &box);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Align);
        l->setGeometry(From->geometry());
        l->setFont(From->font());
        l->setPalette(From->palette());
    };
    copy(D->ValueLabel, D->ValueLabel->text(), D->ValueLabel->alignment());
    copy(D->NameLabel, D->NameLabel->text(), D->NameLabel->alignment());
    // Both grabs are turned into RGB32 so that an alpha channel cannot make otherwise equal pixels
    // differ.
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Empty when A and B are the same picture, else where they first differ.
QString Difference(const QImage& A, const QImage& B) {
    // Different sizes are reported at once, because a pixel walk would read outside the smaller
    // image.
    if (A.size() != B.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(A.width())
            .arg(A.height())
            .arg(B.width())
            .arg(B.height());
    int count = 0;
    QPoint first;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y) && count++ == 0) first = QPoint(x, y);
    // An empty string is the agreed signal for equal images; callers test it with isEmpty().
    if (count == 0) return {};
    return QStringLiteral("%1 pixels differ, the first at %2,%3: %4 and %5")
        .arg(count)
        .arg(first.x())
        .arg(first.y())
        .arg(QColor(A.pixel(first)).name(), QColor(B.pixel(first)).name());
}

// Pixels of the value box that are not the background.
int InkPixels(const QImage& I, const QRect& Box, QRgb Background) {
    int n = 0;
    // QRect's bottom() and right() are its last pixels, so the inclusive bounds cover the whole
    // box and nothing outside it.
    for (int y = Box.top(); y <= Box.bottom(); ++y)
        for (int x = Box.left(); x <= Box.right(); ++x)
            n += I.pixel(x, y) != Background;
    return n;
}

} // namespace

// Each test builds its displays on a sheet inside one window that stays shown for the whole run,
// so the tests that grab from the screen see real flushed pixels.
class TstValueLabel : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    QWidget* sheet = nullptr;

    // The display goes to whatever parent init() has set, at position 20,30 on the sheet.
    TMXNumericDisp* NewDisplay() {
        auto* d = TMXNumericDisp::CreateObject();
        d->SetLeft(20);
        d->SetTop(30);
        return d;
    }
    // What the window shows where the display is, as last flushed to the screen.
    QImage OnScreen(const TMXNumericDisp* D) {
        // The display's origin is mapped to window coordinates, because grabWindow takes a
        // rectangle of the window, not of the display.
        const QRect r(D->mapTo(window.get(), QPoint()), D->size());
        // Unlike QWidget::grab(), which paints the widget afresh, this reads back what the screen
        // holds, so stale pixels left by partial repaints would show up here.
        return window->screen()
            ->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void initTestCase() {
        // With the German locale the displays write a decimal comma, which is why the expected
        // texts read "12,3" and "13,3".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        window = std::make_unique<QWidget>();
        window->resize(500, 300);
        sheet = new QWidget(window.get());
        sheet->setGeometry(0, 0, 500, 300);
        ElementsInit();
        // The window must be exposed before any screen grab; otherwise grabWindow returns nothing
        // useful.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanupTestCase() {
        window.reset();
        // The default locale is put back to C so that later code in the same process is not
        // formatted the German way.
        QLocale::setDefault(QLocale::c());
    }
    // Each test's displays go onto the shown sheet.
    void init() { SetInstrumentParent(sheet); }
    void cleanup() {
        // The loop walks a copy of the list, so it stays valid if deleting an element removes it
        // from ElementList.
        for (auto* e : std::vector<TElementInput*>(ElementList.Items))
            delete dynamic_cast<TMXElement*>(e);
        // The refresh list is cleared too, so no deleted display is left in it for the next test.
        RefreshList.Clear();
    }

    void paintedAsLabel_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("family"); // empty: the display's own
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("style"); // b, i, u, s
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("align"); // 0: the display's own
        QTest::addColumn<QString>("source");
        // Zero in the align column means the display's own alignment is left untouched; an empty
        // string in a text column means the display's own setting.
        const int own = 0;
        const QString none;
        QTest::newRow("13,3") << 13.3 << 2 << false << none << none << 16 << none << 6 << own
                              << none;
        QTest::newRow("12,00 fixed")
            << 12.0 << 2 << true << none << none << 16 << none << 6 << own << none;
        QTest::newRow("negative, exponent")
            << -1.23456e-5 << 3 << false << none << none << 16 << none << 6 << own << none;
        QTest::newRow("long number")
            << 9876543.21 << 2 << false << none << none << 16 << none << 6 << own << none;
        QTest::newRow("unit °C, serif italic")
            << 21.5 << 1 << true << QStringLiteral("°C") << QStringLiteral("Liberation Serif") << 20
            << QStringLiteral("i") << 6 << own << none;
        QTest::newRow("unit with a blank")
            << 3.0 << 0 << false << QStringLiteral(" V") << none << 16 << none << 6 << own << none;
        QTest::newRow("bold, small")
            << 1013.25 << 2 << false << QStringLiteral("hPa") << QStringLiteral("Liberation Sans")
            << 8 << QStringLiteral("b") << 6 << own << none;
        QTest::newRow("Carlito") << 47.11 << 2 << false << QStringLiteral("%")
                                 << QStringLiteral("Carlito") << 18 << none << 6 << own << none;
        QTest::newRow("underlined")
            << 13.3 << 2 << false << none << none << 16 << QStringLiteral("u") << 6 << own << none;
        QTest::newRow("struck out")
            << 13.3 << 2 << false << none << none << 16 << QStringLiteral("s") << 6 << own << none;
        QTest::newRow("text taller than the box")
            << 123456789.0 << 0 << false << none << none << 40 << none << 6 << own << none;
        QTest::newRow("frame 0: the pen under the text")
            << 8.0 << 2 << false << none << none << 16 << none << 0 << own << none;
        QTest::newRow("frame 1") << 8.0 << 2 << false << none << none << 16 << none << 1 << own
                                 << none;
        QTest::newRow("frame 3") << 8.0 << 2 << false << none << none << 16 << none << 3 << own
                                 << none;
        QTest::newRow("frame 30: no box")
            << 8.0 << 2 << false << none << none << 16 << none << 30 << own << none;
        QTest::newRow("left, top") << 42.0 << 2 << false << none << none << 16 << none << 6
                                   << int(Qt::AlignLeft | Qt::AlignTop) << none;
        QTest::newRow("centred") << 42.5 << 2 << false << none << none << 16 << none << 6
                                 << int(Qt::AlignCenter) << none;
        QTest::newRow("right, bottom") << 42.25 << 2 << false << none << none << 16 << none << 6
                                       << int(Qt::AlignRight | Qt::AlignBottom) << none;
        QTest::newRow("right-to-left unit") << 5.0 << 0 << false << QStringLiteral("\u05E9\u05D7")
                                            << none << 16 << none << 6 << own << none;
        // With a formula as source, the value label must show the text "Formel?" instead of the
        // value, and it is still compared with the reference.
        QTest::newRow("Formel?") << 1.0 << 2 << false << none << none << 16 << none << 6 << own
                                 << QStringLiteral("#5*1,8");
    }
    void paintedAsLabel() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(bool, fixed);
        QFETCH(QString, unit);
        QFETCH(QString, family);
        QFETCH(int, size);
        QFETCH(QString, style);
        QFETCH(int, frame);
        QFETCH(int, align);
        QFETCH(QString, source);
        auto* d = NewDisplay();
        d->SetDenom(QStringLiteral("T1"));
        d->SetShowName(true);
        // The test starts from the display's own font, so an empty family keeps its typeface while
        // size and style change.
        TFontSpec f = d->GetFont();
        if (!family.isEmpty()) f.Name = family;
        f.Size = size;
        f.Bold = style.contains('b');
        f.Italic = style.contains('i');
        f.Underline = style.contains('u');
        f.StrikeOut = style.contains('s');
        // Text colour and background are passed as integers with red in the lowest byte; the ink
        // check below reads the same background as QColor(255, 240, 224).
        f.Color = 0x00204080;
        d->SetFont(f);
        d->SetFrameWidth(frame);
        d->SetBackgroundColor(0x00E0F0FF);
        d->SetDecimals(decimals);
        d->SetFixedDecimals(fixed);
        d->SetUnit(unit);
        d->SetShowUnit(!unit.isEmpty());
        // The alignment is set on the label directly, and Reference copies it from there, so both
        // pictures use the same alignment.
        if (align != 0) d->ValueLabel->setAlignment(Qt::Alignment(align));
        if (!source.isEmpty()) d->SetSource(source);
        d->SetValue(value);
        // SetValue alone does not change the text; ShowValue puts the formatted value into the
        // label.
        d->ShowValue();
        if (!source.isEmpty()) QCOMPARE(d->ValueLabel->text(), QStringLiteral("Formel?"));

        const QImage got = d->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The reference is built from the display's current labels and frame, so it only tests how
        // the text is painted, not how it is formatted.
        const QString diff = Difference(got, Reference(d));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The value is really there (not two empty boxes alike).
        const QRect box = d->ValueLabel->geometry();
        // An empty value box (as with the very wide frame) leaves nothing to count. Otherwise more
        // than 20 non-background pixels prove the text was drawn, so two equally blank pictures
        // cannot pass.
        if (!box.isEmpty()) QVERIFY(InkPixels(got, box, QColor(255, 240, 224).rgb()) > 20);
    }

    void plainNumbersAreDrawnAsGlyphRun() {
        // Digits, separators and the exponent of the display's own font take the cheap path;
        // a decorated font takes the layout.
        auto* d = NewDisplay();
        d->SetValue(-1.25e-7);
        d->ShowValue();
        // Grabbing forces a paint, and only after one do PaintedAsGlyphRun and InkRect describe
        // the current text.
        d->grab();
        QVERIFY(d->ValueLabel->PaintedAsGlyphRun());
        QVERIFY(!d->ValueLabel->InkRect().isEmpty());
        TFontSpec f = d->GetFont();
        f.Underline = true;
        d->SetFont(f);
        d->grab();
        QVERIFY(!d->ValueLabel->PaintedAsGlyphRun());
        // After a layout paint the ink rectangle is empty, so only glyph-run paints offer a small
        // area to repaint.
        QVERIFY(d->ValueLabel->InkRect().isEmpty());
    }

    void changesOnScreenLeaveNoTrace_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("bold");
        QTest::newRow("own font") << QString() << false << false;
        QTest::newRow("serif italic") << QStringLiteral("Liberation Serif") << true << false;
        // A family with one upright face: bold and slant are made from it.
        QTest::newRow("made bold and slanted")
            << QStringLiteral("DejaVu Math TeX Gyre") << true << true;
    }
    void changesOnScreenLeaveNoTrace() {
        // Each change repaints only part of the box (the old and the new ink) or all of it (new
        // colours, frame, font); the window must end up as a fresh display would look.
        QFETCH(QString, family);
        QFETCH(bool, italic);
        QFETCH(bool, bold);
        auto* d = NewDisplay();
        TFontSpec f = d->GetFont();
        if (!family.isEmpty()) f.Name = family;
        f.Italic = italic;
        f.Bold = bold;
        f.Size = 18;
        d->SetFont(f);
        // The count watches the value label only, because that is the part whose partial repaints
        // are under test.
        TPaintCount count(d->ValueLabel);
        // Each step records the paint count, makes a change, and waits (QTRY_ polls the event
        // loop) until at least one new paint has happened. It then compares the screen with a
        // fresh reference, so any ink left from earlier values shows up as a difference.
        const auto step = [&](const char* What, const std::function<void()>& Change) {
            const int before = count.Paints;
            Change();
            QTRY_VERIFY2(count.Paints > before, What);
            const QString diff = Difference(OnScreen(d), Reference(d));
            QVERIFY2(diff.isEmpty(), qPrintable(QString::fromLatin1(What) + ": " + diff));
        };
        // The show lambda returns a change that sets a value and shows it, so value steps and
        // setting steps go through the same step().
        const auto show = [d](double V) {
            return [d, V] {
                d->SetValue(V);
                d->ShowValue();
            };
        };
        step("wide", show(-12345.678));
        // The partial repaints below are what this test is about.
        QVERIFY(d->ValueLabel->PaintedAsGlyphRun());
        step("narrow", show(1));
        step("other digits", show(88.8));
        step("exponent", show(7.5e-9));
        // New background, frame and colour steps repaint the whole box; the value steps between
        // them check that the partial path uses the new settings.
        step("background", [d] { d->SetBackgroundColor(0x0080FFFF); });
        step("same width", show(99.9));
        step("frame 0", [d] { d->SetFrameWidth(0); });
        step("under the pen", show(-0.5));
        step("frame colour", [d] { d->SetFrameColor(0x000000FF); });
        step("unit", [d] {
            d->SetUnit(QStringLiteral("m/s"));
            d->SetShowUnit(true);
        });
        // f is a copy held by the mutable lambda, so changing its size and boldness does not touch
        // the font the test set at the start.
        step("font", [d, f]() mutable {
            f.Size = 12;
            f.Bold = true;
            d->SetFont(f);
        });
        step("short again", show(3));
    }

    void unchangedTextDoesNotRepaint() {
        TTerminal term;
        auto* d = NewDisplay();
        // The display shows channel #5 with one decimal; UpdateChannelDependencies links it to the
        // terminal's channel before any command arrives.
        d->SetSource(QStringLiteral("#5"));
        d->SetDecimals(1);
        UpdateChannelDependencies(term);
        TPaintCount count(d->ValueLabel);
        // Each command is decoded under a TDecodeGuard for the terminal, the same way the XY chart
        // test's Decode helper does it.
        const auto command = [&term](const char* C) {
            bool forwarded = false;
            TDecodeGuard g(term);
            term.Decode(C, forwarded);
        };
        command("#5F12,3;");
        term.TimerTick();
        // The first value must paint at least once; the 50 ms wait then lets any late paints land
        // before the base count is taken.
        QTRY_VERIFY(count.Paints >= 1);
        QTest::qWait(50);
        const int base = count.Paints;
        const QRect oldInk = d->ValueLabel->InkRect();
        QVERIFY(!oldInk.isEmpty());

        // Ticks without a new value, and a new value that shows the same text, paint nothing.
        term.TimerTick();
        // 12,34 with one decimal is shown as "12,3", the same text as before, so this value must
        // not cause a paint.
        command("#5F12,34;");
        term.TimerTick();
        term.TimerTick();
        QTest::qWait(50);
        QCOMPARE(count.Paints, base);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("12,3"));

        // Three values between two paints: one paint, of the last.
        for (const char* c : {"#5F1;", "#5F2;", "#5F7;"}) {
            command(c);
            term.TimerTick();
        }
        QTRY_COMPARE(count.Paints, base + 1);
        // Waiting again confirms that no second paint comes late.
        QTest::qWait(50);
        QCOMPARE(count.Paints, base + 1);
        QCOMPARE(d->ValueLabel->text(), QStringLiteral("7"));
        // Only where the old and the new text have ink, not the whole box.
        const QRect painted = count.Region.boundingRect();
        // The repainted region must cover the old text's ink (to erase it) and the new ink (to
        // draw it).
        QVERIFY(count.Region.contains(oldInk));
        QVERIFY(count.Region.contains(d->ValueLabel->InkRect()));
        // A region narrower than half the label shows that only the ink areas were repainted, not
        // the whole box.
        QVERIFY2(painted.width() < d->ValueLabel->width() / 2,
                 qPrintable(QStringLiteral("painted %1 of %2 pixels wide")
                                .arg(painted.width())
                                .arg(d->ValueLabel->width())));
    }

    void valueIsAccessibleText() {
        auto* d = NewDisplay();
        d->SetValue(13.3);
        d->ShowValue();
        // The interface is queried once and then reused, so the second check shows that its name
        // follows later values rather than a copy made when it was queried.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d->ValueLabel);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::StaticText);
        // The accessible name is the shown text, with the locale's decimal comma.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("13,3"));
        d->SetValue(-2);
        d->ShowValue();
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("-2"));
    }
};

QTEST_MAIN(TstValueLabel)
#include "tst_valuelabel.moc"
