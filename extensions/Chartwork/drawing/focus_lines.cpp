// The chart focus's lines, dots, circle parts and quadratic curves: single lines and polylines
// cut at the chart box, the borders of area bands, dots, and round parts made of quadratic
// curve pieces or of straight pieces.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The draw flags of surfaces the curves read: fill, frame in the line style, cull a part that
// faces away, leave a flat chart's points unclamped, fill without the frame.
constexpr uint32_t kCgSurfaceFill = 0x00000001;
constexpr uint32_t kCgSurfaceFrame = 0x00000040;
constexpr uint32_t kCgSurfaceCull = 0x00000080;
constexpr uint32_t kCgSurfaceNoClamp = 0x00000400;
constexpr uint32_t kCgSurfaceFillOnly = 0x00002000;

// A polyline of device points as a polygon shape of one open contour.
RShape OpenPolygonShape(const std::vector<TPoint>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    std::vector<uint8_t> block(sizeof(int32_t) + TPolygon::ByteSizeOf(n));
    const int32_t contours = 1;
    std::memcpy(block.data(), &contours, sizeof contours);
    std::memcpy(block.data() + sizeof contours, &n, sizeof n);
    std::memcpy(block.data() + 2 * sizeof(int32_t), points.data(), points.size() * sizeof(TPoint));
    RShape shape;
    shape.SetPolygons(reinterpret_cast<TPolygons*>(block.data()),
                      static_cast<uint32_t>(block.size()), kShapeCopy);
    return shape;
}

T3DLinePoint LinePointAt(CFixedList* list, int32_t i) {
    T3DLinePoint p;
    list->GetAt(i, &p);
    return p;
}

} // namespace

// ---- line-point lists ----

CFixedList* CGFocus::Start3DLine(T3DLinePoint* first) {
    auto* list = new CFixedList(nullptr, kCgLinePointBytes, 0, 0, 0, 0);
    if (first) list->InsertBefore(list->Count() + 1, first, true);
    return list;
}

void CGFocus::Add3DLinePoint(CFixedList* list, TGVector* p, uint16_t pointFlags) {
    if (!list || !p) return;
    T3DLinePoint e{*p, pointFlags};
    list->InsertBefore(list->Count() + 1, &e, true);
}

bool CGFocus::Get3DLinePoint(CFixedList* list, int32_t i, T3DLinePoint* out) {
    if (!list || i < 1 || i > list->Count()) return false;
    *out = LinePointAt(list, i);
    return !std::isnan(out->v.x);
}

// ---- drawing a shape ----

void CGFocus::DrawWithStyle(int16_t color, RShape& shape, int16_t drawMode,
                            const TDrawStyleModification* mod) {
    if (!underlying) return;
    CDrawStyleList* styles = contents ? contents->DrawStyles() : nullptr;
    if (styles) {
        styles->Draw(color, shape, drawMode, underlying, mod);
        return;
    }
    shape.SetFill(drawMode);
    underlying->DrawShape(shape);
}

void CGFocus::DrawLineShape(int16_t color, RShape& shape) {
    if (!underlying) return;
    if (hitTesting) {
        shape.SetFill(kFillOpenFrame);
        underlying->DrawShape(shape);
        return;
    }
    if (hiliteMode != 0) {
        if (hiliteMode == kCGFocusHiliteOutline && hiliteService) {
            shape.SetFill(kFillOpenFrame);
            hiliteService->DrawHilite(shape, underlying);
        }
        return;
    }
    if (is2D) {
        DrawWithStyle(color, shape, kFillOpenFrame, nullptr);
        return;
    }
    TDrawStyleModification opaque;
    opaque.kind = kModifyBrightness;
    opaque.factor = kModifyUnit;
    opaque.off.push_back(kCgOpaqueInkTag);
    DrawWithStyle(color, shape, kFillOpenFrame, &opaque);
}

// ---- single lines ----

