// The property panel: page building and layout, every entry kind's load and commit rules, the
// dialogs' paths (through the test seams), ShowPage and HidePage.
#include "support/InstrumentTestSupport.h"

#include "instruments/parts/uMXControls.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// An instrument with one value of every type the entries edit. Every setter counts its calls.
class TMXProbe : public TMXElement {
public:
    // The element type under which BuildProbePage registers the probe's page.
    static constexpr int Kind = 42;
    // The default owner is read from InstrumentParent() each time a probe is built.
    explicit TMXProbe(QWidget* Owner = InstrumentParent()) : TMXElement(Owner) {
        ElementType = Kind;
        resize(100, 40);
    }
    // These starting values are what loadFillsEveryEntry expects the page to show.
    QString Text = QStringLiteral("abc");
    bool Flag = false;
    int Int = 12;
    double Real = 2.5;
    int A = 1, B = 2;
    double RA = 0.5, RB = 1.5;
    std::int32_t Color = 0x00123456;
    // loadFillsEveryEntry expects the font swatch to paint 0x00000000 for this colour.
    TFontSpec Font{QStringLiteral("Segoe UI"), 10, 0x20000000, false, false, false, false};
    QString File = QStringLiteral("record.dat");
    // Counts only writes made through Field's setter. Direct assignments in the tests do not
    // change it.
    int Sets = 0;
};

// Builds a getter and setter pair from a member pointer. Both static_cast the object to TMXProbe,
// so they may only be used on probes. Each set increments Sets, so a test can tell whether an
// entry committed.
template <class V> TFLAccess<V> Field(V TMXProbe::*M) {
    return {[M](TSaveable& o) -> V { return static_cast<TMXProbe&>(o).*M; },
            [M](TSaveable& o, V v) {
                auto& p = static_cast<TMXProbe&>(o);
                p.*M = v;
                ++p.Sets;
            }};
}

// The probe's page, row by row.
struct TProbePage {
    // Filled by BuildProbePage in the page's row order.
    TEEETitel* Title;
    TEEELinie* Line;
    TEEEZeichenUAuswahl* TextShow;
    TEEEEingangUAuswahl* InputShow;
    TEEEIntPaar* IntPair;
    TEEERealPaar* RealPair;
    TEEEIntFeld* IntField;
    TEEERealFeld* RealField;
    TEEEIntDoppel* IntDouble;
    TEEERealDoppel* RealDouble;
    TEEEFarbe* Color;
    TEEEFont* Font;
    TEEEAuswahlFeld* Check;
    TEEEDateiauswahl* File;
    TEEEZeichenfeld* TextField;
    TEEEEingang* Input;
    TEEEAusgangUAuswahl* OutputShow;
    TEEEBeschreibung* Description;
} P;

// Everything between NewPage and EndPage becomes one page. Several rows share Text, Flag, A, B, RA
// and RB, so a commit through one row shows in the others only after the page is loaded again.
void BuildProbePage() {
    EE::NewPage(TMXProbe::Kind);
    // The title is longer than 32 characters; pageLayout expects it cut to 32.
    P.Title = EE::Title(QStringLiteral("Probe with a title longer than thirty-two"));
    P.Line = EE::Line();
    P.TextShow = EE::TextWithShow("Name", "Zeigen", Field(&TMXProbe::Text), Field(&TMXProbe::Flag));
    P.InputShow =
        EE::InputWithShow("Eingang", "Zeigen", Field(&TMXProbe::Text), Field(&TMXProbe::Flag));
    P.IntPair = EE::IntPair("Position", "X =", "Y =", Field(&TMXProbe::A), Field(&TMXProbe::B));
    P.RealPair = EE::RealPair("Bereich", "Min", "Max", Field(&TMXProbe::RA), Field(&TMXProbe::RB));
    P.IntField = EE::IntField("Ganzzahl", Field(&TMXProbe::Int));
    P.RealField = EE::RealField("Dicke", Field(&TMXProbe::Real));
    P.IntDouble =
        EE::IntDouble("Teilung", "Unterteilung", Field(&TMXProbe::A), Field(&TMXProbe::B));
    P.RealDouble = EE::RealDouble("Von", "Bis", Field(&TMXProbe::RA), Field(&TMXProbe::RB));
    P.Color = EE::Color("Farbe", Field(&TMXProbe::Color));
    P.Font = EE::Font("Schriftart", Field(&TMXProbe::Font));
    P.Check = EE::CheckBox("Aktiv", "", Field(&TMXProbe::Flag));
    P.File = EE::FileName("Datei", Field(&TMXProbe::File));
    P.TextField = EE::TextField("Text", Field(&TMXProbe::Text));
    P.Input = EE::Input(Field(&TMXProbe::Text));
    P.OutputShow = EE::OutputWithShow("Signalausgang", "Zeigen", Field(&TMXProbe::Text),
                                      Field(&TMXProbe::Flag));
    // The description gets a height of 60 instead of a 40-pixel row.
    P.Description = EE::Description(60, QStringLiteral("Erste Zeile\nZweite Zeile"));
    EE::EndPage();
}

