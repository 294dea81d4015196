#pragma once
// "Sitzungen": the recorded sessions of the project, newest first, with their start, duration,
// size, ports and markers; "Öffnen" (replay), "Exportieren…", "Löschen" (after asking; never the
// session being recorded or replayed), "Ordner anzeigen", and the size limit of all sessions
// together ("Größengrenze", in GB). Main thread.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;
struct TSessionSummary;

class TSessionDialog : public QDialog {
    Q_OBJECT
public:
    // Folder: the project's sessions. Busy: the sessions being recorded or replayed now.
    TSessionDialog(const QString& Folder, QStringList Busy, QWidget* Parent = nullptr);

    // Reads the folder again.
    void Reload();
    // The session of the chosen row, or empty.
    QString Chosen() const;
    int Count() const;
    // Chooses the row of Path (true when it is listed).
    bool Choose(const QString& Path);

    // The row's texts: "15.12.2026 07:00:00", "1:02:03", "12,3 MB", ports, markers.
    static QString DurationText(std::int64_t Us);
    static QString SizeText(std::int64_t Bytes);

    // Tests answer the question before deleting and see the folder that would be shown.
    std::function<bool(const QString& Question)> AskDelete;
    std::function<void(const QString& Folder)> ShowFolder;

    QTableWidget* Table;
    QPushButton* ButtonOpen;
    QPushButton* ButtonExport;
    QPushButton* ButtonDelete;
    QPushButton* ButtonFolder;
    QDoubleSpinBox* EditLimit;
    QLabel* LabelNote;

signals:
    void OpenRequested(const QString& Path);
    void ExportRequested(const QString& Path);

private:
    void UpdateButtons();
    void DeleteChosen();
    QString Folder;
    QStringList Busy;
};
