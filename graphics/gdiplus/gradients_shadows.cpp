// Gradient fills and soft drop shadows of the drawing focus. Both walk the shape's outline into
// a path and fill it with a gradient brush: linear across the shape's bounds at an angle, radial
// from a point inside them, or, for a shadow, from transparent at the grown outline to the
// shadow colour inside it.
#include "core/kernel/exception.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/fill_geometry.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"

#include <algorithm>
#include <cmath>

namespace Sorvex::Win {

using HostGraphics::TBrush;
using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;
using HostGraphics::TMatrixOrder;
using HostGraphics::TPath;
using HostGraphics::TPointF;
using HostGraphics::TRectF;

namespace {

// A full turn is 65536 units, so 16384 becomes 90 degrees.
constexpr float kDegreesPerBinaryUnit = 360.0f / 65536.0f;
// Half alpha: what a soft gradient leaves in an alpha mask.
constexpr uint16_t kHalfAlpha = 0x7FFF;
// Curves handed to a path gradient are flattened to within this many units.
constexpr float kGradientFlatness = 0.1f;

// Turns a 16.16 fixed number into a float: 0x18000 becomes 1.5.
float GradientFx(Fixed v) {
    return static_cast<float>(v) / 65536.0f;
}

// An ink's gradient colour: a transparent colour has alpha 0, any other the ink's alpha.
uint32_t GradientColour(XGDIPlusFocus& focus, const RInk& ink) {
    const TDirectColor colour = focus.InkToDeviceColor(ink);
    const uint16_t alpha = colour.kind == kColorTransparent ? 0 : ink.Alpha();
    return XGDIPlusFocus::DeviceColorToARGB(colour, alpha);
}

// Judges the ink's own colour, not the device colour; either a transparent colour or any alpha
// short of opaque makes it soft.
bool IsSoft(const RInk& ink) {
    TDirectColor colour;
    ink.GetColor(&colour);
    return colour.IsTransparent() || ink.Alpha() != kAlphaOpaque;
}

// The bounds of the shape's geometry in its own coordinates, its transform left out.
TRectF LocalBounds(XGDIPlusFocus& focus, const RShape& shape) {
    // The null matrix, paint fill and empty style keep the shape's transform, frame and style out
    // of the measurement.
    TGraphicsPathSink sink(&focus, nullptr);
    focus.BuildOutline(shape, kFillPaint, RStyle(), sink, 0, false);
    return sink.AcquirePath()->Bounds();
}

// A path gradient over the boundary of `path` (flattened), `centreArgb` at `centre`.
TBrush PathGradientOver(const TPath& path, TPointF centre, uint32_t centreArgb,
                        uint32_t outerArgb) {
    // The brush receives bare points without their types, so curves must become lines first;
    // otherwise their control points would count as corners of the boundary.
    const TPath flat = path.Flattened(nullptr, kGradientFlatness);
    TBrush brush = TBrush::PathGradient(flat.Points(), centreArgb, {outerArgb});
    brush.SetCentre(centre);
    return brush;
}

} // namespace

void XGDIPlusFocus::FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) {
    FillGradient(shape, start, end, false, angle, 0, 0);
}

void XGDIPlusFocus::FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) {
    FillGradient(shape, centre, outer, true, 0, fx, fy);
}

