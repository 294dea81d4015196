// Limits that latch: the check with its hysteresis (a table of value runs), a spike between two
// refresh ticks, the red frame that stays until acknowledged on the numeric display, the gauge
// and the LED fed by the decoding thread, the gauge's bands, the "Alarme" window, the hook, and
// project files both ways.
#include "support/InstrumentTestSupport.h"

#include "app/uAlarmList.h"
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uLimitWatch.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/uLimitRows.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXled.h"
#include "project/uProjectFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cmath>
#include <limits>
#include <thread>

using namespace support;

// Registers the list type so the hysteresis table can hold a whole run of values and the expected
// alarms as single columns.
Q_DECLARE_METATYPE(QList<double>)

namespace {

// A quiet NaN. In the data rows it means "no limit on this side", because hysteresis() sets a
// limit only when the value is not NaN. The last row also feeds it to Check, where it must raise
// nothing.
constexpr double Off = std::numeric_limits<double>::quiet_NaN();

// Reads a fixture from the FIXTURES directory. It gives an empty array when the file cannot be
// opened, which projectFilesBothWays rejects with isEmpty before comparing anything.
QByteArray Fixture(const char* Name) {
    QFile f(QStringLiteral(FIXTURES "/") + QLatin1String(Name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Clears every registered file-load set and registers the three instruments' sets again. It runs
// once at start and again at the end of projectFilesBothWays to undo RegisterPlainSets for later
// tests.
void RegisterSets() {
    TFileLoad::ClearSets();
    TMXAnalogDisp::FLInit();
    TMXNumericDisp::FLInit();
    TMXled::FLInit();
}

// A reader from before the limits: the same sets without their keys.
void RegisterPlainSets() {
    RegisterSets();
    for (TFLSet* s : TFileLoad::Sets())
        std::erase_if(s->Values, [](const std::unique_ptr<TFLEintrag>& V) {
            // rfind with start position 0 is a prefix test, so keys such as "alarmLowOn" are
            // dropped and all other keys stay.
            return V->Key.rfind("alarm", 0) == 0;
        });
}

// Sends the commands through a real decode on a thread of its own, as a receive thread does.
void DecodeOnThread(TTerminal& Term, const std::vector<std::string>& Commands) {
    // The lambda captures by reference, and join comes before returning, so Term and Commands
    // outlive the thread. The guard is taken per command, so the decode lock is held for one
    // Decode at a time.
    std::thread t([&] {
        for (const auto& c : Commands) {
            bool forwarded = false;
            TDecodeGuard g(Term);
            Term.Decode(c, forwarded);
        }
    });
    t.join();
}

// The pen of the frame an alarm colours, whichever kind E is.
std::int32_t FramePen(TMXElement* E) {
    // The LED colours its Face rather than a Frame. The -1 for any other type is never compared in
    // these tests.
    if (auto* n = dynamic_cast<TMXNumericDisp*>(E)) return n->Frame->PenColor();
    if (auto* g = dynamic_cast<TMXAnalogDisp*>(E)) return g->Frame->PenColor();
    if (auto* l = dynamic_cast<TMXled*>(E)) return l->Face->PenColor();
    return -1;
}

TLimitWatch* WatchOf(TMXElement* E) {
    // Callers dereference the result unchecked, so it is only used with the three kinds listed
    // here.
    if (auto* n = dynamic_cast<TMXNumericDisp*>(E)) return &n->Watch;
    if (auto* g = dynamic_cast<TMXAnalogDisp*>(E)) return &g->Watch;
    if (auto* l = dynamic_cast<TMXled*>(E)) return &l->Watch;
    return nullptr;
}

// Any kind that is neither the numeric display nor the gauge gives an LED, so the third row of
// kinds() lands in the default branch.
TMXElement* Make(int Kind) {
    switch (Kind) {
    case TMXNumericDisp::Kind:
        return TMXNumericDisp::CreateObject();
    case TMXAnalogDisp::Kind:
        return TMXAnalogDisp::CreateObject();
    default:
        return TMXled::CreateObject();
    }
}

} // namespace

// One sheet serves every test. The temporary directory holds the project file that saved() writes.
class TstLimits : public QObject {
    Q_OBJECT

    TSheet sheet;
    QTemporaryDir dir;

    // Writes the whole project to p.mdrx and returns its bytes. A failed write or read yields an
    // empty array, so a comparison against a fixture then fails instead of passing by accident.
    QByteArray saved() {
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("p.mdrx"));
        if (!TProjectFile::Write()) return {};
        QFile f(TFileLoad::ProjectFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The three instrument kinds as data rows, so a single test body runs once per kind.
    static void kinds() {
        QTest::addColumn<int>("kind");
        QTest::newRow("numeric display") << TMXNumericDisp::Kind;
        QTest::newRow("gauge") << TMXAnalogDisp::Kind;
        QTest::newRow("LED") << TMXled::Kind;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Drawing helpers and the operator and function tables are set up before any instrument
        // exists. The property pages and file sets are registered next. Only then is the window
        // waited for.
        sheet.Create();
        DrawHelpersInit();
        FillOperatorTable();
        FillFunctionTable();
        TMXAnalogDisp::EEInit();
        TMXNumericDisp::EEInit();
        TMXled::EEInit();
        RegisterSets();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.Window));
    }
    void cleanupTestCase() { sheet.Destroy(); }
    void init() { sheet.Init(); }
    void cleanup() {
        sheet.Cleanup();
        // The hook may capture a finished test's locals, so it is cleared before the next test.
        TAlarmCenter::Instance().OnAlarm = nullptr;
        // Deleting the instruments must remove their alarms as well, so nothing leaks into the
        // next test.
        QVERIFY(TAlarmCenter::Instance().Alarms().empty()); // they go with their instruments
    }

    // The zone is -1 below the low limit, 0 within and 1 above. Trace with high 80 and hysteresis
    // 5. The run 81, 77, 82 raises only 81, because 77 is still above 75. The run 81, 75, 82
    // raises again at 82, since reaching 75 re-arms the watch.
    void hysteresis_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("hyst");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("alarms");
        QTest::addColumn<int>("zone");
        using L = QList<double>;
        QTest::newRow("no limit set") << Off << Off << 0.0 << L{-1e9, 1e9} << L{} << 0;
        QTest::newRow("high crossed") << Off << 80.0 << 0.0 << L{50, 81} << L{81} << 1;
        QTest::newRow("at the limit is within") << 10.0 << 80.0 << 0.0 << L{80, 10} << L{} << 0;
        QTest::newRow("back within the hysteresis: no new alarm")
            << Off << 80.0 << 5.0 << L{81, 77, 82} << L{81} << 1;
        QTest::newRow("back past the hysteresis: armed again")
            << Off << 80.0 << 5.0 << L{81, 75, 82} << L{81, 82} << 1;
        QTest::newRow("back to exactly limit minus hysteresis")
            << Off << 80.0 << 5.0 << L{81, 75} << L{81} << 0;
        QTest::newRow("low crossed, back within the hysteresis")
            << 10.0 << Off << 2.0 << L{9, 11, 8} << L{9} << -1;
        QTest::newRow("low then straight to high")
            << 10.0 << 80.0 << 1.0 << L{5, 90} << L{5, 90} << 1;
        QTest::newRow("spike between two ticks")
            << Off << 80.0 << 0.0 << L{10, 500, 10} << L{500} << 0;
        QTest::newRow("no hysteresis: every crossing")
            << Off << 80.0 << 0.0 << L{81, 80, 81} << L{81, 81} << 1;
        QTest::newRow("not a number is no value") << 10.0 << 80.0 << 0.0 << L{Off} << L{} << 0;
    }
    void hysteresis() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, hyst);
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, alarms);
        QFETCH(int, zone);
        TAlarmCenter& c = TAlarmCenter::Instance();
        QList<double> raised, limits;
        // Collects the value and limit of each alarm the centre announces. The connection is
        // removed once the watch is gone.
        auto conn = connect(&c, &TAlarmCenter::Raised, this, [&](const TAlarm& A) {
            raised << A.Value;
            limits << A.Limit;
        });
        {
            // The block ends the watch's life before disconnect, and cleanup then expects its
            // alarms to be gone from the centre.
            TLimitWatch w;
            // The name callback supplies the instrument name that the centre stores with each
            // alarm.
            w.Name = [] { return QStringLiteral("Prüfling"); };
            if (!std::isnan(low)) {
                w.SetLow(low);
                w.SetLowOn(true);
            }
            if (!std::isnan(high)) {
                w.SetHigh(high);
                w.SetHighOn(true);
            }
            w.SetHysteresis(hyst);
            // All values before the main thread looks, as between two refresh ticks.
            for (double v : values)
                w.Check(v);
            // Check only records. Deliver on this thread passes the recorded alarms on, and only
            // after it has Raised fired.
            c.Deliver();
            QCOMPARE(raised, alarms);
            for (int i = 0; i < raised.size(); ++i)
                QCOMPARE(limits[i], raised[i] > high ? high : low);
            QCOMPARE(w.GetZone(), zone);
            // Nothing is acknowledged here, so every raised alarm still counts as unacknowledged.
            QCOMPARE(w.GetUnacknowledged(), int(alarms.size()));
            QCOMPARE(w.Alarmed(), !alarms.isEmpty());
            QCOMPARE(int(c.Alarms().size()), int(alarms.size()));
            if (!alarms.isEmpty())
                QCOMPARE(c.Alarms().back().Instrument, QStringLiteral("Prüfling"));
        }
        disconnect(conn);
    }

    void latchesUntilAcknowledged_data() { kinds(); }
    void latchesUntilAcknowledged() {
        QFETCH(int, kind);
        TTerminal term;
        TMXElement* e = Make(kind);
        e->SetSource(QStringLiteral("#5"));
        TLimitWatch& w = *WatchOf(e);
        // The colour chosen for the frame, taken before any alarm, which each later check compares
        // against.
        const std::int32_t chosen = FramePen(e);
        // Binds the "#5" source to the terminal's channel so that decoded commands reach the
        // instrument.
        UpdateChannelDependencies(term);

        // No limit yet: the instrument is as it always was.
        DecodeOnThread(term, {"#5F500;"});
        QTest::qWait(20);
        QCOMPARE(FramePen(e), chosen);
        QVERIFY(TAlarmCenter::Instance().Alarms().empty());

        w.SetHigh(80);
        w.SetHighOn(true);
        TAlarm hooked;
        TAlarmCenter::Instance().OnAlarm = [&](const TAlarm& A) { hooked = A; };
        // A spike that comes and goes before anything is shown.
        DecodeOnThread(term, {"#5F10;", "#5F200;", "#5F10;"});
        QTRY_COMPARE(FramePen(e), MXAlarm::FrameColor);
        QCOMPARE(w.GetZone(), 0);
        QCOMPARE(hooked.Value, 200.0);
        QCOMPARE(hooked.Limit, 80.0);
        QVERIFY(hooked.High);
        // The alarm's instrument name ends with the source in brackets.
        QVERIFY(hooked.Instrument.endsWith(QStringLiteral(" (#5)")));
        // The chosen colour is what the page and the file see.
        QCOMPARE(TProjectFile::SetText(*e).contains("frameColor $00C0C0C0"), true);
        // Several refresh ticks pass without an acknowledgement, and the latch holds.
        QTest::qWait(30);
        QCOMPARE(FramePen(e), MXAlarm::FrameColor); // still red: nobody acknowledged

        TAlarmCenter::Instance().AcknowledgeAll();
        QCOMPARE(FramePen(e), chosen);

        // Acknowledged while still beyond: red until the value is back.
        DecodeOnThread(term, {"#5F90;"});
        QTRY_COMPARE(FramePen(e), MXAlarm::FrameColor);
        TAlarmCenter::Instance().AcknowledgeAll();
        QCOMPARE(FramePen(e), MXAlarm::FrameColor);
        DecodeOnThread(term, {"#5F50;"});
        QTRY_COMPARE(FramePen(e), chosen);
        QCOMPARE(int(TAlarmCenter::Instance().Alarms().size()), 2);
    }

    void gaugeShowsItsBands() {
        auto* g = TMXAnalogDisp::CreateObject();
        g->resize(400, 60);
        g->SetMinimum(0);
        g->SetMaximum(100);
        const QImage before = g->Gauge->Render();
        // Computes the same scale geometry the gauge draws with. Probe points sit at 90 % (plus 2
        // px), 5 % and 60 % of the span, using integer division.
        const TGaugeGeometry geo = TAnalogDisp::Geometry(g->Gauge->width(), 0, 0, 100, 4, 5);
        const int span = geo.X1 - geo.X0;
        const QPoint inHigh(geo.X0 + span * 90 / 100 + 2, 1), inLow(geo.X0 + span * 5 / 100, 1),
            middle(geo.X0 + span * 60 / 100, 1);
        const QColor red = ColorFromBGR(MXAlarm::FrameColor);
        QVERIFY(before.pixelColor(inHigh) != red);
        // High 85 puts the 90 % probe inside the high band, and low 10 puts the 5 % probe inside
        // the low band. The 60 % probe must keep its old colour.
        g->Watch.SetHigh(85);
        g->Watch.SetHighOn(true);
        g->Watch.SetLow(10);
        g->Watch.SetLowOn(true);
        const QImage with = g->Gauge->Render();
        QCOMPARE(with.pixelColor(inHigh), red);
        QCOMPARE(with.pixelColor(inLow), red);
        QCOMPARE(with.pixelColor(middle), before.pixelColor(middle));
        // Turning the low limit off removes its band, while its value stays set.
        g->Watch.SetLowOn(false);
        QVERIFY(g->Gauge->Render().pixelColor(inLow) != red);
    }

    void alarmList() {
        TAlarmList list;
        int beeps = 0;
        // Counts sounds instead of playing them. They happen only while CheckSound is checked.
        list.Sound = [&] { ++beeps; };
        QCOMPARE(TAlarmList::ButtonText(0), QStringLiteral("Alarme"));
        QCOMPARE(TAlarmList::ButtonText(3), QStringLiteral("Alarme (3)"));
        QPushButton button;
        AttachAlarmButton(&button);
        QCOMPARE(button.text(), QStringLiteral("Alarme"));

        auto* n = TMXNumericDisp::CreateObject();
        n->SetDenom(QStringLiteral("Kessel"));
        n->Watch.SetLow(5);
        n->Watch.SetLowOn(true);
        // 4 is below 5 and raises alarm one while sound is off. Then 6 re-arms the watch
        // (hysteresis 0) and 3 raises alarm two. That alarm plays the one sound and gives the
        // table its second row.
        n->SetValue(4);
        TAlarmCenter::Instance().Deliver();
        QCOMPARE(beeps, 0); // "Ton" is off
        list.CheckSound->setChecked(true);
        n->SetValue(6);
        n->SetValue(3);
        TAlarmCenter::Instance().Deliver();
        QCOMPARE(beeps, 1);
        QCOMPARE(list.Table->rowCount(), 2);
        QCOMPARE(list.Table->item(0, 1)->text(), QStringLiteral("Kessel"));
        QCOMPARE(list.Table->item(0, 2)->text(), QStringLiteral("4"));
        QCOMPARE(list.Table->item(1, 3)->text(), QStringLiteral("Untergrenze 5"));
        QCOMPARE(button.text(), QStringLiteral("Alarme (2)"));

        list.Table->selectRow(0);
        QTest::mouseClick(list.ButtonAck, Qt::LeftButton);
        // Acknowledging the selected row marks only that alarm. The watch stays alarmed because
        // the value is still 3.
        QVERIFY(TAlarmCenter::Instance().Alarms()[0].Acknowledged);
        QVERIFY(!TAlarmCenter::Instance().Alarms()[1].Acknowledged);
        QCOMPARE(button.text(), QStringLiteral("Alarme (1)"));
        QVERIFY(n->Watch.Alarmed());
        QTest::mouseClick(list.ButtonAckAll, Qt::LeftButton);
        QCOMPARE(TAlarmCenter::Instance().Unacknowledged(), 0);
        QCOMPARE(button.text(), QStringLiteral("Alarme"));
        QVERIFY(n->Watch.Alarmed()); // 3 is still below the limit
        n->SetValue(7);
        TAlarmCenter::Instance().Deliver();
        QVERIFY(!n->Watch.Alarmed());
        // Acknowledged alarms keep their rows after the value recovers. They vanish only when
        // their instrument is deleted.
        QCOMPARE(list.Table->rowCount(), 2);
        delete n;
        QCOMPARE(list.Table->rowCount(), 0);
    }

    void pageRows() {
        for (int kind : {TMXNumericDisp::Kind, TMXAnalogDisp::Kind, TMXled::Kind}) {
            // Every kind's property page must offer the three limit rows.
            const QStringList rows = PageRows(PropertyPage(kind));
            const QString all = rows.join(QLatin1Char('\n'));
            QVERIFY2(all.contains(QStringLiteral("Untergrenze")) &&
                         all.contains(QStringLiteral("Obergrenze")) &&
                         all.contains(QStringLiteral("Hysterese")),
                     qPrintable(all));
        }
        // The page writes through to the watch.
        auto* l = TMXled::CreateObject();
        ShowPage(l);
        TEEEZeichenUAuswahl* high = nullptr;
        // Finds the high-limit row by its label text, since rows are not addressed by name.
        for (TEEEintrag* r : PropertyPage(TMXled::Kind)->Entries) {
            auto* t = dynamic_cast<TEEEZeichenUAuswahl*>(r);
            const auto* label = t ? t->findChild<QLabel*>() : nullptr;
            if (label && label->text() == QStringLiteral("Obergrenze")) high = t;
        }
        QVERIFY(high);
        // A decimal comma typed in the page is read as 2.5 once Return commits the edit.
        high->Edit->setText(QStringLiteral("2,5"));
        QTest::keyClick(high->Edit, Qt::Key_Return);
        // Clicks 7 px from the left so the click lands on the box itself rather than its text.
        QTest::mouseClick(high->Check, Qt::LeftButton, {}, QPoint(7, high->Check->height() / 2));
        HidePage();
        QCOMPARE(l->Watch.GetHigh(), 2.5);
        QVERIFY(l->Watch.GetHighOn());
    }

    void projectFilesBothWays() {
        const QByteArray before = Fixture("limits-before.mdrx");
        const QByteArray with = Fixture("limits.mdrx");
        QVERIFY(!before.isEmpty() && !with.isEmpty());

        // The old form opens and saves exactly as before, without limits.
        TProjectFile::Read(before);
        QCOMPARE(int(ElementList.Items.size()), 3);
        for (auto* e : ElementList.Items)
            QVERIFY(!WatchOf(dynamic_cast<TMXElement*>(e))->AnyLimit());
        // A file without limits saves back byte for byte.
        QCOMPARE(saved(), before);
        // The texts that give every value (the undo history's, the unsaved check's) bring no
        // limit back either.
        const QByteArray all = TProjectFile::Snapshot();
        QVERIFY(all.contains("alarmLowOn false"));
        sheet.Cleanup();
        TProjectFile::Read(all);
        QCOMPARE(saved(), before);
        QCOMPARE(TProjectFile::Snapshot(), all);
        sheet.Cleanup();

        // The new keys read back and save the same.
        TProjectFile::Read(with);
        // List items are TElementInput, so each is cast there first and then to its kind. The
        // fixture order is numeric display, LED, gauge.
        auto* n = dynamic_cast<TMXNumericDisp*>(static_cast<TElementInput*>(ElementList.Items[0]));
        auto* l = dynamic_cast<TMXled*>(static_cast<TElementInput*>(ElementList.Items[1]));
        auto* g = dynamic_cast<TMXAnalogDisp*>(static_cast<TElementInput*>(ElementList.Items[2]));
        QVERIFY(n && l && g);
        QVERIFY(n->Watch.GetHighOn() && !n->Watch.GetLowOn());
        QCOMPARE(n->Watch.GetHigh(), 80.0);
        QCOMPARE(n->Watch.GetHysteresis(), 2.0);
        QVERIFY(l->Watch.GetLowOn() && !l->Watch.GetHighOn());
        QCOMPARE(l->Watch.GetLow(), 1.0);
        QVERIFY(g->Watch.GetLowOn() && g->Watch.GetHighOn());
        QCOMPARE(g->Watch.GetLow(), 2.0);
        QCOMPARE(g->Watch.GetHigh(), 8.0);
        QCOMPARE(saved(), with);
        const QByteArray withAll = TProjectFile::Snapshot();
        sheet.Cleanup();
        TProjectFile::Read(withAll);
        QCOMPARE(saved(), with);
        // Cleanup and Read made new objects, so the LED is fetched again from the list.
        l = dynamic_cast<TMXled*>(static_cast<TElementInput*>(ElementList.Items[1]));
        // A copy takes the limits along, and only those that are set.
        auto* copy = dynamic_cast<TMXled*>(l->Clone());
        QVERIFY(copy && copy->Watch.GetLowOn() && !copy->Watch.GetHighOn());
        sheet.Cleanup();

        // A reader without the keys opens the new file as the old one.
        RegisterPlainSets();
        TProjectFile::Read(with);
        QCOMPARE(int(ElementList.Items.size()), 3);
        for (auto* e : ElementList.Items)
            QVERIFY(!WatchOf(dynamic_cast<TMXElement*>(e))->AnyLimit());
        QCOMPARE(saved(), before);
        // Restores the full sets for any test that runs afterwards.
        RegisterSets();
    }
};

QTEST_MAIN(TstLimits)
#include "tst_limits.moc"
