/*
 * Walks the objects once by index and grows a single rectangle from the stored bounds of those
 * that pass the flag filter.
 */
#include "draw/drawings/draw_object_bounds.h"

#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"

#include <algorithm>

void GetDrawObjectsBounds(CDrawContents* contents, TPoint* topLeft, TPoint* bottomRight,
                          uint32_t skipMask) {
    TRect all;
    bool any = false;
    // A null drawing counts as empty, so the corners are still written.
    const int32_t count = contents ? contents->Count() : 0;
    for (int32_t index = 1; index <= count; ++index) {
        TDrawObjHeader head{};
        if (!contents->ObjectHead(index, &head)) continue;
        if (head.flags & (kDrawObjHidden | skipMask)) continue;
        // The first accepted bounds seed the union; growing from a rectangle at the origin would
        // turn spans 10..20 and 30..40 into 0..40 instead of 10..40.
        if (!any) {
            all = head.bounds;
            any = true;
            continue;
        }
        all.left = std::min(all.left, head.bounds.left);
        all.top = std::min(all.top, head.bounds.top);
        all.right = std::max(all.right, head.bounds.right);
        all.bottom = std::max(all.bottom, head.bounds.bottom);
    }
    // Either pointer may be null when one corner is enough.
    if (topLeft) *topLeft = any ? TPoint(all.left, all.top) : TPoint(0, 0);
    if (bottomRight) *bottomRight = any ? TPoint(all.right, all.bottom) : TPoint(0, 0);
}
