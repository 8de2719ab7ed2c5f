// The chart focus's filled parts: the point lists polygons are collected in, the closing of a
// list into a surface drawn at once (shaded by the view's light, culled when it faces away,
// clamped into the chart box), the side walls of an extruded polygon and the boxes of bars.
#include "extensions/Chartwork/drawing/chart_focus.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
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

// The caller owns the list. The element size decides how it may be read back: plain vectors
// through PolyPoints, line points through LinePoints.
CFixedList* NewSurfaceList(size_t elementSize) {
    return new CFixedList(nullptr, static_cast<int16_t>(elementSize), 0, 0, kFixedNoContainer, 0);
}

void AppendSurfacePoint(CFixedList* list, const void* element) {
    list->InsertBefore(list->Count() + 1, element, true);
}

bool HasSurfacePoint(CFixedList* list, int32_t i) {
    return list && i >= 1 && i <= list->Count();
}

// The list must not be empty; the callers test Count() first.
TGVector LastPolyPoint(CFixedList* list) {
    TGVector v;
    list->GetAt(list->Count(), &v);
    return v;
}

// A line point of a list: the list keeps the vector and the flag word, the first bytes of the
// record.
T3DLinePoint SurfaceLinePointAt(CFixedList* list, int32_t i) {
    T3DLinePoint p;
    list->GetAt(i, &p);
    return p;
}

// Elements are read straight into the vectors, so the list must hold plain vectors: a line point
// is larger and would be written past its place. Position i of the list becomes index i - 1.
std::vector<TGVector> PolyPoints(CFixedList* list) {
    std::vector<TGVector> points(size_t(list->Count()));
    for (int32_t i = 1; i <= list->Count(); ++i)
        list->GetAt(i, &points[size_t(i - 1)]);
    return points;
}

std::vector<TGVector> LinePoints(CFixedList* list) {
    std::vector<TGVector> points(size_t(list->Count()));
    for (int32_t i = 1; i <= list->Count(); ++i)
        points[size_t(i - 1)] = SurfaceLinePointAt(list, i).v;
    return points;
}

TGVector Moved(const TGVector& p, const TGVector& d) {
    TGVector v;
    v.Sum(p, d);
    return v;
}

// The box flag of a box drawn now: set while it is drawn when exactly one of the box's cut
// colour request and the view's cut mode holds, so that the contents answer the cut colour
// only when both do; clear at rest.
class TBoxDrawing {
public:
    TBoxDrawing(CGView3DParam* p, bool cutRequested) : params(p) {
        // The cut mode counts just while no box is being drawn. With request and mode both set, or
        // both clear, the flag stays as it is; with one of them alone it is set.
        const bool cutMode =
            (params->Flags() & (kView3DCutBlack | kView3DDrawingBox)) == kView3DCutBlack;
        if (cutRequested != cutMode) params->SetFlags(uint8_t(params->Flags() | kView3DDrawingBox));
    }
    // Clears the flag whether or not this object set it, also when drawing the box throws. The
    // earlier state is not restored, so boxes must not be drawn inside one another.
    ~TBoxDrawing() { params->SetFlags(uint8_t(params->Flags() & ~kView3DDrawingBox)); }
    TBoxDrawing(const TBoxDrawing&) = delete;
    TBoxDrawing& operator=(const TBoxDrawing&) = delete;

private:
    CGView3DParam* params;
};

} // namespace

RShape CGFocus::MakePolygonShape(const TPoint* points, int32_t count) {
    return RShape::Polygon(points, count);
}

// ---- point lists ----

CFixedList* CGFocus::Start3DPoly(TGVector* first) {
    // The caller releases the list; the End functions copy the points out and leave it alive.
    CFixedList* list = NewSurfaceList(sizeof(TGVector));
    if (first) AppendSurfacePoint(list, first);
    return list;
}

// Drops a point equal to the one before it, which would make an edge without length. The first
// point is not compared, so a closing point that repeats it is kept.
void CGFocus::Add3DPolyPoint(CFixedList* list, TGVector* p) {
    if (!list || !p) return;
    if (list->Count() > 0 && LastPolyPoint(list).Equal(*p)) return;
    AppendSurfacePoint(list, p);
}

