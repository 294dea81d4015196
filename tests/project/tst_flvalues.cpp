// Value kinds of the settings file: how each kind writes its text and which texts it takes back.

#include "support/SettingsTestObject.h"

#include <QLocale>
#include <QTest>

#include <climits>

namespace {

// Wraps the array's bytes with their explicit size, so embedded zero bytes and any bytes after
// them stay in the view; the view is valid only while B lives.
std::string_view View(const QByteArray& B) {
    return std::string_view(B.constData(), static_cast<std::size_t>(B.size()));
}

// Copies by explicit length, so lines holding zero bytes or bytes that are not UTF-8 compare byte
// for byte with the expected QByteArray.
QByteArray Bytes(const std::string& S) {
    return QByteArray(S.data(), static_cast<qsizetype>(S.size()));
}

// Switches Qt's default locale between C (dot as decimal separator) and German (comma); init and
// cleanup both reset it to C, so a failing German row cannot carry its locale into the next test.
void UseLocale(bool German) {
    QLocale::setDefault(German ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
}

// Reduces the four style flags to letters in the fixed order B, I, U, S, so a font row can state
// its expected style as one short string such as "BU" for bold plus underline.
QString StyleLetters(const TFontSpec& F) {
    QString s;
    if (F.Bold) s += 'B';
    if (F.Italic) s += 'I';
    if (F.Underline) s += 'U';
    if (F.StrikeOut) s += 'S';
    return s;
}

} // namespace

// Each test function gets a fresh set from init, then feeds single lines through that set's values
// and checks the object's fields and how many setter calls were made.
class TestFLValues : public QObject {
    Q_OBJECT

    TFLSet* Set = nullptr;

    // Offers Line to the value named by its first word, on a fresh object.
    std::unique_ptr<TTestObj> Read(const QByteArray& Line) {
        // Each read starts from a new object, so any field no setter touched still holds its
        // initial value; the tests use this to tell a refused line from an applied one.
        auto obj = std::make_unique<TTestObj>();
        const std::string_view line = View(Line);
        // The key ends at the first blank; for a line with no blank, find returns npos and substr
        // keeps the whole line, so the "key alone" rows still find their value.
        const std::string key(line.substr(0, line.find(' ')));
        TFLEintrag* v = FindValue(*Set, key);
        // Aborts the whole run instead of failing one row, because a row that names an
        // unregistered key is a broken table, not a parse result.
        if (!v) qFatal("no value for key %s", key.c_str());
        // The value receives the full line, key included, and finds for itself where its text
        // starts.
        v->FromText(*obj, line);
        return obj;
    }

    std::string Write(TTestObj& Obj, std::string_view Key) {
        // Rebuilds a line in file form (key, one blank, then the value's text), so the result can
        // be compared with a file line or handed back to Read.
        return std::string(Key) + " " + FindValue(*Set, Key)->ToText(Obj);
    }

private slots:
    void init() {
        // Clearing first keeps sets made by earlier functions, such as the extra set in
        // registrationKeepsOrderAndCutsNames, out of this function's lookups.
        TFileLoad::ClearSets();
        Set = RegisterTestSet();
        UseLocale(false);
    }
    void cleanup() { UseLocale(false); }

    void registrationKeepsOrderAndCutsNames() {
        // RegisterTestSet leaves exactly one set and makes it the last one, which is where values
        // created afterwards attach.
        QCOMPARE(TFileLoad::Sets().size(), std::size_t(1));
        QCOMPARE(TFileLoad::LastSet(), Set);
        QStringList keys;
        for (const auto& v : Set->Values)
            keys << QString::fromStdString(v->Key);
        // Values keep their registration order; the position value appears here once, although
        // reading and copying it call two setters, left and top.
        QCOMPARE(keys,
                 QStringList({"decimal", "thickness", "active", "frameColor", "position", "denom",
                              "source1", "source1Active", "font", "scaleBckGndColor"}));

        // Set names keep at most 16 characters: the 20-character name is cut to its first 16, and
        // the new set becomes the last one.
        TFLSet* other = TFLSet::Create("MXSETNAMEOVERSIXTEEN", nullptr);
        QCOMPARE(other->Name, std::string("MXSETNAMEOVERSIX"));
        QCOMPARE(TFileLoad::LastSet(), other);
        // Keys are cut the same way, from 21 characters down to 16, and the value joins the newest
        // set rather than the test set.
        auto* longKey = TFLEInteger::Create("abcdefghijklmnopqrstu", {});
        QCOMPARE(longKey->Key, std::string("abcdefghijklmnop"));
        QCOMPARE(other->Values.size(), std::size_t(1));
        QCOMPARE(other->Values[0].get(), longKey);
        QCOMPARE(Set->Values.size(), std::size_t(10)); // new values go to the last set only

        // A value without accessors neither writes nor reads anything.
        TTestObj obj;
        // The empty brace list gives the value no getter or setter, so writing yields an empty
        // string and reading never calls a setter.
        QCOMPARE(longKey->ToText(obj), std::string());
        longKey->FromText(obj, "abcdefghijklmnop 5");
        QCOMPARE(obj.SetCalls, 0);

        // Without any set, a value is still created and goes nowhere.
        TFileLoad::ClearSets();
        QVERIFY(TFileLoad::Sets().empty());
        // Create still returns a value that carries its key when no set exists to take it.
        auto* lonely = TFLEBool::Create("flag", {});
        QCOMPARE(lonely->Key, std::string("flag"));
        QVERIFY(TFileLoad::LastSet() == nullptr);
    }

