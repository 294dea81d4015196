// The chart's right-click menu and the questions its entries ask before writing.
#include "instruments/charts/uChartExport.h"

#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uRecordFile.h"
#include "project/uFileLoader.h"

#include <QBuffer>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// The folder of the last export in this session; at first the project's folder.
QString LastFolder;

// Falls back in three steps: the folder of the last export if it still is a folder, then the
// project's folder, then the home folder. A folder removed since the last export is skipped, not
// handed to the dialog.
QString StartFolder() {
    if (!LastFolder.isEmpty() && QFileInfo(LastFolder).isDir()) return LastFolder;
    if (!TFileLoad::ProjectDir.isEmpty() && QFileInfo(TFileLoad::ProjectDir).isDir())
        return TFileLoad::ProjectDir;
    return QDir::homePath();
}

// Formats a time for the range choice in the user's locale, with 6 significant digits and no group
// separators; 12345.678 becomes "12345.7", or "12345,7" in a locale with a decimal comma.
QString Seconds(double T) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(T, 'g', 6);
}

void Tell(QWidget* Parent, const QString& Title, const QString& Problem) {
    QMessageBox::warning(Parent, Title, Problem);
}

// The box has its own two buttons, and the answer is yes only when "Ersetzen" was clicked. Closing
// the box in any other way counts as no, and the caller then opens the save dialog again.
bool AskReplace(QWidget* Parent, const QString& Title, const QString& File) {
    QMessageBox box(QMessageBox::Question, Title,
                    QStringLiteral("Die Datei %1 besteht bereits. Soll sie ersetzt werden?")
                        .arg(TRecordFile::Quoted(QFileInfo(File).absoluteFilePath())),
                    QMessageBox::NoButton, Parent);
    QPushButton* replace = box.addButton(QStringLiteral("Ersetzen"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == replace;
}

// A save dialog for a new or a regular file. A new name without a suffix gets Suffix; a name
// that is there is taken as it stands: a device or a pipe is refused (the dialog's own suffix
// and question would make a file beside the one typed, or replace a pipe a reader waits on),
// a regular file is replaced after asking.
std::optional<QString> AskFile(QWidget* Parent, const QString& Title, const QStringList& Filters,
                               const QString& Suffix, const QString& Name) {
    QString offered = Name + QLatin1Char('.') + Suffix;
    for (;;) {
        QFileDialog d(Parent, Title, StartFolder());
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setFileMode(QFileDialog::AnyFile);
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setNameFilters(Filters);
        d.selectFile(offered);
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
        QString file = d.selectedFiles().constFirst();
        LastFolder = QFileInfo(file).absolutePath();
        offered = QFileInfo(file).fileName();
        const QFileInfo typed(file);
        // The suffix is added only to a new name with no dot at all: "daten" becomes "daten.csv",
        // while "daten.v2", an existing name and a symlink (even one pointing nowhere) stay as
        // typed.
        if (!typed.exists() && !typed.isSymLink() && !typed.fileName().contains(QLatin1Char('.')))
            file += QLatin1Char('.') + Suffix;
        // A name that exists but is no regular file is refused with the sentence from
        // TargetProblem, and the loop shows the dialog again instead of ending the export.
        const QString problem = TExportFile::TargetProblem(file);
        if (!problem.isEmpty()) {
            Tell(Parent, Title, problem);
            continue;
        }
        // Only an existing regular file needs the question. Declining reopens the dialog rather
        // than cancelling the export.
        if (QFileInfo(file).isFile() && !AskReplace(Parent, Title, file)) continue;
        return file;
    }
}

struct TExportChoice {
    bool Visible = false;
    bool Csv = true;
};

// Which range and which layout (a chart without a time axis: only the layout).
std::optional<TExportChoice> AskChoice(QWidget* Parent, double TMin, double TMax,
                                       bool Range = true) {
    QDialog d(Parent);
    d.setObjectName(QStringLiteral("exportChoice"));
    d.setWindowTitle(QStringLiteral("Daten exportieren"));
    auto* box = new QVBoxLayout(&d);
    auto* range = new QLabel(QStringLiteral("Bereich"), &d);
    box->addWidget(range);
    auto* whole = new QRadioButton(QStringLiteral("Gesamte Aufzeichnung"), &d);
    whole->setObjectName(QStringLiteral("wholeRecording"));
    whole->setChecked(true);
    box->addWidget(whole);
    auto* visible = new QRadioButton(
        QStringLiteral("Sichtbarer Bereich (%1 bis %2 s)").arg(Seconds(TMin), Seconds(TMax)), &d);
    visible->setObjectName(QStringLiteral("visibleRange"));
    box->addWidget(visible);
    box->addSpacing(6);
    for (QWidget* w : {static_cast<QWidget*>(range), static_cast<QWidget*>(whole),
                       static_cast<QWidget*>(visible)})
        w->setVisible(Range);
    box->addWidget(new QLabel(QStringLiteral("Dateiformat"), &d));
    auto* csv = new QCheckBox(QStringLiteral("csv-kompatibel"), &d);
    csv->setObjectName(QStringLiteral("csvFile"));
    csv->setChecked(true);
    box->addWidget(csv);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    box->addWidget(buttons);
    // Cancel or closing the window gives nullopt; the choice is read only after an accept.
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return TExportChoice{visible->isChecked(), csv->isChecked()};
}

// Opens the menu where the user right-clicks the chart. The menu lives as long as the chart, so
// an entry's work (dialogs with their own event loops) never outlives the menu.
class TChartMenuFilter : public QObject {
public:
    // Both the filter and the menu have the plot as parent, so they are deleted with the chart.
    // The export entry reads T0 and T1 when it is triggered, which is the range stored by the last
    // right-click, and it asks Labels afresh each time.
    TChartMenuFilter(TTimePlot* P, std::function<TChartLabels()> L)
        : QObject(P), Plot(P), Labels(std::move(L)), Menu(new QMenu(P)) {
        Menu->setObjectName(QStringLiteral("chartMenu"));
        Export = Menu->addAction(QStringLiteral("Daten exportieren…"), this,
                                 [this] { AskAndExportData(Plot, Labels(), T0, T1); });
        Menu->addAction(QStringLiteral("Bild speichern…"), this,
                        [this] { AskAndSaveImage(Plot, Labels()); });
    }

    // Only context-menu events are taken; returning false passes every other event on. popup
    // returns at once, and the chosen entry then runs from the action's trigger.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu) return false;
        // The range the user sees at the click is the one offered.
        T0 = Plot->TimeMin();
        T1 = Plot->TimeMax();
        // A table needs a curve that is shown.
        bool any = false;
        // The export entry is disabled when no curve is shown, since the table would have no
        // column.
        for (int i = 0; i < Plot->CurveCount(); ++i)
            any = any || Plot->CurveVisible(i);
        Export->setEnabled(any);
        Menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }

private:
    TTimePlot* Plot;
    std::function<TChartLabels()> Labels;
    QMenu* Menu;
    QAction* Export;
    double T0 = 0, T1 = 0;
};

// The same menu on a chart that is no time chart: the table and the picture come from the
// chart itself.
class TPlainChartMenu : public QObject {
public:
    TPlainChartMenu(QWidget* C, std::function<TChartLabels()> L,
                    std::function<std::string(bool Csv)> T)
        : QObject(C), Chart(C), Labels(std::move(L)), Table(std::move(T)), Menu(new QMenu(C)) {
        Menu->setObjectName(QStringLiteral("chartMenu"));
        Menu->addAction(QStringLiteral("Daten exportieren…"), this, [this] { ExportData(); });
        Menu->addAction(QStringLiteral("Bild speichern…"), this, [this] { SaveImage(); });
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ContextMenu) return false;
        Menu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
    }

private:
    // The QPointer notices a chart deleted while a modal dialog runs its own event loop. Each
    // check after a dialog returns before Table is called on a chart that is gone. The range part
    // of the choice is hidden here, so 0, 0 is never shown.
    void ExportData() {
        QPointer<QWidget> chart(Chart);
        QWidget* parent = Chart->window();
        const TChartLabels labels = Labels();
        const auto choice = AskChoice(parent, 0, 0, false);
        if (!choice || !chart) return;
        const auto file = AskFile(parent, QStringLiteral("Daten exportieren"),
                                  {QStringLiteral("CSV-Dateien (*.csv)"),
                                   QStringLiteral("Textdateien (*.txt *.dat)"),
                                   QStringLiteral("Alle Dateien (*)")},
                                  choice->Csv ? QStringLiteral("csv") : QStringLiteral("txt"),
                                  ChartFileStem(labels.FileStem));
        if (!file || !chart) return;
        // The whole table is built in memory by Table and written in one piece through
        // WriteChartFile, with no slices and no progress dialog.
        const std::string t = Table(choice->Csv);
        const QString problem = WriteChartFile(*file, QByteArray::fromStdString(t));
        if (!problem.isEmpty()) Tell(parent, QStringLiteral("Daten exportieren"), problem);
    }
    // grab renders the chart as it is shown into a pixmap, which is encoded to PNG in memory
    // first. An encoding failure gets its own sentence; otherwise the bytes go to the file under a
    // temporary name.
    void SaveImage() {
        QPointer<QWidget> chart(Chart);
        QWidget* parent = Chart->window();
        const auto file = AskFile(parent, QStringLiteral("Bild speichern"),
                                  {QStringLiteral("PNG-Bilder (*.png)")}, QStringLiteral("png"),
                                  ChartFileStem(Labels().FileStem));
        if (!file || !chart) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QString problem;
        if (!chart->grab().save(&buffer, "PNG"))
            problem = QStringLiteral("Das Bild kann nicht gespeichert werden.");
        else
            problem = WriteChartFile(*file, png);
        if (!problem.isEmpty()) Tell(parent, QStringLiteral("Bild speichern"), problem);
    }

    QWidget* Chart;
    std::function<TChartLabels()> Labels;
    std::function<std::string(bool Csv)> Table;
    QMenu* Menu;
};

} // namespace

