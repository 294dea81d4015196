/*
 * Lists a project's recorded sessions in a single-row-selection table and turns the buttons into
 * signals or file actions. Reload rebuilds every row from ListSessions and tries to keep the
 * chosen session by its path. Chosen reads that path back from the row's item data, and
 * UpdateButtons enables the buttons from it and from the Busy list. Opening and exporting are only
 * requested through signals, while deleting and showing the folder happen here through AskDelete
 * and ShowFolder. The size limit spin box writes each change straight to SessionLife.
 */
#include "app/uSessionDialog.h"

#include "session/uSessionLife.h"
#include "session/uSessionReader.h"

#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Bytes per GB for the size limit: 1.5 GB in the spin box becomes llround(1.5 × 1073741824) =
// 1610612736 bytes.
constexpr double Gigabyte = 1024.0 * 1024.0 * 1024.0;
// Item data role under which every cell of a row carries its session's path, so any cell leads
// back to the file.
constexpr int PathRole = Qt::UserRole + 1;

// Compares absolute paths, so a relative and an absolute spelling of one file match; an empty A
// never matches anything.
bool SamePath(const QString& A, const QString& B) {
    return !A.isEmpty() && QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

} // namespace

TSessionDialog::TSessionDialog(const QString& F, QStringList B, QWidget* Parent)
    : QDialog(Parent), Folder(F), Busy(std::move(B)) {
    setObjectName(QStringLiteral("sessionDialog"));
    setWindowTitle(QStringLiteral("Sitzungen"));
    resize(760, 380);
    auto* box = new QVBoxLayout(this);
    auto* where = new QLabel(
        QStringLiteral("Sitzungen des Projekts in %1").arg(QDir::toNativeSeparators(Folder)), this);
    where->setWordWrap(true);
    box->addWidget(where);

    Table = new QTableWidget(0, 5, this);
    Table->setObjectName(QStringLiteral("sessions"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Beginn"), QStringLiteral("Dauer"),
                                      QStringLiteral("Größe"), QStringLiteral("Schnittstellen"),
                                      QStringLiteral("Marken")});
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    box->addWidget(Table, 1);

    LabelNote = new QLabel(this);
    LabelNote->setObjectName(QStringLiteral("note"));
    LabelNote->setWordWrap(true);
    box->addWidget(LabelNote);

    auto* row = new QHBoxLayout;
    ButtonOpen = new QPushButton(QStringLiteral("Öffnen"), this);
    ButtonExport = new QPushButton(QStringLiteral("Exportieren…"), this);
    ButtonDelete = new QPushButton(QStringLiteral("Löschen"), this);
    ButtonFolder = new QPushButton(QStringLiteral("Ordner anzeigen"), this);
    for (QPushButton* b : {ButtonOpen, ButtonExport, ButtonDelete, ButtonFolder})
        row->addWidget(b);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("Größengrenze"), this));
    EditLimit = new QDoubleSpinBox(this);
    EditLimit->setObjectName(QStringLiteral("limit"));
    EditLimit->setSuffix(QStringLiteral(" GB"));
    EditLimit->setDecimals(1);
    EditLimit->setRange(0.1, 100000);
    // The range is set first so the stored limit is not clamped to the spin box's default maximum.
    // The value is set before valueChanged is connected below, so building the dialog does not
    // write the limit back.
    EditLimit->setValue(double(SessionLife::SizeLimit()) / Gigabyte);
    EditLimit->setToolTip(QStringLiteral("Alle Sitzungen zusammen; die ältesten werden zuerst "
                                         "entfernt, nie die laufende"));
    row->addWidget(EditLimit);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    row->addWidget(close);
    box->addLayout(row);

    // The default creates the folder before opening it, so the file manager gets a path that
    // exists even before the first session.
    ShowFolder = [](const QString& Dir) {
        QDir().mkpath(Dir);
        QDesktopServices::openUrl(QUrl::fromLocalFile(Dir));
    };
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Opening is only requested; the dialog neither opens the session nor closes itself.
    connect(ButtonOpen, &QPushButton::clicked, this, [this] {
        if (!Chosen().isEmpty()) emit OpenRequested(Chosen());
    });
    connect(Table, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!Chosen().isEmpty()) emit OpenRequested(Chosen());
    });
    connect(ButtonExport, &QPushButton::clicked, this, [this] {
        if (!Chosen().isEmpty()) emit ExportRequested(Chosen());
    });
    connect(ButtonDelete, &QPushButton::clicked, this, &TSessionDialog::DeleteChosen);
    connect(ButtonFolder, &QPushButton::clicked, this, [this] { ShowFolder(Folder); });
    // Every step of the spin box stores the new limit at once, without waiting for the dialog to
    // close.
    connect(EditLimit, &QDoubleSpinBox::valueChanged, this, [](double Gb) {
        SessionLife::SetSizeLimit(std::int64_t(std::llround(Gb * Gigabyte)));
    });
    connect(Table, &QTableWidget::itemSelectionChanged, this, &TSessionDialog::UpdateButtons);
    Reload();
}

