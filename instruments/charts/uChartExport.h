#pragma once
// Taking data out of a time chart: its points as a table in the file recorder's two layouts, and
// a picture of the chart.
//
// The table has one row per distinct time over the chosen curves, the time in seconds first and
// then one column per curve; a curve without a point at that time (or with a point without a
// value) leaves its cell empty. Numbers are written as the recorder writes its values (system
// decimal separator, up to 15 significant digits); the csv layout starts with "sep=;" and ends
// every line with ";", the plain layout separates by blanks. Lines end with CR LF.
//
// The rows are formatted on the main thread, from the event loop, in slices of a few
// milliseconds, so the chart goes on receiving and drawing points meanwhile; the points are read
// where the chart keeps them, up to the last point present when the export began. A writer
// thread takes the formatted blocks to the disk, so a disk that holds up a write (or a large file
// being replaced) never holds up the display. A long export shows a progress dialog that can
// cancel it. Everything goes to a temporary file beside the target, which takes the target's name
// only when the whole table is written: a cancelled or failed export leaves no file behind.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QByteArray;
class QWidget;
class TPointStore;
class TTimePlot;

struct TExportOptions {
    std::vector<int> Curves; // the curves to write, one column each, in this order
    QStringList Names;       // column name of each of the chart's curves
    bool Csv = true;         // the recorder's "csv-kompatibel" layout, else blanks
    bool Visible = false;    // only TMin..TMax, else the whole recording
    double TMin = 0, TMax = 0;
    // Work per slice before the event loop gets its turn again, and the export size from which
    // the progress dialog shows at once (smaller ones show it when they take longer than a
    // moment).
    int SliceMs = 10;
    std::size_t ShowAtOnce = 1000000;
};

struct TExportResult {
    bool Ok = false;
    bool Cancelled = false;
    QString Problem; // why the file was not written, a German sentence naming it
    std::size_t Rows = 0;
    double LongestSliceMs = 0;
};

// The rows of the table for a set of point lists, produced piecewise. The lists must only grow
// while rows are taken (points appended after the start are not part of the table).
class TExportRows {
public:
    TExportRows(std::vector<const TPointStore*> Stores, const TExportOptions& Options,
                char DecimalSep);

    // The first lines: "sep=;" in the csv layout, then the column names. A name holding the
    // layout's separator (or a quote) is quoted as spreadsheets read it: "Kessel (#5)" in the
    // plain layout, inner quotes doubled.
    std::string Head() const;
    static std::string HeadCell(const QString& Name, bool Csv);
    // Appends up to MaxRows rows to Out; returns how many.
    std::size_t Next(std::string& Out, std::size_t MaxRows);
    bool AtEnd() const;
    // Points written so far, and in all.
    std::size_t Done() const;
    std::size_t Total() const { return TotalPoints; }
    // False when a list lost points since the start (the chart was cleared).
    bool StillValid() const;

private:
    struct Cursor {
        const TPointStore* Store;
        std::size_t Begin, At, End;
        double FirstTime;
    };
    std::vector<Cursor> Cursors;
    QStringList Columns;
    bool Csv;
    char Sep;
    std::size_t TotalPoints = 0;
};

// A file written under a temporary name in its folder and given its name at the end.
class TExportFile {
public:
    TExportFile() = default;
    ~TExportFile(); // discards what was not committed
    TExportFile(const TExportFile&) = delete;
    TExportFile& operator=(const TExportFile&) = delete;

    // Why Path cannot take an export, as a German sentence naming it, or empty: a name that is
    // there must be a regular file (a pipe's reader would get nothing, a device would be
    // replaced by a file).
    static QString TargetProblem(const QString& Path);
    bool Open(const QString& Path);
    bool Write(const char* Data, std::size_t Size);
    // Closes the temporary file and puts it in the target's place (replacing a file there).
    bool Commit();
    // Removes the temporary file.
    void Discard();
    QString Problem() const { return LastProblem; }
    QString TempName() const { return Temp; }

private:
    bool Fail(const QString& Sentence, int Code);
    QString Target, Temp;
    int Handle = -1;
    QString LastProblem;
};

// What the chart says about itself in an export, asked at the moment of the export: the caption
// (its name and unit, or empty), one column name per curve ("Temperatur (#5)") and the file name
// offered first, without its suffix.
struct TChartLabels {
    QString Caption;
    QStringList Columns;
    QString FileStem;
};

// A name the user gave as the first part of a file name: what a file system or a shell would
// take otherwise replaced by "_", blanks kept; "diagramm" when nothing is left.
QString ChartFileStem(const QString& Name);

// The save dialog of the exports: starts in the folder of the last export, gives a new name
// without a suffix Suffix, refuses a device or a pipe and asks before a file is replaced.
// Empty when the user cancels.
QString AskExportFile(QWidget* Parent, const QString& Title, const QStringList& Filters,
                      const QString& Suffix, const QString& Name);

// Writes the chosen curves of Plot to Path (see the top of this file); Parent is the progress
// dialog's parent.
TExportResult ExportChartData(TTimePlot& Plot, const TExportOptions& Options, const QString& Path,
                              QWidget* Parent);
// Writes the chart as it is shown now as a PNG picture to Path: the caption above it (when not
// empty), the chart in its size, and below it a legend of the curves shown, each in its colour
// with its name from Labels.Columns. The problem as a German sentence, or empty.
QString SaveChartImage(TTimePlot& Plot, const QString& Path, const TChartLabels& Labels = {});

// The chart's right-click menu on the run page: "Daten exportieren…" (asks for the range and the
// layout, then for the file) and "Bild speichern…". Labels names the chart and its curves at the
// moment of the export; the curves written are those shown. (On the edit page the overlay takes
// the clicks.)
void InstallChartMenu(TTimePlot* Plot, std::function<TChartLabels()> Labels);

// The same menu on a chart that is no time chart (the XY chart): "Daten exportieren…" asks for
// the layout and the file and writes Table(Csv); "Bild speichern…" writes the chart as shown.
void InstallPlainChartMenu(QWidget* Chart, std::function<TChartLabels()> Labels,
                           std::function<std::string(bool Csv)> Table);
// Bytes to Path under a temporary name first; the problem as a German sentence, or empty.
QString WriteChartFile(const QString& Path, const QByteArray& Bytes);

// The steps of the menu's entries, also for the tests.
void AskAndExportData(TTimePlot* Plot, const TChartLabels& Labels, double TMin, double TMax);
void AskAndSaveImage(TTimePlot* Plot, const TChartLabels& Labels);
