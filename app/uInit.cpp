#include "app/uInit.h"

#include "app/uAbout.h"
#include "app/uAccessibleInstruments.h"
#include "app/uCopyPaste.h"
#include "app/uEditMode.h"
#include "app/uLanguage.h"
#include "app/uMain.h"
#include "app/uRunSessions.h"
#include "app/uRunSheet.h"
#include "app/uSheetSelect.h"
#include "app/uTabBar.h"
#include "app/uUndo.h"
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "core/ui/uTermSheet.h"
#include "formula/ULexer.h"
#include "instruments/model/uElementInput.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"
#include "instruments/uMXAnalogDisp.h"
#include "instruments/uMXButton.h"
#include "instruments/uMXFileRec.h"
#include "instruments/uMXMultiTimeChart.h"
#include "instruments/uMXNumericDisp.h"
#include "instruments/uMXRemoteLabel.h"
#include "instruments/uMXStringSend.h"
#include "instruments/uMXTimeChart.h"
#include "instruments/uMXXYChart.h"
#include "instruments/uMXled.h"
#include "ports/uComPort.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "ports/ui/uInterfaceSheet.h"
#include "project/uProjectFile.h"
#include "project/uProjectState.h"
#include "project/ui/uFileHandling.h"

#include <QFont>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Step 20: the dashboard the program starts with. Each instrument's input text is stored as it
// stands, without the change notification of SetSource (so the button keeps its "Start").
void BuildSampleDashboard() {
    auto place = [](TMXElement* E, int X, int Y, int W, int H) {
        E->SetLeft(X);
        E->SetTop(Y);
        E->SetWidth(W);
        E->SetHeight(H);
    };
    TMXButton* b = TMXButton::CreateObject();
    place(b, 50, 110, 100, 80);
    b->Source = "#13";

    TMXAnalogDisp* g = TMXAnalogDisp::CreateObject();
    place(g, 50, 50, 100, 40);
    g->Source = "#5";
    g->Gauge->SetValue(30);
    g->SetDivisions(3);
    g->SetSubdivisions(2);
    g->SetLineWidth(3.0);

    TMXNumericDisp* d = TMXNumericDisp::CreateObject();
    d->Source = "#5";
    d->SetLeft(50);
    d->SetTop(0);
    d->show();

    TMXRemoteLabel* t = TMXRemoteLabel::CreateObject();
    place(t, 200, 50, 200, 40);
    t->Source = "#7";

    TMXStringSend* s = TMXStringSend::CreateObject();
    place(s, 270, 5, 130, 40);
    s->Source = "#9";
}

void ApplyTabBarSettings() {
    TabBar->setGeometry(120, 0, MainForm->width() - 255, 30);
    TabBar->Captions = {QStringLiteral("Ausführen"), QStringLiteral("Bearbeiten"),
                        QStringLiteral("Konsole"), QStringLiteral("Terminal"),
                        QStringLiteral("Schnittstelle")};
    TabBar->Widths = QVector<int>(TabBar->TabCount, 100);
    // No handler yet, so this only marks the first tab.
    TabBar->Select(0);
    TabBar->SetColor(QColor(192, 192, 192));
    TabBar->Arrange();
    MainForm->PlaceTopRow();
    TabBar->OnChange = [](QObject* Sender) { SheetSelect->TabChange(Sender); };
    TabBar->show();
}

} // namespace

