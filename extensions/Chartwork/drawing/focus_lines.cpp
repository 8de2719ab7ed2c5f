// The chart focus's lines, dots, circle parts and quadratic curves: single lines and polylines
// cut at the chart box, the borders of area bands, dots, and round parts made of quadratic
// curve pieces or of straight pieces.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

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

bool CGFocus::End3DQuadratic(CFixedList*, int16_t, uint32_t, TGVector*, TGVector*, TGVector*) {
    return false;
}

// ---- circle parts ----

bool CGFocus::Draw3DCirclePart(int16_t, TGVector*, const double&, const double&, const double&,
                               uint32_t) {
    return false;
}

bool CGFocus::DrawQuick3DCirclePart(int16_t, TGVector*, const double&, const double&, const double&,
                                    uint32_t) {
    return false;
}
