#include "project/ui/uFileHandling.h"

#include "core/uTerminal.h"
#include "instruments/model/uElementInput.h"
#include "instruments/properties/uPropertyForm.h"
#include "ports/uPorts.h"
#include "project/uFileLoader.h"
#include "project/uProjectFile.h"
#include "project/uProjectSettings.h"
#include "project/uProjectState.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

TFileHandling* FileHandling = nullptr;

TFileHandlingHooks& FileHandlingHooks() {
    static TFileHandlingHooks h;
    return h;
}

const QString TFileHandling::OpenFailedText = QStringLiteral("Fehler beim Öffnen der Datei.");
const QString TFileHandling::SaveFailedText =
    QStringLiteral("Fehler beim Speichern: Datei kann nicht geöffnet werden.");
const QString TFileHandling::UnnamedTitle = QStringLiteral("Unbenannt");
const QString TFileHandling::SettingsOrganisation = QStringLiteral("Meldrix");
const QString TFileHandling::SettingsApplication = QStringLiteral("Meldrix");
const QString TFileHandling::LastFolderKey = QStringLiteral("Projekte/LetzterOrdner");

namespace {

const QString ProjectFilter = QStringLiteral("Meldrix Projekt (*.mdrx)");
const QString ProjectSuffix = QStringLiteral("mdrx");

QString ExecDialog(QFileDialog* Dialog) {
    if (Dialog->exec() != QDialog::Accepted) return {};
    return Dialog->selectedFiles().value(0);
}

QWidget* Window() {
    return FileHandlingHooks().Window ? FileHandlingHooks().Window() : nullptr;
}

QWidget* SheetBox() {
    return FileHandlingHooks().SheetBox ? FileHandlingHooks().SheetBox() : nullptr;
}

void ShowSheetBox(QWidget* Box) {
    if (FileHandlingHooks().ShowSheetBox)
        FileHandlingHooks().ShowSheetBox(Box);
    else
        Box->show();
}

void ShowMessageBox(const QString& Text) {
    // Not modal for the program: a connection's polling keeps running while the box is open.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Meldrix"), Text,
                                QMessageBox::Ok, Window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ShowEditPage() {
    if (FileHandlingHooks().ShowEditPage) FileHandlingHooks().ShowEditPage();
}

// The sheet is hidden while a project is read, as while one is cleared. Nothing of it is painted
// then (an instrument that repaints at once on a setter would otherwise draw the instruments and
// edit images around it, each time), and each instrument is shown and laid out once, at its
// loaded size, when the sheet shows again (a chart's layout is costly).
class TSheetPause {
public:
    TSheetPause() : Box(SheetBox()) {
        if (!Box || Box->isHidden()) {
            Box = nullptr;
            return;
        }
        Box->hide();
    }
    ~TSheetPause() {
        if (Box) ShowSheetBox(Box);
    }
    TSheetPause(const TSheetPause&) = delete;
    TSheetPause& operator=(const TSheetPause&) = delete;

private:
    QWidget* Box;
};

} // namespace

TFileHandling::TFileHandling(QWidget* Owner) : QObject(Owner) {
    QString start = QDir::currentPath();
    const QString last =
        QSettings(SettingsOrganisation, SettingsApplication).value(LastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) start = last;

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
    AskUnsaved = &AskUnsavedBox;
}

TFileHandling::~TFileHandling() {
    // The project goes with the window now; what is destroyed is no edit.
    if (FileHandling == this) TProjectState::Instance().Disarm();
}

void TFileHandling::NewProject() {
    {
        TProjectState::TLoading clearing;
        // No receive thread, refresh tick or dependency list may still refer to what goes now.
        if (Terminal) Terminal->Disconnect();
        if (Terminal) Terminal->EndSession();
        HidePage();
        QWidget* box = SheetBox();
        if (box) box->hide();
        TMXPort::DeleteAll();
        // The edit images first, all at once: freed one by one from the last instrument on,
        // each would be looked up from the front of the overlay's child list.
        if (FileHandlingHooks().DropEditImages) FileHandlingHooks().DropEditImages();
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
        if (box) ShowSheetBox(box);
        TProjectSettings::Instance().Reset();
        TFileLoad::ProjectFileName.clear();
    }
    TProjectState::Instance().SetUnmodified();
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
    // Read and checked before anything of the current project goes: a folder, a device, a pipe
    // or a file far too large for a project is refused, and the project stays as it is.
    QByteArray data;
    QString reason;
    if (!TFileLoad::ReadProjectBytes(FileName, data, reason)) {
        if (ShowMessage)
            ShowMessage(OpenFailedText + QStringLiteral("\n\n") +
                        QDir::toNativeSeparators(FileName) + QStringLiteral("\n") + reason);
        return;
    }
    {
        TProjectState::TLoading loading;
        NewProject();
        TFileLoad::ProjectFileName = FileName;
        TFileLoad::ProjectDir = ExtractPath(FileName);
        TSheetPause pause;
        TProjectFile::Read(data);
    }
    TProjectState::Instance().SetUnmodified();
    RememberFolder(FileName);
    ShowEditPage();
}

bool TFileHandling::SaveProjectAs() {
    CommitPendingEdit();
    // The dialog adds the default extension to a name typed without one.
    const QString name = RunDialog ? RunDialog(SaveDialog) : QString();
    if (name.isEmpty()) return false;
    TFileLoad::ProjectFileName = name;
    TFileLoad::ProjectDir = ExtractPath(name);
    TProjectState::Instance().NotifyName();
    if (!TProjectFile::Write()) {
        if (ShowMessage) ShowMessage(SaveFailedText);
        return false;
    }
    TProjectState::Instance().SetUnmodified();
    RememberFolder(name);
    return true;
}

bool TFileHandling::SaveProject() {
    if (TFileLoad::ProjectFileName.isEmpty()) return SaveProjectAs();
    CommitPendingEdit();
    if (!TProjectFile::Write()) {
        if (ShowMessage) ShowMessage(SaveFailedText);
        return false;
    }
    TProjectState::Instance().SetUnmodified();
    RememberFolder(TFileLoad::ProjectFileName);
    return true;
}

bool TFileHandling::MayCloseProject() {
    CommitPendingEdit();
    if (!TProjectState::Instance().IsModified()) return true;
    const TUnsavedChoice choice =
        AskUnsaved ? AskUnsaved(UnsavedQuestion(ProjectTitle())) : TUnsavedChoice::Cancel;
    switch (choice) {
    case TUnsavedChoice::Save:
        // A cancelled save dialog or a failed save keeps the project open.
        return SaveProject();
    case TUnsavedChoice::Discard:
        return true;
    case TUnsavedChoice::Cancel:
        break;
    }
    return false;
}

void TFileHandling::CommitPendingEdit() {
    QWidget* window = Window();
    if (!window) return;
    // The window's focus child, also while another window (a dialog) is active.
    QWidget* focus = window->focusWidget();
    auto* edit = qobject_cast<QLineEdit*>(focus);
    if (!edit)
        if (auto* combo = qobject_cast<QComboBox*>(focus)) edit = combo->lineEdit();
    if (!edit || edit->isReadOnly() || !edit->isVisible()) return;
    // Only the fields whose values belong to the project: the property panel and the
    // interface page. They commit on editing-done, as on Enter or when they lose the focus.
    const bool projectField =
        FileHandlingHooks().IsProjectField && FileHandlingHooks().IsProjectField(edit);
    if (projectField && edit->hasAcceptableInput()) emit edit->editingFinished();
}

QString TFileHandling::ProjectTitle() {
    return TFileLoad::ProjectFileName.isEmpty() ? UnnamedTitle
                                                : QFileInfo(TFileLoad::ProjectFileName).fileName();
}

QString TFileHandling::UnsavedQuestion(const QString& Title) {
    return QStringLiteral("Das Projekt „%1“ wurde geändert.\n"
                          "Sollen die Änderungen gespeichert werden?")
        .arg(Title);
}

TFileHandling::TUnsavedChoice TFileHandling::AskUnsavedBox(const QString& Question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Meldrix"), Question,
                    QMessageBox::NoButton, Window());
    QPushButton* save = box.addButton(QStringLiteral("Speichern"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    // Modal: the answer decides what happens next. A connection keeps polling meanwhile.
    box.exec();
    if (box.clickedButton() == save) return TUnsavedChoice::Save;
    if (box.clickedButton() == discard) return TUnsavedChoice::Discard;
    return TUnsavedChoice::Cancel;
}

void TFileHandling::RememberFolder(const QString& FileName) {
    const QString folder = QFileInfo(FileName).absolutePath();
    QSettings(SettingsOrganisation, SettingsApplication).setValue(LastFolderKey, folder);
    OpenDialog->setDirectory(folder);
    SaveDialog->setDirectory(folder);
}

QString ProjectArgument(const QStringList& Arguments) {
    // Arguments[0] is the program itself; only the first one after it counts.
    return Arguments.size() > 1 ? Arguments[1] : QString();
}
