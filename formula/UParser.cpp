/*
 * Parses a token list into a reverse-Polish program by recursive descent with precedence climbing,
 * appending raw pointers to the list's own tokens to Program. ParseExpression reads an operand, or
 * a leading minus, and hands each following binary operator to ParseOperator, which recurses while
 * the next operator binds tighter. Brackets and function calls re-enter ParseExpression. All
 * working state lives in one TParseState per call, only the first error reason is kept, and a
 * unary minus rewrites the token list itself.
 */
#include "formula/UParser.h"

namespace {

// Working state of one Parse; the parser never re-enters.
struct TParseState {
    TTokenList* In = nullptr;
    TProgram* Out = nullptr;
    std::size_t Pos = 0;
    bool Ok = true;
    int Depth = 0;
    int FunctionDepth = 0; // inside the argument list of a function
    TFormulaError* Err = nullptr;
    std::string_view Source;

    bool Inside() const { return Pos < In->size(); }
    TToken* At(std::size_t i) const { return (*In)[i].get(); }
    // Running off the end where an operand is needed is reported at the last token, e.g. "1+"
    // fails at position 2.
    int PeekType(std::size_t i) {
        if (i < In->size()) return At(i)->TokenType;
        FailAtEnd("Operand fehlt am Ende");
        return 0;
    }
    bool IsOp(std::size_t i, int op) const {
        return i < In->size() && At(i)->TokenType == ttOperator &&
               static_cast<TOperatorToken*>(At(i))->Op == op;
    }

