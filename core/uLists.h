#pragma once
// Growable lists of integers and of instrument references. The program only ever appends
// and clears; nothing removes single items.

#include <vector>

class TElementInput;

class TIntList {
public:
    explicit TIntList(int InitialCount = 0) : Items(InitialCount > 0 ? InitialCount : 0, 0) {}

    void Add(int Value) { Items.push_back(Value); }
    void Clear() {
        Items.clear();
        Items.shrink_to_fit();
    }
    int Count() const { return static_cast<int>(Items.size()); }
    int operator[](int i) const { return Items[i]; }

    std::vector<int> Items;
};

class TPtrList {
public:
    // Appends and returns the new item's index.
    int Add(TElementInput* Item) {
        Items.push_back(Item);
        return static_cast<int>(Items.size()) - 1;
    }
    void Clear() {
        Items.clear();
        Items.shrink_to_fit();
    }
    int Count() const { return static_cast<int>(Items.size()); }
    TElementInput* operator[](int i) const { return Items[i]; }
    bool Contains(const TElementInput* Item) const;
    // Removes one reference (used only by the instrument list when an instrument is destroyed).
    void Remove(const TElementInput* Item);

    std::vector<TElementInput*> Items;
};
