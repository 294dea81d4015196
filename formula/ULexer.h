#pragma once
// Formula lexer: cuts an instrument's input text into tokens and collects the channels it reads.
// The instruments' token lists and programs are built and run only with the decoder lock held
// (dependency build on the main thread, evaluation inside Decode). Lexing and parsing keep their
// working state on the stack, so the editor may also check a formula on its own lists at any
// time on the main thread.

#include "core/uLists.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TTokenType : int {
    ttInt = 1,
    ttReal = 2,
    ttString = 3,
    ttOperator = 4,
    ttFunction = 5,
    ttChannel = 7,
};

// Operator numbers: 1-based positions in the operator table.
enum TOperatorNo : int {
    opEqual = 1,     // ==
    opAssign = 2,    // =
    opOpen = 3,      // (
    opClose = 4,     // )
    opComma = 5,     // ,
    opSemicolon = 6, // ;
    opNotEqual = 7,  // /=
    opLessEq = 8,    // <=
    opLess = 9,      // <
    opGreaterEq = 10,
    opGreater = 11,
    opPlus = 12,
    opMinus = 13,
    opTimes = 14,
    opDivide = 15,
    opPower = 16,
};

enum TFunctionNo : int { fnMin = 1, fnMax = 2, fnPi = 3 };

struct TOperatorDef {
    const char* Text;
    int Precedence;
    bool Binary;
};

struct TFunctionDef {
    const char* Name;
    bool HasArgList;
    int MinArgs;
    int MaxArgs; // 0: no upper limit
};

class TToken {
public:
    explicit TToken(int Type) : TokenType(Type) {}
    virtual ~TToken() = default;
    const int TokenType;
    // Where the token stands in the source: byte offsets [SrcBegin, SrcEnd). Only error
    // reports read them.
    int SrcBegin = 0;
    int SrcEnd = 0;
};

class TIntToken : public TToken {
public:
    explicit TIntToken(int V) : TToken(ttInt), Value(V) {}
    int Value;
};

class TRealToken : public TToken {
public:
    explicit TRealToken(double V) : TToken(ttReal), Value(V) {}
    double Value;
};

class TStringToken : public TToken {
public:
    explicit TStringToken(std::string T) : TToken(ttString), Text(std::move(T)) {}
    std::string Text;
};

class TOperatorToken : public TToken {
public:
    explicit TOperatorToken(int O) : TToken(ttOperator), Op(O) {}
    int Op;
};

class TFunctionToken : public TToken {
public:
    explicit TFunctionToken(int F) : TToken(ttFunction), Func(F) {}
    int Func;
    int ArgCount = 0;
};

class TChannelToken : public TToken {
public:
    explicit TChannelToken(int C) : TToken(ttChannel), Channel(C) {}
    int Channel;
};

using TTokenList = std::vector<std::unique_ptr<TToken>>;
using TProgram = std::vector<TToken*>;

// The two tables, filled once at start-up (before any instrument is lexed).
void FillOperatorTable();
void FillFunctionTable();
const std::vector<TOperatorDef>& OperatorTable();
const std::vector<TFunctionDef>& FunctionTable();

// Why a formula is not well formed, for the user: a German reason and the 1-based character
// position it refers to (0: the formula as a whole). Filled by the first error only.
struct TFormulaError {
    std::string Reason; // UTF-8; empty while no error was found
    int Position = 0;
};

// The 1-based character position of a byte offset in a UTF-8 source.
int CharPosition(std::string_view Source, std::size_t ByteOffset);

class TLexer {
public:
    // Appends the tokens of Source to Tokens and its channel numbers to Channels (both empty on
    // entry); returns Ok. Tokens made before an error stay in the list. With Err, the reason of
    // a failure is reported there.
    static bool Tokenise(std::string_view Source, TTokenList& Tokens, TIntList& Channels,
                         TFormulaError* Err = nullptr);
};

inline bool Tokenise(std::string_view Source, TTokenList& Tokens, TIntList& Channels,
                     TFormulaError* Err = nullptr) {
    return TLexer::Tokenise(Source, Tokens, Channels, Err);
}
