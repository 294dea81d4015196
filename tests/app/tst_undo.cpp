// Undo and redo in the running program: for every kind of step and every kind of instrument the
// file saved after "change, undo" equals the file saved before, byte for byte, and after redo the
// file saved after the change; copy identities, the stacking order and the four-curve chart's
// hidden inputs come back; the keys, the names of the steps in tooltips and menus, a fresh
// history for "Neu", the unsaved mark, and text fields keeping Ctrl+Z to themselves.
#include "support/ProgramTestSupport.h"

#include "app/uArrange.h"
#include "app/uCopyPaste.h"
#include "app/uEditMode.h"
#include "app/uInit.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "app/uUndo.h"
#include "core/uTerminal.h"
#include "instruments/properties/uPropertyEditor.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXNumericDisp.h"
#include "ports/uPorts.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uFileLoader.h"
#include "project/uHistory.h"
#include "project/uProjectFile.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

namespace {

using TAdd = void (TMainForm::*)();

// The nine instruments, as the edit page's buttons add them.
const struct {
    // Labels the data rows of byteForByte: byteForByte_data joins it with the step's name, as in
    // "led resize".
    const char* Name;
    // A member function of TMainForm, called on MainForm through ->*, so each row adds its
    // instrument through the same handler as the edit page's button.
    TAdd Add;
} Kinds[] = {
    {"analog", &TMainForm::ButtonAddGraphClick},
    {"digital", &TMainForm::ButtonAddDigitalClick},
    {"timechart", &TMainForm::ButtonAddTimeChartClick},
    {"multichart", &TMainForm::ButtonAddMultiTimeChartClick},
    {"remotelabel", &TMainForm::ButtonAddRemoteLabelClick},
    {"stringsend", &TMainForm::ButtonAddStringSendClick},
    {"button", &TMainForm::ButtonAddButtonClick},
    {"led", &TMainForm::ButtonAddLedClick},
    {"filerec", &TMainForm::ButtonAddFileRecClick},
};

// The steps byteForByte applies between its two saves. byteForByte_data pairs each with each of
// the nine kinds, 9 × 11 = 99 rows; the value goes through the data table as an int and is cast
// back at the switch.
enum TStepKind {
    Add,
    Delete,
    Drag,
    Arrow,
    ShiftArrow,
    Resize,
    Arrange,
    Paste,
    ToFront,
    ToBack,
    Rename,
};

// Walks ElementList from its end and returns the newest entry that is not a sub-input, so right
// after an add it finds the instrument just added even when that instrument brought hidden
// sub-inputs. Gives nullptr on a list that is empty or holds only sub-inputs, and also when the
// dynamic_cast fails.
TMXElement* Last() {
    for (auto it = ElementList.Items.rbegin(); it != ElementList.Items.rend(); ++it)
        if (!(*it)->SubInput) return dynamic_cast<TMXElement*>(*it);
    return nullptr;
}

// The edit check runs once the current event is handled; the test asks at once.
void Settle() {
    (void)TProjectState::Instance().IsModified();
}

// Counts the hidden sub-inputs in ElementList; byteForByte compares this count before the step and
// after the undo, so an undone step must leave neither extra nor missing hidden inputs.
int SubInputs() {
    int n = 0;
    for (TElementInput* e : ElementList.Items)
        n += e->SubInput ? 1 : 0;
    return n;
}

// Clicks the instrument's image at (3, 3) to mark it; with ControlModifier the tests add it to
// what is already marked.
void Click(TMXElement* E, Qt::KeyboardModifiers Mods = {}) {
    QTest::mouseClick(ImageOf(E), Qt::LeftButton, Mods, QPoint(3, 3));
}

// Returns the Nth entry of type K on the property page for E's element type, counting from 0 among
// the entries of type K only. Nth is lowered only on a match, so Entry<TEEEIntPaar>(d, 1) skips
// the first pair and returns the second; nullptr if fewer than Nth + 1 entries match.
template <class K> K* Entry(TMXElement* E, int Nth = 0) {
    TEEListing* page = PropertyPage(E->ElementType);
    for (TEEEintrag* e : page->Entries)
        if (auto* k = dynamic_cast<K*>(e))
            if (Nth-- == 0) return k;
    return nullptr;
}

// Types into a field as a user does, without Enter.
void Type(QLineEdit* Edit, const QString& Text) {
    // The focus first, so the keys land in this field; selectAll makes the typed text replace the
    // field's content instead of being added to it.
    Edit->setFocus();
    Edit->selectAll();
    QTest::keyClicks(Edit, Text);
}

// Every instrument key and every undo or redo key of the edit page goes to RunSheet->ScrollBox1,
// the widget Fresh gives the focus.
void Key(int K, Qt::KeyboardModifiers Mods = {}) {
    QTest::keyClick(RunSheet->ScrollBox1, Qt::Key(K), Mods);
}

} // namespace

