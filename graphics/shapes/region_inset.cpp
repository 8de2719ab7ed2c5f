#include "graphics/shapes/region_inset.h"

#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using HostGraphics::TCombineMode;
using HostGraphics::TRegion;

namespace {

// Rectangle edges are kept within this range while they move, so that no edge wraps.
constexpr int64_t kEdgeLimit = int64_t{1} << 29;

int32_t Edge(int64_t v) {
    return static_cast<int32_t>(std::clamp(v, -kEdgeLimit, kEdgeLimit));
}

// The horizontal step on the rectangle list: each rectangle loses dx on either side (gains for a
// negative dx); rectangles that vanish are dropped and those that then meet within their band are
// joined.
TRegion InsetHorizontally(const TRegion& region, int32_t dx) {
    const std::vector<HostGraphics::TRect> rects = region.Rects();
    std::vector<int32_t> out;
    out.reserve(rects.size() * 4);
    for (const HostGraphics::TRect& r : rects) {
        const int32_t left = Edge(int64_t{r.x} + dx);
        const int32_t right = Edge(int64_t{r.x} + r.width - dx);
        const int32_t top = r.y;
        const int32_t bottom = r.y + r.height;
        if (right <= left) continue;
        const size_t n = out.size();
        if (dx < 0 && n >= 4 && out[n - 3] == top && out[n - 1] == bottom && out[n - 2] >= left) {
            out[n - 2] = std::max(out[n - 2], right);
            continue;
        }
        out.insert(out.end(), {left, top, right, bottom});
    }
    return TRegion::FromRects(out.data(), out.size() / 4);
}

TRegion Moved(const TRegion& region, int32_t dy) {
    TRegion moved(region);
    moved.Translate(0, dy);
    return moved;
}

} // namespace

void InsetRegion(TRegionHandle region, int32_t dx, int32_t dy) {
    if (!region || region->IsInfinite()) return;
    dx = std::clamp(dx, -kLargestRegionInset, kLargestRegionInset);
    dy = std::clamp(dy, -kLargestRegionInset, kLargestRegionInset);
    TRegion s = InsetHorizontally(*region, dx);
    if (dy == 0) {
        *region = s;
        return;
    }
    const int32_t h = dy < 0 ? -dy : dy;
    const TCombineMode mode = dy > 0 ? TCombineMode::kIntersect : TCombineMode::kUnion;
    // R gathers S moved by every offset from +h down to -h: each set bit d of 2h moves R up by d
    // and takes in S, which by then is itself the combination of d consecutive offsets.
    s.Translate(0, h);
    TRegion r(s);
    int64_t y = int64_t{2} * h;
    int32_t d = 1;
    while (y != 0) {
        if (y & d) {
            r.Translate(0, -d);
            r.Combine(s, mode);
            y -= d;
            if (y == 0) break;
        }
        s.Combine(Moved(s, -d), mode);
        d *= 2;
    }
    *region = r;
}

RegionHolder::RegionHolder(int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t ellipseWidth, int32_t ellipseHeight)
    : region(std::make_unique<TRegion>(
          TRegion::RoundRect(left, top, right, bottom, ellipseWidth, ellipseHeight))) {}

RegionHolder::~RegionHolder() = default;
