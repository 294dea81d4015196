// Hostile numbers and large instruments on the whole program: every count and size a project
// file gives is clamped to what a screen can show (opened as the user opens a project, from a
// fixture in a temporary folder), the property panel refuses such numbers like any invalid
// entry, the font dialog keeps a stored family that is missing here, and an edit image never
// holds a picture larger than what is on screen.
#include "support/ProgramTestSupport.h"

#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "instruments/model/uLimits.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXTimeChart.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QWidget* Client() {
    return RunSheet->ScrollBox1->Client();
}

// The one instrument of the project (the four-curve chart's hidden inputs aside).
TMXElement* OnlyInstrument() {
    TMXElement* r = nullptr;
    for (TElementInput* i : ElementList.Items) {
        if (i->SubInput) continue;
        if (r) return nullptr;
        r = dynamic_cast<TMXElement*>(i);
    }
    return r;
}

// The text the settings file holds for Key of E.
QString KeyText(TMXElement* E, const QString& Key) {
    for (const auto& v : E->MXFileLoadSet->Values)
        if (QString::fromStdString(v->Key) == Key) return QString::fromStdString(v->ToText(*E));
    return QStringLiteral("<no key>");
}

// The entry of E's page whose caption is Caption, and its first or second edit.
QLineEdit* EntryEdit(TMXElement* E, const QString& Caption, int Which) {
    TEEListing* page = PropertyPage(E->ElementType);
    if (!page) return nullptr;
    for (TEEEintrag* e : page->Entries) {
        if (auto* p = dynamic_cast<TEEEPaarFeld*>(e); p && p->Label->text() == Caption)
            return Which == 1 ? p->Edit1 : p->Edit2;
        if (auto* f = dynamic_cast<TEEEEinfachFeld*>(e); f && f->Label->text() == Caption)
            return f->Edit;
        if (auto* d = dynamic_cast<TEEEDoppelFeld*>(e); d && d->Label1->text() == Caption)
            return Which == 1 ? d->Edit1 : d->Edit2;
        if (auto* f = dynamic_cast<TEEEFont*>(e); f && f->Label->text() == Caption)
            return Which == 1 ? f->NameEdit : f->SizeEdit;
    }
    return nullptr;
}

TEEEFont* FontEntry(TMXElement* E) {
    TEEListing* page = PropertyPage(E->ElementType);
    for (TEEEintrag* e : page ? page->Entries : std::vector<TEEEintrag*>{})
        if (auto* f = dynamic_cast<TEEEFont*>(e)) return f;
    return nullptr;
}

void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    QTest::keyClick(Edit, Qt::Key_Return);
}

QImage Rgb(const QPixmap& P) {
    return P.toImage().convertToFormat(QImage::Format_RGB32);
}

// A family this machine has and that is not Avoid.
QString OtherFamily(const QString& Avoid) {
    for (const QString& f : QFontDatabase::families())
        if (f != Avoid && !QFontDatabase::isPrivateFamily(f)) return f;
    return {};
}

} // namespace

