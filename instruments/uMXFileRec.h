#pragma once
// The file recorder: writes every value of its input formula to a text file, one line per value,
// optionally with a running number and a time stamp. Values are buffered on the decoding thread
// and written on the main thread at each refresh. Visible only on the edit page.

#include "instruments/parts/uMXControls.h"
#include "instruments/model/uRecordFile.h"
#include "instruments/model/uSampleBank.h"

#include <QString>

#include <atomic>
#include <cstdint>

class QLabel;
class TMXShape;

struct TStampedValue {
    std::int64_t Time; // ms of running time when the value arrived
    double Value;
};

class TMXFileRec : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 10;

    explicit TMXFileRec(QWidget* Owner = InstrumentParent());
    ~TMXFileRec() override;

    // Decoding thread: stores the value and buffers it with its arrival time.
    void SetValue(double V) override;
    // Main thread: writes the buffered values.
    void ShowValue() override;
    void ResetValue() override;
    void StreamStart() override;
    void StreamStop() override;
    void UpdateNameLabel() override;
    void SourceChanged() override;
    TElementInput* Clone() override;

    static TMXFileRec* CreateObject();
    static void EEInit();
    static void FLInit();
    static TFLSet* Set;
    // The edit page's "+ Dateischreiber".
    static TMXFileRec* AddNew();

    // The file StreamStart opens for a file name: an absolute name as it stands, a relative one
    // (or "record.dat" for none) in the project's folder.
    static QString ResolveFileName(const QString& FileName, const QString& ProjectDir);
    // One line of the file, without its line end.
    static std::string FormatLine(std::int64_t Number, const TStampedValue& V, bool Ordinal,
                                  bool Timestamp, bool Csv);

    QString GetFileName() const { return FileName; }
    void SetFileName(const QString& V);
    bool GetShowDenom() const { return ShowDenom; }
    void SetShowDenom(bool V);
    bool GetShowSource() const { return ShowSource; }
    void SetShowSource(bool V);
    bool GetOrdinal() const { return Ordinal; }
    void SetOrdinal(bool V) { Ordinal = V; }
    bool GetTimestamp() const { return Timestamp; }
    void SetTimestamp(bool V) { Timestamp = V; }
    bool GetCsvFile() const { return CsvFile; }
    void SetCsvFile(bool V) { CsvFile = V; }

    bool IsFileOpen() const { return RecFile.IsOpen(); }
    // The file opened last, also after it was closed.
    QString OpenFileName() const { return RecFile.FileName(); }
    // Why the recorder does not record (the file could not be opened or written); empty while
    // all is well. The instrument shows it until the next connect or another file name.
    QString GetProblem() const { return Problem; }
    std::int64_t GetLineNumber() const { return LineNumber; }
    bool GetFileStarted() const { return FileStarted; }

    TMXShape* FrameShape = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* FileLabel = nullptr;

protected:
    void LayoutParts() override;

private:
    void UpdateRecorderCaption();
    void CloseFile();
    // "Der Rekorder "Name"" for messages.
    QString Who() const;
    // Stops recording, shows why on the instrument and tells the user once.
    void Fail(const QString& Text, bool Stopped = false);
    void ShowProblem(const QString& Text);
    // Another recorder that has Path open.
    TMXFileRec* RecorderWriting(const QString& Path) const;

    QString FileName = QStringLiteral("record.dat");
    bool ShowSource = true;
    bool ShowDenom = true;
    TRecordFile RecFile;
    // The file the current recording was started in: only it is continued.
    QString RecordingPath;
    // Between StreamStart and StreamStop.
    bool Running = false;
    QString Problem;
    // The last message told to the user; the same is not told again.
    QString Reported;
    // Every value between two refreshes is kept (no bank limit): the file's only job is to
    // hold them all.
    TSampleBanks<TStampedValue> Banks{0};
    bool FileStarted = false;
    std::int64_t LineNumber = 0;
    std::int64_t StopTime = 0;
    std::atomic<std::int64_t> TimeBase{0};
    bool CsvFile = false;
    bool Ordinal = true;
    bool Timestamp = false;
};

// A value as the recorder writes it (RealToText's form) with the decimal separator Sep, appended
// to Out. The chart export writes its numbers the same way.
void AppendRecordValue(std::string& Out, double V, char Sep);
