#include "project/uFileLoader.h"

#include "core/uConvert.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <charconv>

QString TFileLoad::ProjectFileName;
QString TFileLoad::ProjectDir;

namespace {

// The one open file and the reader's position; one file at a time.
struct TFileState {
    QFile File;
    // Writing goes to a temporary file that replaces the target only once all was written.
    QSaveFile Out;
    bool Writing = false;
    bool Reading = false;
    bool WriteOk = true;
    QByteArray Data; // the whole file while reading
    qsizetype Pos = 0;
    std::string Pushed;
    bool HasPushed = false;
};

TFileState& FileState() {
    static TFileState s;
    return s;
}

struct TRegistry {
    std::vector<std::unique_ptr<TFLSet>> Owned;
    std::vector<TFLSet*> Sets;
    // Values created while no set exists; kept so they are freed, never used for files.
    std::vector<std::unique_ptr<TFLEintrag>> Orphans;
};

TRegistry& Registry() {
    static TRegistry r;
    return r;
}

std::string IntToText(int V) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, V);
    return std::string(buf, r.ptr);
}

// File text is UTF-8; files written by older 8-bit tools come through as Latin-1 instead of
// being mangled into replacement characters.
QString DecodeText(std::string_view Bytes) {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString s = dec.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    if (dec.hasError())
        return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    return s;
}

std::string EncodeText(const QString& S) {
    QByteArray b = S.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool IsLineEndTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

} // namespace

std::string_view TrimLineEnd(std::string_view Line) {
    std::size_t n = Line.size();
    while (n > 0 && IsLineEndTrimmed(Line[n - 1]))
        --n;
    return Line.substr(0, n);
}

// ---------------------------------------------------------------------------------------------
// Values

TFLEintrag::TFLEintrag(std::string_view Key) : Key(Key.substr(0, MaxKeyLength)) {}

std::string TFLEintrag::ToText(TSaveable&) const {
    return {};
}
void TFLEintrag::FromText(TSaveable&, std::string_view) const {}
void TFLEintrag::ValueCopy(TSaveable&, TSaveable&) const {}

std::string_view TFLEintrag::ValueText(std::string_view Line) const {
    // After the key and one separator character, whatever that character is.
    if (Line.size() <= Key.size() + 1) return {};
    return Line.substr(Key.size() + 1);
}

void TFLEintrag::AppendToLastSet() {
    std::unique_ptr<TFLEintrag> self(this);
    if (TFLSet* set = TFileLoad::LastSet())
        set->Add(std::move(self));
    else
        Registry().Orphans.push_back(std::move(self));
}

