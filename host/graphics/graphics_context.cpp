/*
 * Draws paths, regions, images and glyphs on a bitmap through cairo, and tests whether points lie
 * in a path or its outline. A TGraphics keeps its state in TGraphicsParts: drawing methods read
 * the matrix and modes from there at each call, whereas the clip is held in cairo too and must be
 * renewed with ApplyClip whenever it changes. Bitmaps cairo cannot draw on are drawn through a
 * premultiplied shadow, whose changes reach the real bitmap only in Flush. The path methods all
 * end in Draw, which brackets its changes to the cairo context with a save and a restore. The
 * point tests use a separate context for each thread.
 */
#include "host/graphics/graphics_context.h"

#include <algorithm>
#include <cairo-ft.h>
#include <cairo.h>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "host/graphics/cairo_support.h"
#include "host/fonts/font_face.h"
#include "host/graphics/graphics_text.h"
#include "host/graphics/image_codec.h"

namespace HostGraphics {

namespace {

// Flattening tolerance of curves turned into clip regions, in device pixels.
constexpr float kClipFlatness = 0.1f;

// What Save copies and Restore puts back. The origin and the base clip are kept outside it, so no
// restore can move the context or widen the area it was given.
struct TState {
    TMatrix world;
    TRegion clip = TRegion::Infinite(); // context pixels
    int32_t smoothing = 0;
    int32_t pixelOffset = 0;
    int32_t compositing = kCompositingSourceOver;
    int32_t interpolation = 0;
    int32_t textHint = 0;
};

// SOURCE replaces what is there, alpha included, where OVER blends with it; a mode not listed
// blends.
cairo_operator_t OperatorOf(int32_t compositing) {
    switch (compositing) {
    case kCompositingSourceCopy:
        return CAIRO_OPERATOR_SOURCE;
    case kCompositingDifference:
        return CAIRO_OPERATOR_DIFFERENCE;
    default:
        return CAIRO_OPERATOR_OVER;
    }
}

bool AntiAliased(int32_t smoothing) {
    return smoothing == kSmoothingHighQuality || smoothing == kSmoothingAntiAlias ||
           smoothing == kSmoothingAntiAlias + 1;
}

// Pixel centres lie on whole coordinates unless the offset is half (cairo's own model).
float PixelShift(int32_t pixelOffset) {
    // With the shift of 0.5 the point (3, 3) lands on (3.5, 3.5) in cairo, the centre of pixel 3;
    // without it the point is that pixel's corner. Mode 2 is treated like the half offset.
    return pixelOffset == kPixelOffsetHalf || pixelOffset == 2 ? 0.0f : 0.5f;
}

// A mode that is not listed is accepted and filtered bilinearly.
cairo_filter_t Filter(int32_t interpolation) {
    switch (interpolation) {
    case kInterpolationNearestNeighbor:
        return CAIRO_FILTER_NEAREST;
    case 2:
    case 4:
    case 6:
    case 7:
        return CAIRO_FILTER_GOOD;
    default:
        return CAIRO_FILTER_BILINEAR;
    }
}

// Cap styles other than square and round are drawn as butt ends.
cairo_line_cap_t Cap(TLineCap cap) {
    switch (cap) {
    case TLineCap::kSquare:
        return CAIRO_LINE_CAP_SQUARE;
    case TLineCap::kRound:
        return CAIRO_LINE_CAP_ROUND;
    default:
        return CAIRO_LINE_CAP_BUTT;
    }
}

cairo_line_join_t Join(TLineJoin join) {
    switch (join) {
    case TLineJoin::kBevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case TLineJoin::kRound:
        return CAIRO_LINE_JOIN_ROUND;
    default:
        return CAIRO_LINE_JOIN_MITER;
    }
}

// All four corners are mapped because a rotation can make any of them the outermost: a 10 by 10
// square turned by 45 degrees has bounds about 14.1 wide.
TRectF BoundsOf(TRect rect, const TMatrix& deviceToWorld) {
    TPointF corners[4] = {
        {static_cast<float>(rect.x), static_cast<float>(rect.y)},
        {static_cast<float>(rect.x + rect.width), static_cast<float>(rect.y)},
        {static_cast<float>(rect.x), static_cast<float>(rect.y + rect.height)},
        {static_cast<float>(rect.x + rect.width), static_cast<float>(rect.y + rect.height)}};
    deviceToWorld.TransformPoints(corners, 4);
    float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const TPointF p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

// Cairo tells user data apart by the key's address, so its content does not matter but it must be
// a single static object.
const cairo_user_data_key_t kFaceKey = {};

} // namespace

// The surface points into the rows of the bitmap or the shadow without owning them. Members are
// destroyed in reverse order, so the surface goes before those bitmaps, and the destructor body
// releases the cairo context before any of them.
struct TGraphicsParts {
    std::shared_ptr<TBitmap> bitmap;
    std::unique_ptr<TBitmap> shadow;   // premultiplied copy of a bitmap cairo cannot draw on
    std::unique_ptr<TBitmap> baseline; // the shadow as last written back
    TSurfacePtr surface;
    cairo_t* cr = nullptr;
    int32_t originX = 0;
    int32_t originY = 0;
    TRegion baseClip = TRegion::Infinite(); // context pixels
    TState state;
    std::vector<std::pair<uint32_t, TState>> saved;
    uint32_t nextToken = 1;

