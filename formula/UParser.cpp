#include "formula/UParser.h"

namespace {

// Working state of one Parse; the parser never re-enters.
struct TParseState {
    TTokenList* In = nullptr;
    TProgram* Out = nullptr;
    std::size_t Pos = 0;
    bool Ok = true;
    int Depth = 0;

    bool Inside() const { return Pos < In->size(); }
    TToken* At(std::size_t i) const { return (*In)[i].get(); }
    int PeekType(std::size_t i) {
        if (i < In->size()) return At(i)->TokenType;
        Ok = false;
        return 0;
    }
    bool IsOp(std::size_t i, int op) const {
        return i < In->size() && At(i)->TokenType == ttOperator &&
               static_cast<TOperatorToken*>(At(i))->Op == op;
    }
};

// Nesting beyond this is refused instead of running the native stack dry; a 255-character
// formula cannot come near it.
constexpr int MaxDepth = 500;

void ParseExpression(TParseState& s);

void ParseBracket(TParseState& s) {
    ++s.Pos; // "("
    ParseExpression(s);
    if (!s.Ok) return;
    if (s.IsOp(s.Pos, opClose)) ++s.Pos;
    else s.Ok = false;
}

void ParseFunction(TParseState& s) {
    auto* f = static_cast<TFunctionToken*>(s.At(s.Pos));
    ++s.Pos;
    if (!s.IsOp(s.Pos, opOpen)) {
        s.Ok = false;
        return;
    }
    ++s.Pos;
    int count = 0;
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
                s.Ok = false;
                return;
            }
        }
    }
    ++s.Pos; // ")"
    const auto& def = FunctionTable()[f->Func - 1];
    if (def.HasArgList) {
        if (count < def.MinArgs || (def.MaxArgs != 0 && count > def.MaxArgs)) s.Ok = false;
    } else if (count != def.MinArgs) {
        s.Ok = false;
    }
    if (!s.Ok) return;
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
        s.Out->push_back(s.At(s.Pos));
        ++s.Pos;
        break;
    case ttOperator:
        if (static_cast<TOperatorToken*>(s.At(s.Pos))->Op == opOpen) ParseBracket(s);
        else s.Ok = false;
        break;
    case ttFunction:
        ParseFunction(s);
        break;
    default:
        s.Ok = false;
    }
}

void ParseOperator(TParseState& s) {
    auto* o = static_cast<TOperatorToken*>(s.At(s.Pos));
    const auto& ops = OperatorTable();
    if (!ops[o->Op - 1].Binary) {
        s.Ok = false;
        return;
    }
    const int prec = ops[o->Op - 1].Precedence;
    ++s.Pos;
    ParseOperand(s);
    while (s.Ok && s.Inside()) {
        TToken* next = s.At(s.Pos);
        if (next->TokenType != ttOperator) {
            s.Ok = false;
            return;
        }
        const int nop = static_cast<TOperatorToken*>(next)->Op;
        if (ops[nop - 1].Precedence > prec) {
            if (++s.Depth > MaxDepth) {
                s.Ok = false;
                return;
            }
            ParseOperator(s);
            --s.Depth;
        } else {
            break;
        }
    }
    if (s.Ok) s.Out->push_back(o);
}

void ParseNegation(TParseState& s) {
    const std::size_t at = s.Pos;
    static_cast<TOperatorToken*>(s.At(at))->Op = opTimes;
    s.In->insert(s.In->begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<TIntToken>(-1));
    s.Out->push_back(s.At(at));
    TToken* times = s.At(at + 1);
    s.Pos = at + 2;
    ParseOperand(s);
    if (s.Ok) s.Out->push_back(times);
}

void ParseExpression(TParseState& s) {
    if (++s.Depth > MaxDepth) {
        s.Ok = false;
        return;
    }
    if (s.IsOp(s.Pos, opMinus)) ParseNegation(s);
    else ParseOperand(s);
    while (s.Ok && s.Inside()) {
        TToken* t = s.At(s.Pos);
        if (t->TokenType != ttOperator) {
            s.Ok = false;
            break;
        }
        const int op = static_cast<TOperatorToken*>(t)->Op;
        if (op == opClose || op == opSemicolon) break;
        ParseOperator(s);
    }
    --s.Depth;
}

} // namespace

bool TParser::Parse(TTokenList& Tokens, TProgram& Program) {
    TParseState s;
    s.In = &Tokens;
    s.Out = &Program;
    ParseExpression(s);
    return s.Ok;
}
