// Tokenise, Parse and evaluation on arbitrary formulas.
#include "FuzzSupport.h"
#include "formula/UParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TTerminal& t = FuzzEngine();
    TTokenList tokens;
    TIntList channels;
    TProgram program;
    const std::string_view src(reinterpret_cast<const char*>(Data), Size);
    if (!Tokenise(src, tokens, channels)) return 0;
    // Every channel number that Tokenise reports must lie between 0 and 999. Any other number
    // traps, so the fuzzer records the input as a crash.
    for (int c : channels.Items)
        if (c < 0 || c > 999) __builtin_trap();
    if (!Parse(tokens, program)) return 0;
    // Evaluation reads the engine, so it runs under the same guard as Decode.
    TDecodeGuard g(t);
    volatile double v = TInterpreter::Evaluate(program, t);
    (void)v;
    return 0;
}
