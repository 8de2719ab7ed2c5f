/*
 * Builds pixel regions and combines, compares and serialises them on top of pixman's 32-bit region
 * type. The curved and polygonal shapes and FromPath reduce their input to boxes one pixel high,
 * collect them in a vector and hand the list to pixman, which sorts it and merges it into bands.
 * FromPath finds its runs by letting cairo fill a mask, while the other shapes compute theirs from
 * row centres. Each TRegion owns one heap-allocated pixman structure that stays initialised from
 * construction to TFree, so methods use the pointer without checking it. Set operations then work
 * in place on that structure.
 */
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <pixman.h>

#include "host/graphics/cairo_support.h"

namespace HostGraphics {

namespace {

// Rows scan-converted at a time, so that a tall path needs a small mask only.
constexpr int32_t kScanBandRows = 64;

// The structure must be initialised before any other pixman call reads it. TFree is the
// counterpart that undoes both steps.
pixman_region32* NewRegion() {
    auto* r = new pixman_region32;
    pixman_region32_init(r);
    return r;
}

// Rows top .. bottom - 1, cut to the shape extent, each giving its run [x0, x1) of pixels (none
// when x0 >= x1).
template <class Span>
std::vector<pixman_box32_t> RowBoxes(int32_t top, int32_t bottom, Span span) {
    std::vector<pixman_box32_t> boxes;
    // Clamping the row range first bounds the loop: a shape from -1,000,000 to 1,000,000 visits
    // 65,536 rows.
    const int32_t first = std::max(top, -kShapeRegionExtent);
    const int32_t last = std::min(bottom, kShapeRegionExtent);
    for (int32_t y = first; y < last; ++y) {
        // Equal ends mean no run, so a span callback may return without writing anything to skip
        // its row.
        int32_t x0 = 0, x1 = 0;
        span(y, &x0, &x1);
        if (x0 < x1) boxes.push_back({x0, y, x1, y + 1});
    }
    return boxes;
}

// The pixels of a row whose centres lie within [from, to], kept within [left, right).
void CentreRun(double from, double to, int32_t left, int32_t right, int32_t* x0, int32_t* x1) {
    // Pixel p has its centre at p + 0.5, and both ends count as inside. For from = 2.5 and to =
    // 5.5 this gives a = 2 and b = 6, so pixels 2 to 5 are taken. The limits are applied while the
    // values are still doubles, which keeps the casts in range.
    const double a = std::ceil(from - 0.5);
    const double b = std::floor(to - 0.5) + 1;
    *x0 = static_cast<int32_t>(std::max<double>({a, double(left), -kShapeRegionExtent}));
    *x1 = static_cast<int32_t>(std::min<double>({b, double(right), kShapeRegionExtent}));
}

// Lets callers pass opposite corners in either order.
void Normalise(int32_t* a, int32_t* b) {
    if (*a > *b) std::swap(*a, *b);
}

} // namespace

// Finalising releases the box list pixman may have allocated; the structure itself came from new
// and is deleted after that.
void TRegion::TFree::operator()(pixman_region32* r) const {
    pixman_region32_fini(r);
    delete r;
}

TRegion::TRegion() : region(NewRegion()) {}

TRegion::TRegion(TRect rect) : region(NewRegion()) {
    // A zero or negative size leaves the region empty. The test must precede the casts, which
    // would turn a negative size into a huge unsigned one.
    if (rect.width > 0 && rect.height > 0)
        pixman_region32_init_rect(region.get(), rect.x, rect.y, static_cast<uint32_t>(rect.width),
                                  static_cast<uint32_t>(rect.height));
}

// Copies the box list into a structure of its own, so the two regions share nothing afterwards.
TRegion::TRegion(const TRegion& other) : region(NewRegion()) {
    pixman_region32_copy(region.get(), other.region.get());
}

TRegion& TRegion::operator=(const TRegion& other) {
    if (this != &other) pixman_region32_copy(region.get(), other.region.get());
    return *this;
}

// Since the copy operations and the destructor are declared, the class has no implicit move.
// Temporaries are copied instead, and no region is left with a null pointer.
TRegion::~TRegion() = default;

// Covers -4,194,304 up to but not including 4,194,304 on both axes. It is an ordinary finite box
// that IsInfinite recognises by value.
TRegion TRegion::Infinite() {
    return TRegion(TRect{-kInfiniteRegionExtent, -kInfiniteRegionExtent, 2 * kInfiniteRegionExtent,
                         2 * kInfiniteRegionExtent});
}

TRegion TRegion::FromPath(const TPath& path, const TMatrix* matrix, const TRect* limit) {
    TRegion result;
    if (path.Empty()) return result;
    // Works on a copy because the transform changes points in place and the caller's path is
    // const.
    TPath device = path;
    if (matrix) device.Transform(*matrix);
    const TRectF bounds = device.Bounds();
    // NaN or infinite coordinates cannot be turned into pixel bounds, so such a path gives an
    // empty region.
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height))
        return result;
    const TRect extent = limit ? *limit : Infinite().Bounds();
    // Clamps before casting, as converting an out-of-range double to int32_t is undefined. A path
    // wholly outside the extent collapses to left == right or top == bottom and is caught by the
    // check below.
    auto clampTo = [](double v, int32_t low, int32_t high) {
        return static_cast<int32_t>(
            std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
    };
    const int32_t left = clampTo(std::floor(bounds.x), extent.x, extent.x + extent.width);
    // The sum is taken in double to avoid float rounding, and one spare column is added. Bounds of
    // x = 0.2 and width 2.5 give left = 0 and right = 4, before clamping.
    const int32_t right = clampTo(std::ceil(static_cast<double>(bounds.x) + bounds.width) + 1,
                                  extent.x, extent.x + extent.width);
    const int32_t top = clampTo(std::floor(bounds.y), extent.y, extent.y + extent.height);
    const int32_t bottom = clampTo(std::ceil(static_cast<double>(bounds.y) + bounds.height) + 1,
                                   extent.y, extent.y + extent.height);
    if (left >= right || top >= bottom) return result;
    const int32_t width = right - left;
    std::vector<pixman_box32_t> boxes;
    for (int32_t bandTop = top; bandTop < bottom; bandTop += kScanBandRows) {
        // The last band may be shorter: 150 rows are scanned as 64, 64 and 22.
        const int32_t rows = std::min(kScanBandRows, bottom - bandTop);
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, rows);
        // A mask that cannot be created ends the scan with an empty region. Boxes from earlier
        // bands are dropped, because result is filled only after the loop.
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return result;
        }
        cairo_t* cr = cairo_create(mask);
        // Without antialiasing a pixel is either fully set or left at zero, so the non-zero test
        // below is an exact inside test rather than a coverage threshold.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Pixel (x, y) of the band has its centre at device (left + x + 0.5, bandTop + y + 0.5),
        // which is cairo's sampling point, so device coordinates map by a plain translation.
        cairo_translate(cr, -left, -bandTop);
        AppendPath(cr, device);
        cairo_set_fill_rule(cr, path.FillMode() == TFillMode::kWinding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly, so that pending drawing
        // has reached it.
        cairo_surface_flush(mask);
        const unsigned char* data = cairo_image_surface_get_data(mask);
        // The stride can exceed the width because cairo pads rows, so rows must be addressed
        // through it.
        const int stride = cairo_image_surface_get_stride(mask);
        for (int32_t y = 0; y < rows; ++y) {
            const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
            int32_t x = 0;
            // Each pass skips zeros, then measures one run. With left = 10, bandTop = 64 and y =
            // 2, the bytes 0, 255, 255, 0 give runStart = 1 and x = 3, hence the box (11, 66, 13,
            // 67).
            while (x < width) {
                while (x < width && row[x] == 0)
                    ++x;
                const int32_t runStart = x;
                while (x < width && row[x] != 0)
                    ++x;
                if (x > runStart)
                    boxes.push_back({left + runStart, bandTop + y, left + x, bandTop + y + 1});
            }
        }
        cairo_surface_destroy(mask);
    }
    // init_rects treats the structure as uninitialised and overwrites it, so the empty region made
    // by the constructor is finalised first. An empty box list simply yields an empty region.
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
}

