// CGSeriesList: the series of a chart contents in their order. Only its sort marks are here
// yet: whether the list keeps its series sorted, and whether they are sorted now (a change that
// may upset the order clears that mark, and the list sorts again when next asked).
#pragma once

#include <cstdint>

// List flags: the list sorts its series; the series are in order.
constexpr uint16_t kSeriesListSorting = 0x01;
constexpr uint16_t kSeriesListSorted = 0x08;

class CGSeriesList {
public:
    uint16_t ListFlags() const { return listFlags; }
    void SetListFlags(uint16_t f) { listFlags = f; }
    bool Sorted() const { return (listFlags & kSeriesListSorted) != 0; }
    // A list that sorts its series forgets that they are in order.
    void SortAgain() {
        if (listFlags & kSeriesListSorting) listFlags &= ~kSeriesListSorted;
    }

private:
    uint16_t listFlags = 0;
};
