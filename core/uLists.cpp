#include "core/uLists.h"

#include <algorithm>

bool TPtrList::Contains(const TElementInput* Item) const {
    return std::find(Items.begin(), Items.end(), Item) != Items.end();
}

void TPtrList::Remove(const TElementInput* Item) {
    auto it = std::find(Items.begin(), Items.end(), Item);
    if (it != Items.end()) Items.erase(it);
}