// Open, Write and Commit run in this order and stop at the first failure. The TExportFile
// destructor discards a temporary file that was not committed, and Problem gives the sentence of
// the step that failed.
QString WriteChartFile(const QString& Path, const QByteArray& Bytes) {
    TExportFile file;
    if (!file.Open(Path) || !file.Write(Bytes.constData(), std::size_t(Bytes.size())) ||
        !file.Commit())
        return file.Problem();
    return {};
}

// The filter gets Chart as its parent in its constructor, so the chart owns it.
void InstallPlainChartMenu(QWidget* Chart, std::function<TChartLabels()> Labels,
                           std::function<std::string(bool Csv)> Table) {
    Chart->installEventFilter(new TPlainChartMenu(Chart, std::move(Labels), std::move(Table)));
}

QString ChartFileStem(const QString& Name) {
    QString stem;
    for (const QChar c : Name.trimmed())
        stem += c.isPrint() && !QStringLiteral("/\\:*?\"<>|").contains(c) ? c : QLatin1Char('_');
    // Not hidden, and not the folder above.
    while (stem.startsWith(QLatin1Char('.')))
        stem.remove(0, 1);
    // The second trim removes blanks that the removed dots exposed: ". x" becomes " x" and then
    // "x".
    return stem.trimmed().isEmpty() ? QStringLiteral("diagramm") : stem.trimmed();
}

