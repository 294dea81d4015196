// Value text conversions and string helpers, under "." and "," as the system separator.
#include "core/uConvert.h"

#include <QLocale>
#include <QTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

// The rows in each test set the default QLocale themselves, and cleanup puts the C locale back
// after every test function, so a German separator never carries over into the next test.
class TstConvert : public QObject {
    Q_OBJECT

    void setSeparator(char sep) {
        // A German locale gives "," as the decimal separator and the C locale gives ".", so these
        // two locales are enough to run every row under both separators.
        QLocale::setDefault(sep == ',' ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        // If SystemDecimalSeparator did not follow QLocale's default, every separator-dependent
        // row below would test the same case twice, so the test stops here at once.
        QCOMPARE(SystemDecimalSeparator(), sep);
    }

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void digitsToInt_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        // Only plain ASCII digits are read; leading zeros are allowed, but a blank, a sign or a
        // letter fails the whole text.
        QTest::newRow("leading zeros") << QByteArray("007") << true << 7;
        QTest::newRow("max") << QByteArray("2147483647") << true << 2147483647;
        // This is one more than the largest int, so overflow is reported as failure with 0 as the
        // result rather than being wrapped or clamped.
        QTest::newRow("too big") << QByteArray("2147483648") << false << 0;
        QTest::newRow("empty") << QByteArray("") << false << 0;
        QTest::newRow("blank") << QByteArray(" 7") << false << 0;
        QTest::newRow("sign") << QByteArray("-7") << false << 0;
        QTest::newRow("letter") << QByteArray("7a") << false << 0;
    }
    void digitsToInt() {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        bool r;
        QCOMPARE(DigitsToInt(text.toStdString(), r), value);
        QCOMPARE(r, ok);
    }

    void textToReal_data() {
        QTest::addColumn<char>("sep");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        for (char sep : {'.', ','}) {
            auto row = [&](const char* name) {
                // The separator is appended to the row name, giving for example "comma ," and
                // "comma .", so the two passes of the loop can be told apart in the output. Taking
                // the address lets the chained << work through *row(...).
                return &QTest::newRow(QByteArray(name).append(" ").append(sep).constData());
            };
            *row("comma") << sep << QByteArray("12,3") << true << 12.3;
            *row("point") << sep << QByteArray("12.3") << true << 12.3;
            *row("negative") << sep << QByteArray("-0,5") << true << -0.5;
            *row("plus") << sep << QByteArray("+2") << true << 2.0;
            *row("exponent") << sep << QByteArray("1e3") << true << 1000.0;
            *row("exponent sign") << sep << QByteArray("2,5E-2") << true << 0.025;
            *row("blanks") << sep << QByteArray(" \t7,5  ") << true << 7.5;
            *row("trailing sep") << sep << QByteArray("5.") << true << 5.0;
            *row("leading sep") << sep << QByteArray(",5") << true << 0.5;
            *row("huge") << sep << QByteArray("1e400") << true << HUGE_VAL;
            *row("empty") << sep << QByteArray("") << false << 0.0;
            *row("two seps") << sep << QByteArray("1,2,3") << false << 0.0;
            *row("thousands") << sep << QByteArray("1.000,5") << false << 0.0;
            *row("letters") << sep << QByteArray("abc") << false << 0.0;
            *row("inf") << sep << QByteArray("inf") << false << 0.0;
            *row("nan") << sep << QByteArray("nan") << false << 0.0;
            *row("hex") << sep << QByteArray("0x10") << false << 0.0;
            *row("trailing") << sep << QByteArray("12x") << false << 0.0;
            *row("exp no digits") << sep << QByteArray("1e") << false << 0.0;
            *row("sign only") << sep << QByteArray("-") << false << 0.0;
            *row("inner blank") << sep << QByteArray("1 2") << false << 0.0;
        }
    }
    void textToReal() {
        QFETCH(char, sep);
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        setSeparator(sep);
        bool r;
        const double v = TextToReal(text.toStdString(), r);
        QCOMPARE(r, ok);
        QCOMPARE(v, value);
    }

