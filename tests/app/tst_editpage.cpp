// The edit page of the running program: adding instruments with the add buttons, clicking,
// dragging, arrow keys, the right-click menu, marking several and deleting, and the scroll box
// that grows with the instruments. One start-up per process; the tests run in order on the same
// window.
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXNumericDisp.h"
#include "project/ui/uFileHandling.h"
#include "support/ProgramTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class TstEditPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        StartProgramForTests();
        QVERIFY(SampleDisplay());
    }

    // Add a display, drag it (a move under 5 pixels is still a click), delete it.
    void addDragAndDelete() {
        QCOMPARE(TabBar->ActiveIndex, 1);
        const int before = ElementList.Count();
        QTest::mouseClick(MainForm->ButtonAddDigital, Qt::LeftButton);
        QCOMPARE(ElementList.Count(), before + 1);
        auto* d = dynamic_cast<TMXNumericDisp*>(ElementList[ElementList.Count() - 1]);
        QVERIFY(d && d->isVisible());
        TEditComp* m = ImageOf(d);
        QVERIFY(m && m->isVisible());
        QCOMPARE(m->geometry(), d->geometry());
        const QPoint start = d->pos();

        // 4 pixels: a click, the page opens and nothing moves.
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(m, QPoint(14, 10));
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(14, 10));
        QCOMPARE(d->pos(), start);
        QVERIFY(MainForm->PanelProperties->isVisible());

        // 37 pixels right: a drag; the page closes and the instrument follows at release.
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(m, QPoint(47, 10));
        QVERIFY(!MainForm->PanelProperties->isVisible());
        QCOMPARE(m->pos(), start + QPoint(37, 0));
        QCOMPARE(d->pos(), start);
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(d->pos(), start + QPoint(37, 0));
        QCOMPARE(MarkFrames[1]->geometry(), m->geometry().adjusted(-2, -2, 2, 2));

        // Clicking the empty overlay removes the marks.
        QTest::mouseClick(EditPanel, Qt::LeftButton, {}, QPoint(600, 300));
        QCOMPARE(QtyMarked, 0);

        // Delete the marked instrument with its image.
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(QtyMarked, 1);
        QPointer<TEditComp> image(m);
        QTest::mouseClick(MainForm->ButtonDelete, Qt::LeftButton);
        QCOMPARE(ElementList.Count(), before);
        QVERIFY(image.isNull());
        QCOMPARE(QtyMarked, 0);
        QVERIFY(!MainForm->PanelProperties->isVisible());
        QCOMPARE(EditComponentsList.size(), std::size_t(before));
    }

    // Arrow keys put marked images on the 10-pixel grid and the instruments follow; Ctrl adds
    // a second mark; the right-click menu restacks; Delete removes every marked instrument.
    void keysMenuAndMultiMark() {
        QCOMPARE(TabBar->ActiveIndex, 1);
        const int before = ElementList.Count();
        QTest::mouseClick(MainForm->ButtonAddDigital, Qt::LeftButton);
        QTest::mouseClick(MainForm->ButtonAddDigital, Qt::LeftButton);
        QCOMPARE(ElementList.Count(), before + 2);
        auto* a = dynamic_cast<TMXNumericDisp*>(ElementList[before]);
        auto* b = dynamic_cast<TMXNumericDisp*>(ElementList[before + 1]);
        a->SetLeft(25);
        a->SetTop(200);
        b->SetLeft(300);
        b->SetTop(0);
        QCOMPARE(ImageOf(a)->pos(), QPoint(25, 200)); // the image follows the setters

        QTest::mouseClick(ImageOf(a), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QtyMarked, 1);
        QWidget* box = RunSheet->ScrollBox1;
        const struct {
            Qt::Key key;
            QPoint pos;
        } steps[] = {{Qt::Key_Left, {20, 200}},  {Qt::Key_Left, {10, 200}},
                     {Qt::Key_Left, {0, 200}},   {Qt::Key_Left, {0, 200}},
                     {Qt::Key_Right, {10, 200}}, {Qt::Key_Up, {10, 190}},
                     {Qt::Key_Down, {10, 200}}};
        for (const auto& s : steps) {
            QTest::keyClick(box, s.key);
            QCOMPARE(a->pos(), s.pos);
            QCOMPARE(ImageOf(a)->pos(), s.pos);
            QCOMPARE(MarkFrames[1]->pos(), s.pos - QPoint(2, 2));
        }
        QTest::mouseClick(ImageOf(b), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(b->pos(), QPoint(300, 0)); // already at the top

        // Right click: the instrument menu; "Nach Hinten" puts it first in the stacking order.
        QTest::mouseClick(ImageOf(b), Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(PopupTarget, ImageOf(b));
        QVERIFY(RunSheet->PopupMenu1->isVisible());
        RunSheet->MenuItem_ToBack->trigger();
        RunSheet->PopupMenu1->close();
        QCOMPARE(ElementList[0], static_cast<TElementInput*>(b));
        QVERIFY(EditPanel->isVisible());
        RunSheet->MenuItem_ToFront->trigger();
        QCOMPARE(ElementList[ElementList.Count() - 1], static_cast<TElementInput*>(b));

        // Ctrl adds the first display to the marks and closes the page.
        QTest::mouseClick(ImageOf(b), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(MainForm->PanelProperties->isVisible());
        QTest::mouseClick(ImageOf(a), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QCOMPARE(QtyMarked, 2);
        QVERIFY(!MainForm->PanelProperties->isVisible());

        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(ElementList.Count(), before);
        QCOMPARE(QtyMarked, 0);
        for (QObject* c : RunSheet->ScrollBox1->Client()->children())
            QVERIFY(!dynamic_cast<TMarkFrame*>(c));

        // Nothing marked: keys go on to the scroll box.
        QVERIFY(!EditPanel->EditKeyDown(Qt::Key_Left, {}));
    }

    void addButtons_data() {
        QTest::addColumn<QPushButton*>("button");
        QTest::addColumn<int>("kind");
        QTest::newRow("+ Digitalanzeige") << MainForm->ButtonAddDigital << 2;
        QTest::newRow("+ Zeitdiagramm") << MainForm->ButtonAddTimeChart << 3;
        QTest::newRow("+ Mehrfachzeitdia") << MainForm->ButtonAddMultiTimeChart << 4;
        QTest::newRow("+ Dateischreiber") << MainForm->ButtonAddFileRec << 10;
        QTest::newRow("+ Analoganzeige") << MainForm->ButtonAddGraph << 1;
        QTest::newRow("+ Fernanzeige") << MainForm->ButtonAddRemoteLabel << 5;
        QTest::newRow("+ Zeichenausgabe") << MainForm->ButtonAddStringSend << 6;
        QTest::newRow("+ Taster") << MainForm->ButtonAddButton << 8;
        QTest::newRow("+ Leuchtdiode") << MainForm->ButtonAddLed << 9;
    }
    // Each add button makes an instrument of its class with its image and page; instruments
    // shown only while editing disappear on the run page and come back on the edit page.
    void addButtons() {
        QFETCH(QPushButton*, button);
        QFETCH(int, kind);
        QCOMPARE(TabBar->ActiveIndex, 1);
        QVERIFY(button->isEnabled());
        const int before = ElementList.Count();
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(ElementList.Count() > before);
        auto* e = dynamic_cast<TMXElement*>(ElementList[before]);
        QVERIFY(e);
        QCOMPARE(e->ElementType, kind);
        QVERIFY(e->isVisible());
        TEditComp* m = ImageOf(e);
        QVERIFY(m && m->isVisible());
        QCOMPARE(m->geometry(), e->geometry());
        // The new image is on top: a click on its corner reaches it and opens its page.
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(CurrentElement.data(), e);
        QVERIFY(MainForm->PanelProperties->isVisible());

        TabBar->Select(0);
        QCOMPARE(e->isVisible(), !e->EditOnly);
        TabBar->Select(1);
        QVERIFY(e->isVisible());

        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseClick(MainForm->ButtonDelete, Qt::LeftButton);
        QCOMPARE(ElementList.Count(), before);
    }

    void scrollBoxGrowsWithInstruments() {
        TMXNumericDisp* d = SampleDisplay();
        d->SetLeft(1500);
        d->SetTop(900);
        QCOMPARE(RunSheet->ScrollBox1->Client()->size(), QSize(1700, 950));
        QCOMPARE(EditPanel->size(), QSize(1700, 950)); // the overlay still covers everything
        d->SetLeft(50);
        d->SetTop(0);
        QCOMPARE(RunSheet->ScrollBox1->Client()->size(), RunSheet->ScrollBox1->viewport()->size());
    }

    void cleanupTestCase() { EndProgram(); }
};

QTEST_MAIN(TstEditPage)
#include "tst_editpage.moc"
