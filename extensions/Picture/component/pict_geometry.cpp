/*
 * Converts picture rectangles between points and fractions of a container, and re-fits them when a
 * size, an aspect or a scale changes. The re-fitting functions settle a width and height that obey
 * the aspect, then hand each axis to RefitSpan, which decides where the new span lies. Functions
 * that take a container info or a rectangle change it in place, so the caller must know whether it
 * currently holds points or fractions. Extents that are too small end several of them early,
 * before they divide.
 */
#include "extensions/Picture/component/pict_geometry.h"

#include "components/kernel/mivo_component.h"
#include "core/numeric/integer_helpers.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The lower limit of a scale binds exclusively.
constexpr uint16_t kScaleMinimumExclusive = 0x0001;

// Width over height in 16.16: 48 by 36 pt gives about 1.333. The height must not be zero.
Fixed Aspect(const TPoint& cropped) {
    return FxDiv(cropped.x, cropped.y);
}

bool TooSmall(const TPoint& extent) {
    return extent.x < kPictMinExtent || extent.y < kPictMinExtent;
}

// Makes one pair of coordinates relative; a zero extent gives the full span.
void ToRelativeOrFull(Fixed extent, Fixed* lo, Fixed* hi) {
    // There is nothing to divide by, so the span becomes 0 to 1.
    if (extent == 0) {
        *lo = 0;
        *hi = kPictRelFull;
        return;
    }
    *lo = FxDiv(*lo, extent);
    *hi = FxDiv(*hi, extent);
}

// Keeps `lo` so that `minInside` of a span of `length` stays within [0, extent].
Fixed KeepInside(Fixed lo, Fixed length, Fixed extent) {
    // A span of 50 pt in an extent of 100 pt may start anywhere from −46 to 96 pt. The lower limit
    // is applied last and wins if the two cross, as they do when span and extent together are
    // below 8 pt.
    const Fixed low = kPictMinVisible - length;
    const Fixed high = extent - kPictMinVisible;
    if (lo > high) lo = high;
    if (lo < low) lo = low;
    return lo;
}

} // namespace

Fixed PictFxMulRound(Fixed a, Fixed b) {
    return Fixed((int64_t(a) * int64_t(b) + 0x8000) >> 16);
}

// The new fraction s is length / extent. From −0.25..0.75 with s = 0.5 the low part shrinks in
// proportion, giving −0.125..0.375. From 0.5..1.5 the high part does, giving 0.75..1.25. A span
// that hangs out on both sides is treated as hanging out low.
void RefitSpan(Fixed extent, Fixed length, Fixed* lo, Fixed* hi) {
    const Fixed s = FxDiv(length, extent);
    const Fixed l = *lo;
    const Fixed h = *hi;
    if (l < 0) {
        *lo = MulDivRound(l, s, h - l);
        *hi = *lo + s;
    } else if (h > kPictRelFull) {
        *hi = MulDivRound(h - kPictRelFull, s, h - l) + kPictRelFull;
        *lo = *hi - s;
    } else {
        // An inside span of 0.2..0.6 has 0.6 free, a third of it below; with s = 0.5 it moves to
        // about 0.167..0.667. A span that fills the container has no margins to share, so the new
        // one is centred.
        const Fixed free = kPictRelFull - (h - l);
        *lo = free > 0 ? MulDivRound(kPictRelFull - s, l, free) : (kPictRelFull - s) / 2;
        *hi = *lo + s;
    }
}

void CalcDefaultPictRect(const TPoint& cropped, const TPoint* extent, TPictContainerInfo* info) {
    TRect& r = info->rect;
    r.left = r.top = 0;
    if (!extent) {
        r.right = cropped.x;
        r.bottom = cropped.y;
        return;
    }
    r.right = r.bottom = kPictRelFull;
    // Without kept proportions, or in too small an extent, the picture simply fills the container.
    if (!(info->flags & kPictContKeepProportions) || TooSmall(*extent)) return;
    // These are the shares of the container that the picture's sides take. The larger share is
    // stretched to full and the other grows with it: 100 by 50 pt in 200 by 200 gives 0.5 and
    // 0.25, so the picture spans the full width and 0.25..0.75 of the height.
    const Fixed a = FxDiv(cropped.x, extent->x);
    const Fixed b = FxDiv(cropped.y, extent->y);
    if (b >= a) {
        const Fixed c = FxDiv(a, b);
        const Fixed d = (kPictRelFull - c) / 2;
        r.left = d;
        r.right = c + d;
    } else {
        const Fixed c = FxDiv(b, a);
        const Fixed d = (kPictRelFull - c) / 2;
        r.top = d;
        r.bottom = c + d;
    }
}

