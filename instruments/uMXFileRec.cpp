#include "instruments/uMXFileRec.h"

#include "core/uConvert.h"
#include "core/uTerminal.h"
#include "instruments/model/uCompareTimer.h"
#include "instruments/parts/uDrawHelpers.h"
#include "instruments/parts/uMXParts.h"
#include "instruments/properties/uPropertyEditor.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLocale>

#include <charconv>
#include <cmath>

TFLSet* TMXFileRec::Set = nullptr;

namespace {

using T = TMXFileRec;

template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(V)) {
    return FLBind<V, T>(Get, SetFn);
}
template <class V> TFLAccess<V> Bind(V (T::*Get)() const, void (T::*SetFn)(const V&)) {
    return FLBind<V, T>(Get, SetFn);
}

// RealToText with the separator given, without asking the locale for every value: the plain
// decimal forms differ from the shortest general form only in the separator, everything else
// (exponents, zero, infinities) goes through RealToText itself.
void AppendValue(std::string& Out, double V, char Sep) {
    if (std::isfinite(V) && V != 0.0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, V, std::chars_format::general, 15);
        const std::string_view s(buf, std::size_t(r.ptr - buf));
        if (r.ec == std::errc() && s.find('e') == std::string_view::npos) {
            for (char c : s)
                Out += c == '.' ? Sep : c;
            return;
        }
    }
    Out += RealToText(V);
}

void AppendLine(std::string& Out, std::int64_t Number, const TStampedValue& V, bool Ordinal,
                bool Timestamp, bool Csv, char Sep) {
    const char S = Csv ? ';' : ' ';
    if (Ordinal) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, Number);
        Out.append(buf, r.ptr);
        Out += S;
    }
    if (Timestamp) {
        // Seconds with two decimals from whole milliseconds, halves away from zero as the
        // "0.00" pattern rounds; integer arithmetic keeps 2.505 from becoming 2.50.
        const std::int64_t ms = V.Time;
        const std::uint64_t cs = (std::uint64_t(ms < 0 ? -ms : ms) + 5) / 10;
        if (ms < 0 && cs != 0) Out += '-';
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, cs / 100);
        Out.append(buf, r.ptr);
        Out += Sep;
        Out += char('0' + (cs % 100) / 10);
        Out += char('0' + cs % 10);
        Out += S;
    }
    AppendValue(Out, V.Value, Sep);
    if (Csv) Out += ';';
}

// Messages for the user go to the main window, which shows each once, without waiting.
void Tell(const QString& Text) {
    if (Terminal) Terminal->PostMessage(Text);
}

// The locale's short date and long time, as a desktop shows them: a four-digit year and no time
// zone (the locale data Qt carries would give "14.12.24" and "05:36:01 UTC").
QString HeaderDateTime(const QDateTime& Now) {
    const QLocale loc;
    QString date = loc.dateFormat(QLocale::ShortFormat);
    if (!date.contains(QStringLiteral("yyyy")))
        date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    QString time = loc.timeFormat(QLocale::LongFormat);
    time.remove(QLatin1Char('t'));
    return loc.toString(Now.date(), date) + QLatin1Char(' ') +
           loc.toString(Now.time(), time.trimmed());
}

} // namespace

void AppendRecordValue(std::string& Out, double V, char Sep) {
    AppendValue(Out, V, Sep);
}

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

void TMXFileRec::SetValue(double V) {
    TMXElement::SetValue(V);
    Banks.Put({MilliTick() - TimeBase.load(std::memory_order_acquire), V});
}

std::string TMXFileRec::FormatLine(std::int64_t Number, const TStampedValue& V, bool Ordinal,
                                   bool Timestamp, bool Csv) {
    std::string s;
    AppendLine(s, Number, V, Ordinal, Timestamp, Csv, SystemDecimalSeparator());
    return s;
}

void TMXFileRec::ShowValue() {
    const std::vector<TStampedValue>& bank = Banks.Drain();
    if (bank.empty()) return;
    if (!RecFile.IsOpen()) {
        // Nothing is written while no file is open, but the count goes on.
        LineNumber += std::int64_t(bank.size());
        return;
    }
    const char sep = SystemDecimalSeparator();
    std::string out;
    out.reserve(bank.size() * 24);
    for (const TStampedValue& v : bank) {
        ++LineNumber;
        AppendLine(out, LineNumber, v, Ordinal, Timestamp, CsvFile, sep);
        out += "\r\n";
    }
    // Unbuffered: on disk at every tick, so a program that is killed loses at most one refresh.
    if (!RecFile.Write(out.data(), out.size())) Fail(RecFile.Problem(), true);
}

void TMXFileRec::ResetValue() {
    FileStarted = false;
}

QString TMXFileRec::ResolveFileName(const QString& Name, const QString& Dir) {
    const QString name = Name.isEmpty() ? QStringLiteral("record.dat") : Name;
    return QDir::isAbsolutePath(name) ? name : Dir + name;
}

