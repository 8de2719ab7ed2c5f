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

// Positions in these lists start at 1. There is no range check here, so callers keep i within 1
// and Count().
T3DLinePoint LinePointAt(CFixedList* list, int32_t i) {
    T3DLinePoint p;
    list->GetAt(i, &p);
    return p;
}

} // namespace

// ---- line-point lists ----

CFixedList* CGFocus::Start3DLine(T3DLinePoint* first) {
    // The caller owns the new list and must release it; End3DLine reads the points and leaves the
    // list alive. Without a first point the list starts empty.
    auto* list = new CFixedList(nullptr, kCgLinePointBytes, 0, 0, 0, 0);
    if (first) list->InsertBefore(list->Count() + 1, first, true);
    return list;
}

// Repeated points are kept, unlike in Add3DQuadraticPoint. A point with NaN as its x is a gap:
// End3DLine ends the running line there.
void CGFocus::Add3DLinePoint(CFixedList* list, TGVector* p, uint16_t pointFlags) {
    if (!list || !p) return;
    T3DLinePoint e{*p, pointFlags};
    list->InsertBefore(list->Count() + 1, &e, true);
}

// An index out of range leaves out untouched, while a gap (NaN x) also answers false but has
// already been written to out.
bool CGFocus::Get3DLinePoint(CFixedList* list, int32_t i, T3DLinePoint* out) {
    if (!list || i < 1 || i > list->Count()) return false;
    *out = LinePointAt(list, i);
    return !std::isnan(out->v.x);
}

// ---- drawing a shape ----

void CGFocus::DrawWithStyle(int16_t color, RShape& shape, int16_t drawMode,
                            const TDrawStyleModification* mod) {
    if (!underlying) return;
    // Without a style list the shape is drawn with the ink and style it already has, and neither
    // color nor mod has any effect.
    CDrawStyleList* styles = DrawStyles();
    if (styles) {
        styles->Draw(color, shape, drawMode, underlying, mod);
        return;
    }
    shape.SetFill(drawMode);
    underlying->DrawShape(shape);
}

// The order of the modes matters: hit testing wins over hiliting, and both leave before any draw
// style is looked up. A hilite mode other than the outline one draws no lines at all.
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
    opaque.off.push_back(kDrawPropOpacity); // shapes of the 3D modes are drawn in opaque ink
    DrawWithStyle(color, shape, kFillOpenFrame, &opaque);
}

// ---- single lines ----

void CGFocus::Draw3DLine(int16_t color, const TGVector& from, const TGVector& to) {
    // The ends are copied because the cuts work in place on chart coordinates. The y range comes
    // first, so the x test below already sees the ends the y cut left; a segment with nothing
    // inside either range ends the call.
    TGVector a = from, b = to;
    const TGQuader& box = cache->box;
    if ((flags & kCGFocusClipY) && (a.LimitCheckTB(box) || b.LimitCheckTB(box)))
        if (!a.LimitTGVectorTB(b, box)) return;
    if ((flags & kCGFocusClipX) && (a.LimitCheckLR(box) || b.LimitCheckLR(box)))
        if (!a.LimitTGVectorLR(b, box)) return;
    TPoint p, q;
    TransAllDot(&p, &a);
    TransAllDot(&q, &b);
    if (MeasuresOnly(p, q)) return;
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    DrawLineShape(color, shape);
}

void CGFocus::Draw3DLine(const TGVector& a, const TGVector& b) {
    Draw3DLine(lineColor, a, b);
}

