// The instrument base: lists, cut lengths, value delivery, edit notifications, clone, destroy.
#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/parts/uMXControls.h"

#include <QApplication>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// A small instrument with a settings set of its own, built the way every instrument is.
class TMXProbe : public TMXElement {
public:
    // The settings set that FLInit registers; each probe stores it in MXFileLoadSet, and it stays
    // null until initTestCase has run FLInit.
    static TFLSet* Set;
    // The default owner is whatever InstrumentParent() returns, which init sets to the sheet, so
    // every probe is a child of the sheet and is deleted with it. MakeEditImage comes last, after
    // the size is set. A plain TMXElement never calls it, so it has no edit image (see
    // hiddenInputHasNoImage).
    explicit TMXProbe(QWidget* Owner = InstrumentParent()) : TMXElement(Owner) {
        ElementType = 99;
        InputKind = ikFormula;
        MXFileLoadSet = Set;
        Refreshed = true;
        resize(120, 40);
        MakeEditImage();
    }
    int GetDecimals() const { return Decimals; }
    // Stores the value, then calls NotifyEdit, so that changing the decimals goes through the same
    // edit notification as the base setters.
    void SetDecimals(int V) {
        Decimals = V;
        NotifyEdit();
    }
    // Cloning is routed through the settings set. cloneCopiesSettingsNotValues shows the result:
    // the fields in FLInit are copied, but the value and the text are not.
    TElementInput* Clone() override { return CloneThroughSet(); }
    // These three overrides only count their calls; cutLengths expects exactly one NameChanges and
    // one SourceChanges per setter call.
    void ShowValue() override { ++Shown; }
    void SourceChanged() override { ++SourceChanges; }
    void UpdateNameLabel() override { ++NameChanges; }
    int Decimals = 1;
    int Shown = 0, SourceChanges = 0, NameChanges = 0;

    // Creates the set first, then its entries in the order the file lists them; "decimal" reads
    // and writes through the probe's getter and setter.
    static void FLInit() {
        Set = TFLSet::Create("MXPROBE", [] { return new TMXProbe; });
        TFLEString::Create("denom", MXCommon::Denom());
        TFLEString::Create("source", MXCommon::Source());
        TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
        TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
        TFLEInteger::Create("decimal",
                            FLBind<int, TMXProbe>(&TMXProbe::GetDecimals, &TMXProbe::SetDecimals));
    }
};
TFLSet* TMXProbe::Set = nullptr;

} // namespace

// Each test gets a fresh sheet as the instrument parent, plus edit hooks that count image and mark
// refreshes.
class TstElement : public QObject {
    Q_OBJECT

    QWidget* sheet = nullptr;
    // Counts calls of the UpdateImage hook.
    int imageUpdates = 0;
    // Counts calls of the UpdateMarks hook.
    int markUpdates = 0;

private slots:
    void initTestCase() {
        // Clears the registered sets, so the probe's set is registered on an empty registry.
        TFileLoad::ClearSets();
        TMXProbe::FLInit();
    }
    void init() {
        ElementsInit();
        sheet = new QWidget;
        sheet->resize(800, 600);
        SetInstrumentParent(sheet);
        imageUpdates = markUpdates = 0;
        // Each edit image is a sibling of its element under the sheet, so deleting the sheet also
        // removes every image.
        EditHooks().CreateImage = [](TMXElement* e) { return new QWidget(e->parentWidget()); };
        EditHooks().UpdateImage = [this](TMXElement*) { ++imageUpdates; };
        EditHooks().UpdateMarks = [this] { ++markUpdates; };
    }
    void cleanup() {
        // The hooks are cleared before the sheet is deleted, so destroying the instruments no
        // longer reaches lambdas that capture this.
        EditHooks() = {};
        delete sheet; // instruments are children of the sheet
        // Each instrument removes itself from ElementList when it is destroyed, so deleting the
        // sheet must leave the list empty.
        QCOMPARE(ElementList.Count(), 0);
        SetInstrumentParent(nullptr);
    }