// Measures the shape in its own coordinates, builds its outline for drawing, then places the brush
// in whichever space the outline ended up in. The graphics state is saved around this and restored
// on success and failure alike.
void XGDIPlusFocus::FillGradient(const RShape& shape, const RInk& first, const RInk& second,
                                 bool radial, uint16_t angle, Fixed fx, Fixed fy) {
    if (!shape.Record()) return;
    const RStyle style = shape.GetStyle();
    TSmoothingOverride smoothing(*this, (style.Attributes() & kStyleNoAntialias) != 0);
    TMatrix figure;
    const bool hasFigure = ShapeMatrix(shape, &figure);
    // An alpha mask needs coverage rather than colours, so the shape is drawn in one solid ink. A
    // single soft end is enough to give the whole shape half alpha.
    if (buildingAlphaMask) {
        RInk solid(TDirectColor(kColorGrey, 0));
        if (IsSoft(first) || IsSoft(second)) solid.SetAlpha(kHalfAlpha);
        backInkSet = false;
        RenderShape(shape, solid, style, hasFigure ? &figure : nullptr);
        return;
    }
    const uint32_t firstArgb = GradientColour(*this, first);
    const uint32_t secondArgb = GradientColour(*this, second);
    LeaveDeviceSpace();
    SetLineMetrics(style);
    const TRectF local = LocalBounds(*this, shape);
    const uint32_t token = graphics.Use().Save();
    try {
        TGraphicsPathSink sink(this, hasFigure ? &figure : nullptr);
        BuildOutline(shape, shape.GetFill(), style, sink, 0, false);
        sink.Prepare();
        const float left = local.x, top = local.y;
        const float right = local.x + local.width, bottom = local.y + local.height;
        // The first two entries are opposite corners, which the linear box below relies on; the
        // radius of a radial gradient needs all four.
        TPointF corners[4] = {{left, top}, {right, bottom}, {right, top}, {left, bottom}};
        // Each coordinate is a weighted mean of two edges: with left 10, right 110 and fx 0x4000,
        // the centre lies at 10 * 0.75 + 110 * 0.25 = 35.
        TPointF centre{left * (1 - GradientFx(fx)) + right * GradientFx(fx),
                       top * (1 - GradientFx(fy)) + bottom * GradientFx(fy)};
        uint16_t deviceAngle = angle;
        // Tested only after the outline is built and prepared, since device space was left before
        // that. The corners, centre and angle must then follow the outline into device pixels, or
        // the gradient would not line up with it.
        if (InDeviceSpace()) {
            const TMatrix& device = sink.DeviceMatrix();
            device.TransformPoints(corners, 4);
            centre = device.Apply(centre);
            deviceAngle = DeviceGradientAngle(angle, device);
        }
        TBrush brush = TBrush::Solid(0);
        if (!radial) {
            // The mapping may swap the sides, as a mirroring does, so the smaller coordinate and
            // the absolute difference are taken.
            const TRectF box{
                std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                std::fabs(corners[1].x - corners[0].x), std::fabs(corners[1].y - corners[0].y)};
            brush = TBrush::LinearGradientAtAngle(box, firstArgb, secondArgb,
                                                  deviceAngle * kDegreesPerBinaryUnit);
        } else {
            // The circle reaches the farthest corner, so it encloses the other three as well. For
            // a 60 by 80 box the radius is 50 from the middle but 100 from a corner.
            float radius = 0;
            for (const TPointF& c : corners)
                radius = std::max(radius, std::hypot(c.x - centre.x, c.y - centre.y));
            TPath circle;
            circle.AddEllipse({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius});
            brush = PathGradientOver(circle, centre, firstArgb, secondArgb);
        }
        sink.FillPath(graphics.Use(), brush, false);
    } catch (...) {
        backInkSet = false;
        // Leaving device space can itself throw. That second exception is released and dropped, so
        // that the saved state is still restored and the first exception is the one passed on.
        try {
            LeaveDeviceSpace();
        } catch (CException* e) {
            e->Release();
        }
        graphics.Check(graphics.Use().Restore(token), false);
        throw;
    }
    backInkSet = false;
    LeaveDeviceSpace();
    graphics.Check(graphics.Use().Restore(token), true);
}

