// TStyleIndexList: the style indexes that a range of text (or a set of cells) uses, each once:
// a count and 16-bit indexes. Style and format lists answer a property for all of them at once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct TStyleIndexList {
    std::vector<int16_t> indexes;

    int32_t Count() const { return static_cast<int32_t>(indexes.size()); }
    int16_t At(int32_t n) const { return indexes[static_cast<size_t>(n)]; }
    // Adds an index that the list does not hold yet; 0 names no style and is left out.
    void InsertStyleIndex(int16_t index) {
        if (index != 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    }
    // Adds every index of another set, in its order.
    void InsertStyles(const TStyleIndexList* other) {
        if (!other || other == this) return;
        for (int16_t index : other->indexes)
            InsertStyleIndex(index);
    }
    void FlushList() { indexes.clear(); }
};
