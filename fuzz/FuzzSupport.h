/*
 * Builds one engine per process and shares it across all fuzz inputs, and offers a decode call
 * made under the engine's guard. The first call to FuzzEngine fills the operator and function
 * tables, initialises the elements and creates the terminal. It then creates three formula inputs,
 * two text inputs and one output input on low channels, computes the channel dependencies and
 * turns on a console whose sink only reads each text's size. Later calls return the same terminal.
 */
#pragma once
// Shared set-up of the fuzz targets: one engine with a few instruments on low channels, so
// decoded values run through formulas too.

#include "core/uTerminal.h"
#include "formula/UInterpreter.h"
#include "instruments/model/uElementInput.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

class TFuzzInput : public TElementInput {
public:
    TFuzzInput(int Kind, const char* Formula) {
        InputKind = Kind;
        Source = Formula;
    }
};

inline TTerminal& FuzzEngine() {
    // The lambda runs only on the first call. The terminal and the inputs created here are never
    // deleted, so every fuzz input meets the same engine state.
    static TTerminal* term = [] {
        FillOperatorTable();
        FillFunctionTable();
        ElementsInit();
        auto* t = new TTerminal;
        new TFuzzInput(ikFormula, "#5+1");
        new TFuzzInput(ikFormula, "min(#1;#2;#5*2)+#3^2/#4");
        new TFuzzInput(ikFormula, "(#1>#2)+(#7==#1)-(#9/=0)");
        new TFuzzInput(ikText, "#25");
        new TFuzzInput(ikText, "#7");
        new TFuzzInput(ikOutput, "#9");
        UpdateChannelDependencies(*t);
        t->ConsoleActive = true;
        t->ConsoleSink = [](std::string_view s) {
            volatile std::size_t n = s.size();
            (void)n;
        };
        return t;
    }();
    return *term;
}

// The guard is held for the whole Decode call. The forward flag that Decode sets is not looked at.
inline void DecodeLocked(TTerminal& t, std::string_view cmd) {
    bool fwd;
    TDecodeGuard g(t);
    t.Decode(cmd, fwd);
}