// All slots share one running program started in initTestCase. Each test begins with Fresh for a
// new project, and endProgram ends the program.
class TstUndo : public QObject {
    Q_OBJECT

    QTemporaryDir Dir;

    // The project as "Speichern" writes it.
    QByteArray Saved() {
        // Every call writes to the same p.mdrx and overwrites the last save, so the tests keep the
        // returned bytes, not the files. The result is empty when writing or reading fails;
        // byteForByte rejects an empty "before".
        TFileLoad::ProjectFileName = Dir.filePath(QStringLiteral("p.mdrx"));
        if (!TProjectFile::Write()) return {};
        QFile f(TFileLoad::ProjectFileName);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A new project, then the edit page (tab 1), the window made active and the scroll box
    // focused, so that Key's keystrokes reach the edit page.
    void Fresh() {
        FileHandling->NewProject();
        TabBar->Select(1);
        MainForm->activateWindow();
        RunSheet->ScrollBox1->setFocus();
    }

private slots:
    // Waits until the main window is active, since the later tests send real key events to widgets
    // in it.
    void initTestCase() {
        StartProgramForTests();
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        QVERIFY(Dir.isValid());
    }

    // Runs after each test function and closes both context menus in case one was left open; it
    // does nothing once RunSheet is null.
    void cleanup() {
        if (!RunSheet) return;
        RunSheet->PopupMenu1->close();
        RunSheet->PopupMenu2->close();
    }

    void byteForByte_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("step");
        const struct {
            const char* Name;
            TStepKind Step;
        } steps[] = {
            {"add", Add},         {"delete", Delete},         {"drag", Drag},
            {"arrow", Arrow},     {"shiftarrow", ShiftArrow}, {"resize", Resize},
            {"arrange", Arrange}, {"paste", Paste},           {"tofront", ToFront},
            {"toback", ToBack},   {"rename", Rename},
        };
        // Every kind with every step; kind is the index into Kinds.
        for (int k = 0; k < int(std::size(Kinds)); ++k)
            for (const auto& s : steps)
                QTest::addRow("%s %s", Kinds[k].Name, s.Name) << k << int(s.Step);
    }