void CGFocus::Add3DPolyPoint(CFixedList* list, TGVector* p1, TGVector* p2) {
    if (!list) return;
    Add3DPolyPoint(list, p1);
    // p2 is compared with p1, not with the list. That is enough when p1 is given, because p1 is
    // then at the end of the list, newly added or already there. Without p1, p2 is added untested.
    if (p2 && !(p1 && p1->Equal(*p2))) AppendSurfacePoint(list, p2);
}

void CGFocus::Add3DPolyPoint(CFixedList* list, TGVector* p1, TGVector* p2, TGVector* p3) {
    if (!list) return;
    // An empty list takes the given points as they are, equal ones included, so a list started
    // with three points really holds three.
    if (list->Count() == 0) {
        for (TGVector* p : {p1, p2, p3})
            if (p) AppendSurfacePoint(list, p);
        return;
    }
    Add3DPolyPoint(list, p1, p2);
    if (p3 && !(p2 && p2->Equal(*p3))) AppendSurfacePoint(list, p3);
}

void CGFocus::ReplaceLast3DPolyPoint(CFixedList* list, TGVector* p) {
    if (!list || !p || list->Count() == 0) return;
    list->ReplaceAt(list->Count(), p);
}

bool CGFocus::Get3DPolyPoint(CFixedList* list, int32_t i, TGVector* out) {
    if (!HasSurfacePoint(list, i) || !out) return false;
    list->GetAt(i, out);
    return true;
}

CFixedList* CGFocus::Start2DPAreaPoly(T3DLinePoint* first) {
    CFixedList* list = NewSurfaceList(kCgLinePointBytes);
    if (first) AppendSurfacePoint(list, first);
    return list;
}

// Just the places are compared: a point at the same place with another flag word is dropped too,
// unless always is set.
void CGFocus::Add2DPAreaPolyPoint(CFixedList* list, T3DLinePoint* p, bool always) {
    if (!list || !p) return;
    if (!always && list->Count() > 0 && SurfaceLinePointAt(list, list->Count()).v.Equal(p->v))
        return;
    AppendSurfacePoint(list, p);
}

void CGFocus::Add2DPAreaPolyPoint(CFixedList* list, T3DLinePoint* p1, T3DLinePoint* p2) {
    if (!list) return;
    Add2DPAreaPolyPoint(list, p1, false);
    if (p2 && !(p1 && p1->v.Equal(p2->v))) AppendSurfacePoint(list, p2);
}

bool CGFocus::Get2DPAreaPolyPoint(CFixedList* list, int32_t i, T3DLinePoint* out) {
    if (!HasSurfacePoint(list, i) || !out) return false;
    *out = SurfaceLinePointAt(list, i);
    return true;
}

// Takes over the caller's reference to other and releases it, even when there is no list to join
// to. The points go in backwards, so two edges that run the same way make one outline: A B joined
// with C D E gives A B E D C.
void CGFocus::JoinFixedLists(CFixedList* list, CFixedList* other) {
    if (!other) return;
    if (list && list != other)
        for (int32_t i = other->Count(); i >= 1; --i) {
            const T3DLinePoint p = SurfaceLinePointAt(other, i);
            AppendSurfacePoint(list, &p);
        }
    other->Release();
}

// ---- tests ----

bool CGFocus::Back(const TGVector& n) const {
    // A normal without length has no side, so such a surface counts as facing the viewer. A
    // surface seen exactly edge-on has cosine 0 and counts as turned away.
    if (n.x == 0 && n.y == 0 && n.z == 0) return false;
    return n.GetCos(viewParams->Viewpoint()) >= 0;
}

bool CGFocus::Back(const TGVector& a, const TGVector& b, const TGVector& c) const {
    // The normal is the product of a - c and b - c, so exchanging a and b turns the answer round.
    TGVector u, v, n;
    u.Dif(a, c);
    v.Dif(b, c);
    return Back(n.Mul(u, v));
}

bool CGFocus::CanDisp(const TGVector& a, const TGVector& b, const TGVector& c) const {
    if (is2D) return true;
    // Works on copies, because the pointer form overwrites all three of its points.
    TGVector pa = a, pb = b, pc = c;
    return CanDisp(&pa, &pb, &pc);
}

bool CGFocus::CanDisp(TGVector* a, TGVector* b, TGVector* c) const {
    if (is2D) return true;
    TransformDot(a);
    TransformDot(b);
    TransformDot(c);
    // Both differences need a as a point, so a is replaced last. On return b and c hold the edges
    // from a, and a holds the normal.
    b->Dif(*b, *a);
    c->Dif(*c, *a);
    a->Mul(*b, *c);
    return !Back(*a);
}

