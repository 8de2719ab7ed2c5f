/*
 * Turns device pixel sizes into view units for drawing and hitting handles, and collects the
 * invalid areas. The view enters itself in its drawing when made and leaves it when destroyed,
 * unless detached before.
 */
#include "draw/draw_view.h"

#include "core/numeric/fixed_point.h"
#include "draw/draw_contents.h"

namespace {

// How far a device pixel below 1.0 grows towards 1.0 for the handle hit size (5 %).
constexpr Fixed kHitSizeGrowth = 3277;
constexpr Fixed kHandleHitPixels = 0x30000;

// Multiplies two 16.16 values in 64 bits and adds half a unit before the shift, to round.
Fixed RoundedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>((int64_t{a} * b + 0x8000) >> 16);
}

} // namespace

CDrawView::CDrawView(CDrawContents* contents) : contents(contents) {
    if (contents) contents->AddView(this);
}

CDrawView::~CDrawView() {
    if (contents) contents->RemoveView(this);
}

void CDrawView::SetDevicePointSize(const TPoint& size) {
    devicePoint = size;
    hitSizeCached = false;
}

void CDrawView::GetHandleHitSize(TPoint* out) {
    if (!hitSizeCached) {
        // For d = 0x8000 (0.5) the missing half adds 1639, giving 34407; times 3 that is 103221,
        // about 1.575 units.
        auto axis = [](Fixed d) {
            if (d < kFixedOne) d += RoundedMul(kFixedOne - d, kHitSizeGrowth);
            return RoundedMul(d, kHandleHitPixels);
        };
        hitSize = TPoint(axis(devicePoint.x), axis(devicePoint.y));
        hitSizeCached = true;
    }
    if (out) *out = hitSize;
}

void CDrawView::GetHandleSize(Fixed size, TPoint* out) const {
    if (out) *out = TPoint(RoundedMul(devicePoint.x, size), RoundedMul(devicePoint.y, size));
}

bool CDrawView::HitTestHandle(const TPoint& handle, const TPoint& where, TRect& out) {
    TPoint h;
    GetHandleHitSize(&h);
    // Widened first, since the difference of two distant coordinates can exceed 32 bits.
    const int64_t dx = int64_t{where.x} - handle.x;
    const int64_t dy = int64_t{where.y} - handle.y;
    if (dx < -h.x || dx > h.x || dy < -h.y || dy > h.y) return false;
    out = TRect(handle.x - h.x, handle.y - h.y, handle.x + h.x, handle.y + h.y);
    return true;
}

void CDrawView::Invalidate(const TRect* rect) {
    if (!rect) {
        wholeInvalid = true;
        invalid.clear();
        return;
    }
    // Once the whole view is invalid, single rectangles add nothing until Validate.
    if (!wholeInvalid) invalid.push_back(*rect);
}

void CDrawView::Validate() {
    invalid.clear();
    wholeInvalid = false;
}
