/*
 * Keeps a polygon as an area record followed by a closed mark, a contour count of 1, a point count
 * and the points, and draws, hit-tests and edits it. Points are numbered from 1 and stored
 * unmapped; Mapping derives the matrix about the centre of their extent, and drawing, hit testing
 * and point properties go through it. Closed means that the last point repeats the first. Edits
 * resize the record, write the points, settle the closed mark and call Recalc, which stores the
 * stroked bounds that redrawing relies on.
 */
#include "draw/tools/poly_tool.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/streams/element_conversion.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_module_document.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_sel_prop_cache.h"
#include "draw/drawings/draw_selection.h"
#include "components/commands/mouse_command.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/bezier_geometry.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

TClass CPolyDTool::sClass(kCPolyDToolClassTag, kCCurveDToolClassTag, 0, &CPolyDTool::RegisterClass);

namespace {

constexpr int32_t kPolyToolKind = 7;
constexpr uint32_t kLineStyleClass = 0x01460042;
// Shape kinds GetShape is asked for: the bare outline, unmapped without attributes, closed.
constexpr int32_t kShapeKindBare = 5;
constexpr int32_t kShapeKindNoAttributes = 4;
constexpr int32_t kShapeKindUnmapped = 6;
constexpr int32_t kShapeKindFilled = 2;
constexpr uint16_t kShapeAttrMapped = 0x20;
// The handle marks of a point: plain, selected; a one-point polygon's mark.
constexpr int kMarkPoint = 0;
constexpr int kMarkOnePoint = 1;
constexpr int kMarkSelectedPoint = 2;
// Line-style codes of caps and joins.
constexpr uint32_t kCapRound = 0x4361526F;  // 'CaRo'
constexpr uint32_t kCapSquare = 0x43615371; // 'CaSq'
constexpr uint32_t kJoinRound = 0x4C69526F; // 'LiRo'
constexpr uint32_t kJoinBevel = 0x4C694265; // 'LiBe'
// The handle size that widens an invalidated area.
constexpr Fixed kInvalidationHandle = 0x40000;
// The class tags of the tools whose outlines become polygons.
constexpr uint32_t kCArcDToolClassTag = 0x014EA042;
constexpr uint32_t kCRRectDToolClassTag = 0x014E9842;
constexpr uint32_t kCOvalToolTag = 0x014E9042;
constexpr uint32_t kCWedgeDToolClassTag = 0x014F8842;
// How near an edge a point counts as on it, besides half the line's width.
constexpr Fixed kEdgeHitReach = 0x18000;
// Corners of an oval's flattened outline, and of each segment of a flattened path.
constexpr int32_t kOvalSteps = 64;
constexpr int32_t kCubicSteps = 16;

CObject* MakePolyTool() {
    return new CPolyDTool;
}

// The points of a point or a list of points; a value that does not convert ends the list
// (the remaining points stay at the origin). At least one point.
std::vector<TPoint> PointsOf(const TValue* value) {
    std::vector<TPoint> points;
    // An empty value still gives one point at the origin, because a record must hold at least one.
    if (!value || value->IsEmpty()) return std::vector<TPoint>(1);
    if (value->Type() == kTypeValueList) {
        const auto* list = static_cast<const TValueList*>(value);
        // Longer lists are cut at the limit without an error. The lower bound of 1 on the next
        // line covers an empty list.
        const int32_t n = std::min(list->ElementCount(), kPolyMaxPoints);
        points.assign(static_cast<size_t>(std::max(n, 1)), TPoint());
        for (int32_t i = 1; i <= n; ++i) {
            TempRef<TValue> element(list->NthElement(i));
            try {
                if (!element ||
                    !CCurveDTool::PointOf(element.Get(), &points[static_cast<size_t>(i - 1)]))
                    break;
            } catch (CException* e) {
                // A failed conversion stays inside this function; the caught exception is owned
                // here and has to be released.
                e->Release();
                break;
            }
        }
        return points;
    }
    points.assign(1, TPoint());
    try {
        CCurveDTool::PointOf(value, &points[0]);
    } catch (CException* e) {
        e->Release();
    }
    return points;
}

// For a polygon the area's border style is the line style; the drawStyle field of the header is
// the fill, as the exchange in Convert shows.
int16_t LineStyleOf(THandle* handle) {
    return drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
}

// Without a module document the answer is 0.
int16_t ToolIndexOf(CDrawContents* contents, uint32_t classTag) {
    CDrawModuleDocument* module = contents->ModuleDocument();
    return module ? module->GetDrawToolInfoIndex(classTag) : 0;
}

void PutToolIndex(THandle* handle, int16_t index) {
    drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, toolInfoIndex), index);
}

// The stroke parameters of the object's line style.
struct TStroke {
    Fixed inset = 0, outset = 0, miter = 0;
    int cap = kStrokeCapButt, join = kStrokeJoinMiter;
    Fixed arrowHalf = 0;
};

TStroke StrokeOf(CDrawContents* contents, int16_t style) {
    TStroke s;
    s.inset = CDrawTool::BorderInset(contents, style);
    s.outset = CDrawTool::BorderOutset(contents, style);
    uint32_t cap = 0, join = 0;
    CDrawTool::LineJoinAndCap(contents, style, &cap, &join, &s.miter);
    // A code that is neither round nor square counts as butt, and an unknown join below counts as
    // miter.
    s.cap = cap == kCapRound    ? kStrokeCapRound
            : cap == kCapSquare ? kStrokeCapSquare
                                : kStrokeCapButt;
    s.join = join == kJoinRound   ? kStrokeJoinRound
             : join == kJoinBevel ? kStrokeJoinBevel
                                  : kStrokeJoinMiter;
    // The head is sized by the full stroke width, inset and outset together; half of it is what
    // Recalc adds around the bounds.
    s.arrowHalf = CDrawTool::ArrowHeadWidth(s.outset + s.inset) / 2;
    return s;
}

std::vector<TPoint> StoredPoints(THandle* handle) {
    return CCurveDTool::ContourPoints(handle, kPolyContoursOffset);
}