    void constructionDefaults() {
        auto* e = new TMXElement;
        // With no owner given, the element lands on the sheet that init installed.
        QCOMPARE(e->parentWidget(), sheet);
        QCOMPARE(e->ElementType, 0);
        QCOMPARE(e->geometry(), QRect(0, 0, 0, 0));
        QCOMPARE(e->GetValue(), 0.0);
        QVERIFY(!e->SourceValid);
        QVERIFY(!e->SubInput);
        QCOMPARE(e->palette().color(QPalette::Window), QColor(0, 128, 0));
        // Construction alone appends the element to ElementList.
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{e}));
    }

    void cutLengths() {
        TMXProbe p;
        // Denom is cut to 32 characters and Source to 255; each setter call fires its change hook
        // once, even when it cuts the value.
        p.SetDenom(QString(40, 'n'));
        QCOMPARE(p.Denom, QString(32, 'n'));
        QCOMPARE(p.NameChanges, 1);
        p.SetSource(QString(300, '1'));
        QCOMPARE(p.Source.size(), std::size_t(255));
        QCOMPARE(p.SourceChanges, 1);
        p.SetSource(QStringLiteral("#5+1"));
        QCOMPARE(p.GetSource(), QStringLiteral("#5+1"));
    }

    void valueAndTextFlags() {
        TMXProbe p;
        // SetText clears the number flag but keeps the last value; SetValue sets the flag again
        // but keeps the text.
        p.SetValue(13.3);
        QVERIFY(p.GetIsNumber());
        p.SetText("Test");
        QVERIFY(!p.GetIsNumber());
        QCOMPARE(p.GetValue(), 13.3);
        QCOMPARE(p.GetText(), std::string("Test"));
        p.SetValue(1);
        QVERIFY(p.GetIsNumber());
        QCOMPARE(p.GetText(), std::string("Test"));
    }

    void updatingBatchesEditRefresh() {
        TMXProbe p;
        imageUpdates = markUpdates = 0;
        // While updating is on, image refreshes wait and mark refreshes run at once: four moves
        // give 4 mark updates, then exactly one image update when updating ends.
        p.SetUpdating(true);
        p.SetLeft(10);
        p.SetTop(20);
        p.SetWidth(30);
        p.SetHeight(40);
        QCOMPARE(imageUpdates, 0);
        QCOMPARE(markUpdates, 4); // the frames follow at once
        p.SetUpdating(false);
        QCOMPARE(imageUpdates, 1);
        QCOMPARE(p.geometry(), QRect(10, 20, 30, 40));
        // A negative left is kept as it is, and outside updating each move refreshes the image
        // once.
        p.SetLeft(-15); // dragged off the left edge
        QCOMPARE(p.GetLeft(), -15);
        QCOMPARE(imageUpdates, 2);
    }

    void hiddenInputHasNoImage() {
        TMXElement hidden;
        hidden.SetLeft(5);
        QCOMPARE(hidden.EditImage, nullptr);
        QCOMPARE(imageUpdates, 0);
    }

    // Left and top are set but not copied: the clone sits at 0,0 with width 200 and the
    // constructor's height of 40, and the values read back as zero and empty.
    void cloneCopiesSettingsNotValues() {
        auto* p = new TMXProbe;
        p->SetDenom("Druck");
        p->SetSource("#5+1");
        p->SetLeft(50);
        p->SetTop(60);
        p->SetWidth(200);
        p->SetDecimals(3);
        p->SetValue(13.3);
        p->SetText("abc");
        auto* c = static_cast<TMXProbe*>(p->Clone());
        QVERIFY(c);
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{p, c}));
        QCOMPARE(c->Denom, QStringLiteral("Druck"));
        QCOMPARE(c->Source, std::string("#5+1"));
        QCOMPARE(c->geometry(), QRect(0, 0, 200, 40));
        QCOMPARE(c->Decimals, 3);
        QCOMPARE(c->GetValue(), 0.0);
        QCOMPARE(c->GetText(), std::string());
        QVERIFY(c->EditImage);
    }

    void destroyLeavesRefreshListToRebuild() {
        TTerminal term;
        auto* a = new TMXProbe;
        auto* b = new TMXProbe;
        a->SetSource("#1");
        b->SetSource("#1");
        // Both probes read channel 1 through "#1", so building the dependencies puts both into
        // RefreshList.
        UpdateChannelDependencies(term);
        QCOMPARE(RefreshList.Count(), 2);
        QPointer<QWidget> image = b->EditImage;
        // Deleting b removes it from ElementList and deletes its edit image, while RefreshList
        // keeps its stale entry until the next build.
        delete b;
        QVERIFY(image.isNull());
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{a}));
        QCOMPARE(RefreshList.Count(), 2); // untouched until the next build
        UpdateChannelDependencies(term);
        QCOMPARE(RefreshList.Items, (std::vector<TElementInput*>{a}));
        QCOMPARE(term.ChannelTable[1].Dependents.Items, (std::vector<TElementInput*>{a}));
    }

    void textIsNeverTorn() {
        // A writer alternates two texts of different lengths; the reader must only ever see one
        // of them whole.
        TMXProbe p;
        // The lengths differ (100 and 7) so that a torn read would show up as a mixed or cut
        // string.
        const std::string a(100, 'a'), b(7, 'b');
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (int i = 0; !stop; ++i) {
                p.SetText(i % 2 ? a : b);
                p.SetValue(i % 2 ? 1.5 : -2.25);
            }
        });
        bool ok = true;
        // The reads are bounded at 200000 and stop at the first bad pair; an empty text and 0.0
        // are allowed as the state before the writer's first store.
        for (int i = 0; i < 200000 && ok; ++i) {
            const std::string t = p.GetText();
            const double v = p.GetValue();
            ok = (t.empty() || t == a || t == b) && (v == 0.0 || v == 1.5 || v == -2.25);
        }
        stop = true;
        writer.join();
        QVERIFY(ok);
    }
};

QTEST_MAIN(TstElement)
#include "tst_element.moc"