void MainInit() {
    // 1. The run sheet in the sheet area; its scroll box is every instrument's parent.
    RunSheet = new TRunSheet(MainForm->Panel1);
    FillParent(RunSheet);
    RunSheet->show();
    SetInstrumentParent(RunSheet->ScrollBox1->Client());

    // 2. The shared text-measuring bitmap; what a screen reader hears of an instrument.
    DrawHelpersInit();
    InstallInstrumentAccessibility();

    // 3. The clipboard object, then the switcher.
    CopyPaste = new TCopyPaste;
    SheetSelect = new TSheetSelect;

    // 4. The tab bar.
    TabBar = new TTabBar(MainForm, 5);
    ApplyTabBarSettings();

    // 5. The property panel, hidden until a page is shown.
    PropertyForm = new TPropertyForm(MainForm->PanelProperties);
    PropertyForm->show();
    HidePage();

    // 6. The interface sheet; it builds a box for every port from now on.
    InterfaceSheet = new TInterfaceSheet(MainForm->Panel1);
    FillParent(InterfaceSheet);
    InterfaceSheet->hide();
    MainForm->InterfaceSheet = InterfaceSheet;

    // 7. The terminal sheet and its logic.
    TerminalSheet = new TTerminalSheet(MainForm->Panel1);
    FillParent(TerminalSheet);
    TerminalSheet->hide();
    MainForm->TerminalSheet = TerminalSheet;
    TermView = new TTerm(TerminalSheet, MainForm->StatusFrame);
    TermView->Clear();

    // 8. The console sheet and its logic.
    ConsoleSheet = new TConsoleSheet(MainForm->Panel1);
    FillParent(ConsoleSheet);
    ConsoleSheet->hide();
    MainForm->ConsoleSheet = ConsoleSheet;
    ConsoleView = new TCons(ConsoleSheet, MainForm->StatusFrame1);
    ConsoleView->Clear();

    // 9. The list of registered settings sets lives in TFileLoad and exists from the start.

    // 10. The port classes' settings sets, in this order.
    TComPort::FLInit();
    TUDPRecv::FLInit();
    TUDPSend::FLInit();
    TTCPClient::FLInit();

    // 11. The program always starts with one serial port.
    MainForm->BitBtnComClick();
    InterfaceSheet->Notebook1->hide();

    // 12. The instrument lists.
    ElementsInit();

    // 13. The formula interpreter's operator and function tables (its stack is per evaluation).
    FillOperatorTable();
    FillFunctionTable();

    // 14. Property pages, in class order: analog gauge, numeric display, time chart, four-curve
    // chart, text display, string sender, button, LED, file recorder, XY chart.
    TMXAnalogDisp::EEInit();
    TMXNumericDisp::EEInit();
    TMXTimeChart::EEInit();
    TMXMultiTimeChart::EEInit();
    TMXRemoteLabel::EEInit();
    TMXStringSend::EEInit();
    TMXButton::EEInit();
    TMXled::EEInit();
    TMXFileRec::EEInit();
    TMXXYChart::EEInit();

    // 15. Settings sets in the same order (also the order in which set headers are matched).
    TMXAnalogDisp::FLInit();
    TMXNumericDisp::FLInit();
    TMXTimeChart::FLInit();
    TMXMultiTimeChart::FLInit();
    TMXRemoteLabel::FLInit();
    TMXStringSend::FLInit();
    TMXButton::FLInit();
    TMXled::FLInit();
    TMXFileRec::FLInit();
    TMXXYChart::FLInit();
    MainForm->UpdateAddButtons();

    // 16. The edit overlay on the run sheet's scroll box.
    CreateEditPanel(RunSheet->ScrollBox1);

    // 17. The engine; its refresh timer belongs to the run sheet. The window follows its status.
    Terminal = new TTerminal(RunSheet);
    MainForm->AttachEngine(Terminal);
    // The terminal page watches the monitored port, the console takes channel 0.
    TermView->AttachEngine(Terminal);
    ConsoleView->AttachEngine(Terminal);
    // Recorded sessions: the run page's button, the replay and its transport bar.
    new TRunSessions(MainForm, Terminal);

    // 18. The project dialogs with their parts of the window; reading a project closes the
    // property page, and the project file's messages appear in a box.
    TFileHandlingHooks& hooks = FileHandlingHooks();
    hooks.Window = [] { return static_cast<QWidget*>(MainForm); };
    hooks.IsProjectField = [](QWidget* W) {
        return MainForm &&
               (MainForm->PanelProperties->isAncestorOf(W) ||
                (MainForm->InterfaceSheet && MainForm->InterfaceSheet->isAncestorOf(W)));
    };
    hooks.SheetBox = []() -> QWidget* { return RunSheet ? RunSheet->ScrollBox1 : nullptr; };
    hooks.ShowSheetBox = [](QWidget* Box) { ShowAsOne(Box); };
    hooks.DropEditImages = [] {
        if (EditPanel) EditPanel->DropAllImages();
    };
    hooks.ShowEditPage = [] {
        if (TabBar) TabBar->Select(1);
    };
    FileHandling = new TFileHandling(RunSheet);
    TProjectFile::HidePage = [] { HidePage(); };
    TProjectFile::ShowMessage = [](const QString& Text) {
        if (FileHandling && FileHandling->ShowMessage) FileHandling->ShowMessage(Text);
    };

    // 19. Pictures of the two manual-command buttons.
    TMainForm::SetButtonPicture(MainForm->BitBtnRecvSimu, QStringLiteral("eingang"));
    TMainForm::SetButtonPicture(MainForm->BitBtnSendSimu, QStringLiteral("ausgang4"));

    // 20. The sample dashboard.
    BuildSampleDashboard();

    // 21. The handler is attached now: this shows the edit page.
    TabBar->Select(1);

    // 22.
    EditPanel->RefreshImages();
    RunSheet->ScrollBox1->Client()->update();
    // Undo and redo start with an empty history of the project as it now stands.
    InstallUndo();
    TProjectState::Instance().SetUnmodified(); // the sample dashboard is no change of the user's

    // 23. Once the message loop is idle (the window is on screen).
    QTimer::singleShot(0, &SecondInit);
}

void SecondInit() {
    if (!EditPanel || !RunSheet) return;
    EditPanel->RefreshImages();
    RunSheet->ScrollBox1->Client()->update();
}

void StartProgram() {
    // Where the window's fonts are missing, faces of nearly the same widths stand in.
    InstallFontSubstitutions();
    MainForm = new TMainForm;
    // Closing the main window ends the program, also while the about window is open.
    MainForm->setAttribute(Qt::WA_QuitOnClose, true);
    MainInit();
    FormAbout = new TFormAbout;
    FormAbout->setAttribute(Qt::WA_QuitOnClose, false);
    MainForm->show();
}

void EndProgram() {
    if (Terminal) Terminal->Disconnect();
    delete FormAbout;
    FormAbout = nullptr;
    delete MainForm; // with it the sheets, the instruments, the overlay and the engine
    MainForm = nullptr;
    RunSheet = nullptr;
    TabBar = nullptr;
    Terminal = nullptr;
    FileHandling = nullptr; // went with the run sheet
    TProjectFile::HidePage = nullptr;
    TProjectFile::ShowMessage = nullptr;
    delete CopyPaste;
    CopyPaste = nullptr;
    SetInstrumentParent(nullptr);
    EditHooks() = {};
    FileHandlingHooks() = {};
}
