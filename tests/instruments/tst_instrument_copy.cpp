// The gauge, the LED, the text display, the string sender and the push button together: a whole
// project written and read back keeps every key of every instrument in stacking order, and copy
// and paste through the clipboard gives a copy with the same settings at 0, 0.
#include "support/InstrumentTestSupport.h"

#include "app/uCopyPaste.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXled.h"
#include "project/uProjectFile.h"

using namespace support;

class TstInstrumentCopy : public QObject {
    Q_OBJECT

    TSheet sheet;
    // Holds the project file and is removed when the test object is destroyed.
    QTemporaryDir dir;

    // One of each, every setting away from its default.
    std::vector<TMXElement*> MakeSet() {
        auto* g = TMXAnalogDisp::CreateObject();
        g->SetDenom("Druck");
        g->SetSource("#5");
        g->SetUnit("bar");
        g->SetShowUnit(true);
        g->SetScaleLabeling(true);
        g->SetMinimum(-1.5);
        g->SetDivisions(3);
        g->SetNeedleColor(0x00FF0000);
        g->SetLeft(10);
        auto* l = TMXled::CreateObject();
        l->SetSource("#6>2");
        l->SetShowSource(true);
        l->SetLampColor(0x000000FF);
        l->SetTop(80);
        auto* t = TMXRemoteLabel::CreateObject();
        t->SetSource("#7");
        t->SetFrameWidth(2);
        t->SetBackgroundColor(0x00CCFFCC);
        auto* s = TMXStringSend::CreateObject();
        s->SetSource("#9");
        s->SetShowName(true);
        s->SetDenom("Motor");
        s->SetEditText("Start 1");
        s->SetEditBackColor(0x00EEEEEE);
        auto* b = TMXButton::CreateObject();
        b->SetSource("#13");
        b->SetDoubleNotify(true);
        b->SetFrameColor(0x00112233);
        b->SetHeight(80);
        // The creation order is the stacking order the project test expects back; index 3 is
        // therefore the string sender.
        return {g, l, t, s, b};
    }

private slots:
    // Every class in the set gets FLInit before a project is written or read. The global CopyPaste
    // created here is deleted in cleanupTestCase.
    void initTestCase() {
        QVERIFY(dir.isValid());
        sheet.Create();
        TMXAnalogDisp::FLInit();
        TMXRemoteLabel::FLInit();
        TMXStringSend::FLInit();
        TMXButton::FLInit();
        TMXled::FLInit();
        CopyPaste = new TCopyPaste;
    }
    void cleanupTestCase() {
        delete CopyPaste;
        CopyPaste = nullptr;
        sheet.Destroy();
    }
    void init() { sheet.Init(); }
    void cleanup() { sheet.Cleanup(); }

    // Class names and key texts are recorded before writing. sheet.Cleanup empties ElementList, so
    // Read must rebuild all five elements. The comparison goes by index, so the order must match
    // as well as the keys.
    void projectKeepsEveryKeyInOrder() {
        const std::vector<TMXElement*> made = MakeSet();
        std::vector<QStringList> keys;
        QStringList classes;
        for (TMXElement* e : made) {
            keys.push_back(KeyTexts(*e->MXFileLoadSet, *e));
            classes << e->metaObject()->className();
        }
        TFileLoad::ProjectFileName = dir.filePath("p.mdrx");
        QVERIFY(TProjectFile::Write());
        sheet.Cleanup();
        QCOMPARE(ElementList.Count(), 0);
        QVERIFY(TProjectFile::Read());
        QCOMPARE(ElementList.Count(), 5);
        for (int i = 0; i < 5; ++i) {
            auto* e = dynamic_cast<TMXElement*>(ElementList[i]);
            QVERIFY(e);
            QCOMPARE(QString(e->metaObject()->className()), classes[i]);
            QCOMPARE(KeyTexts(*e->MXFileLoadSet, *e), keys[i]);
        }
        // The stored edit text must also reach the sender's text field itself, not only its key.
        QCOMPARE(dynamic_cast<TMXStringSend*>(ElementList[3])->TextField->text(),
                 QStringLiteral("Start 1"));
    }

    // Paste hands back the copied element and sets ok. The clone is created at 0, 0 with its own
    // edit image and must match every key except position. Each of the five elements adds one
    // clone, so the list ends with 10.
    void copyAndPasteGiveTheSameSettings() {
        for (TMXElement* e : MakeSet()) {
            CopyPaste->Copy(e);
            bool ok = false;
            TElementInput* source = CopyPaste->Paste(ok);
            QVERIFY(ok);
            QCOMPARE(source, static_cast<TElementInput*>(e));
            auto* c = dynamic_cast<TMXElement*>(source->Clone());
            QVERIFY(c);
            QCOMPARE(c->metaObject(), e->metaObject());
            QCOMPARE(c->pos(), QPoint(0, 0));
            QVERIFY(c->EditImage);
            QCOMPARE(KeyTexts(*c->MXFileLoadSet, *c, {"position"}),
                     KeyTexts(*e->MXFileLoadSet, *e, {"position"}));
        }
        QCOMPARE(ElementList.Count(), 10);
    }
};

QTEST_MAIN(TstInstrumentCopy)
#include "tst_instrument_copy.moc"
