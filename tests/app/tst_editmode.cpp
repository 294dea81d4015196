// Edit mode with real mouse and key events: marking with and without Ctrl and its limit, the
// dead zone, dragging several images, right click and right drag, the two menus, restacking,
// the empty overlay, and keys outside edit mode.
#include "support/ProgramTestSupport.h"

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "app/uUndo.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXNumericDisp.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

TMXNumericDisp* AddDisplay(int X, int Y) {
    TMXNumericDisp* d = TMXNumericDisp::AddNew();
    d->SetLeft(X);
    d->SetTop(Y);
    return d;
}

QWidget* Client() {
    return RunSheet->ScrollBox1->Client();
}

QImage Rgb(const QPixmap& P) {
    return P.toImage().convertToFormat(QImage::Format_RGB32);
}

// What the overlay shows where the image lies, compared with the instrument drawn afresh.
bool ShowsInstrument(TMXElement* E) {
    const TEditComp* m = ImageOf(E);
    return m && m->geometry() == E->geometry() &&
           Rgb(Client()->grab(m->geometry())) == Rgb(E->Snapshot());
}

bool PanelShown() {
    return MainForm->PanelProperties->isVisible();
}

QStringList MenuTexts(QMenu* M) {
    QStringList t;
    for (QAction* a : M->actions())
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

// Counts the key presses that reach a widget's own handlers (after the sheet's key preview).
struct TKeySpy : QObject {
    int Presses = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++Presses;
        return false;
    }
};

// The page's "Position" row (Nth 0) or "Abmaße" row (Nth 1) of E's class.
TEEEIntPaar* PositionRow(TMXElement* E, int Nth = 0) {
    TEEListing* page = PropertyPage(E->ElementType);
    for (TEEEintrag* e : page ? page->Entries : std::vector<TEEEintrag*>{})
        if (auto* k = dynamic_cast<TEEEIntPaar*>(e))
            if (Nth-- == 0) return k;
    return nullptr;
}

} // namespace

