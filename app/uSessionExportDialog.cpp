/*
 * Builds the choices for writing a session as a CSV table and runs that write on a writer thread
 * while the main thread shows progress. AskSessionExport turns the dialog's radio buttons and
 * combo boxes into a TSessionExportChoice. ExportColumns picks the channels and their names, using
 * DashboardChannels both for filtering and for names the session lacks. RunSessionExport opens the
 * target file, hands it to a TSessionExport job and waits in a nested event loop until the job
 * ends. ExportSession chains the two questions and the run, stopping silently at any cancel.
 */
#include "app/uSessionExportDialog.h"

#include "app/uTransportBar.h"
#include "instruments/charts/uChartExport.h"
#include "instruments/model/uElementInput.h"
#include "session/replay/uSessionExport.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

std::vector<int> DashboardChannels() {
    // A std::set keeps the channels unique and ascending, which ExportColumns needs for its binary
    // search: formulas reading channels 7, 2 and 7 give {2, 7}.
    std::set<int> used;
    for (TElementInput* e : ElementList.Items)
        if (e->InputKind == ikFormula || e->InputKind == ikText)
            for (int c : e->SourceChannels.Items)
                used.insert(c);
    return {used.begin(), used.end()};
}

std::vector<TCsvColumn> ExportColumns(const TSessionRows& Rows, bool DashboardOnly) {
    const std::vector<int> dash = DashboardChannels();
    std::vector<TCsvColumn> cols;
    // Follows the session's channel order; with DashboardOnly, a channel that no formula or text
    // instrument reads is left out.
    for (int c : Rows.Channels()) {
        const bool used = std::binary_search(dash.begin(), dash.end(), c);
        if (DashboardOnly && !used) continue;
        TCsvColumn col{c, Rows.InstrumentNames(c)};
        // When the session names no instrument for a channel, every formula or text instrument
        // reading it adds its name once, so a channel read by two instruments gets both names.
        if (col.Names.isEmpty())
            for (TElementInput* e : ElementList.Items)
                if ((e->InputKind == ikFormula || e->InputKind == ikText) &&
                    std::count(e->SourceChannels.Items.begin(), e->SourceChannels.Items.end(), c))
                    col.Names << e->GetDenom();
        cols.push_back(std::move(col));
    }
    return cols;
}

