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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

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
    Functions() = {
        {"min", true, 1, 0},
        {"max", true, 1, 0},
        {"pi", false, 0, 0},
    };
}

const std::vector<TOperatorDef>& OperatorTable() {
    if (Operators().empty()) FillOperatorTable();
    return Operators();
}

const std::vector<TFunctionDef>& FunctionTable() {
    if (Functions().empty()) FillFunctionTable();
    return Functions();
}

bool TLexer::Tokenise(std::string_view Src, TTokenList& Tokens, TIntList& Channels) {
    // Trailing characters with codes up to 32 do not count.
    std::size_t n = Src.size();
    while (n > 0 && static_cast<unsigned char>(Src[n - 1]) <= 32) --n;
    Src = Src.substr(0, n);
    if (Src.empty()) return false;

    const auto& ops = OperatorTable();
    const auto& funcs = FunctionTable();
    std::size_t p = 0;
    for (;;) {
        while (p < n && IsBlank(Src[p])) ++p;
        if (p >= n) return true;
        const char c = Src[p];
        if (IsDigit(c)) {
            std::size_t e1 = p, e2 = p;
            while (e1 < n && (IsDigit(Src[e1]) || Src[e1] == '.')) ++e1;
            while (e2 < n && IsDigit(Src[e2])) ++e2;
            const std::string_view num = Src.substr(p, e1 - p);
            if (e1 == e2) {
                int v = 0;
                auto r = std::from_chars(num.data(), num.data() + num.size(), v);
                if (r.ec != std::errc() || r.ptr != num.data() + num.size()) return false;
                Tokens.push_back(std::make_unique<TIntToken>(v));
            } else {
                // "." is the decimal point here whatever the locale; a second "." is an error.
                if (num.find('.', num.find('.') + 1) != std::string_view::npos) return false;
                double v = 0.0;
                if (!ParseReal(num, v)) return false;
                Tokens.push_back(std::make_unique<TRealToken>(v));
            }
            p = e1;
        } else if (c == '#') {
            std::size_t q = p + 1;
            if (q >= n || !IsDigit(Src[q])) return false;
            long long ch = 0;
            while (q < n && IsDigit(Src[q])) {
                if (ch < 1000) ch = ch * 10 + (Src[q] - '0');
                ++q;
            }
            Tokens.push_back(std::make_unique<TChannelToken>(ch < 1000 ? int(ch) : 1000));
            if (ch >= 1000) return false;
            Channels.Add(static_cast<int>(ch));
            p = q;
        } else if (c == '\'' || c == '"') {
            std::string text;
            std::size_t from = p + 1;
            std::size_t q = from;
            for (;;) {
                while (q < n && Src[q] != '\'' && Src[q] != '"') ++q;
                if (q >= n) return false;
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
            Tokens.push_back(std::make_unique<TStringToken>(std::move(text)));
            p = q + 1;
        } else {
            bool found = false;
            for (std::size_t i = 0; i < ops.size() && !found; ++i) {
                std::string_view t(ops[i].Text);
                if (Src.substr(p, t.size()) == t) {
                    Tokens.push_back(std::make_unique<TOperatorToken>(int(i) + 1));
                    p += t.size();
                    found = true;
                }
            }
            for (std::size_t i = 0; i < funcs.size() && !found; ++i) {
                std::string_view t(funcs[i].Name);
                if (Src.substr(p, t.size()) == t) {
                    Tokens.push_back(std::make_unique<TFunctionToken>(int(i) + 1));
                    p += t.size();
                    found = true;
                }
            }
            if (!found) return false;
        }
    }
}