class TstEditMode : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(StartProgramShown()); }

    void init() {
        TabBar->Select(1);
        while (ElementList.Count() > 0)
            delete dynamic_cast<TMXElement*>(ElementList[ElementList.Count() - 1]);
        QCOMPARE(QtyMarked, 0);
        QVERIFY(EditComponentsList.empty());
    }

    void cleanup() {
        if (!RunSheet) return;
        RunSheet->PopupMenu1->close();
        RunSheet->PopupMenu2->close();
    }

    void dragMovesEveryMarkedImage() {
        TMXNumericDisp* d[3] = {AddDisplay(10, 10), AddDisplay(10, 100), AddDisplay(300, 200)};
        QTest::mouseClick(ImageOf(d[0]), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(ImageOf(d[1]), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QTest::mouseClick(ImageOf(d[2]), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QCOMPARE(QtyMarked, 3);

        // Press on the middle one, move across the overlay, release.
        TEditComp* grip = ImageOf(d[1]);
        QTest::mousePress(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
        QTest::mouseMove(EditPanel, QPoint(10 + 20 + 30, 120));
        // The first step past the dead zone moves by the whole distance from the press point.
        QCOMPARE(grip->pos(), QPoint(40, 100));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(MarkFrames[i]->isHidden());
        QTest::mouseMove(EditPanel, QPoint(10 + 20 + 37, 120));
        QCOMPARE(ImageOf(d[0])->pos(), QPoint(47, 10));
        // The instruments stay until the release.
        QCOMPARE(d[0]->pos(), QPoint(10, 10));
        QTest::mouseRelease(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));

        const QPoint want[3] = {{47, 10}, {47, 100}, {337, 200}};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(d[i]->pos(), want[i]);
            QCOMPARE(ImageOf(d[i])->geometry(), d[i]->geometry());
        }
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(MarkFrames[i]->isVisible());
            QCOMPARE(MarkFrames[i]->geometry(), MarkedComps[i]->geometry().adjusted(-2, -2, 2, 2));
        }
        QCOMPARE(QtyMarked, 3);
        QVERIFY(!PanelShown());

        // Not clamped: dragging past the top left corner gives negative places.
        QTest::mousePress(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
        QTest::mouseMove(EditPanel, QPoint(67 - 100, 120 - 150));
        QTest::mouseRelease(grip, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
        QCOMPARE(d[0]->pos(), QPoint(-53, -140));
    }

    void deadZone_data() {
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<bool>("drag");
        QTest::newRow("4 right") << QPoint(4, 0) << false;
        QTest::newRow("4 up, 4 left") << QPoint(-4, -4) << false;
        QTest::newRow("5 right") << QPoint(5, 0) << true;
        QTest::newRow("5 down") << QPoint(0, 5) << true;
        QTest::newRow("5 left") << QPoint(-5, 0) << true;
    }
    void deadZone() {
        QFETCH(QPoint, step);
        QFETCH(bool, drag);
        TMXNumericDisp* d = AddDisplay(100, 100);
        TEditComp* m = ImageOf(d);
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(m, QPoint(20, 20) + step);
        QTest::mouseRelease(m, Qt::LeftButton, {}, QPoint(20, 20) + step);
        QCOMPARE(d->pos(), QPoint(100, 100) + (drag ? step : QPoint()));
        // A click on a single image opens its page; a drag closes it.
        QCOMPARE(PanelShown(), !drag);
        QCOMPARE(CurrentElement.data() == d, !drag);
        HidePage();
    }

    void clickWithCtrlOnSecondClosesPage() {
        TMXNumericDisp* a = AddDisplay(0, 0);
        TMXNumericDisp* b = AddDisplay(0, 200);
        QTest::mouseClick(ImageOf(a), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(PanelShown());
        QTest::mouseClick(ImageOf(b), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QCOMPARE(QtyMarked, 2);
        QVERIFY(!PanelShown());
        // Ctrl on an image already marked keeps it marked once.
        QTest::mouseClick(ImageOf(a), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QCOMPARE(QtyMarked, 2);
        // Without Ctrl only the clicked one stays marked.
        QTest::mouseClick(ImageOf(b), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(b));
        QVERIFY(PanelShown());

        // The empty overlay: marks gone, page closed.
        QTest::mouseClick(EditPanel, Qt::LeftButton, {}, QPoint(600, 300));
        QCOMPARE(QtyMarked, 0);
        QVERIFY(!PanelShown());
        for (QObject* c : Client()->children())
            QVERIFY(!dynamic_cast<TMarkFrame*>(c));
    }

    void atMostHundredMarks() {
        std::vector<TMXNumericDisp*> d;
        for (int i = 0; i < 101; ++i)
            d.push_back(AddDisplay(i * 3, i * 3));
        for (int i = 0; i < 100; ++i)
            EditPanel->Mark(ImageOf(d[i]));
        QCOMPARE(QtyMarked, 100);
        // The 101st (on top of all) is not marked, but the click still works as a press.
        QTest::mouseClick(ImageOf(d[100]), Qt::LeftButton, Qt::ControlModifier, QPoint(150, 40));
        QCOMPARE(QtyMarked, 100);
        for (int i = 1; i <= 100; ++i)
            QVERIFY(MarkedComps[i] != ImageOf(d[100]));
        int frames = 0;
        for (QObject* c : Client()->children())
            frames += dynamic_cast<TMarkFrame*>(c) != nullptr;
        QCOMPARE(frames, 100);
        // Dragging moves the 100 marked images, not the unmarked one.
        QTest::keyClick(RunSheet->ScrollBox1, Qt::Key_Down);
        QCOMPARE(d[0]->pos(), QPoint(0, 10));
        QCOMPARE(d[100]->pos(), QPoint(300, 300));
    }

    void rightClickAndRightDrag() {
        TMXNumericDisp* d = AddDisplay(50, 50);
        TEditComp* m = ImageOf(d);
        // Then "Ausrichten" and "Am Raster einrasten", and undo and redo naming their steps.
        const QString undo = UndoControls().Undo->text(), redo = UndoControls().Redo->text();
        QVERIFY(undo.startsWith(QStringLiteral("Rückgängig")));
        QVERIFY(redo.startsWith(QStringLiteral("Wiederholen")));
        QCOMPARE(MenuTexts(RunSheet->PopupMenu1),
                 (QStringList{"Nach Vorne", "Nach Hinten", "-", "Kopieren", "Einfügen", "-",
                              "Ausrichten", "Am Raster einrasten", "-", undo, redo}));
        QCOMPARE(MenuTexts(RunSheet->PopupMenu2),
                 (QStringList{"Einfügen", "-", "Am Raster einrasten", "-", undo, redo}));

        // A right drag closes the page and does nothing else.
        QTest::mouseClick(m, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(PanelShown());
        QTest::mousePress(m, Qt::RightButton, {}, QPoint(10, 10));
        QTest::mouseMove(m, QPoint(30, 10));
        QVERIFY(!PanelShown());
        QTest::mouseRelease(m, Qt::RightButton, {}, QPoint(30, 10));
        QCOMPARE(d->pos(), QPoint(50, 50));
        QCOMPARE(m->pos(), QPoint(50, 50));
        QVERIFY(!RunSheet->PopupMenu1->isVisible());
        QVERIFY(!PopupTarget);

        // A right click opens the instrument menu on the image.
        QTest::mouseClick(m, Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(RunSheet->PopupMenu1->isVisible());
        QCOMPARE(PopupTarget, m);
        QCOMPARE(QtyMarked, 1);
        RunSheet->PopupMenu1->close();

        // A right click on the empty overlay offers "Einfügen" (and the entries of both menus).
        QTest::mouseClick(EditPanel, Qt::RightButton, {}, QPoint(600, 300));
        QVERIFY(RunSheet->PopupMenu2->isVisible());
        QVERIFY(!RunSheet->PopupMenu1->isVisible());
        QCOMPARE(QtyMarked, 0);
    }

    void restackingMovesWidgetsAndList() {
        TMXNumericDisp* a = AddDisplay(0, 0);
        TMXNumericDisp* b = AddDisplay(20, 20);
        TMXNumericDisp* c = AddDisplay(40, 40);
        auto stackIndex = [](QWidget* W) { return W->parentWidget()->children().indexOf(W); };

        QTest::mouseClick(ImageOf(c), Qt::RightButton, {}, QPoint(100, 40));
        RunSheet->MenuItem_ToBack->trigger();
        RunSheet->PopupMenu1->close();
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{c, a, b}));
        QVERIFY(stackIndex(c) < stackIndex(a) && stackIndex(a) < stackIndex(b));
        QVERIFY(stackIndex(ImageOf(c)) < stackIndex(ImageOf(a)));
        // The overlay stays above every instrument, the frame above the overlay.
        QVERIFY(stackIndex(EditPanel) > stackIndex(b));
        QVERIFY(stackIndex(MarkFrames[1]) > stackIndex(EditPanel));
        // So a click where b and c overlap now reaches b's image.
        QCOMPARE(EditPanel->childAt(QPoint(45, 45)), ImageOf(b));

        QTest::mouseClick(ImageOf(a), Qt::RightButton, {}, QPoint(5, 5));
        RunSheet->MenuItem_ToFront->trigger();
        RunSheet->PopupMenu1->close();
        QCOMPARE(ElementList.Items, (std::vector<TElementInput*>{c, b, a}));
        QVERIFY(stackIndex(a) > stackIndex(b));
        QVERIFY(stackIndex(ImageOf(a)) > stackIndex(ImageOf(b)));
        QVERIFY(stackIndex(EditPanel) > stackIndex(a));
        QCOMPARE(EditPanel->childAt(QPoint(25, 25)), ImageOf(a));
    }

    void keysOnlyInEditModeWithMarks() {
        TMXNumericDisp* d = AddDisplay(25, 25);
        TKeySpy spy;
        QWidget* box = RunSheet->ScrollBox1;
        box->installEventFilter(&spy);

        // Nothing marked: the key goes on to the scroll box.
        QTest::keyClick(box, Qt::Key_Left);
        QCOMPARE(spy.Presses, 1);
        QCOMPARE(d->pos(), QPoint(25, 25));

        // Marked: grid steps, and every key is swallowed.
        QTest::mouseClick(ImageOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(box, QApplication::focusWidget());
        QTest::keyClick(box, Qt::Key_Left);
        QTest::keyClick(box, Qt::Key_A);
        QCOMPARE(spy.Presses, 1);
        QCOMPARE(d->pos(), QPoint(20, 25));
        QTest::keyClick(box, Qt::Key_Right);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(d->pos(), QPoint(40, 25));
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(d->pos(), QPoint(40, 30));

        // Run page: the same keys reach the scroll box and move nothing.
        TabBar->Select(0);
        QCOMPARE(QtyMarked, 0);
        EditPanel->Mark(ImageOf(d)); // even a mark left behind does not make keys count
        QTest::keyClick(box, Qt::Key_Left);
        QTest::keyClick(box, Qt::Key_Delete);
        QCOMPARE(spy.Presses, 3);
        QCOMPARE(d->pos(), QPoint(40, 30));
        QVERIFY(ElementList.Contains(d));
        EditPanel->UnmarkAll();
        box->removeEventFilter(&spy);
    }

    // The open property panel follows the arrow keys: its position row shows where the
    // instrument is, and a later change of another row does not put it back.
    void arrowKeysRefreshPanel_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QPoint>("want");
        QTest::newRow("left") << int(Qt::Key_Left) << QPoint(440, 60);
        QTest::newRow("right") << int(Qt::Key_Right) << QPoint(460, 60);
        QTest::newRow("up") << int(Qt::Key_Up) << QPoint(450, 50);
        QTest::newRow("down") << int(Qt::Key_Down) << QPoint(450, 70);
    }
    void arrowKeysRefreshPanel() {
        QFETCH(int, key);
        QFETCH(QPoint, want);
        TMXNumericDisp* d = AddDisplay(450, 60);
        QTest::mouseClick(ImageOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(PanelShown());
        auto* position = PositionRow(d);
        QVERIFY(position);
        QCOMPARE(position->Edit1->text(), QStringLiteral("450"));
        QTest::keyClick(RunSheet->ScrollBox1, Qt::Key(key));
        QCOMPARE(d->pos(), want);
        QVERIFY(PanelShown());
        QCOMPARE(position->Edit1->text(), QString::number(want.x()));
        QCOMPARE(position->Edit2->text(), QString::number(want.y()));
        // Committing the size row afterwards leaves the instrument where the keys put it.
        auto* size = PositionRow(d, 1);
        size->Edit1->setFocus();
        size->Edit1->setText(QStringLiteral("150"));
        QTest::keyClick(size->Edit1, Qt::Key_Return);
        QCOMPARE(d->width(), 150);
        QCOMPARE(d->pos(), want);
        HidePage();
        QCOMPARE(d->pos(), want);
    }

    // Instruments added while the overlay cannot be seen (run page, another page) lie under it
    // once the edit page appears: a click on them reaches their images.
    void overlayOnTopWhenShownAgain_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("run page") << 0;
        QTest::newRow("interface page") << 2;
    }
    void overlayOnTopWhenShownAgain() {
        QFETCH(int, page);
        TMXNumericDisp* first = AddDisplay(20, 20);
        TabBar->Select(page);
        QVERIFY(!EditPanel->isVisible());
        TMXNumericDisp* second = AddDisplay(40, 40);
        TMXNumericDisp* third = AddDisplay(300, 20);
        TabBar->Select(1);
        QVERIFY(EditPanel->isVisible());
        const QObjectList kids = Client()->children();
        for (TMXElement* e : {static_cast<TMXElement*>(first), static_cast<TMXElement*>(second),
                              static_cast<TMXElement*>(third)})
            QVERIFY(kids.indexOf(EditPanel) > kids.indexOf(e));
        // The deepest widget there is the image, not a part of the instrument.
        QCOMPARE(Client()->childAt(QPoint(45, 45)), ImageOf(second));
        QTest::mouseClick(ImageOf(third), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(third));
        // The frame of the mark lies above the overlay.
        const QObjectList after = Client()->children();
        QVERIFY(after.indexOf(MarkFrames[1]) > after.indexOf(EditPanel));
        // Added while the edit page is shown: under the overlay at once.
        TMXNumericDisp* fourth = AddDisplay(600, 20);
        QVERIFY(Client()->children().indexOf(EditPanel) > Client()->children().indexOf(fourth));
        QCOMPARE(Client()->childAt(QPoint(605, 25)), ImageOf(fourth));
        EditPanel->UnmarkAll();
    }

    // Bounds follow a setter at once; the picture is repainted once for a burst of setters.
    void imageFollowsSetters() {
        TMXNumericDisp* d = AddDisplay(10, 10);
        TEditComp* m = ImageOf(d);
        QTRY_VERIFY(!m->Stale);
        d->SetWidth(300);
        d->SetDenom(QStringLiteral("Neu"));
        QCOMPARE(m->geometry(), QRect(10, 10, 300, 50));
        QVERIFY(m->Stale);
        QTRY_VERIFY(!m->Stale);
        QCOMPARE(m->Picture.size(), QSize(300, 50));
        QCOMPARE(m->Picture.toImage(), d->Snapshot().toImage());
    }

    // After a project is opened, the images the user sees show their instruments; an image that
    // is covered or scrolled away takes its picture once it comes into view.
    void imagesAfterOpen() {
        const std::int32_t colours[] = {0x0000FF, 0xFF0000, 0x00FFFF, 0xFFFF00};
        const QPoint places[] = {{20, 100}, {20, 100}, {300, 10}, {1500, 900}};
        for (int i = 0; i < 4; ++i) {
            TMXNumericDisp* d = AddDisplay(places[i].x(), places[i].y());
            d->SetDenom(QStringLiteral("Anzeige %1").arg(i));
            d->SetBackgroundColor(colours[i]);
        }
        QTemporaryDir dir;
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("images.mdrx"));
        QVERIFY(TProjectFile::Write());
        FileHandling->OpenProject(TFileLoad::ProjectFileName);
        QCOMPARE(ElementList.Count(), 4);
        TMXElement* e[4];
        for (int i = 0; i < 4; ++i) {
            e[i] = dynamic_cast<TMXElement*>(ElementList[i]);
            QVERIFY(e[i]);
            QCOMPARE(e[i]->pos(), places[i]);
            QCOMPARE(ImageOf(e[i])->geometry(), e[i]->geometry());
        }
        // The sheet grows to the far instrument although it was placed while the sheet was hidden.
        QCOMPARE(Client()->size(), QSize(1700, 950));
        QVERIFY(EditPanel->Active);

        // e[1] lies exactly on e[0], e[3] lies outside the view.
        QTRY_VERIFY(!ImageOf(e[1])->Stale && !ImageOf(e[2])->Stale);
        QVERIFY(ShowsInstrument(e[1]));
        QVERIFY(ShowsInstrument(e[2]));
        QVERIFY(ImageOf(e[0])->Stale);
        QVERIFY(ImageOf(e[3])->Stale);

        e[1]->SetLeft(600);
        QTRY_VERIFY(!ImageOf(e[0])->Stale);
        QCOMPARE(Rgb(ImageOf(e[0])->Picture), Rgb(e[0]->Snapshot()));
        QVERIFY(ShowsInstrument(e[0]));
        QVERIFY(ShowsInstrument(e[1]));

        // The far one is reached by scrolling.
        RunSheet->ScrollBox1->ensureVisible(1600, 925);
        QVERIFY(RunSheet->ScrollBox1->horizontalScrollBar()->value() > 0);
        QTRY_VERIFY(!ImageOf(e[3])->Stale);
        QVERIFY(ShowsInstrument(e[3]));
        RunSheet->ScrollBox1->horizontalScrollBar()->setValue(0);
        RunSheet->ScrollBox1->verticalScrollBar()->setValue(0);
        FileHandling->NewProject();
        QCOMPARE(Client()->size(), RunSheet->ScrollBox1->viewport()->size());
    }

    // The sheet holds every shown instrument, exactly as a scan of all of them finds it: hiding,
    // showing, resizing, moving past the origin and deleting one change the size at once.
    void clientFollowsInstruments() {
        const QSize view = RunSheet->ScrollBox1->viewport()->size();
        // The client as a scan of every shown instrument makes it.
        auto scanned = [view] {
            QRect r(QPoint(0, 0), view);
            for (QObject* o : Client()->children())
                if (auto* e = dynamic_cast<TMXElement*>(o); e && !e->isHidden())
                    r = r.united(QRect(QPoint(0, 0), e->geometry().bottomRight()));
            return r.size();
        };
        TMXNumericDisp* a = AddDisplay(900, 500);
        TMXNumericDisp* b = AddDisplay(1200, 100);
        QCOMPARE(Client()->size(), QSize(1400, 550));
        b->hide();
        QCOMPARE(Client()->size(), QSize(1100, 550));
        b->show();
        b->SetHeight(700);
        QCOMPARE(Client()->size(), QSize(1400, 800));
        TMXNumericDisp* c = AddDisplay(1200, 100); // two at the same edge: one going keeps it
        delete b;
        QCOMPARE(Client()->size(), QSize(1400, 550));
        delete c;
        QCOMPARE(Client()->size(), QSize(1100, 550));
        a->SetLeft(-300);
        a->SetTop(-20);
        QCOMPARE(Client()->size(), scanned());
        a->SetTop(500);
        QCOMPARE(Client()->size(), scanned());
        delete a;
        QCOMPARE(Client()->size(), view);
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstEditMode)
#include "tst_editmode.moc"
