/*
 * Exports a time plot's curves as a table of text and saves a picture of the chart. TExportRows
 * merges the curves' point stores by time into rows. ExportChartData formats those rows in
 * timer-driven slices on the main thread and hands blocks to a TExportWriter thread. That thread
 * writes them through TExportFile into a hidden temporary file beside the target, and at the end
 * renames it into place or deletes it. SaveChartImage draws the chart with its caption and legend
 * into a PNG in memory, then writes it through the same TExportFile.
 */
#include "instruments/charts/uChartExport.h"

#include "core/uConvert.h"
#include "instruments/charts/uTimePlot.h"
#include "instruments/model/uChartPoints.h"
#include "instruments/model/uRecordFile.h"
#include "instruments/parts/uMXControls.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Quoted(const QString& Path) {
    return TRecordFile::Quoted(Path);
}

// Handed to the writer thread whenever this much has gathered, and at the end of every slice;
// formatting waits while this much is still waiting to be written.
constexpr std::size_t BlockBytes = std::size_t(1) << 20;
// With 1 MiB blocks, formatting pauses while about 16 blocks are still unwritten.
constexpr std::size_t QueueBytes = std::size_t(16) << 20;
// Rows between two looks at the clock.
constexpr std::size_t RowsPerStep = 2048;

} // namespace

// ---- the rows

std::string TExportRows::HeadCell(const QString& Name, bool Csv) {
    // Characters that are not printable become spaces and each '"' is doubled. The cell is quoted
    // if it is empty, holds a '"', or holds the column separator (';' in CSV, a space otherwise).
    // For example, the CSV name a"b becomes "a""b".
    QString cell;
    bool quote = Name.isEmpty();
    for (char32_t c : Name.toUcs4()) {
        // A line break in a name would end the line.
        if (!QChar::isPrint(c)) c = U' ';
        if (c == U'"') cell += QLatin1Char('"');
        quote = quote || c == U'"' || c == (Csv ? U';' : U' ');
        cell += QString::fromUcs4(&c, 1);
    }
    if (quote) cell = QLatin1Char('"') + cell + QLatin1Char('"');
    return cell.toStdString();
}

TExportRows::TExportRows(std::vector<const TPointStore*> Stores, const TExportOptions& Options,
                         char DecimalSep)
    : Csv(Options.Csv), Sep(DecimalSep) {
    Columns << QStringLiteral("Zeit/s");
    for (std::size_t k = 0; k < Stores.size(); ++k) {
        const TPointStore* s = Stores[k];
        std::size_t b = 0, e = s->size();
        if (Options.Visible) {
            b = s->LowerBound(Options.TMin);
            // e is kept no lower than b, so a TMax below TMin gives an empty range rather than a
            // negative count.
            e = std::max(b, s->UpperBound(Options.TMax));
        }
        // StillValid compares against this first-point time later. An empty store records 0.
        const double first = s->empty() ? 0.0 : (*s)[0].x();
        Cursors.push_back({s, b, b, e, first});
        TotalPoints += e - b;
        // The curve number is taken from Options.Curves at position k, or is k itself. Numbers
        // without a name get a default name counted from 1, so curve 2 becomes Messkurve3.
        const int curve = k < Options.Curves.size() ? Options.Curves[k] : int(k);
        Columns << (curve >= 0 && curve < Options.Names.size()
                        ? Options.Names[curve]
                        : QStringLiteral("Messkurve%1").arg(curve + 1));
    }
}

std::string TExportRows::Head() const {
    std::string h;
    // In CSV the head starts with a sep=; line, and every line, head included, ends with an extra
    // ';' before the CRLF.
    if (Csv) h += "sep=;\r\n";
    for (int i = 0; i < Columns.size(); ++i) {
        if (i > 0) h += Csv ? ';' : ' ';
        h += HeadCell(Columns[i], Csv);
    }
    if (Csv) h += ';';
    h += "\r\n";
    return h;
}

