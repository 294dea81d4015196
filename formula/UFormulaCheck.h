#pragma once
// Checking an instrument's input text the way the dependency build does, with a reason for the
// user when it cannot be used. Runs on the main thread on lists of its own, so it may be called
// at any time (while the user types, when an instrument paints).

#include <string>
#include <string_view>

#include "formula/ULexer.h"

// Whether Source can be used as the input of an instrument of InputKind (1: numeric formula,
// 2: text of one channel, 3: output channel; other kinds are lexed only), exactly as the
// dependency build decides. On failure Err holds why. Channel receives the first channel the
// text names (-1: none).
bool CheckSource(std::string_view Source, int InputKind, TFormulaError& Err,
                 int* Channel = nullptr);

// True when Source holds nothing but blanks and control characters: no input given yet.
bool IsBlankSource(std::string_view Source);

// The reason with its position, as the user reads it: "Operand fehlt am Ende, an Stelle 3".
std::string FormulaErrorText(const TFormulaError& Err);
