/*
 * Each SetValue on a TRecordingInput runs the base setter and then appends a numeric entry to the
 * one process-wide log that Deliveries returns, which nothing here clears.
 */
#pragma once
// A widget-free instrument for engine tests: records every delivery in order.

#include "instruments/model/uElementInput.h"

#include <string>
#include <vector>

struct TDelivery {
    const TElementInput* Who;
    bool Numeric;
    double Value;
    std::string Text;
};

inline std::vector<TDelivery>& Deliveries() {
    static std::vector<TDelivery> log;
    return log;
}

class TRecordingInput : public TElementInput {
public:
    TRecordingInput(int Kind, const char* Formula) {
        InputKind = Kind;
        Source = Formula;
    }
    void SetValue(double V) override {
        TElementInput::SetValue(V);
        Deliveries().push_back({this, true, V, {}});
    }
};
