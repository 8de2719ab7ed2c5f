/*
 * Gathers rectangles one at a time in an array that grows by reallocation, until one too many
 * folds them into a single union that later additions only widen.
 */
#include "draw/drawings/rect_array.h"

#include <algorithm>

namespace {

// Widens `into` so that it holds both corners of `rect`.
void TakeIn(TRect* into, const TRect& rect) {
    *into |= TPoint(rect.left, rect.top);
    *into |= TPoint(rect.right, rect.bottom);
}

} // namespace

CRectArray::~CRectArray() {
    if (capacity != 0) delete[] rects;
}

void CRectArray::Add(const TRect& rect) {
    if (collapsed) {
        TakeIn(&rects[0], rect);
        return;
    }
    if (count == capacity) {
        const int32_t grown = count == 0 ? 1 : count + kRectArrayGrowth;
        auto* larger = new TRect[grown];
        std::copy(rects, rects + count, larger);
        delete[] rects;
        rects = larger;
        capacity = grown;
    }
    rects[count++] = rect;
    // Capacity runs 1, 6, 11 and so on to 101, so the 101st rectangle is still stored before
    // Collapse folds it in.
    if (count > kRectArrayMostRects) Collapse();
}

void CRectArray::Collapse() {
    for (int32_t i = 1; i < count; ++i)
        TakeIn(&rects[0], rects[i]);
    count = 1;
    collapsed = true;
}
