#include "graphics/gdiplus/draw_sink.h"

#include "core/kernel/exception.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/shapes/shape.h"

#include <cmath>

namespace Sorvex::Win {

using HostGraphics::TGraphicsStatus;
using HostGraphics::TMatrix;
using HostGraphics::TPointF;

namespace {

void Check(TGraphicsStatus status) {
    if (status != TGraphicsStatus::kOk) ThrowGDIStatus(static_cast<int32_t>(status));
}

} // namespace

float NudgeDeviceX(float x) {
    int exponent = 0;
    std::frexp(x, &exponent);
    return x + 100.0f * std::ldexp(1.0f, exponent - 23);
}

bool ShapeMatrix(const RShape& shape, TMatrix* out) {
    ::TMatrix mapping;
    if (!shape.GetMapping(&mapping) || mapping.complexity == kMatrixIdentity) return false;
    constexpr float kUnit = 1.0f / 65536.0f;
    *out = TMatrix(mapping.a * kUnit, mapping.b * kUnit, mapping.c * kUnit, mapping.d * kUnit,
                   mapping.tx * kUnit, mapping.ty * kUnit);
    return true;
}

// ---- the common part ----

TGDIPlusSinkBase::TGDIPlusSinkBase(XGDIPlusFocus* f, const TMatrix* figureMatrix)
    : focus(f), figure(figureMatrix) {}

TGDIPlusSinkBase::~TGDIPlusSinkBase() {
    if (!stateSaved) return;
    TFocusGraphics& g = focus->Graphics();
    g.Check(g.Use().Restore(stateToken), false);
    focus->InvalidateWorldCache();
}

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
    if (!figure || stateSaved) return;
    stateToken = g.Use().Save();
    stateSaved = true;
    g.Check(g.Use().MultiplyWorldTransform(*figure), true);
    focus->InvalidateWorldCache();
}

const TMatrix& TGDIPlusSinkBase::CombinedMatrix() {
    if (!deviceValid) {
        device = focus->WorldMatrix();
        device.Multiply(*figure);
        deviceValid = true;
    }
    return device;
}

const TMatrix& TGDIPlusSinkBase::InverseCombinedMatrix() {
    if (!inverseDeviceValid) {
        inverseDevice = CombinedMatrix();
        Check(inverseDevice.Invert());
        inverseDeviceValid = true;
    }
    return inverseDevice;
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
    if (keepDot && x1 == x2 && y1 == y2) {
        TPointF first = DeviceMatrix().Apply({x1, y1});
        TPointF second = DeviceMatrix().Apply({x2, y2});
        if (first.x == second.x && first.y == second.y) {
            first.x = NudgeDeviceX(first.x);
            x1 = InverseDeviceMatrix().Apply(first).x;
        }
    }
    if (x1 == x2 && y1 == y2) return;
    path->AddLine({x1, y1}, {x2, y2});
}

void TGraphicsPathSink::AddLines(const TPointF* points, int32_t count) {
    path->AddLines(points, count);
}

void TGraphicsPathSink::AddPolygon(const TPointF* points, int32_t count) {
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

const TMatrix& TGraphicsPathSink::DeviceMatrix() {
    return figure ? CombinedMatrix() : focus->WorldMatrix();
}

const TMatrix& TGraphicsPathSink::InverseDeviceMatrix() {
    return figure ? InverseCombinedMatrix() : focus->InverseWorldMatrix();
}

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
    path->SetFillMode(winding ? HostGraphics::TFillMode::kWinding
                              : HostGraphics::TFillMode::kAlternate);
    Check(g.FillPath(brush, *path));
}

std::shared_ptr<HostGraphics::TPath> TGraphicsPathSink::AcquirePath() {
    focus->LeaveDeviceSpace();
    if (!acquired) {
        acquired = true;
        if (!local.IsIdentity()) path->Transform(local);
        if (deviceCoordinates) path->Transform(TMatrix(InverseDeviceMatrix()));
        if (figure) path->Transform(*figure);
    }
    return path;
}

} // namespace Sorvex::Win