// Resizes the record for n points, keeping `trailing` bytes after them; the handle is fetched
// again, since the record may move.
void ResizeForPoints(CDrawContents* contents, int32_t index, THandle* handle, int32_t oldCount,
                     int32_t n, uint32_t trailing) {
    // The trailing bytes sit right behind the points, so their place depends on the count: one
    // more point moves them 8 bytes on. They are saved before the resize, which may cut them off,
    // and put back behind the new end.
    std::vector<uint8_t> kept(trailing);
    if (trailing) std::memcpy(kept.data(), handle->Lock() + kPolyRecordBytes(oldCount), trailing);
    contents->SetObjectDataSize(index, kPolyRecordBytes(n) + trailing);
    contents->GetObjectData(index, handle, nullptr, true);
    if (trailing) std::memcpy(handle->Lock() + kPolyRecordBytes(n), kept.data(), trailing);
    // The count changes here but the points do not; after growing, the new places hold nothing
    // useful until PutPoints has run.
    drawrec::PutFieldAt<int32_t>(handle, kPolyCountOffset, n);
}

// Writes as many points as the vector holds without looking at the record, which must already have
// room for them. The stored count is left alone.
void PutPoints(THandle* handle, const std::vector<TPoint>& points) {
    if (!points.empty())
        std::memcpy(handle->Lock() + kPolyPointsOffset, points.data(),
                    points.size() * sizeof(TPoint));
}

// The bounds of the stroked outline of the points.
TRect StrokedBounds(const std::vector<TPoint>& points, bool closed, const TSMatrix* m,
                    const TStroke& s) {
    return PolylineStrokeBounds(points.data(), static_cast<int32_t>(points.size()), closed, m,
                                s.inset, s.outset, s.cap, s.join, s.miter);
}

} // namespace

// ---- shared helpers ----

TPoint MapPoint(const TPoint& p, const TSMatrix& m) {
    return m.complexity == kMatrixIdentity ? p : p * m;
}

// Dividing by a matrix applies its inverse, so this undoes MapPoint but for fixed-point rounding.
TPoint UnmapPoint(const TPoint& p, const TSMatrix& m) {
    return m.complexity == kMatrixIdentity ? p : p / m;
}

RShape PointsShape(const std::vector<TPoint>& points) {
    // The layout of a one-contour polygon as plain words: the contour count, the point count, then
    // x and y of each point, 2 + 2n words in all. The buffer ends with this function, hence
    // kShapeCopy.
    std::vector<int32_t> words(2 + 2 * points.size());
    words[0] = 1;
    words[1] = static_cast<int32_t>(points.size());
    if (!points.empty()) std::memcpy(&words[2], points.data(), points.size() * sizeof(TPoint));
    return RShape(reinterpret_cast<TPolygons*>(words.data()), kShapeCopy);
}

void PointListValue(const std::vector<TPoint>& points, TValueList* out) {
    out->SetList(static_cast<int>(points.size()));
    for (const TPoint& p : points) {
        TValue v;
        v.Set(kTypePoint, &p, sizeof p, false);
        out->AddElement(&v, true);
    }
}

// ---- the record ----

int32_t CPolyDTool::PointCount(THandle* handle) {
    return drawrec::FieldAt<int32_t>(handle, kPolyCountOffset);
}

bool CPolyDTool::IsClosed(THandle* handle) {
    return IsClosedRecord(handle);
}

TPoint CPolyDTool::PointAt(THandle* handle, int32_t i) {
    // Point 1 lies at kPolyPointsOffset itself and point 3 sixteen bytes further. The index is not
    // checked, so it must lie between 1 and the point count.
    return drawrec::FieldAt<TPoint>(handle, kPolyPointsOffset + 8 * static_cast<size_t>(i - 1));
}

void CPolyDTool::PutPointAt(THandle* handle, int32_t i, const TPoint& p) {
    drawrec::PutFieldAt(handle, kPolyPointsOffset + 8 * static_cast<size_t>(i - 1), p);
}

void CPolyDTool::RederiveClosed(THandle* handle) {
    const int32_t n = PointCount(handle);
    // A lone point would equal itself, so at least two are needed to count as closed.
    const bool closed = n > 1 && PointAt(handle, 1) == PointAt(handle, n);
    drawrec::PutFieldAt<int16_t>(handle, kPolyClosedOffset, closed ? 1 : 0);
    // A closed polygon has no ends to carry arrow heads. The flags are really dropped: opening the
    // polygon later does not bring them back.
    if (closed)
        drawrec::PutFlags(handle,
                          drawrec::Flags(handle) & ~(kDrawObjArrowStart | kDrawObjArrowEnd));
}

TSMatrix CPolyDTool::Mapping(CDrawContents* contents, THandle* handle) {
    if (!(drawrec::Flags(handle) & kDrawObjTransformed)) return TSMatrix();
    TRect extent;
    const int32_t n = PointCount(handle);
    // The centre comes from the points themselves and not from the stored bounds, which include
    // stroke and arrows. Changing one point can therefore move the centre and with it the mapping
    // of all the others; SetObjProperty makes up for that.
    for (int32_t i = 1; i <= n; ++i) {
        const TPoint p = PointAt(handle, i);
        if (i == 1)
            extent = TRect(p.x, p.y, p.x, p.y);
        else
            extent |= p;
    }
    return GetMapping(contents, handle, extent.Center());
}

RShape CPolyDTool::Outline(THandle* handle, bool closeOpen) {
    std::vector<TPoint> points = StoredPoints(handle);
    const bool closed = IsClosed(handle);
    if (drawrec::Flags(handle) & kDrawObjSmoothed) {
        // The repeated last point of a closed polygon is left out, as the contour closes by
        // itself. A list with nothing left is answered as a plain polygon.
        const int32_t m = static_cast<int32_t>(points.size()) - (closed ? 1 : 0);
        if (m <= 0) return PointsShape(points);
        const int32_t words = TQuadratic::FlagWords(m);
        std::vector<uint32_t> q(static_cast<size_t>(2 + words + 2 * m), 0);
        q[0] = 1;
        q[1] = static_cast<uint32_t>(m);
        for (int32_t i = 0; i < m; ++i) {
            // Points of a smoothed polygon steer the curve without lying on it, except the two
            // ends of an open one, where the curve has to start and stop.
            const bool onCurve = !closed && (i == 0 || i == m - 1);
            // Off-curve flags fill each word from its highest bit: point index 0 is 0x80000000 of
            // the first flag word, index 33 is 0x40000000 of the second.
            if (!onCurve) q[static_cast<size_t>(2 + i / 32)] |= 0x80000000u >> (i % 32);
        }
        std::memcpy(&q[static_cast<size_t>(2 + words)], points.data(),
                    static_cast<size_t>(m) * sizeof(TPoint));
        return RShape(reinterpret_cast<TQuadratics*>(q.data()), kShapeCopy);
    }
    // Reached by straight outlines alone; a smoothed one has returned above, so closeOpen has no
    // effect on it.
    if (closeOpen && !closed && !points.empty()) points.push_back(points.front());
    return PointsShape(points);
}

