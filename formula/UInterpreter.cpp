/*
 * Runs parsed reverse-Polish programs on one shared stack against a terminal's channel table, and
 * rebuilds which instruments each channel triggers. UpdateChannelDependencies re-lexes and
 * re-parses every instrument under the decoder lock and registers it on the channels it reads. The
 * triggers Calculate and ForwardString then evaluate a formula or copy a channel's text, but only
 * for instruments whose source was found valid.
 */
#include "formula/UInterpreter.h"

#include "core/uTerminal.h"
#include "formula/UParser.h"
#include "instruments/model/uElementInput.h"

#include <cmath>

namespace {

// The evaluator's working stack; evaluation only runs inside Decode, under the decoder lock.
TUPNStack Stack;

// Whole exponents up to 1e9 in magnitude are computed by squaring, e.g. Power(2, -3): r becomes 2,
// then 8, and the result is 1/8 = 0.125. Other exponents use exp and log when the base is
// positive.
double Power(double a, double b) {
    if (b == 0.0) return 1.0;
    if (a == 0.0 && b > 0.0) return 0.0;
    if (std::isfinite(b) && b == std::trunc(b) && std::fabs(b) <= 1e9) {
        // Repeated multiplication by squaring; the reciprocal for negative exponents.
        double base = a, r = 1.0;
        auto n = static_cast<long long>(std::fabs(b));
        while (n > 0) {
            if (n & 1) r *= base;
            base *= base;
            n >>= 1;
        }
        return b < 0 ? 1.0 / r : r;
    }
    if (a > 0.0) return std::exp(b * std::log(a));
    return std::pow(a, b); // a negative base to a non-whole exponent: NaN
}

double Compare(int op, double a, double b) {
    switch (op) {
    case opEqual:
        return a == b ? 1.0 : 0.0;
    case opNotEqual:
        return a != b ? 1.0 : 0.0; // true when either side is NaN
    case opLess:
        return a < b ? 1.0 : 0.0;
    case opLessEq:
        return a <= b ? 1.0 : 0.0;
    case opGreater:
        return a > b ? 1.0 : 0.0;
    case opGreaterEq:
        return a >= b ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

} // namespace

double TInterpreter::Evaluate(const TProgram& Program, const TTerminal& Term) {
    TUPNStack& s = Stack;
    s.Clear();
    for (TToken* t : Program) {
        switch (t->TokenType) {
        case ttInt:
            s.Push(static_cast<TIntToken*>(t)->Value);
            break;
        case ttReal:
            s.Push(static_cast<TRealToken*>(t)->Value);
            break;
        case ttChannel: {
            const int c = static_cast<TChannelToken*>(t)->Channel;
            // Channel numbers outside the table read as 0.0; the lexer stores 1000 for channels it
            // refuses.
            s.Push(c >= 0 && c < TTerminal::ChannelCount ? Term.ChannelTable[c].Value : 0.0);
            break;
        }
        case ttOperator: {
            const int op = static_cast<TOperatorToken*>(t)->Op;
            // Operands come off in reverse order: for "5 2 -", b is 2 and a is 5, giving 3.
            const double b = s.Pop();
            const double a = s.Pop();
            switch (op) {
            case opPlus:
                s.Push(a + b);
                break;
            case opMinus:
                s.Push(a - b);
                break;
            case opTimes:
                s.Push(a * b);
                break;
            case opDivide:
                // Division by zero yields NaN rather than an infinity.
                s.Push(b == 0.0 ? std::nan("") : a / b);
                break;
            case opPower:
                s.Push(Power(a, b));
                break;
            default:
                // Every remaining binary operator is a comparison, yielding 1.0 or 0.0.
                s.Push(Compare(op, a, b));
                break;
            }
            break;
        }
        case ttFunction: {
            auto* f = static_cast<TFunctionToken*>(t);
            if (f->Func == fnPi) {
                s.Push(3.141592653589793);
                break;
            }
            // min and max fold ArgCount popped values. A NaN anywhere makes the result NaN,
            // although a plain comparison with NaN would simply skip it.
            double r = s.Pop();
            bool nan = std::isnan(r);
            for (int i = 1; i < f->ArgCount; ++i) {
                const double v = s.Pop();
                nan = nan || std::isnan(v);
                if (f->Func == fnMin ? v < r : v > r) r = v;
            }
            s.Push(nan ? std::nan("") : r);
            break;
        }
        default:
            break; // strings are never evaluated
        }
    }
    return s.Pop();
}

void Calculate(TElementInput* Instrument, const TTerminal& Term) {
    if (Instrument->SourceValid && Instrument->InputKind == ikFormula)
        Instrument->SetValue(TInterpreter::Evaluate(Instrument->Program, Term));
}

void ForwardString(TElementInput* Instrument, const TTerminal& Term) {
    if (Instrument->SourceValid && Instrument->InputKind == ikText)
        Instrument->SetText(Term.ChannelTable[Instrument->SourceChannels[0]].Text);
}

void UpdateChannelDependencies(TTerminal& Term) {
    TDecodeGuard lock(Term);
    Term.ClearDependents();
    for (TElementInput* e : ElementList.Items) {
        // Program holds raw pointers into these tokens, so both are emptied before the source is
        // lexed again and no stale pointer survives.
        while (!e->Tokens.empty())
            e->Tokens.pop_back(); // last to first
        e->Program.clear();
        e->SourceChannels.Clear();
        e->SourceValid = TLexer::Tokenise(e->Source, e->Tokens, e->SourceChannels);
        if (e->InputKind == ikFormula) {
            if (e->SourceValid) e->SourceValid = TParser::Parse(e->Tokens, e->Program);
            if (e->SourceValid)
                for (int c : e->SourceChannels.Items)
                    Term.AddDependent(c, e);
        } else if (e->InputKind == ikText || e->InputKind == ikOutput) {
            // Text and output inputs need exactly one channel. The parser does not run for them,
            // so their tokens only have to lex.
            e->SourceValid = e->SourceValid && e->SourceChannels.Count() == 1;
            if (e->SourceValid) Term.AddDependent(e->SourceChannels[0], e);
        }
    }
    // Runs after every instrument has been registered, still under the lock.
    RebuildRefreshList();
}

void UpdateChannelDependencies() {
    if (Terminal) UpdateChannelDependencies(*Terminal);
}
