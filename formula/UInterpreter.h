#pragma once
// Evaluator of reverse-Polish programs and the triggers that bind instruments to channels.

#include "formula/ULexer.h"

class TElementInput;
class TTerminal;

class TUPNStack {
public:
    static constexpr int Capacity = 1000;
    void Push(double V) {
        if (Count < Capacity) Items[Count++] = V;
    }
    // Popping an empty stack yields 0.0.
    double Pop() { return Count > 0 ? Items[--Count] : 0.0; }
    void Clear() { Count = 0; }
    int Count = 0;
    double Items[Capacity]{};
};

class TInterpreter {
public:
    // Runs Program against the channel values of Term; always completes.
    static double Evaluate(const TProgram& Program, const TTerminal& Term);
};

// Dependency build: lexes and parses every instrument's Source and registers it on its channels
// (takes the decoder lock of the global Terminal).
void UpdateChannelDependencies();
void UpdateChannelDependencies(TTerminal& Term);

// Triggers called by Decode with the lock held.
void Calculate(TElementInput* Instrument, const TTerminal& Term);
void ForwardString(TElementInput* Instrument, const TTerminal& Term);
