#pragma once
// Formula parser: recursive descent with precedence climbing, from tokens to reverse Polish.

#include "formula/ULexer.h"

class TParser {
public:
    // Turns Tokens into the reverse-Polish Program (emptied by the caller); returns Ok.
    // A leading minus inserts a -1 token into Tokens.
    static bool Parse(TTokenList& Tokens, TProgram& Program);
};

inline bool Parse(TTokenList& Tokens, TProgram& Program) { return TParser::Parse(Tokens, Program); }