void CGFocus::Draw3DLine(int16_t color, const TGVector& from, const TGVector& to) {
    TGVector a = from, b = to;
    const TGQuader& box = cache->box;
    if ((flags & kCGFocusClipY) && (a.LimitCheckTB(box) || b.LimitCheckTB(box)))
        if (!a.LimitTGVectorTB(b, box)) return;
    if ((flags & kCGFocusClipX) && (a.LimitCheckLR(box) || b.LimitCheckLR(box)))
        if (!a.LimitTGVectorLR(b, box)) return;
    TPoint p, q;
    TransAllDot(&p, &a);
    TransAllDot(&q, &b);
    if (InTryState()) {
        RecordPoint(p);
        RecordPoint(q);
        return;
    }
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    DrawLineShape(color, shape);
}

void CGFocus::Draw3DLine(const TGVector& a, const TGVector& b) {
    Draw3DLine(lineStyle, a, b);
}

void CGFocus::Draw3DLine(TInkData* ink, TStyleData* style, const TGVector& from,
                         const TGVector& to) {
    TGVector a = from, b = to;
    TPoint p, q;
    TransAllDot(&p, &a);
    TransAllDot(&q, &b);
    if (InTryState()) {
        RecordPoint(p);
        RecordPoint(q);
        return;
    }
    if (!underlying) return;
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    if (hitTesting) {
        shape.SetFill(kFillOpenFrame);
        underlying->DrawShape(shape);
    } else if (hiliteMode != 0) {
        if (hiliteMode == kCGFocusHiliteOutline && hiliteService) {
            shape.SetFill(kFillOpenFrame);
            hiliteService->DrawHilite(shape, underlying);
        }
    } else {
        shape.SetInk(ink);
        shape.SetStyle(style);
        shape.SetFill(kFillOpenFrame);
        underlying->DrawShape(shape);
    }
}

void CGFocus::DrawDirect3DLine(const TGVector& from, const TGVector& dir,
                               TDrawStyleModification* mod) {
    TGVector a = from, b;
    b.Sum(from, dir);
    TransformDot(&a);
    TransformDot(&b);
    TGVector d;
    d.Dif(b, a);
    TPoint p;
    TranslateDot(&p, a);
    const bool swapped = flags & kCGFocusAxesSwapped;
    const int64_t dx = CgToFixed(swapped ? d.y : d.x);
    const int64_t dy = CgToFixed(swapped ? d.x : d.y);
    const TPoint q(Fixed(std::clamp<int64_t>(p.x + dx, INT32_MIN, INT32_MAX)),
                   Fixed(std::clamp<int64_t>(p.y - dy, INT32_MIN, INT32_MAX)));
    if (InTryState()) {
        RecordPoint(p);
        RecordPoint(q);
        return;
    }
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    if (hitTesting || hiliteMode != 0)
        DrawLineShape(lineStyle, shape);
    else
        DrawWithStyle(lineStyle, shape, kFillOpenFrame, mod);
}

void CGFocus::DrawLine(const TGVector& a, const TGVector& b) {
    TPoint p, q;
    TranslateDotWOSize(&p, a);
    TranslateDotWOSize(&q, b);
    if (InTryState()) {
        RecordPoint(p);
        RecordPoint(q);
        return;
    }
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    DrawLineShape(lineStyle, shape);
}

// ---- polylines ----

void CGFocus::End3DLine(CFixedList* points, int16_t color) {
    const int32_t n = points ? points->Count() : 0;
    if (n == 0) return;
    const TGQuader& box = cache->box;
    std::vector<TPoint> line;
    TGVector previous; // the last point taken into the line, as clipped
    auto flush = [&] {
        if (InTryState()) {
            if (flags & kCGFocusMeasureLimits)
                CheckXYMinMax(line.data(), static_cast<int32_t>(line.size()));
        } else if (line.size() >= 2) {
            RShape shape = OpenPolygonShape(line);
            DrawLineShape(color, shape);
        } else if (line.size() == 1) {
            RShape shape(&line[0], kShapeCopy);
            DrawWithStyle(color, shape, kFillOpenFrame, nullptr);
        }
        line.clear();
    };
    for (int32_t i = 1; i <= n; ++i) {
        const T3DLinePoint e = LinePointAt(points, i);
        if (std::isnan(e.v.x)) {
            flush();
            continue;
        }
        TGVector p = e.v;
        bool kept = true;
        // Each clipped range in turn: the segment to the neighbour is cut, and nothing of it
        // inside ends the line before the point.
        for (int axis = 0; axis < 2 && kept; ++axis) {
            const bool clips = axis == 0 ? (flags & kCGFocusClipY) : (flags & kCGFocusClipX);
            if (!clips) continue;
            if (!(axis == 0 ? p.LimitCheckTB(box) : p.LimitCheckLR(box))) continue;
            TGVector other;
            if (line.empty()) {
                if (i == n) {
                    kept = false;
                    break;
                }
                other = LinePointAt(points, i + 1).v;
                if (std::isnan(other.x)) {
                    kept = false;
                    break;
                }
            } else {
                other = previous;
            }
            kept = axis == 0 ? p.LimitTGVectorTB(other, box) : p.LimitTGVectorLR(other, box);
        }
        if (!kept) {
            flush();
            continue;
        }
        previous = p;
        TPoint device;
        TransAllDot(&device, &p);
        line.push_back(device);
        // A flagged point ends the line after it, unless it is the line's first.
        if ((e.flags & kCgLineBreak) && line.size() >= 2) flush();
    }
    flush();
}

