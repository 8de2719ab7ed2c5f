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
// Ellipses, rounded rectangles and polygons are scan-converted only within this extent on either
// side of the origin (32,768 pixels, as far as 16-bit device coordinates reach), so that a huge
// shape costs a bounded number of rows.
constexpr int32_t kShapeRegionExtent = 1 << 15;

// A pixel corner of a polygon region.
struct TPixelPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The rectangle list of a region as a block of bytes: this header, then `count` rectangles of
// four 32-bit values (left, top, right, bottom; right and bottom exclusive), sorted into bands of
// equal top and bottom, left to right within a band.
struct TRegionDataHeader {
    uint32_t headerSize; // sizeof(TRegionDataHeader)
    uint32_t type;       // kRegionDataRectangles
    uint32_t count;
    uint32_t rectBytes; // 16 x count
    int32_t left;       // the bounding box
    int32_t top;
    int32_t right;
    int32_t bottom;
};
constexpr uint32_t kRegionDataRectangles = 1;
constexpr uint32_t kRegionDataRectBytes = 16;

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

    // The pixels of the ellipse that fills the rectangle (right and bottom exclusive): a pixel
    // belongs when its centre lies inside the ellipse. An empty rectangle gives an empty region.
    static TRegion Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The rectangle with corners cut by an ellipse of the corner width and height (each limited
    // to the rectangle's side); corners of 1 pixel or less give the plain rectangle.
    static TRegion RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                             int32_t cornerWidth, int32_t cornerHeight);
    // The pixels whose centres lie inside the closed polygon by the fill rule; fewer than three
    // points give an empty region.
    static TRegion Polygon(const TPixelPoint* points, int32_t count, TFillMode mode);
    // The region of `count` rectangles of four values each (left, top, right, bottom), in any
    // order; empty ones are skipped.
    static TRegion FromRects(const int32_t* rects, size_t count);
    // The region of a rectangle-list block of `bytes` bytes (as Data() writes it). A block
    // whose header, type or count does not fit its bytes gives false and leaves `out` alone.
    static bool FromData(const void* data, size_t bytes, TRegion* out);
    // The rectangle-list block of the region.
    std::vector<uint8_t> Data() const;

    // this = this op other; kComplement is other minus this.
    void Combine(const TRegion& other, TCombineMode mode);
    void Translate(int32_t dx, int32_t dy);

    bool IsEmpty() const;
    bool IsInfinite() const;
    TRect Bounds() const;
    bool Contains(int32_t x, int32_t y) const;
    std::vector<TRect> Rects() const;
    size_t RectCount() const;
    bool operator==(const TRegion& other) const;

    pixman_region32* Native() const { return region.get(); }

private:
    struct TFree {
        void operator()(pixman_region32* r) const;
    };
    std::unique_ptr<pixman_region32, TFree> region;
};

} // namespace HostGraphics
