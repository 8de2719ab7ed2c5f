/*
 * Receives outlines as lines, arcs, rectangles and curves, and either collects them in a path or
 * draws each at once with a pen or brush. Coordinates pass through up to three matrices: the
 * sink's local one, the figure's and the focus's world matrix. The sink applies the local matrix
 * to the geometry itself, while the graphics normally applies the other two. Preparation chooses
 * between focus and device coordinates before drawing, and multiplies the figure into the graphics
 * under a saved state that the destructor restores. Whenever this changes the graphics' transform,
 * the focus's cached world matrix is invalidated.
 */
#include "graphics/gdiplus/draw_sink.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/shapes/shape.h"

#include <cmath>
#include <numbers>

namespace Sorvex::Win {

using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;
using HostGraphics::TPointF;

namespace {

// Serves the common part and the path sink; inside the direct sinks a member of the same name
// hides it and reports through the focus's graphics.
void Check(TGraphicsStatus status) {
    if (status != TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
}

} // namespace

// Moves x right by 200 of its own float steps, so that the shift survives rounding at any size.
// For 100, frexp gives exponent 7 and the shift is 100 * 2^-16, about 0.0015; for 0 it is 100 *
// 2^-23. A negative x also moves right, since only its magnitude sets the exponent.
float NudgeDeviceX(float x) {
    int exponent = 0;
    std::frexp(x, &exponent);
    return x + 100.0f * std::ldexp(1.0f, exponent - 23);
}

// Keeps a line whose ends meet in device space from vanishing by moving `from` slightly along x.
// It answers false and leaves `from` alone when the ends differ on the device or the matrix has no
// inverse.
bool KeepDot(const TMatrix& toDevice, TPointF& from, TPointF to) {
    TPointF first = toDevice.Apply(from);
    const TPointF second = toDevice.Apply(to);
    if (first.x != second.x || first.y != second.y) return false;
    TMatrix back = toDevice;
    if (back.Invert() != TGraphicsStatus::kOk) return false;
    first.x = NudgeDeviceX(first.x);
    from.x = back.Apply(first).x;
    return true;
}

// Answers 0 for identity, 1 for a translation, 2 for scaling or mirroring, 3 for a quarter turn
// and 4 for any other rotation or skew. Elements (2, 0, 0, 2) give 2, (0, 1, -1, 0) give 3 and a
// turn by 45 degrees gives 4. Classes 0 to 3 keep rectangles parallel to the axes.
int MatrixClass(const TMatrix& m) {
    const float* e = m.Elements();
    if (e[1] != 0 || e[2] != 0) return (e[0] == 0 && e[3] == 0) ? 3 : 4;
    if (e[0] != 1 || e[3] != 1) return 2;
    return (e[4] != 0 || e[5] != 0) ? 1 : 0;
}

// Answers false, with `out` untouched, for a missing or an identity mapping, so callers can pass a
// null figure and skip the extra matrix.
bool ShapeMatrix(const RShape& shape, TMatrix* out) {
    ::TMatrix mapping;
    if (!shape.GetMapping(&mapping) || mapping.complexity == kMatrixIdentity) return false;
    // All six elements are 16.16 values: 0x18000 becomes 1.5.
    constexpr float kUnit = 1.0f / 65536.0f;
    *out = TMatrix(mapping.a * kUnit, mapping.b * kUnit, mapping.c * kUnit, mapping.d * kUnit,
                   mapping.tx * kUnit, mapping.ty * kUnit);
    return true;
}

// ---- the common part ----

TGDIPlusSinkBase::TGDIPlusSinkBase(XGDIPlusFocus* f, const TMatrix* figureMatrix)
    : focus(f), figure(figureMatrix) {}

// Undoes the figure transform if PrepareGraphics left it on the graphics. The world matrix the
// focus has cached is stale after the restore and has to be dropped.
TGDIPlusSinkBase::~TGDIPlusSinkBase() {
    if (!stateSaved) return;
    TFocusGraphics& g = focus->Graphics();
    g.Check(g.Use().Restore(stateToken), false);
    focus->InvalidateWorldCache();
}

// For an identity only the flag is written; the matrix field is left alone, and RestoreTransform
// reads it only when the flag is set.
void TGDIPlusSinkBase::SaveTransform(TSavedTransform& saved) {
    saved.saved = local.IsIdentity() ? 0 : 1;
    if (saved.saved) saved.matrix = local;
}

void TGDIPlusSinkBase::RestoreTransform(const TSavedTransform& saved) {
    local = saved.saved ? saved.matrix : TMatrix();
}

void TGDIPlusSinkBase::Translate(float dx, float dy) {
    local.Translate(dx, dy);
}

void TGDIPlusSinkBase::Scale(float sx, float sy) {
    local.Scale(sx, sy);
}

void TGDIPlusSinkBase::Rotate(float degrees) {
    local.Rotate(degrees);
}

void TGDIPlusSinkBase::MultiplyTransform(const TMatrix& matrix) {
    local.Multiply(matrix);
}

// In device coordinates the graphics carries no figure transform, so a state saved earlier is
// restored before device space is entered. In focus coordinates the figure is multiplied in under
// a saved state.
void TGDIPlusSinkBase::PrepareGraphics() {
    prepared = true;
    TFocusGraphics& g = focus->Graphics();
    if (deviceCoordinates) {
        if (focus->InDeviceSpace()) return;
        if (stateSaved) {
            stateSaved = false;
            g.Check(g.Use().Restore(stateToken), false);
            focus->InvalidateWorldCache();
        }
        focus->EnterDeviceSpace();
        return;
    }
    focus->LeaveDeviceSpace();
    // The saved state also marks that the figure is already applied; without this test a second
    // preparation would multiply it in twice.
    if (!figure || stateSaved) return;
    stateToken = g.Use().Save();
    stateSaved = true;
    g.Check(g.Use().MultiplyWorldTransform(*figure), true);
    focus->InvalidateWorldCache();
}

// Needs a figure, which the callers test for. Points go through the figure first and then the
// focus's world matrix. The product is kept, so the world matrix that counts is the one at the
// first call.
const TMatrix& TGDIPlusSinkBase::CombinedMatrix() {
    if (!deviceValid) {
        device = focus->WorldMatrix();
        device.Multiply(*figure);
        deviceValid = true;
    }
    return device;
}

// A combined matrix without an inverse throws here and leaves the cached inverse marked invalid.
const TMatrix& TGDIPlusSinkBase::InverseCombinedMatrix() {
    if (!inverseDeviceValid) {
        inverseDevice = CombinedMatrix();
        Check(inverseDevice.Invert());
        inverseDeviceValid = true;
    }
    return inverseDevice;
}

// The result refers either to `brush` or to the caller's `aligned`, so both have to outlive its
// use. Only textures need work, because their pattern moves with the transform.
const HostGraphics::TBrush& TGDIPlusSinkBase::AlignTexture(const HostGraphics::TBrush& brush,
                                                           HostGraphics::TBrush& aligned) {
    if (brush.Kind() != HostGraphics::TBrushKind::kTexture) return brush;
    // In device space the graphics no longer applies the world matrix, so the texture has to carry
    // it.
    if (focus->InDeviceSpace()) {
        aligned = brush;
        aligned.SetTransform(focus->WorldMatrix());
        return aligned;
    }
    if (!figure) return brush;
    // Here the graphics includes the figure matrix; its inverse on the texture cancels it, so the
    // pattern follows the focus and not the figure.
    TMatrix inverse = *figure;
    Check(inverse.Invert());
    aligned = brush;
    aligned.SetTransform(inverse);
    return aligned;
}

// ---- the path sink ----

TGraphicsPathSink::TGraphicsPathSink(XGDIPlusFocus* f, const TMatrix* figureMatrix)
    : TGDIPlusSinkBase(f, figureMatrix),
      path(std::make_shared<HostGraphics::TPath>(HostGraphics::TFillMode::kAlternate)) {}

void TGraphicsPathSink::AddArc(float x, float y, float width, float height, float startAngle,
                               float sweepAngle) {
    if (width == 0 || height == 0) return;
    path->AddArc({x, y, width, height}, startAngle, sweepAngle);
}

void TGraphicsPathSink::AddEllipse(float x, float y, float width, float height) {
    if (width == 0 || height == 0) return;
    path->AddEllipse({x, y, width, height});
}

void TGraphicsPathSink::AddLine(float x1, float y1, float x2, float y2, bool keepDot) {
    TPointF from{x1, y1};
    const TPointF to{x2, y2};
    // The nudge has to come before the test for equal ends, which would otherwise drop the dot. A
    // line of no length without `keepDot` adds nothing.
    if (keepDot && x1 == x2 && y1 == y2) KeepDot(DeviceMatrix(), from, to);
    if (from.x == to.x && from.y == to.y) return;
    path->AddLine(from, to);
}

void TGraphicsPathSink::AddLines(const TPointF* points, int32_t count) {
    path->AddLines(points, count);
}

void TGraphicsPathSink::AddPolygon(const TPointF* points, int32_t count) {
    // A polygon needs at least three points; fewer are added as open lines.
    if (count <= 2)
        path->AddLines(points, count);
    else
        path->AddPolygon(points, count);
}

void TGraphicsPathSink::AddRectangle(float x, float y, float width, float height) {
    if (width == 0 || height == 0) return;
    path->AddRectangle({x, y, width, height});
}

void TGraphicsPathSink::AddBeziers(const TPointF* points, int32_t count) {
    Check(path->AddBeziers(points, count));
}

TPointF TGraphicsPathSink::GetLastPoint() {
    TPointF last;
    Check(path->LastPoint(&last));
    return last;
}

// Takes points in the figure's coordinates to device pixels; without a figure the focus's world
// matrix does that alone.
const TMatrix& TGraphicsPathSink::DeviceMatrix() {
    return figure ? CombinedMatrix() : focus->WorldMatrix();
}

const TMatrix& TGraphicsPathSink::InverseDeviceMatrix() {
    return figure ? InverseCombinedMatrix() : focus->InverseWorldMatrix();
}

// PrepareGraphics sets `prepared`, so the local matrix is applied to the collected path once,
// however many fills and strokes follow.
void TGraphicsPathSink::Prepare() {
    if (prepared) return;
    PrepareGraphics();
    if (!local.IsIdentity()) path->Transform(local);
}

const HostGraphics::TPath& TGraphicsPathSink::Path() {
    Prepare();
    return *path;
}

void TGraphicsPathSink::DrawPath(HostGraphics::TGraphics& g, const HostGraphics::TPen& pen) {
    Prepare();
    Check(g.DrawPath(pen, *path));
}

void TGraphicsPathSink::FillPath(HostGraphics::TGraphics& g, const HostGraphics::TBrush& brush,
                                 bool winding) {
    Prepare();
    // Declared in this scope because the brush returned by AlignTexture may refer to it until the
    // fill is done.
    HostGraphics::TBrush aligned;
    const HostGraphics::TBrush& fill = AlignTexture(brush, aligned);
    path->SetFillMode(winding ? HostGraphics::TFillMode::kWinding
                              : HostGraphics::TFillMode::kAlternate);
    Check(g.FillPath(fill, *path));
}

// Gives the path in focus coordinates. `acquired` keeps a second call from transforming the shared
// path again.
std::shared_ptr<HostGraphics::TPath> TGraphicsPathSink::AcquirePath() {
    focus->LeaveDeviceSpace();
    if (!acquired) {
        acquired = true;
        if (!local.IsIdentity()) path->Transform(local);
        // Device points are taken back to the figure's coordinates before the figure is applied.
        // With a world scale of 3 and a figure scale of 2, a device x of 60 becomes 10 and then
        // 20, the focus coordinate that the world matrix maps to 60.
        if (deviceCoordinates) path->Transform(TMatrix(InverseDeviceMatrix()));
        if (figure) path->Transform(*figure);
    }
    return path;
}

// ---- the direct sinks ----

namespace {

// The angle (radians) of the direction at `angle` taken through the matrix. Angles run
// clockwise on a y-down device, so the direction is (cos, sin) there.
double MapAngle(const TMatrix& m, double angle) {
    const TPointF v =
        m.ApplyVector({static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))});
    return std::atan2(static_cast<double>(v.y), static_cast<double>(v.x));
}

} // namespace

