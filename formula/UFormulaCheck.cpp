/*
 * Checks an instrument's input text on throwaway token lists: it lexes the text, then either
 * parses it as a formula or requires exactly one channel reference for text and output inputs, and
 * turns the resulting error into the message the user reads.
 */
#include "formula/UFormulaCheck.h"

#include "formula/UParser.h"

bool IsBlankSource(std::string_view Source) {
    for (char c : Source)
        if (static_cast<unsigned char>(c) > 32) return false;
    return true;
}

bool CheckSource(std::string_view Source, int InputKind, TFormulaError& Err, int* Channel) {
    Err = {};
    if (Channel) *Channel = -1;
    TTokenList tokens;
    TIntList channels;
    TProgram program;
    bool ok = TLexer::Tokenise(Source, tokens, channels, &Err);
    // The first channel is reported only after a clean lex, so text that fails to lex leaves -1.
    if (ok && Channel && channels.Count() > 0) *Channel = channels[0];
    if (!ok) return false;
    if (InputKind == 1) return TParser::Parse(tokens, program, &Err, Source);
    if (InputKind == 2 || InputKind == 3) {
        if (channels.Count() == 1) return true;
        if (channels.Count() == 0) {
            Err.Reason = "Kein Kanal angegeben, z.B. #5";
            Err.Position = 0;
            return false;
        }
        // The second channel reference is the one too many.
        int seen = 0;
        for (const auto& t : tokens)
            if (t->TokenType == ttChannel && ++seen == 2) {
                Err.Reason = "Nur ein Kanal erlaubt, z.B. #5";
                // Points at the second "#", e.g. "#5+#6" reports position 4.
                Err.Position = CharPosition(Source, std::size_t(t->SrcBegin));
                break;
            }
        return false;
    }
    return true;
}

std::string FormulaErrorText(const TFormulaError& Err) {
    if (Err.Position <= 0) return Err.Reason;
    return Err.Reason + ", an Stelle " + std::to_string(Err.Position);
}