uint16_t CGFocus::Shade(const TGVector& n) const {
    const double c = n.GetCos(viewParams->Light());
    // A normal that is no direction (NaN parts) leaves the surface as it is.
    if (!std::isfinite(c)) return kCGFullBrightness;
    // b runs from 0 for cosine 1 to 1 for cosine -1. The soft form then gives 0.5 to 1 and the
    // plain one 0.25 to 1; at cosine 0 both give 0.625.
    const double a = std::max(-c, -1.0);
    double b = (a + 1) / 2;
    double s;
    if (viewParams->Flags() & kView3DSoftShading) {
        b = std::min(b, 1.0);
        s = (b * b + 1) / 2;
    } else {
        s = 0.75 * b + 0.25;
    }
    s = std::clamp(s, 0.0, 1.0);
    // The share is scaled to 30 fraction bits and cut to the upper 16, so 1 becomes 16384, 0.625
    // becomes 10240 and 0.25 becomes 4096.
    const auto scaled = static_cast<uint32_t>(std::trunc(s * 1073741824.0 + 0.5));
    return static_cast<uint16_t>(scaled >> 16);
}

uint16_t CGFocus::Shade(const TGVector& a, const TGVector& b, const TGVector& c) const {
    TGVector u, v, n;
    u.Dif(a, c);
    v.Dif(b, c);
    return Shade(n.Mul(u, v));
}

// ---- closing surfaces ----

bool CGFocus::End3DPoly(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector* u1,
                        TGVector* u2, TGVector* u3) {
    return CloseList(list, color, drawFlags, u1, u2, u3, TSurfaceKind::kPolygon);
}

bool CGFocus::EndExtended3DPoly(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector* u1,
                                TGVector* u2, TGVector* u3) {
    return CloseList(list, color, drawFlags, u1, u2, u3, TSurfaceKind::kExtended);
}

bool CGFocus::End2DPAreaPoly(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector* u1,
                             TGVector* u2, TGVector* u3) {
    return CloseList(list, color, drawFlags, u1, u2, u3, TSurfaceKind::kAreaBand);
}

bool CGFocus::CloseList(CFixedList* list, int16_t color, uint32_t drawFlags, TGVector* u1,
                        TGVector* u2, TGVector* u3, TSurfaceKind kind) {
    // The list stays the caller's. Polygons are read as plain vectors, extended surfaces and area
    // bands as line points; a list closed with the wrong kind would be read with the wrong element
    // size.
    if (!list || list->Count() == 0) return false;
    const std::vector<TGVector> points =
        kind == TSurfaceKind::kPolygon ? PolyPoints(list) : LinePoints(list);
    // Just an area band passes its list on, because DrawSurface builds the border from it.
    return CloseSurfaceAs(points.data(), int32_t(points.size()), nullptr, color, drawFlags, u1, u2,
                          u3, kind, kind == TSurfaceKind::kAreaBand ? list : nullptr);
}

bool CGFocus::CloseSurface(const TGVector* points, int32_t count, const uint8_t* onCurve,
                           int16_t color, uint32_t drawFlags, TGVector* u1, TGVector* u2,
                           TGVector* u3) {
    return CloseSurfaceAs(points, count, onCurve, color, drawFlags, u1, u2, u3,
                          TSurfaceKind::kPolygon, nullptr);
}

