// The interactive focus's hit test: while a hit test runs, each shape drawn is tested against
// the point instead of being painted. Regions are tested by their pixels grown by the tolerance,
// fills by the fill rule, strokes by the pen's outline and, near it, by the distance to the
// outline the pen would widen the path to.
#include "core/kernel/exception.h"
#include "graphics/gdiplus/draw_sink.h"
#include "graphics/gdiplus/gdiplus_focus_state.h"
#include "graphics/gdiplus/interactive_focus.h"
#include "graphics/shapes/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace Sorvex::Win {

using HostGraphics::TMatrix;
using HostGraphics::TPath;
using HostGraphics::TPointF;
using HostGraphics::TRegion;

namespace {

constexpr float kFarAway = std::numeric_limits<float>::max();
// Flatness of the widened outline, in device pixels.
constexpr float kWidenFlatness = 0.25f;
constexpr int32_t kHitBox = 0x1;
constexpr int32_t kHitInside = 0x2;
constexpr int32_t kStrokeBits = 0x7;
constexpr int32_t kFillBits = 0x3;

bool IsStroke(int16_t fill) {
    return fill == kFillOpenFrame || fill == kFillClosedFrame;
}

bool IsFillMode(int16_t fill) {
    return IsPaintFill(fill);
}

bool NeverHit(int16_t kind) {
    if (kind < kShapePoint || kind > kShapeCubics) return true;
    return (kind >= kShapeBitmap && kind <= 12) || kind == kShapePICTItem;
}

bool AllPointsCoincide(const TPath& path) {
    const auto& points = path.Points();
    return std::all_of(points.begin(), points.end(), [&](TPointF p) {
        return p.x == points.front().x && p.y == points.front().y;
    });
}

// How the stroke of one path is measured: its pen, the pen's matrix (the world transformation
// with the shape's scaling, mapping the path's coordinates to device pixels) and the point in
// both spaces.
struct TStrokeProbe {
    const HostGraphics::TPen& pen;
    const TMatrix& toDevice;
    TPointF point;       // in the path's coordinates
    TPointF devicePoint; // in device pixels
    float tolerance;     // device pixels

    // Whether the point lies beyond the tolerance of anything the pen can reach from the path:
    // its device bounds widened by the farthest a join or cap reaches. Such a path is not hit,
    // so neither its outline nor its distance is needed.
    bool OutOfReach(const TPath& path) const {
        const HostGraphics::TRectF b = path.Bounds();
        TPointF corners[4] = {{b.x, b.y},
                              {b.x + b.width, b.y},
                              {b.x, b.y + b.height},
                              {b.x + b.width, b.y + b.height}};
        toDevice.TransformPoints(corners, 4);
        const float* e = toDevice.Elements();
        const float stretch =
            std::max(std::fabs(e[0]) + std::fabs(e[2]), std::fabs(e[1]) + std::fabs(e[3]));
        const float half = (pen.Width() > 0 ? pen.Width() : 1) / 2;
        const float reach = half * std::max(pen.MiterLimit(), 2.0f) * stretch + tolerance + 1;
        float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
        for (const TPointF c : corners) {
            left = std::min(left, c.x), right = std::max(right, c.x);
            top = std::min(top, c.y), bottom = std::max(bottom, c.y);
        }
        return devicePoint.x < left - reach || devicePoint.x > right + reach ||
               devicePoint.y < top - reach || devicePoint.y > bottom + reach;
    }

    float Distance(const TPath& path) const {
        if (path.Empty() || OutOfReach(path)) return kFarAway;
        if (HostGraphics::PathOutlineContains(path, pen, point, &toDevice)) return 0;
        if (AllPointsCoincide(path)) return kFarAway;
        // The outline is widened in the path's coordinates, finely enough for the device, and
        // measured in device pixels.
        const float* e = toDevice.Elements();
        const float scale =
            std::max({std::fabs(e[0]), std::fabs(e[1]), std::fabs(e[2]), std::fabs(e[3]), 1e-6f});
        TPath wide = path;
        wide.Widen(pen, nullptr, kWidenFlatness / scale);
        wide.Transform(toDevice);
        return DistanceToOutline(wide, devicePoint);
    }
};

// The segments of a path, each a path of its own: lines two points, curves four, in order, with
// the closing segment of a closed figure after its other segments.
std::vector<TPath> SegmentsOf(const TPath& path) {
    std::vector<TPath> segments;
    const auto& points = path.Points();
    const auto& types = path.Types();
    size_t start = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & HostGraphics::kPathPointTypeMask;
        if (kind == HostGraphics::kPathPointStart) start = i;
        if (kind == HostGraphics::kPathPointLine && i > start) {
            TPath segment;
            segment.AddLine(points[i - 1], points[i]);
            segments.push_back(std::move(segment));
        } else if (kind == HostGraphics::kPathPointBezier && i > start && i + 2 < points.size()) {
            TPath segment;
            segment.AddBezier(points[i - 1], points[i], points[i + 1], points[i + 2]);
            segments.push_back(std::move(segment));
            i += 2;
        }
        const bool closes = types[i] & HostGraphics::kPathPointCloseSubpath;
        if (closes && i > start &&
            (points[i].x != points[start].x || points[i].y != points[start].y)) {
            TPath segment;
            segment.AddLine(points[i], points[start]);
            segments.push_back(std::move(segment));
        }
    }
    return segments;
}

} // namespace