// Builds a path for the shape, enlarges and shifts it, and fills it with a gradient that rises
// from transparent at the edge to the shadow colour. Nothing is drawn when the path is empty or
// ShadowGrowth answers false.
void XGDIPlusFocus::DrawShadow(const RShape& shape) {
    const TState& state = *current;
    const float blur = state.shadowBlur;
    const TPointF offset{state.shadowOffsetX, state.shadowOffsetY};
    // Clamping keeps the later product with 65535 within 16 bits; an opacity of 0.5 gives alpha
    // 32767.
    const float opacity = std::clamp(state.shadowOpacity, 0.0f, 1.0f);
    const TDirectColor colour = state.shadowColour;
    TMatrix figure;
    const bool hasFigure = ShapeMatrix(shape, &figure);
    LeaveDeviceSpace();
    TGraphicsPathSink sink(this, hasFigure ? &figure : nullptr);
    TRect rect;
    bool box = false;
    const int16_t kind = shape.Type();
    if (kind == kShapeRect || kind == kShapeBitmapInRect) {
        // Rectangles cast the shadow of a rounded box.
        if (kind == kShapeRect) {
            shape.GetRectangle(&rect);
            box = true;
        } else if (auto* inRect =
                       static_cast<const TBitmapInRect*>(shape.Geometry(kShapeBitmapInRect))) {
            rect = inRect->rect;
            box = true;
        }
    } else if (IsGeometricKind(kind) || kind == kShapePoint || kind == kShapeCurve) {
        SetLineMetrics(RStyle());
        BuildOutline(shape, shape.GetFill(), RStyle(), sink, 0, false);
    }
    // Bitmap objects at a point wait for the bitmap drawing, which knows their size; the other
    // kinds cast no shadow.
    if (box) {
        // The sides may be stored in either order, so the box starts at the smaller ones and its
        // size is never negative.
        const TRectF r{GradientFx(std::min(rect.left, rect.right)),
                       GradientFx(std::min(rect.top, rect.bottom)),
                       std::fabs(GradientFx(rect.right) - GradientFx(rect.left)),
                       std::fabs(GradientFx(rect.bottom) - GradientFx(rect.top))};
        // A chain of Bezier curves takes one starting point and three more per curve, so 25 points
        // make eight curves.
        TPointF points[25];
        ShadowBoxPoints(r, points);
        sink.AddBeziers(points, 25);
        sink.CloseFigure();
    }
    TPath grown = *sink.AcquirePath();
    if (grown.Empty()) return;
    const TRectF bounds = grown.Bounds();
    TPointF scale;
    if (!ShadowGrowth(bounds, blur, &scale)) return;
    const TPointF middle{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
    TMatrix growth;
    // The path is scaled about its own middle, then offset; appending keeps the steps in this
    // order. With bounds from 0 to 100, scale 1.2 and offset 5, the edge at 0 goes to -50, -60 and
    // finally -5, and the edge at 100 to 115.
    growth.Translate(-middle.x, -middle.y, TMatrixOrder::kAppend);
    growth.Scale(scale.x, scale.y, TMatrixOrder::kAppend);
    growth.Translate(middle.x + offset.x, middle.y + offset.y, TMatrixOrder::kAppend);
    grown.Transform(growth);
    // Measured again after the transformation, because both the blend position and the brush's
    // centre refer to the grown outline.
    const TRectF outer = grown.Bounds();
    const float full = ShadowBlendPosition(blur, outer);
    const auto alpha = static_cast<uint16_t>(opacity * 65535.0f);
    const uint32_t argb = DeviceColorToARGB(colour, alpha);
    TBrush brush = PathGradientOver(grown, {outer.x + outer.width / 2, outer.y + outer.height / 2},
                                    argb, argb);
    // Position 0 is the outline and 1 the centre: the colour fades in up to the full position and
    // stays constant from there inwards. These stops take the place of the two equal colours the
    // brush was made with.
    graphics.Check(brush.SetPresetBlend({{0, 0}, {full, argb}, {1, argb}}), true);
    graphics.Check(graphics.Use().FillPath(brush, grown), true);
}

} // namespace Sorvex::Win