void CPolyDTool::EnforceRect(THandle* handle, const TRect& rect) {
    const int32_t n = PointCount(handle);
    for (int32_t i = 1; i <= n; ++i) {
        TPoint p = PointAt(handle, i);
        // Pulls in points that rounding left just outside the rectangle after scaling. std::clamp
        // requires left <= right and top <= bottom, so the rectangle must not be inverted.
        p.x = std::clamp(p.x, rect.left, rect.right);
        p.y = std::clamp(p.y, rect.top, rect.bottom);
        PutPointAt(handle, i, p);
    }
}

// ---- the tool ----

void CPolyDTool::RegisterClass() {
    RegisterMaker(kCPolyDToolClassTag, &MakePolyTool);
}

CPolyDTool::CPolyDTool() : CCurveDTool(nullptr, kToolNameList, kPolyToolKind, false) {}

void CPolyDTool::EleConv(TVListEleConvPB* pb) {
    // The area part is converted first; this code carries on at pb->target with what pb->left says
    // remains.
    CAreaDTool::EleConv(pb);
    constexpr int32_t kCounts = 10; // the closed mark, the contour and the point counts
    // Checked before the fixed fields are read, so a short record is refused without reading past
    // it.
    if (pb->left < kCounts) ThrowError(kStatusBadDrawRecord);
    // The 2-byte mark and the two 4-byte counts are read separately, because ReadSexed is told the
    // size of the elements it handles.
    pb->source->ReadSexed(1, 2, pb->target);
    pb->source->ReadSexed(2, 4, pb->target + 2);
    int32_t contours, n;
    // Copied out with memcpy because the counts begin two bytes into the block and need not be
    // aligned for a 32-bit read.
    std::memcpy(&contours, pb->target + 2, 4);
    std::memcpy(&n, pb->target + 6, 4);
    pb->target += kCounts;
    pb->left -= kCounts;
    // One contour of at least one point, exactly as many as the record holds.
    if (contours != 1 || n < 1 || n > kPolyMaxPoints ||
        static_cast<int64_t>(pb->left) != 8 * int64_t{n} + TrailingBytes())
        ThrowError(kStatusBadDrawRecord);
    // A point is two 4-byte numbers, so 3 points are 6 elements and 24 bytes. The test above
    // guarantees that pb->left ends at exactly TrailingBytes().
    pb->source->ReadSexed(2 * n, 4, pb->target);
    pb->target += 8 * n;
    pb->left -= 8 * n;
}

int32_t CPolyDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters) {
    const std::vector<TPoint> points = PointsOf(value);
    const auto n = static_cast<int32_t>(points.size());
    contents->SetObjectDataSize(index, kPolyRecordBytes(n));
    {
        // Held in a block of its own, so the record is released before the calls below work on the
        // same object.
        THeldDrawRecord record(contents, index, true, kPolyRecordBytes(n));
        PutToolIndex(&record.handle, ToolIndexOf(contents, kCPolyDToolClassTag));
        drawrec::PutFieldAt<int16_t>(&record.handle, kPolyClosedOffset, 0);
        drawrec::PutFieldAt<int32_t>(&record.handle, kPolyContoursOffset, 1);
        drawrec::PutFieldAt<int32_t>(&record.handle, kPolyCountOffset, n);
        PutPoints(&record.handle, points);
        RederiveClosed(&record.handle);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) |
                                              kDrawObjCanHoldComponent | kDrawObjAxisParallel);
    }
    // The order matters: the base works on a record whose points already stand, GiveStandardLine
    // follows, and Recalc comes last because the bounds depend on the line's width, cap and join.
    // It is quiet, so no change is reported from here.
    const int32_t status = CAreaDTool::Create(contents, index, value, parameters);
    GiveStandardLine(contents, index);
    Recalc(contents, index, true);
    return status;
}

int32_t CPolyDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                            uint32_t fromClass, uint32_t toClass, bool own) {
    // The same class means no new geometry: the tool index is brought up to date and the record
    // set to the size its point count asks for. A record that already had the index answers
    // kStatusCannotConvertKind, one that was corrected answers 0.
    if (fromClass == toClass) {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        const int16_t mine = ToolIndexOf(contents, kCPolyDToolClassTag);
        const bool already = drawrec::Header(&record.handle).toolInfoIndex == mine;
        PutToolIndex(&record.handle, mine);
        const int32_t n = PointCount(&record.handle);
        // A count that asks for more bytes than the record has is not acted on.
        if (n >= 1 && kPolyRecordBytes(n) <= record.size)
            contents->SetObjectDataSize(index, kPolyRecordBytes(n));
        return already ? kStatusCannotConvertKind : 0;
    }
    if (own) return ConvertOwn(contents, index, size, other, fromClass, toClass, 0);
    if (!other) return kStatusCannotConvertKind;
    // A foreign object becomes a polygon along its outline.
    std::vector<TPoint> points;
    bool fromArea = true;
    if (fromClass == kCLineDToolClassTag) {
        THeldDrawRecord record(contents, index, false, kLineRecordBytes);
        points = {CLineDTool::StartOf(&record.handle), CLineDTool::EndOf(&record.handle)};
        fromArea = false;
    } else if (fromClass == kCRectDToolClassTag || fromClass == kCOvalToolTag ||
               fromClass == kCRRectDToolClassTag || fromClass == kCArcDToolClassTag ||
               fromClass == kCBezierDToolClassTag || fromClass == kCWedgeDToolClassTag) {
        // Decides below whether the style fields stay as they are or, as with a line, change their
        // meaning.
        fromArea = other->IsA(kCAreaDToolClassTag);
        RShape outline = other->GetShape(contents, index, kShapeKindBare, 0);
        if (const TPolygons* polygons = outline.GetPolygons(nullptr)) {
            // Just the first contour is taken, since a polygon record holds a single one.
            const TPolygon* c = polygons->contours;
            points.assign(c->points, c->points + c->count);
        } else if (const TCubics* cubics = outline.GetCubics(nullptr)) {
            // A path's curves become straight pieces.
            const TPolygon* c = cubics->contours;
            points = FlattenCubics(c->points, c->count, kCubicSteps);
        } else {
            const TRect r = other->Extend(contents, index);
            if (outline.Type() == kShapeOval) {
                // The oval flattened into corners, closed.
                const TPoint centre = r.Center();
                // The radii are half the width and height, still in fixed-point units; the casts
                // below therefore need no further scaling.
                const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
                for (int32_t k = 0; k < kOvalSteps; ++k) {
                    // A step k = 16 of 64 gives a quarter turn, the point straight below the
                    // centre as y grows downwards. The first corner is appended again after the
                    // branch, so an oval ends up with 65 points.
                    const double a = 2 * 3.14159265358979323846 * k / kOvalSteps;
                    points.emplace_back(centre.x + static_cast<Fixed>(rx * std::cos(a)),
                                        centre.y + static_cast<Fixed>(ry * std::sin(a)));
                }
            } else {
                // An outline that is neither polygon, path nor oval becomes its extent rectangle,
                // five points with the closing one.
                points = {TPoint(r.left, r.top), TPoint(r.right, r.top), TPoint(r.right, r.bottom),
                          TPoint(r.left, r.bottom)};
            }
            points.push_back(points.front());
        }
    } else {
        return kStatusCannotConvertKind;
    }
    if (points.empty() || static_cast<int32_t>(points.size()) > kPolyMaxPoints)
        return kStatusCannotConvertKind;
    const auto n = static_cast<int32_t>(points.size());
    const int16_t fill = fromArea ? 0 : contents->DefaultFill();
    // The outline has been copied into points by now, so the old record can be resized and
    // overwritten in place.
    contents->SetObjectDataSize(index, kPolyRecordBytes(n));
    THeldDrawRecord record(contents, index, true, kPolyRecordBytes(n));
    PutToolIndex(&record.handle, ToolIndexOf(contents, kCPolyDToolClassTag));
    drawrec::PutFieldAt<int32_t>(&record.handle, kPolyContoursOffset, 1);
    drawrec::PutFieldAt<int32_t>(&record.handle, kPolyCountOffset, n);
    PutPoints(&record.handle, points);
    if (!fromArea) {
        // The line's style, and its use, become the line style; the fill is the default one.
        const int16_t line = drawrec::Header(&record.handle).drawStyle;
        // The old drawStyle has to reach the border field before the next line replaces it with
        // the fill. Its use count moves along unchanged, while the fill gains a use of its own.
        drawrec::PutFieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset, line);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, drawStyle), fill);
        if (fill != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, true);
    }
    drawrec::PutFieldAt<int16_t>(&record.handle, kPolyClosedOffset, 0);
    // Run once count and points are in place, since it compares the first and last stored point.
    RederiveClosed(&record.handle);
    ApplyAxisRule(contents, &record.handle);
    drawrec::PutFlags(&record.handle, (drawrec::Flags(&record.handle) | kDrawObjCanHoldComponent) &
                                          ~kDrawObjPlainRectNotCrossed);
    return kStatusDrawChanged;
}