void ResizePictRect(const TPoint& cropped, const TPoint& extent, TPictContainerInfo* info) {
    if (TooSmall(extent)) return;
    TRect& r = info->rect;
    const Fixed aspect = Aspect(cropped);
    const Fixed w = r.right - r.left;
    const Fixed h = r.bottom - r.top;
    // The larger fraction, capped at the full container, is offered to both axes, while a side
    // already beyond full keeps its own. A 0.5 by 0.25 picture of aspect 2 in 200 by 200 pt starts
    // as 100 by 100 and is cut to 100 by 50.
    const Fixed m = std::min(std::max(w, h), kPictRelFull);
    Fixed W = PictFxMulRound(extent.x, std::max(m, w));
    Fixed H = PictFxMulRound(extent.y, std::max(m, h));
    const Fixed t = PictFxMulRound(H, aspect);
    if (t <= W)
        W = t;
    else
        H = FxDiv(W, aspect);
    RefitSpan(extent.x, W, &r.left, &r.right);
    RefitSpan(extent.y, H, &r.top, &r.bottom);
}

// Takes the rectangle to fractions, re-fits it there and returns it to points, so that the margins
// keep their shares at the new size. With kept proportions the requested size is a box to fit
// inside, not the final size.
void FindPictPosition(const TPoint& cropped, TPoint size, const TPoint& extent,
                      TPictContainerInfo* info) {
    TRect& r = info->rect;
    ToRelativeOrFull(extent.x, &r.left, &r.right);
    ToRelativeOrFull(extent.y, &r.top, &r.bottom);
    if (info->flags & kPictContKeepProportions) {
        const Fixed aspect = Aspect(cropped);
        const Fixed t = PictFxMulRound(size.y, aspect);
        if (t <= size.x)
            size.x = t;
        else
            size.y = FxDiv(size.x, aspect);
    }
    RefitSpan(extent.x, size.x, &r.left, &r.right);
    RefitSpan(extent.y, size.y, &r.top, &r.bottom);
    r.left = PictFxMulRound(r.left, extent.x);
    r.right = PictFxMulRound(r.right, extent.x);
    r.top = PictFxMulRound(r.top, extent.y);
    r.bottom = PictFxMulRound(r.bottom, extent.y);
}

// The left and top edges stay fixed; the right and bottom ones move.
void ForceProportions(const TPoint& cropped, int mode, TRect* rect) {
    const Fixed aspect = Aspect(cropped);
    const Fixed width = rect->right - rect->left;
    const Fixed height = rect->bottom - rect->top;
    switch (mode) {
    case 0: {
        // The product of two 16.16 numbers carries 32 fraction bits, which the scaling removes.
        // The width is the root of area times aspect: 80 by 10 pt at aspect 2 becomes 40 by 20.
        const long double area = (long double)height * (long double)width * std::ldexp(1.0L, -32);
        const long double root =
            std::sqrt(area * (long double)aspect * std::ldexp(1.0L, -16)) * 65536.0L + 0.5L;
        const Fixed w = Fixed(root);
        rect->right = rect->left + w;
        rect->bottom = rect->top + FxDiv(w, aspect);
        break;
    }
    case 1:
        rect->bottom = rect->top + FxDiv(width, aspect);
        break;
    case 2:
        rect->right = rect->left + PictFxMulRound(aspect, height);
        break;
    case 3: {
        // This is the width that the present height calls for. At aspect 2, 100 by 80 pt would
        // need 160, so the width stays and the height drops to 50.
        const Fixed e = PictFxMulRound(aspect, height);
        if (width < e)
            rect->bottom = rect->top + FxDiv(width, aspect);
        else
            rect->right = rect->left + e;
        break;
    }
    default:
        break;
    }
}

void RelToAbsPictRect(const TPoint& cropped, const TPoint& extent, TPictContainerInfo* info) {
    TRect& r = info->rect;
    if (TooSmall(extent)) {
        r = TRect(0, 0, 0, 0);
        return;
    }
    // Must come before the scaling, because the default rectangle is itself in fractions here.
    if (r.left == r.right || r.top == r.bottom) CalcDefaultPictRect(cropped, &extent, info);
    if (extent.x != 0) {
        r.left = PictFxMulRound(r.left, extent.x);
        r.right = PictFxMulRound(r.right, extent.x);
    }
    if (extent.y != 0) {
        r.top = PictFxMulRound(r.top, extent.y);
        r.bottom = PictFxMulRound(r.bottom, extent.y);
    }
}

void AbsToRelPictRect(const TPoint& extent, TRect* r) {
    if (extent.x != 0) {
        r->left = FxDiv(r->left, extent.x);
        r->right = FxDiv(r->right, extent.x);
    }
    if (extent.y != 0) {
        r->top = FxDiv(r->top, extent.y);
        r->bottom = FxDiv(r->bottom, extent.y);
    }
}

