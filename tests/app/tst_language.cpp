// German everywhere: Qt's own dialogs read German through Qt's catalogue while numbers keep the
// separator of the regional settings (the test runs once with "." and once with ","), and the
// stand-in fonts let every caption of the started program fit the widget it was laid out for.
#include "app/uAbout.h"
#include "app/uInit.h"
#include "app/uLanguage.h"
#include "app/uMain.h"
#include "core/uConvert.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

namespace {

// The separator the test runs with: MELDRIX_TEST_SEPARATOR is "." or ",".
bool GermanSeparator() {
    return qgetenv("MELDRIX_TEST_SEPARATOR") == ",";
}

// Where a widget draws its caption, how far the ink of the caption reaches past the widget's
// room for it (0 or less: it fits). Ink, not advance: a glyph's trailing bearing may be cut.
int Overflow(QWidget* W, QString& Caption) {
    const QFontMetrics fm = W->fontMetrics();
    auto inkWidth = [&fm](const QString& T) { return fm.boundingRect(T).right() + 1; };
    if (auto* l = qobject_cast<QLabel*>(W)) {
        if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text())) return 0;
        Caption = l->text();
        const QRect r = l->contentsRect().adjusted(l->margin(), 0, -l->margin(), 0);
        // A caption of several lines is as wide as its widest line.
        int widest = 0;
        for (const QString& line : Caption.split(QLatin1Char('\n')))
            widest = std::max(widest, inkWidth(line));
        return widest - r.width();
    }
    if (auto* c = qobject_cast<QCheckBox*>(W)) {
        if (c->text().isEmpty()) return 0;
        Caption = c->text();
        QStyleOptionButton o;
        o.initFrom(c);
        o.text = c->text();
        const QRect r = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, c);
        return r.left() + inkWidth(Caption) - c->width();
    }
    if (auto* b = qobject_cast<QPushButton*>(W)) {
        if (b->text().isEmpty()) return 0;
        Caption = b->text();
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        const QRect r = b->style()->subElementRect(QStyle::SE_PushButtonContents, &o, b);
        return inkWidth(Caption) - r.width();
    }
    if (auto* t = qobject_cast<QToolButton*>(W)) {
        if (t->text().isEmpty() || t->toolButtonStyle() == Qt::ToolButtonIconOnly) return 0;
        Caption = t->text();
        // The label is drawn inside the button's frame.
        const int frame = t->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, t);
        return inkWidth(Caption) - (t->width() - 2 * frame);
    }
    return 0;
}

QString ButtonText(QAbstractButton* B) {
    return B ? B->text().remove(QLatin1Char('&')) : QString();
}

} // namespace

class TstLanguage : public QObject {
    Q_OBJECT

    QChar separator;

private slots:
    void initTestCase() {
        QLocale::setDefault(GermanSeparator() ? QLocale(QLocale::German, QLocale::Germany)
                                              : QLocale::c());
        separator = QLocale().decimalPoint().at(0);
        QVERIFY(!InstallGermanTranslation(*qApp).isEmpty());
        InstallFontSubstitutions();
        StartProgram();
    }
    void cleanupTestCase() { EndProgram(); }

    void qtDialogsSpeakGerman() {
        QVERIFY(InstallGermanTranslation(*qApp).endsWith(QStringLiteral("qtbase_de.qm")));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Save | QDialogButtonBox::Close);
        QCOMPARE(ButtonText(box.button(QDialogButtonBox::Cancel)), QStringLiteral("Abbrechen"));
        QCOMPARE(ButtonText(box.button(QDialogButtonBox::Save)), QStringLiteral("Speichern"));
        QCOMPARE(ButtonText(box.button(QDialogButtonBox::Close)), QStringLiteral("Schließen"));
        QMessageBox m(QMessageBox::Question, QStringLiteral("Meldrix"), QStringLiteral("?"),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(ButtonText(m.button(QMessageBox::Yes)), QStringLiteral("Ja"));
        QCOMPARE(ButtonText(m.button(QMessageBox::No)), QStringLiteral("Nein"));
        QCOMPARE(ButtonText(m.button(QMessageBox::Cancel)), QStringLiteral("Abbrechen"));
        // A second call keeps the one catalogue.
        QCOMPARE(InstallGermanTranslation(*qApp), InstallGermanTranslation(*qApp));
    }