    ~TGraphicsParts() {
        if (cr) cairo_destroy(cr);
    }

    // World to cairo device: the world matrix, the pixel shift, then the origin.
    TMatrix DeviceMatrix() const {
        // Appending makes the shift and origin act after the world matrix, unscaled by it. With a
        // world scale of 2, origin (10, 20) and shift 0.5, the point (3, 4) becomes (6, 8) and
        // then (16.5, 28.5).
        TMatrix m = state.world;
        const float shift = PixelShift(state.pixelOffset);
        m.Translate(static_cast<float>(originX) + shift, static_cast<float>(originY) + shift,
                    TMatrixOrder::kAppend);
        return m;
    }

    // The surface in context pixels: scan conversion of clips looks no further.
    TRect Extent() const {
        // With origin (10, 20) a 100 by 50 surface spans -10 to 90 across and -20 to 30 down.
        return {-originX, -originY, static_cast<int32_t>(bitmap->Width()),
                static_cast<int32_t>(bitmap->Height())};
    }
};

TGraphics::TGraphics() : parts(new TGraphicsParts) {}

// Drawing on a shadow would be lost if it were not written back before the parts are destroyed.
TGraphics::~TGraphics() {
    Flush();
}

std::unique_ptr<TGraphics> TGraphics::FromImage(std::shared_ptr<TBitmap> bitmap,
                                                TGraphicsStatus* status) {
    TDeviceContext context;
    context.surface = std::move(bitmap);
    return FromDeviceContext(context, status);
}

// Sets up the drawing target in a fixed order: origin and base clip, then the shadow if one is
// needed, then the cairo surface over the chosen rows, and the clip last. The shared pointer kept
// in the parts holds the bitmap alive while cairo draws in its memory.
std::unique_ptr<TGraphics> TGraphics::FromDeviceContext(const TDeviceContext& context,
                                                        TGraphicsStatus* status) {
    const std::shared_ptr<TBitmap>& bitmap = context.surface;
    // A printer's context, which has no surface, is refused here, as are indexed bitmaps.
    if (!bitmap || IsIndexedPixelFormat(bitmap->Format())) {
        *status = TGraphicsStatus::kInvalidParameter;
        return nullptr;
    }
    std::unique_ptr<TGraphics> graphics(new TGraphics);
    TGraphicsParts& p = *graphics->parts;
    p.bitmap = bitmap;
    p.originX = context.originX;
    p.originY = context.originY;
    p.baseClip = context.clip;
    // The context's clip comes in surface pixels and is kept in context pixels: with an origin of
    // 10, surface column 30 becomes column 20. ApplyClip adds the origin again.
    p.baseClip.Translate(-context.originX, -context.originY);
    const TPixelFormat format = bitmap->Format();
    // Cairo takes the rows as they are only if they are premultiplied or have no alpha, and here
    // only with a positive stride that is a multiple of 4. A bottom-up bitmap is therefore drawn
    // through a shadow.
    const bool direct = (format == kPixelFormat32bppPARGB || format == kPixelFormat32bppRGB) &&
                        bitmap->Stride() > 0 && bitmap->Stride() % 4 == 0;
    TBitmap* target = bitmap.get();
    if (!direct) {
        p.shadow = bitmap->Converted(kPixelFormat32bppPARGB, status);
        // Flush compares the shadow with this second copy to find the pixels that drawing changed.
        if (p.shadow) p.baseline = p.shadow->Converted(kPixelFormat32bppPARGB, status);
        if (!p.shadow || !p.baseline) return nullptr;
        target = p.shadow.get();
    }
    p.surface.reset(cairo_image_surface_create_for_data(
        target->Row(0),
        target->Format() == kPixelFormat32bppRGB ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
        static_cast<int>(target->Width()), static_cast<int>(target->Height()), target->Stride()));
    // Cairo returns an error object rather than null when it cannot make a surface, so the status
    // has to be asked.
    if (cairo_surface_status(p.surface.get()) != CAIRO_STATUS_SUCCESS) {
        *status = TGraphicsStatus::kOutOfMemory;
        return nullptr;
    }
    p.cr = cairo_create(p.surface.get());
    // A new cairo context is unclipped; without this call drawing could leave the base clip until
    // the first clip change.
    graphics->ApplyClip();
    *status = TGraphicsStatus::kOk;
    return graphics;
}

// The token names the saved entry rather than its depth, so a token whose entry is gone is not
// mistaken for a later one.
uint32_t TGraphics::Save() {
    const uint32_t token = parts->nextToken++;
    parts->saved.emplace_back(token, parts->state);
    return token;
}

TGraphicsStatus TGraphics::Restore(uint32_t token) {
    auto& saved = parts->saved;
    const auto found = std::find_if(saved.begin(), saved.end(),
                                    [token](const auto& entry) { return entry.first == token; });
    if (found == saved.end()) return TGraphicsStatus::kInvalidParameter;
    parts->state = found->second;
    // The entry goes together with all those saved after it. With tokens 1, 2 and 3 saved,
    // Restore(2) leaves only 1, and a later Restore(3) gets kInvalidParameter and changes nothing.
    saved.erase(found, saved.end());
    // The clip is the one part of the state cairo holds between draws; the matrix and modes are
    // read again by the next draw.
    ApplyClip();
    return TGraphicsStatus::kOk;
}

const TMatrix& TGraphics::WorldTransform() const {
    return parts->state.world;
}

// Nothing is passed to cairo here, since each draw builds its matrix from the state. The clip is
// stored in pixels, so a clip set earlier stays where it is when the world matrix changes.
TGraphicsStatus TGraphics::SetWorldTransform(const TMatrix& matrix) {
    parts->state.world = matrix;
    return TGraphicsStatus::kOk;
}

void TGraphics::ResetWorldTransform() {
    parts->state.world = TMatrix();
}

TGraphicsStatus TGraphics::MultiplyWorldTransform(const TMatrix& matrix, TMatrixOrder order) {
    parts->state.world.Multiply(matrix, order);
    return TGraphicsStatus::kOk;
}

void TGraphics::TranslateWorldTransform(float dx, float dy, TMatrixOrder order) {
    parts->state.world.Translate(dx, dy, order);
}

void TGraphics::ScaleWorldTransform(float sx, float sy, TMatrixOrder order) {
    parts->state.world.Scale(sx, sy, order);
}

void TGraphics::RotateWorldTransform(float degrees, TMatrixOrder order) {
    parts->state.world.Rotate(degrees, order);
}

// Applies the world matrix alone, so the results are context pixels, without the surface origin or
// the half-pixel shift.
void TGraphics::WorldToDevice(TPointF* points, int32_t count) const {
    parts->state.world.TransformPoints(points, count);
}

// If the world matrix has no inverse, the status says so and the points are left unchanged.
TGraphicsStatus TGraphics::DeviceToWorld(TPointF* points, int32_t count) const {
    TMatrix inverse = parts->state.world;
    const TGraphicsStatus status = inverse.Invert();
    if (status == TGraphicsStatus::kOk) inverse.TransformPoints(points, count);
    return status;
}

// Goes by way of a path so that a world matrix with rotation or shear clips to the turned shape
// and not to its bounding box.
TGraphicsStatus TGraphics::SetClipRect(TRectF rect, TCombineMode mode) {
    TPath path;
    path.AddRectangle(rect);
    return SetClipPath(path, mode);
}

TGraphicsStatus TGraphics::SetClipPath(const TPath& path, TCombineMode mode) {
    // The region's pixels are those whose centres the path covers in cairo's device space.
    TMatrix m = parts->state.world;
    // Only the shift is added and not the origin, as DeviceMatrix would do, because the clip
    // region is kept in context pixels and ApplyClip adds the origin itself.
    const float shift = PixelShift(parts->state.pixelOffset);
    m.Translate(shift, shift, TMatrixOrder::kAppend);
    const TRect extent = parts->Extent();
    return SetClipRegion(TRegion::FromPath(path.Flattened(&m, kClipFlatness), nullptr, &extent),
                         mode);
}

TGraphicsStatus TGraphics::SetClipRegion(const TRegion& region, TCombineMode mode) {
    // Checked before combining, since an enum can carry a number outside its named values; a
    // refused mode leaves the clip as it was.
    if (static_cast<int32_t>(mode) < 0 || static_cast<int32_t>(mode) > 5)
        return TGraphicsStatus::kInvalidParameter;
    parts->state.clip.Combine(region, mode);
    ApplyClip();
    return TGraphicsStatus::kOk;
}

// Drawing stays within the base clip all the same, because ApplyClip intersects with it each time.
void TGraphics::ResetClip() {
    parts->state.clip = TRegion::Infinite();
    ApplyClip();
}

bool TGraphics::IsClipInfinite() const {
    return parts->state.clip.IsInfinite();
}

TRegion TGraphics::Clip() const {
    return parts->state.clip;
}

// Gives the caller's own clip in world units, without the base clip or the surface's edges;
// VisibleClipBounds takes both into account. A world matrix without an inverse gives an empty
// rectangle.
TRectF TGraphics::ClipBounds() const {
    TMatrix inverse = parts->state.world;
    if (inverse.Invert() != TGraphicsStatus::kOk) return {};
    return BoundsOf(parts->state.clip.Bounds(), inverse);
}

TRectF TGraphics::VisibleClipBounds() const {
    TMatrix inverse = parts->state.world;
    if (inverse.Invert() != TGraphicsStatus::kOk) return {};
    // Starting from the surface's rectangle keeps the result finite even when both clips are
    // infinite.
    TRegion visible(parts->Extent());
    visible.Combine(parts->state.clip, TCombineMode::kIntersect);
    visible.Combine(parts->baseClip, TCombineMode::kIntersect);
    return BoundsOf(visible.Bounds(), inverse);
}

// Brings cairo's clip in line with the state and has to run after every change to it. Cairo can
// only narrow a clip, so the old one is dropped first and the whole clip rebuilt. The intersection
// is made on a copy, which leaves the caller's clip as it was set.
void TGraphics::ApplyClip() {
    cairo_t* cr = parts->cr;
    cairo_reset_clip(cr);
    TRegion clip = parts->state.clip;
    clip.Combine(parts->baseClip, TCombineMode::kIntersect);
    if (clip.IsInfinite()) return;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    // The rectangles are in pixels, hence the identity matrix. An empty region adds none, and
    // clipping to the empty path then shuts out all drawing.
    for (const TRect& r : clip.Rects())
        cairo_rectangle(cr, r.x + parts->originX, r.y + parts->originY, r.width, r.height);
    cairo_restore(cr); // keeps the path, drops the matrix
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Must come after the restore: a clip set between cairo_save and cairo_restore would be undone
    // by it.
    cairo_clip(cr);
}

void TGraphics::SetSmoothingMode(int32_t mode) {
    parts->state.smoothing = mode;
}
int32_t TGraphics::SmoothingMode() const {
    return parts->state.smoothing;
}
void TGraphics::SetPixelOffsetMode(int32_t mode) {
    parts->state.pixelOffset = mode;
}
int32_t TGraphics::PixelOffsetMode() const {
    return parts->state.pixelOffset;
}
void TGraphics::SetCompositingMode(int32_t mode) {
    parts->state.compositing = mode;
}
int32_t TGraphics::CompositingMode() const {
    return parts->state.compositing;
}
void TGraphics::SetInterpolationMode(int32_t mode) {
    parts->state.interpolation = mode;
}
void TGraphics::SetTextRenderingHint(int32_t hint) {
    parts->state.textHint = hint;
}

// Replaces the pixels whatever the compositing mode, so a translucent colour is stored and not
// blended. The world matrix plays no part, but the clip still limits what is painted.
TGraphicsStatus TGraphics::Clear(uint32_t argb) {
    cairo_t* cr = parts->cr;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const TPatternPtr source = BrushPattern(TBrush::Solid(argb), CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, source.get());
    cairo_paint(cr);
    cairo_restore(cr);
    return TGraphicsStatus::kOk;
}

// Strokes the path if there is a pen and otherwise fills it with the brush, so the brush may be
// null only when a pen is given. With a pen the colour comes from the pen's own brush.
TGraphicsStatus TGraphics::Draw(const TPath& path, const TPen* pen, const TBrush* brush) {
    const TMatrix device = parts->DeviceMatrix();
    // Returning early also protects the context: cairo answers a singular matrix with an error
    // that sticks, after which it would ignore all later drawing.
    if (!device.IsInvertible()) return TGraphicsStatus::kOk; // nothing of it can show
    cairo_t* cr = parts->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, AntiAliased(parts->state.smoothing) ? CAIRO_ANTIALIAS_DEFAULT
                                                                : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, OperatorOf(parts->state.compositing));
    const cairo_matrix_t m = ToCairo(device);
    cairo_set_matrix(cr, &m);
    cairo_new_path(cr);
    // Cairo converts points to device space as they are added and ties the source to the matrix in
    // force when it is set. Path and source therefore come first, and the matrix changes for the
    // pen below affect only the shape of the line.
    AppendPath(cr, path);
    const TBrush& fill = pen ? pen->Brush() : *brush;
    const TPatternPtr source = BrushPattern(fill, Filter(parts->state.interpolation));
    cairo_set_source(cr, source.get());
    if (!pen) {
        cairo_set_fill_rule(cr, path.FillMode() == TFillMode::kWinding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_restore(cr);
        return TGraphicsStatus::kOk;
    }
    float width = pen->Width();
    TMatrix stroke = pen->Transform();
    const float* t = stroke.Elements();
    // The pen's matrix acts first and the device matrix after it: a pen 2 wide without a transform
    // of its own draws 6 pixels wide under a world scale of 3.
    stroke = TMatrix(t[0], t[1], t[2], t[3], 0, 0); // the pen's transform shapes its width only
    stroke.Multiply(device, TMatrixOrder::kAppend);
    if (width <= 0 || !stroke.IsInvertible()) {
        // A pen without width draws one device pixel wide.
        cairo_identity_matrix(cr);
        width = 1;
    } else {
        const cairo_matrix_t sm = ToCairo(stroke);
        cairo_set_matrix(cr, &sm);
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, Cap(pen->LineCap()));
    cairo_set_line_join(cr, Join(pen->LineJoin()));
    cairo_set_miter_limit(cr, pen->MiterLimit());
    // The pattern is in multiples of the pen's width, cairo's in units of the current matrix: {3,
    // 1} with a width of 2 becomes 6 on and 2 off, and an offset of 1 becomes 2. A pen without
    // width uses the replaced width of 1.
    if (!pen->DashPattern().empty()) {
        std::vector<double> dashes;
        for (const float length : pen->DashPattern())
            dashes.push_back(static_cast<double>(length) * width);
        cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()),
                       static_cast<double>(pen->DashOffset()) * width);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    return TGraphicsStatus::kOk;
}

TGraphicsStatus TGraphics::DrawLine(const TPen& pen, TPointF from, TPointF to) {
    TPath path;
    path.AddLine(from, to);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawLines(const TPen& pen, const TPointF* points, int32_t count) {
    // Refused before the points are read, so a count of 0 or below never reaches the path.
    if (count < 2) return TGraphicsStatus::kInvalidParameter;
    TPath path;
    path.AddLines(points, count);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawRectangle(const TPen& pen, TRectF rect) {
    TPath path;
    path.AddRectangle(rect);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawEllipse(const TPen& pen, TRectF rect) {
    TPath path;
    path.AddEllipse(rect);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawArc(const TPen& pen, TRectF rect, float startAngle,
                                   float sweepAngle) {
    TPath path;
    path.AddArc(rect, startAngle, sweepAngle);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawBeziers(const TPen& pen, const TPointF* points, int32_t count) {
    TPath path;
    // The path itself judges the number of points; if it refuses them, its status is passed on and
    // nothing is drawn.
    const TGraphicsStatus status = path.AddBeziers(points, count);
    return status == TGraphicsStatus::kOk ? Draw(path, &pen, nullptr) : status;
}

TGraphicsStatus TGraphics::DrawPolygon(const TPen& pen, const TPointF* points, int32_t count) {
    if (count < 2) return TGraphicsStatus::kInvalidParameter;
    TPath path;
    path.AddPolygon(points, count);
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::DrawPath(const TPen& pen, const TPath& path) {
    return Draw(path, &pen, nullptr);
}

TGraphicsStatus TGraphics::FillRectangle(const TBrush& brush, TRectF rect) {
    TPath path;
    path.AddRectangle(rect);
    return Draw(path, nullptr, &brush);
}

TGraphicsStatus TGraphics::FillEllipse(const TBrush& brush, TRectF rect) {
    TPath path;
    path.AddEllipse(rect);
    return Draw(path, nullptr, &brush);
}

TGraphicsStatus TGraphics::FillPolygon(const TBrush& brush, const TPointF* points, int32_t count,
                                       TFillMode mode) {
    if (count < 2) return TGraphicsStatus::kInvalidParameter;
    // The fill mode travels in the path, where Draw reads it to choose cairo's fill rule.
    TPath path(mode);
    path.AddPolygon(points, count);
    return Draw(path, nullptr, &brush);
}

TGraphicsStatus TGraphics::FillPath(const TBrush& brush, const TPath& path) {
    return Draw(path, nullptr, &brush);
}

// The region is in context pixels and ignores the world matrix, while the brush follows it. The
// source is therefore set under the device matrix, and the matrix is put back to identity before
// the rectangles are added.
TGraphicsStatus TGraphics::FillRegion(const TBrush& brush, const TRegion& region) {
    const TMatrix device = parts->DeviceMatrix();
    cairo_t* cr = parts->cr;
    cairo_save(cr);
    const cairo_matrix_t m = ToCairo(device);
    cairo_set_matrix(cr, &m);
    const TPatternPtr source = BrushPattern(brush, Filter(parts->state.interpolation));
    cairo_set_source(cr, source.get());
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    TRegion visible = region;
    // Cutting the region to the surface gives an infinite one a finite rectangle to fill.
    visible.Combine(TRegion(parts->Extent()), TCombineMode::kIntersect);
    for (const TRect& r : visible.Rects())
        cairo_rectangle(cr, r.x + parts->originX, r.y + parts->originY, r.width, r.height);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, OperatorOf(parts->state.compositing));
    cairo_fill(cr);
    cairo_restore(cr);
    return TGraphicsStatus::kOk;
}

// Scales the source rectangle, by default the whole image, to the destination. A negative
// destination width or height mirrors the image, but the source must have positive sizes.
TGraphicsStatus TGraphics::DrawImage(const TBitmap& image, TRectF destination, const TRectF* source,
                                     const TColourMatrix* colours) {
    const TRectF whole{0, 0, static_cast<float>(image.Width()), static_cast<float>(image.Height())};
    const TRectF from = source ? *source : whole;
    if (!(destination.width != 0 && destination.height != 0 && from.width > 0 && from.height > 0))
        return TGraphicsStatus::kInvalidParameter;
    const TMatrix device = parts->DeviceMatrix();
    if (!device.IsInvertible()) return TGraphicsStatus::kOk;
    // Only the source rectangle's pixels are copied, so that filtering never reaches past it.
    const double left = std::max(0.0, std::floor(static_cast<double>(from.x)));
    const double top = std::max(0.0, std::floor(static_cast<double>(from.y)));
    const double right = std::min(static_cast<double>(whole.width),
                                  std::ceil(static_cast<double>(from.x) + from.width));
    const double bottom = std::min(static_cast<double>(whole.height),
                                   std::ceil(static_cast<double>(from.y) + from.height));
    if (!(left < right && top < bottom)) return TGraphicsStatus::kInvalidParameter;
    const TRect part{static_cast<int32_t>(left), static_cast<int32_t>(top),
                     static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
    // Made before cairo_save, so that the failed return does not leave a saved state behind.
    const TSurfacePtr surface = SurfaceCopy(image, colours ? colours->m : nullptr, &part);
    if (!surface) return TGraphicsStatus::kOutOfMemory;
    cairo_t* cr = parts->cr;
    cairo_save(cr);
    const cairo_matrix_t m = ToCairo(device);
    cairo_set_matrix(cr, &m);
    const TPatternPtr pattern(cairo_pattern_create_for_surface(surface.get()));
    // A pattern's matrix leads from the destination back to the image. For source x 10 and width
    // 20 drawn at 100 with width 40, the scale is 0.5 and the offset 10 - 10 - 50 = -50, so 100
    // maps to column 0 of the copied part and 140 to 20.
    const double sx = from.width / destination.width, sy = from.height / destination.height;
    cairo_matrix_t toImage;
    cairo_matrix_init(&toImage, sx, 0, 0, sy, from.x - part.x - destination.x * sx,
                      from.y - part.y - destination.y * sy);
    cairo_pattern_set_matrix(pattern.get(), &toImage);
    cairo_pattern_set_filter(pattern.get(), Filter(parts->state.interpolation));
    // Filtering at the border repeats the edge pixels; otherwise it would mix in transparency and
    // fade the image's edges.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern.get());
    cairo_set_operator(cr, OperatorOf(parts->state.compositing));
    cairo_set_antialias(cr, AntiAliased(parts->state.smoothing) ? CAIRO_ANTIALIAS_DEFAULT
                                                                : CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, destination.x, destination.y, destination.width, destination.height);
    cairo_fill(cr);
    cairo_restore(cr);
    return TGraphicsStatus::kOk;
}

// Draws glyph indices of one face, each at its own origin in world units. Cairo does no layout
// here: the caller has chosen and placed the glyphs.
TGraphicsStatus TGraphics::DrawGlyphs(const std::shared_ptr<HostFonts::TFontFace>& face,
                                      float emSize, const uint32_t* glyphs, const TPointF* origins,
                                      int32_t count, const TBrush& brush, int32_t style) {
    // The size test is written as a negation so that NaN is refused along with zero and negative
    // sizes.
    if (!face || !face->Handle() || count < 0 || !(emSize > 0) ||
        (count > 0 && (!glyphs || !origins)))
        return TGraphicsStatus::kInvalidParameter;
    if (count == 0) return TGraphicsStatus::kOk;
    const TMatrix device = parts->DeviceMatrix();
    if (!device.IsInvertible()) return TGraphicsStatus::kOk;
    const int32_t hint = parts->state.textHint;
    const bool gridFit =
        hint == kTextHintSingleBitPerPixelGridFit || hint == kTextHintAntiAliasGridFit;
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(
        face->Handle(), gridFit ? FT_LOAD_DEFAULT : FT_LOAD_NO_HINTING);
    // The FreeType face must live as long as cairo keeps the font face.
    auto* holder = new std::shared_ptr<HostFonts::TFontFace>(face);
    // On success cairo owns the holder and deletes it when the font face finally goes, which can
    // be after this method returns. On failure cairo has not taken it, so it is deleted here.
    if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, holder, [](void* data) {
            delete static_cast<std::shared_ptr<HostFonts::TFontFace>*>(data);
        }) != CAIRO_STATUS_SUCCESS) {
        delete holder;
        cairo_font_face_destroy(cairoFace);
        return TGraphicsStatus::kOutOfMemory;
    }
    cairo_t* cr = parts->cr;
    cairo_save(cr);
    const cairo_matrix_t m = ToCairo(device);
    cairo_set_matrix(cr, &m);
    const TPatternPtr source = BrushPattern(brush, Filter(parts->state.interpolation));
    cairo_set_source(cr, source.get());
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, emSize);
    // The bold and italic the face lacks: glyphs slanted by a sixth of their height, strokes
    // thickened by a 24th of the em (as FreeType's emboldening does).
    const bool madeUpBold =
        (style & kFontStyleBold) && !(face->Handle()->style_flags & FT_STYLE_FLAG_BOLD);
    if ((style & kFontStyleItalic) && !(face->Handle()->style_flags & FT_STYLE_FLAG_ITALIC)) {
        constexpr double kMadeUpSlant = 1.0 / 6;
        cairo_matrix_t slanted;
        // This matrix replaces the font size set above, so it carries the em size as well. Y runs
        // downward, so the negative shear moves what is above the baseline to the right: at an em
        // of 24, a point 24 up moves by 4.
        cairo_matrix_init(&slanted, emSize, 0, -kMadeUpSlant * emSize, emSize, 0, 0);
        cairo_set_font_matrix(cr, &slanted);
    }
    cairo_font_options_t* options = cairo_font_options_create();
    const bool bilevel =
        hint == kTextHintSingleBitPerPixelGridFit || hint == kTextHintSingleBitPerPixel;
    cairo_font_options_set_antialias(options,
                                     bilevel ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options,
                                      gridFit ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_NONE);
    // The caller's origins place the glyphs, so cairo is kept from rounding metrics to whole
    // pixels.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> run(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        run[static_cast<size_t>(i)] = {glyphs[i], origins[i].x, origins[i].y};
    if (madeUpBold) {
        constexpr double kMadeUpBoldStroke = 1.0 / 24;
        // The outlines are drawn as ordinary paths, to which the font options do not apply, so
        // antialiasing is set on the context as well.
        cairo_set_antialias(cr, bilevel ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
        cairo_glyph_path(cr, run.data(), count);
        cairo_set_line_width(cr, emSize * kMadeUpBoldStroke);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Fills but keeps the path for the stroke over it. The stroke is centred on the outline:
        // at an em of 48 it is 2 wide and adds 1 on each side.
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    } else {
        cairo_show_glyphs(cr, run.data(), count);
    }
    // Cairo keeps the first error it meets, so this one query also covers the set-up calls above.
    const cairo_status_t status = cairo_status(cr);
    cairo_restore(cr);
    // Gives up this method's own reference; the face may live on inside cairo, with the holder
    // keeping the FreeType face alive.
    cairo_font_face_destroy(cairoFace);
    return status == CAIRO_STATUS_SUCCESS ? TGraphicsStatus::kOk : TGraphicsStatus::kGenericError;
}

// Makes the drawing visible in the bitmap's own rows. Without a shadow cairo has drawn there
// already, and completing its pending work is enough. Changes others make to the bitmap are not
// taken into the shadow.
void TGraphics::Flush() {
    TGraphicsParts& p = *parts;
    cairo_surface_flush(p.surface.get());
    if (!p.shadow) return;
    // Only pixels that drawing changed go back, so that untouched ones keep their exact value.
    for (uint32_t y = 0; y < p.shadow->Height(); ++y) {
        const uint32_t* now = reinterpret_cast<const uint32_t*>(p.shadow->Row(y));
        uint32_t* before = reinterpret_cast<uint32_t*>(p.baseline->Row(y));
        for (uint32_t x = 0; x < p.shadow->Width(); ++x) {
            // Premultiplying loses detail: a channel of 64 at alpha 1 rounds to 0 and could not be
            // recovered. Skipping equal pixels keeps such values in the bitmap.
            if (now[x] == before[x]) continue;
            // Updating the baseline lets the next Flush write only what has changed since this
            // one.
            before[x] = now[x];
            WritePixel(p.bitmap->Format(), p.bitmap->Row(y), x, Unpremultiply(now[x]),
                       p.bitmap->PaletteView());
        }
    }
}

TGraphicsStatus TGraphics::SnapshotPng(std::vector<uint8_t>* png) {
    Flush();
    // The shadow, where there is one, holds the same picture in premultiplied form and is encoded
    // in place of the bitmap.
    return EncodePng(parts->shadow ? *parts->shadow : *parts->bitmap, png);
}

namespace {

// The context the containment tests ask, one per thread (they are asked for every shape of a
// hit test): a path, a matrix and the pen's settings are set afresh for each test.
class TProbe {
public:
    // One pixel is enough because nothing is drawn: cairo's fill and stroke tests look at the
    // geometry and ignore the surface's size.
    TProbe() : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)) {
        cr = cairo_create(surface.get());
    }
    ~TProbe() { cairo_destroy(cr); }
    // A copy would hold the same raw context and destroy it a second time.
    TProbe(const TProbe&) = delete;
    TProbe& operator=(const TProbe&) = delete;

    // The context with the path appended under `ctm` (null: identity); null for a singular
    // matrix.
    cairo_t* With(const TPath& path, const TMatrix* ctm) {
        // The context is reused, so the matrix and path of the previous test must be cleared
        // first.
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        if (ctm) {
            const float* e = ctm->Elements();
            cairo_matrix_t m;
            cairo_matrix_init(&m, e[0], e[1], e[2], e[3], e[4], e[5]);
            cairo_matrix_t inverse = m;
            // Tried on a copy, as inverting overwrites the matrix. Setting a singular one would
            // leave the shared context in a lasting error and spoil all later tests on this
            // thread.
            if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return nullptr;
            cairo_set_matrix(cr, &m);
        }
        AppendPath(cr, path);
        return cr;
    }

private:
    TSurfacePtr surface;
    cairo_t* cr = nullptr;
};

// Each thread makes its own probe at first use, so no locking is needed. What With returns holds
// its path only until the next test on the same thread.
TProbe& Probe() {
    thread_local TProbe probe;
    return probe;
}

} // namespace

bool PathContains(const TPath& path, TPointF point) {
    // With no matrix given, With cannot return null, so the result is used unchecked.
    cairo_t* cr = Probe().With(path, nullptr);
    cairo_set_fill_rule(cr, path.FillMode() == TFillMode::kWinding ? CAIRO_FILL_RULE_WINDING
                                                                   : CAIRO_FILL_RULE_EVEN_ODD);
    return cairo_in_fill(cr, point.x, point.y);
}

bool PathOutlineContains(const TPath& path, const TPen& pen, TPointF point) {
    return PathOutlineContains(path, pen, point, nullptr);
}

// The point is in the path's own coordinates, before the matrix. The pen's transform and dashes
// are not applied, so a point in the gap of a dashed line counts as on it.
bool PathOutlineContains(const TPath& path, const TPen& pen, TPointF point, const TMatrix* ctm) {
    cairo_t* cr = Probe().With(path, ctm);
    if (!cr) return false; // a singular matrix strokes nothing
    // Cairo finds nothing in a stroke of width 0, so a pen without width is tested as 1 unit wide
    // in the path's coordinates.
    cairo_set_line_width(cr, pen.Width() > 0 ? pen.Width() : 1);
    cairo_set_line_cap(cr, Cap(pen.LineCap()));
    cairo_set_line_join(cr, Join(pen.LineJoin()));
    cairo_set_miter_limit(cr, pen.MiterLimit());
    return cairo_in_stroke(cr, point.x, point.y);
}

} // namespace HostGraphics
