// Copy and paste of instruments: the clipboard holds a 4-byte reference, the copy is made at
// paste time from the source's settings, and a reference that names no current instrument of
// this process pastes nothing. Through the menus, the keys and TCopyPaste itself.
#include "support/ProgramTestSupport.h"

#include "app/uCopyPaste.h"
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace {

TMXElement* Last() {
    return dynamic_cast<TMXElement*>(ElementList[ElementList.Count() - 1]);
}

QByteArray Identity(std::uint32_t Id) {
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char(Id >> (8 * i)));
    return b;
}

void PutOnClipboard(const QByteArray& Data, const QByteArray& Token) {
    auto* m = new QMimeData;
    m->setData(TCopyPaste::FormatName, Data);
    if (!Token.isNull()) m->setData(TCopyPaste::InstanceFormatName, Token);
    QGuiApplication::clipboard()->setMimeData(m);
}

} // namespace

class TstCopyPaste : public QObject {
    Q_OBJECT

    QWidget* box() { return RunSheet->ScrollBox1; }

private slots:
    void initTestCase() {
        QVERIFY(StartProgramShown());
        QVERIFY(CopyPaste);
        QCOMPARE(CopyPaste->FormatId,
                 QStringLiteral("application/x-qt-windows-mime;value=\"CF_MXELEMENT\""));
    }

    void init() {
        TabBar->Select(1);
        while (ElementList.Count() > 0)
            delete dynamic_cast<TMXElement*>(ElementList[ElementList.Count() - 1]);
        QGuiApplication::clipboard()->clear();
    }

    void cleanup() {
        if (!RunSheet) return;
        RunSheet->PopupMenu1->close();
        RunSheet->PopupMenu2->close();
    }

    // The clipboard holds exactly the 4-byte identity, little-endian, and nothing else of ours;
    // text that was there is gone.
    void copyReplacesClipboard() {
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
        CopyPaste->Copy(d);
        const QMimeData* m = QGuiApplication::clipboard()->mimeData();
        QVERIFY(!m->hasText());
        QCOMPARE(m->data(TCopyPaste::FormatName), Identity(d->CopyId));
        QCOMPARE(CopyPaste->Stream.Data.size(), 4);
        bool ok = false;
        QCOMPARE(CopyPaste->Paste(ok), static_cast<TElementInput*>(d));
        QVERIFY(ok);
    }

    void identitiesAreUnique() {
        TMXNumericDisp* a = TMXNumericDisp::AddNew();
        TMXNumericDisp* b = TMXNumericDisp::AddNew();
        QVERIFY(a->CopyId != b->CopyId);
        QVERIFY(a->CopyId != 0 && b->CopyId != 0);
        // A later instrument never gets the identity of a deleted one, even at the same address.
        const std::uint32_t old = b->CopyId;
        delete b;
        TMXNumericDisp* c = TMXNumericDisp::AddNew();
        QVERIFY(c->CopyId != old);
        QCOMPARE(FindElementByCopyId(old), nullptr);
    }

