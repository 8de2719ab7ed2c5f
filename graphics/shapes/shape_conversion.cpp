// Insetting shapes, and the conversions it goes through: shapes to device regions through a
// drawing focus, regions and rectangles to polygons.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/dc_focus.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/shapes/region_inset.h"
#include "graphics/shapes/region_polygons.h"
#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Saturates a 64-bit result at the ends of the Fixed range. InsetShape does its sums in int64_t
// and narrows them here, so an extreme inset stops at the limit instead of wrapping to the other
// sign.
Fixed Clamped(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Whole pixels of a 16.16 distance: (d + 0x8000) >> 16.
int32_t WholePixels(Fixed d) {
    // Rounds to the nearest pixel with halves going up: 1.5 (0x18000) gives 2, and -0.5 (-0x8000)
    // gives 0. The sum is widened first because adding 0x8000 near the top of the range would
    // overflow 32 bits.
    return static_cast<int32_t>((int64_t{d} + 0x8000) >> 16);
}

// Builds one closed contour of five points, the last repeating the first. The caller owns the
// returned block; SetType hands it on with kShapeTakeOver.
TPolygons* RectPolygon(const TRect& r) {
    struct {
        int32_t contours = 1;
        int32_t count = 5;
        TPoint points[5];
    } record;
    record.points[0] = {r.left, r.top};
    record.points[1] = {r.right, r.top};
    record.points[2] = {r.right, r.bottom};
    record.points[3] = {r.left, r.bottom};
    record.points[4] = {r.left, r.top};
    void* block = Malloc(sizeof record, kAllocThrow);
    std::memcpy(block, &record, sizeof record);
    return static_cast<TPolygons*>(block);
}

} // namespace

// Converts the shape in place to a region or to polygons; any other target leaves it unchanged. A
// region needs a focus that offers IFocusDCDrawing, otherwise this throws before the shape is
// touched. Polygons are made from a region or a rectangle and need no focus; a shape of another
// kind stays as it is.
void RShape::SetType(int16_t kind, IFocus* focus, uint16_t flags) {
    if (kind == kShapeWinRegion) {
        if (!focus) ThrowError(kStatusMissing);
        TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
            focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
        if (!drawing) ThrowMissingInterface(Sorvex::Win::kIID_IFocusDCDrawing, "RShape::SetType");
        // Low flag bits 0 give mode 0, 1 or 3 give mode 2, and 2 alone gives mode 3, so bit 0 wins
        // when both are set.
        const int16_t mode = (flags & 3) == 0 ? 0 : (flags & 1) ? 2 : 3;
        TRegionHandle region =
            record ? drawing->ShapeToRegion(record, mode, 1, false, nullptr) : nullptr;
        // A shape without a record, or a conversion that yields null, still becomes a region
        // shape, with a newly made region.
        if (!region) region = new HostGraphics::TRegion();
        // The fill is read before SetRegion replaces the geometry and written back afterwards. The
        // record may still be null here, hence the default.
        const int16_t fill = record ? record->fill : kFillPaint;
        SetRegion(region, kShapeTakeOver | kShapeRegionDeviceMode);
        record->fill = fill;
        return;
    }
    if (kind != kShapePolygons) return;
    TPolygons* polygons = nullptr;
    if (Type() == kShapeWinRegion) {
        const std::vector<uint8_t> data = GetRegion()->Data();
        polygons = WinRegion2TPolygons(static_cast<uint32_t>(data.size()), data.data());
    } else if (Type() == kShapeRect) {
        TRect r;
        GetRectangle(&r);
        polygons = RectPolygon(r);
    } else {
        return;
    }
    const int16_t fill = record->fill;
    SetPolygons(polygons, kShapeTakeOver);
    record->fill = fill;
}

// Moves each edge inwards by dx or dy; negative distances grow the shape. Rectangles, round
// rectangles and ovals keep their kind and fractional precision, regions move by whole pixels, and
// the remaining kinds end as polygons.
void RShape::InsetShape(Fixed dx, Fixed dy) {
    if ((dx == 0 && dy == 0) || !record || record->kind == kShapeEmpty || !record->geometry) return;
    switch (record->kind) {
    case kShapeRoundRect:
    case kShapeRect:
    case kShapeOval: {
        TRect* r = static_cast<TRect*>(record->geometry);
        if (record->kind == kShapeRoundRect) {
            auto* rr = static_cast<TRoundRect*>(record->geometry);
            // Both sides lose dx, so the corner oval narrows by twice that: width 10.0 with dx 3.0
            // becomes 4.0, and with dx 6.0 it stops at 0.
            rr->ovalWidth = Clamped(std::max<int64_t>(0, int64_t{rr->ovalWidth} - 2 * int64_t{dx}));
            rr->ovalHeight =
                Clamped(std::max<int64_t>(0, int64_t{rr->ovalHeight} - 2 * int64_t{dy}));
            r = &rr->rect;
        }
        // Edges at 2.0 and 10.0 with dx 5.0 cross to 7.0 and 5.0, so Validate has to run after all
        // four have moved.
        r->left = Clamped(int64_t{r->left} + dx);
        r->top = Clamped(int64_t{r->top} + dy);
        r->right = Clamped(int64_t{r->right} - dx);
        r->bottom = Clamped(int64_t{r->bottom} - dy);
        r->Validate();
        --record->cacheStamp;
        return;
    }
    case kShapeWinRegion:
        InsetRegion(GetRegion(), WholePixels(dx), WholePixels(dy));
        return;
    default:
        break;
    }
    // Through the pixels of a focus on no device, without the shape's transform.
    const RTransform transform = GetTransform();
    const int16_t fill = record->fill;
    // The transform is taken off so that the region is built, and the inset measured, in the
    // shape's own coordinates. It is put back after the inset, or in the handler if the conversion
    // throws.
    SetTransform(nullptr);
    CDCFocus* focus = new CDCFocus(nullptr);
    try {
        SetType(kShapeWinRegion, static_cast<IFocus*>(focus), 0);
    } catch (...) {
        focus->Release();
        SetTransform(transform.Record());
        throw;
    }
    focus->Release();
    InsetRegion(GetRegion(), WholePixels(dx), WholePixels(dy));
    SetTransform(transform.Record());
    record->fill = fill;
    --record->cacheStamp;
    // The shape is a region by now, so this takes the polygon branch, which does not use the
    // focus.
    SetType(kShapePolygons, nullptr, 0);
}
