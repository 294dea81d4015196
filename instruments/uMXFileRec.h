#pragma once
// The file recorder: writes every value of its input formula to a text file, one line per value,
// optionally with a running number and a time stamp. Values are buffered on the decoding thread
// and written on the main thread at each refresh. Visible only on the edit page.

#include "instruments/uMXControls.h"
#include "instruments/uSampleBank.h"

#include <QFile>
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
    static constexpr int MaxFileNameLength = 255;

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

    // The file StreamStart opens for a file name (ProjectDir in front of a name without a
    // directory part).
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

    bool IsFileOpen() const { return RecFile.isOpen(); }
    QString OpenFileName() const { return RecFile.fileName(); }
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

    QString FileName = QStringLiteral("record.dat");
    bool ShowSource = true;
    bool ShowDenom = true;
    QFile RecFile;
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