    // Builds three instruments, saves, applies one step and saves again. Then Ctrl+Z, Ctrl+Y,
    // Ctrl+Z and Ctrl+Shift+Z must alternate between exactly those two byte sequences.
    void byteForByte() {
        QFETCH(int, kind);
        QFETCH(int, step);
        // Through a copy: the sanitizer misreads a member pointer called straight from the table.
        const TAdd add = Kinds[kind].Add;
        Fresh();
        // Below: a numeric display; above it the instrument of the row, beside a third.
        TMXNumericDisp* below = TMXNumericDisp::AddNew();
        below->SetLeft(300);
        below->SetTop(200);
        TMXElement* subject = nullptr;
        // For Add the row's instrument is not there beforehand because the step itself adds it.
        // subject then stays nullptr and id 0, so the identity check after the undo is skipped.
        if (step != Add) {
            (MainForm->*add)();
            subject = Last();
            QVERIFY(subject);
            subject->SetLeft(20);
            subject->SetTop(30);
            // The undo check below looks the instrument up by this name.
            subject->SetDenom(QStringLiteral("Druck"));
        }
        // Added after the subject, so the subject stands between two other instruments in the
        // stacking order that ToFront and ToBack change.
        TMXNumericDisp* beside = TMXNumericDisp::AddNew();
        beside->SetLeft(500);
        beside->SetTop(40);
        Settle();
        // Kept before the step, because Delete destroys this instrument and the undo must bring it
        // back under the same CopyId.
        const std::uint32_t id = subject ? subject->CopyId : 0;
        const int subInputs = SubInputs();
        const QByteArray before = Saved();
        QVERIFY(!before.isEmpty());

        switch (TStepKind(step)) {
        case Add:
            (MainForm->*add)();
            break;
        case Delete:
            Click(subject);
            Key(Qt::Key_Delete);
            break;
        // The subject and, with Ctrl, the beside instrument are marked; then the subject's image
        // is pressed, moved by (40, 23) from its position and released, all with Ctrl held.
        case Drag: {
            Click(subject);
            Click(beside, Qt::ControlModifier);
            QTest::mousePress(ImageOf(subject), Qt::LeftButton, Qt::ControlModifier, {3, 3});
            QTest::mouseMove(EditPanel, ImageOf(subject)->pos() + QPoint(40, 23));
            QTest::mouseRelease(ImageOf(subject), Qt::LeftButton, Qt::ControlModifier, {3, 3});
            break;
        }
        case Arrow:
            Click(subject);
            Key(Qt::Key_Right);
            break;
        case ShiftArrow:
            Click(subject);
            Key(Qt::Key_Down, Qt::ShiftModifier);
            break;
        case Resize:
            // Set directly instead of by a drag: 33 pixels wider.
            subject->SetWidth(subject->width() + 33);
            break;
        case Arrange:
            Click(subject);
            Click(beside, Qt::ControlModifier);
            ArrangeMarked(TArrange::Top);
            break;
        case Paste:
            // Copy, then paste at (100, 150) of the edit panel, so a copy of the subject is added
            // beside it.
            CopyPaste->Copy(subject);
            EditPanel->PasteAt(QPoint(100, 150));
            break;
        case ToFront:
            // ToFront and ToBack act on PopupTarget, so it is set to the subject's image first.
            PopupTarget = ImageOf(subject);
            EditPanel->ToFront();
            break;
        case ToBack:
            PopupTarget = ImageOf(subject);
            EditPanel->ToBack();
            break;
        case Rename:
            subject->SetDenom(QStringLiteral("Temperatur"));
            break;
        }
        Settle();
        const QByteArray after = Saved();
        // A step that leaves the file unchanged could not show that its undo restored anything, so
        // a difference is required.
        QVERIFY(after != before);
        // The history's length after the step; it must be the same after the undo and redo below.
        const int steps = THistory::Instance().Count();
        QVERIFY(THistory::Instance().CanUndo());

        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), before);
        QCOMPARE(SubInputs(), subInputs);
        if (id) {
            // The clipboard and later steps still know it.
            QVERIFY(FindElementByCopyId(id));
            QCOMPARE(FindElementByCopyId(id)->GetDenom(), QStringLiteral("Druck"));
        }
        Key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Saved(), after);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), before);
        // Ctrl+Shift+Z is the second redo key, tried on the same step.
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Saved(), after);
        // Putting back makes no step of its own.
        Settle();
        QCOMPARE(THistory::Instance().Count(), steps);
        // The widgets stand in the saved stacking order.
        std::vector<QWidget*> shown;
        // The order of the instruments in ElementList, sub-inputs left out, must match the order
        // of the same widgets among the scroll box client's children, which is the order in which
        // Qt stacks sibling widgets.
        for (TElementInput* e : ElementList.Items)
            if (!e->SubInput) shown.push_back(dynamic_cast<TMXElement*>(e));
        const QObjectList layers = RunSheet->ScrollBox1->Client()->children();
        std::vector<QWidget*> stacked;
        for (QObject* o : layers)
            if (std::find(shown.begin(), shown.end(), o) != shown.end())
                stacked.push_back(static_cast<QWidget*>(o));
        QCOMPARE(stacked, shown);
    }

    // Ports added, removed and edited, and the display refresh.
    void projectSteps_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("port added") << 0;
        QTest::newRow("port removed") << 1;
        QTest::newRow("port edited") << 2;
        QTest::newRow("refresh") << 3;
    }

    void projectSteps() {
        QFETCH(int, step);
        Fresh();
        // Send, receive, send: the receive port is the second, PortList()[1], so removing it takes
        // one from the middle.
        MainForm->BitBtnUdpSendClick();
        MainForm->BitBtnUdpRecvClick();
        MainForm->BitBtnUdpSendClick();
        Settle();
        const QByteArray before = Saved();
        auto* recv = dynamic_cast<TUDPRecv*>(TMXPort::PortList()[1]);
        QVERIFY(recv);
        switch (step) {
        case 0:
            MainForm->BitBtnTcpClientClick();
            break;
        case 1:
            delete recv; // the one in the middle
            break;
        case 2:
            recv->SetPort(QStringLiteral("4711"));
            recv->SettingsChanged();
            NoteProjectEdit();
            break;
        case 3:
            // 100 ms instead of the default.
            emit MainForm->ComboRefresh->activated(MainForm->ComboRefresh->findData(100));
            break;
        }
        Settle();
        const QByteArray after = Saved();
        QVERIFY(after != before);
        // The refresh step is undone from the edit page (tab 1), the port steps from the interface
        // page (tab 4); the undo goes through the action itself, not through a key.
        TabBar->Select(step == 3 ? 1 : 4);
        QVERIFY(UndoControls().Undo->isEnabled());
        UndoControls().Undo->trigger();
        QCOMPARE(Saved(), before);
        // The page shows the boxes in the order of the ports.
        QCOMPARE(BoxList.size(), TMXPort::PortList().size());
        for (std::size_t i = 0; i < BoxList.size(); ++i)
            QCOMPARE(BoxList[i]->Port, TMXPort::PortList()[i]);
        UndoControls().Redo->trigger();
        QCOMPARE(Saved(), after);
    }

    // One step per committed field, in the panel and on the interface page; typing is none.
    void fieldsAreOneStepEach() {
        Fresh();
        MainForm->BitBtnUdpRecvClick();
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        d->SetDenom(QStringLiteral("Druck"));
        Settle();
        const QByteArray before = Saved();
        const int steps = THistory::Instance().Count();
        Click(d);
        // The second integer pair of the display's property page; its first edit sets the width,
        // as the check of d->width() below shows.
        QLineEdit* width = Entry<TEEEIntPaar>(d, 1)->Edit1;
        Type(width, QStringLiteral("321"));
        Settle();
        // Typing alone adds no step; only Return commits the field.
        QCOMPARE(THistory::Instance().Count(), steps);
        QTest::keyClick(width, Qt::Key_Return);
        Settle();
        QCOMPARE(d->width(), 321);
        QCOMPARE(THistory::Instance().Count(), steps + 1);
        QCOMPARE(THistory::Instance().UndoName(), QStringLiteral("„Druck“ Größe ändern"));
        QLineEdit* source = Entry<TEEEEingangUAuswahl>(d)->Edit;
        Type(source, QStringLiteral("#1"));
        QTest::keyClick(source, Qt::Key_Return);
        Settle();
        QCOMPARE(THistory::Instance().Count(), steps + 2);
        QCOMPARE(THistory::Instance().UndoName(), QStringLiteral("„Druck“ ändern"));
        const QByteArray instrumentsDone = Saved();

        // The third step is made on the interface page and undone there with Ctrl+Z sent to the
        // main window, which reverts only the port. The two Ctrl+Z on the edit page then revert
        // the source and the width, back to the first save.
        TabBar->Select(4);
        InterfaceSheet->SelectBox(BoxList.front());
        Type(InterfaceSheet->EditUDPRecvPort, QStringLiteral("15999"));
        QTest::keyClick(InterfaceSheet->EditUDPRecvPort, Qt::Key_Return);
        Settle();
        QCOMPARE(THistory::Instance().Count(), steps + 3);
        QCOMPARE(THistory::Instance().UndoName(), QStringLiteral("Schnittstelle ändern"));
        // Ctrl+Z on the interface page, away from its text fields.
        InterfaceSheet->setFocus();
        QTest::keyClick(MainForm, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), instrumentsDone);
        TabBar->Select(1);
        RunSheet->ScrollBox1->setFocus();
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), before);
    }

    // Ports are made anew by a step: not while they are open.
    void notWhileConnected() {
        Fresh();
        MainForm->BitBtnUdpRecvClick();
        auto* recv = dynamic_cast<TUDPRecv*>(TMXPort::PortList().front());
        QVERIFY(recv);
        // A port number free at this moment: binding to port 0 lets the system choose one, and
        // closing frees it for the receiver.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 free = probe.localPort();
        probe.close();
        recv->SetIP(QStringLiteral("127.0.0.1"));
        recv->SetPort(QString::number(free));
        Settle();
        TabBar->Select(4);
        QVERIFY(UndoControls().Undo->isEnabled());
        // While connected the undo action is disabled and Ctrl+Z leaves the project as it was;
        // after the disconnect the action is enabled again.
        QVERIFY(Terminal->Connect());
        QVERIFY(!UndoControls().Undo->isEnabled());
        const QByteArray connected = Saved();
        QTest::keyClick(MainForm, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), connected);
        Terminal->Disconnect();
        QVERIFY(UndoControls().Undo->isEnabled());
        TabBar->Select(1);
    }

    void namesKeysAndMark() {
        Fresh();
        QVERIFY(!UndoControls().Undo->isEnabled());
        QVERIFY(!UndoControls().Redo->isEnabled());
        TMXNumericDisp* d = TMXNumericDisp::AddNew();
        d->SetDenom(QStringLiteral("Druck"));
        d->SetLeft(10);
        d->SetTop(10);
        // "Speichern" keeps the history; the mark is gone.
        TFileLoad::ProjectFileName = Dir.filePath(QStringLiteral("named.mdrx"));
        // Saving clears the unsaved mark but keeps the history, so undo stays enabled.
        QVERIFY(FileHandling->SaveProject());
        QVERIFY(!TProjectState::Instance().IsModified());
        QVERIFY(UndoControls().Undo->isEnabled());
        Click(d);
        Key(Qt::Key_Right);
        Settle();
        // The tooltip names the step from the instrument's name and the kind of step, followed by
        // the key.
        QCOMPARE(UndoControls().Undo->toolTip(),
                 QStringLiteral("Rückgängig: „Druck“ verschieben (Strg+Z)"));
        QVERIFY(UndoControls().UndoButton->isEnabled());
        QCOMPARE(UndoControls().UndoButton->toolTip(), UndoControls().Undo->toolTip());
        // The undo action is in the first context menu and the redo action in the second.
        QVERIFY(RunSheet->PopupMenu1->actions().contains(UndoControls().Undo));
        QVERIFY(RunSheet->PopupMenu2->actions().contains(UndoControls().Redo));
        QVERIFY(TProjectState::Instance().IsModified());
        const std::uint32_t id = d->CopyId;
        // Undoing the move returns to the state just saved, so the unsaved mark and the "*" in the
        // title go away.
        Key(Qt::Key_Z, Qt::ControlModifier);
        // The step made the instrument anew, under the same identity.
        d = dynamic_cast<TMXNumericDisp*>(FindElementByCopyId(id));
        QVERIFY(d);
        // Back at the saved project: no "*".
        QVERIFY(!TProjectState::Instance().IsModified());
        QVERIFY(!MainForm->windowTitle().endsWith(QLatin1Char('*')));
        QCOMPARE(UndoControls().Redo->toolTip(),
                 QStringLiteral("Wiederholen: „Druck“ verschieben (Strg+Y)"));

        // Not on the run page, and not while a text field has the focus.
        TabBar->Select(0);
        QVERIFY(!UndoControls().Undo->isEnabled());
        TabBar->Select(1);
        QVERIFY(UndoControls().Undo->isEnabled());
        // With a text field of the property panel focused, that field takes Ctrl+Z for itself and
        // the saved project stays as it was.
        ShowPage(d);
        auto* field = MainForm->PanelProperties->findChild<QLineEdit*>();
        QVERIFY(field);
        field->setFocus();
        const QByteArray now = Saved();
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Saved(), now);
        HidePage();

        // "Neu" starts afresh.
        FileHandling->NewProject();
        QVERIFY(!THistory::Instance().CanUndo());
        QVERIFY(!UndoControls().Undo->isEnabled());
    }

    // Declared last, so it runs after every other slot, all of which use the running program.
    void endProgram() { EndProgram(); }
};

QTEST_MAIN(TstUndo)
#include "tst_undo.moc"
