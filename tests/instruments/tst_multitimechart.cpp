// The four-curve time chart: hidden inputs, four curves sampled together from real decoded
// commands, a spike far off the plot and "Werte löschen" while zoomed, "Aktiv", the caption, the
// settings set with its prefix-sharing keys, and the end of the hidden inputs with the chart.
#include "support/InstrumentTestSupport.h"

#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXMultiTimeChart.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

std::atomic<std::int64_t> FakeNow{100000};
std::int64_t FakeTick() {
    return FakeNow.load();
}

bool WaitFor(const std::function<bool()>& F) {
    for (int i = 0; i < 2000 && !F(); ++i)
        QTest::qWait(1);
    return F();
}

int ThreadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).count()) - 2;
}

} // namespace

class TstMultiTimeChart : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;
    QTemporaryDir dir;

    // Lets one refresh interval pass and drains.
    void Step(TMXMultiTimeChart* c) {
        const auto before = c->Feed->Sampler().Ticks();
        FakeNow += 400;
        QVERIFY(WaitFor([&] { return c->Feed->Sampler().Ticks() == before + 2; }));
        c->ShowValue();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        SetTickSource(&FakeTick);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        DrawHelpersInit();
        FillOperatorTable();
        FillFunctionTable();
        TMXMultiTimeChart::EEInit();
        TMXMultiTimeChart::FLInit();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanupTestCase() {
        delete window;
        SetTickSource(nullptr);
        QLocale::setDefault(QLocale::c());
    }
    void init() { SetInstrumentParent(sheet); }
    void cleanup() {
        // As the project sweep does: owners from last to first; a chart takes its hidden inputs
        // with it, so the list is looked at afresh after every delete.
        for (;;) {
            TElementInput* owner = nullptr;
            for (TElementInput* e : ElementList.Items)
                if (!e->SubInput) owner = e;
            if (!owner) break;
            delete dynamic_cast<TMXElement*>(owner);
        }
        QCOMPARE(ElementList.Count(), 0);
    }

    void hiddenInputs() {
        auto* c = TMXMultiTimeChart::CreateObject();
        QCOMPARE(c->ElementType, 4);
        QCOMPARE(ElementList.Count(), 4);
        QCOMPARE(ElementList.Items[0], static_cast<TElementInput*>(c));
        const char* formulas[] = {"#5", "#5+2", "#5+4", "#5+6"};
        const std::int32_t colors[] = {0x001C46F0, 0x00926221, 0x000F8815, 0x004E34A7};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(c->GetCurveSource(i), QString::fromLatin1(formulas[i]));
            QCOMPARE(c->GetCurveColor(i), colors[i]);
            QVERIFY(c->GetCurveActive(i));
        }
        for (int i = 0; i < 3; ++i) {
            TMXElement* in = c->CurveInput[std::size_t(i)];
            QCOMPARE(in->objectName(), QStringLiteral("MXMulTimeChrtCH%1").arg(i + 2));
            QCOMPARE(in->ElementType, 0);
            QCOMPARE(in->InputKind, int(ikFormula));
            QVERIFY(in->SubInput && !in->Refreshed && !in->EditImage && !in->MXFileLoadSet);
            QCOMPARE(in->parentWidget(), c);
            QCOMPARE(in->size(), QSize(0, 0));
        }
        // A formula change is stored at once, bound at the next rebuild.
        c->SetCurveSource(1, QStringLiteral("#6*2"));
        QCOMPARE(c->CurveInput[0]->GetSource(), QStringLiteral("#6*2"));
        QVERIFY(!c->CurveInput[0]->SourceValid);
    }

    // One command, four curves stepping together; "Aktiv" hides and shows a curve with all
    // that was recorded meanwhile.
    void fourCurvesFromOneCommand() {
        TTerminal term;
        auto* c = TMXMultiTimeChart::CreateObject();
        UpdateChannelDependencies(term);
        c->StreamStart();
        QVERIFY(WaitFor([&] { return c->Feed->Sampler().Running(); }));
        Step(c);
        bool fwd = false;
        term.AcquireDecodeLock();
        term.Decode("#5F1;", fwd);
        term.ReleaseDecodeLock();
        QVERIFY(fwd);
        c->SetCurveActive(2, false);
        QVERIFY(!c->Chart->CurveVisible(2));
        Step(c);
        Step(c);
        for (int i = 0; i < 4; ++i) {
            const TPointStore& p = c->Chart->Points(i);
            QCOMPARE(p.size(), std::size_t(6));
            QCOMPARE(p[0].y(), 0.0); // nothing computed before the first command
            QCOMPARE(p[5].y(), 1.0 + 2 * i);
            QCOMPARE(p[5].x(), c->Chart->Points(0)[5].x());
        }
        c->SetCurveActive(2, true);
        QVERIFY(c->Chart->CurveVisible(2));
        QVERIFY(c->Chart->SeriesPointCount(2) > 0);
        c->ResetValue();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(c->Chart->Points(i).size(), std::size_t(0));
        c->StreamStop();
    }

    // A spike to 1e9 on channel 5 reaches all four curves; each curve goes on at the next
    // value, the series hold nothing far off the plot. "Werte löschen" while zoomed shows the
    // new recording from its start.
    void spikeAndResetWhileZoomed() {
        TTerminal term;
        auto* c = TMXMultiTimeChart::CreateObject();
        c->SetWidth(500);
        c->SetHeight(300);
        UpdateChannelDependencies(term);
        auto decode = [&](const char* Cmd) {
            bool fwd = false;
            TDecodeGuard g(term);
            term.Decode(Cmd, fwd);
            QVERIFY(fwd);
        };
        QTest::qWait(20);
        c->StreamStart();
        decode("#5F1;");
        Step(c);
        decode("#5F1e9;");
        Step(c);
        decode("#5F6;");
        Step(c);
        QTest::qWait(10);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(c->Chart->Points(i)[3].y(), 1e9 + 2 * i);
            const QList<QPointF> drawn = c->Chart->DrawnPoints(i);
            QCOMPARE(drawn.last(), QPointF(1.2, 6.0 + 2 * i));
            for (const QPointF& d : drawn)
                QVERIFY(d.y() >= -10 && d.y() <= 20);
        }

        c->Chart->ZoomToRect(QRect(100, 60, 80, 90));
        QVERIFY(c->Chart->IsZoomed());
        for (int i = 0; i < 55; ++i) // to 23.2 s: one page held back
            Step(c);
        c->ResetValue();
        QVERIFY(!c->Chart->IsZoomed());
        Step(c);
        QCOMPARE(c->Chart->TimeMin(), 0.0);
        QCOMPARE(c->Chart->Points(0).size(), std::size_t(2));
        QVERIFY(c->Chart->SeriesPointCount(0) >= 2);
        c->StreamStop();
    }

    void caption() {
        auto* c = TMXMultiTimeChart::CreateObject();
        c->SetDenom(QStringLiteral("Druck"));
        c->SetUnit(QStringLiteral("bar"));
        QVERIFY(!c->CaptionLabel->isVisible());
        c->SetShowName(true);
        c->SetShowUnit(true);
        QVERIFY(c->CaptionLabel->isVisible());
        QCOMPARE(c->CaptionLabel->text(), QStringLiteral("Druck in bar"));
        QVERIFY(c->GetCaptionHeight() > 0);
    }

    // Saved and read back: the four formulas, flags and colours; "source1Active" is offered to
    // "source1" as well and must not change the formula.
    void settingsSetThroughFile() {
        auto* c = TMXMultiTimeChart::CreateObject();
        c->SetCurveSource(0, QStringLiteral("#1"));
        c->SetCurveSource(3, QStringLiteral("#4*10"));
        c->SetCurveActive(0, false);
        c->SetCurveActive(2, false);
        c->SetCurveColor(3, 0x00123456);
        c->SetSamplePeriod(0.05);
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("multi.mdrx"));
        QVERIFY(TFileLoad::OpenWrite());
        TFileLoad::SaveSet(*c, *TMXMultiTimeChart::Set);
        QVERIFY(TFileLoad::Close());
        QFile f(TFileLoad::ProjectFileName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList keys;
        for (const QString& l : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n")))
            keys << l.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(keys.join(QLatin1Char(',')),
                 QStringLiteral("MXMULTITIMECHART,denom,source1,source2,source3,source4,unit,"
                                "position,size,showName,showUnit,source1Active,source2Active,"
                                "source3Active,source4Active,dutycycle,scaleTMin,scaleTMax,"
                                "scaleYMin,scaleYMax,spacing,bckGndColor,curveBackColor,"
                                "curve1Color,curve2Color,curve3Color,curve4Color,frameColor,"
                                "framewidth,"));
        QVERIFY(TFileLoad::OpenRead());
        std::string header;
        QVERIFY(TFileLoad::ReadLine(header));
        auto* back = dynamic_cast<TMXMultiTimeChart*>(TFileLoad::LoadSet(*TMXMultiTimeChart::Set));
        TFileLoad::Close();
        QVERIFY(back);
        QCOMPARE(back->GetCurveSource(0), QStringLiteral("#1"));
        QCOMPARE(back->GetCurveSource(1), QStringLiteral("#5+2"));
        QCOMPARE(back->GetCurveSource(3), QStringLiteral("#4*10"));
        QVERIFY(!back->GetCurveActive(0) && back->GetCurveActive(1) && !back->GetCurveActive(2));
        QVERIFY(!back->Chart->CurveVisible(0));
        QCOMPARE(back->GetCurveColor(3), 0x00123456);
        QCOMPARE(back->GetSamplePeriod(), 0.05);

        auto* copy = dynamic_cast<TMXMultiTimeChart*>(c->Clone());
        QVERIFY(copy);
        QCOMPARE(copy->GetCurveSource(3), QStringLiteral("#4*10"));
        QVERIFY(!copy->GetCurveActive(2));
    }

    void propertyPage() {
        TEEListing* page = PropertyPage(4);
        QVERIFY(page);
        QCOMPARE(int(page->Entries.size()), 30);
        auto* in3 = dynamic_cast<TEEEEingangUAuswahl*>(page->Entries[5]);
        QVERIFY(in3);
        QCOMPARE(in3->Label->text(), QStringLiteral("Eingang Kanal 3"));
        QCOMPARE(in3->Check->text(), QStringLiteral("Aktiv"));
        auto* c = TMXMultiTimeChart::CreateObject();
        ShowPage(c);
        QCOMPARE(in3->Edit->text(), QStringLiteral("#5+4"));
        in3->Check->click();
        QVERIFY(!c->GetCurveActive(2));
        HidePage();
    }

    // Deleting the chart while it samples takes the hidden inputs along, and with the last
    // chart the sampling thread.
    void deleteWhileSampling() {
        const int before = ThreadCount();
        auto* c = TMXMultiTimeChart::CreateObject();
        QCOMPARE(ThreadCount(), before); // no thread of its own
        c->StreamStart();
        QVERIFY(WaitFor([&] { return c->Feed->Sampler().Running(); }));
        FakeNow += 1000;
        delete c;
        QVERIFY(ThreadCount() < before + 1);
        QCOMPARE(TCompareTimer::ThreadCount(), 0);
        QCOMPARE(ElementList.Count(), 0);
    }
};

QTEST_MAIN(TstMultiTimeChart)
#include "tst_multitimechart.moc"