// ---- area band borders ----

void CGFocus::Draw2DPAreaBorder(CFixedList* points) {
    const int32_t n = points ? points->Count() : 0;
    if (n < 3) return;
    CFixedList* line = nullptr;
    TGVector last;         // the point appended last (the origin at the start)
    TGVector firstVisited; // closes the remaining line
    auto append = [&](const TGVector& p) {
        if (p.Equal(last)) return;
        TGVector q = p;
        Add3DLinePoint(line, &q, 0);
        last = p;
    };
    auto onPlane = [](const TGVector& p) {
        auto at = [](double c) { return c == kCgAreaBorderPlane || c == -kCgAreaBorderPlane; };
        return at(p.x) || at(p.y) || at(p.z);
    };
    auto drawAndRelease = [&] {
        End3DLine(line, lineStyle);
        line->Release();
        line = nullptr;
    };
    try {
        for (int32_t i = n; i >= 1; --i) {
            const TGVector p = LinePointAt(points, i).v;
            if (i == n) firstVisited = p;
            if (!line) {
                line = Start3DLine(nullptr);
                append(p);
                continue;
            }
            append(p);
            if (onPlane(p)) drawAndRelease();
        }
        if (line) {
            append(firstVisited);
            drawAndRelease();
        }
    } catch (...) {
        if (line) line->Release();
        throw;
    }
}

// ---- dots ----

void CGFocus::Draw3DDot(const TGVector& at) {
    const TGQuader& box = cache->box;
    if ((flags & kCGFocusClipY) && at.LimitCheckTB(box)) return;
    if ((flags & kCGFocusClipX) && at.LimitCheckLR(box)) return;
    TGVector p = at;
    TPoint device;
    TransAllDot(&device, &p);
    if (InTryState()) {
        RecordPoint(device);
        return;
    }
    RShape shape(&device, kShapeCopy);
    if (!plainStyles) {
        RStyle held(shape.GetStyle(), true);
        held.SetAttributes(held.Attributes() | kCGFocusHeldStyleBit);
        shape.SetStyle(held.Record());
    }
    DrawLineShape(lineStyle, shape);
}

// ---- quadratic curves ----

CFixedList* CGFocus::Start3DQuadratic(TGVector* first, bool onCurve) {
    auto* list = new CFixedList(nullptr, kCgQuadraticPointBytes, 0, 0, 0, 0);
    if (first) Add3DQuadraticPoint(list, first, onCurve);
    return list;
}

void CGFocus::Add3DQuadraticPoint(CFixedList* list, TGVector* p, bool onCurve) {
    if (!list || !p) return;
    const T3DQuadraticPoint e{*p, uint8_t(onCurve ? 1 : 0)};
    if (const int32_t n = list->Count(); n > 0) {
        T3DQuadraticPoint last;
        list->GetAt(n, &last);
        if (last.v.Equal(e.v) && last.onCurve == e.onCurve) return;
    }
    list->InsertBefore(list->Count() + 1, &e, true);
}