// ---- drawing ----

void CPolyDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                      uint16_t level, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    const int32_t n = PointCount(handle);
    if (n < 1) return;
    const TSMatrix m = Mapping(contents, handle);
    if (n == 1) {
        // A polygon being started: the mark of its one point.
        const TPoint p = MapPoint(PointAt(handle, 1), m);
        // There is no edge to draw yet, so the handle mark stands in for the outline.
        if (CDrawModule::sDrawModule)
            if (auto* mark = CDrawModule::sDrawModule->HandleMark(kMarkOnePoint))
                mark->DrawAt(&p, focus, 0);
        return;
    }
    const uint32_t flags = drawrec::Flags(handle);
    RShape shape;
    if (!IsClosed(handle) && !(flags & kDrawObjSmoothed) &&
        (flags & (kDrawObjArrowStart | kDrawObjArrowEnd))) {
        // The arrow heads are drawn first; the outline ends at their bases.
        std::vector<TPoint> points = StoredPoints(handle);
        // points is a copy. Shortening its ends for the arrow heads changes what is drawn and
        // leaves the record alone. Two points at least are certain here, as smaller counts have
        // returned above.
        const int16_t line = LineStyleOf(handle);
        // Each head points away from the neighbouring point. With just two points the end arrow
        // takes the already shortened start as its tail, which still lies on the same line.
        if (flags & kDrawObjArrowStart)
            points[0] = DrawArrow(focus, points[1], points[0], contents, line, m);
        if (flags & kDrawObjArrowEnd)
            points[static_cast<size_t>(n - 1)] =
                DrawArrow(focus, points[static_cast<size_t>(n - 2)],
                          points[static_cast<size_t>(n - 1)], contents, line, m);
        shape = PointsShape(points);
    } else {
        shape = Outline(handle, false);
    }
    // Set after the arrows, which get the matrix as an argument; the points given to the shape are
    // still unmapped.
    SetShapeMapping(shape, m);
    // An open polygon's line does not run back to its first point.
    const bool open = !IsClosed(handle) && !(flags & kDrawObjSmoothed);
    DrawObject(contents, handle, focus, level, hitTest, shape,
               open ? kFillOpenFrame : kAreaBorderMode);
}

void CPolyDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.focus) return;
    const TSMatrix m = Mapping(pb.contents, pb.handle);
    // Outside point editing the object shows the handles of its extent rectangle, turned by the
    // same mapping; while editing, it shows a mark on its points.
    if (!pb.curveEdit) {
        DrawRectHilite(pb, Extend(pb.contents, pb.index), m);
        return;
    }
    if (!CDrawModule::sDrawModule) return;
    const int32_t n = PointCount(pb.handle);
    const int32_t skipped = pb.growState ? pb.growState->objectHit.number : -1;
    const int32_t state = pb.level < kHiliteLevelExtraHandles ? 1 : 0;
    // The first and last point of a closed polygon share one place, so starting at 2 draws that
    // mark once.
    for (int32_t i = IsClosed(pb.handle) ? 2 : 1; i <= n; ++i) {
        if (i - 1 == skipped) continue;
        const bool selected =
            pb.selection && pb.selection->IsHandleInSelection(pb.index, static_cast<int16_t>(i));
        auto* mark =
            CDrawModule::sDrawModule->HandleMark(selected ? kMarkSelectedPoint : kMarkPoint);
        if (!mark) continue;
        const TPoint p = MapPoint(PointAt(pb.handle, i), m);
        mark->DrawAt(&p, pb.focus, state);
    }
}

void CPolyDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.contents) return;
    if (!pb.focus) {
        // Asked for every view of the drawing (point editing came or went): the object's
        // area with its handles is drawn again.
        TPoint size;
        pb.contents->GetHandleSize(kInvalidationHandle, &size);
        // The stored bounds cover stroke and mapping, the extent covers the unmapped points where
        // handles refer to them. Their union is widened by the handle size; a negative inset
        // enlarges.
        TRect r = drawrec::Header(pb.handle).bounds;
        r |= Extend(pb.contents, pb.index);
        r.Inset(-size.x, -size.y);
        pb.contents->InvalidateViews(&r, 1);
        return;
    }
    const TSMatrix m = Mapping(pb.contents, pb.handle);
    if (CDrawModule::sDrawModule)
        if (auto* mark = CDrawModule::sDrawModule->HandleMark(kMarkSelectedPoint)) {
            const int32_t n = PointCount(pb.handle);
            const int32_t first = IsClosed(pb.handle) ? 2 : 1;
            for (int32_t i = first; i <= n; ++i) {
                // A negative handleNumber stands for all points; otherwise just the mark of that
                // number is invalidated.
                if (pb.handleNumber >= 0 && pb.handleNumber != i) continue;
                const TPoint p = MapPoint(PointAt(pb.handle, i), m);
                mark->InvalidateAt(&p, pb.focus);
            }
        }
    ChangeRectHilite(pb, Extend(pb.contents, pb.index), m);
}

// ---- hit testing ----

bool CPolyDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                         THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                         bool editing) {
    const TSMatrix m = Mapping(contents, handle);
    const int32_t n = PointCount(handle);
    const bool closed = IsClosed(handle);
    // Bit 0 of the mode asks for handles. Without it the drawn body is tested, further down.
    if (mode & 0x1) {
        auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
        if (!editing) {
            const bool found =
                RectHandlesHitTest(Extend(contents, index), test->point, hit, m, view);
            if (found) HitCursor(hit, test, contents, handle, editing);
            return found;
        }
        // Handle sizes belong to a view, so without one no point can be hit.
        if (!view) return false;
        // The last point of a closed polygon is skipped, so a hit on the shared place is reported
        // as point 1.
        for (int32_t i = 1; i <= n - (closed ? 1 : 0); ++i) {
            TRect square;
            if (!view->HitTestHandle(MapPoint(PointAt(handle, i), m), test->point, square))
                continue;
            hit->part = kHitPartPoint;
            hit->number = static_cast<int16_t>(i);
            hit->handleRect = square;
            HitCursor(hit, test, contents, handle, editing);
            return true;
        }
        // While points are edited an edge of a selected polygon is one of its handles too.
        TSingleObjHitData edge;
        // Calls itself with the handle bit cleared to run the body test. The result goes to a
        // local record, so hit stays untouched by this call when the point turns out to lie in the
        // fill instead of on an edge.
        if (!focus ||
            !HitTest(mode & ~uint16_t{0x1}, test, contents, index, handle, size, &edge, focus,
                     true) ||
            edge.part != kHitPartEdge)
            return false;
        *hit = edge;
        return true;
    }
    if (!HitTestByDrawing(mode, test, contents, index, handle, size, hit, focus)) return false;
    // The fill is drawn first and wins the drawn test; a point within the stroke of an edge
    // is on that edge.
    const TPoint where = m.complexity != kMatrixIdentity ? test->point / m : test->point;
    Fixed nearest = kFixedMax;
    int16_t edge = 0;
    for (int32_t i = 1; i < n; ++i) {
        Fixed d = 0;
        NearestPointOnSegment(where, PointAt(handle, i), PointAt(handle, i + 1), &d, false);
        // The strict comparison gives a tie to the lower edge: a click nearest to a shared corner
        // belongs to the edge that ends there.
        if (d < nearest) {
            nearest = d;
            edge = static_cast<int16_t>(i);
        }
    }
    const Fixed width = GetLineWidth(contents, LineStyleOf(handle));
    // kNoLineWidth is a marker and must not be halved as if it were a width. Otherwise the larger
    // value counts: a line of width 2 has half 1.0 and uses 1.5, one of width 8 uses 4.0.
    const Fixed reach = std::max(width == kNoLineWidth ? 0 : width / 2, kEdgeHitReach);
    // The edge nearest to the point is numbered by its first point.
    return NameBodyHit(mode, test, contents, handle, hit, editing, edge != 0 && nearest <= reach,
                       edge);
}

void CPolyDTool::BoxSelect(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                           IFocus* focus, THandle* handle, uint32_t size, const TRect& box,
                           bool points, bool intersect) {
    // Points are picked by a box just in an object that is already selected; in other cases the
    // base class treats the object as a whole.
    if (!points || !selection || !selection->IsInSelection(index)) {
        CCurveDTool::BoxSelect(contents, selection, index, focus, handle, size, box, points,
                               intersect);
        return;
    }
    TogglePointsInBox(selection, index, StoredPoints(handle), Mapping(contents, handle), box, 1);
}

// ---- geometry ----

TRect CPolyDTool::Extend(CDrawContents* contents, int32_t index) {
    // Answers the box of the bare points, with neither stroke nor mapping. The bounds that Recalc
    // stores in the header include both, so the two are not interchangeable.
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    const int32_t n = PointCount(&record.handle);
    TRect r;
    for (int32_t i = 1; i <= n; ++i) {
        const TPoint p = PointAt(&record.handle, i);
        if (i == 1)
            r = TRect(p.x, p.y, p.x, p.y);
        else
            r |= p;
    }
    return r;
}

void CPolyDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    MoveContour(contents, index, kPolyContoursOffset, offset);
}

void CPolyDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect bounds;
    {
        // The record is held for this block alone; it is released before DrawObjChangedMapping is
        // told of the new bounds.
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        const std::vector<TPoint> points = StoredPoints(&record.handle);
        if (points.empty()) return;
        const TSMatrix m = Mapping(contents, &record.handle);
        const TStroke s = StrokeOf(contents, LineStyleOf(&record.handle));
        // Closedness is judged by the points and not by the stored mark, so the bounds come out
        // right even when Recalc runs ahead of RederiveClosed, as it does after a point property
        // is set.
        bounds = StrokedBounds(points, points.front() == points.back() && points.size() > 1,
                               m.complexity != kMatrixIdentity ? &m : nullptr, s);
        // PolylineStrokeBounds knows nothing of arrow heads, so half a head's width is added on
        // all sides.
        if (drawrec::Flags(&record.handle) & (kDrawObjArrowStart | kDrawObjArrowEnd))
            bounds.Inset(-s.arrowHalf);
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    if (!quiet) DrawObjChangedMapping(contents, index, &bounds);
}

