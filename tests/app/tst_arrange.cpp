// Laying out several instruments at once ("Ausrichten") and the edit page without a mouse: Tab
// walks the instruments, Escape lets go, Enter opens the panel, Shift+arrow keys resize.
#include "support/ProgramTestSupport.h"

#include "app/uArrange.h"
#include "app/uEditMode.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/parts/uMXControls.h"
#include "project/uProjectState.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(TArrange)

namespace {

using TBoxes = std::vector<QRect>;

TMXElement* Instrument(int I) {
    return dynamic_cast<TMXElement*>(ElementList[I]);
}

QAction* ArrangeAction(const QString& Caption) {
    auto* sub = RunSheet->PopupMenu1->findChild<QMenu*>(QStringLiteral("arrangeMenu"));
    if (!sub) return nullptr;
    for (QAction* a : sub->actions())
        if (a->text() == Caption) return a;
    return nullptr;
}

void Key(int K, Qt::KeyboardModifiers M = {}) {
    QTest::keyClick(EditPanel, Qt::Key(K), M);
}

} // namespace

class TstArrange : public QObject {
    Q_OBJECT
    QTemporaryDir settingsDir;

private slots:
    void initTestCase() {
        QVERIFY(settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        StartProgramForTests();
        TabBar->Select(1);
        QVERIFY(EditPanel->Active);
    }
    void init() {
        TabBar->Select(1);
        EditPanel->UnmarkAll();
    }

    // The bounds each kind gives: edges to the outermost box, centres to the middle of all,
    // sizes from the first marked, spreads to equal gaps with the outer two kept.
    void boxes_data() {
        QTest::addColumn<TArrange>("Kind");
        QTest::addColumn<TBoxes>("Expected");
        // 10..110 x 0..40, 200..260 x 100..180, 60..100 x 300..320
        QTest::addRow("left") << TArrange::Left
                              << TBoxes{{10, 0, 100, 40}, {10, 100, 60, 80}, {10, 300, 40, 20}};
        QTest::addRow("right") << TArrange::Right
                               << TBoxes{{160, 0, 100, 40}, {200, 100, 60, 80}, {220, 300, 40, 20}};
        QTest::addRow("top") << TArrange::Top
                             << TBoxes{{10, 0, 100, 40}, {200, 0, 60, 80}, {60, 0, 40, 20}};
        QTest::addRow("bottom") << TArrange::Bottom
                                << TBoxes{
                                       {10, 280, 100, 40}, {200, 240, 60, 80}, {60, 300, 40, 20}};
        QTest::addRow("centres across")
            << TArrange::CentresAcross
            << TBoxes{{10, 140, 100, 40}, {200, 120, 60, 80}, {60, 150, 40, 20}};
        QTest::addRow("centres down")
            << TArrange::CentresDown
            << TBoxes{{85, 0, 100, 40}, {105, 100, 60, 80}, {115, 300, 40, 20}};
        QTest::addRow("same width")
            << TArrange::SameWidth
            << TBoxes{{10, 0, 100, 40}, {200, 100, 100, 80}, {60, 300, 100, 20}};
        QTest::addRow("same height")
            << TArrange::SameHeight
            << TBoxes{{10, 0, 100, 40}, {200, 100, 60, 40}, {60, 300, 40, 40}};
        // Across: 10..260 holds 200 of boxes, so two gaps of 25: the middle one (x 60) goes to 135.
        QTest::addRow("spread across")
            << TArrange::SpreadAcross
            << TBoxes{{10, 0, 100, 40}, {200, 100, 60, 80}, {135, 300, 40, 20}};
        // Down: 0..320 holds 140, two gaps of 90: the middle one goes to 130.
        QTest::addRow("spread down")
            << TArrange::SpreadDown
            << TBoxes{{10, 0, 100, 40}, {200, 130, 60, 80}, {60, 300, 40, 20}};
    }
    void boxes() {
        QFETCH(TArrange, Kind);
        const TBoxes in{{10, 0, 100, 40}, {200, 100, 60, 80}, {60, 300, 40, 20}};
        QTEST(ArrangeBoxes(Kind, in), "Expected");
        // One box stays as it is; a spread of two leaves both.
        QCOMPARE(ArrangeBoxes(Kind, {in[1]}), TBoxes{in[1]});
        if (Kind == TArrange::SpreadAcross || Kind == TArrange::SpreadDown)
            QCOMPARE(ArrangeBoxes(Kind, {in[0], in[1]}), (TBoxes{in[0], in[1]}));
    }

    // Through the instrument's menu: the entries need enough marked instruments; the marked
    // ones move, the project is marked unsaved, the marks follow.
    void throughTheMenu() {
        QVERIFY(ElementList.Count() >= 3);
        EditPanel->Mark(ImageOf(Instrument(1)));
        emit RunSheet->PopupMenu1->aboutToShow();
        QVERIFY(!ArrangeAction(QStringLiteral("Links ausrichten"))->isEnabled());
        EditPanel->Mark(ImageOf(Instrument(3)));
        emit RunSheet->PopupMenu1->aboutToShow();
        QVERIFY(ArrangeAction(QStringLiteral("Links ausrichten"))->isEnabled());
        QVERIFY(!ArrangeAction(QStringLiteral("Waagerecht gleichmäßig verteilen"))->isEnabled());
        QCOMPARE(RunSheet->PopupMenu1->findChild<QMenu*>(QStringLiteral("arrangeMenu"))
                     ->actions()
                     .size(),
                 int(ArrangeEntries().size()));
        const int left = std::min(Instrument(1)->x(), Instrument(3)->x());
        TProjectState::Instance().SetUnmodified();
        ArrangeAction(QStringLiteral("Links ausrichten"))->trigger();
        QCOMPARE(Instrument(1)->x(), left);
        QCOMPARE(Instrument(3)->x(), left);
        QCOMPARE(ImageOf(Instrument(3))->x(), left);
        QCOMPARE(MarkFrames[2]->geometry().left(), left - 2);
        QVERIFY(TProjectState::Instance().IsModified());
    }

    // Tab and Shift+Tab walk the instruments in stacking order, one marked at a time, round at
    // the ends; Escape lets go; Enter opens the panel.
    void tabWalks() {
        const int n = ElementList.Count();
        Key(Qt::Key_Tab);
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(Instrument(0)));
        Key(Qt::Key_Tab);
        QCOMPARE(MarkedComps[1], ImageOf(Instrument(1)));
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(Instrument(n - 1)));
        Key(Qt::Key_Tab);
        QCOMPARE(MarkedComps[1], ImageOf(Instrument(0)));
        QVERIFY(!MainForm->PanelProperties->isVisible());
        Key(Qt::Key_Return);
        QVERIFY(MainForm->PanelProperties->isVisible());
        Key(Qt::Key_Escape);
        QCOMPARE(QtyMarked, 0);
        QVERIFY(!MainForm->PanelProperties->isVisible());
    }

    // Shift+arrow keys resize the marked instruments on the 10-pixel grid; never below a step.
    void shiftArrowsResize_data() {
        QTest::addColumn<int>("Key");
        QTest::addColumn<QSize>("From");
        QTest::addColumn<QSize>("To");
        QTest::addRow("wider") << int(Qt::Key_Right) << QSize(100, 40) << QSize(110, 40);
        QTest::addRow("wider onto the grid")
            << int(Qt::Key_Right) << QSize(105, 40) << QSize(110, 40);
        QTest::addRow("narrower") << int(Qt::Key_Left) << QSize(100, 40) << QSize(90, 40);
        QTest::addRow("narrower onto the grid")
            << int(Qt::Key_Left) << QSize(105, 40) << QSize(100, 40);
        QTest::addRow("lower") << int(Qt::Key_Down) << QSize(100, 40) << QSize(100, 50);
        QTest::addRow("not below a step") << int(Qt::Key_Up) << QSize(100, 10) << QSize(100, 10);
    }
    void shiftArrowsResize() {
        QFETCH(int, Key);
        QFETCH(QSize, From);
        TMXElement* e = Instrument(1);
        const QPoint at = e->pos();
        e->SetWidth(From.width());
        e->SetHeight(From.height());
        EditPanel->Mark(ImageOf(e));
        ::Key(Key, Qt::ShiftModifier);
        QTEST(e->size(), "To");
        QCOMPARE(e->pos(), at);
        QCOMPARE(ImageOf(e)->size(), e->size());
    }

    // "Am Raster einrasten": off, a drag lands where the mouse puts it; on, the pressed
    // instrument lands on the grid and the other marked one keeps its distance; Alt held drags
    // freely. The choice is a preference that outlives the program.
    void snapDrag_data() {
        QTest::addColumn<bool>("Snap");
        QTest::addColumn<bool>("Alt");
        QTest::addColumn<QPoint>("To");
        QTest::addRow("off") << false << false << QPoint(137, 73);
        QTest::addRow("on") << true << false << QPoint(140, 70);
        QTest::addRow("on, Alt held") << true << true << QPoint(137, 73);
    }
    void snapDrag() {
        QFETCH(bool, Snap);
        QFETCH(bool, Alt);
        QAction* entry = RunSheet->PopupMenu2->findChild<QAction*>(QStringLiteral("snapDrag"));
        if (!entry) entry = RunSheet->PopupMenu1->findChild<QAction*>(QStringLiteral("snapDrag"));
        QVERIFY(entry);
        QVERIFY(RunSheet->PopupMenu1->actions().contains(entry));
        QVERIFY(RunSheet->PopupMenu2->actions().contains(entry));
        emit RunSheet->PopupMenu2->aboutToShow();
        if (entry->isChecked() != Snap) entry->trigger();
        QCOMPARE(SnapDrag(), Snap);
        QCOMPARE(QSettings(QStringLiteral("Meldrix"), QStringLiteral("Meldrix"))
                     .value(QStringLiteral("Bearbeiten/AmRasterEinrasten"))
                     .toBool(),
                 Snap);

        TMXElement* a = Instrument(1);
        TMXElement* b = Instrument(2);
        a->SetLeft(101);
        a->SetTop(52);
        b->SetLeft(303);
        b->SetTop(204);
        EditPanel->Mark(ImageOf(b));
        EditPanel->Mark(ImageOf(a));
        const Qt::KeyboardModifiers mods =
            Qt::ControlModifier | (Alt ? Qt::AltModifier : Qt::NoModifier);
        TEditComp* grip = ImageOf(a);
        QTest::mousePress(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QTest::mouseEvent(QTest::MouseMove, grip, Qt::NoButton, mods, QPoint(5 + 36, 5 + 21));
        QTest::mouseRelease(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(5 + 36, 5 + 21));
        QFETCH(QPoint, To);
        QCOMPARE(a->pos(), To);
        QCOMPARE(b->pos(), QPoint(303, 204) + (To - QPoint(101, 52)));
        if (entry->isChecked()) entry->trigger();
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstArrange)
#include "tst_arrange.moc"