    void numbersKeepTheRegionalSeparator() {
        // The catalogue changed the texts, not the locale the numbers are written with.
        QCOMPARE(QLocale().decimalPoint().at(0), GermanSeparator() ? QChar(',') : QChar('.'));
        QCOMPARE(QLocale().decimalPoint().at(0), separator);
        bool ok;
        const QString want = QStringLiteral("12") + separator + QStringLiteral("5");
        QCOMPARE(QString::fromStdString(RealToText(12.5, ok)), want);
        // A real entry on the property panel shows its number the same way.
        TMXAnalogDisp* g = nullptr;
        for (TElementInput* i : ElementList.Items)
            if ((g = dynamic_cast<TMXAnalogDisp*>(i))) break;
        QVERIFY(g);
        const double old = g->GetMinimum();
        g->SetMinimum(12.5);
        ShowPage(g);
        bool found = false;
        for (QLineEdit* e : PropertyForm->findChildren<QLineEdit*>())
            if (e->isVisibleTo(PropertyForm) && e->text() == want) found = true;
        HidePage();
        g->SetMinimum(old);
        QVERIFY2(found, "the gauge's minimum is not shown with the regional separator");
    }

    void standInsMeasureLikeTheWindowFonts_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("face");
        QTest::newRow("Segoe UI") << "Segoe UI"
                                  << "Liberation Sans";
        QTest::newRow("Arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("Lucida Console") << "Lucida Console"
                                        << "DejaVu Sans Mono";
    }
    void standInsMeasureLikeTheWindowFonts() {
        QFETCH(QString, family);
        QFETCH(QString, face);
        QFont f(family);
        f.setPixelSize(15);
        QCOMPARE(QFontInfo(f).family(), face);
        QCOMPARE(FontStandIns(family).first(), face);
        // The window itself asks for the families by their own names.
        QCOMPARE(MainForm->font().family(), QStringLiteral("Segoe UI"));
        QCOMPARE(QFontInfo(MainForm->font()).family(), QStringLiteral("Liberation Sans"));
    }

    void storedFontNamesStayAsChosen() {
        TMXNumericDisp* d = nullptr;
        for (TElementInput* i : ElementList.Items)
            if ((d = dynamic_cast<TMXNumericDisp*>(i))) break;
        QVERIFY(d);
        TFontSpec f = d->GetFont();
        f.Name = QStringLiteral("Lucida Console");
        d->SetFont(f);
        QCOMPARE(d->GetFont().Name, QStringLiteral("Lucida Console"));
        ShowPage(d);
        bool shown = false;
        for (QLineEdit* e : PropertyForm->findChildren<QLineEdit*>())
            if (e->isVisibleTo(PropertyForm) && e->text() == QStringLiteral("Lucida Console"))
                shown = true;
        HidePage();
        QVERIFY(shown);
    }

    void everyCaptionFitsItsWidget() {
        // Every page of the property panel is built at start-up; the main window's strips and
        // the about window too. Each caption is measured on the real widget.
        QList<QWidget*> widgets = MainForm->findChildren<QWidget*>();
        widgets += FormAbout->findChildren<QWidget*>();
        QStringList cut, seen;
        for (QWidget* w : widgets) {
            // Qt's dialogs lay themselves out when shown; instruments draw the user's texts.
            bool skip = false;
            for (QWidget* p = w; p && !skip; p = p->parentWidget())
                skip = qobject_cast<QDialog*>(p) || qobject_cast<TMXElement*>(p);
            if (skip) continue;
            QString caption;
            const int over = Overflow(w, caption);
            if (!caption.isEmpty()) seen << caption;
            // Glyph bounds are rounded outwards: one pixel of slack.
            if (over > 1)
                cut << QStringLiteral("%1 (%2 px, %3 wide)").arg(caption).arg(over).arg(w->width());
        }
        // The captions that used to be cut are among those measured.
        for (const char* c : {"Zeigen", "Aufzeichnen", "csv-kompatibel", "=>", "Terminal aktiv",
                              "Konsole aktiv", "+ Mehrfach-Zeitdiagramm", "Signalausgang"})
            QVERIFY2(seen.contains(QLatin1String(c)), c);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