    // Integers take only unsigned decimal digits directly after the single blank and must fit in
    // int. 2147483647 is taken, while 2147483648, one more, is refused. A sign, a second blank, a
    // trailing letter or no digits at all also refuse the line.
    void readInteger_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("decimal 2") << true << 2;
        QTest::newRow("leading zeros") << QByteArray("decimal 007") << true << 7;
        QTest::newRow("largest") << QByteArray("decimal 2147483647") << true << INT_MAX;
        QTest::newRow("too large") << QByteArray("decimal 2147483648") << false << 0;
        QTest::newRow("minus") << QByteArray("decimal -1") << false << 0;
        QTest::newRow("plus") << QByteArray("decimal +3") << false << 0;
        QTest::newRow("blank") << QByteArray("decimal  7") << false << 0;
        QTest::newRow("letter") << QByteArray("decimal 7a") << false << 0;
        QTest::newRow("empty") << QByteArray("decimal ") << false << 0;
        QTest::newRow("key alone") << QByteArray("decimal") << false << 0;
    }
    void readInteger() {
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(int, expected);
        auto obj = Read(line);
        // SetCalls shows whether the setter ran at all, apart from the value it received.
        QCOMPARE(obj->SetCalls, applied ? 1 : 0);
        // 7 is the fresh object's value, so a refused line must leave it untouched.
        QCOMPARE(obj->Decimal, applied ? expected : 7);
    }