// This form does not cut the line at the chart box and does not use the style list. The given ink
// and style reach the shape in ordinary drawing alone; hit testing and hiliting go without them.
void CGFocus::Draw3DLine(TInkData* ink, TStyleData* style, const TGVector& from,
                         const TGVector& to) {
    TGVector a = from, b = to;
    TPoint p, q;
    TransAllDot(&p, &a);
    TransAllDot(&q, &b);
    if (MeasuresOnly(p, q)) return;
    // Tested after MeasuresOnly, so that a line can be measured even when there is no focus to
    // draw into.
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
    // The direction is turned into a second point so that both ends pass through TransformDot.
    // Just the start is then translated to the device; the end is found below by adding the
    // transformed difference to it.
    TGVector a = from, b;
    b.Sum(from, dir);
    TransformDot(&a);
    TransformDot(&b);
    TGVector d;
    d.Dif(b, a);
    TPoint p;
    TranslateDot(&p, a);
    const bool swapped = flags & kCGFocusAxesSwapped;
    // Device y grows downwards, so dy is subtracted. From p = (100, 200), a difference of (3, 4)
    // ends at (103, 196); with swapped axes dx is 4 and dy is 3, and the line ends at (104, 197).
    const int64_t dx = CgToFixed(swapped ? d.y : d.x);
    const int64_t dy = CgToFixed(swapped ? d.x : d.y);
    // The sums are made in 64 bits and held to the 32-bit range, so that a far end stops at the
    // limit instead of wrapping to the other side.
    const TPoint q(Fixed(std::clamp<int64_t>(p.x + dx, INT32_MIN, INT32_MAX)),
                   Fixed(std::clamp<int64_t>(p.y - dy, INT32_MIN, INT32_MAX)));
    if (MeasuresOnly(p, q)) return;
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    // Hit testing and hiliting take the common path, which has no use for mod. Ordinary drawing
    // passes mod on as given, without the opaque ink DrawLineShape adds in the 3D modes.
    if (hitTesting || hiliteMode != 0)
        DrawLineShape(lineColor, shape);
    else
        DrawWithStyle(lineColor, shape, kFillOpenFrame, mod);
}

// The ends go straight to TranslateDotWOSize, without TransformDot and without a cut at the chart
// box.
void CGFocus::DrawLine(const TGVector& a, const TGVector& b) {
    TPoint p, q;
    TranslateDotWOSize(&p, a);
    TranslateDotWOSize(&q, b);
    if (MeasuresOnly(p, q)) return;
    TLine line{p.x, p.y, q.x, q.y};
    RShape shape(&line, kShapeCopy);
    DrawLineShape(lineColor, shape);
}

// ---- polylines ----

void CGFocus::End3DLine(CFixedList* points, int16_t color) {
    // Splits the list into runs of connected points and draws each run as one shape. A run ends at
    // a gap, at a point with nothing inside the box, after a flagged point, or at the end of the
    // list. The list stays the caller's.
    const int32_t n = points ? points->Count() : 0;
    if (n == 0) return;
    const TGQuader& box = cache->box;
    std::vector<TPoint> line;
    TGVector previous; // the last point taken into the line, as clipped
    auto flush = [&] {
        // In the try state nothing is drawn, and a run counts towards the limits just when they
        // are being measured. In every case the run is emptied afterwards, so the next point
        // starts a new line.
        if (InTryState()) {
            if (flags & kCGFocusMeasureLimits)
                CheckXYMinMax(line.data(), static_cast<int32_t>(line.size()));
        } else if (line.size() >= 2) {
            RShape shape = MakePolygonShape(line.data(), static_cast<int32_t>(line.size()));
            DrawLineShape(color, shape);
        } else if (line.size() == 1) {
            RShape shape(&line[0], kShapeCopy);
            DrawWithStyle(color, shape, kFillOpenFrame, nullptr);
        }
        line.clear();
    };
    for (int32_t i = 1; i <= n; ++i) {
        const T3DLinePoint e = LinePointAt(points, i);
        // The gap itself is not stored. Several gaps in a row are harmless, since flushing an
        // empty run draws nothing.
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
            // The first point of a run has no predecessor, so it is cut against the point after
            // it. When that is missing or a gap, no segment leads into the box and the point is
            // dropped.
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
                // The predecessor is taken as already clipped, because that is where the drawn
                // line really ends.
                other = previous;
            }
            kept = axis == 0 ? p.LimitTGVectorTB(other, box) : p.LimitTGVectorLR(other, box);
        }
        if (!kept) {
            flush();
            continue;
        }
        // Kept before TransAllDot, which gets p by pointer; the next cut needs chart coordinates
        // and not projected ones.
        previous = p;
        TPoint device;
        TransAllDot(&device, &p);
        line.push_back(device);
        // A flagged point ends the line after it, unless it is the line's first.
        if ((e.flags & kCgLineBreak) && line.size() >= 2) flush();
    }
    // Draws the last run, which no gap, flag or dropped point has ended.
    flush();
}

// ---- area band borders ----