bool CGFocus::CloseSurfaceAs(const TGVector* points, int32_t count, const uint8_t* onCurve,
                             int16_t color, uint32_t drawFlags, TGVector* u1, TGVector* u2,
                             TGVector* u3, TSurfaceKind kind, CFixedList* band) {
    // The answer says whether the surface has enough points and is not culled, not whether ink was
    // laid down: it is also true in the try state and without a focus to draw into. Draw3DBox
    // relies on this for its edges.
    if (!points || count <= 0) return false;
    // The style modification: full brightness, without the fill pattern when asked.
    TDrawStyleModification mod;
    mod.kind = kModifyBrightness;
    mod.factor = static_cast<int16_t>(kCGFullBrightness);
    if (drawFlags & kCGDrawNoPattern) {
        const bool kind2 = drawFlags & kCGDrawPatternKind2;
        // The third kind counts just together with the second; its bit alone gives the plain tag.
        const bool kind3 = kind2 && (drawFlags & kCGDrawPatternKind3);
        mod.off.push_back(kind3 ? kCGNoPatternTag3 : kind2 ? kCGNoPatternTag2 : kCGNoPatternTag);
    }
    if (count < 3) return false;

    const bool shade =
        !hitTesting && (drawFlags & kCGDrawShade) && (viewParams->Flags() & kView3DLighting);
    const bool cull = drawFlags & kCGDrawCull;
    if (shade || cull) {
        // The caller's three points set the normal when all of them are given, otherwise the
        // outline's first three do. The copies let them be turned without touching the outline.
        const bool given = u1 && u2 && u3;
        TGVector n1 = given ? *u1 : points[0];
        TGVector n2 = given ? *u2 : points[1];
        TGVector n3 = given ? *u3 : points[2];
        if (is3D && (flags & kCGFocusRotate)) {
            for (TGVector* n : {&n1, &n2, &n3})
                n->Rotate(&viewParams->Rotation());
        }
        // Shaded before the culling step, which converts the same points for the viewpoint; the
        // light needs them as they are now. n1 goes last because the normal is taken from the
        // third argument.
        if (shade && is3D && !InTryState()) mod.factor = static_cast<int16_t>(Shade(n2, n3, n1));
        if (cull) {
            if (is3D) {
                for (TGVector* n : {&n1, &n2, &n3})
                    n->Convert(viewParams->Viewpoint());
            }
            if (Back(n2, n3, n1)) return false;
        }
    }
    if (!is2D) mod.off.push_back(kDrawPropOpacity);

    // Clamped into the box where the focus clips, projected, converted.
    const TGQuader& box = cache->box;
    // The request not to clamp has no effect in 3D. Each point is moved on its own and none is
    // added or removed, so onCurve still matches the points.
    const bool clamp = !(drawFlags & kCGDrawNoClamp) || is3D;
    std::vector<TPoint> device(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        TGVector v = points[k];
        if (clamp && (((flags & kCGFocusClipY) && v.LimitCheckTB(box)) ||
                      ((flags & kCGFocusClipX) && v.LimitCheckLR(box))))
            v.Limit(box);
        TransAllDot(&device[size_t(k)], &v);
    }
    // Measuring comes after clamping and projecting, so the limits come from the points that would
    // be drawn.
    if (InTryState()) {
        if (flags & kCGFocusMeasureLimits) CheckXYMinMax(device.data(), count);
        return true;
    }
    if (!underlying) return true;
    RShape shape = onCurve ? MakeQuadraticShape(device.data(), onCurve, count)
                           : MakePolygonShape(device.data(), count);
    if (!plainStyles) {
        // The bit is added to the style's attributes, which keeps the others. A shape without a
        // style record gets one first, so that there is something to set it on.
        RStyle style = shape.GetStyle();
        if (!style.Record()) style.Init();
        style.SetAttributes(style.Attributes() | kCGFocusHeldStyleBit);
        shape.SetStyle(style.Record());
    }
    DrawSurface(shape, color, drawFlags, &mod, onCurve != nullptr, kind, band);
    return true;
}