    void streamRejects_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ownToken");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QByteArray() << true << false;
        QTest::newRow("3 bytes") << QByteArray("\x01\x02\x03", 3) << true << false;
        QTest::newRow("unknown identity") << QByteArray("\x00\x00\x00\x00", 4) << true << true;
        // Written by another running instance: its token is not ours (or it has none).
        QTest::newRow("other instance") << QByteArray() << false << false;
    }
    void streamRejects() {
        QFETCH(QByteArray, data);
        QFETCH(bool, ownToken);
        QFETCH(bool, ok);
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        // The other instance's data names an instrument that exists here by the same number.
        if (!ownToken) data = Identity(d->CopyId);
        PutOnClipboard(data, ownToken ? TCopyPaste::InstanceToken() : QByteArray(16, 'x'));
        bool gotOk = !ok;
        QCOMPARE(CopyPaste->Paste(gotOk), nullptr);
        QCOMPARE(gotOk, ok);
        EditPanel->Paste();
        QCOMPARE(ElementList.Count(), 1);
        if (!ownToken) {
            // The same without any token: a program that knows only the 4 bytes.
            PutOnClipboard(data, QByteArray());
            EditPanel->Paste();
            QCOMPARE(ElementList.Count(), 1);
        }
    }

    // Settings are taken from the source at paste time; copies land on top, where the menu was
    // opened or beside the source, and are marked.
    void pasteClonesCurrentSettings() {
        TMXAnalogDisp* g = TMXAnalogDisp::AddNew();
        g->SetLeft(120);
        g->SetTop(80);
        TMXNumericDisp* other = TMXNumericDisp::AddNew();
        other->SetLeft(5);
        other->SetTop(5);

        QTest::mouseClick(ImageOf(g), Qt::RightButton, {}, QPoint(5, 5));
        RunSheet->MenuItem_Copy->trigger();
        RunSheet->PopupMenu1->close();
        g->SetMaximum(250);
        g->SetDivisions(7);
        g->SetDenom(QStringLiteral("Druck"));

        QTest::mouseClick(EditPanel, Qt::RightButton, {}, QPoint(600, 300));
        QVERIFY(RunSheet->PopupMenu2->isVisible());
        RunSheet->MenuItem_Paste1->trigger();
        RunSheet->PopupMenu2->close();
        QCOMPARE(ElementList.Count(), 3);
        auto* c1 = dynamic_cast<TMXAnalogDisp*>(Last());
        QVERIFY(c1 && c1 != g);
        QCOMPARE(c1->GetMaximum(), 250.0);
        QCOMPARE(c1->GetDivisions(), 7);
        QCOMPARE(c1->GetDenom(), QStringLiteral("Druck"));
        QCOMPARE(c1->pos(), QPoint(600, 300));
        QCOMPARE(c1->size(), g->size());
        QVERIFY(c1->isVisible());
        // Its image exists, shows it, and is the one marked.
        QVERIFY(ImageOf(c1));
        QCOMPARE(ImageOf(c1)->geometry(), c1->geometry());
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(c1));

        // Ctrl+V with nothing marked, the mouse away from the window: beside the source, above
        // the first copy.
        EditPanel->UnmarkAll();
        QCursor::setPos(MainForm->mapToGlobal(QPoint(-500, -500)));
        box()->setFocus();
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ElementList.Count(), 4);
        auto* c2 = dynamic_cast<TMXAnalogDisp*>(Last());
        QVERIFY(c2 && c2 != c1);
        QCOMPARE(c2->pos(), g->pos() + QPoint(10, 10));
        const QObjectList kids = c1->parentWidget()->children();
        QVERIFY(kids.indexOf(c2) > kids.indexOf(c1));
        QVERIFY(kids.indexOf(c1) > kids.indexOf(other));
        QVERIFY(kids.indexOf(EditPanel) > kids.indexOf(c2));
        QCOMPARE(EditPanel->childAt(c2->pos() + QPoint(2, 2)), ImageOf(c2));

        // The menu's "Einfügen" on an image pastes too.
        QTest::mouseClick(ImageOf(other), Qt::RightButton, {}, QPoint(100, 40));
        RunSheet->MenuItem_Paste->trigger();
        RunSheet->PopupMenu1->close();
        QCOMPARE(ElementList.Count(), 5);
        QVERIFY(dynamic_cast<TMXAnalogDisp*>(Last()));
    }

    // Where a copy lands: at the mouse on the sheet (also scrolled), where a menu was opened,
    // and beside its source when the mouse is elsewhere, one more step when that place is taken.
    void pastePlace_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QPoint>("want");
        QTest::newRow("menu on the empty sheet") << "menu sheet" << QPoint(500, 250);
        QTest::newRow("menu on an image") << "menu image" << QPoint(230, 110);
        QTest::newRow("keys, mouse on the sheet") << "mouse sheet" << QPoint(420, 260);
        QTest::newRow("keys, mouse on the scrolled sheet") << "mouse scrolled" << QPoint(420, 460);
        QTest::newRow("keys, mouse on the property panel") << "mouse panel" << QPoint(210, 110);
        QTest::newRow("keys, mouse outside") << "mouse away" << QPoint(210, 110);
        QTest::newRow("keys, place taken") << "taken" << QPoint(220, 120);
    }
    void pastePlace() {
        QFETCH(QString, how);
        QFETCH(QPoint, want);
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        d->SetLeft(200);
        d->SetTop(100);
        TMXNumericDisp* other = TMXNumericDisp::AddNew();
        other->SetLeft(20);
        other->SetTop(300);
        // The source is copied and marked, its property panel open.
        QTest::mouseClick(ImageOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(MainForm->PanelProperties->isVisible());
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier);
        const QPoint away = MainForm->mapToGlobal(QPoint(-500, -500));
        QCursor::setPos(away);
        auto* scroll = RunSheet->ScrollBox1;
        if (how == "menu sheet") {
            QTest::mouseClick(EditPanel, Qt::RightButton, {}, want);
            RunSheet->MenuItem_Paste1->trigger();
        } else if (how == "menu image") {
            QTest::mouseClick(ImageOf(d), Qt::RightButton, {}, want - d->pos());
            RunSheet->MenuItem_Paste->trigger();
        } else if (how.startsWith("mouse")) {
            QWidget* at = MainForm;
            QPoint local;
            if (how == "mouse sheet" || how == "mouse scrolled") {
                // A sheet taller than the view, scrolled down by 200.
                other->SetTop(800);
                QApplication::processEvents();
                scroll->verticalScrollBar()->setValue(how == "mouse scrolled" ? 200 : 0);
                at = scroll->viewport();
                local = QPoint(420, 260);
            } else if (how == "mouse panel") {
                at = MainForm->PanelProperties;
                local = QPoint(100, 100);
            } else {
                local = QPoint(-500, -500);
            }
            QCursor::setPos(at->mapToGlobal(local));
            QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        } else {
            // A copy already lies beside the source.
            QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(Last()->pos(), QPoint(210, 110));
            QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        }
        RunSheet->PopupMenu1->close();
        RunSheet->PopupMenu2->close();
        TMXElement* copy = Last();
        QVERIFY(copy != d && copy != other);
        QCOMPARE(copy->pos(), want);
        QCOMPARE(ImageOf(copy)->geometry(), copy->geometry());
        // The copy alone is marked, the frame around it; the source's panel is closed.
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(copy));
        QVERIFY(MarkFrames[1]->isVisible());
        QCOMPARE(MarkFrames[1]->geometry(), ImageOf(copy)->geometry().adjusted(-2, -2, 2, 2));
        QVERIFY(!MainForm->PanelProperties->isVisible());
        QCOMPARE(d->pos(), QPoint(200, 100));
        // The arrow keys move the copy.
        QTest::keyClick(box(), Qt::Key_Right);
        QCOMPARE(copy->x(), (want.x() / 10) * 10 + 10);
        QCOMPARE(d->pos(), QPoint(200, 100));
        scroll->verticalScrollBar()->setValue(0);
        QCursor::setPos(away);
    }

    void keysCopyFirstMarked() {
        TMXNumericDisp* a = TMXNumericDisp::AddNew();
        TMXAnalogDisp* b = TMXAnalogDisp::AddNew();
        a->SetTop(100);
        b->SetTop(200);
        // Ctrl+C with nothing marked leaves the clipboard alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("keep"));
        box()->setFocus();
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));

        // Two marked: the first marked one is copied.
        QTest::mouseClick(ImageOf(b), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(ImageOf(a), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(TCopyPaste::FormatName),
                 Identity(b->CopyId));
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ElementList.Count(), 3);
        QVERIFY(dynamic_cast<TMXAnalogDisp*>(Last()));
        // The copy alone is marked now.
        QCOMPARE(QtyMarked, 1);
        QCOMPARE(MarkedComps[1], ImageOf(Last()));
    }

    void deletedSourcePastesNothing() {
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        QTest::mouseClick(ImageOf(d), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(box(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(box(), Qt::Key_Delete);
        QCOMPARE(ElementList.Count(), 0);
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ElementList.Count(), 0);
        // A new instrument, possibly at the same address, is not named by the old reference.
        TMXNumericDisp::AddNew();
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ElementList.Count(), 1);
    }

    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstCopyPaste)
#include "tst_copypaste.moc"
