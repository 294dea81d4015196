#pragma once
// Settings file mechanism: named sets of typed values, one set per saveable class, written as
// lines "key value" under a header line with the set's name. Each value kind holds an accessor
// pair that is bound to the object concerned at the moment of use.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFLSet;

// A font as the settings file knows it. The widget side converts it to and from QFont; a name
// of "default" and a size of 0 stand for the toolkit's default font.
struct TFontSpec {
    QString Name = QStringLiteral("default");
    int Size = 0;
    std::int32_t Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool operator==(const TFontSpec&) const = default;
};

// Anything that is saved as a set: ports and instruments.
class TSaveable {
public:
    virtual ~TSaveable() = default;
    TFLSet* MXFileLoadSet = nullptr;
};

class TFLEintrag {
public:
    static constexpr int MaxKeyLength = 16;
    explicit TFLEintrag(std::string_view Key);
    virtual ~TFLEintrag() = default;

    virtual std::string ToText(TSaveable& Obj) const;
    // Line is the whole value line; the value text starts after the key and one separator.
    virtual void FromText(TSaveable& Obj, std::string_view Line) const;
    virtual void ValueCopy(TSaveable& Target, TSaveable& Source) const;
    // False for a value that SaveSet leaves out for this object (an optional key at its
    // default).
    virtual bool Written(TSaveable& Obj) const {
        (void)Obj;
        return true;
    }

    std::string Key;

protected:
    std::string_view ValueText(std::string_view Line) const;
    void AppendToLastSet();
};

template <class V> struct TFLAccess {
    std::function<V(TSaveable&)> Get;
    std::function<void(TSaveable&, V)> Set;
};

// Binds a getter and a setter of class T (member functions or callables taking T&).
template <class V, class T, class G, class S> TFLAccess<V> FLBind(G g, S s) {
    return {[g](TSaveable& o) -> V { return std::invoke(g, static_cast<T&>(o)); },
            [s](TSaveable& o, V v) { std::invoke(s, static_cast<T&>(o), v); }};
}

template <class V> class TFLETyped : public TFLEintrag {
public:
    TFLETyped(std::string_view Key, TFLAccess<V> A) : TFLEintrag(Key), Access(std::move(A)) {}
    void ValueCopy(TSaveable& Target, TSaveable& Source) const override {
        Access.Set(Target, Access.Get(Source));
    }
    TFLAccess<V> Access;
};

class TFLEInteger : public TFLETyped<int> {
public:
    using TFLETyped::TFLETyped;
    static TFLEInteger* Create(std::string_view Key, TFLAccess<int> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
};

class TFLEReal : public TFLETyped<double> {
public:
    using TFLETyped::TFLETyped;
    static TFLEReal* Create(std::string_view Key, TFLAccess<double> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
};

class TFLEBool : public TFLETyped<bool> {
public:
    using TFLETyped::TFLETyped;
    static TFLEBool* Create(std::string_view Key, TFLAccess<bool> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
};

class TFLEColor : public TFLETyped<std::int32_t> {
public:
    using TFLETyped::TFLETyped;
    static TFLEColor* Create(std::string_view Key, TFLAccess<std::int32_t> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
};

class TFLEString : public TFLETyped<QString> {
public:
    using TFLETyped::TFLETyped;
    static TFLEString* Create(std::string_view Key, TFLAccess<QString> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
};

class TFLEFont : public TFLETyped<TFontSpec> {
public:
    using TFLETyped::TFLETyped;
    static TFLEFont* Create(std::string_view Key, TFLAccess<TFontSpec> A);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
    static TFontSpec Parse(std::string_view Text);
};

class TFLEIntXY : public TFLEintrag {
public:
    TFLEIntXY(std::string_view Key, TFLAccess<int> X, TFLAccess<int> Y)
        : TFLEintrag(Key), XAccess(std::move(X)), YAccess(std::move(Y)) {}
    static TFLEIntXY* Create(std::string_view Key, TFLAccess<int> X, TFLAccess<int> Y);
    std::string ToText(TSaveable& Obj) const override;
    void FromText(TSaveable& Obj, std::string_view Line) const override;
    void ValueCopy(TSaveable& Target, TSaveable& Source) const override;
    // Parses "x=<int> y=<int>" (each number may carry a "-"); false if either part is missing.
    static bool Parse(std::string_view Text, int& X, int& Y);
    TFLAccess<int> XAccess, YAccess;
};

class TFLSet {
public:
    static constexpr int MaxNameLength = 16;
    // Appends a new set to Sets and makes it the last set, which Create of the kinds add to.
    static TFLSet* Create(std::string_view Name, std::function<TSaveable*()> CreateObject);

    void ValueCopy(TSaveable& Target, TSaveable& Source) const;
    void Add(std::unique_ptr<TFLEintrag> Value) { Values.push_back(std::move(Value)); }

    std::string Name;
    std::vector<std::unique_ptr<TFLEintrag>> Values;
    std::function<TSaveable*()> CreateObject;
};

// Line and set level on unit-level state: one file at a time.
class TFileLoad {
public:
    static QString ProjectFileName;
    static QString ProjectDir;

    static const std::vector<TFLSet*>& Sets();
    static TFLSet* LastSet();
    // The first set, in registration order, whose Name the header line begins with.
    static TFLSet* FindSet(std::string_view HeaderLine);
    // Forgets every registered set (tests register their own).
    static void ClearSets();

    // Both open ProjectFileName and close a file that is still open first.
    static bool OpenWrite();
    // Reads the whole file into memory (ReadProjectBytes); a leading UTF-8 byte-order mark is
    // skipped.
    static bool OpenRead();
    // Reading from bytes already in memory (a file that ReadProjectBytes has read).
    static void OpenRead(const QByteArray& Data);

    // The most a project file can be: anything larger, or with a longer line, is no project.
    static constexpr qint64 MaxProjectBytes = qint64(64) << 20;
    static constexpr qsizetype MaxLineBytes = qsizetype(1) << 20;
    // Reads FileName whole if it can be a project: a regular file (no folder, device or pipe)
    // of at most MaxProjectBytes whose lines are at most MaxLineBytes long. Otherwise false,
    // and Reason says why, in German for the user. Nothing else is touched.
    static bool ReadProjectBytes(const QString& FileName, QByteArray& Data, QString& Reason);
    // After writing: false if any line or the final flush failed (disk full, device gone).
    static bool Close();
    // Trailing characters of code 32 or below are removed; CR and LF inside become blanks,
    // so one call is always exactly one line. Written with CR LF.
    static void WriteLine(std::string_view Line);
    // CR LF, LF and a lone CR end a line. False at the end of the file.
    static bool ReadLine(std::string& Line);
    static void PushBack(const std::string& Line);

    // A header line is recognised by its first character: "M" of the common "MX" prefix.
    static bool IsHeader(std::string_view Line) { return !Line.empty() && Line[0] == 'M'; }

    static void SaveSet(TSaveable& Object, const TFLSet& Set);
    static TSaveable* LoadSet(const TFLSet& Set);
};

// The folder of a file name with its trailing separator ("/home/max.muster/messung/" for
// "/home/max.muster/messung/anlage.mdrx"), or empty for a bare name, which lies in the current
// folder.
QString ExtractPath(const QString& FileName);

// Trailing characters of code 32 or below removed.
std::string_view TrimLineEnd(std::string_view Line);
