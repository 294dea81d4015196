// The page tab bar and the toolbar's icon button, driven with real mouse events.
#include "app/IconButton.h"
#include "app/uIcons.h"
#include "app/uTabBar.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace {

const QRgb Grey = qRgb(143, 143, 143);
const QRgb White = qRgb(255, 255, 255);
QRgb GreyLevel(int G) {
    return qRgb(G, G, G);
}

// The bar as the main window builds it: five tabs of width 100 in a 30 pixel high bar.
struct TBarFixture {
    QWidget window;
    TTabBar* bar;
    QList<int> changes; // ActiveIndex at every OnChange
    QObject* lastSender = nullptr;

    TBarFixture() {
        window.resize(954, 100);
        bar = new TTabBar(&window, 5);
        bar->setGeometry(120, 0, 954 - 255, 30);
        const QStringList captions{"Ausführen", "Bearbeiten", "Konsole", "Terminal",
                                   "Schnittstelle"};
        for (int i = 0; i < 5; ++i) {
            bar->Captions[i] = captions[i];
            bar->Widths[i] = 100;
        }
        bar->SetColor(QColor(192, 192, 192));
        bar->Arrange();
        bar->OnChange = [this](QObject* Sender) {
            lastSender = Sender;
            changes << bar->ActiveIndex;
        };
        window.show();
    }
    QRect NormalBounds(int I) const { return QRect(bar->Lefts[I], 4, 100, 26); }
    QRect SelectedBounds(int I) const { return QRect(bar->Lefts[I] - 2, 0, 104, 30); }
    // Exactly one tab selected, at ActiveIndex, with the selected bounds; the rest normal.
    void VerifyOnlySelected(int Active) const {
        QCOMPARE(bar->ActiveIndex, Active);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(bar->Tabs[i]->Selected, i == Active);
            QCOMPARE(bar->Tabs[i]->geometry(), i == Active ? SelectedBounds(i) : NormalBounds(i));
            QVERIFY(bar->Tabs[i]->isVisible());
        }
    }
};

} // namespace

class TstTabBar : public QObject {
    Q_OBJECT

private slots:
    // --- tab bar ---

