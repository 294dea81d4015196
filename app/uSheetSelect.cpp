#include "app/uSheetSelect.h"

#include "app/uEditMode.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "core/ui/uConsoleSheet.h"
#include "formula/UInterpreter.h"
#include "instruments/parts/uMXControls.h"
#include "instruments/properties/uPropertyForm.h"
#include "ports/ui/uInterfaceSheet.h"

#include <QStackedWidget>

TSheetSelect* SheetSelect = nullptr;

namespace {
// The sheets of the other pages; empty until those pages exist.
void HideSheet(QWidget* Sheet) {
    if (Sheet) Sheet->hide();
}
void ShowSheet(QWidget* Sheet) {
    if (Sheet) Sheet->show();
}

// Instruments shown only while editing (the file recorder); hidden inputs stay hidden.
void ShowEditOnly(bool Visible) {
    const std::vector<TElementInput*> list = ElementList.Items;
    for (TElementInput* i : list) {
        if (!i->EditOnly || i->SubInput) continue;
        if (auto* e = dynamic_cast<TMXElement*>(i)) e->setVisible(Visible);
    }
}
} // namespace

void TSheetSelect::TabChange(QObject*) {
    const int index = TabBar->ActiveIndex;
    if (index >= 0 && index < MainForm->Notebook1->count())
        MainForm->Notebook1->setCurrentIndex(index);
    switch (index) {
    case 0:
        ShowRun();
        break;
    case 1:
        ShowEdit();
        break;
    case 2:
        ShowConsole();
        break;
    case 3:
        ShowTerminal();
        break;
    case 4:
        ShowInterface();
        break;
    default:
        break;
    }
}

void TSheetSelect::ShowRun() {
    HidePage();
    HideSheet(MainForm->InterfaceSheet);
    HideSheet(MainForm->TerminalSheet);
    HideSheet(MainForm->ConsoleSheet);
    ShowAsOne(RunSheet);
    RunSheet->ScrollBox1->SetColor(QColor(209, 220, 233));
    EditPanel->SetActive(false);
    ShowEditOnly(false);
    UpdateChannelDependencies();
}

void TSheetSelect::ShowEdit() {
    Terminal->Disconnect();
    HideSheet(MainForm->InterfaceSheet);
    HideSheet(MainForm->TerminalSheet);
    HideSheet(MainForm->ConsoleSheet);
    ShowAsOne(RunSheet);
    ShowEditOnly(true);
    // The window may not take the focus yet (at start-up); that is fine.
    RunSheet->ScrollBox1->setFocus(Qt::OtherFocusReason);
    EditPanel->RefreshImages();
    RunSheet->ScrollBox1->SetColor(QColor(236, 234, 210));
    EditPanel->SetActive(true);
}

void TSheetSelect::ShowConsole() {
    HidePage();
    HideSheet(MainForm->InterfaceSheet);
    RunSheet->hide();
    HideSheet(MainForm->TerminalSheet);
    ShowSheet(MainForm->ConsoleSheet);
    if (ConsoleSheet) ConsoleSheet->ScrollToEnd();
    UpdateChannelDependencies();
}

void TSheetSelect::ShowTerminal() {
    HidePage();
    HideSheet(MainForm->InterfaceSheet);
    RunSheet->hide();
    HideSheet(MainForm->ConsoleSheet);
    ShowSheet(MainForm->TerminalSheet);
    UpdateChannelDependencies();
}

void TSheetSelect::ShowInterface() {
    HidePage();
    RunSheet->hide();
    HideSheet(MainForm->TerminalSheet);
    HideSheet(MainForm->ConsoleSheet);
    if (InterfaceSheet) InterfaceSheet->UpdateAll();
    ShowSheet(MainForm->InterfaceSheet);
    if (InterfaceSheet) InterfaceSheet->UpdatePorts();
}