// Appends up to MaxRows rows to Out and returns how many it wrote. Each row takes the earliest
// pending time and consumes the next point of every curve at exactly that time; the other cells
// stay empty. In CSV, curves A(0,a)(1,b) and B(1,c) give "0;a;;" and then "1;b;c;". Equal times
// inside one curve each get a row of their own.
std::size_t TExportRows::Next(std::string& Out, std::size_t MaxRows) {
    const char S = Csv ? ';' : ' ';
    std::size_t rows = 0;
    while (rows < MaxRows) {
        // The earliest time still to come over all curves.
        // A time that is not a number cannot be placed: such a point gets a row of its own.
        double t = std::numeric_limits<double>::infinity();
        bool any = false, nanTime = false;
        for (const Cursor& c : Cursors) {
            if (c.At >= c.End) continue;
            const double x = (*c.Store)[c.At].x();
            if (std::isnan(x))
                nanTime = true;
            else
                t = std::min(t, x);
            any = true;
        }
        // Every cursor is at its end, so fewer than MaxRows rows are returned.
        if (!any) break;
        if (nanTime) t = std::numeric_limits<double>::quiet_NaN();
        AppendRecordValue(Out, t, Sep);
        for (Cursor& c : Cursors) {
            Out += S;
            if (c.At >= c.End) continue;
            const QPointF& p = (*c.Store)[c.At];
            // In a NaN row, only the cursors whose next time is NaN move on. All other cursors
            // wait for a later row.
            if (nanTime ? !std::isnan(p.x()) : p.x() != t) continue;
            ++c.At;
            // A NaN value still consumes its point but leaves the cell empty.
            if (!std::isnan(p.y())) AppendRecordValue(Out, p.y(), Sep);
        }
        if (Csv) Out += ';';
        Out += "\r\n";
        ++rows;
    }
    return rows;
}

bool TExportRows::AtEnd() const {
    return std::all_of(Cursors.begin(), Cursors.end(),
                       [](const Cursor& c) { return c.At >= c.End; });
}

// Counts the points consumed since each cursor's Begin. The export compares this with Total for
// its progress.
std::size_t TExportRows::Done() const {
    std::size_t n = 0;
    for (const Cursor& c : Cursors)
        n += c.At - c.Begin;
    return n;
}

// Returns false once a store has shrunk below its cursor's end, or its first point's time differs
// from the one taken at construction. Cursors with End 0 read nothing, so they are skipped.
bool TExportRows::StillValid() const {
    for (const Cursor& c : Cursors) {
        if (c.End == 0) continue;
        // Cleared and filled again since would show in the first point's time.
        if (c.Store->size() < c.End || (*c.Store)[0].x() != c.FirstTime) return false;
    }
    return true;
}

// ---- the file

TExportFile::~TExportFile() {
    Discard();
}

// Sets LastProblem to the sentence, with the quoted target in place of %1, followed by the reason
// for Code. It then drops any temporary file and returns false, so callers can return its result
// directly.
bool TExportFile::Fail(const QString& Sentence, int Code) {
    LastProblem = Sentence.arg(Quoted(Target)) + QLatin1Char(' ') + TRecordFile::Reason(Code);
    Discard();
    return false;
}

// Returns an empty string when the path does not exist or is a regular file or a directory. For
// anything else, such as a device or pipe, it returns a message, so that target is refused before
// any temporary file is made.
QString TExportFile::TargetProblem(const QString& Path) {
    const QString target = QFileInfo(Path).absoluteFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || S_ISREG(st.st_mode) ||
        S_ISDIR(st.st_mode))
        return {};
    return QStringLiteral("Die Datei %1 wird nicht geschrieben: das ist keine gewöhnliche Datei, "
                          "sondern zum Beispiel ein Gerät oder eine Pipe.")
        .arg(Quoted(target));
}

bool TExportFile::Open(const QString& Path) {
    Discard();
    Target = QFileInfo(Path).absoluteFilePath();
    LastProblem = TargetProblem(Target);
    if (!LastProblem.isEmpty()) return false;
    const QFileInfo info(Target);
    if (info.isDir())
        return Fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden."), EISDIR);
    // A hidden name beside the target, so that the rename at the end stays on one file system.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The temporary name is the target's name with a leading dot and a ".part" suffix, joined
        // by 8 hex digits from a random number.
        Temp = info.absolutePath() + QStringLiteral("/.") + info.fileName() +
               QStringLiteral(".%1.part")
                   .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray name = QFile::encodeName(Temp);
        do {
            // O_EXCL never opens an existing file. A name that is taken (EEXIST) gets a new random
            // name, up to 20 tries. Any other error stops at once, and EINTR simply retries.
            Handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (Handle < 0 && errno == EINTR);
        if (Handle >= 0) return true;
        if (errno != EEXIST) break;
    }
    // errno is saved before other calls can change it. Temp is cleared so that Fail's Discard does
    // not unlink a name this call did not create.
    const int code = errno;
    Temp.clear();
    return Fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden."), code);
}

bool TExportFile::Write(const char* Data, std::size_t Size) {
    if (Handle < 0) return false;
    while (Size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped. A
        // return of 0 is reported as EIO.
        const ssize_t n = ::write(Handle, Data, Size);
        if (n < 0 && errno == EINTR) continue;
        // After a failure, Fail has closed the handle, so every later Write returns false.
        if (n <= 0)
            return Fail(QStringLiteral("In die Datei %1 kann nicht geschrieben werden."),
                        n < 0 ? errno : EIO);
        Data += n;
        Size -= std::size_t(n);
    }
    return true;
}