QString AskExportFile(QWidget* Parent, const QString& Title, const QStringList& Filters,
                      const QString& Suffix, const QString& Name) {
    return AskFile(Parent, Title, Filters, Suffix, Name).value_or(QString());
}

// One filter is installed on both the plot and its viewport, so a right-click is caught whichever
// of the two gets the event.
void InstallChartMenu(TTimePlot* Plot, std::function<TChartLabels()> Labels) {
    auto* f = new TChartMenuFilter(Plot, std::move(Labels));
    Plot->installEventFilter(f);
    Plot->viewport()->installEventFilter(f);
}

// With the csv layout the CSV filter is listed first; otherwise the text filter is, so the dialog
// starts with the filter of the chosen layout. The curves written are those shown when the file
// has been chosen, not those shown at the click. A cancelled export shows no message.
void AskAndExportData(TTimePlot* Plot, const TChartLabels& Labels, double TMin, double TMax) {
    QPointer<TTimePlot> plot(Plot);
    QWidget* parent = Plot->window();
    const auto choice = AskChoice(parent, TMin, TMax);
    if (!choice || !plot) return;
    const QStringList filters = {QStringLiteral("CSV-Dateien (*.csv)"),
                                 QStringLiteral("Textdateien (*.txt *.dat)"),
                                 QStringLiteral("Alle Dateien (*)")};
    const auto file =
        AskFile(parent, QStringLiteral("Daten exportieren"),
                choice->Csv ? filters : QStringList{filters[1], filters[0], filters[2]},
                choice->Csv ? QStringLiteral("csv") : QStringLiteral("txt"),
                ChartFileStem(Labels.FileStem));
    if (!file || !plot) return;
    TExportOptions o;
    // Curve numbers are indices into Names, which holds one column name per curve of the chart,
    // not only per shown curve.
    for (int i = 0; i < plot->CurveCount(); ++i)
        if (plot->CurveVisible(i)) o.Curves.push_back(i);
    o.Names = Labels.Columns;
    o.Csv = choice->Csv;
    o.Visible = choice->Visible;
    o.TMin = TMin;
    o.TMax = TMax;
    const TExportResult r = ExportChartData(*plot, o, *file, parent);
    if (!r.Ok && !r.Cancelled) Tell(parent, QStringLiteral("Daten exportieren"), r.Problem);
}

// The file is chosen first. The picture is taken only if the plot still exists after the dialog,
// so it shows the chart as it is then.
void AskAndSaveImage(TTimePlot* Plot, const TChartLabels& Labels) {
    QPointer<TTimePlot> plot(Plot);
    QWidget* parent = Plot->window();
    const auto file =
        AskFile(parent, QStringLiteral("Bild speichern"), {QStringLiteral("PNG-Bilder (*.png)")},
                QStringLiteral("png"), ChartFileStem(Labels.FileStem));
    if (!file || !plot) return;
    const QString problem = SaveChartImage(*plot, *file, Labels);
    if (!problem.isEmpty()) Tell(parent, QStringLiteral("Bild speichern"), problem);
}