TRegion TRegion::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Normalise(&left, &right);
    Normalise(&top, &bottom);
    TRegion result;
    // Also keeps rx and ry above zero for the division below.
    if (left == right || top == bottom) return result;
    const double cx = (static_cast<double>(left) + right) / 2;
    const double cy = (static_cast<double>(top) + bottom) / 2;
    const double rx = (static_cast<double>(right) - left) / 2;
    const double ry = (static_cast<double>(bottom) - top) / 2;
    std::vector<pixman_box32_t> boxes =
        RowBoxes(top, bottom, [&](int32_t y, int32_t* x0, int32_t* x1) {
            // t is the row centre's distance from the middle in units of ry, and half follows from
            // the ellipse equation. For a 4 x 4 ellipse at the origin, row 0 has t = -0.75 and
            // half ≈ 1.32, giving the run [1, 3); row 1 has t = -0.25 and gives [0, 4).
            const double t = (y + 0.5 - cy) / ry;
            if (t * t > 1) return;
            const double half = rx * std::sqrt(1 - t * t);
            CentreRun(cx - half, cx + half, left, right, x0, x1);
        });
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
}

TRegion TRegion::RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                           int32_t cornerWidth, int32_t cornerHeight) {
    Normalise(&left, &right);
    Normalise(&top, &bottom);
    TRegion result;
    if (left == right || top == bottom) return result;
    const double width = static_cast<double>(right) - left;
    const double height = static_cast<double>(bottom) - top;
    // The corner sizes are full diameters, halved into radii below. Negative sizes clamp to zero
    // and so give square corners.
    const double w = std::clamp<double>(cornerWidth, 0, width);
    const double h = std::clamp<double>(cornerHeight, 0, height);
    const double rx = w / 2, ry = h / 2;
    // Square corners bypass the curve, which also avoids dividing by a zero ry.
    const bool square = w <= 1 || h <= 1;
    std::vector<pixman_box32_t> boxes =
        RowBoxes(top, bottom, [&](int32_t y, int32_t* x0, int32_t* x1) {
            double inset = 0;
            const double py = y + 0.5;
            // Only rows within ry of the top or bottom edge are inset; between them t stays 0 and
            // the run spans the full width. For a 10 x 10 rectangle with 4 x 4 corners, row 0 has
            // t = -0.75 and an inset of about 0.68, giving [1, 9), while row 1 already gives [0,
            // 10).
            if (!square) {
                double t = 0;
                if (py < top + ry)
                    t = (py - (top + ry)) / ry;
                else if (py > bottom - ry)
                    t = (py - (bottom - ry)) / ry;
                if (t * t > 1) return;
                inset = rx * (1 - std::sqrt(1 - t * t));
            }
            CentreRun(left + inset, right - inset, left, right, x0, x1);
        });
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
}