class TstBounds : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes a project of one set with the given value lines and opens it as the user does.
    TMXElement* OpenFixture(const QString& Set, const QStringList& Lines) {
        const QString path = dir.filePath(QStringLiteral("fixture.mdrx"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
        f.write((QStringList{Set} + Lines).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        f.close();
        FileHandling->OpenProject(path);
        return OnlyInstrument();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(StartProgramShown());
    }

    void init() {
        TabBar->Select(1);
        UseRealPropertyDialogs();
        PropertyDialogs().Message = [](const QString&) {};
    }

    void cleanup() {
        HidePage();
        UseRealPropertyDialogs();
    }

    // Each value opens at once, the instrument keeps the clamped value and writes it back.
    void fileValuesAreClamped_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written");
        const auto row = [](const char* Name, const char* Set, QStringList Lines, const char* Key,
                            const char* Written) {
            QTest::newRow(Name) << QString::fromLatin1(Set) << Lines << QString::fromLatin1(Key)
                                << QString::fromUtf8(Written);
        };
        // The measured failures.
        row("gauge spacing", "MXANALOGDISP", {"scaleLabeling true", "spacing 1000000000"},
            "spacing", "1000");
        row("gauge subspacing", "MXANALOGDISP", {"subspacing 1000000000"}, "subspacing", "1000");
        row("display decimal", "MXNUMERICDISP", {"fixedDecimal true", "decimal 2147483647"},
            "decimal", "15");
        row("display 20000 px", "MXNUMERICDISP", {"size x=20000 y=20000"}, "size", "x=4000 y=4000");
        // Every other count and size of the sets.
        row("gauge decimal", "MXANALOGDISP", {"scaleLabeling true", "decimal 2147483647"},
            "decimal", "15");
        row("gauge thickness", "MXANALOGDISP", {"thickness 1e300"}, "thickness", "1000");
        row("gauge subThickness", "MXANALOGDISP", {"subThickness 1e999"}, "subThickness", "1000");
        row("gauge maxScale", "MXANALOGDISP", {"maxScale 1e300"}, "maxScale", "1E+15");
        row("gauge minScale", "MXANALOGDISP", {"minScale -1e999"}, "minScale", "-1E+15");
        row("gauge framewidth", "MXANALOGDISP", {"framewidth 2147483647"}, "framewidth", "2000");
        row("gauge position", "MXANALOGDISP", {"position x=2147483647 y=100001"}, "position",
            "x=100000 y=100000");
        row("display framewidth", "MXNUMERICDISP", {"framewidth 99999"}, "framewidth", "2000");
        row("display font size", "MXNUMERICDISP",
            {"font name=\"Segoe UI\" size=1000000 color=$00000000"}, "font",
            "font name=\"Segoe UI\" size=500 color=$00000000");
        row("chart spacing", "MXTIMECHART", {"spacing x=1000000 y=2147483647"}, "spacing",
            "x=100 y=100");
        row("chart scaleTMax", "MXTIMECHART", {"scaleTMax 1e300"}, "scaleTMax", "1E+15");
        row("chart scaleYMin", "MXTIMECHART", {"scaleYMin -1e300"}, "scaleYMin", "-1E+15");
        row("chart framewidth", "MXTIMECHART", {"framewidth 5000"}, "framewidth", "2000");
        row("multichart spacing", "MXMULTITIMECHART", {"spacing x=101 y=1000"}, "spacing",
            "x=100 y=100");
        row("multichart scaleYMax", "MXMULTITIMECHART", {"scaleYMax 1e20"}, "scaleYMax", "1E+15");
        row("multichart size", "MXMULTITIMECHART", {"size x=5000 y=4001"}, "size", "x=4000 y=4000");
        row("led framewidth", "MXLED", {"framewidth 100000"}, "framewidth", "2000");
        row("led font", "MXLED", {"font name=\"Arial\" size=2147483647 color=$00808080"}, "font",
            "font name=\"Arial\" size=500 color=$00808080");
        row("label size", "MXREMOTELABEL", {"size x=1000000 y=40"}, "size", "x=4000 y=40");
        row("label framewidth", "MXREMOTELABEL", {"framewidth 3000"}, "framewidth", "2000");
        row("sender font", "MXSTRINGSEND", {"font name=\"Arial\" size=99999 color=$00000000"},
            "font", "font name=\"Arial\" size=500 color=$00000000");
        row("sender framewidth", "MXSTRINGSEND", {"framewidth 2001"}, "framewidth", "2000");
        row("button size", "MXBUTTON", {"size x=100 y=2000000000"}, "size", "x=100 y=4000");
        row("button framewidth", "MXBUTTON", {"framewidth 2147483647"}, "framewidth", "2000");
        row("recorder size", "MXFILEREC", {"size x=2000000000 y=30"}, "size", "x=4000 y=30");
        row("recorder position", "MXFILEREC", {"position x=1000000 y=0"}, "position",
            "x=100000 y=0");
        // Values within the ranges open as they stand.
        row("in range spacing", "MXANALOGDISP", {"spacing 1000"}, "spacing", "1000");
        row("in range size", "MXNUMERICDISP", {"size x=4000 y=1"}, "size", "x=4000 y=1");
    }
    void fileValuesAreClamped() {
        QFETCH(QString, set);
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, written);
        TMXElement* e = OpenFixture(set, lines);
        QVERIFY(e);
        const QString text = KeyText(e, key);
        if (key == QLatin1String("font"))
            QCOMPARE(QStringLiteral("font ") + text, written);
        else
            QCOMPARE(text, written);
        QVERIFY(e->width() <= Limits::Size.Max && e->height() <= Limits::Size.Max);
        // The instrument's parts are bounded too: one scale number per major tick.
        if (auto* g = dynamic_cast<TMXAnalogDisp*>(e))
            QVERIFY(g->ScaleLabels.size() <= std::size_t(Limits::Divisions.Max) + 1);
        // The dashboard is painted: the edit image of what is on screen, and the run page.
        TEditComp* m = ImageOf(e);
        if (!m->ShownPart().isEmpty()) {
            QTRY_VERIFY(!m->Stale);
            QVERIFY(!m->Picture.isNull());
            // The picture holds what is shown, and at most what the sheet's box can show.
            QVERIFY(m->PictureRect.contains(m->ShownPart()));
            QVERIFY(m->Picture.width() <= RunSheet->ScrollBox1->width());
            QVERIFY(m->Picture.height() <= RunSheet->ScrollBox1->height());
        }
        TabBar->Select(0);
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));
        e->repaint();
        TabBar->Select(1);
        // The numeric display's text is as long as its decimals can make it.
        if (auto* d = dynamic_cast<TMXNumericDisp*>(e)) QVERIFY(d->ValueLabel->text().size() < 40);
    }

    // Typed into the panel and confirmed with Enter: refused like any invalid number, nothing
    // stored; the boundary itself is taken.
    void panelRefusesOutOfRange_data() {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        const auto row = [](const char* Name, const char* Set, const char* Caption, int Edit,
                            const char* Typed, const char* Key, const char* Stored) {
            QTest::newRow(Name) << QString::fromLatin1(Set) << QString::fromUtf8(Caption) << Edit
                                << QString::fromLatin1(Typed) << QString::fromLatin1(Key)
                                << QString::fromUtf8(Stored);
        };
        row("width 2000000000", "MXNUMERICDISP", "Abmaße", 1, "2000000000", "size", "x=200 y=50");
        row("height 4001", "MXNUMERICDISP", "Abmaße", 2, "4001", "size", "x=200 y=50");
        row("height 4000", "MXNUMERICDISP", "Abmaße", 2, "4000", "size", "x=200 y=4000");
        row("x 100001", "MXNUMERICDISP", "Position", 1, "100001", "position", "x=0 y=0");
        row("Feinteilung 1000000000", "MXANALOGDISP", "Teilung", 2, "1000000000", "subspacing",
            "5");
        row("Teilung 100000000", "MXANALOGDISP", "Teilung", 1, "100000000", "spacing", "4");
        row("Teilung 1000", "MXANALOGDISP", "Teilung", 1, "1000", "spacing", "1000");
        row("Nachkommastellen 16", "MXNUMERICDISP", "Nachkommastellen", 1, "16", "decimal", "2");
        row("Nachkommastellen 15", "MXNUMERICDISP", "Nachkommastellen", 1, "15", "decimal", "15");
        row("gauge Nachkommastellen", "MXANALOGDISP", "Nachkommastellen", 1, "2147483647",
            "decimal", "2");
        row("Skalenstärke 1e9", "MXANALOGDISP", "Skalenstärke", 1, "1e9", "thickness", "3");
        row("Skalenbereich Max 1e16", "MXANALOGDISP", "Skalenbereich", 2, "1e16", "maxScale",
            "100");
        row("Rahmenbreite 2001", "MXNUMERICDISP", "Rahmenbreite", 1, "2001", "framewidth", "6");
        row("Skalenteilung 101", "MXTIMECHART", "Skalenteilung", 1, "101", "spacing", "x=5 y=5");
        row("Skalenteilung 100", "MXTIMECHART", "Skalenteilung", 2, "100", "spacing", "x=5 y=100");
        row("Werteskala Min -1e300", "MXTIMECHART", "Werteskala Y", 1, "-1e300", "scaleYMin", "0");
        row("font size 501", "MXNUMERICDISP", "Schriftart", 2, "501", "font", "size=16 ");
    }
    void panelRefusesOutOfRange() {
        QFETCH(QString, set);
        QFETCH(QString, caption);
        QFETCH(int, edit);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        TMXElement* e = OpenFixture(set, {});
        QVERIFY(e);
        ShowPage(e);
        QLineEdit* ed = EntryEdit(e, caption, edit);
        QVERIFY(ed);
        Type(ed, typed);
        QVERIFY2(KeyText(e, key).contains(stored), qPrintable(KeyText(e, key)));
        QVERIFY(e->width() <= Limits::Size.Max && e->height() <= Limits::Size.Max);
        // The next showing of the page shows what is stored.
        HidePage();
        ShowPage(e);
        QVERIFY(EntryEdit(e, caption, edit)->text() != typed || stored.contains(typed));
    }

    // OK in the font dialog without choosing another font keeps a family that is missing on this
    // machine; a family the user picks is stored by its name. Driven through the real dialog.
    void fontDialogKeepsStoredFamily() {
        const QString missing = QStringLiteral("Meldrix Fehlende Schrift");
        QVERIFY(!QFontDatabase::hasFamily(missing));
        TMXElement* e = OpenFixture(
            QStringLiteral("MXNUMERICDISP"),
            {QStringLiteral("font name=\"%1\" size=14 color=$000000FF style=bold").arg(missing)});
        QVERIFY(e);
        ShowPage(e);
        TEEEFont* entry = FontEntry(e);
        QVERIFY(entry);

        QString offered;
        PropertyDialogs().Exec = [&offered](QDialog& D) {
            offered = static_cast<QFontDialog&>(D).currentFont().family();
            QTimer::singleShot(0, &D, [&D] { D.accept(); });
            return D.exec();
        };
        entry->OpenFontDialog();
        // The dialog offered a substitute, and OK kept the stored name.
        QVERIFY(!offered.isEmpty());
        QVERIFY(offered != missing);
        QCOMPARE(KeyText(e, QStringLiteral("font")),
                 QStringLiteral("name=\"%1\" size=14 color=$000000FF style=bold").arg(missing));
        QCOMPARE(entry->NameEdit->text(), missing);

        // Saved and opened again, the name is still there.
        TFileLoad::ProjectFileName = dir.filePath(QStringLiteral("font.mdrx"));
        QVERIFY(TProjectFile::Write());
        QFile saved(TFileLoad::ProjectFileName);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("font name=\"" + missing.toUtf8() + "\" size=14"));

        // The user picks another family and size: stored by that family's name.
        const QString other = OtherFamily(offered);
        QVERIFY(!other.isEmpty());
        PropertyDialogs().Exec = [&other](QDialog& D) {
            static_cast<QFontDialog&>(D).setCurrentFont(QFont(other, 20));
            QTimer::singleShot(0, &D, [&D] { D.accept(); });
            return D.exec();
        };
        entry->OpenFontDialog();
        const TFontSpec picked = static_cast<TMXNumericDisp*>(e)->GetFont();
        QCOMPARE(picked.Name, other);
        QCOMPARE(picked.Size, 20);
        QCOMPARE(picked.Color, 0x000000FF);

        // Cancel changes nothing.
        PropertyDialogs().Exec = [](QDialog& D) {
            QTimer::singleShot(0, &D, [&D] { D.reject(); });
            return D.exec();
        };
        entry->OpenFontDialog();
        QCOMPARE(static_cast<TMXNumericDisp*>(e)->GetFont(), picked);
    }

    // A 20000 x 20000 display opens at 4000 x 4000, and its edit picture is no larger than the
    // view; scrolling brings another part into the picture, which shows the instrument there.
    void editPictureIsBoundedByTheView() {
        TMXElement* e =
            OpenFixture(QStringLiteral("MXNUMERICDISP"),
                        {QStringLiteral("position x=0 y=0"), QStringLiteral("size x=20000 y=20000"),
                         QStringLiteral("bckGndColor $0000FFFF")});
        QVERIFY(e);
        QCOMPARE(e->size(), QSize(4000, 4000));
        TEditComp* m = ImageOf(e);
        QVERIFY(m);
        QCOMPARE(m->size(), QSize(4000, 4000));
        QTRY_VERIFY(!m->Stale);
        // At most what the sheet's box shows (the view, before its scroll bars appeared).
        const QSize view = RunSheet->ScrollBox1->size();
        QVERIFY(view.width() < 4000 && view.height() < 4000);
        QVERIFY(m->Picture.width() <= view.width());
        QVERIFY(m->Picture.height() <= view.height());
        QCOMPARE(m->PictureRect.topLeft(), QPoint(0, 0));
        QVERIFY(m->PictureRect.contains(m->ShownPart()));
        QCOMPARE(m->Picture.size(), m->PictureRect.size());

        // To the bottom-right corner.
        RunSheet->ScrollBox1->horizontalScrollBar()->setValue(
            RunSheet->ScrollBox1->horizontalScrollBar()->maximum());
        RunSheet->ScrollBox1->verticalScrollBar()->setValue(
            RunSheet->ScrollBox1->verticalScrollBar()->maximum());
        QTRY_COMPARE(m->PictureRect.bottomRight(), QPoint(3999, 3999));
        QVERIFY(m->Picture.width() <= view.width() && m->Picture.height() <= view.height());
        // What the overlay shows there is the instrument's own bottom-right corner, frame and all.
        QCOMPARE(Rgb(Client()->grab(m->PictureRect)), Rgb(e->Snapshot(m->PictureRect)));
        const QImage corner = Rgb(e->Snapshot(m->PictureRect));
        QCOMPARE(corner.pixelColor(corner.width() - 1, corner.height() - 1),
                 QColor(0xC0, 0xC0, 0xC0));
        QCOMPARE(corner.pixelColor(0, 0), QColor(0xFF, 0xFF, 0x00));

        // A setter repaints only the part on screen.
        e->SetDenom(QStringLiteral("Groß"));
        QVERIFY(m->Stale);
        QTRY_VERIFY(!m->Stale);
        QVERIFY(m->Picture.width() <= view.width() && m->Picture.height() <= view.height());
        RunSheet->ScrollBox1->horizontalScrollBar()->setValue(0);
        RunSheet->ScrollBox1->verticalScrollBar()->setValue(0);
    }

    // Hidden behind the run page, an image takes no picture at all.
    void noPictureWhileHidden() {
        TMXElement* e =
            OpenFixture(QStringLiteral("MXNUMERICDISP"), {QStringLiteral("size x=3000 y=3000")});
        QVERIFY(e);
        TabBar->Select(0);
        e->SetDenom(QStringLiteral("Neu"));
        TEditComp* m = ImageOf(e);
        m->UpdateImage();
        QVERIFY(m->Picture.isNull());
        QVERIFY(m->Stale);
        TabBar->Select(1);
        QTRY_VERIFY(!m->Stale);
        QVERIFY(!m->Picture.isNull());
        QVERIFY(m->Picture.width() < 3000);
    }
};

QTEST_MAIN(TstBounds)
#include "tst_bounds.moc"