TRect CPolyDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                   int16_t point) {
    // Filled just when the caller brings no handle. It lives until the function returns, since
    // handle then points into it.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kPolyPointsOffset);
        handle = &held->handle;
    }
    const TSMatrix m = Mapping(contents, handle);
    TPoint size;
    contents->GetHandleSize(kInvalidationHandle, &size);
    // A number of 0 or less asks for the whole object. With a mapping, the stored bounds are
    // united with the mapped outline, widened by half the line and the reach of the handles.
    if (point <= 0) {
        if (m.complexity == kMatrixIdentity)
            return CCurveDTool::InvalidationRect(contents, index, handle, 0);
        TRect r = drawrec::Header(handle).bounds;
        RShape shape = PointsShape(StoredPoints(handle));
        SetShapeMapping(shape, m);
        TRect mapped;
        shape.LocalBounds(&mapped);
        const Fixed width = GetLineWidth(contents, LineStyleOf(handle));
        if (width != kNoLineWidth) mapped.Inset(-(width / 2));
        const TPoint reach = HiliteReach(contents, kInvalidationHandle, kFixedOne / 2);
        mapped.Inset(-reach.x, -reach.y);
        r |= mapped;
        return r;
    }
    // The neighbourhood of the moved point: the points two either side of it.
    const std::vector<TPoint> points = StoredPoints(handle);
    const auto n = static_cast<int32_t>(points.size());
    const bool closed = IsClosed(handle);
    const TStroke s = StrokeOf(contents, LineStyleOf(handle));
    std::vector<TPoint> window;
    // A closed ring of n - 1 distinct points (a stored record may claim one of a single point).
    const int32_t ring = closed && n > 1 ? n - 1 : n;
    // Moving a point changes the joins at it and at its neighbours, and a neighbour's join depends
    // on the point beyond it, hence two on either side.
    for (int32_t k = point - 2; k <= point + 2; ++k) {
        int32_t i = k;
        if (closed && ring > 0) {
            // Wraps around the ring; the second modulo is needed because % keeps the sign in C++.
            // With 4 distinct points and point 1, k runs from -1 to 3 and gives 3, 4, 1, 2, 3.
            i = ((k - 1) % ring + ring) % ring + 1;
        } else if (k < 1 || k > n) {
            continue;
        }
        window.push_back(points[static_cast<size_t>(i - 1)]);
    }
    // The window is a stretch of the path and is measured as an open line, even if its two ends
    // happen to be the same point.
    TRect r = StrokedBounds(window, false, m.complexity != kMatrixIdentity ? &m : nullptr, s);
    const TPoint reach = HiliteReach(contents, kInvalidationHandle, 0);
    r.Inset(-std::max(size.x, reach.x), -std::max(size.y, reach.y));
    return r;
}

void CPolyDTool::MakePointsMagnetic(uint16_t which, CDrawView* view, CDrawContents* contents,
                                    int32_t index) {
    if (!view) return;
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    // A closed polygon has no free ends to offer, and an object with a tenant offers none either.
    if (IsClosed(&record.handle) || drawrec::Header(&record.handle).tenant != 0) return;
    const TSMatrix m = Mapping(contents, &record.handle);
    OfferEnds(view, MapPoint(PointAt(&record.handle, 1), m),
              MapPoint(PointAt(&record.handle, PointCount(&record.handle)), m), which);
}

RShape CPolyDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    // These two kinds get an open polygon with its first point repeated at the end, so that the
    // outline encloses an area.
    const bool closeOpen = kind == kShapeKindNoAttributes || kind == kShapeKindUnmapped;
    RShape shape = Outline(&record.handle, closeOpen);
    // Leaves before mapping, fill and style are applied, so the bare outline is in the record's
    // own coordinates.
    if (kind == kShapeKindBare) return shape;
    if (!closeOpen) shape.SetAttributes(shape.Attributes() | kShapeAttrMapped);
    if (kind != kShapeKindUnmapped) SetShapeMapping(shape, Mapping(contents, &record.handle));
    // kShapeKindFilled gets the closed frame even for an open polygon; for the other kinds the
    // stored closed mark decides.
    shape.SetFill(kind == kShapeKindFilled || IsClosed(&record.handle) ? kFillClosedFrame
                                                                       : kFillOpenFrame);
    if (kind != kShapeKindUnmapped)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(kind, LineStyleOf(&record.handle), kLineStyleClass,
                                         &shape);
    return shape;
}

// ---- points as elements ----

uint32_t CPolyDTool::ElementTag() {
    return kPointElementClass;
}

bool CPolyDTool::IsElement(uint32_t tag) {
    return tag == kPointElementClass || CCurveDTool::IsElement(tag);
}

int16_t CPolyDTool::CountElements(CDrawContents* contents, int32_t index, bool* closed) {
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    if (closed) *closed = IsClosed(&record.handle);
    // Counts stored points, so a closed polygon includes the repeated last one: a triangle answers
    // 4.
    return static_cast<int16_t>(PointCount(&record.handle));
}

int32_t CPolyDTool::CreateElement(uint32_t elementClass, CDrawContents* contents, int32_t index,
                                  uint16_t position, int16_t* element, const TValue* data,
                                  const TValue*) {
    if (elementClass != kPointElementClass || !element) return kStatusDrawNoElements;
    TPoint given;
    // given holds a meaningful point just when this is true; otherwise the new point doubles a
    // neighbour.
    const bool hasData = data && !data->IsEmpty() && PointOf(data, &given);
    int32_t at = *element;
    {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        std::vector<TPoint> points = StoredPoints(&record.handle);
        const auto n = static_cast<int32_t>(points.size());
        if (n >= kPolyMaxPoints) return kStatusDrawNoElements;
        // Requests beyond either end are turned into before-first or after-last, so the insertions
        // below stay inside the vector. With 4 points, "before 6" becomes "after the last".
        if (position & kPointBefore) {
            if (at <= 1)
                position = kPointBeforeFirst;
            else if (at > n)
                position = kPointAfterLast;
        } else if ((position & kPointAfter) && at >= n) {
            position |= kPointAfterLast;
        }
        if (position & kPointBeforeFirst) {
            points.insert(points.begin(), hasData ? given : points.front());
            at = 1;
        } else if (position & kPointAfterLast) {
            points.push_back(hasData ? given : points.back());
            at = n + 1;
        } else if (position & kPointBefore) {
            // The new point takes over the number at, and the old one moves up by one.
            points.insert(points.begin() + (at - 1),
                          hasData ? given : points[static_cast<size_t>(at - 1)]);
        } else {
            // An out-of-range number is pulled to the nearest point. Inserting after point 2 puts
            // the new one at vector index 2, which makes it point 3, hence the increment below.
            at = std::clamp(at, 1, n);
            points.insert(points.begin() + at,
                          hasData ? given : points[static_cast<size_t>(at - 1)]);
            ++at;
        }
        ResizeForPoints(contents, index, &record.handle, n, n + 1, TrailingBytes());
        PutPoints(&record.handle, points);
        // An insertion between two points leaves the first and last as they were, so closedness
        // can change at the ends alone.
        if (position & (kPointBeforeFirst | kPointAfterLast)) RederiveClosed(&record.handle);
    }
    *element = static_cast<int16_t>(at);
    // Done once the record is released, with the number the new point really got, which may differ
    // from the one asked for.
    UpdateReferences(contents, index, static_cast<int16_t>(at), kPointRefsInserted, false);
    Recalc(contents, index, false);
    return 0;
}