bool TExportFile::Commit() {
    if (Handle < 0) return false;
    const int rc = ::close(Handle);
    Handle = -1;
    // An EINTR from close still leaves the descriptor closed, so it is not counted as a failure.
    if (rc != 0 && errno != EINTR)
        return Fail(QStringLiteral("Die Datei %1 wurde nicht vollständig geschrieben."), errno);
    // rename replaces the target in one step, because the temporary file lies in the same
    // directory. The old content stays until this point.
    if (::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Target).constData()) != 0)
        return Fail(QStringLiteral("Die Datei %1 kann nicht angelegt werden."), errno);
    // With Temp cleared, a later Discard or the destructor unlinks nothing.
    Temp.clear();
    return true;
}

// Can be called any number of times. It closes the handle first, then removes the temporary file
// if there is one.
void TExportFile::Discard() {
    if (Handle >= 0) {
        ::close(Handle);
        Handle = -1;
    }
    if (!Temp.isEmpty()) {
        ::unlink(QFile::encodeName(Temp).constData());
        Temp.clear();
    }
}

// ---- the writer thread

namespace {

// Writes the blocks the main thread formats and, at the end, puts the file in its place or
// removes it. A write may wait for the disk (the kernel holds back a writer that gets far ahead
// of it) and replacing a large file frees all of its blocks: neither may hold up the display.
class TExportWriter {
public:
    // Thread is declared last, so File, the mutex and the flags are already set up when Run
    // starts.
    explicit TExportWriter(TExportFile& F) : File(F), Thread([this] { Run(); }) {}
    // If Finish was never called, this discards the file. The join waits until the file is in
    // place or gone, so the writer must be destroyed before the TExportFile it writes.
    ~TExportWriter() {
        Finish(false);
        Thread.join();
    }
    void Put(std::string&& Block) {
        const std::lock_guard<std::mutex> lock(M);
        Bytes += Block.size();
        Queue.push_back(std::move(Block));
        Wake.notify_one();
    }
    // After the last block: commit, or throw everything away. Only the first call counts.
    void Finish(bool Commit) {
        const std::lock_guard<std::mutex> lock(M);
        if (Ending) return;
        Ending = true;
        Keep = Commit;
        Wake.notify_one();
    }
    std::size_t Queued() const {
        const std::lock_guard<std::mutex> lock(M);
        return Bytes;
    }
    bool Failed() const {
        const std::lock_guard<std::mutex> lock(M);
        return !Ok;
    }
    // The file is in place or gone; Ok tells which.
    bool Done(bool& Committed) const {
        const std::lock_guard<std::mutex> lock(M);
        Committed = Ok && Keep;
        return Over;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(M);
        for (;;) {
            Wake.wait(lock, [this] { return !Queue.empty() || Ending; });
            // After Finish(true) the queue is still written to the end before the commit. After
            // Finish(false), or after a failed write, the remaining blocks are skipped.
            if (!Queue.empty() && Ok && !(Ending && !Keep)) {
                std::string block = std::move(Queue.front());
                Queue.pop_front();
                // The lock is released during the write, so Put and Queued on the main thread
                // never wait for the disk. Bytes still counts the block until its write is done.
                lock.unlock();
                const bool ok = File.Write(block.data(), block.size());
                lock.lock();
                Bytes -= block.size();
                if (!ok) Ok = false;
                continue;
            }
            // Reaching this point with Ending unset means the queue holds blocks but Ok is false.
            if (!Ending) {
                // A failed write: what still comes is dropped.
                Bytes = 0;
                Queue.clear();
                continue;
            }
            Queue.clear();
            Bytes = 0;
            // The file is committed only if every write succeeded and Finish(true) was the first
            // call to Finish.
            const bool commit = Ok && Keep;
            lock.unlock();
            bool ok = true;
            if (commit)
                ok = File.Commit();
            else
                File.Discard();
            lock.lock();
            if (!ok) Ok = false;
            // Over is set only after Commit or Discard has returned, so Done turns true once the
            // file is in place or gone.
            Over = true;
            return;
        }
    }

    TExportFile& File;
    mutable std::mutex M;
    std::condition_variable Wake;
    std::deque<std::string> Queue;
    std::size_t Bytes = 0;
    bool Ending = false, Keep = false, Ok = true, Over = false;
    std::thread Thread;
};

} // namespace

// ---- the export

