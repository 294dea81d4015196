#include "core/uLists.h"

#include <algorithm>

bool TPtrList::Contains(const TElementInput* Item) const {
    return std::find(Items.begin(), Items.end(), Item) != Items.end();
}

void TPtrList::Remove(const TElementInput* Item) {
    // From the end: a cleared project frees its instruments from the last one on.
    auto it = std::find(Items.rbegin(), Items.rend(), Item);
    if (it != Items.rend()) Items.erase(std::next(it).base());
}