float DistanceToSegment(TPointF p, TPointF a, TPointF b) {
    TPointF r;
    if (a.x == b.x) {
        r = {a.x, std::clamp(p.y, std::min(a.y, b.y), std::max(a.y, b.y))};
    } else if (a.y == b.y) {
        r = {std::clamp(p.x, std::min(a.x, b.x), std::max(a.x, b.x)), a.y};
    } else {
        const float m = (b.y - a.y) / (b.x - a.x);
        const float c = a.y - m * a.x;
        const float rx = (p.y + p.x / m - c) / (m + 1 / m);
        r = {rx, c + m * rx};
        const TPointF& right = a.x > b.x ? a : b;
        const TPointF& left = a.x > b.x ? b : a;
        if (r.x > right.x)
            r = right;
        else if (r.x < left.x)
            r = left;
    }
    const float dx = p.x - r.x, dy = p.y - r.y;
    return std::sqrt(dx * dx + dy * dy);
}

float DistanceToOutline(const TPath& path, TPointF point) {
    float best = kFarAway;
    const auto& points = path.Points();
    const auto& types = path.Types();
    size_t start = 0;
    for (size_t i = 0; i < points.size() && best > 0; ++i) {
        if ((types[i] & HostGraphics::kPathPointTypeMask) == HostGraphics::kPathPointStart) {
            start = i;
            continue;
        }
        best = std::min(best, DistanceToSegment(point, points[i - 1], points[i]));
        if ((types[i] & HostGraphics::kPathPointCloseSubpath) && best > 0)
            best = std::min(best, DistanceToSegment(point, points[i], points[start]));
    }
    return best;
}

int32_t XGDIPlusInteractiveFocus::DrawShape(RShape shape) {
    if (!IsCurrent()) return 0;
    if (!hitTest) return XGDIPlusDisplayFocus::DrawShape(shape);
    THitTestState& state = *hitTest;
    ++state.shapeCounter;
    if (state.bestCounter != 0 && !state.keepLooking) return 0;
    if (!shape.Record()) return 0;
    TMatrix matrix;
    const bool hasMatrix = ShapeMatrix(shape, &matrix);
    HitTestShape(shape, shape.GetInk(), shape.GetStyle(), hasMatrix ? &matrix : nullptr);
    return 0;
}

void XGDIPlusInteractiveFocus::HitTestShape(const RShape& shape, const RInk& ink,
                                            const RStyle& style, const TMatrix* matrix) {
    const int16_t kind = shape.Type();
    if (NeverHit(kind)) return;
    int32_t mask = kDefaultHitMask;
    Fixed tolerance = kDefaultHitTolerance;
    const RTransform transform = shape.GetTransform();
    if (transform.Record()) transform.GetHitTest(&mask, &tolerance);
    switch (kind) {
    case kShapePicture:
        ForEachPicturePart(shape, matrix, [&](const RShape& part, const TMatrix* own) {
            HitTestShape(part, part.HasInk() ? part.GetInk() : ink,
                         part.GetStyle().Record() ? part.GetStyle() : style, own);
        });
        return;
    case kShapeAlternatives: {
        const TAlternativeEntry* chosen = DrawingAlternative(shape);
        if (!chosen || !chosen->shape) return;
        const RShape alternative(chosen->shape);
        HitTestShape(alternative, chosen->ink ? RInk(chosen->ink) : alternative.GetInk(),
                     chosen->style ? RStyle(chosen->style) : alternative.GetStyle(), matrix);
        return;
    }
    case kShapeWinRegion:
        if (mask != 0) HitTestRegion(shape, mask, tolerance);
        return;
    default:
        HitTestGeometry(shape, ink, style, matrix, mask, tolerance);
        return;
    }
}

