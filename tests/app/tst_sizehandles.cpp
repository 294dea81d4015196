// Resizing with the mouse on the edit page: where the eight handles of the one marked instrument
// sit, the bounds a drag gives (on the grid, with Alt freely, within the panel's bounds, the
// opposite edges kept), a real drag on a handle, and the drag as one undo step.
#include "support/ProgramTestSupport.h"

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uSizeHandles.h"
#include "app/uTabBar.h"
#include "instruments/uMXNumericDisp.h"
#include "project/uHistory.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QTest>

class TstSizeHandles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { StartProgramForTests(); }

    void bounds_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("free");
        QTest::addColumn<QRect>("want");
        QTest::newRow("right, snapped")
            << int(eRight) << QPoint(33, 0) << false << QRect(20, 30, 130, 50);
        QTest::newRow("right, free")
            << int(eRight) << QPoint(33, 0) << true << QRect(20, 30, 133, 50);
        QTest::newRow("bottom right")
            << int(eRight | eBottom) << QPoint(14, 26) << false << QRect(20, 30, 110, 80);
        QTest::newRow("left keeps the right edge")
            << int(eLeft) << QPoint(-17, 0) << false << QRect(0, 30, 120, 50);
        QTest::newRow("top left free")
            << int(eLeft | eTop) << QPoint(5, 7) << true << QRect(25, 37, 95, 43);
        QTest::newRow("left past the right edge")
            << int(eLeft) << QPoint(500, 0) << false << QRect(119, 30, 1, 50);
        QTest::newRow("top past the bottom")
            << int(eTop) << QPoint(0, 400) << true << QRect(20, 79, 100, 1);
        QTest::newRow("at most the panel's size")
            << int(eBottom) << QPoint(0, 9000) << false << QRect(20, 30, 100, 4000);
        QTest::newRow("the top's centre moves up")
            << int(eTop) << QPoint(99, -12) << false << QRect(20, 20, 100, 60);
    }

    void bounds() {
        QFETCH(int, edges);
        QFETCH(QPoint, delta);
        QFETCH(bool, free);
        QFETCH(QRect, want);
        QCOMPARE(ResizedBounds(QRect(20, 30, 100, 50), edges, delta, free), want);
    }

    void dragAHandle() {
        FileHandling->NewProject();
        TabBar->Select(1);
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        d->SetLeft(40);
        d->SetTop(50);
        d->SetWidth(120);
        d->SetHeight(60);
        (void)TProjectState::Instance().IsModified();
        const int steps = THistory::Instance().Count();
        for (TSizeHandle* h : SizeHandles())
            QVERIFY(h->isHidden());
        QTest::mouseClick(ImageOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QtyMarked, 1);
        TSizeHandle* corner = nullptr;
        for (TSizeHandle* h : SizeHandles()) {
            QVERIFY(h->isVisible());
            if (h->Edges == (eRight | eBottom)) corner = h;
        }
        QVERIFY(corner);
        // On the frame's ring, at the bottom right corner.
        QCOMPARE(corner->geometry().center(), QPoint(40 + 120, 50 + 60));

        // The handle follows the drag: the release is where the pointer went, in global terms.
        const QPoint to = corner->mapToGlobal(QPoint(3 + 26, 3 + 13));
        QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(corner, QPoint(3 + 26, 3 + 13));
        // The image follows at once, the instrument when the button is let go.
        QCOMPARE(ImageOf(d)->size(), QSize(150, 70));
        QCOMPARE(d->size(), QSize(120, 60));
        QTest::mouseRelease(corner, Qt::LeftButton, {}, corner->mapFromGlobal(to));
        QCOMPARE(d->geometry(), QRect(40, 50, 150, 70));
        QCOMPARE(corner->geometry().center(), QPoint(40 + 150, 50 + 70));

        QCoreApplication::processEvents(); // the edit check after the event
        // With Alt freely.
        const QPoint by = corner->mapToGlobal(QPoint(3 + 7, 3 + 4));
        QTest::mousePress(corner, Qt::LeftButton, Qt::AltModifier, QPoint(3, 3));
        QTest::mouseMove(corner, QPoint(3 + 7, 3 + 4));
        QTest::mouseRelease(corner, Qt::LeftButton, Qt::AltModifier, corner->mapFromGlobal(by));
        QCOMPARE(d->geometry(), QRect(40, 50, 157, 74));

        // Each drag is one step.
        (void)TProjectState::Instance().IsModified();
        QCOMPARE(THistory::Instance().Count(), steps + 2);
        QCOMPARE(THistory::Instance().UndoName(),
                 QStringLiteral("„%1“ Größe ändern").arg(d->GetDenom()));
        const std::uint32_t id = d->CopyId;
        THistory::Instance().Undo();
        auto* back = dynamic_cast<TMXElement*>(FindElementByCopyId(id));
        QVERIFY(back);
        QCOMPARE(back->geometry(), QRect(40, 50, 150, 70));
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstSizeHandles)
#include "tst_sizehandles.moc"
