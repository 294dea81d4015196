/*
 * Asks for the recorder's file in a loop of save dialogs, each starting at the file chosen last. A
 * name that does not exist is returned at once. An existing one is judged by its first bytes
 * through TRecordFile::IsRecording: a file that is not a recording is refused with a message and
 * the dialog opens again, and a recording needs a Yes. Only a cancel returns nothing.
 */
#include "instruments/properties/uRecordFileDialog.h"

#include "instruments/model/uRecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The first bytes of a regular file, or nothing for anything else.
std::optional<QByteArray> Head(const QString& Path) {
    const QFileInfo info(Path);
    // Symlinks and anything that is not a regular file give nothing, so they are refused like a
    // foreign file.
    if (info.isSymLink() || !info.isFile()) return std::nullopt;
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most 4096 bytes are read; a shorter file gives all it has.
    return f.read(4096);
}

} // namespace

std::optional<QString> ChooseRecordFile(const QString& StartDir, QWidget* Parent) {
    QString start = StartDir;
    for (;;) {
        QFileDialog d(Parent, QStringLiteral("Dateiname"), start);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        // The question below replaces the dialog's own, which would speak of overwriting.
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setNameFilters({QStringLiteral("Textdateien (*.txt *.dat)"),
                          QStringLiteral("CSV-Dateien (*.csv)"),
                          QStringLiteral("Alle Dateien (*)")});
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        const QString file = d.selectedFiles().constFirst();
        // Each repeat of the dialog opens at the file just chosen.
        start = file;
        const QFileInfo info(file);
        // A dangling symlink reports exists() as false but isSymLink() as true, so it goes on to
        // the checks below, where Head refuses it.
        if (!info.exists() && !info.isSymLink()) return file;
        const QString shown = TRecordFile::Quoted(file);
        const auto head = Head(file);
        if (!head || !TRecordFile::IsRecording(*head)) {
            QMessageBox::information(
                Parent, QStringLiteral("Dateiname"),
                QStringLiteral(
                    "Die Datei %1 besteht bereits und ist keine Aufzeichnung eines "
                    "Dateischreibers. Der Dateischreiber beschreibt sie nicht; bitte einen "
                    "anderen Namen wählen.")
                    .arg(shown));
            continue;
        }
        const auto answer = QMessageBox::question(
            Parent, QStringLiteral("Dateiname"),
            QStringLiteral("Die Datei %1 enthält eine frühere Aufzeichnung. Beim nächsten "
                           "Verbinden wird sie unter einem neuen Namen daneben aufbewahrt. "
                           "Diese Datei wählen?")
                .arg(shown));
        // A No answer loops back to the dialog.
        if (answer == QMessageBox::Yes) return file;
    }
}
