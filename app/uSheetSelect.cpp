/*
 * Switches the main window between its pages when the tab bar changes, showing the sheet of the
 * chosen page and hiding the others. TabChange maps tab indexes 0 to 4 onto the run, edit,
 * console, terminal and interface pages. Entering the edit page while connected first goes through
 * MayEdit, which may ask and remember the answer in the settings. A refused edit puts the tab bar
 * back on Shown, the page last shown.
 */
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
#include "project/ui/uFileHandling.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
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
    // Only top-level edit-only instruments are touched; those with SubInput set are skipped.
    const std::vector<TElementInput*> list = ElementList.Items;
    for (TElementInput* i : list) {
        if (!i->EditOnly || i->SubInput) continue;
        if (auto* e = dynamic_cast<TMXElement*>(i)) e->setVisible(Visible);
    }
}
} // namespace

const QString TSheetSelect::EditQuestion =
    QStringLiteral("Zum Bearbeiten wird die Verbindung getrennt; laufende Aufzeichnungen enden. "
                   "Trotzdem bearbeiten?");
const QString TSheetSelect::EditStatus = QStringLiteral("Getrennt zum Bearbeiten");
const QString TSheetSelect::AskEditKey = QStringLiteral("Nachfragen/BearbeitenTrennt");

// AskEdit defaults to the message box below and can be replaced.
TSheetSelect::TSheetSelect() : AskEdit(&AskEditBox) {}

TSheetSelect::TEditChoice TSheetSelect::AskEditBox() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Meldrix"), EditQuestion,
                    QMessageBox::NoButton, MainForm);
    QPushButton* edit = box.addButton(QStringLiteral("Bearbeiten"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    QPushButton* never = box.addButton(QStringLiteral("Nicht mehr fragen"), QMessageBox::YesRole);
    box.setDefaultButton(edit);
    box.setEscapeButton(cancel);
    // Modal: the connection keeps polling meanwhile.
    box.exec();
    // Any other way out of the box, such as Escape, counts as Cancel.
    if (box.clickedButton() == edit) return TEditChoice::Edit;
    if (box.clickedButton() == never) return TEditChoice::EditDontAsk;
    return TEditChoice::Cancel;
}

bool TSheetSelect::MayEdit() {
    // No question while disconnected, since no connection would end.
    if (!Terminal || !Terminal->Connected) return true;
    QSettings preferences(TFileHandling::SettingsOrganisation, TFileHandling::SettingsApplication);
    // The setting defaults to true, so the question is asked until "Nicht mehr fragen" is chosen,
    // which stores false.
    if (!preferences.value(AskEditKey, true).toBool()) return true;
    // Without an AskEdit function, the edit is refused.
    const TEditChoice choice = AskEdit ? AskEdit() : TEditChoice::Cancel;
    if (choice == TEditChoice::EditDontAsk) preferences.setValue(AskEditKey, false);
    return choice != TEditChoice::Cancel;
}

void TSheetSelect::TabChange(QObject*) {
    if (Reverting) return;
    const int index = TabBar->ActiveIndex;
    if (index == 1 && !MayEdit()) {
        // The tab of the page that stays shown is selected again; the page itself is untouched.
        Reverting = true;
        TabBar->Select(Shown);
        Reverting = false;
        return;
    }
    Shown = index;
    // The notebook page is set only for an index it has.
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
    // The run and edit pages show the same scroll box, told apart by its background colour and by
    // whether the edit panel is active.
    RunSheet->ScrollBox1->SetColor(QColor(209, 220, 233));
    EditPanel->SetActive(false);
    ShowEditOnly(false);
    UpdateChannelDependencies();
}

void TSheetSelect::ShowEdit() {
    // The status tells why the connection ended.
    Terminal->Disconnect(EditStatus);
    HideSheet(MainForm->InterfaceSheet);
    HideSheet(MainForm->TerminalSheet);
    HideSheet(MainForm->ConsoleSheet);
    // The run sheet stays shown, because editing happens on it; only the edit-only instruments are
    // made visible.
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
    // The interface sheet's contents are refreshed before it is shown, and its ports after.
    if (InterfaceSheet) InterfaceSheet->UpdateAll();
    ShowSheet(MainForm->InterfaceSheet);
    if (InterfaceSheet) InterfaceSheet->UpdatePorts();
}