TRegion TRegion::Polygon(const TPixelPoint* points, int32_t count, TFillMode mode) {
    if (!points || count < 3) return TRegion();
    // Scan-converted row by row through the edges that cross each row's centre line, so that
    // the cost follows the rows and edges within the extent, not the area.
    struct TEdge {
        double x0, y0, x1, y1;
        int winding;
    };
    std::vector<TEdge> edges;
    double top = points[0].y, bottom = points[0].y;
    for (int32_t i = 0; i < count; ++i) {
        // The modulo joins the last point back to the first, closing the polygon.
        const TPixelPoint a = points[i], b = points[(i + 1) % count];
        top = std::min<double>(top, a.y);
        bottom = std::max<double>(bottom, a.y);
        // Horizontal edges never cross a row centre, and dropping them keeps y1 - y0 above zero in
        // the interpolation below.
        if (a.y == b.y) continue;
        // Edges are stored top to bottom, with the original direction kept in winding: 1 for
        // downwards, -1 for upwards.
        if (a.y < b.y)
            edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), 1});
        else
            edges.push_back({double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
    // Ordering by upper end lets nextEdge move only forwards as the rows descend. The active list
    // points into this vector, so edges must not be added or reordered after this.
    std::sort(edges.begin(), edges.end(),
              [](const TEdge& a, const TEdge& b) { return a.y0 < b.y0; });
    std::vector<pixman_box32_t> boxes;
    std::vector<const TEdge*> active;
    std::vector<std::pair<double, int>> crossings;
    size_t nextEdge = 0;
    const int32_t first = static_cast<int32_t>(std::max<double>(top, -kShapeRegionExtent));
    const int32_t last = static_cast<int32_t>(std::min<double>(bottom, kShapeRegionExtent));
    for (int32_t y = first; y < last; ++y) {
        // Vertices have integer coordinates, so a centre line at y + 0.5 never passes through one
        // and each crossing belongs to the inside of an edge.
        const double cy = y + 0.5;
        while (nextEdge < edges.size() && edges[nextEdge].y0 <= cy)
            active.push_back(&edges[nextEdge++]);
        // Edges that end above the centre line are dropped, including those just added that lie
        // wholly above the first scanned row.
        std::erase_if(active, [cy](const TEdge* e) { return e->y1 <= cy; });
        crossings.clear();
        for (const TEdge* e : active)
            if (e->y0 <= cy)
                crossings.push_back(
                    {e->x0 + (cy - e->y0) * (e->x1 - e->x0) / (e->y1 - e->y0), e->winding});
        // Left-to-right order is what makes the running count below describe the gap between
        // crossing k and crossing k + 1.
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t k = 0; k + 1 < crossings.size(); ++k) {
            // For two nested squares drawn in the same direction, a middle row sums to 1, 2, 1
            // under the winding rule and fills throughout. The alternate rule counts 1, 2, 3 and
            // leaves the inner square empty.
            winding += mode == TFillMode::kWinding ? crossings[k].second : 1;
            const bool inside = mode == TFillMode::kWinding ? winding != 0 : (winding & 1) != 0;
            if (!inside) continue;
            // The pixels whose centres lie in [from, to).
            const double from =
                std::max(std::ceil(crossings[k].first - 0.5), double(-kShapeRegionExtent));
            // Rounding both ends the same way makes neighbouring spans meet without gap or
            // overlap: crossings at 2.5 and 5.5 give pixels 2 to 4, and a span starting at 5.5
            // begins with pixel 5.
            const double to =
                std::min(std::ceil(crossings[k + 1].first - 0.5), double(kShapeRegionExtent));
            if (from < to) boxes.push_back({int32_t(from), y, int32_t(to), y + 1});
        }
    }
    TRegion result;
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
}

