#pragma once
// Project commands of the toolbar: new, open, save as and save, with the two file dialogs, and
// the question about unsaved changes before the project is closed. The file format is
// TFileLoad's (uFileLoader), the whole-file reading and writing TProjectFile's (uProjectFile).

#include <QObject>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// What the project commands need of the window above them; the program fills them at start-up
// (uInit). Unset hooks do nothing, or stand for no such part.
struct TFileHandlingHooks {
    // The main window: parent of the message boxes, and where a value being typed is looked for.
    std::function<QWidget*()> Window;
    // True for a field whose value belongs to the project (property panel, interface page).
    std::function<bool(QWidget*)> IsProjectField;
    // The run sheet's scroll box, every instrument's parent; hidden while a project is cleared
    // or read.
    std::function<QWidget*()> SheetBox;
    // Shows the scroll box again with everything in it at once (ShowAsOne); unset, it is shown
    // plainly.
    std::function<void(QWidget*)> ShowSheetBox;
    // Frees every edit image at once (before the instruments go).
    std::function<void()> DropEditImages;
    // Switches to the edit page.
    std::function<void()> ShowEditPage;
};
TFileHandlingHooks& FileHandlingHooks();

class TFileHandling : public QObject {
    Q_OBJECT
public:
    // The dialogs belong to Owner (the run sheet); both start in the folder of the last project
    // (kept between runs), else in the working folder.
    explicit TFileHandling(QWidget* Owner);
    ~TFileHandling() override;

    // Removes every port and instrument and ends on the edit page.
    void NewProject();
    // Asks for a file, then opens it.
    void OpenProject();
    // Opens FileName as if it had been chosen in the open dialog (command line, tests). A file
    // that cannot be a project is refused with a message before anything is cleared.
    void OpenProject(const QString& FileName);
    // Both first apply a value still being typed; true when the project was written.
    bool SaveProjectAs();
    bool SaveProject();

    // Before the project is closed (new, open, closing the window): with unsaved changes, asks
    // whether to save them. True when the caller may go on: nothing was changed, the changes
    // were saved, or the user discards them. False when the user cancels or saving failed;
    // then everything stays as it was.
    bool MayCloseProject();

    // Makes the edit that has the keyboard focus (a property or port field) commit its text as
    // on Enter, so a value being typed is part of the project.
    static void CommitPendingEdit();

    // The project's name for the user: the file name without its folder, or "Unbenannt".
    static QString ProjectTitle();

    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;

    // Runs a dialog and returns the chosen file, or an empty text when the user cancels.
    // Tests put their own chooser here; the program runs the dialog itself.
    std::function<QString(QFileDialog*)> RunDialog;
    // Shows one of the project messages in a box with an OK button.
    std::function<void(const QString&)> ShowMessage;

    enum class TUnsavedChoice { Save, Discard, Cancel };
    // Asks the question about unsaved changes ("Speichern", "Verwerfen", "Abbrechen"). Tests
    // put their own chooser here.
    std::function<TUnsavedChoice(const QString& Question)> AskUnsaved;
    static TUnsavedChoice AskUnsavedBox(const QString& Question);
    static QString UnsavedQuestion(const QString& Title);

    static const QString OpenFailedText;
    static const QString SaveFailedText;
    static const QString UnnamedTitle;

    // Program-wide preferences, never in a project file.
    static const QString SettingsOrganisation;
    static const QString SettingsApplication;
    static const QString LastFolderKey;

private:
    // The folder of a project just opened or saved is where the dialogs start next time.
    void RememberFolder(const QString& FileName);
};

extern TFileHandling* FileHandling;

// The project the program was started with: the first command-line argument, or empty.
QString ProjectArgument(const QStringList& Arguments);