void CGFocus::DrawSurface(RShape& shape, int16_t color, uint32_t drawFlags,
                          TDrawStyleModification* mod, bool openOutline, TSurfaceKind kind,
                          CFixedList* band) {
    // Colour 0 means no fill, and the outline-only mode drops fills but leaves frames.
    const bool fill = (drawFlags & kCGDrawFill) && !outlineOnly && color != 0;
    bool frame = (drawFlags & kCGDrawFrame) != 0;
    // Fill and frame are both offered to the hit test with the shape as it is, without colour or
    // style lookups.
    if (hitTesting) {
        if (fill) {
            shape.SetFill(kFillPaint);
            underlying->DrawShape(shape);
        }
        if (frame) {
            shape.SetFill(kFillClosedFrame);
            underlying->DrawShape(shape);
        }
        return;
    }
    if (hiliteMode) {
        if (!hiliteService) return;
        if (hiliteMode == kCGFocusHiliteArea) {
            if (fill) shape.SetFill(kFillPaint);
            hiliteService->DrawHilite(shape, underlying);
        } else if (hiliteMode == kCGFocusHiliteOutline && frame) {
            shape.SetFill(kFillClosedFrame);
            hiliteService->DrawHilite(shape, underlying);
        }
        return;
    }
    // A frame drawn apart: the fill is one that is framed separately, and the hairline frame
    // in the line colour follows it (the frame bit stays asked for that).
    if (frame && (drawFlags & kCGDrawFrameApart)) {
        // Just the local value is cleared. The bit stays in drawFlags, where the last test of this
        // method finds it together with the fill-only bit and draws the hairline.
        frame = false;
        drawFlags |= kCGDrawFillOnly;
    }
    // A curve outline is framed open, with no line added from its last point to its first.
    const int16_t frameMode = openOutline ? kFillOpenFrame : kFillClosedFrame;
    if (kind == TSurfaceKind::kAreaBand && frame) {
        // The band's frame is its border lines, broken where the band meets the box's edge
        // planes: the border runs from the last point through all of them.
        if (fill) FillWillFrameSelf(color, shape, mod);
        if (band && band->Count() > 0) {
            // The last point is put in front to close the ring: A B C D becomes D A B C D.
            // Draw2DPAreaBorder then walks all edges, the one between D and A included.
            TempRef<CFixedList> border(NewSurfaceList(kCgLinePointBytes));
            const T3DLinePoint last = SurfaceLinePointAt(band, band->Count());
            AppendSurfacePoint(border.Get(), &last);
            for (int32_t i = 1; i <= band->Count(); ++i) {
                const T3DLinePoint p = SurfaceLinePointAt(band, i);
                AppendSurfacePoint(border.Get(), &p);
            }
            Draw2DPAreaBorder(border.Get());
        }
    } else if (fill) {
        if (frame) {
            FillAndFrame(color, shape, mod);
            if (kind == TSurfaceKind::kExtended) FillWillFrameSelf(color, shape, mod);
        } else if (drawFlags & kCGDrawFillOnly) {
            FillWillFrameSelf(color, shape, mod);
        } else {
            DrawWithStyle(color, shape, kFillPaint, mod);
        }
    } else if (frame) {
        // A frame without a fill takes the line colour as it is, without the surface's shading.
        DrawWithStyle(lineColor, shape, frameMode, nullptr);
    }
    // Comes last, since DrawHairline changes the shape's ink, style and fill mode.
    if ((drawFlags & kCGDrawFillOnly) && (drawFlags & kCGDrawFrame)) DrawHairline(shape, frameMode);
}

// A frame one point wide in the line colour's ink, without dash or pattern.
void CGFocus::DrawHairline(RShape& shape, int16_t fillMode) {
    CDrawStyleList* styles = DrawStyles();
    CDrawStyle* line = styles ? styles->DrawStyleAt(lineColor) : nullptr;
    RInk ink;
    // Without a draw style for the line colour, or without ink in it, there is no hairline.
    if (!line || !line->GetInk(&ink)) return;
    RStyle own;
    RStyle style;
    if (line->GetStyle(&own)) style = RStyle(own, true);
    if (!style.Record()) style.Init();
    // Width, dash and pattern are replaced whatever the line's own style says; its other settings
    // stay.
    style.SetLineWidth(kFixedOne);
    style.ClearDash();
    style.Set8Pattern(nullptr);
    shape.SetInk(ink.Record());
    shape.SetStyle(style.Record());
    shape.SetFill(fillMode);
    // underlying is not tested here; CloseSurfaceAs has returned before this point when there is
    // none.
    underlying->DrawShape(shape);
}

void CGFocus::FillAndFrame(int16_t color, RShape& shape, TDrawStyleModification* mod) {
    CDrawStyleList* styles = DrawStyles();
    // A line colour that is 0 or transparent, or a missing style list, gives a plain fill;
    // otherwise the fill mode allows for the outline.
    const bool lineShows = lineColor != 0 && styles && !styles->IsTransparent(lineColor);
    DrawWithStyle(color, shape, lineShows ? kFillPaintOutline : kFillPaint, mod);
    // The frame gets the same modification as the fill, so it is darkened along with a shaded
    // face.
    if (lineColor != 0) DrawWithStyle(lineColor, shape, kFillClosedFrame, mod);
}

void CGFocus::FillWillFrameSelf(int16_t color, RShape& shape, TDrawStyleModification* mod) {
    CDrawStyleList* styles = DrawStyles();
    const bool lineShows = lineColor != 0 && styles && !styles->IsTransparent(lineColor);
    DrawWithStyle(color, shape, lineShows ? kFillPaintOutline : kFillPaint, mod);
}

