#pragma once
// The file recorder: writes every value of its input formula to a text file, one line per value,
// optionally with a running number and a time stamp. The instrument holds the properties and
// tells the user about failures; the values and the file are its TRecordFeed's, which buffers
// on the decoding thread and writes on its own writer thread, handed over at each refresh.
// Visible only on the edit page.

#include "instruments/model/uRecordFeed.h"
#include "instruments/parts/uMXControls.h"

#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class TMXShape;

class TMXFileRec : public TMXElement {
    Q_OBJECT
public:
    static constexpr int Kind = 10;

    explicit TMXFileRec(QWidget* Owner = InstrumentParent());
    ~TMXFileRec() override;

    // Decoding thread: stores the value and hands it to the feed.
    void SetValue(double V) override;
    // Main thread: hands the buffered values to the writer.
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
    bool GetOrdinal() const { return Feed.Ordinal; }
    void SetOrdinal(bool V) { Feed.Ordinal = V; }
    bool GetTimestamp() const { return Feed.Timestamp; }
    void SetTimestamp(bool V) { Feed.Timestamp = V; }
    bool GetCsvFile() const { return Feed.Csv; }
    void SetCsvFile(bool V) { Feed.Csv = V; }

    bool IsFileOpen() const { return Feed.IsOpen(); }
    // Connected (between StreamStart and StreamStop), whether or not a file is open.
    bool IsRecording() const { return Feed.IsRunning(); }
    // The file it records to: while connected the one it tried to open, else the one the next
    // connect opens.
    QString RecordPath() const;
    // The file opened last, also after it was closed.
    QString OpenFileName() const { return Feed.FileName(); }
    // Why the recorder does not record (the file could not be opened or written); empty while
    // all is well. The instrument shows it until the next connect or another file name.
    QString GetProblem() const { return Feed.Problem(); }
    std::int64_t GetLineNumber() const { return Feed.LineNumber(); }
    bool GetFileStarted() const { return Feed.Started(); }

    TMXShape* FrameShape = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* FileLabel = nullptr;

protected:
    void LayoutParts() override;

private:
    void UpdateRecorderCaption();
    void CloseFile();
    // Opens the file and begins or continues the recording (KeepWaiting: see TRecordFeed).
    void StartRecording(bool KeepWaiting);
    // "Der Rekorder "Name"" for messages.
    QString Who() const;
    // Stops recording, shows why on the instrument and tells the user once.
    void Fail(const QString& Text, bool Stopped = false);
    // Shows the feed's problem (or that there is none) on the edit page.
    void ShowProblem();
    // Another recorder that has Path open.
    TMXFileRec* RecorderWriting(const QString& Path) const;

    QString FileName = QStringLiteral("record.dat");
    bool ShowSource = true;
    bool ShowDenom = true;
    TRecordFeed Feed;
};
