// Lending the focus's device context and turning shapes into device regions.
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/shapes/shape.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Sorvex::Win {

using HostGraphics::TCombineMode;
using HostGraphics::TRegion;

namespace {

// Bitmap kinds up to 12, alternatives, PICT items and kinds outside the range from point to cubics
// answer true, so ShapeToRegion gives null for them without building an outline.
bool HasNoRegion(int16_t kind) {
    if (kind < kShapePoint || kind > kShapeCubics) return true;
    return (kind >= kShapeBitmap && kind <= 12) || kind == kShapeAlternatives ||
           kind == kShapePICTItem;
}

// Truncates toward zero, so 12.7 gives 12 and -2.7 gives -2. The clamp to 2^30 either way comes
// before the cast, because casting a float outside the range of int32_t is undefined; NaN gives 0.
int32_t TruncatedPixel(float v) {
    constexpr float kLimit = 1 << 30;
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(std::fmax(-kLimit, std::fmin(kLimit, v)));
}

} // namespace

// Both refusals come before anything on the context changes. The clip and matrix are read after
// LeaveDeviceSpace, so that they belong to the focus's own coordinates.
HDC XGDIPlusFocus::AcquireDC(bool offsetOrigin) {
    if (takenContext) ThrowError(kStatusBadParameter);
    LeaveDeviceSpace();
    HDC source = LendableContext();
    if (!source) ThrowError(kStatusMissing);
    TRegion clip = graphics.Use().Clip();
    const float* e = WorldMatrix().Elements();
    takenTransform = TSMatrix();
    takenTransform.a = FloatToFixedClamped(e[0]);
    takenTransform.b = FloatToFixedClamped(e[1]);
    takenTransform.c = FloatToFixedClamped(e[2]);
    takenTransform.d = FloatToFixedClamped(e[3]);
    takenTransform.tx = FloatToFixedClamped(e[4]);
    takenTransform.ty = FloatToFixedClamped(e[5]);
    takenTransform.UpdateComplexity();
    // What the focus drew so far reaches the surface before other code draws on it.
    graphics.Use().Flush();
    // The context's clip and origin are copied here because the next steps alter both on that same
    // context.
    auto lent = std::make_unique<TLentContext>();
    lent->context = source;
    lent->clip = source->clip;
    lent->originX = source->originX;
    lent->originY = source->originY;
    // The focus's clip counts from the context's origin and the context's clip does not, so it is
    // shifted first: with origin (10, 20) a clip at (0, 0) moves to (10, 20). This has to happen
    // before the origin itself is moved below.
    if (!clip.IsInfinite()) {
        clip.Translate(source->originX, source->originY);
        source->clip.Combine(clip, TCombineMode::kIntersect);
    }
    if (offsetOrigin) {
        source->originX += TruncatedPixel(e[4]);
        source->originY += TruncatedPixel(e[5]);
    }
    takenContext = std::move(lent);
    return source;
}

void XGDIPlusFocus::ReleaseDC() {
    if (!takenContext) ThrowError(kStatusBadParameter);
    takenContext.reset();
}

// Pictures are handled by recursion and region shapes by copying; other kinds become an outline
// path that is turned into a region.
HRGN XGDIPlusFocus::ShapeToRegion(TShapeData* record, int16_t part, int32_t extra, bool halfShift,
                                  bool* exact) {
    if (exact) *exact = true;
    if (!record) return new TRegion();
    const RShape shape(record);
    const int16_t kind = shape.Type();
    if (HasNoRegion(kind)) {
        if (exact) *exact = false;
        return nullptr;
    }
    if (kind == kShapePicture) {
        const int32_t count = shape.PictureCount();
        std::vector<TShapeData*> parts(static_cast<size_t>(std::max(count, 0)));
        if (count > 0)
            parts.resize(static_cast<size_t>(shape.GetPictureParts(1, count, parts.data())));
        auto united = std::make_unique<TRegion>();
        for (TShapeData* p : parts) {
            bool partExact = true;
            std::unique_ptr<TRegion> region(ShapeToRegion(p, part, extra, halfShift, &partExact));
            if (region) united->Combine(*region, TCombineMode::kUnion);
            // A part without a region adds nothing to the union but makes the whole picture
            // inexact, even when the other parts are exact.
            if (exact && (!partExact || !region)) *exact = false;
        }
        return united.release();
    }
    if (kind == kShapeWinRegion) {
        HostGraphics::TRegion* region = shape.GetRegion();
        return region ? new TRegion(*region) : new TRegion();
    }
    const RStyle style = shape.GetStyle();
    SetLineMetrics(style);
    HostGraphics::TMatrix figure;
    const bool hasFigure = ShapeMatrix(shape, &figure);
    TGraphicsPathSink sink(this, hasFigure ? &figure : nullptr);
    const int16_t fill = shape.GetFill();
    BuildOutline(shape, fill, style, sink, part, halfShift);
    // AcquirePath has already applied the figure matrix, so only the world matrix remains to bring
    // the path to device pixels.
    std::shared_ptr<HostGraphics::TPath> path = sink.AcquirePath();
    path->SetFillMode(fill == kFillPaintWinding ? HostGraphics::TFillMode::kWinding
                                                : HostGraphics::TFillMode::kAlternate);
    return new TRegion(TRegion::FromPath(*path, &WorldMatrix()));
}

void XGDIPlusFocus::CombineShapeRegion(TShapeData* target, TShapeData* shape, int32_t mode,
                                       int32_t option) {
    // The region modes are those of the host layer's combinations.
    if (mode < static_cast<int32_t>(TCombineMode::kIntersect) ||
        mode > static_cast<int32_t>(TCombineMode::kExclude))
        ThrowError(kStatusBadParameter);
    const RShape into(target);
    TRegion* region = into.GetRegion();
    if (!region) ThrowError(kStatusBadParameter);
    const auto combine = static_cast<TCombineMode>(mode);
    const RShape other(shape);
    // A region shape's region is combined directly, without passing through the world matrix.
    if (TRegion* given = other.GetRegion()) {
        region->Combine(*given, combine);
        return;
    }
    // The low bits 0, 1, 2 and 3 select parts 0, 2, 3 and 2; option 6, for example, has low bits 2
    // and so takes part 3.
    const int16_t part = (option & 3) == 0 ? 0 : (option & 1) ? 2 : 3;
    std::unique_ptr<TRegion> made(ShapeToRegion(shape, part, 1, false, nullptr));
    // A shape that gives no region leaves the target as it was in every mode, intersection
    // included.
    if (made) region->Combine(*made, combine);
}

} // namespace Sorvex::Win
