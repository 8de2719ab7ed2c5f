#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pixman.h>

#include "host/graphics/cairo_support.h"

namespace HostGraphics {

namespace {

// Rows scan-converted at a time, so that a tall path needs a small mask only.
constexpr int32_t kScanBandRows = 64;

pixman_region32* NewRegion() {
    auto* r = new pixman_region32;
    pixman_region32_init(r);
    return r;
}

} // namespace

void TRegion::TFree::operator()(pixman_region32* r) const {
    pixman_region32_fini(r);
    delete r;
}

TRegion::TRegion() : region(NewRegion()) {}

TRegion::TRegion(TRect rect) : region(NewRegion()) {
    if (rect.width > 0 && rect.height > 0)
        pixman_region32_init_rect(region.get(), rect.x, rect.y, static_cast<uint32_t>(rect.width),
                                  static_cast<uint32_t>(rect.height));
}

TRegion::TRegion(const TRegion& other) : region(NewRegion()) {
    pixman_region32_copy(region.get(), other.region.get());
}

TRegion& TRegion::operator=(const TRegion& other) {
    if (this != &other) pixman_region32_copy(region.get(), other.region.get());
    return *this;
}

TRegion::~TRegion() = default;

TRegion TRegion::Infinite() {
    return TRegion(TRect{-kInfiniteRegionExtent, -kInfiniteRegionExtent, 2 * kInfiniteRegionExtent,
                         2 * kInfiniteRegionExtent});
}

TRegion TRegion::FromPath(const TPath& path, const TMatrix* matrix, const TRect* limit) {
    TRegion result;
    if (path.Empty()) return result;
    TPath device = path;
    if (matrix) device.Transform(*matrix);
    const TRectF bounds = device.Bounds();
    if (!std::isfinite(bounds.x) || !std::isfinite(bounds.y) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height))
        return result;
    const TRect extent = limit ? *limit : Infinite().Bounds();
    auto clampTo = [](double v, int32_t low, int32_t high) {
        return static_cast<int32_t>(
            std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
    };
    const int32_t left = clampTo(std::floor(bounds.x), extent.x, extent.x + extent.width);
    const int32_t right = clampTo(std::ceil(static_cast<double>(bounds.x) + bounds.width) + 1,
                                  extent.x, extent.x + extent.width);
    const int32_t top = clampTo(std::floor(bounds.y), extent.y, extent.y + extent.height);
    const int32_t bottom = clampTo(std::ceil(static_cast<double>(bounds.y) + bounds.height) + 1,
                                   extent.y, extent.y + extent.height);
    if (left >= right || top >= bottom) return result;
    const int32_t width = right - left;
    std::vector<pixman_box32_t> boxes;
    for (int32_t bandTop = top; bandTop < bottom; bandTop += kScanBandRows) {
        const int32_t rows = std::min(kScanBandRows, bottom - bandTop);
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, rows);
        if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(mask);
            return result;
        }
        cairo_t* cr = cairo_create(mask);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Pixel (x, y) of the band has its centre at device (left + x + 0.5, bandTop + y + 0.5),
        // which is cairo's sampling point, so device coordinates map by a plain translation.
        cairo_translate(cr, -left, -bandTop);
        AppendPath(cr, device);
        cairo_set_fill_rule(cr, path.FillMode() == TFillMode::kWinding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(mask);
        const unsigned char* data = cairo_image_surface_get_data(mask);
        const int stride = cairo_image_surface_get_stride(mask);
        for (int32_t y = 0; y < rows; ++y) {
            const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
            int32_t x = 0;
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
    pixman_region32_fini(result.region.get());
    pixman_region32_init_rects(result.region.get(), boxes.data(), static_cast<int>(boxes.size()));
    return result;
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

void TRegion::Translate(int32_t dx, int32_t dy) {
    if (!IsInfinite()) pixman_region32_translate(region.get(), dx, dy);
}

bool TRegion::IsEmpty() const {
    return !pixman_region32_not_empty(region.get());
}

bool TRegion::IsInfinite() const {
    return *this == Infinite();
}

TRect TRegion::Bounds() const {
    const pixman_box32_t* box = pixman_region32_extents(region.get());
    return {box->x1, box->y1, box->x2 - box->x1, box->y2 - box->y1};
}

bool TRegion::Contains(int32_t x, int32_t y) const {
    return pixman_region32_contains_point(region.get(), x, y, nullptr);
}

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
    return pixman_region32_equal(region.get(), other.region.get());
}

} // namespace HostGraphics
