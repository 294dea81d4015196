#pragma once
// The save dialog of the recorder's file name entry: text and CSV files; an existing file is
// taken only after a question, and one that is not a recording is not taken at all.

#include <QString>

#include <optional>

class QWidget;

// The chosen file, or nothing when the user cancels.
std::optional<QString> ChooseRecordFile(const QString& StartDir, QWidget* Parent);