// Borrows the caller's points when there is nothing to map, and otherwise maps a copy, so the
// caller's array is never changed. The borrowed array has to outlive this object.
TDirectSinkBase::TMappedPoints::TMappedPoints(const TMatrix& local, const TPointF* p, int32_t count)
    : points(p) {
    if (count <= 0 || local.IsIdentity()) return;
    constexpr uint64_t kPointBytes = sizeof(TPointF);
    const uint64_t bytes = kPointBytes * static_cast<uint64_t>(count);
    // The size is computed in 64 bits and checked because the allocator takes 32: at 8 bytes a
    // point, 536870911 points still fit and one more is refused.
    if (bytes > UINT32_MAX) ThrowGDIStatus(static_cast<int32_t>(TGraphicsStatus::kValueOverflow));
    block = static_cast<TPointF*>(Malloc(static_cast<uint32_t>(bytes), kAllocThrow));
    std::copy(p, p + count, block);
    local.TransformPoints(block, count);
    points = block;
}

TDirectSinkBase::TMappedPoints::~TMappedPoints() {
    Free(block);
}

HostGraphics::TGraphics& TDirectSinkBase::Graphics() {
    return focus->Graphics().Use();
}

void TDirectSinkBase::Check(TGraphicsStatus status) {
    focus->Graphics().Check(status, true);
}

