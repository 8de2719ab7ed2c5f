// A region: a set of device-pixel rectangles with the set operations, made from rectangles or
// from a path by scan conversion (a pixel belongs to the region when its centre lies inside the
// path). Clips, shapes of windows and update areas all use this type. An infinite region stands
// for "no clip".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_path.h"

struct pixman_region32; // pixman's rectangle set, only in the layer's own sources

namespace HostGraphics {

enum class TCombineMode : int32_t {
    kReplace = 0,
    kIntersect = 1,
    kUnion = 2,
    kXor = 3,
    kExclude = 4,
    kComplement = 5
};

// The extent of the infinite region, on either side of the origin.
constexpr int32_t kInfiniteRegionExtent = 1 << 22;

class TRegion {
public:
    TRegion(); // empty
    explicit TRegion(TRect rect);
    TRegion(const TRegion& other);
    TRegion& operator=(const TRegion& other);
    ~TRegion();

    static TRegion Infinite();
    // The pixels whose centres lie inside the path under `matrix` (null: identity), by the path's
    // fill rule. Only pixels within `limit` are looked at (null: the infinite extent).
    static TRegion FromPath(const TPath& path, const TMatrix* matrix, const TRect* limit = nullptr);

    // this = this op other; kComplement is other minus this.
    void Combine(const TRegion& other, TCombineMode mode);
    void Translate(int32_t dx, int32_t dy);

    bool IsEmpty() const;
    bool IsInfinite() const;
    TRect Bounds() const;
    bool Contains(int32_t x, int32_t y) const;
    std::vector<TRect> Rects() const;
    bool operator==(const TRegion& other) const;

    pixman_region32* Native() const { return region.get(); }

private:
    struct TFree {
        void operator()(pixman_region32* r) const;
    };
    std::unique_ptr<pixman_region32, TFree> region;
};

} // namespace HostGraphics