    // Short decimals take a quicker way than long ones and those with an exponent: the same
    // double, bit for bit, as the general conversion of the same digits.
    void shortDecimalsExact() {
        std::mt19937_64 rng(12345);
        for (int i = 0; i < 200000; ++i) {
            // The texts have 1 to 15 digits. The point goes anywhere from before the first digit
            // to after the last, so texts like ".5" and "5." are covered too.
            const int digits = 1 + int(rng() % 15);
            std::string d;
            for (int k = 0; k < digits; ++k)
                d += char('0' + rng() % 10);
            const std::size_t at = rng() % (d.size() + 1);
            // The reference text "dot" always uses "." because std::from_chars does not depend on
            // the locale. The tested text takes "," or "." at random.
            std::string dot = d, text = d;
            dot.insert(at, 1, '.');
            text.insert(at, 1, rng() % 2 ? ',' : '.');
            // A value of 0 adds no sign, 1 adds "-" and 2 adds "+". The reference is negated by
            // hand afterwards, because from_chars is given no sign.
            const int sign = int(rng() % 3);
            if (sign) text.insert(0, 1, sign == 1 ? '-' : '+');
            double want = 0;
            std::from_chars(dot.data(), dot.data() + dot.size(), want);
            if (sign == 1) want = -want;
            // got starts at 1, so a ParseReal that reports success without writing a value cannot
            // match a zero reference.
            double got = 1;
            QVERIFY2(ParseReal(text, got), text.c_str());
            // Comparing bits rather than values makes +0 and -0 differ, so "-0.0" must give
            // negative zero exactly as the reference does.
            QVERIFY2(std::memcmp(&got, &want, sizeof got) == 0, text.c_str());
        }
        double v = 1;
        QVERIFY(ParseReal("-0", v) && v == 0 && std::signbit(v));
        // This has 16 digits, one more than the random loop uses. The value is below 2^53, so the
        // expected double is exact.
        QVERIFY(ParseReal("1234567890123456", v) && v == 1234567890123456.0); // 16 digits
        QVERIFY(!ParseReal("1,2,3", v) && !ParseReal("-", v) && !ParseReal(",", v));
    }

    void realToText_data() {
        QTest::addColumn<char>("sep");
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("de") << ',' << 12.3 << QByteArray("12,3");
        QTest::newRow("c") << '.' << 12.3 << QByteArray("12.3");
        QTest::newRow("integer") << ',' << 13.0 << QByteArray("13");
        // 0.1+0.2 is stored as 0.30000000000000004. Writing it with 15 significant digits gives
        // "0.3".
        QTest::newRow("15 digits") << '.' << 0.1 + 0.2 << QByteArray("0.3");
        // Large and small magnitudes switch to an upper-case "E" with a signed exponent, and the
        // mantissa uses the system separator.
        QTest::newRow("big") << ',' << 1.5e20 << QByteArray("1,5E+20");
        QTest::newRow("small") << '.' << 1.5e-7 << QByteArray("1.5E-7");
        QTest::newRow("negative") << ',' << -2.25 << QByteArray("-2,25");
        QTest::newRow("zero") << ',' << 0.0 << QByteArray("0");
        // NaN and infinity are written as words, and ok stays true for them, as realToText checks.
        QTest::newRow("nan") << ',' << std::nan("") << QByteArray("Nan");
        QTest::newRow("inf") << ',' << -HUGE_VAL << QByteArray("-Inf");
    }
    void realToText() {
        QFETCH(char, sep);
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        setSeparator(sep);
        bool ok = false;
        QCOMPARE(QByteArray::fromStdString(RealToText(value, ok)), text);
        QVERIFY(ok);
    }

    void realToTextRoundTrip() {
        for (char sep : {'.', ','}) {
            setSeparator(sep);
            for (double v : {12.3, -0.001, 123456789.125, 1e-300, 3.14159265358979}) {
                bool ok;
                const double back = TextToReal(RealToText(v), ok);
                QVERIFY(ok);
                // The tolerance is relative (1e-14 of |v|) because the text holds about 15
                // significant digits. For v = 12.3, back may differ by at most 1.23e-13.
                QVERIFY2(std::fabs(back - v) <= std::fabs(v) * 1e-14,
                         qPrintable(QString::number(v)));
            }
        }
    }

    void intBoolColor() {
        bool ok;
        // Colours are written as "$" plus eight hex digits of the 32-bit pattern, so -1 becomes
        // FFFFFFFF.
        QCOMPARE(QByteArray::fromStdString(ColorToText(255)), QByteArray("$000000FF"));
        QCOMPARE(QByteArray::fromStdString(ColorToText(-1)), QByteArray("$FFFFFFFF"));
        QCOMPARE(TextToInt("$000000FF", ok), 255);
        QVERIFY(ok);
        QCOMPARE(TextToInt("$FFFFFFFF", ok), -1);
        QVERIFY(ok);
        // A "$" hex text is read back as a signed 32-bit value, so 0x80FF00AA returns as a
        // negative int and the round trip holds.
        QCOMPARE(TextToInt(ColorToText(0x80FF00AA), ok), int(0x80FF00AA));
        QCOMPARE(TextToInt("  -42", ok), -42);
        QVERIFY(ok);
        QCOMPARE(TextToInt("-2147483648", ok), INT32_MIN);
        QVERIFY(ok);
        // A lone "$", nine hex digits, a bad hex digit, one past INT_MAX and a lone blank all give
        // 0 with ok false. Leading blanks before a number are allowed, as "  -42" shows.
        for (const char* bad : {"", "$", "$123456789", "12a", "$G0", "2147483648", " "}) {
            QCOMPARE(TextToInt(bad, ok), 0);
            QVERIFY2(!ok, bad);
        }
        QCOMPARE(TextToBool("false", ok), false);
        QVERIFY(ok);
        // "trueish" reads as true with ok set, while "True" is refused, so the match is
        // case-sensitive.
        QCOMPARE(TextToBool("trueish", ok), true);
        QVERIFY(ok);
        TextToBool("True", ok);
        QVERIFY(!ok);
        QCOMPARE(BoolToText(true), std::string("true"));
    }

