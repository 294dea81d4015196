/*
 * Implements the file recorder instrument. The decoding thread passes each value through SetValue
 * into the TRecordFeed, and the main thread hands the buffered values on at each ShowValue.
 * StreamStart opens the file that FileName names, resolved against the project folder. StreamStop
 * drains, stops and closes, and ResetValue restarts the recording in place while connected.
 * Failures go through Fail, which stores the problem in the feed, recolours the frame and tooltip
 * through ShowProblem, and posts a message when the feed says to. StartRecording checks every
 * other recorder in ElementList so that no two write the same path.
 */
#include "instruments/uMXFileRec.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QDir>
#include <QLabel>

// Assigned by FLInit and copied into MXFileLoadSet by the constructor, so a recorder made before
// FLInit has run carries a null set.
TFLSet* TMXFileRec::Set = nullptr;

namespace {

using T = TMXFileRec;

template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(V)) {
    return FLBind<V, T>(Get, SetFn);
}
template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(const V&)) {
    return FLBind<V, T>(Get, SetFn);
}

// Messages for the user go to the main window, which shows each once, without waiting.
void Tell(const QString& Text) {
    // With no terminal the message is dropped.
    if (Terminal) Terminal->PostMessage(Text);
}

} // namespace

TMXFileRec::TMXFileRec(QWidget* Owner) : TMXElement(Owner) {
    ElementType = Kind;
    InputKind = ikFormula;
    MXFileLoadSet = Set;
    resize(100, 40);

    FrameShape = new TMXShape(this);
    FrameShape->SetBrushColor(0x00C0C0C0);
    FrameShape->SetPenColor(0x00C0C0C0);
    FrameShape->SetPenWidth(1);

    NameLabel = new QLabel(this);
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    NameLabel->setGeometry(3, 0, width() - 3, 20);
    FileLabel = new QLabel(this);
    FileLabel->setTextFormat(Qt::PlainText);
    FileLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FileLabel->setGeometry(3, 20, width() - 3, 20);
    LayoutParts();

    MakeEditImage();
    // Runs only after FileLabel exists, because it sets the label's text and measures the name
    // against the label's font.
    SetFileName(QStringLiteral("record.dat"));
    Denom = QStringLiteral("Rekorder");
    UpdateNameLabel();
    NotifyEdit();
    Streaming = true;
    Refreshed = true;
    EditOnly = true;
    if (parentWidget()) show();
}

TMXFileRec::~TMXFileRec() {
    // Instruments are deleted only while disconnected; a file still open is closed all the same.
    CloseFile();
}

TMXFileRec* TMXFileRec::CreateObject() {
    return new TMXFileRec(InstrumentParent());
}

TMXFileRec* TMXFileRec::AddNew() {
    return AddNewInstrument<TMXFileRec>();
}

TElementInput* TMXFileRec::Clone() {
    return CloneThroughSet();
}

// The only code of this unit that runs off the main thread (on the decoding thread, under the
// decoder lock): it hands the value on to the feed, which is built for that.
void TMXFileRec::SetValue(double V) {
    TMXElement::SetValue(V);
    Feed.Put(V);
}

std::string TMXFileRec::FormatLine(std::int64_t Number, const TStampedValue& V, bool Ordinal,
                                   bool Timestamp, bool Csv) {
    std::string s;
    // The decimal separator is taken from the system at each call and passed to AppendLine.
    TRecordFeed::AppendLine(s, Number, V, Ordinal, Timestamp, Csv, SystemDecimalSeparator());
    return s;
}

void TMXFileRec::ShowValue() {
    // Drain hands the buffered values to the writer. A false result means the file could not be
    // written, and the failure is reported as an aborted recording.
    if (!Feed.Drain()) Fail(Feed.FileProblem(), true);
}

void TMXFileRec::ResetValue() {
    // The feed is reset in either case; while disconnected nothing else happens.
    Feed.Reset();
    if (!Feed.IsRunning()) return;
    // Connected: the recording so far ends here with what has arrived, and a new one begins in
    // the same file, the earlier one kept as at a connect.
    ShowValue();
    CloseFile();
    // KeepWaiting is true here and false in StreamStart; TRecordFeed defines the difference.
    StartRecording(true);
}

// Examples with Dir "/p/": an empty name gives "/p/record.dat", "data.txt" gives "/p/data.txt",
// and "/tmp/x.dat" stays as it is. Dir is prefixed as it stands, so it must end with a separator.
QString TMXFileRec::ResolveFileName(const QString& Name, const QString& Dir) {
    const QString name = Name.isEmpty() ? QStringLiteral("record.dat") : Name;
    return QDir::isAbsolutePath(name) ? name : Dir + name;
}