// Clearing `prepared` makes the next drawing call set up the graphics again for the new
// coordinates.
void TDirectSinkBase::SetDeviceCoordinates(bool on) {
    deviceCoordinates = on;
    prepared = false;
}

void TDirectSinkBase::Prepare() {
    if (!prepared) PrepareGraphics();
}

// In focus coordinates, Prepare has already multiplied the figure into the graphics, so the world
// matrix contains it. Only in device coordinates does it have to be combined here; doing so in
// both cases would count it twice.
const TMatrix& TDirectSinkBase::DeviceMatrix() {
    Prepare();
    return figure && deviceCoordinates ? CombinedMatrix() : focus->WorldMatrix();
}

const TMatrix& TDirectSinkBase::InverseDeviceMatrix() {
    Prepare();
    return figure && deviceCoordinates ? InverseCombinedMatrix() : focus->InverseWorldMatrix();
}

// Maps the rectangle in place and answers whether there is one to draw. A mirror (-1, 1) takes x
// 10 and width 20 to corner -10 and width -20, which becomes x -30 and width 20.
bool TDirectSinkBase::MapRect(HostGraphics::TRectF& rect) const {
    if (!local.IsIdentity()) {
        // Class 4 would tilt the rectangle, and a position with a width and height cannot express
        // that.
        if (MatrixClass(local) == 4) return false;
        const TPointF corner = local.Apply({rect.x, rect.y});
        const TPointF size = local.ApplyVector({rect.width, rect.height});
        // A mirror or a quarter turn gives negative sides: the same rectangle from its other
        // corner.
        rect = {size.x < 0 ? corner.x + size.x : corner.x,
                size.y < 0 ? corner.y + size.y : corner.y, std::fabs(size.x), std::fabs(size.y)};
    }
    return rect.width != 0 && rect.height != 0;
}

