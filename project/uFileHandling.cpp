#include "project/uFileHandling.h"

#include "app/uEditMode.h"
#include "app/uMain.h"
#include "app/uRunSheet.h"
#include "app/uTabBar.h"
#include "core/uTerminal.h"
#include "instruments/uElementInput.h"
#include "instruments/uMXControls.h"
#include "instruments/uPropertyForm.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

TFileHandling* FileHandling = nullptr;

const QString TFileHandling::OpenFailedText = QStringLiteral("Fehler beim Öffnen der Datei.");
const QString TFileHandling::SaveFailedText =
    QStringLiteral("Fehler beim Speichern: Datei kann nicht geöffnet werden.");

namespace {

const QString ProjectFilter = QStringLiteral("Meldrix Projekt (*.mdrx)");
const QString ProjectSuffix = QStringLiteral("mdrx");

QString ExecDialog(QFileDialog* Dialog) {
    if (Dialog->exec() != QDialog::Accepted) return {};
    return Dialog->selectedFiles().value(0);
}

void ShowMessageBox(const QString& Text) {
    // Not modal for the program: a connection's polling keeps running while the box is open.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Meldrix"), Text,
                                QMessageBox::Ok, MainForm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ShowEditPage() {
    if (TabBar) TabBar->Select(1);
}

// The sheet is hidden while a project is read, as while one is cleared. Nothing of it is painted
// then (an instrument that repaints at once on a setter would otherwise draw the instruments and
// edit images around it, each time), and each instrument is shown and laid out once, at its
// loaded size, when the sheet shows again (a chart's layout is costly).
class TSheetPause {
public:
    TSheetPause() : Box(RunSheet ? RunSheet->ScrollBox1 : nullptr) {
        if (!Box || Box->isHidden()) {
            Box = nullptr;
            return;
        }
        Box->hide();
    }
    ~TSheetPause() {
        if (Box) Box->show();
    }
    TSheetPause(const TSheetPause&) = delete;
    TSheetPause& operator=(const TSheetPause&) = delete;

private:
    QWidget* Box;
};

} // namespace

TFileHandling::TFileHandling(QWidget* Owner) : QObject(Owner) {
    const QString start = QDir::currentPath();

    OpenDialog = new QFileDialog(Owner);
    OpenDialog->setWindowTitle(QStringLiteral("Öffnen"));
    OpenDialog->setNameFilter(ProjectFilter);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setDirectory(start);

    SaveDialog = new QFileDialog(Owner);
    SaveDialog->setWindowTitle(QStringLiteral("Speichern unter"));
    SaveDialog->setNameFilter(ProjectFilter);
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setDefaultSuffix(ProjectSuffix);
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    SaveDialog->setDirectory(start);

    RunDialog = &ExecDialog;
    ShowMessage = &ShowMessageBox;
}

void TFileHandling::NewProject() {
    // No receive thread, refresh tick or dependency list may still refer to what goes now.
    if (Terminal) Terminal->Disconnect();
    HidePage();
    QWidget* box = RunSheet ? RunSheet->ScrollBox1 : nullptr;
    if (box) box->hide();
    TMXPort::DeleteAll();
    // From the last to the first; a four-curve chart takes its hidden inputs with it.
    for (;;) {
        TElementInput* victim = nullptr;
        for (auto it = ElementList.Items.rbegin(); it != ElementList.Items.rend(); ++it)
            if (!(*it)->SubInput) {
                victim = *it;
                break;
            }
        if (!victim) break;
        delete victim;
    }
    ElementList.Clear();
    if (box) box->show();
    TFileLoad::ProjectFileName.clear();
    ShowEditPage();
}

void TFileHandling::OpenProject() {
    const QString name = RunDialog ? RunDialog(OpenDialog) : QString();
    if (name.isEmpty()) return;
    OpenProject(name);
}

void TFileHandling::OpenProject(const QString& Name) {
    // A copy: reopening the current project passes TFileLoad::ProjectFileName, which NewProject
    // clears.
    const QString FileName = Name;
    NewProject();
    TFileLoad::ProjectFileName = FileName;
    TFileLoad::ProjectDir = ExtractPath(FileName);
    bool ok;
    {
        TSheetPause pause;
        ok = TFileLoad::ReadProject();
    }
    if (!ok && ShowMessage) ShowMessage(OpenFailedText);
    ShowEditPage();
}

void TFileHandling::SaveProjectAs() {
    // The dialog adds the default extension to a name typed without one.
    const QString name = RunDialog ? RunDialog(SaveDialog) : QString();
    if (name.isEmpty()) return;
    TFileLoad::ProjectFileName = name;
    TFileLoad::ProjectDir = ExtractPath(name);
    if (!TFileLoad::WriteProject() && ShowMessage) ShowMessage(SaveFailedText);
}

void TFileHandling::SaveProject() {
    if (TFileLoad::ProjectFileName.isEmpty()) {
        SaveProjectAs();
        return;
    }
    if (!TFileLoad::WriteProject() && ShowMessage) ShowMessage(SaveFailedText);
}

QString ProjectArgument(const QStringList& Arguments) {
    // Arguments[0] is the program itself; only the first one after it counts.
    return Arguments.size() > 1 ? Arguments[1] : QString();
}