// ---- walls and boxes ----

void CGFocus::Draw3DPolyDepth(CFixedList* list, TGVector* depth, bool frame, int16_t color,
                              uint32_t drawFlags, uint16_t sides, uint16_t cuts) {
    if (!list || !depth) return;
    const int32_t count = list->Count();
    if (count < 2) return;
    // The contents are asked for the cut colour just when ink will be laid down; hit tests and
    // measuring use the plain colour.
    const int16_t cutColor = hitTesting || InTryState() || !contents
                                 ? color
                                 : contents->CutColor(color, viewParams->Flags());
    const uint32_t wallFlags = drawFlags | (frame ? kCGDrawFrame : 0) | kCGDrawNoPattern;
    const std::vector<TGVector> points = PolyPoints(list);
    constexpr int32_t kMaskBits = 16;
    // Side k runs from point k to point k + 1; the last one closes the polygon.
    auto wall = [&](int32_t k, const TGVector& a, const TGVector& b) {
        // Bit k of sides asks for wall k, and bit k of cuts gives it the cut colour. The masks
        // have 16 bits, so sides from the 17th on get no wall; the first test also keeps the shift
        // in range.
        if (k >= kMaskBits || !(sides & (1u << k))) return;
        TempRef<CFixedList> quad(Start3DPoly(nullptr));
        // The wall runs along the edge's start, its two moved ends and its end. All four points
        // are added untested, so the first three set its normal in a fixed order.
        TGVector q[4] = {a, Moved(a, *depth), Moved(b, *depth), b};
        for (TGVector& p : q)
            AppendSurfacePoint(quad.Get(), &p);
        End3DPoly(quad.Get(), (cuts & (1u << k)) ? cutColor : color, wallFlags);
    };
    for (int32_t i = 2; i <= count; ++i)
        wall(i - 2, points[size_t(i - 2)], points[size_t(i - 1)]);
    // Closes the ring: with four points this is side 3, from the fourth point to the first.
    wall(count - 1, points[size_t(count - 1)], points[0]);
}