TRegion TRegion::FromRects(const int32_t* rects, size_t count) {
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t* r = rects + 4 * i;
        if (r[0] < r[2] && r[1] < r[3]) boxes.push_back({r[0], r[1], r[2], r[3]});
    }
    TRegion result;
    // One rectangle at a time would cost a union each; pixman sorts and merges a whole list.
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
}

bool TRegion::FromData(const void* data, size_t bytes, TRegion* out) {
    if (!data || bytes < sizeof(TRegionDataHeader)) return false;
    TRegionDataHeader header;
    // Copied out rather than cast, because the caller's block need not be aligned.
    std::memcpy(&header, data, sizeof header);
    if (header.type != kRegionDataRectangles || header.headerSize < sizeof header ||
        header.headerSize > bytes)
        return false;
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause. A
    // 64-byte block with a 32-byte header allows at most two rectangles.
    if (header.count > (bytes - header.headerSize) / kRegionDataRectBytes) return false;
    std::vector<int32_t> rects(size_t{header.count} * 4);
    // Rectangles start at the stated header size, so a longer header is skipped over. The
    // rectBytes field and the bounding box are not consulted.
    if (header.count)
        std::memcpy(rects.data(), static_cast<const uint8_t*>(data) + header.headerSize,
                    size_t{header.count} * kRegionDataRectBytes);
    *out = FromRects(rects.data(), header.count);
    return true;
}