void XGDIPlusInteractiveFocus::HitTestRegion(const RShape& shape, int32_t mask, Fixed tolerance) {
    const TRegion* region = shape.GetRegion();
    if (!region) return;
    LeaveDeviceSpace();
    TPointF at = hitTest->devicePoint;
    if (!(shape.Attributes() & kRegionInDevice)) at = InverseWorldMatrix().Apply(at);
    const auto x = static_cast<int32_t>(std::floor(at.x + 0.5f));
    const auto y = static_cast<int32_t>(std::floor(at.y + 0.5f));
    const int32_t grow = tolerance > 0 ? tolerance >> 16 : 0;
    TRegion grown;
    for (const HostGraphics::TRect& r : region->Rects())
        grown.Combine(TRegion(HostGraphics::TRect{r.x - grow, r.y - grow, r.width + 2 * grow,
                                                  r.height + 2 * grow}),
                      HostGraphics::TCombineMode::kUnion);
    if (grown.IsEmpty()) return;
    const HostGraphics::TRect box = grown.Bounds();
    if (x < box.x || y < box.y || x >= box.x + box.width || y >= box.y + box.height) return;
    int32_t bits = mask & kHitBox;
    if (grown.Contains(x, y)) bits |= mask & kHitInside;
    ReportHit(shape, bits, 1, 0);
}

void XGDIPlusInteractiveFocus::HitTestGeometry(const RShape& shape, const RInk& ink,
                                               const RStyle& style, const TMatrix* matrix,
                                               int32_t mask, Fixed tolerance) {
    const int16_t fill = shape.GetFill();
    const bool stroke = IsStroke(fill);
    if (!stroke && !IsFillMode(fill)) return;
    std::optional<HostGraphics::TPen> pen;
    if (stroke) {
        pen = MakePen(ink, style, true);
        if (!pen) return;
    } else if (!MakeBrush(ink, style)) {
        return;
    }
    LeaveDeviceSpace();
    TGraphicsPathSink sink(this, matrix);
    BuildOutline(shape, fill, style, sink, 0, false);
    const std::shared_ptr<TPath> path = sink.AcquirePath(); // in the focus's coordinates
    const TPath& world = *path;
    const TPointF devicePoint = hitTest->devicePoint;
    const TPointF point = InverseWorldMatrix().Apply(devicePoint);
    if (!stroke) {
        path->SetFillMode(fill == kFillPaintWinding ? HostGraphics::TFillMode::kWinding
                                                    : HostGraphics::TFillMode::kAlternate);
        // A point beyond the bounds of the points (control points bound curves) is outside.
        const HostGraphics::TRectF b = world.Bounds();
        const bool inBounds = point.x >= b.x && point.y >= b.y && point.x <= b.x + b.width &&
                              point.y <= b.y + b.height;
        if ((mask & kFillBits) && inBounds && HostGraphics::PathContains(world, point))
            ReportHit(shape, mask & kFillBits, 1, 0);
        return;
    }
    if (!(mask & kStrokeBits)) return;
    // The pen is scaled as the shape draws it: by the shape's own matrix, then the world's.
    TMatrix toDevice = WorldMatrix();
    if (matrix) {
        const float* e = matrix->Elements();
        toDevice.Multiply(TMatrix(e[0], e[1], e[2], e[3], 0, 0));
    }
    TMatrix fromDevice = toDevice;
    if (fromDevice.Invert() != HostGraphics::TGraphicsStatus::kOk) return;
    TPath local = world;
    local.Transform(WorldMatrix());
    local.Transform(fromDevice);
    const TStrokeProbe probe{*pen, toDevice, fromDevice.Apply(devicePoint), devicePoint,
                             FixedToFloat(tolerance)};
    float distance = kFarAway;
    int32_t part = 1;
    const int16_t kind = shape.Type();
    if (kind == kShapePolygons || kind == kShapeCubics) {
        const std::vector<TPath> segments = SegmentsOf(local);
        for (size_t i = 0; i < segments.size() && distance > 0; ++i) {
            const float d = probe.Distance(segments[i]);
            if (d < distance) {
                distance = d;
                part = static_cast<int32_t>(i) + 1;
            }
        }
    } else {
        distance = probe.Distance(local);
    }
    if (!(distance <= FixedToFloat(tolerance))) return;
    ReportHit(shape, mask & kStrokeBits, part, FloatToFixedClamped(distance));
}

} // namespace Sorvex::Win
