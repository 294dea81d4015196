#pragma once
// Value text conversions and 1-based string scanning helpers shared by the whole program.
// Texts are byte strings; positions count from 1 and 0 means "not found". Numbers are read with
// "." or "," as decimal separator whatever the locale; numbers written by the program use the
// system separator, read from QLocale() at each call. No function here touches the C locale.

#include <cstdint>
#include <string>
#include <string_view>

// The user's decimal separator: ',' or '.' (QLocale().decimalPoint(), read at each call).
char SystemDecimalSeparator();

int DigitsToInt(std::string_view Text, bool& Ok);
double TextToReal(std::string_view Text, bool& Ok);
std::string RealToText(double Value, bool& Ok);
std::string RealToText(double Value);
// The same with a decimal separator chosen by the caller (a file layout that fixes it).
std::string RealToTextWith(double Value, char DecimalSep, bool& Ok);
int TextToInt(std::string_view Text, bool& Ok);
bool TextToBool(std::string_view Text, bool& Ok);
std::string BoolToText(bool B);
std::string ColorToText(std::int32_t C);
std::string CutDecimals(std::string_view Text, int Decimals, bool Pad);
std::string ZeroText(int N);

// Locale-free reader behind TextToReal: blanks around, sign, digits with at most one "." or ",",
// optional exponent. Never allocates.
bool ParseReal(std::string_view Text, double& Value);

bool IsBlank(char c);
int FindStrIn(std::string_view S, std::string_view Sub, int From, int To);
int FindStr(std::string_view S, std::string_view Sub, int From = 1);
int FindAnyOfIn(std::string_view S, std::string_view Set, int From, int To);
int FindAnyOf(std::string_view S, std::string_view Set, int From = 1);
int FindNotOfIn(std::string_view S, std::string_view Set, int From, int To);
int FindNotOf(std::string_view S, std::string_view Set, int From = 1);
int FirstNonBlank(std::string_view S, int From);
int LastNonBlank(std::string_view S, int Down);
std::string CopyRange(std::string_view S, int From, int To);
std::string CopyFrom(std::string_view S, int From);
bool MatchAt(std::string_view S, std::string_view Sub, int Pos);