void CGFocus::Draw2DPAreaBorder(CFixedList* points) {
    // Walks the points from last to first and draws them as separate lines, broken where a point
    // lies on an edge plane. Fewer than three points make no border.
    const int32_t n = points ? points->Count() : 0;
    if (n < 3) return;
    CFixedList* line = nullptr;
    TGVector last;         // the point appended last (the origin at the start)
    TGVector firstVisited; // closes the remaining line
    auto append = [&](const TGVector& p) {
        // last is kept when a line is finished, so a point equal to the end of the previous line
        // is not put at the start of the next one either.
        if (p.Equal(last)) return;
        TGVector q = p;
        Add3DLinePoint(line, &q, 0);
        last = p;
    };
    auto onPlane = [](const TGVector& p) {
        // The comparison is exact: a coordinate that is one rounding step off the plane does not
        // break the border.
        auto at = [](double c) { return c == kCgAreaBorderPlane || c == -kCgAreaBorderPlane; };
        return at(p.x) || at(p.y) || at(p.z);
    };
    auto drawAndRelease = [&] {
        // line is set to null after the release, so if End3DLine throws, the handler below still
        // finds the list and releases it once.
        End3DLine(line, lineColor);
        line->Release();
        line = nullptr;
    };
    try {
        for (int32_t i = n; i >= 1; --i) {
            const TGVector p = LinePointAt(points, i).v;
            if (i == n) firstVisited = p;
            // A line's first point is not tested against the planes. After a break the new line
            // starts at the next point, so the stretch along the edge is left out: for D, C, B, A
            // with C on a plane, D-C is drawn and the next line starts at B.
            if (!line) {
                line = Start3DLine(nullptr);
                append(p);
                continue;
            }
            append(p);
            if (onPlane(p)) drawAndRelease();
        }
        if (line) {
            // A line still open here is closed back to the point the walk started from. When the
            // last point visited ended its line on a plane, nothing is left to close.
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
    // A dot outside a clipped range is dropped whole, not moved to the edge as the points of
    // surfaces are.
    const TGQuader& box = cache->box;
    if ((flags & kCGFocusClipY) && at.LimitCheckTB(box)) return;
    if ((flags & kCGFocusClipX) && at.LimitCheckLR(box)) return;
    TGVector p = at;
    TPoint device;
    TransAllDot(&device, &p);
    // The dot's place is recorded for measuring, and no shape is made.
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
    DrawLineShape(lineColor, shape);
}

// ---- quadratic curves ----

CFixedList* CGFocus::Start3DQuadratic(TGVector* first, bool onCurve) {
    auto* list = new CFixedList(nullptr, kCgQuadraticPointBytes, 0, 0, 0, 0);
    if (first) Add3DQuadraticPoint(list, first, onCurve);
    return list;
}

void CGFocus::Add3DQuadraticPoint(CFixedList* list, TGVector* p, bool onCurve) {
    if (!list || !p) return;
    // A point is dropped just when both place and kind repeat. A control point on top of a curve
    // point stays, because leaving it out would change how the points after it are read.
    const T3DQuadraticPoint e{*p, uint8_t(onCurve ? 1 : 0)};
    if (const int32_t n = list->Count(); n > 0) {
        T3DQuadraticPoint last;
        list->GetAt(n, &last);
        if (last.v.Equal(e.v) && last.onCurve == e.onCurve) return;
    }
    list->InsertBefore(list->Count() + 1, &e, true);
}

RShape CGFocus::MakeQuadraticShape(const TPoint* points, const uint8_t* onCurve, int32_t count) {
    // The block holds the word 1, the point count, the flag words and then two words for each
    // point. With one flag word, three points take 2 + 1 + 6 = 9 words, or 36 bytes.
    const int32_t words = TQuadratic::FlagWords(count);
    std::vector<uint32_t> block(2 + size_t(words) + 2 * size_t(count), 0);
    block[0] = 1;
    block[1] = static_cast<uint32_t>(count);
    // Flag bits run from the highest bit down, and a set bit marks a control point. Point 1 off
    // the curve sets 0x40000000 in the first flag word; point 33 sets the same bit in the second.
    for (int32_t k = 0; k < count; ++k)
        if (!onCurve[k]) block[2 + k / 32] |= 1u << (31 - k % 32);
    std::memcpy(block.data() + 2 + words, points, size_t(count) * sizeof(TPoint));
    RShape shape;
    // The size is given in bytes. The block dies with this call, so the shape is made with
    // kShapeCopy.
    shape.SetQuadratics(reinterpret_cast<TQuadratics*>(block.data()),
                        static_cast<uint32_t>(block.size() * sizeof(uint32_t)), kShapeCopy);
    return shape;
}

bool CGFocus::End3DQuadratic(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector* u1,
                             TGVector* u2, TGVector* u3) {
    // Splits the records into two parallel arrays, since the surface code takes places and curve
    // marks apart. An empty list answers false, and the list is not released.
    const int32_t n = list ? list->Count() : 0;
    if (n == 0) return false;
    std::vector<TGVector> points(static_cast<size_t>(n));
    std::vector<uint8_t> onCurve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        T3DQuadraticPoint e;
        list->GetAt(i, &e);
        points[size_t(i - 1)] = e.v;
        onCurve[size_t(i - 1)] = e.onCurve;
    }
    return CloseSurface(points.data(), n, onCurve.data(), color, drawFlags, u1, u2, u3);
}

// ---- circle parts ----

namespace {

constexpr double kCgFullTurn = 360.0;
constexpr double kCgPiecesPerDegree = 0.05;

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

// The angles of a circle part: from lo to hi degrees in `pieces` pieces, closed through the
// centre when a sector.
struct TCircleSpan {
    // Filled by CircleSpanOf with lo <= hi, whichever way the part was given. Equal angles leave
    // pieces at 0.
    double radius = 0, lo = 0, hi = 0;
    uint16_t pieces = 0;
    bool sector = false;
    bool xz = false;
};

// False for a part without a finite place or size (stored chart data may bring any value).
bool CircleSpanOf(const TGVector& c, double radius, double start, double end, uint32_t flags,
                  bool xz, TCircleSpan* out) {
    if (!std::isfinite(radius) || radius == 0 || !std::isfinite(start) || !std::isfinite(end) ||
        !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
        return false;
    out->radius = radius;
    out->xz = xz;
    // More than one turn draws the full circle from the lower angle: a stored span of many
    // turns would otherwise make thousands of pieces over the same curve.
    out->lo = std::min(start, end);
    // The span runs between the two angles as numbers, not the short way round: 350 to 10 becomes
    // 10 to 350, or 17 pieces. 0 to 90 gives 4.5, rounded up to 5 pieces of 18 degrees; 0 to 1000
    // is held to 0 to 360, or 18 pieces.
    out->hi = std::min(std::max(start, end), out->lo + kCgFullTurn);
    const double span = out->hi - out->lo;
    out->sector = span < kCgFullTurn || (flags & kCgCircleThroughCentre);
    // One piece for each 20 degrees or less.
    out->pieces = static_cast<uint16_t>(std::ceil(span * kCgPiecesPerDegree));
    return true;
}

// Calls piece(p, v) for each piece, from radius vector p to v (about the origin); the last
// piece ends exactly at hi.
template <class TPiece>
void WalkCircle(const TCircleSpan& s, TPiece piece) {
    // No pieces means no step, which keeps the division from failing, and piece is then not
    // called.
    const double step = s.pieces ? (s.hi - s.lo) / s.pieces : 0;
    TGMatrix turn;
    if (s.xz)
        turn.SetRotY(step);
    else
        turn.SetRotZ(step);
    TGVector v = Radius(s.radius, s.lo, s.xz);
    // Turning step by step gathers rounding errors, so the last end is computed afresh from hi.
    // For 0 to 360 that angle becomes 0, the same as the start, and the circle closes exactly.
    for (uint16_t i = 1; i <= s.pieces; ++i) {
        const TGVector p = v;
        if (i < s.pieces)
            v.Rotate(&turn);
        else
            v = Radius(s.radius, s.hi >= kCgFullTurn ? s.hi - kCgFullTurn : s.hi, s.xz);
        piece(p, v);
    }
}

} // namespace

TGVector CGFocus::CirclePoint(const TGVector& centre, const TGVector& v, bool round) const {
    TGVector q;
    q.Sum(v, centre);
    if (round) RoundCircles(centre, &q);
    return q;
}

bool CGFocus::Draw3DCirclePart(int16_t color, TGVector* centre, const double& radius,
                               const double& start, const double& end, uint32_t circleFlags) {
    // Without a centre the part lies around the origin, and the test of the centre against the box
    // below is skipped.
    const TGVector c = centre ? *centre : TGVector{};
    const bool xz = circleFlags & kCgCircleXZ;
    TCircleSpan span;
    if (!CircleSpanOf(c, radius, start, end, circleFlags, xz, &span)) return false;
    const TGQuader& box = cache->box;
    // Just the centre decides here. A part whose centre is inside but whose rim reaches out goes
    // on, and its points are clamped when the surface is closed.
    if (centre && (((flags & kCGFocusClipY) && c.LimitCheckTB(box)) ||
                   ((flags & kCGFocusClipX) && c.LimitCheckLR(box))))
        return false;
    // The facing is tested here because the points are collected from the lower to the higher
    // angle, which loses the direction the caller gave. Swapping the two radii for start > end
    // turns the normal round. The cull bit is later removed, so that closing the surface does not
    // test again.
    if (circleFlags & kCGDrawCull) {
        const TGVector e1{radius, 0, 0};
        const TGVector e2 = xz ? TGVector{0, 0, radius} : TGVector{0, -radius, 0};
        TGVector a, b, cc = c;
        a.Sum(c, start <= end ? e1 : e2);
        b.Sum(c, start <= end ? e2 : e1);
        TransformDot(&a);
        TransformDot(&b);
        TransformDot(&cc);
        if (Back(a, b, cc)) return false;
    }
    const bool round = circleFlags & kCgCircleRound;
    auto place = [&](const TGVector& v) { return CirclePoint(c, v, round); };
    TGVector centrePoint = c;
    // A sector starts and ends at the centre, a full circle holds the rim alone. The holders
    // release both lists on each way out, exceptions included.
    TempRef<CFixedList> main(Start3DQuadratic(span.sector ? &centrePoint : nullptr, true));
    TGVector t = place(Radius(radius, span.lo, xz));
    TempRef<CFixedList> arc;
    if (span.sector && (circleFlags & kCgCircleFrameArc)) arc.Attach(Start3DQuadratic(&t, true));
    Add3DQuadraticPoint(main.Get(), &t, true);
    WalkCircle(span, [&](const TGVector& p, const TGVector& v) {
        // The control point is where the tangents at the two ends meet.
        TGVector control;
        // The second point of each line is the end plus its radius turned by a quarter. With
        // radius 1, p = (1, 0) gives (1, -1) and v = (0, -1) gives (-1, -1); the lines x = 1 and y
        // = -1 meet at (1, -1).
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
    });
    if (span.sector) Add3DQuadraticPoint(main.Get(), &centrePoint, true);
    if (!arc) return End3DQuadratic(main.Get(), color, circleFlags & ~kCGDrawCull);
    // The sector filled without its frame, then the arc framed alone.
    const uint32_t sectorFlags = (circleFlags & ~(kCGDrawFrame | kCGDrawCull)) | kCGDrawFillOnly;
    // With the frame bit cleared, DrawSurface adds no hairline around the sector, so the two
    // straight radii stay unframed.
    const bool drawn = End3DQuadratic(main.Get(), color, sectorFlags);
    End3DQuadratic(arc.Get(), color,
                   (sectorFlags & ~(kCGDrawFillOnly | kCGDrawCull | kCGDrawFrame | kCGDrawFill)) |
                       kCGDrawFrame);
    return drawn;
}

bool CGFocus::DrawQuick3DCirclePart(int16_t color, TGVector* centre, const double& radius,
                                    const double& start, const double& end, uint32_t circleFlags) {
    // The quick form has straight pieces in the x-y plane, and does not test the centre against
    // the box.
    TGVector c = centre ? *centre : TGVector{};
    TCircleSpan span;
    if (!CircleSpanOf(c, radius, start, end, circleFlags, false, &span)) return false;
    const bool round = circleFlags & kCgCircleRound;
    auto place = [&](const TGVector& v) { return CirclePoint(c, v, round); };
    TempRef<CFixedList> main(Start3DPoly(span.sector ? &c : nullptr));
    TGVector t = place(Radius(radius, span.lo, false));
    TempRef<CFixedList> arc;
    // Without the frame flag a sector gets its rim outlined but not its radii, which needs the rim
    // as a list of its own. With the flag, the one outline includes the radii.
    if (span.sector && !(circleFlags & kCGDrawFrame)) arc.Attach(Start3DPoly(&t));
    Add3DPolyPoint(main.Get(), &t);
    WalkCircle(span, [&](const TGVector&, const TGVector& v) {
        TGVector q = place(v);
        Add3DPolyPoint(main.Get(), &q);
        if (arc) Add3DPolyPoint(arc.Get(), &q);
    });
    if (span.sector) Add3DPolyPoint(main.Get(), &c);
    // The caller's shading and culling do not apply: the flags are the quick form's own.
    if (!arc) return End3DPoly(main.Get(), color, kCGDrawFill | kCGDrawFrame);
    const bool drawn = End3DPoly(main.Get(), color, kCGDrawFill | kCGDrawFillOnly);
    End3DPoly(arc.Get(), color, kCGDrawFrame);
    return drawn;
}
