/*
 * Binds every field of TTestObj to a key of a loader set through getter and setter pairs. Some
 * pairs are member functions and some are lambdas. Each setter calls Record, so a test can read
 * SetCalls and SetOrder to see how many values were set and in what key order. Objects that the
 * set creates while loading are kept alive in CreatedObjects, and FindValue looks up a registered
 * entry by its key.
 */
#pragma once
// A saveable test class with one field of every value kind, and its settings set "MXTEST".
// Every setter counts its calls, so a refused text is told apart from one that happens to
// set the value it already had.

#include "project/uFileLoader.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

class TTestObj : public TSaveable {
public:
    int Decimal = 7;
    double Thickness = 2.5;
    bool Active = false;
    std::int32_t FrameColor = 0x00C0C0C0;
    std::int32_t ScaleColor = 0;
    int Left = 1;
    int Top = 2;
    QString Denom = QStringLiteral("def");
    QString Source1 = QStringLiteral("#1");
    bool Source1Active = false;
    TFontSpec Font{QStringLiteral("Arial"), 9, 0x11, true, false, false, false};
    int SetCalls = 0;
    std::vector<std::string> SetOrder; // keys of the setters called, in order

    // Member functions for some values, so binding of member pointers is exercised too.
    int GetDecimal() const { return Decimal; }
    // The comma operator runs Record before the assignment, so a call is counted even when V
    // equals the value already held.
    void SetDecimal(int V) { Record("decimal"), Decimal = V; }
    QString GetDenom() const { return Denom; }
    void SetDenom(const QString& V) { Record("denom"), Denom = V; }
    int GetLeft() const { return Left; }
    void SetLeft(int V) { Record("left"), Left = V; }
    int GetTop() const { return Top; }
    void SetTop(int V) { Record("top"), Top = V; }

    // SetCalls always equals SetOrder.size(), since both grow here together and nothing else
    // changes them.
    void Record(const char* Key) {
        ++SetCalls;
        SetOrder.emplace_back(Key);
    }
};

// Objects made by the set's CreateObject; the test owns them.
inline std::vector<std::unique_ptr<TTestObj>>& CreatedObjects() {
    // This is one static list for the whole process, and nothing here clears it, so objects from
    // an earlier load stay in it.
    static std::vector<std::unique_ptr<TTestObj>> objects;
    return objects;
}

// Registers "MXTEST" (or Name) with all seven kinds; keys in file order.
inline TFLSet* RegisterTestSet(std::string_view Name = "MXTEST") {
    // The factory returns a raw pointer to the object it just created, while the vector keeps
    // ownership.
    TFLSet* set = TFLSet::Create(Name, [] {
        CreatedObjects().push_back(std::make_unique<TTestObj>());
        TTestObj* o = CreatedObjects().back().get();
        return static_cast<TSaveable*>(o);
    });
    using T = TTestObj;
    TFLEInteger::Create("decimal", FLBind<int, T>(&T::GetDecimal, &T::SetDecimal));
    // A lambda setter records its own key before assigning, exactly like the member setters above.
    TFLEReal::Create("thickness", FLBind<double, T>([](T& o) { return o.Thickness; },
                                                    [](T& o, double v) {
                                                        o.Record("thickness");
                                                        o.Thickness = v;
                                                    }));
    TFLEBool::Create("active", FLBind<bool, T>([](T& o) { return o.Active; },
                                               [](T& o, bool v) {
                                                   o.Record("active");
                                                   o.Active = v;
                                               }));
    TFLEColor::Create("frameColor", FLBind<std::int32_t, T>([](T& o) { return o.FrameColor; },
                                                            [](T& o, std::int32_t v) {
                                                                o.Record("frameColor");
                                                                o.FrameColor = v;
                                                            }));
    // This one entry reaches two setters, SetLeft and SetTop, and each call is counted on its own.
    TFLEIntXY::Create("position", FLBind<int, T>(&T::GetLeft, &T::SetLeft),
                      FLBind<int, T>(&T::GetTop, &T::SetTop));
    TFLEString::Create("denom", FLBind<QString, T>(&T::GetDenom, &T::SetDenom));
    TFLEString::Create("source1", FLBind<QString, T>([](T& o) { return o.Source1; },
                                                     [](T& o, QString v) {
                                                         o.Record("source1");
                                                         o.Source1 = v;
                                                     }));
    TFLEBool::Create("source1Active", FLBind<bool, T>([](T& o) { return o.Source1Active; },
                                                      [](T& o, bool v) {
                                                          o.Record("source1Active");
                                                          o.Source1Active = v;
                                                      }));
    TFLEFont::Create("font", FLBind<TFontSpec, T>([](T& o) { return o.Font; },
                                                  [](T& o, TFontSpec v) {
                                                      o.Record("font");
                                                      o.Font = v;
                                                  }));
    // The key differs from the field it fills, which is ScaleColor.
    TFLEColor::Create("scaleBckGndColor", FLBind<std::int32_t, T>([](T& o) { return o.ScaleColor; },
                                                                  [](T& o, std::int32_t v) {
                                                                      o.Record("scaleBckGndColor");
                                                                      o.ScaleColor = v;
                                                                  }));
    return set;
}

// Returns the first entry whose Key matches, or nullptr when none does. The pointer stays owned by
// Set.Values.
inline TFLEintrag* FindValue(const TFLSet& Set, std::string_view Key) {
    for (const auto& v : Set.Values)
        if (v->Key == Key) return v.get();
    return nullptr;
}