// Maps the box, then finds the new angles by sending the directions of both ends through the
// matrix, since a mirror or turn changes them.
bool TDirectSinkBase::MapArc(HostGraphics::TRectF& rect, float& startAngle,
                             float& sweepAngle) const {
    if (local.IsIdentity()) return rect.width != 0 && rect.height != 0;
    if (!MapRect(rect)) return false;
    constexpr double kRadians = std::numbers::pi / 180;
    constexpr double kTurn = 2 * std::numbers::pi;
    const double start = MapAngle(local, startAngle * kRadians);
    const double end = MapAngle(local, (static_cast<double>(startAngle) + sweepAngle) * kRadians);
    // A mapping keeps or reverses the order of directions: the sweep keeps its size below a turn
    // and runs the way the mapping takes it.
    const float* e = local.Elements();
    // A negative determinant means the mapping mirrors, which turns a clockwise sweep into a
    // counterclockwise one.
    const bool reverses = e[0] * e[3] - e[1] * e[2] < 0;
    const bool forward = (sweepAngle > 0) != reverses;
    double sweep = 0;
    // Both ends of a whole turn map to the same direction, so their difference says nothing; 360
    // degrees or more becomes one full turn.
    if (std::fabs(sweepAngle) >= 360)
        sweep = forward ? kTurn : -kTurn;
    else if (sweepAngle != 0) {
        sweep = std::fmod(end - start, kTurn);
        if (std::fabs(sweep) < 1e-6) // ends that meet after rounding: no arc, or a whole turn
            sweep = std::fabs(sweepAngle) > 180 ? kTurn : 0;
        // atan2 answers within half a turn either way, so the difference can have the wrong sign.
        // A start of 90 and a sweep of 180 degrees give ends at 90 and -90, a difference of -180;
        // adding a turn restores 180.
        if (sweep != 0 && forward != (sweep > 0)) sweep += forward ? kTurn : -kTurn;
    }
    startAngle = static_cast<float>(start / kRadians);
    sweepAngle = static_cast<float>(sweep / kRadians);
    return true;
}