void TMXFileRec::StreamStart() {
    // Any file still open is closed first, so each connect opens the file afresh.
    CloseFile();
    StartRecording(false);
}

QString TMXFileRec::RecordPath() const {
    return Feed.IsRunning() ? Feed.Target() : ResolveFileName(FileName, TFileLoad::ProjectDir);
}

void TMXFileRec::StartRecording(bool KeepWaiting) {
    const QString path = ResolveFileName(FileName, TFileLoad::ProjectDir);
    // Begin comes before the checks, so the feed has its target even when the start fails below.
    Feed.Begin(path, KeepWaiting);
    // If another recorder already writes this path, this one fails without opening the file.
    if (TMXFileRec* other = RecorderWriting(path)) {
        Fail(QStringLiteral("Die Datei %1 wird schon von %2 beschrieben.")
                 .arg(TRecordFile::Quoted(path), other->Who()));
        return;
    }
    const TRecordFile::TResult r = Feed.Open(TFileLoad::ProjectFileName);
    if (!r.Ok) {
        Fail(r.Problem);
        return;
    }
    // A problem left from an earlier attempt is cleared only after a successful open. ShowProblem
    // then runs so the frame and tooltip return to normal.
    const bool hadProblem = !Feed.Problem().isEmpty();
    Feed.ClearProblem();
    if (hadProblem) ShowProblem();
    // A non-empty KeptAs means Open set the earlier recording aside under that name, and the user
    // is told where it went.
    if (!r.KeptAs.isEmpty())
        Tell(QStringLiteral("%1 beginnt eine neue Aufzeichnung in %2. Die bisherige "
                            "Aufzeichnung wurde aufbewahrt als %3.")
                 .arg(Who(), TRecordFile::Quoted(path), TRecordFile::Quoted(r.KeptAs)));
}

void TMXFileRec::StreamStop() {
    // Buffered values are handed on before the feed stops, so the last values reach the file.
    ShowValue();
    Feed.Stop();
    CloseFile();
}

void TMXFileRec::CloseFile() {
    // Only an open file is closed. A failed close is reported as an aborted recording.
    if (Feed.IsOpen() && !Feed.Close()) Fail(Feed.FileProblem(), true);
}

QString TMXFileRec::Who() const {
    QString name = Denom;
    // Without a name it falls back to "=" plus the source: source "#5" gives "Der Dateischreiber
    // „=#5“".
    if (name.isEmpty() && !GetSource().isEmpty()) name = QLatin1Char('=') + GetSource();
    return name.isEmpty() ? QStringLiteral("Ein Dateischreiber")
                          : QStringLiteral("Der Dateischreiber „%1“").arg(name);
}

void TMXFileRec::Fail(const QString& Text, bool Stopped) {
    // Stopped picks the wording: a recording that was aborted, or one that never began.
    const QString message = Who() +
                            (Stopped ? QStringLiteral(" hat die Aufzeichnung abgebrochen. ")
                                     : QStringLiteral(" zeichnet nicht auf. ")) +
                            Text;
    // Feed.Fail returns whether the user is to be told. The instrument shows the problem in every
    // case.
    const bool tell = Feed.Fail(Text, message);
    ShowProblem();
    if (tell) Tell(message);
}

void TMXFileRec::ShowProblem() {
    const QString text = Feed.Problem();
    // The edit page shows a recorder that does not record in red, the reason as its tip.
    const std::int32_t color = text.isEmpty() ? 0x00C0C0C0 : 0x00A0A0FF;
    FrameShape->SetBrushColor(color);
    FrameShape->SetPenColor(color);
    setToolTip(text);
    // On the edit page the image lies over the instrument and is what the mouse points at.
    if (EditImage) EditImage->setToolTip(text);
    RefreshEditImage();
}

TMXFileRec* TMXFileRec::RecorderWriting(const QString& Path) const {
    // A linear pass over every element. dynamic_cast skips anything that is not a recorder, and
    // the path comparison is the feed's SameFileAs.
    for (TElementInput* e : ElementList.Items) {
        auto* r = dynamic_cast<TMXFileRec*>(e);
        if (r && r != this && r->Feed.SameFileAs(Path)) return r;
    }
    return nullptr;
}

void TMXFileRec::UpdateNameLabel() {
    UpdateRecorderCaption();
}
void TMXFileRec::SourceChanged() {
    UpdateNameLabel();
}

// Unlike the button, empty parts drop out: Denom "Rek" with source "#3" gives "Rek=#3", and an
// empty Denom gives only "=#3".
void TMXFileRec::UpdateRecorderCaption() {
    const QString src = GetSource();
    const bool withSource = ShowSource && !src.isEmpty();
    QString text;
    if (ShowDenom && !Denom.isEmpty())
        text = withSource ? Denom + QLatin1Char('=') + src : Denom;
    else if (withSource)
        text = QLatin1Char('=') + src;
    NameLabel->setText(text);
}

