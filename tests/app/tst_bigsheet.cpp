// A big dashboard: 2 000 numeric displays opened from a file keep their stacking order, places
// and sizes, get their edit images in the same order, and survive saving and reopening byte for
// byte. Opening and switching pages does not ask Qt for a repaint of every widget that appears
// (each such request is compared with every sibling above it when painted: the square of the
// number of instruments).
#include "support/ProgramTestSupport.h"

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/model/uElementInput.h"
#include "instruments/uMXNumericDisp.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int Count = 2000;

QWidget* Client() {
    return RunSheet->ScrollBox1->Client();
}

// Where display I lies: rows of 50 on a 210 x 60 grid; every seventh is shifted onto its
// neighbour, so the stacking order decides what is seen there.
QRect Place(int I) {
    QRect r((I % 50) * 210, (I / 50) * 60, 200, 50);
    if (I % 7 == 3) r.translate(100, 25);
    return r;
}

QByteArray ProjectText() {
    QByteArray t;
    for (int i = 0; i < Count; ++i) {
        const QRect r = Place(i);
        t += "MXNUMERICDISP\r\ndenom \"N" + QByteArray::number(i) + "\"\r\n";
        t += "source \"#" + QByteArray::number(1 + i % 999) + "\"\r\n";
        t += "position x=" + QByteArray::number(r.x()) + " y=" + QByteArray::number(r.y()) +
             "\r\nsize x=" + QByteArray::number(r.width()) +
             " y=" + QByteArray::number(r.height()) + "\r\nshowName true\r\n";
    }
    return t;
}

QByteArray Bytes(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Write(const QString& Path, const QByteArray& Data) {
    QFile f(Path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

template <class T> std::vector<T*> ChildrenOf(QWidget* W) {
    std::vector<T*> v;
    for (QObject* o : W->children())
        if (auto* t = dynamic_cast<T*>(o)) v.push_back(t);
    return v;
}

// Counts the repaint requests Qt posts to widgets of the run sheet as they appear.
struct TRepaintSpy : QObject {
    int Requests = 0;
    bool eventFilter(QObject* O, QEvent* E) override {
        if (E->type() == QEvent::UpdateLater && O->isWidgetType() &&
            RunSheet->isAncestorOf(static_cast<QWidget*>(O)))
            ++Requests;
        return false;
    }
};

// At most the widgets of the instruments in the scroll box's view ask for a repaint: each
// instrument with its three parts and its image, and the sheet's own few (scroll box, view, bars,
// overlay).
int OnScreenBound() {
    const QRect view(QPoint(0, 0), RunSheet->ScrollBox1->viewport()->size());
    int n = 0;
    for (int i = 0; i < Count; ++i)
        if (Place(i).intersects(view)) ++n;
    return 5 * n + 30;
}

// Runs the event loop until the sheet is painted and everything posted is through.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        MainForm->repaint();
    }
}

} // namespace

class TstBigSheet : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;
    TRepaintSpy Spy;

private slots:
    void initTestCase() {
        QVERIFY(StartProgramShown());
        QVERIFY(Dir.isValid());
        // Installed before anything of the program filters, so it sees what reaches the widgets.
        qApp->installEventFilter(&Spy);
        QVERIFY(Write(Dir.filePath("big.mdrx"), ProjectText()));
    }

    void openKeepsOrderAndPlaces() {
        const int dropped = DroppedShowRepaints();
        Spy.Requests = 0;
        FileHandling->OpenProject(Dir.filePath("big.mdrx"));
        Settle();
        QCOMPARE(TabBar->ActiveIndex, 1);
        QVERIFY(EditPanel->isVisible());

        QCOMPARE(ElementList.Count(), Count);
        const auto instruments = ChildrenOf<TMXElement>(Client());
        const auto images = ChildrenOf<TEditComp>(EditPanel);
        QCOMPARE(int(instruments.size()), Count);
        QCOMPARE(int(images.size()), Count);
        QCOMPARE(int(EditComponentsList.size()), Count);
        for (int i = 0; i < Count; ++i) {
            auto* e = dynamic_cast<TMXElement*>(ElementList[i]);
            QVERIFY(e);
            QCOMPARE(e->Denom, QStringLiteral("N%1").arg(i));
            // The stacking order among the sheet's widgets is the file's order, bottom first.
            QCOMPARE(instruments[std::size_t(i)], e);
            QCOMPARE(e->geometry(), Place(i));
            QVERIFY(e->isVisible());
            QCOMPARE(images[std::size_t(i)], EditComponentsList[std::size_t(i)]);
            QCOMPARE(images[std::size_t(i)]->Element.data(), e);
            QCOMPARE(images[std::size_t(i)]->geometry(), Place(i));
            QVERIFY(images[std::size_t(i)]->isVisible());
        }
        // The overlay lies above every instrument.
        QCOMPARE(Client()->children().indexOf(EditPanel), Client()->children().size() - 1);

        // An image in view shows its instrument, the shifted one above its neighbour.
        for (int i : {0, 3, 51}) {
            TEditComp* m = EditComponentsList[std::size_t(i)];
            QVERIFY(!m->Stale);
            QVERIFY(!m->Picture.isNull());
            QCOMPARE(m->PictureRect, m->ShownPart());
        }
        // Each instrument, its parts and its image appeared; only those on screen asked for a
        // repaint of their own.
        QVERIFY2(
            Spy.Requests <= OnScreenBound(),
            qPrintable(QStringLiteral("%1 of at most %2").arg(Spy.Requests).arg(OnScreenBound())));
        QVERIFY(DroppedShowRepaints() - dropped >= 4 * Count);
    }

    void savedAndReopenedAlike() {
        const QString a = Dir.filePath("a.mdrx"), b = Dir.filePath("b.mdrx");
        FileHandling->OpenProject(Dir.filePath("big.mdrx"));
        TFileLoad::ProjectFileName = a;
        QVERIFY(TProjectFile::Write());
        FileHandling->OpenProject(a);
        Settle();
        TFileLoad::ProjectFileName = b;
        QVERIFY(TProjectFile::Write());
        const QByteArray saved = Bytes(a);
        QCOMPARE(saved.count("MXNUMERICDISP"), Count);
        QVERIFY(saved.indexOf("denom \"N0\"") < saved.indexOf("denom \"N1999\""));
        QCOMPARE(Bytes(b), saved);
    }

    void pageSwitchesDoNotRepaintEachWidget() {
        FileHandling->OpenProject(Dir.filePath("big.mdrx"));
        Settle();
        // Run page and back (overlay hidden and shown), then the interface page and back to
        // the run page (the whole sheet hidden and shown).
        for (int page : {0, 1, 4, 0, 1}) {
            Spy.Requests = 0;
            TabBar->Select(page);
            Settle();
            QVERIFY2(
                Spy.Requests <= OnScreenBound(),
                qPrintable(QStringLiteral("page %1: %2 requests").arg(page).arg(Spy.Requests)));
            QCOMPARE(EditPanel->isVisible(), page == 1);
            QCOMPARE(RunSheet->isVisible(), page != 4);
        }
        const TEditComp* m = EditComponentsList.front();
        QVERIFY(!m->Stale);
        QCOMPARE(m->geometry(), Place(0));
    }

    void cleanupTestCase() {
        qApp->removeEventFilter(&Spy);
        FileHandling->NewProject();
        EndProgram();
    }
};

QTEST_MAIN(TstBigSheet)
#include "tst_bigsheet.moc"
