#pragma once
// "Exportieren…" of a session: asks for the span (the whole session, the range the charts show,
// or between two markers), the channels (all recorded, or those the dashboard uses) and the
// layout ("Excel (Deutsch)" or "International"), then for the file (the chart export's dialog,
// target checks and question before replacing), and writes the table on the export's writer
// thread with a progress dialog that can cancel it. Main thread.

#include "session/replay/uSessionCsv.h"
#include "session/replay/uSessionRows.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

struct TSessionExportChoice {
    enum TSpan { Whole, Visible, Markers } Span = Whole;
    std::int64_t FromUs = 0, ToUs = 0;
    bool DashboardOnly = false;
    TCsvLayout Layout = TCsvLayout::German;
};

// The channels the dashboard's instruments read, ascending.
std::vector<int> DashboardChannels();
// The columns for the chosen channels: the session's instrument names of each channel, or the
// dashboard's when the session names none.
std::vector<TCsvColumn> ExportColumns(const TSessionRows& Rows, bool DashboardOnly);

// Asks what to write. Visible: the range the charts show, in µs of the session, if any.
std::optional<TSessionExportChoice>
AskSessionExport(QWidget* Parent, const TSessionRows& Rows,
                 std::optional<std::pair<std::int64_t, std::int64_t>> Visible);

// Writes the table to Path with progress and cancel; the problem as a German sentence, empty
// when the file was written or the user cancelled (Cancelled tells which).
QString RunSessionExport(QWidget* Parent, std::shared_ptr<const TSessionRows> Rows,
                         const TSessionExportChoice& Choice, const QString& Path,
                         bool* Cancelled = nullptr);

// The whole way: the questions, the file, the export; a problem is shown in a message box.
void ExportSession(QWidget* Parent, std::shared_ptr<const TSessionRows> Rows,
                   const QString& FileStem,
                   std::optional<std::pair<std::int64_t, std::int64_t>> Visible);
