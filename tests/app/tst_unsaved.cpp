// Unsaved work in the running program: which edits mark the project, what never does, the
// title, the question before new, open and closing the window with its three answers, values
// still being typed when saving, the keyboard shortcuts and tooltips, the window's place and the
// last project folder kept between runs, and the build's version in the about window.
#include "support/ProgramTestSupport.h"

#include "app/IconButton.h"
#include "app/uAbout.h"
#include "app/uCopyPaste.h"
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXled.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUdpSocket>

namespace {

using TChoice = TFileHandling::TUnsavedChoice;

QString Title() {
    return MainForm->windowTitle();
}

// Reads the mark from the shared project state singleton, which is the same state the title
// follows.
bool Modified() {
    return TProjectState::Instance().IsModified();
}

// Gives the clickable image of an instrument on the run sheet: the input is cast to its TMXElement
// and that element's EditImage to TEditComp, which is what mouse clicks and PopupTarget need.
TEditComp* ImageOf(TElementInput* E) {
    return dynamic_cast<TEditComp*>(dynamic_cast<TMXElement*>(E)->EditImage);
}

// Walks the property page for the element's type and counts only entries of type K, so Nth picks
// among those. For example, Entry<TEEEIntPaar>(display, 1) skips the first int pair and returns
// the second. Returns nullptr when there are not enough entries of that kind.
template <class K> K* Entry(TMXElement* E, int Nth = 0) {
    TEEListing* page = PropertyPage(E->ElementType);
    for (TEEEintrag* e : page->Entries)
        if (auto* k = dynamic_cast<K*>(e))
            if (Nth-- == 0) return k;
    return nullptr;
}

// Types into a field as a user does, without Enter.
void Type(QLineEdit* Edit, const QString& Text) {
    // Focus first so the key clicks reach this field rather than whatever had focus.
    Edit->setFocus();
    // Selecting all makes the typed text replace the current value instead of being appended to
    // it.
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

// Binding to port 0 lets the system choose an unused port. The socket is closed when s goes out of
// scope, so the program can bind the returned number itself.
quint16 FreeUdpPort() {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

} // namespace

// Lets TUnsavedChoice be used as a QTest data column and with QFETCH.
Q_DECLARE_METATYPE(TFileHandling::TUnsavedChoice)

class TstUnsaved : public QObject {
    Q_OBJECT

    QTemporaryDir dir, settingsDir;
    // Collected by the ShowMessage and AskUnsaved hooks set in initTestCase, and emptied by init
    // and saveBase.
    QStringList messages, questions;
    std::vector<QString> answers; // what the file dialogs answer, in turn
    // Each dialog handed to RunDialog, in order, so tests can check whether the open or the save
    // dialog was asked for.
    std::vector<QFileDialog*> asked;
    // What AskUnsaved answers. init resets it to Cancel, so any test that does not set it refuses
    // to close or replace the project.
    TChoice choice = TChoice::Cancel;
    // Set by saveBase to parts of the current project; a later NewProject leaves these pointers
    // stale.
    TMXNumericDisp* display = nullptr;
    TMXled* led = nullptr;
    TUDPRecv* port = nullptr;

    QString path(const QString& Name) { return dir.filePath(Name); }
    // An unreadable file gives an empty array, so content checks fail instead of throwing.
    QByteArray read(const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Each call makes a fresh QSettings under the same names, so it always reads what the program
    // stored last.
    QSettings preferences() {
        return QSettings(QStringLiteral("Meldrix"), QStringLiteral("Meldrix"));
    }

    // A saved project of two instruments and a UDP receive port on this computer.
    void saveBase() {
        // Starts from an empty project so rows of the data-driven tests don't pile up elements and
        // ports.
        FileHandling->NewProject();
        port = dynamic_cast<TUDPRecv*>(TUDPRecv::LoadSet->CreateObject());
        port->IP = QStringLiteral("127.0.0.1");
        // A free port, so Terminal->Connect in later tests can bind the receive port.
        port->Port = QString::number(FreeUdpPort());
        display = TMXNumericDisp::AddNew();
        // The display listens to "#5"; noEditNoMark sends a datagram for it and expects 3.5 to
        // arrive.
        display->SetSource(QStringLiteral("#5"));
        // The display starts at x 20. The tests expect one Right arrow press to move it to 30 and
        // a Left press to move it back to 20.
        display->SetLeft(20);
        display->SetTop(30);
        led = TMXled::AddNew();
        // The save dialog hook returns this path, so SaveProjectAs saves without a user.
        answers = {path("base.mdrx")};
        QVERIFY(FileHandling->SaveProjectAs());
        QCOMPARE(Title(), QStringLiteral("Meldrix - base.mdrx"));
        QVERIFY(!Modified());
        // Saving may have produced messages or dialogs; clearing them keeps them out of the
        // calling test's checks.
        messages.clear();
        questions.clear();
        asked.clear();
    }

    void clickImage(TElementInput* E) {
        // Page 1 is selected first so the image is shown and can receive the click.
        TabBar->Select(1);
        // A click inside the image selects the instrument, which fills the property page and gives
        // the run sheet the arrow and Delete keys.
        QTest::mouseClick(ImageOf(E), Qt::LeftButton, {}, QPoint(5, 5));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid() && settingsDir.isValid());
        // Tests close the main window; without this the application would quit on that first
        // close.
        QApplication::setQuitOnLastWindowClosed(false);
        // Preferences of this run only; set before anything reads them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // Where the window and the dialogs were in an earlier run.
        QWidget earlier;
        // This geometry stands for an earlier run; startsAsLeft expects the program to come up at
        // 1010×610.
        earlier.setGeometry(60, 70, 1010, 610);
        earlier.show();
        QVERIFY(QTest::qWaitForWindowExposed(&earlier));
        preferences().setValue(TMainForm::WindowPlaceKey, earlier.saveGeometry());
        earlier.close();
        // The remembered folder must exist; placeAndFolderKept shows that a missing one is
        // ignored.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("earlier")));
        preferences().setValue(TFileHandling::LastFolderKey, path("earlier"));

        // Started only after the preferences are written, because the program reads them when it
        // starts.
        QVERIFY(StartProgramShown());
        MainForm->activateWindow();
        // Keyboard shortcuts only reach the active window.
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        // Replaces the modal file dialog: it records the dialog and hands out the next queued
        // answer. An empty queue gives an empty string, which the shortcuts test treats as a
        // dismissed dialog.
        FileHandling->RunDialog = [this](QFileDialog* D) {
            asked.push_back(D);
            if (answers.empty()) return QString();
            QString a = answers.front();
            answers.erase(answers.begin());
            return a;
        };
        FileHandling->ShowMessage = [this](const QString& T) { messages << T; };
        // Replaces the unsaved-changes box: it records the question and answers with the current
        // choice, without showing a window.
        FileHandling->AskUnsaved = [this](const QString& Q) {
            questions << Q;
            return choice;
        };
    }

    // Runs before every test function and every data row, so no state from one row leaks into the
    // next.
    void init() {
        messages.clear();
        questions.clear();
        answers.clear();
        asked.clear();
        choice = TChoice::Cancel;
        // Shortcuts reach the active window only (a message box may have been on top).
        if (MainForm && MainForm->isVisible() && !MainForm->isActiveWindow()) {
            MainForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(MainForm));
        }
    }

    // Canonical paths are compared so that a symlink in the temporary path does not make equal
    // folders look different.
    void startsAsLeft() {
        QCOMPARE(MainForm->size(), QSize(1010, 610));
        for (QFileDialog* d : {FileHandling->OpenDialog, FileHandling->SaveDialog})
            QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(path("earlier")).canonicalPath());
        // The sample dashboard is no change of the user's.
        QCOMPARE(Title(), QStringLiteral("Meldrix"));
        QVERIFY(!Modified());
    }