void CPolyDTool::DeleteElement(CDrawContents* contents, int32_t index, int16_t element,
                               bool* objectDeleted) {
    int32_t n;
    {
        // A short hold just for the count: the object may be removed as a whole below, and must
        // not be held then.
        THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
        n = PointCount(&record.handle);
    }
    if (element < 1 || element > n) return;
    // A polygon without points cannot exist, so deleting its last point deletes the object.
    if (n == 1) {
        RemoveWithLastPoint(contents, index, objectDeleted);
        return;
    }
    if (objectDeleted) *objectDeleted = false;
    {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        std::vector<TPoint> points = StoredPoints(&record.handle);
        points.erase(points.begin() + (element - 1));
        // The remaining points are written while the record still has its old size;
        // ResizeForPoints then finds the trailing bytes behind the old n places and moves them up.
        PutPoints(&record.handle, points);
        ResizeForPoints(contents, index, &record.handle, n, n - 1, TrailingBytes());
        // Deleting can open or close the polygon: A B C A without its last point is open, A B A C
        // without its last is closed.
        RederiveClosed(&record.handle);
    }
    UpdateReferences(contents, index, element, kPointRefsDeleted, false);
    Recalc(contents, index, false);
}

int32_t CPolyDTool::SetElementData(CDrawContents* contents, int32_t index, int16_t element,
                                   const TValue* value) {
    TPoint p;
    {
        THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
        if (element < 1 || element > PointCount(&record.handle)) return kStatusDrawNoElements;
        if (!PointOf(value, &p)) return kStatusDrawNoElements;
        // An unchanged point ends here, before any reflow or redrawing is started.
        if (PointAt(&record.handle, element) == p) return 0;
    }
    // Comes before the point is written, since it has to see the object as it was; InitiateReflow
    // follows when the new bounds stand.
    contents->CollectReflowInformation(index, true);
    {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        PutPointAt(&record.handle, element, p);
    }
    Recalc(contents, index, false);
    contents->InitiateReflow(index, false);
    return 0;
}

// ---- point lists ----

TPoint* CPolyDTool::GetPointList(CDrawContents* contents, int32_t index, int32_t* count,
                                 bool* cubic, bool forJoining) {
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    if (count) *count = 0;
    // Joining needs two free ends, so a closed polygon is refused, and so is one with a tenant.
    // The count has been set to 0 by then.
    if (forJoining && (IsClosed(&record.handle) || drawrec::Header(&record.handle).tenant != 0))
        return nullptr;
    const int32_t n = PointCount(&record.handle);
    // A copy in a block of its own, handed to the caller; it does not depend on the record staying
    // held.
    auto* out = static_cast<TPoint*>(Malloc(8 * static_cast<uint32_t>(n), kAllocThrow));
    std::memcpy(out, record.handle.Lock() + kPolyPointsOffset, 8 * static_cast<size_t>(n));
    if (count) *count = n;
    if (cubic) *cubic = false;
    return out;
}

TPoint* CPolyDTool::GetCurvePoints(CDrawContents* contents, int32_t index, int16_t start,
                                   int32_t* count) {
    return ClosedRing(contents, index, kPolyContoursOffset, start, count);
}

void CPolyDTool::SetCurvePoints(CDrawContents* contents, int32_t index, const TPoint* points,
                                int32_t count) {
    // Checked before the record is touched, so a refused call leaves the polygon as it was.
    if (!points || count < 1 || count > kPolyMaxPoints) ThrowError(kStatusBadParameter);
    {
        THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
        // The closed mark is not updated here. SetClosed writes it and compares the points then
        // stored, so it belongs after this call.
        ResizeForPoints(contents, index, &record.handle, PointCount(&record.handle), count,
                        TrailingBytes());
        PutPoints(&record.handle, std::vector<TPoint>(points, points + count));
    }
    // Quiet, as the whole object is invalidated explicitly right after, with the bounds just
    // stored.
    Recalc(contents, index, true);
    const TRect r = InvalidationRect(contents, index, nullptr, 0);
    contents->InvalidateViews(&r, 1);
}

void CPolyDTool::SetClosed(CDrawContents* contents, int32_t index, bool closed) {
    THeldDrawRecord record(contents, index, true, kPolyPointsOffset);
    const int32_t n = PointCount(&record.handle);
    // A request to close is honoured just when the end points coincide, so this call cannot mark
    // open points as closed. No point is added or removed here.
    const bool ends = n > 1 && PointAt(&record.handle, 1) == PointAt(&record.handle, n);
    drawrec::PutFieldAt<int16_t>(&record.handle, kPolyClosedOffset, closed && ends ? 1 : 0);
}

void CPolyDTool::ReplacePoints(CDrawContents* contents, int32_t index, const TValue* value) {
    const std::vector<TPoint> points = PointsOf(value);
    THandle handle;
    contents->GetObjectData(index, &handle, nullptr, true);
    // May move the record and fetches the handle again, so the points are written through the
    // handle as it stands afterwards.
    ResizeForPoints(contents, index, &handle, PointCount(&handle),
                    static_cast<int32_t>(points.size()), TrailingBytes());
    PutPoints(&handle, points);
    RederiveClosed(&handle);
    contents->ReleaseObjectData(index, &handle, true);
}

// ---- properties ----

int32_t CPolyDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag) {
    const bool pointTag = IsPointTag(tag);
    const uint32_t f = drawrec::Flags(handle);
    const bool closed = IsClosed(handle);
    if (pointTag && element > 0) {
        if (element > PointCount(handle)) return kStatusNoSuchPoint;
        // Answered in mapped coordinates, which is also how SetObjProperty takes them.
        AnswerPointProperty(tag, MapPoint(PointAt(handle, element), Mapping(contents, handle)),
                            out);
        return 0;
    }
    int32_t arrows = 0;
    // The helpers are asked in turn, and the first that knows the tag ends the search; the base
    // class comes last.
    if (GetArrowProperty(tag, f, closed, out, &arrows)) return arrows;
    if (GetCurveListProperty(tag, kPointElementClass, closed, handle, &StoredPoints, out)) return 0;
    switch (tag) {
    case kPropSmoothed:
        out->Set(kTypeBoolean, (f & kDrawObjSmoothed) ? 1u : 0u);
        return 0;
    default:
        // A point tag gets this far just when no point was named, and is passed on with element 0
        // for the object as a whole.
        return CCurveDTool::GetObjProperty(contents, index, handle, size, tag, out,
                                           pointTag ? 0 : element, flag);
    }
}

