// What a screen reader hears of the dashboard: each instrument's name, kind and, on the run
// page, its value with unit; the button and the string sender pressed through the interface.
#include "support/ProgramTestSupport.h"

#include "app/uAccessibleInstruments.h"
#include "app/uEditMode.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXled.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Keeps overwriting found, so it returns the last matching element in ElementList, or nullptr if
// there is none.
template <class T> T* Only() {
    T* found = nullptr;
    for (int i = 0; i < ElementList.Count(); ++i)
        if (auto* e = dynamic_cast<T*>(ElementList[i])) found = e;
    return found;
}

QAccessibleInterface* Of(QWidget* W) {
    return QAccessible::queryAccessibleInterface(W);
}

} // namespace

class TstAccessible : public QObject {
    Q_OBJECT

    TMXElement* byKind(int Kind) {
        for (int i = 0; i < ElementList.Count(); ++i) {
            auto* e = dynamic_cast<TMXElement*>(ElementList[i]);
            // Entries marked SubInput are skipped, and the first other element of the kind wins.
            if (e && e->ElementType == Kind && !e->SubInput) return e;
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(StartProgramShown());
        // With the German locale, 8.2 reads "8,2" in the expected texts. cleanupTestCase restores
        // the C locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The sample dashboard and one of each other kind.
        TMXTimeChart::AddNew()->SetTop(200);
        // These are added next to the sample dashboard. Only() picks the last of each kind, which
        // is the new one if the sample already has one.
        TMXMultiTimeChart::AddNew()->SetTop(200);
        TMXled::AddNew()->SetTop(420);
        TMXFileRec::AddNew()->SetTop(420);
        auto* gauge = Only<TMXAnalogDisp>();
        gauge->SetDenom(QStringLiteral("Druck"));
        gauge->SetUnit(QStringLiteral("bar"));
        Only<TMXNumericDisp>()->SetDenom(QStringLiteral("Temperatur"));
        Only<TMXNumericDisp>()->SetUnit(QStringLiteral("°C"));
        auto* chart = Only<TMXTimeChart>();
        chart->SetSource(QStringLiteral("#5"));
        chart->SetUnit(QStringLiteral("bar"));
        Only<TMXled>()->SetSource(QStringLiteral("#5>1"));
        Only<TMXStringSend>()->SetEditText(QStringLiteral("Start 1"));
        // Values are voiced only on the run page, which is page 0, with the edit panel inactive.
        TabBar->Select(0);
        QVERIFY(!EditPanel->Active);
        // This input supplies the "8,2" and the remote text that the run texts in
        // instrumentsAnswer_data expect.
        QVERIFY(Terminal->ManualInput("#5F8,2;"));
        QVERIFY(Terminal->ManualInput("#7SPumpe läuft;"));
        // The charts' newest points, as the sampling clock would have drawn them.
        chart->Chart->Append(0, 1, 8.2);
        // Appended points become part of the chart's answer only after Publish.
        chart->Chart->Publish();
        auto* multi = Only<TMXMultiTimeChart>();
        // With curves 2 and 3 inactive, the four-curve chart names only Messkurve1 and Messkurve2.
        multi->SetCurveActive(2, false);
        multi->SetCurveActive(3, false);
        multi->Chart->Append(0, 1, 8.2);
        multi->Chart->Append(1, 1, 10.2);
        multi->Chart->Publish();
    }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Name, kind and value of every kind, on the run page and on the edit page.
    void instrumentsAnswer_data() {
        QTest::addColumn<int>("Kind");
        QTest::addColumn<int>("Role");
        QTest::addColumn<QString>("Run");
        QTest::addColumn<QString>("Edit");
        // The role is stored as an int because the column is typed int. The texts go through
        // fromUtf8 so that umlauts and °C survive.
        const auto row = [](const char* Name, int Kind, QAccessible::Role Role, const char* Run,
                            const char* Edit) {
            QTest::addRow("%s", Name)
                << Kind << int(Role) << QString::fromUtf8(Run) << QString::fromUtf8(Edit);
        };
        row("gauge", TMXAnalogDisp::Kind, QAccessible::Dial, "Druck, Analoganzeige, 8,2 bar",
            "Druck, Analoganzeige");
        row("numeric", TMXNumericDisp::Kind, QAccessible::StaticText,
            "Temperatur, Digitalanzeige, 8,2 °C", "Temperatur, Digitalanzeige");
        row("text", TMXRemoteLabel::Kind, QAccessible::StaticText, "Fernanzeige, Pumpe läuft",
            "Fernanzeige");
        row("sender", TMXStringSend::Kind, QAccessible::Grouping, "Zeichenausgabe, Start 1",
            "Zeichenausgabe");
        row("button", TMXButton::Kind, QAccessible::Button, "Taster", "Taster");
        row("lamp", TMXled::Kind, QAccessible::Indicator, "Leuchtdiode, an", "Leuchtdiode");
        row("chart", TMXTimeChart::Kind, QAccessible::Chart, "Zeitdiagramm, 8,2 bar",
            "Zeitdiagramm");
        row("four curves", TMXMultiTimeChart::Kind, QAccessible::Chart,
            "Mehrfach-Zeitdiagramm, Messkurve1 8,2; Messkurve2 10,2", "Mehrfach-Zeitdiagramm");
        row("recorder", TMXFileRec::Kind, QAccessible::Grouping, "Rekorder, Dateischreiber, aus",
            "Rekorder, Dateischreiber");
    }
    void instrumentsAnswer() {
        QFETCH(int, Kind);
        TMXElement* e = byKind(Kind);
        QVERIFY(e);
        QAccessibleInterface* a = Of(e);
        QVERIFY(a);
        QFETCH(int, Role);
        QFETCH(QString, Run);
        QCOMPARE(int(a->role()), Role);
        QCOMPARE(a->text(QAccessible::Name), Run);
        // The description is the kind name that the program itself computes, not a fixed string.
        QCOMPARE(a->text(QAccessible::Description), InstrumentKindName(*e));
        // On the edit page the name drops the value and the Value text is empty. Going back to
        // page 0 lets the next row start on the run page again.
        TabBar->Select(1);
        QVERIFY(EditPanel->Active);
        QTEST(Of(e)->text(QAccessible::Name), "Edit");
        QVERIFY(Of(e)->text(QAccessible::Value).isEmpty());
        TabBar->Select(0);
    }

    // The button and the string sender are pressed through the interface; the others have
    // nothing to press.
    void pressThroughTheInterface() {
        // The spies watch the Qt buttons inside the instruments, so each pressAction must emit
        // clicked exactly once.
        QSignalSpy pressed(Only<TMXButton>()->PushButton, &QPushButton::clicked);
        QSignalSpy sent(Only<TMXStringSend>()->SendButton, &QPushButton::clicked);
        for (QWidget* w : {static_cast<QWidget*>(Only<TMXButton>()),
                           static_cast<QWidget*>(Only<TMXStringSend>())}) {
            QAccessibleActionInterface* act = Of(w)->actionInterface();
            QVERIFY(act);
            QVERIFY(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
            act->doAction(QAccessibleActionInterface::pressAction());
        }
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(sent.count(), 1);
        QAccessibleActionInterface* gauge = Of(Only<TMXAnalogDisp>())->actionInterface();
        // The gauge passes with no action interface at all, or with one that lacks pressAction.
        QVERIFY(!gauge ||
                !gauge->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // It is declared last, so QTest runs it after every other test slot and before
    // cleanupTestCase.
    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstAccessible)
#include "tst_accessible.moc"
