/*
 * Computes a page's scale and offset and the seconds it stays. PlacePage settles the scale first,
 * because centring needs the scaled page size. It keeps no state, so results depend on the
 * arguments alone.
 */
#include "extensions/Pagereel/placement.h"

#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Pagereel/show_codes.h"

#include <algorithm>
#include <cmath>

namespace Pagereel {

int32_t FixDiv(int32_t a, int32_t b) {
    if (b == 0) return -1;
    const int64_t numerator = int64_t(a) * 65536;
    // The half takes the quotient's sign, so that the division rounds away from zero.
    const int64_t half = (numerator < 0) == (b < 0) ? int64_t(b) / 2 : -(int64_t(b) / 2);
    // For 2 / 3 this is (131072 + 1) / 3 = 43691, and for -2 / 3 it is -43691, the same size on
    // both sides of zero.
    return static_cast<int32_t>((numerator + half) / b);
}

int32_t FixOfDouble(double x) {
    return static_cast<int32_t>(x * 65536.0 + 0.5);
}

TPlacement PlacePage(const TPlacementSettings& s, int32_t pageWidth, int32_t pageHeight) {
    TPlacement p;
    if (s.scaleMode == kScaleFill || s.scaleMode == kScaleFit) {
        p.scaleX = FixDiv(s.screenWidth, pageWidth);
        p.scaleY = FixDiv(s.screenHeight, pageHeight);
        // The smaller scale keeps the whole page on screen. A 960 x 720 page on a 1920 x 1080
        // screen has scales 2.0 and 1.5, so both become 1.5; centred, it is 1440 wide with offsets
        // 240 and 0.
        if (s.scaleMode == kScaleFit) p.scaleX = p.scaleY = std::min(p.scaleX, p.scaleY);
    } else if (s.scaleMode == kScaleNatural) {
        p.scaleX = s.pointToPixelX;
        p.scaleY = s.pointToPixelY;
    } else {
        p.scaleX = s.scaleX;
        p.scaleY = s.scaleY;
    }
    if (s.positionMode == kPlaceTopLeft) {
        p.offsetX = p.offsetY = 0;
    } else if (s.positionMode == kPlaceCentre) {
        p.offsetX = (s.screenWidth - FixMul(pageWidth, p.scaleX)) / 2;
        p.offsetY = (s.screenHeight - FixMul(pageHeight, p.scaleY)) / 2;
    } else {
        p.offsetX = s.offsetX;
        p.offsetY = s.offsetY;
    }
    return p;
}

double PageSeconds(const TValue* whole, const TValue* fraction) {
    if (!whole || (whole->Type() != kTypeInt32 && whole->Type() != kTypeUInt32)) return 0;
    const auto seconds = static_cast<uint32_t>(whole->payload);
    if (!fraction || fraction->IsEmpty()) return seconds;
    const double part = fraction->GetDouble();
    // A whole value of 1 also stands beside shorter times, so a fraction of 0.4 is taken as it is.
    if (seconds == 1) return part > 0 && part < 1.5 ? part : 1.0;
    // Otherwise the fraction counts only if it agrees with the whole seconds: 5 with 5.25 gives
    // 5.25, but 5 with 7.5 gives 5.
    return std::floor(part) == double(seconds) ? part : double(seconds);
}

} // namespace Pagereel
