/*
 * Converts between text and reals, integers, booleans and colour values, and provides search and
 * copy helpers on string views. Real parsing tries an exact fast path for short decimals, then
 * falls back to a validating copy handed to from_chars; both paths accept '.' or ',' as the
 * separator. Formatting writes 15 significant digits with the system separator and an upper-case,
 * zero-trimmed exponent. The search helpers count positions from 1, use 0 for not found and clamp
 * their range to the string.
 */
#include "core/uConvert.h"

#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// Only ',' or '.' comes back; any other locale separator maps to '.'.
char SystemDecimalSeparator() {
    return QLocale().decimalPoint() == QLatin1String(",") ? ',' : '.';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

static bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts plain digits only, with no sign or blanks. Empty text, a non-digit, or a value above
// INT32_MAX returns 0 with Ok false; the 64-bit check after each digit means "2147483648" fails on
// its last digit without wrapping.
int DigitsToInt(std::string_view Text, bool& Ok) {
    Ok = false;
    if (Text.empty()) return 0;
    std::int64_t v = 0;
    for (char c : Text) {
        if (!IsDigit(c)) return 0;
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return 0;
    }
    Ok = true;
    return static_cast<int>(v);
}

// The common short form, [sign] digits [separator digits] with at most 15 digits, exactly: the
// digits make an integer below 2^53 and a power of ten up to 10^15 is a double, so one division
// rounds as from_chars would. Anything else (blanks, an exponent, more digits) returns false
// and takes the full path.
static bool ParseShortDecimal(std::string_view Text, double& Value) {
    static constexpr double Pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const std::size_t n = Text.size();
    std::size_t i = 0;
    const bool neg = n > 0 && Text[0] == '-';
    if (n > 0 && (Text[0] == '-' || Text[0] == '+')) ++i;
    std::uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; i < n; ++i) {
        const char c = Text[i];
        if (IsDigit(c)) {
            // Leading zeros count toward the 15, so a 16-character "0000000000000001" falls
            // through to the full path.
            if (++digits > 15) return false;
            m = m * 10 + std::uint64_t(c - '0');
            if (fraction >= 0) ++fraction;
        } else if ((c == '.' || c == ',') && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    double v = double(m);
    // fraction counts the digits after the separator: "12,5" gives m = 125 and fraction = 1, so
    // 125 / 10 = 12.5; "12." has fraction 0 and stays 12.
    if (fraction > 0) v /= Pow10[fraction];
    Value = neg ? -v : v;
    return true;
}

bool ParseReal(std::string_view Text, double& Value) {
    if (ParseShortDecimal(Text, Value)) return true;
    std::size_t b = 0, e = Text.size();
    while (b < e && IsBlank(Text[b]))
        ++b;
    while (e > b && IsBlank(Text[e - 1]))
        --e;
    // Each accepted character writes at most one byte, so capping the trimmed text at 400 keeps
    // every write inside buf.
    if (b == e || e - b > 400) return false;
    // Copy into a small buffer with "." as the only separator, validating the grammar as we go;
    // from_chars then only sees what we accepted (it would also take "inf", "nan" and hex).
    char buf[404];
    std::size_t n = 0, i = b;
    bool neg = false;
    if (Text[i] == '+' || Text[i] == '-') {
        neg = Text[i] == '-';
        ++i;
    }
    int digits = 0;
    bool sep = false;
    for (; i < e; ++i) {
        char c = Text[i];
        if (IsDigit(c)) {
            buf[n++] = c;
            ++digits;
        } else if (c == '.' || c == ',') {
            // A second separator fails, so "1.2.3" and "1,000.5" are rejected.
            if (sep) return false;
            sep = true;
            buf[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < e) {
        // Anything after the mantissa must be an exponent with at least one digit that ends the
        // text: "1e", "1e+" and "1x" fail, while "2,5E-3" is copied as "2.5e-3".
        if (Text[i] != 'e' && Text[i] != 'E') return false;
        buf[n++] = 'e';
        ++i;
        if (i < e && (Text[i] == '+' || Text[i] == '-')) buf[n++] = Text[i++];
        int expDigits = 0;
        for (; i < e && IsDigit(Text[i]); ++i, ++expDigits)
            buf[n++] = Text[i];
        if (expDigits == 0 || i != e) return false;
    }
    double v = 0.0;
    auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (r.ptr != buf + n) {
        // Out of range: from_chars leaves v untouched; follow IEEE (overflow to infinity,
        // underflow to zero) as a compiled number literal would.
        if (r.ec != std::errc::result_out_of_range) return false;
        // The sign of the copied exponent decides the result: "1e-999" becomes 0 and "1e999"
        // becomes infinity; the mantissa's sign is applied afterwards.
        const char* ep = static_cast<const char*>(std::memchr(buf, 'e', n));
        bool negExp = ep && ep + 1 < buf + n && ep[1] == '-';
        v = negExp ? 0.0 : HUGE_VAL;
    } else if (r.ec == std::errc::result_out_of_range) {
        const char* ep = static_cast<const char*>(std::memchr(buf, 'e', n));
        bool negExp = ep && ep + 1 < buf + n && ep[1] == '-';
        v = negExp ? 0.0 : HUGE_VAL;
    }
    Value = neg ? -v : v;
    return true;
}

// On failure this returns 0, not whatever the parser left in v.
double TextToReal(std::string_view Text, bool& Ok) {
    double v = 0.0;
    Ok = ParseReal(Text, v);
    return Ok ? v : 0.0;
}

std::string RealToText(double Value, bool& Ok) {
    return RealToTextWith(Value, SystemDecimalSeparator(), Ok);
}

// NaN, infinities and zero return fixed texts. Otherwise 1e20 is formatted as "1e+20", then
// "1E+20"; 1.5e-5 becomes "1.5e-05", then "1.5E-5"; 0.5 with ',' becomes "0,5".
std::string RealToTextWith(double Value, char DecimalSep, bool& Ok) {
    Ok = true;
    if (std::isnan(Value)) return "Nan";
    if (std::isinf(Value)) return Value > 0 ? "+Inf" : "-Inf";
    if (Value == 0.0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
    if (r.ec != std::errc()) {
        Ok = false;
        return {};
    }
    std::string s(buf, r.ptr);
    const char sepChar = DecimalSep;
    for (char& c : s) {
        if (c == '.' || c == ',')
            c = sepChar;
        else if (c == 'e')
            c = 'E';
    }
    // Exponent as "E+20" or "E-5": signed, without leading zeros.
    const std::size_t e = s.find('E');
    if (e != std::string::npos && e + 2 < s.size()) {
        std::size_t z = e + 2;
        // The z + 1 bound keeps at least one exponent digit, so an all-zero exponent keeps a
        // single 0.
        while (z + 1 < s.size() && s[z] == '0')
            ++z;
        s.erase(e + 2, z - (e + 2));
    }
    return s;
}

std::string RealToText(double Value) {
    bool ok;
    return RealToText(Value, ok);
}

// Leading blanks and one sign are allowed; trailing blanks are not. After '$' come up to 8 hex
// digits read as a 32-bit pattern, so "$FFFFFFFF" gives -1. Decimal digits may reach INT32_MAX + 1
// so that "-2147483648" passes the final range check.
int TextToInt(std::string_view Text, bool& Ok) {
    Ok = false;
    std::size_t i = 0;
    while (i < Text.size() && IsBlank(Text[i]))
        ++i;
    bool neg = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
        neg = Text[i] == '-';
        ++i;
    }
    if (i >= Text.size()) return 0;
    if (Text[i] == '$') {
        ++i;
        if (i >= Text.size() || Text.size() - i > 8) return 0;
        std::uint32_t v = 0;
        for (; i < Text.size(); ++i) {
            char c = Text[i];
            int d;
            if (IsDigit(c))
                d = c - '0';
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return 0;
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        Ok = true;
        std::int32_t r = static_cast<std::int32_t>(v);
        // Negating in unsigned arithmetic cannot overflow: "-$80000000" gives INT32_MIN.
        return neg ? static_cast<int>(0u - static_cast<std::uint32_t>(r)) : r;
    }
    std::int64_t v = 0;
    for (; i < Text.size(); ++i) {
        if (!IsDigit(Text[i])) return 0;
        v = v * 10 + (Text[i] - '0');
        if (v > static_cast<std::int64_t>(INT32_MAX) + 1) return 0;
    }
    if (neg) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return 0;
    Ok = true;
    return static_cast<int>(v);
}

// Only a lower-case prefix is checked, so "trueish" reads as true and "True" fails with Ok false.
bool TextToBool(std::string_view Text, bool& Ok) {
    Ok = true;
    if (Text.substr(0, 4) == "true") return true;
    if (Text.substr(0, 5) == "false") return false;
    Ok = false;
    return false;
}

std::string BoolToText(bool B) {
    return B ? "true" : "false";
}

// Writes '$' and all 8 hex digits of the 32-bit pattern, filled from the last digit backward; 255
// gives "$000000FF".
std::string ColorToText(std::int32_t C) {
    static const char hex[] = "0123456789ABCDEF";
    std::uint32_t v = static_cast<std::uint32_t>(C);
    std::string s(9, '0');
    s[0] = '$';
    for (int i = 8; i >= 1; --i, v >>= 4)
        s[i] = hex[v & 0xF];
    return s;
}

std::string ZeroText(int N) {
    return N > 0 ? std::string(N, '0') : std::string();
}

// p is the 1-based position of the first separator, or 0. "3.14159" with 2 keeps the first 4
// characters, "3.14", and with 0 it drops the separator, giving "3"; "3.1" with 3 and Pad gives
// "3.100"; "3" with 2 and Pad appends the system separator and "00".
std::string CutDecimals(std::string_view Text, int Decimals, bool Pad) {
    const int p = FindAnyOf(Text, ",.", 1);
    const int len = static_cast<int>(Text.size());
    std::string r(Text);
    if (p == 0) {
        if (Pad && Decimals > 0) {
            r += SystemDecimalSeparator();
            r += ZeroText(Decimals);
        }
        return r;
    }
    if (len - p <= Decimals) {
        if (Pad) r += ZeroText(Decimals - (len - p));
        return r;
    }
    return Decimals > 0 ? r.substr(0, p + Decimals) : r.substr(0, p - 1);
}

// From below 1 and To past the end are clamped, and an empty Sub returns 0, the same as not found.
int FindStrIn(std::string_view S, std::string_view Sub, int From, int To) {
    if (From < 1) From = 1;
    if (To > static_cast<int>(S.size())) To = static_cast<int>(S.size());
    const int m = static_cast<int>(Sub.size());
    if (m == 0) return 0;
    for (int p = From; p + m - 1 <= To; ++p)
        if (S.compare(p - 1, m, Sub) == 0) return p;
    return 0;
}

int FindStr(std::string_view S, std::string_view Sub, int From) {
    return FindStrIn(S, Sub, From, static_cast<int>(S.size()));
}

int FindAnyOfIn(std::string_view S, std::string_view Set, int From, int To) {
    if (From < 1) From = 1;
    if (To > static_cast<int>(S.size())) To = static_cast<int>(S.size());
    for (int p = From; p <= To; ++p)
        if (Set.find(S[p - 1]) != std::string_view::npos) return p;
    return 0;
}

int FindAnyOf(std::string_view S, std::string_view Set, int From) {
    return FindAnyOfIn(S, Set, From, static_cast<int>(S.size()));
}

int FindNotOfIn(std::string_view S, std::string_view Set, int From, int To) {
    if (From < 1) From = 1;
    if (To > static_cast<int>(S.size())) To = static_cast<int>(S.size());
    for (int p = From; p <= To; ++p)
        if (Set.find(S[p - 1]) == std::string_view::npos) return p;
    return 0;
}

int FindNotOf(std::string_view S, std::string_view Set, int From) {
    return FindNotOfIn(S, Set, From, static_cast<int>(S.size()));
}

// Returns len + 1 when only blanks remain; a From past the end comes back unchanged.
int FirstNonBlank(std::string_view S, int From) {
    const int len = static_cast<int>(S.size());
    if (From > len) return From;
    if (From < 1) From = 1;
    for (int p = From; p <= len; ++p)
        if (!IsBlank(S[p - 1])) return p;
    return len + 1;
}

// Scans from the end down to Down and returns Down - 1 when everything is blank; "ab  " gives 2.
int LastNonBlank(std::string_view S, int Down) {
    if (S.empty()) return 0;
    if (Down < 1) Down = 1;
    for (int p = static_cast<int>(S.size()); p >= Down; --p)
        if (!IsBlank(S[p - 1])) return p;
    return Down - 1;
}

// The range is inclusive and 1-based; an inverted range returns an empty string.
std::string CopyRange(std::string_view S, int From, int To) {
    if (From < 1) From = 1;
    if (To > static_cast<int>(S.size())) To = static_cast<int>(S.size());
    if (To < From) return {};
    return std::string(S.substr(From - 1, To - From + 1));
}

std::string CopyFrom(std::string_view S, int From) {
    return CopyRange(S, From, static_cast<int>(S.size()));
}

// False when Pos is below 1 or Sub would run past the end of S.
bool MatchAt(std::string_view S, std::string_view Sub, int Pos) {
    if (Pos < 1 || Pos - 1 + Sub.size() > S.size()) return false;
    return S.compare(Pos - 1, Sub.size(), Sub) == 0;
}
