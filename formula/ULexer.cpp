/*
 * Turns formula text into tokens in one left-to-right pass: numbers, "#" channel references,
 * quoted strings, and otherwise the first operator-table entry, then function-table entry, whose
 * text starts at the current position. Both tables are filled lazily on first use. The 1-based
 * index of a match becomes the token's operator or function number, so table order must match the
 * TOperatorNo and TFunctionNo enums. On failure the first error is kept, and UnexpectedAt explains
 * a character that nothing matched.
 */
#include "formula/ULexer.h"

#include "core/uConvert.h"

#include <charconv>

namespace {

std::vector<TOperatorDef>& Operators() {
    static std::vector<TOperatorDef> t;
    return t;
}

std::vector<TFunctionDef>& Functions() {
    static std::vector<TFunctionDef> t;
    return t;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Order defines the operator numbers: "==" is entry 1 (opEqual) and "^" is entry 16 (opPower).
void FillOperatorTable() {
    // Two-character operators stand before the one-character operator they begin with.
    Operators() = {
        {"==", 6, true}, {"=", 4, false}, {"(", 3, false}, {")", 3, false},
        {",", 3, false}, {";", 3, false}, {"/=", 6, true}, {"<=", 6, true},
        {"<", 6, true},  {">=", 6, true}, {">", 6, true},  {"+", 8, true},
        {"-", 8, true},  {"*", 9, true},  {"/", 9, true},  {"^", 10, true},
    };
}

void FillFunctionTable() {
    // min and max take an argument list of at least one value with no upper limit; pi must be
    // written with empty brackets.
    Functions() = {
        {"min", true, 1, 0},
        {"max", true, 1, 0},
        {"pi", false, 0, 0},
    };
}

const std::vector<TOperatorDef>& OperatorTable() {
    // An empty table triggers the fill, so callers need not call the Fill functions first.
    if (Operators().empty()) FillOperatorTable();
    return Operators();
}

const std::vector<TFunctionDef>& FunctionTable() {
    if (Functions().empty()) FillFunctionTable();
    return Functions();
}

int CharPosition(std::string_view Source, std::size_t ByteOffset) {
    int pos = 1;
    // Only lead bytes are counted: in "°C", where "°" is two bytes, offsets 1 and 2 both give
    // position 2.
    for (std::size_t i = 0; i < ByteOffset && i < Source.size(); ++i)
        if ((static_cast<unsigned char>(Source[i]) & 0xC0) != 0x80) ++pos; // not a continuation
    return pos;
}

namespace {

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Records the first error only; later calls keep it.
bool Fail(TFormulaError* Err, std::string_view Src, std::size_t At, std::string Reason) {
    // Returns false so callers can write return Fail(...).
    if (Err && Err->Reason.empty()) {
        Err->Reason = std::move(Reason);
        Err->Position = CharPosition(Src, At);
    }
    return false;
}

std::string Quoted(std::string_view T) {
    std::string r = "\"";
    r.append(T);
    r += '"';
    return r;
}

// The reason for a character the lexer cannot classify at p; Prev is the token before it.
std::string UnexpectedAt(std::string_view Src, std::size_t p, const TToken* Prev, std::size_t& At) {
    const auto c = static_cast<unsigned char>(Src[p]);
    At = p;
    if (IsLetter(Src[p])) {
        std::size_t e = p;
        while (e < Src.size() && (IsLetter(Src[e]) || IsDigit(Src[e])))
            ++e;
        // A function name followed by more letters ("minimum") is one unknown name.
        std::size_t b = p;
        if (Prev && Prev->TokenType == ttFunction && std::size_t(Prev->SrcEnd) == p)
            b = std::size_t(Prev->SrcBegin);
        // A number followed directly by e or E and a digit or sign: an exponent.
        if (Prev && (Prev->TokenType == ttInt || Prev->TokenType == ttReal) &&
            std::size_t(Prev->SrcEnd) == p && (c == 'e' || c == 'E') && p + 1 < Src.size() &&
            (IsDigit(Src[p + 1]) || Src[p + 1] == '+' || Src[p + 1] == '-')) {
            // Points at the start of the number, e.g. position 1 for "2e5", not at the "e".
            At = std::size_t(Prev->SrcBegin);
            return "Zahl mit Exponent: bitte ohne \"e\" ausschreiben";
        }
        At = b;
        const std::string_view name = Src.substr(b, e - b);
        std::size_t q = e;
        // A name followed by "(", after any blanks, is taken as a function call; otherwise it is
        // reported as an unknown name.
        while (q < Src.size() && IsBlank(Src[q]))
            ++q;
        if (q < Src.size() && Src[q] == '(') {
            std::string r = "Unbekannte Funktion " + Quoted(name);
            // Upper-case spellings of a known name get the right one.
            std::string lower(name);
            // Lower-casing is ASCII only. A name already in lower case gets the generic list, so
            // "MAX(" suggests max but "maxi(" does not.
            for (char& ch : lower)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            for (const auto& f : FunctionTable())
                if (lower == f.Name && lower != name)
                    return r + ": bitte klein schreiben (" + f.Name + ")";
            return r + " (bekannt: min, max, pi)";
        }
        return "Unbekannter Name " + Quoted(name);
    }
    // Control codes below 32, and 127, are named by their number instead of being shown.
    if (c < 32 || c == 127) return "Unerwartetes Steuerzeichen (Code " + std::to_string(c) + ")";
    // The whole UTF-8 sequence, so "°" shows as one character.
    std::size_t len = 1;
    // A lead byte from 0xC0 upward takes up to three following continuation bytes.
    if (c >= 0xC0) {
        while (p + len < Src.size() && len < 4 &&
               (static_cast<unsigned char>(Src[p + len]) & 0xC0) == 0x80)
            ++len;
    }
    return "Unerwartetes Zeichen " + Quoted(Src.substr(p, len));
}

} // namespace

bool TLexer::Tokenise(std::string_view Src, TTokenList& Tokens, TIntList& Channels,
                      TFormulaError* Err) {
    // Trailing characters with codes up to 32 do not count.
    std::size_t n = Src.size();
    // Trailing spaces and control characters are cut before anything else, so "1+ \n" lexes as
    // "1+".
    while (n > 0 && static_cast<unsigned char>(Src[n - 1]) <= 32)
        --n;
    Src = Src.substr(0, n);
    if (Src.empty()) {
        Fail(Err, Src, 0, "Formel ist leer");
        if (Err) Err->Position = 0; // no place to point at
        return false;
    }

    const auto& ops = OperatorTable();
    const auto& funcs = FunctionTable();
    // Appends T as the token of the source bytes [b, e).
    auto add = [&Tokens](std::unique_ptr<TToken> T, std::size_t b, std::size_t e) {
        T->SrcBegin = int(b);
        T->SrcEnd = int(e);
        Tokens.push_back(std::move(T));
    };
    std::size_t p = 0;
    for (;;) {
        while (p < n && IsBlank(Src[p]))
            ++p;
        if (p >= n) return true;
        const char c = Src[p];
        if (IsDigit(c)) {
            // e1 scans digits and dots, e2 digits only. Equal ends mean there is no dot, so the
            // text is an integer.
            std::size_t e1 = p, e2 = p;
            while (e1 < n && (IsDigit(Src[e1]) || Src[e1] == '.'))
                ++e1;
            while (e2 < n && IsDigit(Src[e2]))
                ++e2;
            const std::string_view num = Src.substr(p, e1 - p);
            if (e1 == e2) {
                int v = 0;
                auto r = std::from_chars(num.data(), num.data() + num.size(), v);
                // from_chars must consume every digit into an int; e.g. "3000000000" overflows and
                // is refused.
                if (r.ec != std::errc() || r.ptr != num.data() + num.size())
                    return Fail(Err, Src, p, "Zahl zu groß: " + std::string(num));
                add(std::make_unique<TIntToken>(v), p, e1);
            } else {
                // "." is the decimal point here whatever the locale; a second "." is an error.
                if (num.find('.', num.find('.') + 1) != std::string_view::npos)
                    return Fail(Err, Src, p, "Zahl mit mehr als einem Punkt: " + std::string(num));
                double v = 0.0;
                if (!ParseReal(num, v))
                    return Fail(Err, Src, p, "Zahl nicht lesbar: " + std::string(num));
                add(std::make_unique<TRealToken>(v), p, e1);
            }
            p = e1;
        } else if (c == '#') {
            std::size_t q = p + 1;
            if (q >= n || !IsDigit(Src[q]))
                return Fail(Err, Src, p, "Kanalnummer fehlt nach \"#\"");
            long long ch = 0;
            while (q < n && IsDigit(Src[q])) {
                // Digits stop accumulating at 1000, so a long run like "#99999999999" cannot
                // overflow. The token is still added, holding 1000, before the failure.
                if (ch < 1000) ch = ch * 10 + (Src[q] - '0');
                ++q;
            }
            add(std::make_unique<TChannelToken>(ch < 1000 ? int(ch) : 1000), p, q);
            if (ch >= 1000)
                return Fail(Err, Src, p,
                            "Kanal " + Quoted(Src.substr(p, q - p)) + " außerhalb 0 bis 999");
            // Only channels 0 to 999 are collected, in the order they appear; CheckSource reports
            // the first of them.
            Channels.Add(static_cast<int>(ch));
            p = q;
        } else if (c == '\'' || c == '"') {
            std::string text;
            std::size_t from = p + 1;
            std::size_t q = from;
            for (;;) {
                // Either quote character closes a string opened by either, so 'abc" is one string.
                while (q < n && Src[q] != '\'' && Src[q] != '"')
                    ++q;
                if (q >= n) return Fail(Err, Src, p, "Anführungszeichen nicht geschlossen");
                if (q > from && Src[q - 1] == '/') {
                    // "/" escapes the quote: keep the quote, drop the "/".
                    text.append(Src.substr(from, q - 1 - from));
                    text.push_back(Src[q]);
                    from = ++q;
                    continue;
                }
                text.append(Src.substr(from, q - from));
                break;
            }
            // The token spans both quotes; q is the closing quote.
            add(std::make_unique<TStringToken>(std::move(text)), p, q + 1);
            p = q + 1;
        } else {
            bool found = false;
            // Table order decides the match: "<=" is tried before "<", so "#1<=2" yields a single
            // operator.
            for (std::size_t i = 0; i < ops.size() && !found; ++i) {
                std::string_view t(ops[i].Text);
                if (Src.substr(p, t.size()) == t) {
                    // The operator number is the 1-based table index, matching TOperatorNo.
                    add(std::make_unique<TOperatorToken>(int(i) + 1), p, p + t.size());
                    p += t.size();
                    found = true;
                }
            }
            for (std::size_t i = 0; i < funcs.size() && !found; ++i) {
                std::string_view t(funcs[i].Name);
                // Function names match as prefixes, so "minimum" lexes "min" and fails on "imum",
                // which UnexpectedAt then reports as the whole name.
                if (Src.substr(p, t.size()) == t) {
                    add(std::make_unique<TFunctionToken>(int(i) + 1), p, p + t.size());
                    p += t.size();
                    found = true;
                }
            }
            if (!found) {
                std::size_t at = p;
                std::string why =
                    UnexpectedAt(Src, p, Tokens.empty() ? nullptr : Tokens.back().get(), at);
                return Fail(Err, Src, at, std::move(why));
            }
        }
    }
}