uint16_t CGFocus::Draw3DBox(int16_t color, uint32_t drawFlags, const TGVector& p1,
                            const TGVector& p2, const TGVector& p3, const TGVector& p4,
                            uint16_t boxFlags, TGVector* depth) {
    // In 2D a box is its front face alone, without walls or back face.
    if (is2D) depth = nullptr;
    TBoxDrawing drawing(viewParams, (boxFlags & kCGBoxCutColor) != 0);
    // Asking for all edges is the same as a frame. Asking for some of them fills the face without
    // a frame, and the single edges are drawn as lines at the end.
    if ((drawFlags & kCGDrawEdges) == kCGDrawEdges)
        drawFlags |= kCGDrawFrame;
    else if (drawFlags & kCGDrawEdges)
        drawFlags |= kCGDrawFillOnly;

    // The face list, each point with the face edge that starts there (0: an edge made by
    // clipping the face at the box's y range).
    const TGVector corners[4] = {p1, p2, p3, p4};
    std::vector<TGVector> face;
    std::vector<int> edgeOf;
    auto add = [&](const TGVector& p, int edge) {
        // Equal neighbours merge, and the later edge wins because the earlier one has no length.
        // With p1 equal to p2, the point stays once and starts edge 2.
        if (!face.empty() && face.back().Equal(p)) {
            edgeOf.back() = edge;
            return;
        }
        face.push_back(p);
        edgeOf.push_back(edge);
    };
    const TGQuader& box = cache->box;
    const bool clipY = (flags & kCGFocusClipY) && !(drawFlags & kCGDrawNoYClip);
    for (int k = 1; k <= 4; ++k) {
        TGVector a = corners[k - 1], b = corners[k % 4];
        if (!clipY || !(a.LimitCheckTB(box) || b.LimitCheckTB(box))) {
            add(a, k);
            continue;
        }
        // Asked before the cut, which moves b. With y limited to 6, the face (0,0) (0,10) (4,10)
        // (4,0) becomes (0,0) (0,6) (4,6) (4,0) with edges 1, 0, 3, 4: edge 2 lies outside, and
        // the cut edge takes its place.
        const bool endClipped = b.LimitCheckTB(box);
        if (!a.LimitTGVectorTB(b, box)) continue;
        add(a, k);
        add(b, endClipped ? 0 : k);
    }
    // The ring closes by itself, so a last point equal to the first would add an edge without
    // length.
    if (face.size() > 1 && face.back().Equal(face.front())) {
        face.pop_back();
        edgeOf.pop_back();
    }
    const int32_t n = static_cast<int32_t>(face.size());

    // Which face is seen.
    uint16_t seen = 0;
    // The back face is tested with its points in reverse order, because it is seen from the other
    // side. Fewer than three points left after clipping show no face.
    if (n >= 3) {
        if (CanDisp(face[0], face[1], face[2]))
            seen = kCGBoxFront;
        else if (depth &&
                 CanDisp(Moved(face[2], *depth), Moved(face[1], *depth), Moved(face[0], *depth)))
            seen = kCGBoxBack;
    }
    uint16_t visibleSides = kCGBoxSides;
    if (depth && (boxFlags & kCGBoxTestSides)) {
        visibleSides = 0;
        // The test uses the four corners and not the clipped face, so the bits match the box's own
        // sides even when clipping has changed the number of edges.
        for (int k = 1; k <= 4; ++k) {
            const TGVector& from = corners[k % 4];
            const TGVector& to = corners[k - 1];
            if (CanDisp(from, to, Moved(to, *depth)))
                visibleSides |= uint16_t(kCGBoxSide1 << (k - 1));
        }
    }
    TempRef<CFixedList> list(Start3DPoly(nullptr));
    for (TGVector& p : face)
        AppendSurfacePoint(list.Get(), &p);

    // The walls: along face edges the box asks for and sees; along cut edges always, in the
    // cut colour.
    if (depth) {
        // All bits start set, so a cut edge keeps its wall and the cut colour. With edges 1, 0, 3,
        // 4 and side 1 alone asked for and seen, sides ends as 0xF3 and cuts as 0xF2. A face has
        // at most eight points, two for each corner, so eight bits are enough.
        uint16_t sides = 0xFF, cuts = 0xFF;
        for (int32_t j = 0; j < n; ++j) {
            const int k = edgeOf[size_t(j)];
            if (k == 0) continue;
            const uint16_t bit = uint16_t(1u << j);
            cuts &= uint16_t(~bit);
            const uint16_t side = uint16_t(kCGBoxSide1 << (k - 1));
            if (!((boxFlags & side) && (visibleSides & side))) sides &= uint16_t(~bit);
        }
        // The walls come before the face so that the face paints over them, and before the back
        // face case below moves the list's points.
        Draw3DPolyDepth(list.Get(), depth, true, color, drawFlags, sides, cuts);
    }

    // The face, and the edges it asks for.
    bool drawn = false;
    if (seen == kCGBoxFront) {
        drawn = End3DPoly(list.Get(), color, drawFlags);
    } else if (seen == kCGBoxBack) {
        // The list and face are moved together: the list is filled, and the edge lines further
        // down read face.
        for (int32_t j = 0; j < n; ++j) {
            face[size_t(j)] = Moved(face[size_t(j)], *depth);
            list->ReplaceAt(j + 1, &face[size_t(j)]);
        }
        // The outline keeps its order, which would make the moved face look turned away. The three
        // reference points in reverse order turn the normal towards the viewer for shading and
        // culling.
        TGVector u1 = face[2], u2 = face[1], u3 = face[0];
        drawn = End3DPoly(list.Get(), color, drawFlags, &u1, &u2, &u3);
    }
    // A framed face already shows its edges. Otherwise the asked edges are drawn one by one, and a
    // cut edge is drawn without being asked for.
    if (drawn && !(drawFlags & kCGDrawFrame)) {
        for (int32_t j = 0; j < n; ++j) {
            const TGVector& a = face[size_t(j)];
            const TGVector& b = face[size_t((j + 1) % n)];
            const int k = edgeOf[size_t(j)];
            const bool asked = k == 0 || (drawFlags & (kCGDrawEdge1 << (k - 1)));
            if (asked && !a.Equal(b)) Draw3DLine(a, b);
        }
    }
    // Reports the face found visible and the sides that passed the test, whether or not they were
    // drawn. Without the side test, or without depth, all sides are reported.
    return uint16_t(seen | visibleSides);
}