    void tooltips() {
        QCOMPARE(MainForm->IconButton1->toolTip(), QStringLiteral("Neues Projekt (Strg+N)"));
        QCOMPARE(MainForm->IconButton2->toolTip(), QStringLiteral("Projekt öffnen (Strg+O)"));
        QCOMPARE(MainForm->IconButton3->toolTip(),
                 QStringLiteral("Projekt speichern unter (Strg+Umschalt+S)"));
        QCOMPARE(MainForm->IconButton4->toolTip(), QStringLiteral("Projekt speichern (Strg+S)"));
        QCOMPARE(MainForm->IconButton5->toolTip(), QStringLiteral("Über Meldrix"));
    }

    // Starts from the unchanged sample dashboard, so no question about unsaved changes may come.
    void shortcuts() {
        // Unnamed and unchanged: Ctrl+S and Ctrl+Shift+S ask for a name, Ctrl+O for a file,
        // nothing asks about unsaved changes.
        const int before = ElementList.Count();
        // All three dialogs return an empty answer here, so nothing is saved or opened.
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(MainForm, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(asked,
                 (std::vector<QFileDialog*>{FileHandling->SaveDialog, FileHandling->SaveDialog,
                                            FileHandling->OpenDialog}));
        QCOMPARE(ElementList.Count(), before);
        // Ctrl+S on an unnamed project asks for a name and saves under the queued path, which then
        // appears in the title.
        answers = {path("kurz.mdrx")};
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QFile::exists(path("kurz.mdrx")));
        QCOMPARE(Title(), QStringLiteral("Meldrix - kurz.mdrx"));
        // The project was just saved, so Ctrl+N clears it without asking.
        QTest::keyClick(MainForm, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(ElementList.Count(), 0);
        QCOMPARE(Title(), QStringLiteral("Meldrix"));
        QVERIFY(questions.isEmpty());
    }

    // Every kind of edit marks the project; the title shows it at once.
    void editsMark_data() {
        // The row number selects the case in editsMark's switch, so the names must stay in the
        // same order as the cases 0 to 9.
        QTest::addColumn<int>("edit");
        const char* const names[] = {"add instrument",  "move with arrow key",
                                     "resize in panel", "change input",
                                     "delete",          "restack",
                                     "paste",           "add port",
                                     "remove port",     "edit port"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void editsMark() {
        QFETCH(int, edit);
        saveBase();
        // Kept to show that the edit marks the project without writing the file.
        const QByteArray saved = read(path("base.mdrx"));
        switch (edit) {
        case 0:
            QTest::mouseClick(MainForm->ButtonAddLed, Qt::LeftButton);
            break;
        case 1:
            clickImage(display);
            QTest::keyClick(RunSheet->ScrollBox1, Qt::Key_Right);
            QCOMPARE(display->x(), 30);
            break;
        case 2: {
            clickImage(display);
            // The second int pair's first field; after Enter the test expects the width to be 321.
            QLineEdit* width = Entry<TEEEIntPaar>(display, 1)->Edit1;
            Type(width, QStringLiteral("321"));
            QTest::keyClick(width, Qt::Key_Return);
            QCOMPARE(display->width(), 321);
            break;
        }
        case 3: {
            clickImage(display);
            QLineEdit* source = Entry<TEEEEingangUAuswahl>(display)->Edit;
            // Replaces the source "#5" set by saveBase; Return commits it.
            Type(source, QStringLiteral("#1"));
            QTest::keyClick(source, Qt::Key_Return);
            break;
        }
        case 4:
            clickImage(led);
            QTest::keyClick(RunSheet->ScrollBox1, Qt::Key_Delete);
            // Deleting the LED leaves 1 of the 2 instruments.
            QCOMPARE(ElementList.Count(), 1);
            break;
        case 5:
            // Sets PopupTarget as if the context menu had been opened on the LED, then sends it to
            // the back.
            PopupTarget = ImageOf(led);
            RunSheet->MenuItem_ToBackClick();
            break;
        case 6:
            CopyPaste->Copy(display);
            RunSheet->MenuItem_PasteClick();
            // Copy and paste add a third instrument to the two.
            QCOMPARE(ElementList.Count(), 3);
            break;
        case 7:
            QTest::mouseClick(MainForm->BitBtnUdpSend, Qt::LeftButton);
            break;
        case 8:
            TabBar->Select(4);
            // Page 4 lists the ports; the first box is the single UDP receive port from saveBase.
            InterfaceSheet->SelectBox(BoxList.front());
            QTest::mouseClick(MainForm->BitBtnEntf, Qt::LeftButton);
            QVERIFY(TMXPort::PortList().empty());
            break;
        case 9:
            TabBar->Select(4);
            InterfaceSheet->SelectBox(BoxList.front());
            Type(InterfaceSheet->EditUDPRecvPort, QStringLiteral("15999"));
            QTest::keyClick(InterfaceSheet->EditUDPRecvPort, Qt::Key_Return);
            QCOMPARE(port->Port, QStringLiteral("15999"));
            break;
        }
        // QTRY because the title may update only after queued events have run.
        QTRY_COMPARE(Title(), QStringLiteral("Meldrix - base.mdrx*"));
        QVERIFY(Modified());
        QCOMPARE(read(path("base.mdrx")), saved);
        // Saving clears the mark.
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(Title(), QStringLiteral("Meldrix - base.mdrx"));
        QVERIFY(!Modified());
        QVERIFY(read(path("base.mdrx")) != saved);
        // Goes back to the run sheet so the next row starts on the same page.
        TabBar->Select(1);
    }

    // Connecting, values arriving, "Werte löschen", disconnecting and page changes are no
    // edits; neither is a change undone by hand.
    void noEditNoMark() {
        saveBase();
        TabBar->Select(0);
        // Connecting binds the receive port; values then arrive by UDP to the display's source.
        QTest::mouseClick(MainForm->ButtonConnect, Qt::LeftButton);
        QVERIFY(Terminal->Connected);
        QUdpSocket device;
        device.writeDatagram("#5F3,5;#7SHallo;", QHostAddress::LocalHost, port->Port.toUShort());
        QTRY_COMPARE(display->GetValue(), 3.5);
        // Terminal input counts as a value, not an edit, just as received data does.
        Terminal->ManualInput("#5F4;");
        QTest::mouseClick(MainForm->ButtonValReset, Qt::LeftButton);
        QTest::qWait(450); // a refresh tick
        QTest::mouseClick(MainForm->ButtonDisconnect, Qt::LeftButton);
        // Visits every page and ends on the run sheet.
        for (int page : {2, 3, 4, 0, 1})
            TabBar->Select(page);
        // Lets any deferred marking happen before the check.
        QCoreApplication::processEvents();
        QVERIFY(!Modified());
        QCOMPARE(Title(), QStringLiteral("Meldrix - base.mdrx"));

        // The mark follows the project's content, not a count of edits: moving right and back
        // clears the star again.
        clickImage(display);
        QTest::keyClick(RunSheet->ScrollBox1, Qt::Key_Right);
        QTRY_COMPARE(Title(), QStringLiteral("Meldrix - base.mdrx*"));
        QTest::keyClick(RunSheet->ScrollBox1, Qt::Key_Left);
        QCOMPARE(display->x(), 20);
        QTRY_COMPARE(Title(), QStringLiteral("Meldrix - base.mdrx"));
        QVERIFY(!Modified());
    }

    // The question names the project; each answer does what it says, and cancel leaves
    // everything as it was, the connection included.
    void question_data() {
        // There is no "open, save" row, so saving before open is not covered here.
        QTest::addColumn<int>("action"); // 0 close, 1 new, 2 open
        QTest::addColumn<TChoice>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("close, cancel") << 0 << TChoice::Cancel << false;
        QTest::newRow("close, discard") << 0 << TChoice::Discard << true;
        QTest::newRow("close, save") << 0 << TChoice::Save << true;
        QTest::newRow("new, cancel") << 1 << TChoice::Cancel << false;
        QTest::newRow("new, discard") << 1 << TChoice::Discard << true;
        QTest::newRow("new, save") << 1 << TChoice::Save << true;
        QTest::newRow("open, cancel") << 2 << TChoice::Cancel << false;
        QTest::newRow("open, discard") << 2 << TChoice::Discard << true;
    }
    void question() {
        QFETCH(int, action);
        QFETCH(TChoice, answer);
        QFETCH(bool, goesOn);
        saveBase();
        const QByteArray saved = read(path("base.mdrx"));
        // The one unsaved edit. Its text is searched in the file to tell whether Save wrote it.
        display->SetDenom(QStringLiteral("geändert"));
        TabBar->Select(0);
        QVERIFY(Terminal->Connect());
        choice = answer;
        // An existing copy of the project, so opening after Discard loads a real file with the
        // same two instruments.
        answers = {path("other.mdrx")};
        QFile::copy(path("base.mdrx"), path("other.mdrx"));
        bool closed = false;
        // close() returns false when the close is refused, here by Cancel.
        if (action == 0)
            closed = MainForm->close();
        else
            QTest::mouseClick(action == 1 ? MainForm->IconButton1 : MainForm->IconButton2,
                              Qt::LeftButton, {}, QPoint(14, 14));
        // Exactly one question is asked whatever the answer, and it names the project file.
        QCOMPARE(questions,
                 QStringList{QStringLiteral("Das Projekt „base.mdrx“ wurde geändert.\n"
                                            "Sollen die Änderungen gespeichert werden?")});
        QCOMPARE(read(path("base.mdrx")).contains("geändert"), answer == TChoice::Save);
        if (!goesOn) {
            QVERIFY(!closed);
            QVERIFY(MainForm->isVisible());
            QVERIFY(Terminal->Connected);
            QCOMPARE(TabBar->ActiveIndex, 0);
            QVERIFY(asked.empty());
            QCOMPARE(ElementList.Count(), 2);
            QCOMPARE(display->GetDenom(), QStringLiteral("geändert"));
            QCOMPARE(Title(), QStringLiteral("Meldrix - base.mdrx*"));
            QCOMPARE(read(path("base.mdrx")), saved);
            // Disconnects so the next row starts without a connection.
            Terminal->Disconnect();
            return;
        }
        // Every answer that goes on also ends the connection.
        QVERIFY(!Terminal->Connected);
        if (action == 0) {
            QVERIFY(closed);
            QVERIFY(!MainForm->isVisible());
            // Shown again so later tests still have an active main window.
            MainForm->show();
            QVERIFY(QTest::qWaitForWindowActive(MainForm));
        } else if (action == 1) {
            QCOMPARE(ElementList.Count(), 0);
            QCOMPARE(Title(), QStringLiteral("Meldrix"));
        } else {
            QCOMPARE(asked, std::vector<QFileDialog*>{FileHandling->OpenDialog});
            QCOMPARE(Title(), QStringLiteral("Meldrix - other.mdrx"));
            QCOMPARE(ElementList.Count(), 2);
        }
    }

    // "Speichern" for a project without a name asks for one; cancelling that keeps the project.
    void saveUnnamedCancelled() {
        FileHandling->NewProject();
        TMXNumericDisp::AddNew();
        QTRY_COMPARE(Title(), QStringLiteral("Meldrix - Unbenannt*"));
        // Save is chosen, but no file name is queued, so the save dialog returns empty and the
        // project stays.
        choice = TChoice::Save;
        QTest::mouseClick(MainForm->IconButton1, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].contains(QStringLiteral("„Unbenannt“")));
        QCOMPARE(asked, std::vector<QFileDialog*>{FileHandling->SaveDialog});
        QCOMPARE(ElementList.Count(), 1);
        // Closing asks again, and the dismissed save dialog keeps the window open.
        QVERIFY(!MainForm->close());
        QVERIFY(MainForm->isVisible());
    }

    // The question box itself: German text and buttons, each button its answer.
    void questionBox_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<TChoice>("answer");
        QTest::newRow("Speichern") << "Speichern" << TChoice::Save;
        QTest::newRow("Verwerfen") << "Verwerfen" << TChoice::Discard;
        QTest::newRow("Abbrechen") << "Abbrechen" << TChoice::Cancel;
    }
    void questionBox() {
        QFETCH(QString, button);
        QFETCH(TChoice, answer);
        TBoxSeen seen;
        // AnswerBoxLater is set up before AskUnsavedBox is called and records the box's text and
        // button labels in seen.
        AnswerBoxLater(this, button, seen);
        QString& shown = seen.Text;
        QStringList& texts = seen.Buttons;
        const QString q = TFileHandling::UnsavedQuestion(QStringLiteral("anlage.mdrx"));
        QCOMPARE(TFileHandling::AskUnsavedBox(q), answer);
        QCOMPARE(shown, q);
        // Sorted so the check does not depend on the order in which the box lays out its buttons.
        texts.sort();
        QCOMPARE(texts, (QStringList{"Abbrechen", "Speichern", "Verwerfen"}));
    }

    // A value still being typed is saved, in a property field and in a port field.
    void savesValueBeingTyped() {
        saveBase();
        clickImage(display);
        // Typed without Enter, so the field holds a value the display has not taken yet.
        Type(Entry<TEEEEingangUAuswahl>(display)->Edit, QStringLiteral("#42"));
        QVERIFY(!read(path("base.mdrx")).contains("#42"));
        // Saving takes the pending field value first; the file then holds it and the display
        // reports it.
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(read(path("base.mdrx")).contains("source \"#42\""));
        QCOMPARE(display->GetSource(), QStringLiteral("#42"));
        QCOMPARE(Title(), QStringLiteral("Meldrix - base.mdrx"));

        TabBar->Select(4);
        InterfaceSheet->SelectBox(BoxList.front());
        Type(InterfaceSheet->EditUDPRecvPort, QStringLiteral("16001"));
        answers = {path("typed.mdrx")};
        // Save As also takes the port value that is still being typed.
        QTest::keyClick(MainForm, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(read(path("typed.mdrx")).contains("port \"16001\""));
        QVERIFY(!Modified());
        // Typed before closing: the question comes, with the typed value counted.
        Type(InterfaceSheet->EditUDPRecvPort, QStringLiteral("16002"));
        QVERIFY(!MainForm->close());
        QCOMPARE(questions.size(), 1);
        QCOMPARE(port->Port, QStringLiteral("16002"));
        TabBar->Select(1);
    }

    void aboutShowsBuild() {
        // MELDRIX_VERSION comes from the build, so the about window must show the same text.
        QCOMPARE(BuildVersion(), QStringLiteral(MELDRIX_VERSION));
        QCOMPARE(FormAbout->Label1->text(),
                 QStringLiteral("Meldrix V" MELDRIX_VERSION " (Vorversion)"));
        const QStringList lines = FormAbout->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Version: V" MELDRIX_VERSION));
        // The second memo line must be a dd.MM.yyyy date that parses to a valid date and does not
        // lie in the future.
        const auto m = QRegularExpression(QStringLiteral("^Datum: (\\d\\d\\.\\d\\d\\.\\d{4})$"))
                           .match(lines.value(1));
        QVERIFY2(m.hasMatch(), qPrintable(lines.value(1)));
        const QDate built = QDate::fromString(m.captured(1), QStringLiteral("dd.MM.yyyy"));
        QVERIFY(built.isValid());
        QVERIFY(built <= QDate::currentDate());
        QVERIFY(built.year() >= 2026);
    }

    // Closing keeps the window's place and the last folder for the next run, in the
    // preferences, not in the project.
    void placeAndFolderKept() {
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("anlagen")));
        saveBase();
        // Save As into the subfolder makes that subfolder the remembered last folder.
        answers = {path("anlagen/halle.mdrx")};
        QVERIFY(FileHandling->SaveProjectAs());
        const QByteArray project = read(path("anlagen/halle.mdrx"));
        QCOMPARE(preferences().value(TFileHandling::LastFolderKey).toString(), path("anlagen"));

        MainForm->resize(1100, 650);
        // Closing stores the window place; the check after it shows that the project file is not
        // rewritten.
        QVERIFY(MainForm->close());
        QVERIFY(preferences().fileName().startsWith(settingsDir.path()));
        QVERIFY(!preferences().value(TMainForm::WindowPlaceKey).toByteArray().isEmpty());
        QCOMPARE(read(path("anlagen/halle.mdrx")), project);

        MainForm->resize(954, 463);
        // Restoring from the preferences undoes the resize to 954×463 and gives back the 1100×650
        // size stored at close.
        MainForm->RestoreWindowPlace();
        QCOMPARE(MainForm->size(), QSize(1100, 650));
        MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(MainForm));

        QWidget owner;
        {
            // A new TFileHandling reads the last folder when it is constructed; the block destroys
            // it before the next one is made.
            TFileHandling next(&owner);
            QCOMPARE(next.OpenDialog->directory().absolutePath(), path("anlagen"));
            QCOMPARE(next.SaveDialog->directory().absolutePath(), path("anlagen"));
        }
        // A folder that is gone: the working folder, as on a first run.
        QVERIFY(QDir(path("anlagen")).removeRecursively());
        // With the remembered folder deleted, the dialogs fall back to the current working folder.
        TFileHandling next(&owner);
        QCOMPARE(QDir(next.OpenDialog->directory()).canonicalPath(),
                 QDir::current().canonicalPath());
        QVERIFY(TProjectState::Instance().IsModified() == false);
    }

    // Declared last so the program shuts down only after every other test function has run in
    // order.
    void endProgram() { EndProgram(); }
};

// Creates the QApplication and runs the private slots in declaration order.
QTEST_MAIN(TstUnsaved)
#include "tst_unsaved.moc"