// Clicks the box itself, which a check box without caption is reduced to.
void Click(QCheckBox* Box) {
    // x = 7 hits the box; the vertical centre follows the box's own height.
    QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(7, Box->height() / 2));
}

// setText alone commits nothing; the Return key triggers the entry's commit.
void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setText(Text);
    QTest::keyClick(Edit, Qt::Key_Return);
}

} // namespace

class TstProperty : public QObject {
    Q_OBJECT

    support::TSheet shown;
    QWidget* window = nullptr;
    QWidget* sheet = nullptr;
    QWidget* panel = nullptr;
    TMXProbe* probe = nullptr;
    // Collect what the dialog hooks set in initTestCase were called with. An empty optional answer
    // behaves as a cancelled dialog.
    QStringList messages;
    std::optional<std::int32_t> colorAnswer;
    std::optional<TFontSpec> fontAnswer;
    std::optional<QString> fileAnswer;
    QString fileStartDir;
    int dialogs = 0;

private slots:
    // The page is built once and reused by every test. The hooks replace the message and dialogs,
    // so no modal window ever opens.
    void initTestCase() {
        shown.Create(344);
        window = shown.Window;
        sheet = shown.Sheet;
        panel = shown.Panel;
        SetInstrumentParent(sheet);
        BuildProbePage();
        HidePage();
        // The window must be active for setFocus and the focus waits in the later tests.
        QVERIFY(QTest::qWaitForWindowActive(window));
        PropertyDialogs().Message = [this](const QString& t) { messages << t; };
        PropertyDialogs().Color = [this](std::int32_t, QWidget*) {
            ++dialogs;
            return colorAnswer;
        };
        PropertyDialogs().Font = [this](const TFontSpec&, QWidget*) {
            ++dialogs;
            return fontAnswer;
        };
        PropertyDialogs().SaveFile = [this](const QString& Start, QWidget*) {
            ++dialogs;
            fileStartDir = Start;
            return fileAnswer;
        };
    }
    void cleanupTestCase() { delete window; }
    // Each test gets a new probe, loaded into the shared page by ShowPage.
    void init() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        probe = new TMXProbe;
        messages.clear();
        dialogs = 0;
        ShowPage(probe);
        QVERIFY(panel->isVisible());
    }
    // The page is hidden before the probe is deleted, because HidePage commits a focused edit into
    // the shown instrument. The project paths set by fileEntry are cleared.
    void cleanup() {
        HidePage();
        delete probe;
        QLocale::setDefault(QLocale::c());
        TFileLoad::ProjectFileName.clear();
        TFileLoad::ProjectDir.clear();
    }

    // Checks the page geometry. 15 rows of 40 follow the 40-pixel title and the 1-pixel line, so
    // the description starts at 641 and the content ends at 701.
    void pageLayout() {
        TEEListing* page = PropertyPage(TMXProbe::Kind);
        QVERIFY(page);
        QCOMPARE(page->Entries.size(), std::size_t(18));
        // Rows of 40, the line of 1, the description of its own height, all 380 wide.
        QCOMPARE(page->Entries[0]->geometry(), QRect(0, 0, 380, 40));
        QCOMPARE(page->Entries[1]->geometry(), QRect(0, 40, 380, 1));
        QCOMPARE(page->Entries[2]->geometry(), QRect(0, 41, 380, 40));
        QCOMPARE(P.Description->geometry(), QRect(0, 41 + 15 * 40, 380, 60));
        QCOMPARE(page->NextRowTop, 41 + 15 * 40 + 60);
        QCOMPARE(page->Content->height(), page->NextRowTop);
        QCOMPARE(page->ScrollBox->parentWidget(), PropertyForm);
        // The scroll box is 344 high, the same number passed to shown.Create. The 701-pixel
        // content is taller, so the vertical scroll bar has a positive maximum.
        QCOMPARE(page->ScrollBox->geometry(), QRect(0, 0, 400, 344));
        QCOMPARE(page->ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Higher than the panel: it scrolls.
        QVERIFY(page->ScrollBox->verticalScrollBar()->maximum() > 0);
        QCOMPARE(PropertyForm->font().pixelSize(), 15);

        QCOMPARE(P.Title->Label->text(), QStringLiteral("Probe with a title longer than t"));
        QVERIFY(P.Title->Label->font().bold());
        QCOMPARE(P.Title->Label->geometry(), QRect(10, 10, 200, 20));
        QCOMPARE(P.Line->Shape->geometry(), QRect(10, 0, 350, 1));
        QCOMPARE(P.TextShow->Edit->geometry(), QRect(140, 7, 150, 20));
        // Check boxes and the arrow are wider than designed so that their captions fit.
        QCOMPARE(P.TextShow->Check->geometry(), QRect(300, 9, 80, 20));
        QCOMPARE(P.InputShow->Sign->text(), QStringLiteral("="));
        QCOMPARE(P.InputShow->palette().color(QPalette::Window), QColor(0xDC, 0xED, 0xFE));
        QCOMPARE(P.OutputShow->Sign->text(), QStringLiteral("=>"));
        QCOMPARE(P.OutputShow->Sign->geometry(), QRect(118, 10, 20, 20));
        QCOMPARE(P.IntPair->Edit1->geometry(), QRect(195, 7, 50, 20));
        QCOMPARE(P.IntPair->Label2->geometry(), QRect(260, 10, 50, 20));
        QCOMPARE(P.IntPair->Edit2->geometry(), QRect(310, 7, 50, 20));
        QCOMPARE(P.IntField->Edit->geometry(), QRect(140, 7, 90, 20));
        QCOMPARE(P.IntDouble->Edit1->geometry(), QRect(140, 7, 50, 20));
        QCOMPARE(P.Color->Swatch->geometry(), QRect(235, 8, 92, 26));
        QCOMPARE(P.Color->Button->geometry(), QRect(332, 7, 28, 28));
        QCOMPARE(P.Font->SizeEdit->geometry(), QRect(235, 7, 35, 20));
        QCOMPARE(P.Font->Swatch->geometry(), QRect(275, 8, 52, 26));
        QCOMPARE(P.Check->Check->geometry(), QRect(150, 9, 210, 20));
        QCOMPARE(P.File->Edit->geometry(), QRect(140, 7, 187, 20));
        // This entry takes no caption argument, yet its label is set.
        QCOMPARE(P.Input->Label->text(), QStringLiteral("Signaleingang"));
        // The description is disabled, so its memo cannot be edited.
        QVERIFY(!P.Description->isEnabled());
        // Inside its row: the memo starts 10 pixels down and ends with the row.
        QCOMPARE(P.Description->height(), 60);
        QCOMPARE(P.Description->Memo->geometry(), QRect(6, 10, 360, 50));
        QCOMPARE(P.Description->Memo->toPlainText(), QStringLiteral("Erste Zeile\nZweite Zeile"));
    }

    // init's ShowPage has already loaded the page. Under the German locale reals show with a
    // comma, and colours show as $ and eight hex digits.
    void loadFillsEveryEntry() {
        QCOMPARE(P.TextShow->Edit->text(), QStringLiteral("abc"));
        QVERIFY(!P.TextShow->Check->isChecked());
        QCOMPARE(P.IntPair->Edit1->text(), QStringLiteral("1"));
        QCOMPARE(P.RealPair->Edit1->text(), QStringLiteral("0,5"));
        QCOMPARE(P.IntField->Edit->text(), QStringLiteral("12"));
        QCOMPARE(P.RealField->Edit->text(), QStringLiteral("2,5"));
        QCOMPARE(P.Color->Edit->text(), QStringLiteral("$00123456"));
        QCOMPARE(P.Color->Swatch->BrushColor(), 0x00123456);
        QCOMPARE(P.Font->NameEdit->text(), QStringLiteral("Segoe UI"));
        QCOMPARE(P.Font->SizeEdit->text(), QStringLiteral("10"));
        QCOMPARE(P.Font->Swatch->BrushColor(), 0x00000000); // the default colour paints black
        QCOMPARE(P.File->Edit->text(), QStringLiteral("record.dat"));
        QCOMPARE(probe->Sets, 0); // loading writes nothing
    }

    // The single field rejects anything that is not plain digits: letters, a sign, a blank, empty
    // text, or a value too large for int. It keeps the value (12) and the typed text. A valid
    // field is reloaded, so 007 shows as 7. The pair stores 007 as 7 but keeps its text.
    void integerEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field letters") << "field"
                                       << "12a" << 12 << "12a";
        QTest::newRow("field sign") << "field"
                                    << "-5" << 12 << "-5";
        QTest::newRow("field blank") << "field"
                                     << " 7" << 12 << " 7";
        QTest::newRow("field empty") << "field"
                                     << "" << 12 << "";
        QTest::newRow("field too large") << "field"
                                         << "2147483648" << 12 << "2147483648";
        QTest::newRow("field leading zeros reload") << "field"
                                                    << "007" << 7 << "7";
        QTest::newRow("pair letters") << "pair"
                                      << "12a" << 1 << "12a";
        QTest::newRow("pair sign") << "pair"
                                   << "-5" << 1 << "-5";
        QTest::newRow("pair leading zeros, no reload") << "pair"
                                                       << "007" << 7 << "007";
        QTest::newRow("double letters") << "double"
                                        << "x" << 1 << "x";
        QTest::newRow("double valid") << "double"
                                      << "0040" << 40 << "0040";
    }
    void integerEntries() {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QLineEdit* edit = entry == "field"  ? P.IntField->Edit
                          : entry == "pair" ? P.IntPair->Edit1
                                            : P.IntDouble->Edit1;
        // The pair's and the double's first edits both write A.
        int& value = entry == "field" ? probe->Int : probe->A;
        Type(edit, typed);
        QCOMPARE(value, stored);
        QCOMPARE(edit->text(), shown);
    }

    // A rejected field keeps its wrong text until the next ShowPage loads the stored number again.
    void invalidIntegerFieldShowsStoredNumberOnNextShow() {
        Type(P.IntField->Edit, QStringLiteral("12a"));
        QCOMPARE(probe->Sets, 0);
        ShowPage(probe);
        QCOMPARE(P.IntField->Edit->text(), QStringLiteral("12"));
    }

    // One Return in either edit commits both halves. In the real double the invalid half is
    // skipped while the valid half is written, and nothing is reloaded.
    void doubleTakesBothEdits() {
        P.IntDouble->Edit2->setText(QStringLiteral("9"));
        Type(P.IntDouble->Edit1, QStringLiteral("5"));
        QCOMPARE(probe->A, 5);
        QCOMPARE(probe->B, 9);
        P.RealDouble->Edit1->setText(QStringLiteral("bad"));
        Type(P.RealDouble->Edit2, QStringLiteral("3.25"));
        QCOMPARE(probe->RA, 0.5);
        QCOMPARE(probe->RB, 3.25);
        QCOMPARE(P.RealDouble->Edit1->text(), QStringLiteral("bad")); // no reload
    }

    // In German a comma or a point both give 1.5, and the C locale also reads 1,5 as 1.5. The
    // field leaves invalid text as typed, while the pair reloads the stored value at once. An
    // exponent is accepted.
    void realEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("field comma") << "field" << true << "1,5" << 1.5 << "1,5";
        QTest::newRow("field point") << "field" << true << "1.5" << 1.5 << "1,5";
        QTest::newRow("field point, English") << "field" << false << "1,5" << 1.5 << "1.5";
        QTest::newRow("field invalid stays") << "field" << true << "1,2,3" << 2.5 << "1,2,3";
        QTest::newRow("pair comma") << "pair" << true << "1,5" << 1.5 << "1,5";
        QTest::newRow("pair invalid reloads at once") << "pair" << true << "abc" << 0.5 << "0,5";
        QTest::newRow("pair exponent") << "pair" << true << "1e3" << 1000.0 << "1000";
    }
    void realEntries() {
        QFETCH(QString, entry);
        QFETCH(bool, german);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, shown);
        // init set German; the English rows switch to C for this test only.
        if (!german) QLocale::setDefault(QLocale::c());
        QLineEdit* edit = entry == "field" ? P.RealField->Edit : P.RealPair->Edit1;
        double& value = entry == "field" ? probe->Real : probe->RA;
        Type(edit, typed);
        QCOMPARE(value, stored);
        QCOMPARE(edit->text(), shown);
    }

    void textAndCheckEntries() {
        Type(P.TextShow->Edit, QStringLiteral("Druck"));
        QCOMPARE(probe->Text, QStringLiteral("Druck"));
        // A check box commits on every click.
        Click(P.TextShow->Check);
        QVERIFY(probe->Flag);
        Click(P.TextShow->Check);
        QVERIFY(!probe->Flag);
        Click(P.Check->Check);
        QVERIFY(probe->Flag);
        QCOMPARE(probe->Sets, 4);
        Type(P.Input->Edit, QStringLiteral("#7"));
        QCOMPARE(probe->Text, QStringLiteral("#7"));
    }

    void colourEdit() {
        // A $ with eight hex digits and a plain decimal are both accepted; 65280 is 0x0000FF00.
        Type(P.Color->Edit, QStringLiteral("$000000FF"));
        QCOMPARE(probe->Color, 0x000000FF);
        QCOMPARE(P.Color->Swatch->BrushColor(), 0x000000FF);
        const QImage img = P.Color->Swatch->grab().toImage();
        // The swatch's centre pixel shows the new colour; the lowest byte is red.
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), QColor(255, 0, 0));
        // Not a colour: nothing written, the text stays.
        Type(P.Color->Edit, QStringLiteral("$00GG0000"));
        QCOMPARE(probe->Color, 0x000000FF);
        QCOMPARE(P.Color->Edit->text(), QStringLiteral("$00GG0000"));
        Type(P.Color->Edit, QStringLiteral("65280"));
        QCOMPARE(probe->Color, 0x0000FF00);
    }

    void colourDialog() {
        colorAnswer = 0x00FF0000;
        QTest::mouseClick(P.Color->Button, Qt::LeftButton);
        QCOMPARE(dialogs, 1);
        QCOMPARE(probe->Color, 0x00FF0000);
        QCOMPARE(P.Color->Edit->text(), QStringLiteral("$00FF0000"));
        QCOMPARE(P.Color->Swatch->BrushColor(), 0x00FF0000);
        // Cancel writes the colour the dialog holds: the one chosen or loaded last.
        ShowPage(probe);
        probe->Color = 0x00010203; // changed behind the page's back
        probe->Sets = 0;
        colorAnswer.reset();
        // Clicking the swatch also opens the colour dialog. On cancel it writes once more the
        // colour the dialog holds, overwriting the 0x00010203 set directly.
        QTest::mouseClick(P.Color->Swatch, Qt::LeftButton);
        QCOMPARE(dialogs, 2);
        QCOMPARE(probe->Sets, 1);
        QCOMPARE(probe->Color, 0x00FF0000);
    }

    // Committing the size keeps the name. Committing the name while the size text is invalid keeps
    // size 14 and resets the size edit to it.
    void fontEdits() {
        Type(P.Font->SizeEdit, QStringLiteral("14"));
        QCOMPARE(probe->Font.Size, 14);
        QCOMPARE(probe->Font.Name, QStringLiteral("Segoe UI"));
        P.Font->SizeEdit->setText(QStringLiteral("x"));
        Type(P.Font->NameEdit, QStringLiteral("Lucida Console"));
        QCOMPARE(probe->Font.Name, QStringLiteral("Lucida Console"));
        QCOMPARE(probe->Font.Size, 14);
        QCOMPARE(P.Font->SizeEdit->text(), QStringLiteral("14")); // reset to the font's size
    }

    // A font chosen with an empty name is stored and shown as default. A cancelled font dialog
    // writes the held font again, one set.
    void fontDialogs() {
        TFontSpec chosen{QString(), 20, 0x00000000, true, false, true, false};
        fontAnswer = chosen;
        QTest::mouseClick(P.Font->Button, Qt::LeftButton);
        QCOMPARE(probe->Font.Name, QStringLiteral("default")); // an empty name
        QCOMPARE(probe->Font.Size, 20);
        QVERIFY(probe->Font.Bold && probe->Font.Underline);
        QCOMPARE(P.Font->NameEdit->text(), QStringLiteral("default"));
        QCOMPARE(P.Font->SizeEdit->text(), QStringLiteral("20"));
        // Cancelled font dialog: the font it holds is written again.
        fontAnswer.reset();
        probe->Sets = 0;
        QTest::mouseClick(P.Font->Button, Qt::LeftButton);
        QCOMPARE(probe->Sets, 1);
        QCOMPARE(probe->Font.Size, 20);
        // The swatch opens the colour dialog for the font's colour.
        colorAnswer = 0x000000FF;
        QTest::mouseClick(P.Font->Swatch, Qt::LeftButton);
        QCOMPARE(probe->Font.Color, 0x000000FF);
        QCOMPARE(probe->Font.Size, 20);
        QCOMPARE(P.Font->Swatch->BrushColor(), 0x000000FF);
        // A cancelled colour dialog keeps the colour of the font shown, not one from earlier.
        auto* other = new TMXProbe;
        other->Font.Color = 0x0000FF00;
        ShowPage(other);
        colorAnswer.reset();
        QTest::mouseClick(P.Font->Swatch, Qt::LeftButton);
        QCOMPARE(other->Font.Color, 0x0000FF00);
        HidePage();
        delete other;
    }

    // Without a project the dialog starts in the current directory and the full path is stored.
    // With a project, a file directly in ProjectDir is stored by name only, a file in a subfolder
    // keeps its full path, and cancelling writes nothing.
    void fileEntry() {
        Type(P.File->Edit, QStringLiteral("out.txt"));
        QCOMPARE(probe->File, QStringLiteral("out.txt"));
        // No project: the dialog starts in the current directory; the full name is stored.
        fileAnswer = QStringLiteral("/data/logs/run1.dat");
        QTest::mouseClick(P.File->Button, Qt::LeftButton);
        QCOMPARE(fileStartDir, QDir::currentPath());
        QCOMPARE(probe->File, QStringLiteral("/data/logs/run1.dat"));
        QCOMPARE(P.File->Edit->text(), QStringLiteral("/data/logs/run1.dat"));
        // In the project's folder only the name is kept.
        TFileLoad::ProjectFileName = QStringLiteral("/home/u/proj/anlage.mdrx");
        TFileLoad::ProjectDir = QStringLiteral("/home/u/proj/");
        fileAnswer = QStringLiteral("/home/u/proj/run2.dat");
        QTest::mouseClick(P.File->Button, Qt::LeftButton);
        QCOMPARE(fileStartDir, QStringLiteral("/home/u/proj/"));
        QCOMPARE(probe->File, QStringLiteral("run2.dat"));
        fileAnswer = QStringLiteral("/home/u/proj/sub/run3.dat");
        QTest::mouseClick(P.File->Button, Qt::LeftButton);
        QCOMPARE(probe->File, QStringLiteral("/home/u/proj/sub/run3.dat"));
        // Cancel changes nothing.
        fileAnswer.reset();
        probe->Sets = 0;
        QTest::mouseClick(P.File->Button, Qt::LeftButton);
        QCOMPARE(probe->Sets, 0);
        QCOMPARE(P.File->Edit->text(), QStringLiteral("/home/u/proj/sub/run3.dat"));
    }

    // Typing alone does not commit. HidePage commits the focused edit into the probe before hiding
    // the panel, and a second call does nothing.
    void hidePageCommitsTheFocusedEdit() {
        P.TextShow->Edit->setFocus();
        QVERIFY(QTest::qWaitFor([] { return P.TextShow->Edit->hasFocus(); }));
        P.TextShow->Edit->selectAll();
        QTest::keyClicks(P.TextShow->Edit, QStringLiteral("Neu"));
        QCOMPARE(probe->Text, QStringLiteral("abc"));
        HidePage();
        QCOMPARE(probe->Text, QStringLiteral("Neu"));
        QVERIFY(panel->isHidden());
        HidePage(); // hidden already: nothing
        QVERIFY(panel->isHidden());
    }

    // ShowPage commits the focused edit to the instrument it was loaded from before loading the
    // new one, so probe gets 5 and other keeps 99.
    void secondInstrumentOfTheClass() {
        auto* other = new TMXProbe;
        other->Text = QStringLiteral("zwei");
        other->Int = 99;
        other->Color = 0x00ABCDEF;
        // An edit in progress belongs to the instrument it was loaded from.
        P.IntField->Edit->setFocus();
        QVERIFY(QTest::qWaitFor([] { return P.IntField->Edit->hasFocus(); }));
        P.IntField->Edit->selectAll();
        QTest::keyClicks(P.IntField->Edit, QStringLiteral("5"));
        ShowPage(other);
        QCOMPARE(probe->Int, 5);
        QCOMPARE(other->Int, 99);
        QCOMPARE(CurrentElement.data(), other);
        QCOMPARE(P.TextShow->Edit->text(), QStringLiteral("zwei"));
        QCOMPARE(P.IntField->Edit->text(), QStringLiteral("99"));
        QCOMPARE(P.Color->Edit->text(), QStringLiteral("$00ABCDEF"));
        Type(P.IntField->Edit, QStringLiteral("3"));
        QCOMPARE(other->Int, 3);
        QCOMPARE(probe->Int, 5);
        HidePage();
        delete other;
        // After HidePage and the delete, CurrentElement is null, so the later commit has no
        // instrument to write to.
        QVERIFY(CurrentElement.isNull());
        // A commit with no instrument left writes nowhere and does not crash.
        Type(P.IntField->Edit, QStringLiteral("4"));
    }

    // A TMXElement of type 0 has no registered page. ShowPage reports this through the Message
    // hook and hides the probe's page; showing the probe brings that page back.
    void classWithoutPage() {
        TMXElement plain; // ElementType 0: no page registered
        ShowPage(&plain);
        QCOMPARE(messages, QStringList{QStringLiteral("EEInit in Unit uInit nicht aufgerufen!")});
        QVERIFY(PropertyPage(TMXProbe::Kind)->ScrollBox->isHidden());
        ShowPage(probe);
        QVERIFY(!PropertyPage(TMXProbe::Kind)->ScrollBox->isHidden());
    }

    // The arrow is 28x28 with white corners and some grey 77 pixels. A grey point at (17,14) and a
    // white one at (17,6) show the chevron pointing right.
    void arrowPicture() {
        const QImage img = ArrowPicture().toImage();
        QCOMPARE(img.size(), QSize(28, 28));
        QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
        QCOMPARE(img.pixelColor(27, 27), QColor(Qt::white));
        bool grey = false;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 28; ++x)
                grey = grey || img.pixelColor(x, y) == QColor(77, 77, 77);
        QVERIFY(grey);
        // The chevron points right: its tip is right of its open ends.
        QCOMPARE(img.pixelColor(17, 14), QColor(77, 77, 77));
        QCOMPARE(img.pixelColor(17, 6), QColor(Qt::white));
    }
};

QTEST_MAIN(TstProperty)
#include "tst_property.moc"
