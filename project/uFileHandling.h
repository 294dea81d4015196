#pragma once
// Project commands of the toolbar: new, open, save as and save, with the two file dialogs. The
// file format and the whole-file reading and writing are TFileLoad's (uFileLoader).

#include <QObject>
#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

class TFileHandling : public QObject {
    Q_OBJECT
public:
    // The dialogs belong to Owner (the run sheet); both start in the working folder.
    explicit TFileHandling(QWidget* Owner);

    // Removes every port and instrument and ends on the edit page.
    void NewProject();
    // Asks for a file, then opens it.
    void OpenProject();
    // Opens FileName as if it had been chosen in the open dialog (command line, tests).
    void OpenProject(const QString& FileName);
    void SaveProjectAs();
    void SaveProject();

    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;

    // Runs a dialog and returns the chosen file, or an empty text when the user cancels.
    // Tests put their own chooser here; the program runs the dialog itself.
    std::function<QString(QFileDialog*)> RunDialog;
    // Shows one of the project messages in a box with an OK button.
    std::function<void(const QString&)> ShowMessage;

    static const QString OpenFailedText;
    static const QString SaveFailedText;
};

extern TFileHandling* FileHandling;

// The project the program was started with: the first command-line argument, or empty.
QString ProjectArgument(const QStringList& Arguments);