// Only the widths follow the instrument. The labels keep their heights, tops and 3-pixel left
// margin.
void TMXFileRec::LayoutParts() {
    FrameShape->setGeometry(0, 0, width(), height());
    NameLabel->resize(std::max(0, width() - 3), NameLabel->height());
    FileLabel->resize(std::max(0, width() - 3), FileLabel->height());
}

void TMXFileRec::SetFileName(const QString& V) {
    if (V != FileName && !Feed.Problem().isEmpty()) {
        // The problem was the old file's; the new one is tried at the next connect.
        Feed.ClearProblem();
        ShowProblem();
    }
    FileName = V;
    FileLabel->setText(V);
    // A long path shows its end.
    const bool tooWide = TextWidthOf(V, FileLabel->font()) > width() - 3;
    // The alignment is chosen only when the name is set, so a later resize leaves it as it was.
    FileLabel->setAlignment((tooWide ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    NotifyEdit();
}

void TMXFileRec::SetShowDenom(bool V) {
    ShowDenom = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXFileRec::SetShowSource(bool V) {
    ShowSource = V;
    UpdateNameLabel();
    NotifyEdit();
}

void TMXFileRec::EEInit() {
    EE::NewPage(Kind);
    EE::Title(QStringLiteral("Dateirekorder"));
    EE::Line();
    EE::TextWithShow(QStringLiteral("Name"), QStringLiteral("Zeigen"), MXCommon::Denom(),
                     Bind(&T::GetShowDenom, &T::SetShowDenom));
    EE::InputWithShow(QStringLiteral("Eingang"), QStringLiteral("Zeigen"), MXCommon::Source(),
                      Bind(&T::GetShowSource, &T::SetShowSource));
    EE::Line();
    EE::PositionAndSize();
    EE::Line();
    EE::FileName(QStringLiteral("Dateiname"), Bind(&T::GetFileName, &T::SetFileName));
    EE::Line();
    EE::CheckBox(QStringLiteral("Nummerierung"), QStringLiteral("Aufzeichnen"),
                 Bind(&T::GetOrdinal, &T::SetOrdinal));
    EE::CheckBox(QStringLiteral("Zeitstempel"), QStringLiteral("Aufzeichnen"),
                 Bind(&T::GetTimestamp, &T::SetTimestamp));
    EE::Line();
    EE::CheckBox(QStringLiteral("Dateiformat"), QStringLiteral("csv-kompatibel"),
                 Bind(&T::GetCsvFile, &T::SetCsvFile));
    EE::Line();
    EE::Description(
        220,
        QStringLiteral("Schreibt eingehende numerische Werte in Datei. Optional können die Werte "
                       "durchnummeriert werden und/oder mit einem Zeitstempel (in Sekunden) "
                       "versehen werden. Nach dem Öffnen des Projekts und nach „Werte löschen“, "
                       "auch während verbunden ist, beginnt eine neue Aufzeichnung; eine frühere "
                       "Aufzeichnung wird daneben mit Datum und Uhrzeit im Namen aufbewahrt. "
                       "Ansonsten werden bei mehrmaligem Verbinden die Werte jeweils angehängt."
                       "\rDie Option „csv-kompatibel“ ermöglicht eine Spaltentrennung beim Öffnen "
                       "der Datei mit Tabellenkalkulationen."));
    EE::Line();
    EE::EndPage();
}

void TMXFileRec::FLInit() {
    // The ordinal, timestamp and csv settings write the feed's fields through the inline setters,
    // which do not call NotifyEdit.
    Set = TFLSet::Create("MXFILEREC", [] { return CreateObject(); });
    TFLEString::Create("denom", MXCommon::Denom());
    TFLEString::Create("source", MXCommon::Source());
    TFLEBool::Create("showDenom", Bind(&T::GetShowDenom, &T::SetShowDenom));
    TFLEBool::Create("showSource", Bind(&T::GetShowSource, &T::SetShowSource));
    TFLEIntXY::Create("position", MXCommon::Left(), MXCommon::Top());
    TFLEIntXY::Create("size", MXCommon::Width(), MXCommon::Height());
    TFLEString::Create("file", Bind(&T::GetFileName, &T::SetFileName));
    TFLEBool::Create("ordinal", Bind(&T::GetOrdinal, &T::SetOrdinal));
    TFLEBool::Create("timestamp", Bind(&T::GetTimestamp, &T::SetTimestamp));
    TFLEBool::Create("csvfile", Bind(&T::GetCsvFile, &T::SetCsvFile));
}