std::optional<TSessionExportChoice>
AskSessionExport(QWidget* Parent, const TSessionRows& Rows,
                 std::optional<std::pair<std::int64_t, std::int64_t>> Visible) {
    // The dialog lives on the stack; exec runs it modally, and the widgets are read after it
    // returns.
    QDialog d(Parent);
    d.setObjectName(QStringLiteral("sessionExportChoice"));
    d.setWindowTitle(QStringLiteral("Sitzung exportieren"));
    auto* box = new QVBoxLayout(&d);
    box->addWidget(new QLabel(QStringLiteral("Bereich"), &d));
    auto* whole = new QRadioButton(
        QStringLiteral("Ganze Sitzung (%1)").arg(TTransportBar::TimeText(Rows.DurationUs())), &d);
    whole->setObjectName(QStringLiteral("whole"));
    whole->setChecked(true);
    box->addWidget(whole);
    auto* visible = new QRadioButton(QStringLiteral("Sichtbarer Bereich der Diagramme"), &d);
    visible->setObjectName(QStringLiteral("visible"));
    if (Visible)
        visible->setText(visible->text() + QStringLiteral(" (%1 bis %2)")
                                               .arg(TTransportBar::TimeText(Visible->first),
                                                    TTransportBar::TimeText(Visible->second)));
    // Without a visible range this option stays disabled, so it cannot be checked.
    visible->setEnabled(Visible.has_value());
    box->addWidget(visible);
    auto* between = new QRadioButton(QStringLiteral("Zwischen zwei Marken"), &d);
    between->setObjectName(QStringLiteral("markers"));
    auto* from = new QComboBox(&d);
    auto* to = new QComboBox(&d);
    from->setObjectName(QStringLiteral("fromMarker"));
    to->setObjectName(QStringLiteral("toMarker"));
    for (const TSessionMarker& m : Rows.Markers()) {
        const QString t = QStringLiteral("%1 (%2)").arg(m.Label, TTransportBar::TimeText(m.TimeUs));
        from->addItem(t, qint64(m.TimeUs));
        to->addItem(t, qint64(m.TimeUs));
    }
    // Preselects the first marker as start and the last as end, so the default covers all markers.
    to->setCurrentIndex(to->count() - 1);
    // A span between markers needs at least two of them.
    between->setEnabled(from->count() >= 2);
    from->setEnabled(between->isEnabled());
    to->setEnabled(between->isEnabled());
    auto* marks = new QGridLayout;
    marks->addWidget(between, 0, 0, 1, 4);
    marks->addWidget(new QLabel(QStringLiteral("von"), &d), 1, 1);
    marks->addWidget(from, 1, 2);
    marks->addWidget(new QLabel(QStringLiteral("bis"), &d), 2, 1);
    marks->addWidget(to, 2, 2);
    box->addLayout(marks);
    box->addSpacing(6);

    box->addWidget(new QLabel(QStringLiteral("Kanäle"), &d));
    auto* all = new QRadioButton(QStringLiteral("Alle aufgezeichneten Kanäle"), &d);
    all->setObjectName(QStringLiteral("allChannels"));
    all->setChecked(true);
    auto* dash =
        new QRadioButton(QStringLiteral("Nur die Kanäle, die das Dashboard verwendet"), &d);
    dash->setObjectName(QStringLiteral("dashboardChannels"));
    box->addWidget(all);
    box->addWidget(dash);
    box->addSpacing(6);

    box->addWidget(new QLabel(QStringLiteral("Format"), &d));
    auto* layout = new QComboBox(&d);
    layout->setObjectName(QStringLiteral("layout"));
    layout->addItem(QStringLiteral("Excel (Deutsch): „;“ zwischen Feldern, „,“ als Dezimalzeichen"),
                    int(TCsvLayout::German));
    layout->addItem(QStringLiteral("International: „,“ zwischen Feldern, „.“ als Dezimalzeichen"),
                    int(TCsvLayout::International));
    box->addWidget(layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    box->addWidget(buttons);
    if (d.exec() != QDialog::Accepted) return std::nullopt;

    TSessionExportChoice c;
    // Whole session by default: FromUs stays 0 and ToUs is the duration.
    c.ToUs = Rows.DurationUs();
    if (visible->isChecked() && Visible) {
        c.Span = TSessionExportChoice::Visible;
        c.FromUs = Visible->first;
        c.ToUs = Visible->second;
    } else if (between->isChecked()) {
        c.Span = TSessionExportChoice::Markers;
        c.FromUs = from->currentData().toLongLong();
        c.ToUs = to->currentData().toLongLong();
        // Markers picked in reverse order are swapped: from 90 s and to 30 s gives 30 s to 90 s.
        if (c.ToUs < c.FromUs) std::swap(c.FromUs, c.ToUs);
    }
    c.DashboardOnly = dash->isChecked();
    // The layout was stored as the item's int data and is cast back here.
    c.Layout = TCsvLayout(layout->currentData().toInt());
    return c;
}

QString RunSessionExport(QWidget* Parent, std::shared_ptr<const TSessionRows> Rows,
                         const TSessionExportChoice& Choice, const QString& Path, bool* Cancelled) {
    if (Cancelled) *Cancelled = false;
    TExportFile file;
    // A target that cannot be opened is reported before any thread or dialog starts.
    if (!file.Open(Path)) return file.Problem();
    TSessionExportJob job;
    job.Rows = Rows;
    job.Columns = ExportColumns(*Rows, Choice.DashboardOnly);
    job.Layout = Choice.Layout;
    job.FromUs = Choice.FromUs;
    job.ToUs = Choice.ToUs;
    // The file is the writer thread's until the export is over.
    job.Write = [&file](const char* D, std::size_t N) { return file.Write(D, N); };
    // End decides the file's fate: Keep commits it and reports the commit's result; otherwise the
    // file is discarded and End reports success.
    job.End = [&file](bool Keep) {
        if (Keep) return file.Commit();
        file.Discard();
        return true;
    };

    QProgressDialog progress(QStringLiteral("Sitzung wird exportiert …"),
                             QStringLiteral("Abbrechen"), 0, 1000, Parent);
    progress.setWindowTitle(QStringLiteral("Sitzung exportieren"));
    progress.setWindowModality(Qt::ApplicationModal);
    // Neither closing nor resetting on reaching the maximum keeps the dialog up until the job
    // reports Done. The 500 ms minimum duration means short exports show no dialog at all.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(500);

    TSessionExport run(std::move(job));
    // A nested event loop keeps the window responsive while a 20 ms timer polls the job. On each
    // tick it forwards a cancel, ends the loop once the job is Done, and otherwise copies Progress
    // into the 0 to 1000 bar.
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progress.wasCanceled()) run.Cancel();
        if (run.Done()) {
            watch.stop();
            loop.quit();
            return;
        }
        progress.setValue(run.Progress());
    });
    // The canceled signal forwards the cancel at once, without waiting for the next tick.
    QObject::connect(&progress, &QProgressDialog::canceled, [&run] { run.Cancel(); });
    watch.start();
    loop.exec();
    // Waits for the writer before file and run go out of scope, since the Write and End lambdas
    // hold a reference to file.
    run.Wait();
    progress.hide();
    // Success and cancel both return an empty text; only the flag tells them apart.
    if (run.Ok()) return {};
    if (run.WasCancelled()) {
        if (Cancelled) *Cancelled = true;
        return {};
    }
    // When the file reports no problem of its own, a general sentence with the absolute path is
    // returned.
    return file.Problem().isEmpty() ? QStringLiteral("Die Datei %1 wurde nicht geschrieben.")
                                          .arg(QFileInfo(Path).absoluteFilePath())
                                    : file.Problem();
}

void ExportSession(QWidget* Parent, std::shared_ptr<const TSessionRows> Rows,
                   const QString& FileStem,
                   std::optional<std::pair<std::int64_t, std::int64_t>> Visible) {
    // Each step returns silently when the user cancels; only a failed export shows a message.
    const auto choice = AskSessionExport(Parent, *Rows, Visible);
    if (!choice) return;
    const QString path =
        AskExportFile(Parent, QStringLiteral("Sitzung exportieren"),
                      {QStringLiteral("CSV-Dateien (*.csv)"), QStringLiteral("Alle Dateien (*)")},
                      QStringLiteral("csv"), ChartFileStem(FileStem));
    if (path.isEmpty()) return;
    const QString problem = RunSessionExport(Parent, std::move(Rows), *choice, path);
    if (!problem.isEmpty())
        QMessageBox::warning(Parent, QStringLiteral("Sitzung exportieren"), problem);
}
