#pragma once
// Formula parser: recursive descent with precedence climbing, from tokens to reverse Polish.

#include "formula/ULexer.h"

class TParser {
public:
    // Turns Tokens into the reverse-Polish Program (emptied by the caller); returns Ok.
    // A leading minus inserts a -1 token into Tokens. Tokens left over after a complete formula
    // ("5)", "5;6") are an error. With Err, the reason of a failure is reported there; Source is
    // the text the tokens were made from (for positions and quotes).
    static bool Parse(TTokenList& Tokens, TProgram& Program, TFormulaError* Err = nullptr,
                      std::string_view Source = {});
};

inline bool Parse(TTokenList& Tokens, TProgram& Program, TFormulaError* Err = nullptr,
                  std::string_view Source = {}) {
    return TParser::Parse(Tokens, Program, Err, Source);
}