RShape CGFocus::MakeQuadraticShape(const TPoint* points, const uint8_t* onCurve, int32_t count) {
    const int32_t words = TQuadratic::FlagWords(count);
    std::vector<uint32_t> block(2 + size_t(words) + 2 * size_t(count), 0);
    block[0] = 1;
    block[1] = static_cast<uint32_t>(count);
    for (int32_t k = 0; k < count; ++k)
        if (!onCurve[k]) block[2 + k / 32] |= 1u << (31 - k % 32);
    std::memcpy(block.data() + 2 + words, points, size_t(count) * sizeof(TPoint));
    RShape shape;
    shape.SetQuadratics(reinterpret_cast<TQuadratics*>(block.data()),
                        static_cast<uint32_t>(block.size() * sizeof(uint32_t)), kShapeCopy);
    return shape;
}

bool CGFocus::End3DQuadratic(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector*,
                             TGVector*, TGVector*) {
    const int32_t n = list ? list->Count() : 0;
    if (n == 0) return false;
    if (n < 3) return false;
    const TGQuader& box = cache->box;
    const bool clamps = !(drawFlags & kCgSurfaceNoClamp) || is3D;
    std::vector<TPoint> device(static_cast<size_t>(n));
    std::vector<uint8_t> onCurve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        T3DQuadraticPoint e;
        list->GetAt(i, &e);
        if (clamps && (((flags & kCGFocusClipY) && e.v.LimitCheckTB(box)) ||
                       ((flags & kCGFocusClipX) && e.v.LimitCheckLR(box))))
            e.v.Limit(box);
        TransAllDot(&device[size_t(i - 1)], &e.v);
        onCurve[size_t(i - 1)] = e.onCurve;
    }
    if (InTryState()) {
        if (flags & kCGFocusMeasureLimits) CheckXYMinMax(device.data(), n);
        return true;
    }
    if (!underlying) return true;
    RShape shape = MakeQuadraticShape(device.data(), onCurve.data(), n);
    if (!plainStyles) {
        RStyle held(shape.GetStyle(), true);
        held.SetAttributes(held.Attributes() | kCGFocusHeldStyleBit);
        shape.SetStyle(held.Record());
    }
    const bool fill = (drawFlags & kCgSurfaceFill) && !outlineOnly && color != 0;
    const bool frame = (drawFlags & kCgSurfaceFrame) != 0;
    if (hitTesting) {
        if (fill) {
            shape.SetFill(kFillPaint);
            underlying->DrawShape(shape);
        }
        if (frame) {
            shape.SetFill(kFillClosedFrame);
            underlying->DrawShape(shape);
        }
        return true;
    }
    if (hiliteMode != 0) {
        if (hiliteMode == kCGFocusHiliteArea && fill) shape.SetFill(kFillPaint);
        if (hiliteMode == kCGFocusHiliteOutline && frame) shape.SetFill(kFillClosedFrame);
        if (hiliteService && (hiliteMode == kCGFocusHiliteArea || frame))
            hiliteService->DrawHilite(shape, underlying);
        return true;
    }
    TDrawStyleModification mod;
    mod.kind = kModifyBrightness;
    mod.factor = kModifyUnit;
    if (!is2D) mod.off.push_back(kCgOpaqueInkTag);
    if (fill) DrawWithStyle(color, shape, kFillPaint, &mod);
    if (frame) DrawWithStyle(lineStyle, shape, kFillOpenFrame, nullptr);
    return true;
}

// ---- circle parts ----

namespace {

// The surface of a, b and c faces away from the eye.
bool FacesAway(const TGVector& a, const TGVector& b, const TGVector& c, const TGVector& eye) {
    TGVector u, w, n;
    u.Dif(a, c);
    w.Dif(b, c);
    n.Mul(u, w);
    return !(n.x == 0 && n.y == 0 && n.z == 0) && n.GetCos(eye) >= 0;
}

// (r, 0, 0) turned by the angle about z (about y in the x-z plane).
TGVector Radius(double r, double degrees, bool xz) {
    TGMatrix m;
    if (xz)
        m.SetRotY(degrees);
    else
        m.SetRotZ(degrees);
    TGVector v{r, 0, 0};
    v.Rotate(&m);
    return v;
}

constexpr double kCgFullTurn = 360.0;
constexpr double kCgPiecesPerDegree = 0.05;

} // namespace