    // Every text runs under both locales, so reading does not depend on the system separator. Dot
    // and comma both mark the decimal part and the exponent letter may be either case. More than
    // one separator, as in digit grouping, refuses the line.
    void readReal_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<double>("expected");
        for (bool german : {false, true}) {
            const char* loc = german ? "de" : "C";
            auto row = [&](const char* text, bool applied, double expected) {
                // The locale prefix keeps the twenty row names unique.
                QTest::addRow("%s: %s", loc, text)
                    << german << QByteArray("thickness ") + text << applied << expected;
            };
            row("1.5", true, 1.5);
            row("1,5", true, 1.5);
            row("-0,5", true, -0.5);
            row("1e3", true, 1000.0);
            row("2,5E-3", true, 0.0025);
            row("100", true, 100.0);
            row("1,2,3", false, 0);
            row("1.000,5", false, 0);
            row("abc", false, 0);
            row("", false, 0);
        }
    }
    void readReal() {
        QFETCH(bool, german);
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(double, expected);
        UseLocale(german);
        auto obj = Read(line);
        QCOMPARE(obj->SetCalls, applied ? 1 : 0);
        QCOMPARE(obj->Thickness, applied ? expected : 2.5);
    }

    // Writing uses the locale's separator and the shortest text that reads back, for example 0.1.
    // Whole numbers get no fraction. Large magnitudes get an upper-case exponent with a sign, so
    // 1.5e20 gives "1.5E+20" or "1,5E+20".
    void writeReal_data() {
        QTest::addColumn<bool>("german");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        for (bool german : {false, true}) {
            const char* loc = german ? "de" : "C";
            auto row = [&](double v, const char* c, const char* de) {
                // Each row lists the C text and the German text; only the one matching the row's
                // locale is expected.
                QTest::addRow("%s: %s", loc, c) << german << v << QByteArray(german ? de : c);
            };
            row(1.5, "1.5", "1,5");
            row(100, "100", "100");
            row(-0.25, "-0.25", "-0,25");
            row(0.1, "0.1", "0,1");
            row(123456.789, "123456.789", "123456,789");
            row(1.5e20, "1.5E+20", "1,5E+20");
            row(0, "0", "0");
        }
    }
    void writeReal() {
        QFETCH(bool, german);
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        UseLocale(german);
        TTestObj obj;
        obj.Thickness = value;
        const std::string line = Write(obj, "thickness");
        QCOMPARE(Bytes(line), "thickness " + text);
        // A file moves between systems: the other separator setting reads the same number.
        UseLocale(!german);
        auto back = Read(Bytes(line));
        // QCOMPARE on doubles compares with a relative tolerance, so the written digits must keep
        // the number to that precision.
        QCOMPARE(back->Thickness, value);
    }

    // Booleans match by prefix and are case-sensitive. Text starting with "true" or "false" right
    // after the blank sets the flag even with letters behind it. "True", a shortened word or an
    // extra blank is refused.
    void readBool_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("active true") << true << true;
        QTest::newRow("false") << QByteArray("active false") << true << false;
        QTest::newRow("prefix true") << QByteArray("active trueish") << true << true;
        QTest::newRow("prefix false") << QByteArray("active falsetto") << true << false;
        QTest::newRow("upper case") << QByteArray("active True") << false << false;
        QTest::newRow("short") << QByteArray("active fals") << false << false;
        QTest::newRow("leading blank") << QByteArray("active  true") << false << false;
        QTest::newRow("key alone") << QByteArray("active") << false << false;
    }
    void readBool() {
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(bool, expected);
        auto obj = Read(line);
        QCOMPARE(obj->SetCalls, applied ? 1 : 0);
        // Refused rows keep the fresh object's false, so only SetCalls tells the "false" rows
        // apart from refused ones.
        QCOMPARE(obj->Active, applied ? expected : false);
    }

    // Colours take a dollar sign and up to eight hex digits in either case, read as a 32-bit
    // pattern, so $FFFFFFFF becomes -1. Without the dollar sign, a signed decimal is taken. Nine
    // digits, a non-hex digit or a bare dollar sign refuse the line.
    void readColor_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("expected");
        QTest::newRow("hex") << QByteArray("frameColor $00808080") << true << 0x808080;
        QTest::newRow("red") << QByteArray("frameColor $000000FF") << true << 255;
        QTest::newRow("lower hex") << QByteArray("frameColor $00ff0000") << true << 0xFF0000;
        QTest::newRow("system colour")
            << QByteArray("frameColor $80000005") << true << static_cast<int>(0x80000005u);
        QTest::newRow("all bits") << QByteArray("frameColor $FFFFFFFF") << true << -1;
        QTest::newRow("decimal") << QByteArray("frameColor 255") << true << 255;
        QTest::newRow("negative decimal") << QByteArray("frameColor -1") << true << -1;
        QTest::newRow("bad digit") << QByteArray("frameColor $1G") << false << 0;
        QTest::newRow("nine digits") << QByteArray("frameColor $123456789") << false << 0;
        QTest::newRow("dollar alone") << QByteArray("frameColor $") << false << 0;
        QTest::newRow("word") << QByteArray("frameColor red") << false << 0;
        QTest::newRow("empty") << QByteArray("frameColor ") << false << 0;
    }
    void readColor() {
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(int, expected);
        auto obj = Read(line);
        QCOMPARE(obj->SetCalls, applied ? 1 : 0);
        // 0x00C0C0C0 is the fresh object's colour.
        QCOMPARE(obj->FrameColor, applied ? expected : 0x00C0C0C0);
    }

    // A position reads "x=" and a signed int, a separator such as a blank or comma, then "y=" and
    // a signed int; text after y's digits is ignored. A missing or digitless part, swapped order,
    // a wrong or upper-case letter, a doubled or lone minus, or an x beyond int range refuses the
    // whole line.
    void readIntXY_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        auto row = [](const char* name, const char* text, bool applied, int x, int y) {
            QTest::newRow(name) << QByteArray("position ") + text << applied << x << y;
        };
        row("plain", "x=50 y=110", true, 50, 110);
        row("negative x", "x=-5 y=20", true, -5, 20);
        row("negative y", "x=10 y=-3", true, 10, -3);
        row("extremes", "x=-2147483648 y=2147483647", true, INT_MIN, INT_MAX);
        row("trailing text after y", "x=1 y=2junk", true, 1, 2);
        row("other separator", "x=1,y=2", true, 1, 2);
        row("y without digits", "x=10 y=", false, 0, 0);
        row("y missing", "x=10", false, 0, 0);
        row("x closed by end", "x=10 ", false, 0, 0);
        row("x without digits", "x= y=3", false, 0, 0);
        row("swapped", "y=1 x=2", false, 0, 0);
        row("wrong letter", "x=1 z=2", false, 0, 0);
        row("double minus", "x=--1 y=2", false, 0, 0);
        row("minus alone", "x=- y=2", false, 0, 0);
        row("x too large", "x=2147483648 y=0", false, 0, 0);
        row("upper case", "X=1 Y=2", false, 0, 0);
        row("empty", "", false, 0, 0);
    }
    void readIntXY() {
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(int, x);
        QFETCH(int, y);
        auto obj = Read(line);
        // Both setters or neither, X first.
        if (applied) {
            // Left and top are set only after both numbers parse, so a bad y never leaves a
            // half-applied position.
            QCOMPARE(obj->SetOrder, (std::vector<std::string>{"left", "top"}));
            QCOMPARE(obj->Left, x);
            QCOMPARE(obj->Top, y);
        } else {
            QCOMPARE(obj->SetCalls, 0);
            QCOMPARE(obj->Left, 1);
            QCOMPARE(obj->Top, 2);
        }
    }

    // A string is the text between the first and the last quote on the line, with no escaping. An
    // inner quote stays, leading blanks stay, and a lone quote gives the empty string. Valid UTF-8
    // is decoded as UTF-8, and other 8-bit bytes are taken as Latin-1, so both encodings of the
    // same word read alike.
    void readString_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("expected");
        QTest::newRow("formula") << QByteArray("denom \"#5+1\"") << true << "#5+1";
        QTest::newRow("empty") << QByteArray("denom \"\"") << true << "";
        QTest::newRow("one quote") << QByteArray("denom \"") << true << "";
        QTest::newRow("inner quote") << QByteArray("denom \"a\"b\"") << true << "a\"b";
        QTest::newRow("leading blanks kept") << QByteArray("denom \"  x\"") << true << "  x";
        QTest::newRow("utf-8") << QByteArray("denom \"Gr\xC3\xB6\xC3\x9F"
                                             "e\"")
                               << true << QString::fromUtf8("Größe");
        QTest::newRow("8-bit bytes read as Latin-1") << QByteArray("denom \"Gr\xF6\xDF"
                                                                   "e\"")
                                                     << true << QString::fromUtf8("Größe");
        QTest::newRow("no quotes") << QByteArray("denom abc") << false << "";
        QTest::newRow("no closing quote") << QByteArray("denom \"abc") << false << "";
        QTest::newRow("no opening quote") << QByteArray("denom abc\"") << false << "";
        QTest::newRow("empty text") << QByteArray("denom ") << false << "";
        QTest::newRow("key alone") << QByteArray("denom") << false << "";
    }
    void readString() {
        QFETCH(QByteArray, line);
        QFETCH(bool, applied);
        QFETCH(QString, expected);
        auto obj = Read(line);
        QCOMPARE(obj->SetCalls, applied ? 1 : 0);
        // "def" is the fresh object's text, kept by every refused row.
        QCOMPARE(obj->Denom, applied ? expected : QString("def"));
    }

    // Writing wraps the text in quotes without escaping inner ones. It cuts trailing blanks and
    // tabs, keeps leading blanks and writes UTF-8. The reader's last-quote rule turns each line
    // back into the value, minus the cut blanks.
    void writeString_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("plain") << "Status" << QByteArray("\"Status\"") << "Status";
        QTest::newRow("empty") << "" << QByteArray("\"\"") << "";
        QTest::newRow("trailing blanks cut")
            << "Status \t " << QByteArray("\"Status\"") << "Status";
        QTest::newRow("leading blanks kept") << "  S" << QByteArray("\"  S\"") << "  S";
        QTest::newRow("inner quotes kept")
            << "say \"hi\"" << QByteArray("\"say \"hi\"\"") << "say \"hi\"";
        QTest::newRow("quote alone") << "\"" << QByteArray("\"\"\"") << "\"";
        QTest::newRow("utf-8") << QString::fromUtf8("Öl °C")
                               << QByteArray("\"\xC3\x96l \xC2\xB0"
                                             "C\"")
                               << QString::fromUtf8("Öl °C");
    }
    void writeString() {
        QFETCH(QString, value);
        QFETCH(QByteArray, text);
        QFETCH(QString, readBack);
        TTestObj obj;
        obj.Denom = value;
        const std::string line = Write(obj, "denom");
        QCOMPARE(Bytes(line), "denom " + text);
        QCOMPARE(Read(Bytes(line))->Denom, readBack);
    }

    // A font line holds name, size, color and style parts in any order. Reading always sets a
    // whole font: a missing, empty or unclosed name becomes "default", and a missing, bad or
    // negative size or a bad colour becomes 0. Style words are comma-separated up to the first
    // blank, and unknown words are skipped.
    void readFont_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("style");
        auto row = [](const char* name, const char* text, const char* fname, int size, int color,
                      const char* style) {
            QTest::newRow(name) << QByteArray("font ") + text << QString::fromUtf8(fname) << size
                                << color << QString(style);
        };
        // style=bold,strikeout gives "BU": the word strikeout sets the underline flag, and the two
        // rows below show the swap in both directions.
        row("complete", "name=\"Segoe UI\" size=12 color=$00000000 style=bold,strikeout",
            "Segoe UI", 12, 0, "BU");
        row("no name", "size=14 color=$000000FF", "default", 14, 255, "");
        // A size with nothing after it is not taken, while "size=9 " in the UTF-8 row is, so the
        // number must be closed by a blank.
        row("size at the end", "size=14", "default", 0, 0, "");
        row("empty name", "name=\"\" size=10 color=$00000001", "default", 10, 1, "");
        // The unclosed quote loses only the name; the size after it is still found.
        row("name not closed", "name=\"Segoe UI size=12 ", "default", 12, 0, "");
        row("parts in any order", "color=$00000002 style=italic size=8 name=\"A\"", "A", 8, 2, "I");
        row("underline word", "style=underline", "default", 0, 0, "S");
        row("strikeout word", "style=strikeout", "default", 0, 0, "U");
        row("all styles", "style=italic,underline,strikeout,bold color=$00000003", "default", 0, 3,
            "BIUS");
        row("style words after a space ignored", "style=bold italic", "default", 0, 0, "B");
        row("unknown style", "style=heavy", "default", 0, 0, "");
        row("bad numbers", "size=abc color=zz", "default", 0, 0, "");
        row("negative size", "size=-3 color=$00000004", "default", 0, 4, "");
        row("utf-8 name",
            "name=\"Gr\xC3\xB6\xC3\x9F"
            "e\" size=9 ",
            "Größe", 9, 0, "");
        // Even unreadable bytes give an applied font made of defaults.
        row("garbage", "\x01\xFFnonsense", "default", 0, 0, "");
        row("empty", "", "default", 0, 0, "");
    }
    void readFont() {
        QFETCH(QByteArray, line);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(int, color);
        QFETCH(QString, style);
        auto obj = Read(line);
        // Always applied: what the text lacks takes the default, not the previous value.
        QCOMPARE(obj->SetCalls, 1);
        QCOMPARE(obj->Font.Name, name);
        QCOMPARE(obj->Font.Size, size);
        QCOMPARE(obj->Font.Color, color);
        QCOMPARE(StyleLetters(obj->Font), style);
    }

    // Every combination of the four flags must read back into an equal font, and the style part
    // appears only when at least one flag is set.
    void fontStylesRoundTrip() {
        // The underline flag travels as "strikeout" and the strike-through flag as "underline".
        for (int bits = 0; bits < 16; ++bits) {
            TTestObj obj;
            // Each of the four low bits of bits feeds one flag field, in the order the bools
            // follow name, size and colour, so the 16 rounds cover every combination.
            obj.Font = TFontSpec{QStringLiteral("Lucida Console"),
                                 11,
                                 0x00123456,
                                 (bits & 1) != 0,
                                 (bits & 2) != 0,
                                 (bits & 4) != 0,
                                 (bits & 8) != 0};
            const std::string line = Write(obj, "font");
            QCOMPARE(Read(Bytes(line))->Font, obj.Font);
            const bool hasStyle = bits != 0;
            QCOMPARE(line.find(" style=") != std::string::npos, hasStyle);
        }
        // The fixed lines below pin the exact format: quoted name, decimal size, dollar sign with
        // eight hex digits, then the style part last. Bold is cleared so that only the flag under
        // test shows in the style part.
        TTestObj obj;
        obj.Font.Bold = false;
        obj.Font.Underline = true;
        QCOMPARE(Bytes(Write(obj, "font")),
                 QByteArray("font name=\"Arial\" size=9 color=$00000011 style=strikeout"));
        obj.Font.Underline = false;
        obj.Font.StrikeOut = true;
        QCOMPARE(Bytes(Write(obj, "font")),
                 QByteArray("font name=\"Arial\" size=9 color=$00000011 style=underline"));
    }

    // Lines in the form the writer produces read back into values that write the same line.
    void canonicalLines_data() {
        QTest::addColumn<QByteArray>("line");
        // Each line also serves as its row name.
        for (const char* l :
             {"decimal 2", "decimal 0", "thickness 1.5", "thickness 1E-20", "active true",
              "active false", "frameColor $000000FF", "frameColor $80000005",
              "scaleBckGndColor $00FFFFFF", "position x=50 y=110", "position x=-5 y=-20",
              "denom \"a\"b\"", "denom \"\"",
              "denom \"Gr\xC3\xB6\xC3\x9F"
              "e\"",
              "font name=\"Segoe UI\" size=12 color=$00000000 style=bold",
              "font name=\"default\" size=0 color=$00000000"})
            QTest::newRow(l) << QByteArray(l);
    }
    // The key again ends at the first blank, and the rewritten line must equal the input byte for
    // byte, so these rows pin the writer's exact format, such as "1E-20" and upper-case
    // eight-digit hex.
    void canonicalLines() {
        QFETCH(QByteArray, line);
        auto obj = Read(line);
        QVERIFY(obj->SetCalls > 0);
        const std::string_view l = View(line);
        QCOMPARE(Bytes(Write(*obj, l.substr(0, l.find(' ')))), line);
    }

    // The writer prints a negative integer with its minus sign, but the reader refuses the sign,
    // so the read-back keeps the fresh value 7.
    void negativeIntegerIsWrittenButNotRead() {
        TTestObj obj;
        obj.Decimal = -1;
        const std::string line = Write(obj, "decimal");
        QCOMPARE(line, std::string("decimal -1"));
        QCOMPARE(Read(Bytes(line))->Decimal, 7);
    }

    // ValueCopy moves each value from source to target through its getter and setter;
    // source.SetCalls staying 0 shows the source is only read.
    void valueCopy() {
        TTestObj source;
        source.Decimal = 3;
        source.Thickness = -1.25;
        source.Active = true;
        source.FrameColor = 0x00010203;
        source.ScaleColor = static_cast<std::int32_t>(0x80000005u);
        source.Left = -40;
        source.Top = 70;
        source.Denom = QStringLiteral("Druck \"A\" ");
        source.Source1 = QStringLiteral("#9*2");
        source.Source1Active = true;
        source.Font = TFontSpec{QStringLiteral("Segoe UI"), 15, 0xFF, false, true, true, false};
        TTestObj target;

        // SetOrder below lists eleven setter calls for ten values, because position sets left and
        // then top.
        Set->ValueCopy(target, source);

        QCOMPARE(source.SetCalls, 0);
        QCOMPARE(target.Decimal, 3);
        QCOMPARE(target.Thickness, -1.25);
        QCOMPARE(target.Active, true);
        QCOMPARE(target.FrameColor, 0x00010203);
        QCOMPARE(target.ScaleColor, source.ScaleColor);
        QCOMPARE(target.Left, -40);
        QCOMPARE(target.Top, 70);
        QCOMPARE(target.Denom, source.Denom); // copied as it is, trailing blank included
        QCOMPARE(target.Source1, source.Source1);
        QCOMPARE(target.Source1Active, true);
        QCOMPARE(target.Font, source.Font);
        // Every setter once, in the set's order.
        QCOMPARE(target.SetOrder,
                 (std::vector<std::string>{"decimal", "thickness", "active", "frameColor", "left",
                                           "top", "denom", "source1", "source1Active", "font",
                                           "scaleBckGndColor"}));
    }
};

// Runs as a console application with no GUI, which the value tests do not need.
QTEST_GUILESS_MAIN(TestFLValues)
#include "tst_flvalues.moc"