int32_t CPolyDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags) {
    const bool relative = (flags & kSetRelative) != 0;
    const bool pointTag = IsPointTag(tag);
    const uint32_t f = drawrec::Flags(handle);
    int32_t status = 0;
    auto changed = [&] {
        ApplyAxisRule(contents, handle);
        return kStatusDrawChanged;
    };
    // Setting a flag to the value it has answers 0 and leaves bounds and views alone.
    auto setFlag = [&](uint32_t bit, bool on) {
        const uint32_t now = on ? f | bit : f & ~bit;
        if (now == f) return 0;
        drawrec::PutFlags(handle, now);
        Recalc(contents, index, false);
        return changed();
    };
    if (pointTag && element > 0) {
        if (element > PointCount(handle)) return kStatusNoSuchPoint;
        TValue current;
        status = GetObjProperty(contents, index, handle, size, tag, &current, element, false);
        if (status < 0) ThrowError(status);
        const TSMatrix m = Mapping(contents, handle);
        // The comparison and any relative change happen in mapped coordinates, where the caller
        // sees the point; it is turned back with p / m when stored.
        const TPoint old = MapPoint(PointAt(handle, element), m);
        TPoint p;
        if (!AskedPoint(tag, value, relative, old, &p)) return kStatusRefused;
        if (p == old) return 0;
        contents->CollectReflowInformation(index, true);
        if (m.complexity != kMatrixIdentity) {
            PutPointAt(handle, element, p / m);
            // The mapping turns about the extent's centre, which may have moved with the point.
            const TRect extent = Extend(contents, index);
            const TPoint c = extent.Center();
            // Keeps the other points in place on the drawing. Take a half turn about (0,0) and a
            // new centre (2,0): the old mapping puts it at (-2,0), the new one leaves it at (2,0),
            // so the polygon moves by (-4,0). A point stored at (5,0) then still appears at
            // (-5,0).
            const TPoint image = c * m;
            const TSMatrix now = GetMapping(contents, handle, c);
            const TPoint after = c * now;
            if (!(image == after))
                Move(contents, index, TPoint(image.x - after.x, image.y - after.y));
        } else {
            PutPointAt(handle, element, p);
        }
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        // Moving an end point onto the other end closes the polygon, moving it away opens it;
        // inner points cannot change that.
        if (element == 1 || element == PointCount(handle)) RederiveClosed(handle);
        return changed();
    }
    uint32_t asked = f;
    if (ArrowFlagsAsked(tag, value, f, IsClosed(handle), &asked, &status)) {
        // A refusal and an unchanged set of flags both leave here before anything is written.
        if (status < 0 || asked == f) return status;
        drawrec::PutFlags(handle, asked);
        Recalc(contents, index, false);
        return changed();
    }
    switch (tag) {
    case kPropSmoothed:
        return setFlag(kDrawObjSmoothed, BooleanOf(value));
    case kPropPointList: {
        if (!value) return kStatusRefused;
        contents->CollectReflowInformation(index, true);
        ReplacePoints(contents, index, value);
        // ReplacePoints works with a handle of its own and resizes the record, so the caller's
        // handle is fetched again before it is used.
        contents->GetObjectData(index, handle, nullptr, true);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return changed();
    }
    case kPropClosed: {
        const bool on = BooleanOf(value);
        if (on == IsClosed(handle)) return 0;
        const int32_t n = PointCount(handle);
        if (!on && n < 2) return 0;
        contents->CollectReflowInformation(index, true);
        std::vector<TPoint> points = StoredPoints(handle);
        // Closing A B C stores A B C A, and opening takes the last point off again. This is why
        // opening needs two points at least.
        if (on)
            points.push_back(points.front());
        else
            points.pop_back();
        ResizeForPoints(contents, index, handle, n, static_cast<int32_t>(points.size()),
                        TrailingBytes());
        PutPoints(handle, points);
        drawrec::PutFieldAt<int16_t>(handle, kPolyClosedOffset, on ? 1 : 0);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return changed();
    }
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect: {
        const TRect old = Extend(contents, index);
        TRect r = old;
        if (!ChangeRect(tag, &r, value, relative)) return 0;
        // Refused before anything is collected or written, so the old points survive.
        if (!FitsRectScaling(old, r)) return kStatusRefused;
        contents->CollectReflowInformation(index, true);
        std::vector<TPoint> points = StoredPoints(handle);
        // All points are scaled from the old extent to the new one; EnforceRect below then catches
        // those that rounding left outside.
        ScalePointsInto(old, r, points.data(), static_cast<int32_t>(points.size()));
        PutPoints(handle, points);
        EnforceRect(handle, r);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return changed();
    }
    default:
        status = CCurveDTool::SetObjProperty(contents, index, handle, size, tag, value,
                                             pointTag ? 0 : element, flags);
        // The base may have changed fields that the axis rule depends on, so the rule is applied
        // again, except after these two tags.
        if (status == kStatusDrawChanged && tag != 0x07D08A && tag != 0x014E824A)
            ApplyAxisRule(contents, handle);
        return status;
    }
}

void CPolyDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                  TCDSelPropCache* cache) {
    CCurveDTool::GetAllProperties(contents, index, handle, cache);
    const uint32_t f = drawrec::Flags(handle);
    // Arrow settings of a closed polygon do not enter the summary, as it cannot carry any.
    if (!IsClosed(handle)) ReportArrows(f, cache);
    // The two words gather over the objects of a selection: with one smoothed and one plain
    // polygon the bit ends up in both, which tells a mixed state from a uniform one.
    cache->anySet |= f & kDrawObjSmoothed;
    cache->anyClear |= ~f & kDrawObjSmoothed;
    cache->flags |= kCacheSmoothing;
}

bool CPolyDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    // Point tags and smoothing are claimed here just for elements; other questions go to the base
    // class unchanged.
    if (forElements && (IsPointTag(tag) || tag == kPropSmoothed)) return true;
    return CCurveDTool::KnownProperty(contents, tag, forElements);
}