// Integer: written with a sign, read as digits only.
TFLEInteger* TFLEInteger::Create(std::string_view Key, TFLAccess<int> A) {
    auto* v = new TFLEInteger(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEInteger::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    return IntToText(Access.Get(Obj));
}

void TFLEInteger::FromText(TSaveable& Obj, std::string_view Line) const {
    bool ok;
    const int v = DigitsToInt(ValueText(Line), ok);
    if (ok && Access.Set) Access.Set(Obj, v);
}

// Real: system separator on write, "." or "," on read.
TFLEReal* TFLEReal::Create(std::string_view Key, TFLAccess<double> A) {
    auto* v = new TFLEReal(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEReal::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    return RealToText(Access.Get(Obj));
}

void TFLEReal::FromText(TSaveable& Obj, std::string_view Line) const {
    bool ok;
    const double v = TextToReal(ValueText(Line), ok);
    if (ok && Access.Set) Access.Set(Obj, v);
}

TFLEBool* TFLEBool::Create(std::string_view Key, TFLAccess<bool> A) {
    auto* v = new TFLEBool(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEBool::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    return BoolToText(Access.Get(Obj));
}

void TFLEBool::FromText(TSaveable& Obj, std::string_view Line) const {
    bool ok;
    const bool v = TextToBool(ValueText(Line), ok);
    if (ok && Access.Set) Access.Set(Obj, v);
}

TFLEColor* TFLEColor::Create(std::string_view Key, TFLAccess<std::int32_t> A) {
    auto* v = new TFLEColor(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEColor::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    return ColorToText(Access.Get(Obj));
}

void TFLEColor::FromText(TSaveable& Obj, std::string_view Line) const {
    bool ok;
    const int v = TextToInt(ValueText(Line), ok);
    if (ok && Access.Set) Access.Set(Obj, v);
}

// String: between two double quotes. Inner quotes are written as they are; the reader takes
// everything between the first and the last character, so they come back unchanged.
TFLEString* TFLEString::Create(std::string_view Key, TFLAccess<QString> A) {
    auto* v = new TFLEString(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEString::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    const std::string s = EncodeText(Access.Get(Obj));
    std::string r = "\"";
    r += TrimLineEnd(s);
    r += '"';
    return r;
}

void TFLEString::FromText(TSaveable& Obj, std::string_view Line) const {
    const std::string_view t = ValueText(Line);
    if (t.empty() || t.front() != '"' || t.back() != '"') return;
    // A single quote is both the first and the last character: the empty text.
    const std::string_view inner = t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string_view{};
    if (Access.Set) Access.Set(Obj, DecodeText(inner));
}

// Font: name="..." size=N color=$XXXXXXXX [style=words]. The words "strikeout" and "underline"
// stand for the underline and the strike-through flag respectively; existing files rely on it.
TFLEFont* TFLEFont::Create(std::string_view Key, TFLAccess<TFontSpec> A) {
    auto* v = new TFLEFont(Key, std::move(A));
    v->AppendToLastSet();
    return v;
}

std::string TFLEFont::ToText(TSaveable& Obj) const {
    if (!Access.Get) return {};
    const TFontSpec f = Access.Get(Obj);
    std::string r = "name=\"";
    r += EncodeText(f.Name);
    r += "\" size=";
    r += IntToText(f.Size);
    r += " color=";
    r += ColorToText(f.Color);
    std::string style;
    auto add = [&style](const char* w) {
        if (!style.empty()) style += ',';
        style += w;
    };
    if (f.Bold) add("bold");
    if (f.Italic) add("italic");
    if (f.Underline) add("strikeout");
    if (f.StrikeOut) add("underline");
    if (!style.empty()) r += " style=" + style;
    return r;
}

TFontSpec TFLEFont::Parse(std::string_view Text) {
    constexpr auto npos = std::string_view::npos;
    TFontSpec f;
    if (auto p = Text.find("name=\""); p != npos) {
        const auto from = p + 6;
        const auto q = Text.find('"', from);
        if (q != npos && q > from) f.Name = DecodeText(Text.substr(from, q - from));
    }
    if (auto p = Text.find("size="); p != npos) {
        // Only a size that a space closes counts.
        const auto from = p + 5;
        const auto sp = Text.find(' ', from);
        if (sp != npos) {
            bool ok;
            const int v = DigitsToInt(Text.substr(from, sp - from), ok);
            if (ok) f.Size = v;
        }
    }
    // The text from after Tag up to the next space or the end; false if Tag is absent.
    auto field = [Text](std::string_view Tag, std::string_view& Out) {
        const auto p = Text.find(Tag);
        if (p == npos) return false;
        const auto from = p + Tag.size();
        const auto sp = Text.find(' ', from);
        Out = Text.substr(from, sp == npos ? npos : sp - from);
        return true;
    };
    std::string_view part;
    if (field("color=", part)) {
        bool ok;
        const int v = TextToInt(part, ok);
        if (ok) f.Color = v;
    }
    if (field("style=", part)) {
        f.Bold = part.find("bold") != npos;
        f.Italic = part.find("italic") != npos;
        f.Underline = part.find("strikeout") != npos;
        f.StrikeOut = part.find("underline") != npos;
    }
    return f;
}

void TFLEFont::FromText(TSaveable& Obj, std::string_view Line) const {
    // Always applied: parts missing from the text take the default, not the previous value.
    if (Access.Set) Access.Set(Obj, Parse(ValueText(Line)));
}

// Coordinate pair "x=X y=Y"; each number may carry a "-".
TFLEIntXY* TFLEIntXY::Create(std::string_view Key, TFLAccess<int> X, TFLAccess<int> Y) {
    auto* v = new TFLEIntXY(Key, std::move(X), std::move(Y));
    v->AppendToLastSet();
    return v;
}

std::string TFLEIntXY::ToText(TSaveable& Obj) const {
    if (!XAccess.Get || !YAccess.Get) return {};
    const int x = XAccess.Get(Obj);
    const int y = YAccess.Get(Obj);
    return "x=" + IntToText(x) + " y=" + IntToText(y);
}

namespace {
// An optional "-" and at least one digit from Start; End is the first position after them.
bool ScanSignedDigits(std::string_view T, std::size_t Start, std::size_t& End, int& V) {
    std::size_t i = Start;
    if (i < T.size() && T[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < T.size() && T[i] >= '0' && T[i] <= '9')
        ++i;
    if (i == digits) return false;
    End = i;
    bool ok;
    V = TextToInt(T.substr(Start, i - Start), ok);
    return ok;
}
} // namespace

bool TFLEIntXY::Parse(std::string_view Text, int& X, int& Y) {
    if (Text.empty() || Text[0] != 'x') return false;
    std::size_t afterX = 0, afterY = 0;
    int x = 0, y = 0;
    if (!ScanSignedDigits(Text, 2, afterX, x)) return false;
    // X must be closed by some character, and the one after it must be "y".
    if (afterX + 1 >= Text.size() || Text[afterX + 1] != 'y') return false;
    if (!ScanSignedDigits(Text, afterX + 3, afterY, y)) return false;
    X = x;
    Y = y;
    return true;
}

void TFLEIntXY::FromText(TSaveable& Obj, std::string_view Line) const {
    int x, y;
    if (!Parse(ValueText(Line), x, y)) return;
    if (XAccess.Set) XAccess.Set(Obj, x);
    if (YAccess.Set) YAccess.Set(Obj, y);
}

void TFLEIntXY::ValueCopy(TSaveable& Target, TSaveable& Source) const {
    if (!XAccess.Get || !YAccess.Get || !XAccess.Set || !YAccess.Set) return;
    const int x = XAccess.Get(Source);
    const int y = YAccess.Get(Source);
    XAccess.Set(Target, x);
    YAccess.Set(Target, y);
}

// ---------------------------------------------------------------------------------------------
// Sets

TFLSet* TFLSet::Create(std::string_view Name, std::function<TSaveable*()> CreateObject) {
    auto set = std::make_unique<TFLSet>();
    set->Name = std::string(Name.substr(0, MaxNameLength));
    set->CreateObject = std::move(CreateObject);
    TFLSet* p = set.get();
    Registry().Owned.push_back(std::move(set));
    Registry().Sets.push_back(p);
    return p;
}

void TFLSet::ValueCopy(TSaveable& Target, TSaveable& Source) const {
    for (const auto& v : Values)
        v->ValueCopy(Target, Source);
}

const std::vector<TFLSet*>& TFileLoad::Sets() {
    return Registry().Sets;
}

TFLSet* TFileLoad::LastSet() {
    const auto& sets = Registry().Sets;
    return sets.empty() ? nullptr : sets.back();
}

TFLSet* TFileLoad::FindSet(std::string_view HeaderLine) {
    for (TFLSet* s : Registry().Sets)
        if (!s->Name.empty() && HeaderLine.starts_with(s->Name)) return s;
    return nullptr;
}

void TFileLoad::ClearSets() {
    auto& r = Registry();
    r.Sets.clear();
    r.Owned.clear();
    r.Orphans.clear();
}

// ---------------------------------------------------------------------------------------------
// Lines

bool TFileLoad::OpenWrite() {
    Close();
    auto& st = FileState();
    // Only regular files are projects: replacing a device or a pipe by a file is never wanted.
    const QFileInfo target(ProjectFileName);
    if (target.exists() && !target.isFile()) return false;
    st.Out.setFileName(ProjectFileName);
    if (!st.Out.open(QIODevice::WriteOnly)) return false;
    st.Writing = true;
    st.WriteOk = true;
    return true;
}

bool TFileLoad::OpenRead() {
    Close();
    QByteArray data;
    QString reason;
    if (!ReadProjectBytes(ProjectFileName, data, reason)) return false;
    OpenRead(data);
    return true;
}

void TFileLoad::OpenRead(const QByteArray& Data) {
    Close();
    auto& st = FileState();
    st.Data = Data;
    // A byte-order mark left by an editor would hide the first header.
    st.Pos = st.Data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    st.Reading = true;
}

bool TFileLoad::Close() {
    auto& st = FileState();
    bool ok = true;
    if (st.Writing) {
        // A failed write leaves the old file as it was.
        if (st.WriteOk) {
            ok = st.Out.commit();
        } else {
            st.Out.cancelWriting();
            st.Out.commit();
            ok = false;
        }
    } else if (st.File.isOpen()) {
        st.File.close();
    }
    st.Writing = false;
    st.Reading = false;
    st.Data = QByteArray();
    st.Pos = 0;
    st.Pushed.clear();
    st.HasPushed = false;
    return ok;
}

void TFileLoad::WriteLine(std::string_view Line) {
    auto& st = FileState();
    if (!st.Writing) return;
    std::string out(TrimLineEnd(Line));
    // A line break inside a value would split it and could even start a false header.
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    out += "\r\n";
    const auto n = static_cast<qint64>(out.size());
    if (st.Out.write(out.data(), n) != n) st.WriteOk = false;
}

bool TFileLoad::ReadLine(std::string& Line) {
    auto& st = FileState();
    if (st.HasPushed) {
        Line = std::move(st.Pushed);
        st.Pushed.clear();
        st.HasPushed = false;
        return true;
    }
    if (!st.Reading || st.Pos >= st.Data.size()) return false;
    const char* const begin = st.Data.constData();
    const char* const end = begin + st.Data.size();
    const char* p = begin + st.Pos;
    const char* q = p;
    while (q < end && *q != '\n' && *q != '\r')
        ++q;
    Line.assign(p, q);
    // CR LF, LF and a lone CR all end a line.
    if (q < end) q += (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1;
    st.Pos = q - begin;
    return true;
}

void TFileLoad::PushBack(const std::string& Line) {
    auto& st = FileState();
    st.Pushed = Line;
    st.HasPushed = true;
}

void TFileLoad::SaveSet(TSaveable& Object, const TFLSet& Set) {
    WriteLine(Set.Name);
    std::string line;
    for (const auto& v : Set.Values) {
        if (!v->Written(Object)) continue;
        line = v->Key;
        line += ' ';
        line += v->ToText(Object);
        WriteLine(line);
    }
}

TSaveable* TFileLoad::LoadSet(const TFLSet& Set) {
    TSaveable* obj = Set.CreateObject ? Set.CreateObject() : nullptr;
    std::string line;
    while (ReadLine(line)) {
        if (line.empty()) continue;
        if (IsHeader(line)) {
            PushBack(line);
            break;
        }
        if (!obj) continue;
        // Every value whose key begins the line gets it; each decides whether the text fits.
        for (const auto& v : Set.Values)
            if (std::string_view(line).starts_with(v->Key)) v->FromText(*obj, line);
    }
    return obj;
}

QString ExtractPath(const QString& FileName) {
    // Everything up to the last separator, whatever the folder names hold ("v1.2/",
    // "max.muster/"); a backslash separates only where the platform says so.
    const qsizetype sep = QDir::fromNativeSeparators(FileName).lastIndexOf(QLatin1Char('/'));
    return sep < 0 ? QString() : FileName.left(sep + 1);
}