bool PushPictRectInside(const TPoint& extent, TRect* r) {
    // An extent below 4 pt counts as 4 pt, which keeps the upper limit for the position from going
    // below zero.
    const Fixed ex = std::max(extent.x, kPictMinVisible);
    const Fixed ey = std::max(extent.y, kPictMinVisible);
    const Fixed w = r->right - r->left;
    const Fixed h = r->bottom - r->top;
    const Fixed x0 = KeepInside(r->left, w, ex);
    const Fixed y0 = KeepInside(r->top, h, ey);
    // The size is kept and the rectangle is written back just when its position changes: 50 pt
    // wide at 120 in an extent of 100 moves to 96.
    if (x0 == r->left && y0 == r->top) return false;
    *r = TRect(x0, y0, x0 + w, y0 + h);
    return true;
}

void FitPictRectToExtent(const TPoint& cropped, const TPoint& extent, TPictContainerInfo* info) {
    if (TooSmall(extent) || cropped.x <= 0 || cropped.y <= 0) return;
    TRect& r = info->rect;
    const Fixed w = r.right - r.left;
    const Fixed h = r.bottom - r.top;
    const Fixed m = std::min(std::max(w, h), kPictRelFull);
    Fixed W = PictFxMulRound(extent.x, std::max(m, w));
    Fixed H = PictFxMulRound(extent.y, std::max(m, h));
    // Works from the cropped sides themselves instead of a 16.16 aspect, which would add its own
    // rounding. Both sides serve as divisors, hence the check for positive values at the top.
    const Fixed fromHeight = MulDivRound(H, cropped.x, cropped.y);
    if (fromHeight > W)
        H = MulDivRound(W, cropped.y, cropped.x);
    else
        W = fromHeight;
    RefitSpan(extent.x, W, &r.left, &r.right);
    RefitSpan(extent.y, H, &r.top, &r.bottom);
}

void PictDesiredSize(const TRect& r0, const TRect& r, TLayoutPB* pb) {
    const Fixed w0 = r0.right - r0.left;
    const Fixed h0 = r0.bottom - r0.top;
    TPoint& result = pb->desired;
    switch (pb->kindX) {
    case kLayoutPBFree:
        result.x = std::max(w0, kPictMinVisible);
        break;
    case kLayoutPBPreferred:
        result.x = std::max(result.x, kPictMinVisible);
        break;
    // A fixed size of 0 stands for the container's own size.
    case kLayoutPBFixed:
        if (result.x == 0) result.x = r.right - r.left;
        break;
    default:
        break;
    }
    switch (pb->kindY) {
    case kLayoutPBFree:
        result.y = h0;
        break;
    case kLayoutPBPreferred:
        result.y = std::max(result.y, kPictMinVisible);
        break;
    case kLayoutPBFixed:
        if (result.y == 0) result.y = r.bottom - r.top;
        break;
    default:
        break;
    }
    // A missing maximum (0) does not bound the size.
    const auto upper = [](Fixed maximum, Fixed own) {
        return maximum > 0 ? std::min(maximum, own) : own;
    };
    // A free width follows from the height, and a free height then from the width just limited, so
    // the order matters. A 100 by 50 pt picture, free both ways with a maximum width of 60, gets
    // 60 and then 30. Neither upper bound exceeds the picture's own side, and a zero side gives 0
    // because there is no ratio.
    if (pb->kindX == kLayoutPBFree) {
        result.x =
            h0 == 0 ? 0 : MinMax(pb->min.x, MulDivRound(result.y, w0, h0), upper(pb->max.x, w0));
    }
    if (pb->kindY != kLayoutPBFree) return;
    result.y = w0 == 0 ? 0 : MinMax(pb->min.y, MulDivRound(result.x, h0, w0), upper(pb->max.y, h0));
}

TPoint PictDisplayScales(const TPoint& current, bool relative, const int32_t* horizontal,
                         const int32_t* vertical, bool keepProportions) {
    // A relative 0.5 on a current 1.5 gives 0.75. The check applies to the absolute result, so a
    // factor that rounds to zero is refused as well.
    const auto take = [&](const int32_t* given, Fixed now) {
        const int32_t v = relative ? PictFxMulRound(*given, now) : *given;
        IntRangeCheck(0, v, 0x7FFFFFFF, kScaleMinimumExclusive, kTypePictScale, nullptr);
        return v;
    };
    TPoint scale = current;
    if (horizontal) scale.x = take(horizontal, current.x);
    if (vertical) scale.y = take(vertical, current.y);
    if (keepProportions) {
        // The sum is taken in 64 bits, since two scales near the maximum would overflow 32. Scales
        // of 1.0 and 0.5 both become 0.75. When neither is given, unequal current scales stay
        // unequal.
        if (horizontal && vertical)
            scale.x = scale.y = int32_t((int64_t(scale.x) + scale.y) / 2);
        else if (horizontal)
            scale.y = scale.x;
        else if (vertical)
            scale.x = scale.y;
    }
    return scale;
}