    // Errors: the first one is kept. Reasons are built only when someone asks for them.
    void Fail(const TToken* T, std::string Reason) {
        // Once Ok is false nothing more is written, so a failure recorded without a reason is not
        // overwritten later.
        if (Ok && Err && Err->Reason.empty()) {
            Err->Reason = std::move(Reason);
            Err->Position = T ? CharPosition(Source, std::size_t(T->SrcBegin)) : 0;
        }
        Ok = false;
    }
    void FailAtEnd(const char* Reason) { Fail(In->empty() ? nullptr : In->back().get(), Reason); }
    // False after the first failure, which lets callers skip building messages that would be
    // thrown away.
    bool Reporting() const { return Ok && Err && Err->Reason.empty(); }
    // The token's text as it stands in the source, in quotes.
    std::string Quoted(const TToken* T) const {
        std::string r = "\"";
        // Falls back to the table text when the source range is empty or out of bounds, e.g. when
        // parsing without a source.
        if (std::size_t(T->SrcEnd) <= Source.size() && T->SrcBegin < T->SrcEnd)
            r.append(Source.substr(std::size_t(T->SrcBegin), std::size_t(T->SrcEnd - T->SrcBegin)));
        else if (T->TokenType == ttOperator)
            r += OperatorTable()[static_cast<const TOperatorToken*>(T)->Op - 1].Text;
        return r + '"';
    }
    std::string Text(std::size_t i) const {
        const TToken* t = At(i);
        if (std::size_t(t->SrcEnd) > Source.size() || t->SrcBegin >= t->SrcEnd) return {};
        return std::string(
            Source.substr(std::size_t(t->SrcBegin), std::size_t(t->SrcEnd - t->SrcBegin)));
    }
};

// Nesting beyond this is refused instead of running the native stack dry; a 255-character
// formula cannot come near it.
constexpr int MaxDepth = 500;

// A "," where an operator or an operand belongs: most often a decimal comma.
void FailComma(TParseState& s, std::size_t i) {
    if (!s.Reporting()) {
        s.Ok = false;
        return;
    }
    const TToken* c = s.At(i);
    const TToken* before = i > 0 ? s.At(i - 1) : nullptr;
    const TToken* after = i + 1 < s.In->size() ? s.At(i + 1) : nullptr;
    const std::string args = s.FunctionDepth > 0 ? "; Argumente mit \";\" trennen" : "";
    // Recognises a decimal comma written tight between two numbers, e.g. "1,5" suggests "1.5".
    if (before && after && (before->TokenType == ttInt || before->TokenType == ttReal) &&
        after->TokenType == ttInt && before->SrcEnd == c->SrcBegin &&
        after->SrcBegin == c->SrcEnd) {
        s.Fail(c, "Zahl mit Komma: bitte Punkt verwenden (" + s.Text(i - 1) + "." + s.Text(i + 1) +
                      ")" + args);
        return;
    }
    if (s.FunctionDepth > 0)
        s.Fail(c, "Argumente mit \";\" trennen, nicht mit \",\"");
    else
        s.Fail(c, "\",\" ist hier nicht erlaubt: Dezimalzahlen mit Punkt schreiben");
}

// An operator or a ";" standing where an operand belongs.
void FailOperand(TParseState& s) {
    if (!s.Reporting()) {
        s.Ok = false;
        return;
    }
    const TToken* t = s.At(s.Pos);
    if (t->TokenType == ttString) {
        s.Fail(t, "Text in Anführungszeichen ist in Formeln nicht erlaubt");
        return;
    }
    const int op = static_cast<const TOperatorToken*>(t)->Op;
    if (op == opComma)
        FailComma(s, s.Pos);
    else if (op == opMinus)
        s.Fail(t, "Vorzeichen \"-\" nur am Anfang oder in Klammern, z.B. 2*(-3)");
    else
        s.Fail(t, "Operand fehlt vor " + s.Quoted(t));
}

// An operand where an operator belongs.
void FailOperator(TParseState& s) {
    // When no reason is wanted, Fail still clears Ok so that parsing stops.
    s.Fail(s.At(s.Pos), s.Reporting() ? "Operator fehlt vor " + s.Quoted(s.At(s.Pos)) : "");
}

void ParseExpression(TParseState& s);

void ParseBracket(TParseState& s) {
    const TToken* open = s.At(s.Pos);
    ++s.Pos; // "("
    ParseExpression(s);
    if (!s.Ok) return;
    // If the inner expression ended without error on anything but ")", it reached the end of input
    // or a stray ";", because ParseExpression stops only there or at an error.
    if (s.IsOp(s.Pos, opClose))
        ++s.Pos;
    else if (!s.Inside())
        s.Fail(open, "Klammer \")\" fehlt");
    else
        s.Fail(s.At(s.Pos), "\";\" trennt nur Funktionsargumente, z.B. min(1;2)");
}

void ParseFunction(TParseState& s) {
    auto* f = static_cast<TFunctionToken*>(s.At(s.Pos));
    const auto& def = FunctionTable()[f->Func - 1];
    ++s.Pos;
    // Every function, pi included, must be followed by brackets.
    if (!s.IsOp(s.Pos, opOpen)) {
        s.Fail(f, s.Reporting() ? "Funktion " + s.Quoted(f) + " braucht Klammern, z.B. " +
                                      def.Name + (def.HasArgList ? "(#1;#2)" : "()")
                                : "");
        return;
    }
    const TToken* open = s.At(s.Pos);
    ++s.Pos;
    int count = 0;
    // FunctionDepth makes comma errors suggest ";" as the argument separator.
    ++s.FunctionDepth;
    if (s.IsOp(s.Pos, opClose)) {
        count = 0;
    } else {
        count = 1;
        for (;;) {
            ParseExpression(s);
            if (!s.Ok) return;
            if (s.IsOp(s.Pos, opSemicolon)) {
                ++s.Pos;
                ++count;
            } else if (s.IsOp(s.Pos, opClose)) {
                break;
            } else {
                s.Fail(open, "Klammer \")\" fehlt");
                return;
            }
        }
    }
    --s.FunctionDepth;
    ++s.Pos; // ")"
    bool fits;
    // For example, min(1;2;3) gives count 3, which fits min's minimum of one with no upper limit.
    if (def.HasArgList)
        fits = count >= def.MinArgs && (def.MaxArgs == 0 || count <= def.MaxArgs);
    else
        fits = count == def.MinArgs;
    if (!fits) {
        std::string want;
        if (!def.HasArgList || (def.MaxArgs != 0 && def.MaxArgs == def.MinArgs))
            want =
                def.MinArgs == 0 ? "keine Argumente" : std::to_string(def.MinArgs) + " Argumente";
        else
            want = "mindestens " + std::to_string(def.MinArgs) +
                   (def.MinArgs == 1 ? " Argument" : " Argumente");
        s.Fail(f, std::string(def.Name) + " erwartet " + want + ", nicht " + std::to_string(count));
        return;
    }
    // ArgCount tells the evaluator how many values to pop; the function follows its arguments in
    // the program.
    f->ArgCount = count;
    s.Out->push_back(f);
}

void ParseOperand(TParseState& s) {
    const int t = s.PeekType(s.Pos);
    if (!s.Ok) return;
    switch (t) {
    case ttInt:
    case ttReal:
    case ttChannel:
        // Numbers and channels go straight to the output as operands.
        s.Out->push_back(s.At(s.Pos));
        ++s.Pos;
        break;
    case ttOperator:
        if (static_cast<TOperatorToken*>(s.At(s.Pos))->Op == opOpen)
            ParseBracket(s);
        else
            FailOperand(s);
        break;
    case ttFunction:
        ParseFunction(s);
        break;
    default:
        FailOperand(s);
    }
}

// A non-binary operator where a binary one belongs.
void FailNotBinary(TParseState& s, TOperatorToken* o) {
    if (o->Op == opComma)
        FailComma(s, s.Pos);
    else if (o->Op == opAssign)
        s.Fail(o, "\"=\" ist kein Rechenzeichen: zum Vergleichen \"==\"");
    else if (o->Op == opOpen)
        s.Fail(o, "Operator fehlt vor \"(\"");
    else
        s.Fail(o, "Operator " + s.Quoted(o) + " ist hier nicht erlaubt");
}

void ParseOperator(TParseState& s) {
    auto* o = static_cast<TOperatorToken*>(s.At(s.Pos));
    const auto& ops = OperatorTable();
    // Non-binary entries such as "=", "(" or "," that reach this point are reported by
    // FailNotBinary.
    if (!ops[o->Op - 1].Binary) {
        FailNotBinary(s, o);
        return;
    }
    const int prec = ops[o->Op - 1].Precedence;
    ++s.Pos;
    ParseOperand(s);
    // Precedence climbing: in "1+2*3" the "*" binds tighter than "+", so the program becomes 1 2 3
    // * +. Equal precedence breaks out of the loop, which makes "1-2-3" left-associative: 1 2 - 3
    // -.
    while (s.Ok && s.Inside()) {
        TToken* next = s.At(s.Pos);
        if (next->TokenType != ttOperator) {
            FailOperator(s);
            return;
        }
        const int nop = static_cast<TOperatorToken*>(next)->Op;
        if (ops[nop - 1].Precedence > prec) {
            // Depth counts both nested operators and nested expressions against MaxDepth.
            if (++s.Depth > MaxDepth) {
                s.Fail(next, "Formel zu tief verschachtelt");
                return;
            }
            ParseOperator(s);
            --s.Depth;
        } else {
            break;
        }
    }
    // The operator is emitted after its right operand and after any tighter operators, which gives
    // postfix order.
    if (s.Ok) s.Out->push_back(o);
}

void ParseNegation(TParseState& s) {
    const std::size_t at = s.Pos;
    TToken* minus = s.At(at);
    // A leading minus becomes "-1 *": the minus token is turned into times and a new -1 token is
    // inserted before it, so "-#5" runs as -1 #5 *.
    static_cast<TOperatorToken*>(minus)->Op = opTimes;
    auto one = std::make_unique<TIntToken>(-1);
    // The inserted token borrows the minus's source range so that error positions stay correct.
    one->SrcBegin = minus->SrcBegin;
    one->SrcEnd = minus->SrcEnd;
    s.In->insert(s.In->begin() + static_cast<std::ptrdiff_t>(at), std::move(one));
    s.Out->push_back(s.At(at));
    TToken* times = s.At(at + 1);
    s.Pos = at + 2;
    ParseOperand(s);
    // Only the operand right after the minus is negated before later operators apply, so "-2^2"
    // runs as -1 2 * 2 ^ and gives 4.
    if (s.Ok) s.Out->push_back(times);
}

void ParseExpression(TParseState& s) {
    if (++s.Depth > MaxDepth) {
        s.Fail(s.Inside() ? s.At(s.Pos) : nullptr, "Formel zu tief verschachtelt");
        return;
    }
    // A minus is accepted as a sign only at the start of an expression: the formula, a bracket, or
    // a function argument.
    if (s.IsOp(s.Pos, opMinus))
        ParseNegation(s);
    else
        ParseOperand(s);
    while (s.Ok && s.Inside()) {
        TToken* t = s.At(s.Pos);
        if (t->TokenType != ttOperator) {
            FailOperator(s);
            break;
        }
        const int op = static_cast<TOperatorToken*>(t)->Op;
        // ")" and ";" end this expression and return control to the caller, which checks which one
        // it expected.
        if (op == opClose || op == opSemicolon) break;
        ParseOperator(s);
    }
    --s.Depth;
}

} // namespace

bool TParser::Parse(TTokenList& Tokens, TProgram& Program, TFormulaError* Err,
                    std::string_view Source) {
    TParseState s;
    s.In = &Tokens;
    s.Out = &Program;
    s.Err = Err;
    s.Source = Source;
    if (Tokens.empty()) {
        // A fail with a null token reports position 0, meaning the whole formula.
        s.Fail(nullptr, "Formel ist leer");
        return false;
    }
    ParseExpression(s);
    // The formula ends where its expression ends: a ")" or ";" left over is an error.
    if (s.Ok && s.Inside()) {
        const TToken* t = s.At(s.Pos);
        if (s.IsOp(s.Pos, opClose))
            s.Fail(t, "Klammer \")\" ohne passende \"(\"");
        else
            s.Fail(t, "\";\" trennt nur Funktionsargumente, z.B. min(1;2)");
    }
    return s.Ok;
}