// Pixman keeps its boxes in the banded order that the format requires, so they are written as they
// come. Two rectangles take 32 + 32 = 64 bytes; an empty region is a header alone.
std::vector<uint8_t> TRegion::Data() const {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &count);
    const pixman_box32_t* box = pixman_region32_extents(region.get());
    TRegionDataHeader header{sizeof(TRegionDataHeader),
                             kRegionDataRectangles,
                             static_cast<uint32_t>(count),
                             static_cast<uint32_t>(count) * kRegionDataRectBytes,
                             box->x1,
                             box->y1,
                             box->x2,
                             box->y2};
    std::vector<uint8_t> out(sizeof header + size_t(count) * kRegionDataRectBytes);
    std::memcpy(out.data(), &header, sizeof header);
    for (int i = 0; i < count; ++i) {
        const int32_t r[4] = {boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(out.data() + sizeof header + size_t(i) * kRegionDataRectBytes, r, sizeof r);
    }
    return out;
}

size_t TRegion::RectCount() const {
    int count = 0;
    pixman_region32_rectangles(region.get(), &count);
    return static_cast<size_t>(count);
}

void TRegion::Combine(const TRegion& other, TCombineMode mode) {
    pixman_region32* a = region.get();
    pixman_region32* b = other.region.get();
    switch (mode) {
    case TCombineMode::kReplace:
        pixman_region32_copy(a, b);
        break;
    case TCombineMode::kIntersect:
        pixman_region32_intersect(a, a, b);
        break;
    case TCombineMode::kUnion:
        pixman_region32_union(a, a, b);
        break;
    // The overlap has to be saved before the union overwrites a. For [0, 4) and [2, 6) on one row,
    // both is [2, 4), the union is [0, 6), and the result is [0, 2) and [4, 6).
    case TCombineMode::kXor: {
        TRegion both(*this);
        pixman_region32_intersect(both.region.get(), a, b);
        pixman_region32_union(a, a, b);
        pixman_region32_subtract(a, a, both.region.get());
        break;
    }
    case TCombineMode::kExclude:
        pixman_region32_subtract(a, a, b);
        break;
    case TCombineMode::kComplement:
        pixman_region32_subtract(a, b, a);
        break;
    }
}

// The infinite region stays put, since a shifted box would no longer equal Infinite() and would
// stop meaning "no clip".
void TRegion::Translate(int32_t dx, int32_t dy) {
    if (!IsInfinite()) pixman_region32_translate(region.get(), dx, dy);
}

bool TRegion::IsEmpty() const {
    return !pixman_region32_not_empty(region.get());
}

// Compares by value, so a region that reaches exactly this box through set operations counts as
// infinite too.
bool TRegion::IsInfinite() const {
    return *this == Infinite();
}

TRect TRegion::Bounds() const {
    // An empty region reports a zero rectangle, whatever extents pixman still holds for it.
    if (IsEmpty()) return {};
    const pixman_box32_t* box = pixman_region32_extents(region.get());
    return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

// Right and bottom edges are exclusive. The null argument declines the box that holds the point.
bool TRegion::Contains(int32_t x, int32_t y) const {
    return pixman_region32_contains_point(region.get(), x, y, nullptr);
}

// Converts pixman's corner pairs into origin and size, as copies that stay valid when the region
// changes.
std::vector<TRect> TRegion::Rects() const {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(region.get(), &count);
    std::vector<TRect> rects;
    for (int i = 0; i < count; ++i)
        rects.push_back(
            {boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    return rects;
}

bool TRegion::operator==(const TRegion& other) const {
    // An emptied region may keep an extent of its own: all empty regions are one.
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() == other.IsEmpty();
    // Pixman holds equal pixel sets as the same banded list, so regions built in different ways
    // still compare equal.
    return pixman_region32_equal(region.get(), other.region.get());
}

} // namespace HostGraphics