    void arrangePlacesTabs() {
        TBarFixture f;
        QCOMPARE(f.bar->TabCount, 5);
        QCOMPARE(f.bar->Lefts, (QVector<int>{2, 103, 204, 305, 406}));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(f.bar->Tabs[i]->Index, i);
            QCOMPARE(f.bar->Tabs[i]->Caption, f.bar->Captions[i]);
        }
        f.VerifyOnlySelected(0);
        QVERIFY(f.changes.isEmpty());
    }

    // Uneven widths: one pixel of gap after each tab.
    void arrangeUnevenWidths() {
        QWidget w;
        TTabBar bar(&w, 3);
        bar.setGeometry(0, 0, 400, 30);
        bar.Widths = {50, 80, 10};
        bar.Captions = {"a", "b", "c"};
        bar.Arrange();
        QCOMPARE(bar.Lefts, (QVector<int>{2, 53, 134}));
        QCOMPARE(bar.Tabs[2]->geometry(), QRect(134, 4, 10, 26));
    }

    void selectOutOfRange_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("count") << 5;
        QTest::newRow("minus one") << -1;
        QTest::newRow("far") << 1000;
    }
    void selectOutOfRange() {
        QFETCH(int, n);
        TBarFixture f;
        f.bar->Select(2);
        f.changes.clear();
        f.bar->Select(n);
        QVERIFY(f.changes.isEmpty());
        f.VerifyOnlySelected(2);
    }

    void selectFires() {
        TBarFixture f;
        f.bar->Select(3);
        QCOMPARE(f.changes, QList<int>{3});
        QCOMPARE(f.lastSender, f.bar);
        f.VerifyOnlySelected(3);
        // Selecting the selected tab again runs the page switch again.
        f.bar->Select(3);
        QCOMPARE(f.changes, (QList<int>{3, 3}));
        f.VerifyOnlySelected(3);
        f.bar->Select(0);
        QCOMPARE(f.changes, (QList<int>{3, 3, 0}));
        f.VerifyOnlySelected(0);
    }

    // Without a handler the selection still moves.
    void selectWithoutHandler() {
        TBarFixture f;
        f.bar->OnChange = nullptr;
        f.bar->Select(4);
        f.VerifyOnlySelected(4);
    }

    void pressSelectsTab() {
        TBarFixture f;
        QTest::mouseClick(f.bar->Tabs[2], Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(f.changes, QList<int>{2});
        QCOMPARE(f.lastSender, f.bar);
        f.VerifyOnlySelected(2);
        // The selected one is on top of its neighbours where it overlaps them.
        QCOMPARE(f.bar->childAt(f.bar->Lefts[3], 2), f.bar->Tabs[2]);

        // A press on the selected tab does nothing.
        QTest::mousePress(f.bar->Tabs[2], Qt::LeftButton, {}, QPoint(50, 10));
        QTest::mouseRelease(f.bar->Tabs[2], Qt::LeftButton, {}, QPoint(50, 10));
        QCOMPARE(f.changes, QList<int>{2});

        // What lies under a point of tab 4's area in the window is tab 4, and pressing it there
        // selects it.
        const QPoint onTab4 = f.bar->Tabs[4]->mapTo(&f.window, QPoint(50, 13));
        QWidget* hit = f.window.childAt(onTab4);
        QCOMPARE(hit, f.bar->Tabs[4]);
        QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(&f.window, onTab4));
        QCOMPARE(f.changes, (QList<int>{2, 4}));
        f.VerifyOnlySelected(4);
    }

    // The normal picture of a tab 100 x 26: border, shading rows, white row 10.
    void normalPicture() {
        TBarFixture f;
        const QImage& pic = f.bar->Tabs[1]->NormalPicture;
        QCOMPARE(pic.size(), QSize(100, 26));
        for (int x : {0, 50, 99}) {
            QCOMPARE(pic.pixel(x, 0), Grey);
            QCOMPARE(pic.pixel(x, 25), Grey);
        }
        for (int y : {0, 10, 25}) {
            QCOMPARE(pic.pixel(0, y), Grey);
            QCOMPARE(pic.pixel(99, y), Grey);
        }
        QCOMPARE(pic.pixel(1, 1), White);
        const QList<int> upper{245, 242, 239, 236, 233, 230, 227, 224}; // rows 2..9
        for (int y = 2; y <= 9; ++y) {
            QCOMPARE(pic.pixel(1, y), GreyLevel(upper[y - 2]));
            QCOMPARE(pic.pixel(98, y), GreyLevel(upper[y - 2]));
        }
        QCOMPARE(pic.pixel(1, 10), White);
        QCOMPARE(pic.pixel(98, 10), White);
        // Rows 11..24: 220 - 15 * (y - 11) / 13, truncated.
        for (int y = 11; y <= 24; ++y) {
            QCOMPARE(pic.pixel(1, y), GreyLevel(220 - (15 * (y - 11)) / 13));
            QCOMPARE(pic.pixel(98, y), GreyLevel(220 - (15 * (y - 11)) / 13));
        }
        QCOMPARE(pic.pixel(1, 24), GreyLevel(205));
    }

    // The selected picture: 4 pixels larger, lines left, top and right, open at the bottom.
    void selectedPicture() {
        TBarFixture f;
        const QImage& pic = f.bar->Tabs[1]->SelectedPicture;
        QCOMPARE(pic.size(), QSize(104, 30));
        for (int y : {0, 15, 29}) {
            QCOMPARE(pic.pixel(0, y), Grey);
            QCOMPARE(pic.pixel(103, y), Grey);
        }
        for (int x : {0, 50, 102})
            QCOMPARE(pic.pixel(x, 0), Grey);
        for (int x : {1, 50, 102})
            QCOMPARE(pic.pixel(x, 29), White);
        QCOMPARE(pic.pixel(1, 1), White);
        // The selected tab shows it over the whole bar height.
        QCOMPARE(f.bar->Tabs[0]->grab().toImage().pixel(50, 29), White);
    }

    // Captions are centred in both pictures.
    void captionCentred() {
        TBarFixture f;
        auto inkBox = [](const QImage& Img, QRgb Clear1, QRgb Clear2) {
            QRect box;
            for (int y = 1; y < Img.height() - 1; ++y)
                for (int x = 1; x < Img.width() - 1; ++x) {
                    const QRgb c = Img.pixel(x, y);
                    if (c != Clear1 && c != Clear2 && qRed(c) < 180) box |= QRect(x, y, 1, 1);
                }
            return box;
        };
        const QImage& sel = f.bar->Tabs[4]->SelectedPicture;
        const QRect ink = inkBox(sel, White, White);
        QVERIFY(!ink.isEmpty());
        // Centred within a few pixels (glyph side bearings differ left and right).
        QVERIFY(qAbs(ink.center().x() - sel.width() / 2) <= 3);
        QVERIFY(qAbs(ink.center().y() - sel.height() / 2) <= 4);
    }

    // A low tab: shading stays inside the border and nothing divides by zero.
    void lowTab() {
        QWidget w;
        TTabBar bar(&w, 1);
        bar.setGeometry(0, 0, 60, 17);
        bar.Widths = {40};
        bar.Captions = {"x"};
        bar.Arrange();
        const QImage& pic = bar.Tabs[0]->NormalPicture;
        QCOMPARE(pic.size(), QSize(40, 13));
        QCOMPARE(pic.pixel(1, 11), GreyLevel(220));
        QCOMPARE(pic.pixel(5, 12), Grey);
    }

    // The bar's own picture: its colour with a grey line at the bottom, following resizes.
    void background() {
        TBarFixture f;
        const QImage& bg = f.bar->Background;
        QCOMPARE(bg.size(), QSize(699, 30));
        QCOMPARE(bg.pixel(0, 0), qRgb(192, 192, 192));
        QCOMPARE(bg.pixel(698, 28), qRgb(192, 192, 192));
        QCOMPARE(bg.pixel(0, 29), Grey);
        QCOMPARE(bg.pixel(698, 29), Grey);
        f.bar->resize(800, 30);
        QCOMPARE(f.bar->Background.size(), QSize(800, 30));
        QCOMPARE(f.bar->Background.pixel(799, 29), Grey);
        // Between two tabs the bar shows through.
        const QImage shot = f.bar->grab().toImage();
        QCOMPARE(shot.pixel(f.bar->Lefts[3] - 1, 10), qRgb(192, 192, 192));
        QCOMPARE(shot.pixel(700, 29), Grey);
    }

    // --- icon button ---

    void iconButtonColours() {
        QWidget window;
        window.resize(100, 60);
        auto* b = new TIconButton(&window);
        b->setGeometry(0, 0, 29, 29);
        b->SetColor(QColor(192, 192, 192));
        b->SetPicture(IconSaveProject());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor normal(192, 192, 192);

        // Enter and leave come from the window system; they are delivered as it would.
        auto enter = [b] {
            QEnterEvent e(QPointF(10, 10), QPointF(10, 10), b->mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(b, &e);
        };
        auto leave = [b] {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(b, &e);
        };
        enter();
        // A second enter without a leave between keeps the normal colour remembered.
        enter();
        QCOMPARE(b->Color(), TIconButton::HoverColor);
        QCOMPARE(b->SavedColor, normal);

        QColor colourAtClick;
        int clicks = 0;
        connect(b, &TIconButton::clicked, b, [&] {
            ++clicks;
            colourAtClick = b->Color();
        });
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(b->Color(), TIconButton::PressedColor);
        QCOMPARE(b->PressColor, TIconButton::HoverColor);
        QCOMPARE(b->frameShadow(), QFrame::Sunken);
        QCOMPARE(clicks, 0);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(clicks, 1);
        // The handler already saw the restored colour.
        QCOMPARE(colourAtClick, TIconButton::HoverColor);
        QCOMPARE(b->frameShape(), QFrame::NoFrame);

        leave();
        QCOMPARE(b->Color(), normal);
        QCOMPARE(b->PressColor, normal);

        // Released outside the button: no click, colour still restored.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(b->Color(), TIconButton::PressedColor);
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(clicks, 1);
        QCOMPARE(b->Color(), normal);
        // The right button presses but does not click.
        QTest::mouseClick(b, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(clicks, 1);
        QCOMPARE(b->Color(), normal);
    }

    // Silver parts of the picture show the button's colour in every look; the rest is drawn,
    // scaled to the button less one pixel on each side.
    void iconButtonTransparentColour() {
        QImage pic(10, 10, QImage::Format_RGB32);
        pic.fill(qRgb(192, 192, 192));
        for (int y = 0; y < 10; ++y)
            for (int x = 5; x < 10; ++x)
                pic.setPixel(x, y, qRgb(200, 0, 0));
        QWidget window;
        auto* bp = new TIconButton(&window);
        TIconButton& b = *bp;
        b.resize(22, 22);
        window.show();
        b.SetPicture(pic);
        QCOMPARE(b.Alpha, QColor(192, 192, 192));
        QCOMPARE(b.Buffer.size(), QSize(20, 20));

        for (const QColor& bg : {QColor(192, 192, 192), TIconButton::HoverColor,
                                 TIconButton::PressedColor, QColor(0, 0, 255)}) {
            b.SetColor(bg);
            const QImage shot = b.grab().toImage();
            QCOMPARE(shot.pixel(0, 0), bg.rgb());  // the one-pixel rim
            QCOMPARE(shot.pixel(3, 10), bg.rgb()); // silver in the picture
            QCOMPARE(shot.pixel(15, 10), qRgb(200, 0, 0));
            QCOMPARE(shot.pixel(20, 20), qRgb(200, 0, 0));
            QCOMPARE(shot.pixel(21, 21), bg.rgb());
        }

        // Another transparent colour: now red lets the background through, silver is drawn.
        b.SetColor(QColor(0, 0, 255));
        b.SetAlpha(QColor(200, 0, 0));
        QImage shot = b.grab().toImage();
        QCOMPARE(shot.pixel(15, 10), qRgb(0, 0, 255));
        QCOMPARE(shot.pixel(3, 10), qRgb(192, 192, 192));

        // The scaled copy follows the size.
        b.resize(42, 32);
        QCOMPARE(b.Buffer.size(), QSize(40, 30));
        shot = b.grab().toImage();
        QCOMPARE(shot.pixel(30, 20), qRgb(0, 0, 255));
        QCOMPARE(shot.pixel(10, 20), qRgb(192, 192, 192));

        // Without a picture only the colour shows.
        b.SetPicture(QImage());
        QCOMPARE(b.grab().toImage().pixel(10, 20), qRgb(0, 0, 255));
    }

    // The toolbar pictures: the button size less the rim, silver around, distinct from each other.
    void toolbarIcons() {
        const QList<QImage> icons{IconNewProject(), IconOpenProject(), IconSaveProjectAs(),
                                  IconSaveProject(), IconAbout()};
        for (int i = 0; i < icons.size(); ++i) {
            QCOMPARE(icons[i].size(), QSize(27, 27));
            QCOMPARE(icons[i].pixel(0, 0), qRgb(192, 192, 192));
            for (int j = 0; j < i; ++j)
                QVERIFY(icons[i] != icons[j]);
        }
    }
};

QTEST_MAIN(TstTabBar)
#include "tst_tabbar.moc"