TExportResult ExportChartData(TTimePlot& Plot, const TExportOptions& Options, const QString& Path,
                              QWidget* Parent) {
    TExportResult r;
    std::vector<const TPointStore*> stores;
    for (int i : Options.Curves)
        stores.push_back(&Plot.Points(i));
    // Only the curves listed in Options.Curves are exported. The rows are set up before the file
    // is opened, so a failed Open leaves nothing to undo.
    TExportRows rows(stores, Options, SystemDecimalSeparator());
    TExportFile file;
    if (!file.Open(Path)) {
        r.Problem = file.Problem();
        return r;
    }

    QProgressDialog progress(QStringLiteral("Daten werden exportiert …"),
                             QStringLiteral("Abbrechen"), 0, 1000, Parent);
    progress.setWindowTitle(QStringLiteral("Daten exportieren"));
    progress.setWindowModality(Qt::ApplicationModal);
    // With autoClose and autoReset off, reaching the maximum neither hides nor resets the dialog
    // while the writer is still busy.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A large export shows its progress at once. A smaller one shows it only after 500 ms.
    progress.setMinimumDuration(rows.Total() >= Options.ShowAtOnce ? 0 : 500);

    // The QPointer becomes null if the plot is deleted while the nested event loop runs.
    QPointer<TTimePlot> plot(&Plot);
    // writer is declared after file, so it is destroyed first, and its join finishes before the
    // file is destroyed.
    TExportWriter writer(file);
    std::string out = rows.Head();
    QEventLoop loop;
    QTimer slices;
    slices.setInterval(0);
    bool busy = false, ending = false, cancel = false, cancelled = false;
    QString lost; // the chart was cleared or deleted
    // After this call the slices only poll the writer, every 5 ms, until it reports Done.
    auto end = [&](bool Commit) {
        writer.Finish(Commit);
        ending = true;
        // Only waiting for the writer now.
        slices.setInterval(5);
    };
    QObject::connect(&slices, &QTimer::timeout, [&] {
        // The dialog's value change may run the event loop itself.
        if (busy) return;
        busy = true;
        QElapsedTimer clock;
        clock.start();
        if (ending) {
            bool committed = false;
            // The result is committed only when the file is in place. A lost chart takes priority
            // as the problem. A cancel reports no problem, and any other failure reports the
            // file's problem.
            if (writer.Done(committed)) {
                r.Ok = committed;
                r.Cancelled = cancelled;
                if (!lost.isEmpty())
                    r.Problem = lost;
                else if (!committed && !cancelled)
                    r.Problem = file.Problem();
                slices.stop();
                loop.quit();
            }
        } else if (cancel || progress.wasCanceled()) {
            cancelled = true;
            end(false);
        } else if (writer.Failed()) {
            end(false);
        } else if (!plot || !rows.StillValid()) {
            lost = QStringLiteral("Die Datei %1 wurde nicht geschrieben: die Daten des "
                                  "Diagramms wurden während des Exports gelöscht.")
                       .arg(Quoted(QFileInfo(Path).absoluteFilePath()));
            end(false);
        } else if (writer.Queued() >= QueueBytes) {
            // The disk is behind: let it catch up.
            slices.setInterval(2);
        } else {
            slices.setInterval(0);
            // Formats in steps of 2048 rows and stops when all rows are done, the slice time is
            // used up, or the queue is full. Each full 1 MiB block goes to the writer at once. The
            // new buffer gets spare room because one step can go past BlockBytes.
            do {
                r.Rows += rows.Next(out, RowsPerStep);
                if (out.size() >= BlockBytes) {
                    writer.Put(std::move(out));
                    out = std::string();
                    out.reserve(BlockBytes + 4096);
                }
            } while (!rows.AtEnd() && clock.elapsed() < Options.SliceMs &&
                     writer.Queued() < QueueBytes);
            // Whatever remains is handed over at the end of every slice, so the writer never waits
            // for the next slice to get it.
            if (!out.empty()) writer.Put(std::move(out));
            out = std::string();
            if (rows.AtEnd()) end(true);
        }
        r.LongestSliceMs = std::max(r.LongestSliceMs, double(clock.nsecsElapsed()) / 1e6);
        if (!ending && rows.Total() > 0)
            progress.setValue(int(1000.0 * double(rows.Done()) / double(rows.Total())));
        busy = false;
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &slices, [&] {
        // Taken at the next slice; too late once the file is being put in place.
        cancel = true;
    });
    slices.start();
    // Runs until the ending branch quits the loop, which happens only after the writer reports
    // Done.
    loop.exec();
    progress.hide();
    return r;
}

namespace {

// The chart with its caption above and the legend of the curves shown below, on the chart's
// background: a picture that still says what it shows once it is in a report.
QImage ChartPicture(const TTimePlot& Plot, const QPixmap& Chart, const TChartLabels& Labels) {
    // Laid out in the chart's own pixels, drawn at the screen's scale as the chart was.
    const qreal dpr = Chart.devicePixelRatio();
    // The layout uses the chart's logical pixels, and the image is made dpr times larger so it
    // stays as sharp as the screen.
    const QSize chartSize = Chart.deviceIndependentSize().toSize();
    const int w = chartSize.width(), pad = 6, swatch = 18;
    QFont captionFont = Plot.font();
    captionFont.setPixelSize(14);
    captionFont.setBold(true);
    QFont legendFont = Plot.font();
    legendFont.setPixelSize(12);
    const QFontMetrics cm(captionFont), lm(legendFont);
    const QString caption = Labels.Caption.trimmed();
    // Without a caption, the caption band takes no height.
    const int captionH = caption.isEmpty() ? 0 : cm.height() + 2 * pad;

    // The legend's entries flow from left to right and on to the next line.
    struct Entry {
        QRect Box;
        QString Name;
        QColor Color;
    };
    std::vector<Entry> entries;
    int x = pad, y = 0;
    const int lineH = std::max(lm.height(), 4) + 4;
    for (int i = 0; i < Plot.CurveCount(); ++i) {
        if (!Plot.CurveVisible(i)) continue;
        const QString name = Labels.Columns.value(i, QStringLiteral("Messkurve%1").arg(i + 1));
        // An entry's width is the swatch, a gap, the name and padding, capped at the line width.
        // For example, 18 + 4 + 60 + 12 = 94.
        const int entryW = std::min(w - 2 * pad, swatch + 4 + lm.horizontalAdvance(name) + 2 * pad);
        // Only an entry that is not first on its line wraps, so even an entry as wide as the line
        // gets a line of its own.
        if (x > pad && x + entryW > w - pad) {
            x = pad;
            y += lineH;
        }
        entries.push_back({QRect(x, y, entryW, lineH), name, ColorFromBGR(Plot.CurveColor(i))});
        x += entryW;
    }
    // y is the top of the last legend line, so the legend's height adds one line and a bottom pad.
    const int legendH = entries.empty() ? 0 : y + lineH + pad;

    QImage picture(QSize(w, captionH + chartSize.height() + legendH) * dpr, QImage::Format_RGB32);
    picture.setDevicePixelRatio(dpr);
    picture.fill(ColorFromBGR(Plot.BackgroundColor()));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (captionH > 0) {
        p.setFont(captionFont);
        p.setPen(Qt::black);
        p.drawText(QRect(pad, 0, w - 2 * pad, captionH), Qt::AlignLeft | Qt::AlignVCenter,
                   cm.elidedText(caption, Qt::ElideRight, w - 2 * pad));
    }
    p.drawPixmap(0, captionH, Chart);
    p.setFont(legendFont);
    const int top = captionH + chartSize.height();
    for (const Entry& e : entries) {
        // The entry boxes were laid out from 0, so they are moved down below the caption and the
        // chart here.
        const QRect b = e.Box.translated(0, top);
        const int mid = b.center().y();
        p.setPen(QPen(e.Color, 3));
        p.drawLine(b.left(), mid, b.left() + swatch, mid);
        p.setPen(Qt::black);
        const QRect text(b.left() + swatch + 4, b.top(), b.width() - swatch - 4, b.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   lm.elidedText(e.Name, Qt::ElideRight, text.width()));
    }
    p.end();
    return picture;
}

} // namespace

QString SaveChartImage(TTimePlot& Plot, const QString& Path, const TChartLabels& Labels) {
    // The PNG is made in memory first, so a chart that cannot be drawn never creates or replaces a
    // file.
    const QPixmap chart = Plot.grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // isNull is checked first, so ChartPicture is never called with an empty pixmap.
    if (chart.isNull() || !ChartPicture(Plot, chart, Labels).save(&buffer, "PNG"))
        return QStringLiteral("Das Bild %1 kann nicht gespeichert werden: das Diagramm lässt "
                              "sich nicht abbilden.")
            .arg(Quoted(QFileInfo(Path).absoluteFilePath()));
    TExportFile file;
    // Open, Write and Commit run in order and stop at the first failure, which has already
    // discarded the temporary file. An existing file is replaced only by a complete PNG.
    if (!file.Open(Path) || !file.Write(png.constData(), std::size_t(png.size())) || !file.Commit())
        return file.Problem();
    return {};
}