    void cutDecimals_data() {
        QTest::addColumn<char>("sep");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<bool>("pad");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("truncate") << ',' << QByteArray("12,345") << 2 << false
                                  << QByteArray("12,34");
        // Decimals are cut, never rounded: "13,299" keeps "13,29". pad only adds zeros and never
        // rounds.
        QTest::newRow("no round") << ',' << QByteArray("13,299") << 2 << true
                                  << QByteArray("13,29");
        QTest::newRow("zero decimals")
            << ',' << QByteArray("12,345") << 0 << false << QByteArray("12");
        QTest::newRow("pad") << ',' << QByteArray("12,3") << 3 << true << QByteArray("12,300");
        // An integer gets the system separator before the padding zeros, so it becomes "12,00"
        // under German and "12.00" under C.
        QTest::newRow("pad integer de")
            << ',' << QByteArray("12") << 2 << true << QByteArray("12,00");
        QTest::newRow("pad integer c")
            << '.' << QByteArray("12") << 2 << true << QByteArray("12.00");
        QTest::newRow("pad none") << ',' << QByteArray("12") << 0 << true << QByteArray("12");
        QTest::newRow("no pad") << ',' << QByteArray("12,3") << 3 << false << QByteArray("12,3");
        // Every character after the separator counts as a decimal, the exponent included, so
        // keeping two after "1,5E+20" leaves "1,5E".
        QTest::newRow("exponent counts")
            << ',' << QByteArray("1,5E+20") << 2 << false << QByteArray("1,5E");
    }
    void cutDecimals() {
        QFETCH(char, sep);
        QFETCH(QByteArray, text);
        QFETCH(int, decimals);
        QFETCH(bool, pad);
        QFETCH(QByteArray, result);
        setSeparator(sep);
        QCOMPARE(QByteArray::fromStdString(CutDecimals(text.toStdString(), decimals, pad)), result);
    }

    void scanning() {
        // Positions are 1-based, and 0 means not found. The text holds backslash-n as two
        // characters, so the first "\\n" starts at position 2.
        QCOMPARE(FindStr("a\\nb\\nc", "\\n"), 2);
        QCOMPARE(FindStr("a\\nb\\nc", "\\n", 3), 5);
        // The match must end inside the range: "bc" at 2..3 is not found when the range ends at 2.
        QCOMPARE(FindStrIn("abcabc", "bc", 1, 2), 0);
        QCOMPARE(FindStrIn("abcabc", "bc", 1, 3), 2);
        QCOMPARE(FindNotOf("123", "0123456789"), 0);
        QCOMPARE(FindNotOf("12a", "0123456789"), 3);
        QCOMPARE(FindAnyOf("12,5", ",.", 1), 3);
        QCOMPARE(FindAnyOfIn("12,5", ",.", 1, 2), 0);
        // When no non-blank is found, FirstNonBlank returns one past the end (4 for three blanks)
        // and LastNonBlank returns 0.
        QCOMPARE(FirstNonBlank("   ", 1), 4);
        QCOMPARE(FirstNonBlank(" \tx", 1), 3);
        QCOMPARE(FirstNonBlank("ab", 5), 5);
        QCOMPARE(LastNonBlank("   ", 1), 0);
        QCOMPARE(LastNonBlank("ab  ", 1), 2);
        QCOMPARE(LastNonBlank("", 1), 0);
        // CopyRange takes an inclusive range: 2..4 gives "bcd". A reversed range gives an empty
        // string, and an end past the text is clipped.
        QCOMPARE(CopyRange("abcdef", 2, 4), std::string("bcd"));
        QCOMPARE(CopyRange("abcdef", 4, 2), std::string());
        QCOMPARE(CopyRange("abc", 2, 10), std::string("bc"));
        QCOMPARE(CopyFrom("abcdef", 5), std::string("ef"));
        QVERIFY(MatchAt("abcdef", "cd", 3));
        // "ef" at 6 would run past the text, so it does not match, and the comparison is
        // case-sensitive.
        QVERIFY(!MatchAt("abcdef", "ef", 6));
        QVERIFY(!MatchAt("abcdef", "CD", 3));
        QCOMPARE(ZeroText(3), std::string("000"));
        QCOMPARE(ZeroText(-1), std::string());
    }
};

// The test needs no widgets, so it uses a GUI-less application object.
QTEST_GUILESS_MAIN(TstConvert)
#include "tst_convert.moc"