// Negative durations count as zero, and hours are not wrapped: 3723000000 µs gives 3723 s, shown
// as 1:02:03.
QString TSessionDialog::DurationText(std::int64_t Us) {
    const std::int64_t s = std::max<std::int64_t>(0, Us) / 1000000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Picks the unit from the size in MB with binary factors and uses the user's locale for the
// decimal sign. For example, 52428 bytes are 0.05 MB, below 0.1, so the text is 51.2 KB;
// 2147483648 bytes are 2048 MB, so the text is 2.0 GB.
QString TSessionDialog::SizeText(std::int64_t Bytes) {
    QLocale loc;
    const double mb = double(Bytes) / (1024.0 * 1024.0);
    if (mb >= 1024) return loc.toString(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    if (mb >= 0.1) return loc.toString(mb, 'f', 1) + QStringLiteral(" MB");
    return loc.toString(double(Bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

void TSessionDialog::Reload() {
    // The chosen path is taken before the rows are cleared, so the same session stays chosen after
    // a reload if it is still listed.
    const QString keep = Chosen();
    Table->setRowCount(0);
    std::vector<TSessionSummary> all = ListSessions(Folder);
    // Newest first.
    std::reverse(all.begin(), all.end());
    QLocale loc;
    for (const TSessionSummary& s : all) {
        const int r = Table->rowCount();
        Table->insertRow(r);
        const QStringList cells = {loc.toString(s.Start, QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                   DurationText(s.DurationUs), SizeText(s.SizeBytes),
                                   s.Ports.join(QStringLiteral(", ")), QString::number(s.Markers)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setData(PathRole, s.Path);
            if (c == 3) item->setToolTip(s.Ports.join(QLatin1Char('\n')));
            Table->setItem(r, c, item);
        }
    }
    Table->resizeColumnsToContents();
    // When the kept session is gone, for example just deleted, row 0 (the newest session) is
    // chosen instead.
    if (!Choose(keep) && Table->rowCount() > 0) Table->selectRow(0);
    LabelNote->setText(Table->rowCount() == 0
                           ? QStringLiteral("Noch keine Sitzung: eine Sitzung beginnt beim "
                                            "ersten „Verbinden“.")
                           : QString());
    UpdateButtons();
}

QString TSessionDialog::Chosen() const {
    // Single selection means at most one selected row; the path comes from that row's column 0
    // item.
    const auto rows = Table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = Table->item(rows.first().row(), 0);
    return item ? item->data(PathRole).toString() : QString();
}

int TSessionDialog::Count() const {
    return Table->rowCount();
}

bool TSessionDialog::Choose(const QString& Path) {
    for (int r = 0; r < Table->rowCount(); ++r)
        if (SamePath(Table->item(r, 0)->data(PathRole).toString(), Path)) {
            Table->selectRow(r);
            return true;
        }
    return false;
}

void TSessionDialog::UpdateButtons() {
    const QString c = Chosen();
    ButtonOpen->setEnabled(!c.isEmpty());
    ButtonExport->setEnabled(!c.isEmpty());
    // Delete stays off while the chosen session matches any Busy path, and its tooltip says why.
    bool busy = false;
    for (const QString& b : Busy)
        busy = busy || SamePath(b, c);
    ButtonDelete->setEnabled(!c.isEmpty() && !busy);
    ButtonDelete->setToolTip(busy ? QStringLiteral("Diese Sitzung wird gerade aufgezeichnet oder "
                                                   "wiedergegeben")
                                  : QString());
}

void TSessionDialog::DeleteChosen() {
    const QString c = Chosen();
    // Checking the button's state again keeps a busy session from being deleted even when this is
    // reached without a click.
    if (c.isEmpty() || !ButtonDelete->isEnabled()) return;
    // The question names the session by the start and duration texts of its row.
    const int r = Table->currentRow() >= 0 ? Table->currentRow() : 0;
    const QString question =
        QStringLiteral("Die Sitzung vom %1 (%2) wird endgültig gelöscht. Fortfahren?")
            .arg(Table->item(r, 0)->text(), Table->item(r, 1)->text());
    // AskDelete, when set, replaces the message box.
    const bool yes = AskDelete ? AskDelete(question)
                               : QMessageBox::question(this, QStringLiteral("Sitzung löschen"),
                                                       question) == QMessageBox::Yes;
    if (!yes) return;
    if (!RemoveSession(c))
        QMessageBox::warning(this, QStringLiteral("Sitzung löschen"),
                             QStringLiteral("Die Sitzung %1 konnte nicht gelöscht werden.")
                                 .arg(QDir::toNativeSeparators(c)));
    // Reloads after a failed delete too, so the table shows what is on disk.
    Reload();
}