void TMXFileRec::StreamStart() {
    CloseFile();
    // What arrived while no file was open is not part of the recording.
    ShowValue();
    Running = true;
    const QString path = ResolveFileName(FileName, TFileLoad::ProjectDir);
    // Only the file this recording was started in is continued; another name starts anew.
    const bool resume = FileStarted && path == RecordingPath;
    // The time base is set before any port delivers (the engine starts the ports afterwards).
    TimeBase.store(MilliTick() - (resume ? StopTime : 0), std::memory_order_release);
    if (TMXFileRec* other = RecorderWriting(path)) {
        Fail(QStringLiteral("Die Datei \"%1\" wird schon von %2 beschrieben.")
                 .arg(QDir::toNativeSeparators(path), other->Who()));
        return;
    }
    const TRecordFile::TResult r =
        RecFile.Open(path, resume ? TRecordFile::TMode::Continue : TRecordFile::TMode::New,
                     TFileLoad::ProjectFileName);
    if (!r.Ok) {
        Fail(r.Problem);
        return;
    }
    if (!resume) {
        FileStarted = true;
        RecordingPath = path;
        LineNumber = 0;
        StopTime = 0;
    }
    std::string head;
    if (r.Created && CsvFile) head += "sep=;\r\n";
    const QString stamp = QStringLiteral("--- ") + HeaderDateTime(QDateTime::currentDateTime()) +
                          QStringLiteral(" ---");
    head += stamp.toStdString();
    head += "\r\n";
    if (!RecFile.Write(head.data(), head.size())) {
        Fail(RecFile.Problem());
        return;
    }
    if (!Problem.isEmpty()) ShowProblem(QString());
    Reported.clear();
    if (!r.KeptAs.isEmpty())
        Tell(QStringLiteral("%1 beginnt eine neue Aufzeichnung in \"%2\". Die bisherige "
                            "Aufzeichnung wurde aufbewahrt als \"%3\".")
                 .arg(Who(), QDir::toNativeSeparators(path), QDir::toNativeSeparators(r.KeptAs)));
}

void TMXFileRec::StreamStop() {
    ShowValue();
    // Only a started stream has a running time to remember (a refused connect stops without).
    if (Running) StopTime = MilliTick() - TimeBase.load(std::memory_order_acquire);
    Running = false;
    CloseFile();
}

void TMXFileRec::CloseFile() {
    if (RecFile.IsOpen() && !RecFile.Close()) Fail(RecFile.Problem(), true);
}

QString TMXFileRec::Who() const {
    QString name = Denom;
    if (name.isEmpty() && !GetSource().isEmpty()) name = QLatin1Char('=') + GetSource();
    return name.isEmpty() ? QStringLiteral("Ein Rekorder")
                          : QStringLiteral("Der Rekorder \"%1\"").arg(name);
}

void TMXFileRec::Fail(const QString& Text, bool Stopped) {
    RecFile.Close();
    ShowProblem(Text);
    const QString message = Who() +
                            (Stopped ? QStringLiteral(" hat die Aufzeichnung abgebrochen. ")
                                     : QStringLiteral(" zeichnet nicht auf. ")) +
                            Text;
    if (message == Reported) return;
    Reported = message;
    Tell(message);
}

void TMXFileRec::ShowProblem(const QString& Text) {
    Problem = Text;
    // The edit page shows a recorder that does not record in red, the reason as its tip.
    const std::int32_t color = Text.isEmpty() ? 0x00C0C0C0 : 0x00A0A0FF;
    FrameShape->SetBrushColor(color);
    FrameShape->SetPenColor(color);
    setToolTip(Text);
    RefreshEditImage();
}

TMXFileRec* TMXFileRec::RecorderWriting(const QString& Path) const {
    for (TElementInput* e : ElementList.Items) {
        auto* r = dynamic_cast<TMXFileRec*>(e);
        if (r && r != this && r->RecFile.SameFileAs(Path)) return r;
    }
    return nullptr;
}

void TMXFileRec::UpdateNameLabel() {
    UpdateRecorderCaption();
}
void TMXFileRec::SourceChanged() {
    UpdateNameLabel();
}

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

void TMXFileRec::LayoutParts() {
    FrameShape->setGeometry(0, 0, width(), height());
    NameLabel->resize(std::max(0, width() - 3), NameLabel->height());
    FileLabel->resize(std::max(0, width() - 3), FileLabel->height());
}

void TMXFileRec::SetFileName(const QString& V) {
    if (V != FileName && !Problem.isEmpty()) {
        // The problem was the old file's; the new one is tried at the next connect.
        ShowProblem(QString());
        Reported.clear();
    }
    FileName = V;
    FileLabel->setText(V);
    // A long path shows its end.
    const bool tooWide = TextWidthOf(V, FileLabel->font()) > width() - 3;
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
                       "versehen werden. Nach dem Öffnen des Projekts und nach \"Werte "
                       "zurücksetzen\" beginnt eine neue Datei; eine frühere Aufzeichnung wird "
                       "daneben mit Datum und Uhrzeit im Namen aufbewahrt. Ansonsten werden bei "
                       "mehrmaligem Verbinden die Werte jeweils angehängt.\rDie Option "
                       "\"csv-kompatibel\" ermöglicht eine Spaltentrennung beim Öffnen der Datei "
                       "mit Tabellenkalkulationen."));
    EE::Line();
    EE::EndPage();
}

void TMXFileRec::FLInit() {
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