// ---- the stroke sink ----

TDirectStrokeSink::TDirectStrokeSink(const HostGraphics::TPen& p, XGDIPlusFocus* f,
                                     const TMatrix* figureMatrix)
    : TDirectSinkBase(f, figureMatrix), pen(p) {}

// The angles are passed by value, so MapArc can rewrite them before they reach the graphics.
void TDirectStrokeSink::AddArc(float x, float y, float width, float height, float startAngle,
                               float sweepAngle) {
    Prepare();
    HostGraphics::TRectF rect{x, y, width, height};
    if (!MapArc(rect, startAngle, sweepAngle)) return;
    Check(Graphics().DrawArc(pen, rect, startAngle, sweepAngle));
}

void TDirectStrokeSink::AddEllipse(float x, float y, float width, float height) {
    Prepare();
    HostGraphics::TRectF rect{x, y, width, height};
    if (MapRect(rect)) Check(Graphics().DrawEllipse(pen, rect));
}

void TDirectStrokeSink::AddRectangle(float x, float y, float width, float height) {
    Prepare();
    HostGraphics::TRectF rect{x, y, width, height};
    if (MapRect(rect)) Check(Graphics().DrawRectangle(pen, rect));
}

void TDirectStrokeSink::AddLine(float x1, float y1, float x2, float y2, bool keepDot) {
    Prepare();
    TPointF from{x1, y1}, to{x2, y2};
    if (!local.IsIdentity()) from = local.Apply(from), to = local.Apply(to);
    HostGraphics::TGraphics& g = Graphics();
    // The ends already include the local matrix, so the graphics' own transform is all that
    // remains between them and the device.
    if (keepDot) KeepDot(g.WorldTransform(), from, to);
    Check(g.DrawLine(pen, from, to));
}

void TDirectStrokeSink::AddLines(const TPointF* points, int32_t count) {
    Prepare();
    // The mapped points may lie in a block this object owns, so it has to live until the draw call
    // returns.
    TMappedPoints mapped(local, points, count);
    Check(Graphics().DrawLines(pen, mapped.Points(), count));
}

void TDirectStrokeSink::AddPolygon(const TPointF* points, int32_t count) {
    Prepare();
    TMappedPoints mapped(local, points, count);
    Check(Graphics().DrawPolygon(pen, mapped.Points(), count));
}

void TDirectStrokeSink::AddBeziers(const TPointF* points, int32_t count) {
    Prepare();
    TMappedPoints mapped(local, points, count);
    Check(Graphics().DrawBeziers(pen, mapped.Points(), count));
}

// ---- the fill sink ----

TDirectFillSink::TDirectFillSink(const HostGraphics::TBrush& b, bool wind, XGDIPlusFocus* f,
                                 const TMatrix* figureMatrix)
    : TDirectSinkBase(f, figureMatrix), brush(b), fill(&b), winding(wind) {}

// The texture is aligned after PrepareGraphics because AlignTexture asks whether the focus is in
// device space. After SetDeviceCoordinates clears `prepared`, the brush is chosen again as well.
void TDirectFillSink::Prepare() {
    if (prepared) return;
    PrepareGraphics();
    fill = &AlignTexture(brush, aligned);
}

// A rectangle that MapRect refuses, such as one with a side of zero, fills nothing and raises no
// error.
void TDirectFillSink::AddEllipse(float x, float y, float width, float height) {
    Prepare();
    HostGraphics::TRectF rect{x, y, width, height};
    if (MapRect(rect)) Check(Graphics().FillEllipse(*fill, rect));
}

void TDirectFillSink::AddRectangle(float x, float y, float width, float height) {
    Prepare();
    HostGraphics::TRectF rect{x, y, width, height};
    if (MapRect(rect)) Check(Graphics().FillRectangle(*fill, rect));
}

// The winding choice matters only here, where an outline can cross itself; an ellipse or a
// rectangle fills the same in both modes.
void TDirectFillSink::AddPolygon(const TPointF* points, int32_t count) {
    Prepare();
    TMappedPoints mapped(local, points, count);
    Check(Graphics().FillPolygon(*fill, mapped.Points(), count,
                                 winding ? HostGraphics::TFillMode::kWinding
                                         : HostGraphics::TFillMode::kAlternate));
}

} // namespace Sorvex::Win
