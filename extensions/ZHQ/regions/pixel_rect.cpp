/*
 * Computes page rectangles in 32 bits and narrows the results in Set, where 40000 becomes -25536.
 * Union only picks among existing edges, so it bypasses Set.
 */
#include "extensions/ZHQ/regions/pixel_rect.h"

#include <algorithm>

void TPixelRect::Set(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = static_cast<int16_t>(l);
    top = static_cast<int16_t>(t);
    right = static_cast<int16_t>(r);
    bottom = static_cast<int16_t>(b);
}

void TPixelRect::Union(const TPixelRect& r) {
    // Without this test an empty rectangle at (0, 0) would stretch the result to the origin.
    if (r.IsEmpty()) return;
    if (IsEmpty()) {
        *this = r;
        return;
    }
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
}

TPixelRect TPixelRect::Minus(const TIntPoint& p) const {
    TPixelRect moved;
    moved.Set(left - p.x, top - p.y, right - p.x, bottom - p.y);
    return moved;
}

void TPixelRect::Inset(int32_t dx, int32_t dy) {
    // Nothing stops the edges from crossing: 0..10 inset by 6 becomes 6..4, which IsEmpty reports
    // as empty.
    Set(left + dx, top + dy, right - dx, bottom - dy);
}

void TPixelRect::Inset(const TPixelRect& by) {
    Set(left + by.left, top + by.top, right - by.right, bottom - by.bottom);
}

void TPixelRect::FromTRect(const TRect& r) {
    Set(FixedRound(r.left), FixedRound(r.top), FixedRound(r.right), FixedRound(r.bottom));
}

TRect TPixelRect::ToTRect() const {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(right), IntToFixed(bottom));
}