bool CGFocus::Draw3DCirclePart(int16_t color, TGVector* centre, const double& radius,
                               const double& start, const double& end, uint32_t circleFlags) {
    const TGVector c = centre ? *centre : TGVector{};
    // Stored chart data may bring any value: a part without a finite place or size is none.
    if (!std::isfinite(radius) || radius == 0 || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
        return false;
    const TGQuader& box = cache->box;
    if (centre && (((flags & kCGFocusClipY) && c.LimitCheckTB(box)) ||
                   ((flags & kCGFocusClipX) && c.LimitCheckLR(box))))
        return false;
    const bool xz = circleFlags & kCgCircleXZ;
    if (circleFlags & kCgSurfaceCull) {
        const TGVector e1{radius, 0, 0};
        const TGVector e2 = xz ? TGVector{0, 0, radius} : TGVector{0, -radius, 0};
        TGVector a, b, cc = c;
        a.Sum(c, start <= end ? e1 : e2);
        b.Sum(c, start <= end ? e2 : e1);
        TransformDot(&a);
        TransformDot(&b);
        TransformDot(&cc);
        if (FacesAway(a, b, cc, viewParams->Viewpoint())) return false;
    }
    // More than one turn draws the full circle from the lower angle: a stored span of many
    // turns would otherwise make thousands of pieces over the same curve.
    const double lo = std::min(start, end);
    const double hi = std::min(std::max(start, end), lo + kCgFullTurn);
    const double span = hi - lo;
    const bool sector = span < kCgFullTurn || (circleFlags & kCgCircleThroughCentre);
    // One piece for each 20 degrees or less.
    const auto pieces = static_cast<uint16_t>(std::ceil(span * kCgPiecesPerDegree));
    const double step = pieces ? span / pieces : 0;
    const bool round = circleFlags & kCgCircleRound;
    auto place = [&](const TGVector& v) {
        TGVector q;
        q.Sum(v, c);
        if (round) RoundCircles(c, &q);
        return q;
    };
    TGVector centrePoint = c;
    TempRef<CFixedList> main(Start3DQuadratic(sector ? &centrePoint : nullptr, true));
    TGVector v = Radius(radius, lo, xz);
    TGVector t = place(v);
    TempRef<CFixedList> arc;
    if (sector && (circleFlags & kCgCircleFrameArc)) arc.Attach(Start3DQuadratic(&t, true));
    Add3DQuadraticPoint(main.Get(), &t, true);
    TGMatrix turn;
    if (xz)
        turn.SetRotY(step);
    else
        turn.SetRotZ(step);
    for (uint16_t i = 1; i <= pieces; ++i) {
        const TGVector p = v;
        if (i < pieces) {
            v.Rotate(&turn);
        } else {
            v = Radius(radius, hi >= kCgFullTurn ? hi - kCgFullTurn : hi, xz);
        }
        // The control point is where the tangents at the two ends meet.
        TGVector control;
        if (xz)
            control.GetIntersection2DXZ(p, TGVector{p.x + p.z, p.y, p.z - p.x}, v,
                                        TGVector{v.x + v.z, v.y, v.z - v.x});
        else
            control.GetIntersection2DXY(p, TGVector{p.x + p.y, p.y - p.x, p.z}, v,
                                        TGVector{v.x + v.y, v.y - v.x, v.z});
        TGVector k = place(control), q = place(v);
        Add3DQuadraticPoint(main.Get(), &k, false);
        Add3DQuadraticPoint(main.Get(), &q, true);
        if (arc) {
            Add3DQuadraticPoint(arc.Get(), &k, false);
            Add3DQuadraticPoint(arc.Get(), &q, true);
        }
    }
    if (sector) Add3DQuadraticPoint(main.Get(), &centrePoint, true);
    if (!arc) return End3DQuadratic(main.Get(), color, circleFlags & ~kCgSurfaceCull);
    const uint32_t sectorFlags =
        (circleFlags & ~(kCgSurfaceFrame | kCgSurfaceCull)) | kCgSurfaceFillOnly;
    const bool drawn = End3DQuadratic(main.Get(), color, sectorFlags);
    End3DQuadratic(
        arc.Get(), color,
        (sectorFlags & ~(kCgSurfaceFillOnly | kCgSurfaceCull | kCgSurfaceFrame | kCgSurfaceFill)) |
            kCgSurfaceFrame);
    return drawn;
}

bool CGFocus::DrawQuick3DCirclePart(int16_t, TGVector*, const double&, const double&, const double&,
                                    uint32_t) {
    return false;
}
