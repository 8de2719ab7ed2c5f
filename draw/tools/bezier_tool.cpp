/*
 * Keeps a cubic Bezier path as a draw record: a closed mark, the path's local bounds, a contour
 * count, a point count and 3s + 1 points for s segments. Editing methods copy the points out with
 * Points, change the copy and write it back with StorePoints, or patch single points through
 * SetBezierPt. They then call Recalc, which derives the bounds that Mapping, Extend and
 * invalidation read, so a change without it leaves these out of date. Points are stored unmapped;
 * drawing, hit testing and the point properties apply the object's mapping on the way in or out.
 * Element numbers count from 1 over control points too, so anchors are 1, 4, 7.
 */
#include "draw/tools/bezier_tool.h"

#include "components/commands/mouse_command.h"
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
#include "draw/drawings/draw_view.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/bezier_geometry.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_geometry.h"
#include "draw/tools/poly_tool.h"
#include "draw/tools/rect_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Registers the class under its tag with CCurveDTool's tag as its parent and hands over
// RegisterClass, which ties the tag to MakeBezierTool.
TClass CBezierDTool::sClass(kCBezierDToolClassTag, kCCurveDToolClassTag, 0,
                            &CBezierDTool::RegisterClass);

namespace {

constexpr int32_t kBezierToolKind = 8;
constexpr uint32_t kLineStyleClass = 0x01460042;
// Shape kinds GetShape is asked for: the bare outline, unmapped without attributes, closed.
constexpr int32_t kShapeKindBare = 5;
constexpr int32_t kShapeKindNoAttributes = 4;
constexpr int32_t kShapeKindUnmapped = 6;
constexpr uint16_t kShapeAttrMapped = 0x20;
// The first-point mark a degenerate path is drawn as.
constexpr int kMarkFirstPoint = 1;
// The handle sizes of invalidation and of the point hit test.
constexpr Fixed kInvalidationHandle = 0x40000;
// Both arrow flags as one mask: RederiveClosed clears them together, while Draw and Recalc test
// whether either is set.
constexpr uint32_t kArrowBits = kDrawObjArrowStart | kDrawObjArrowEnd;

CObject* MakeBezierTool() {
    return new CBezierDTool;
}

// A point of the value, thrown when it is none (before the record is touched).
TPoint NeedPoint(const TValue* value) {
    TPoint p;
    if (!CCurveDTool::PointOf(value, &p)) ThrowError(kStatusRefused);
    return p;
}

// The points a value gives: a list raised to a well-formed count, the points not read
// repeating the last one read (or at the origin with `padWithOrigin`); a single point.
std::vector<TPoint> PointsOf(const TValue* value, bool padWithOrigin) {
    // No value still gives one point, so the result is never empty and Create has a path to store.
    if (!value || value->IsEmpty()) return std::vector<TPoint>(1);
    if (value->Type() != kTypeValueList) {
        std::vector<TPoint> one(1);
        // A value that is no point leaves the default point in place. The exception is released
        // here and goes no further, unlike in NeedPoint, which lets the caller fail.
        try {
            CCurveDTool::PointOf(value, &one[0]);
        } catch (CException* e) {
            e->Release();
        }
        return one;
    }
    const auto* list = static_cast<const TValueList*>(value);
    const int32_t given = std::min(list->ElementCount(), kBezierMaxPoints);
    // A list of 5 points is raised to 7. An empty list gives 0, which the maximum turns into a
    // single point.
    const int32_t n = std::max(WellFormedCubicCount(given), 1);
    std::vector<TPoint> points(static_cast<size_t>(n));
    int32_t read = 0;
    // Elements are numbered from 1. Reading stops at the first one that is missing or no point, so
    // `read` counts an unbroken run: if the third of 5 fails, read is 2 and the rest of the list
    // is ignored.
    for (int32_t i = 1; i <= given; ++i) {
        TempRef<TValue> element(list->NthElement(i));
        try {
            if (!element ||
                !CCurveDTool::PointOf(element.Get(), &points[static_cast<size_t>(i - 1)]))
                break;
        } catch (CException* e) {
            e->Release();
            break;
        }
        read = i;
    }
    // With two points read out of 7, places 3 to 7 all repeat the second. This also overwrites
    // whatever a failed conversion left in its place. With nothing read there is no point to
    // repeat, and the points keep their defaults.
    if (!padWithOrigin && read > 0)
        for (int32_t i = read; i < n; ++i)
            points[static_cast<size_t>(i)] = points[static_cast<size_t>(read - 1)];
    return points;
}

// The index of the path's line style, kept in the border field of an area record. Recalc takes 0
// to mean no line.
int16_t LineStyleOf(THandle* handle) {
    return drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset);
}

void PutToolIndex(THandle* handle, int16_t index) {
    drawrec::PutFieldAt<int16_t>(handle, offsetof(TDrawObjHeader, toolInfoIndex), index);
}

// The bounds of the unmapped path as Recalc last stored them. They don't follow a change of points
// by themselves, and Mapping takes its centre from them.
TRect LocalBoundsOf(THandle* handle) {
    return drawrec::FieldAt<TRect>(handle, kBezierLocalBoundsOffset);
}

// Resizes the record for n points and writes them with the count; the handle is fetched again.
void StorePoints(CDrawContents* contents, int32_t index, THandle* handle,
                 const std::vector<TPoint>& points) {
    const auto n = static_cast<int32_t>(points.size());
    // The size is changed first and the data fetched afterwards, so the handle shows the record at
    // its new size. A caller's own handle is refreshed in place and stays usable after the call.
    // The caller releases the record and also sets the closed mark, which isn't touched here.
    contents->SetObjectDataSize(index, kBezierRecordBytes(n));
    contents->GetObjectData(index, handle, nullptr, true);
    drawrec::PutFieldAt<int32_t>(handle, kBezierContoursOffset, 1);
    drawrec::PutFieldAt<int32_t>(handle, kBezierCountOffset, n);
    // The points follow the two counts directly as pairs of 32-bit coordinates, so the vector is
    // copied in one block.
    if (n > 0)
        std::memcpy(handle->Lock() + kBezierPointsOffset, points.data(),
                    points.size() * sizeof(TPoint));
}

// The cubic outline of another tool's object, closed where the outline is; empty when the shape
// is of no kind a path can follow.
std::vector<TPoint> OutlineCubics(const RShape& shape, const TRect& fallback) {
    // Each case turns the shape's own description into 3s + 1 points, the form StorePoints and the
    // record need.
    switch (shape.Type()) {
    case kShapeRect: {
        TRect r;
        shape.GetRectangle(&r);
        return RectCubics(r);
    }
    case kShapeOval: {
        TRect r;
        shape.GetRectangle(&r);
        return OvalCubics(r);
    }
    case kShapeRoundRect: {
        TRoundRect r{};
        shape.GetRoundRectangle(&r);
        return RoundRectCubics(r.rect, r.ovalWidth, r.ovalHeight);
    }
    case kShapeArc: {
        TArc a{};
        shape.GetArc(&a);
        return ArcCubics(a);
    }
    // Only the first contour is followed, as the record holds a single one. The same goes for
    // cubics below.
    case kShapePolygons:
        if (const TPolygons* p = shape.GetPolygons(nullptr)) {
            const TPolygon* c = p->contours;
            return PolylineCubics(c->points, c->count);
        }
        break;
    case kShapeCubics:
        if (const TCubics* p = shape.GetCubics(nullptr)) {
            const TPolygon* c = p->contours;
            // The points are copied into a vector, so the result doesn't depend on the shape that
            // lent them.
            return std::vector<TPoint>(c->points, c->points + c->count);
        }
        break;
    default:
        break;
    }
    // Reached for a shape of another kind and for one that yields no polygon or cubic data: the
    // path then becomes the rectangle the caller passed.
    return RectCubics(fallback);
}

} // namespace

// ---- the record ----

int32_t CBezierDTool::PointCount(THandle* handle) {
    // Counts all stored points, control points included: a path of two segments gives 7.
    return drawrec::FieldAt<int32_t>(handle, kBezierCountOffset);
}

bool CBezierDTool::IsClosed(THandle* handle) {
    return IsClosedRecord(handle);
}

// The index starts at 0 and isn't checked. It is converted to size_t, so the caller must make sure
// that it is at least 0 and below PointCount.
TPoint CBezierDTool::PointAt(THandle* handle, int32_t i) {
    return drawrec::FieldAt<TPoint>(handle, kBezierPointsOffset + 8 * static_cast<size_t>(i));
}

void CBezierDTool::PutPointAt(THandle* handle, int32_t i, const TPoint& p) {
    drawrec::PutFieldAt(handle, kBezierPointsOffset + 8 * static_cast<size_t>(i), p);
}

// Gives a copy. Changes to it reach the record only through PutPointAt or StorePoints.
std::vector<TPoint> CBezierDTool::Points(THandle* handle) {
    return ContourPoints(handle, kBezierContoursOffset);
}

// Tells a path with no segment to draw: fewer than 4 points, or one segment whose two anchors
// coincide. Draw shows such a path as a mark, and HitTest doesn't report its outline.
bool CBezierDTool::IsDegenerate(THandle* handle) {
    const int32_t n = PointCount(handle);
    return n < 4 || (n == 4 && PointAt(handle, 0) == PointAt(handle, 3));
}

// Sets the closed mark from the points: closed means that the first and last are exactly equal,
// and a single point counts as open. Closing also drops both arrow flags, since a closed path has
// no ends; opening the path later doesn't bring them back. Call it after a change that may move an
// end.
void CBezierDTool::RederiveClosed(THandle* handle) {
    const int32_t n = PointCount(handle);
    const bool closed = n > 1 && PointAt(handle, 0) == PointAt(handle, n - 1);
    drawrec::PutFieldAt<int16_t>(handle, kBezierClosedOffset, closed ? 1 : 0);
    if (closed) drawrec::PutFlags(handle, drawrec::Flags(handle) & ~kArrowBits);
}

// Gives the identity for an object that isn't transformed. Otherwise the mapping is taken about
// the centre of the stored local bounds, so these must match the points before the call.
TSMatrix CBezierDTool::Mapping(CDrawContents* contents, THandle* handle) {
    if (!(drawrec::Flags(handle) & kDrawObjTransformed)) return TSMatrix();
    return GetMapping(contents, handle, LocalBoundsOf(handle).Center());
}

// Builds the shape's data as 32-bit words: the contour count, the point count, then x and y of
// each point. Four points take 2 + 8 = 10 words. The shape is made with kShapeCopy because the
// words are gone when the function returns.
RShape CBezierDTool::CubicShape(const std::vector<TPoint>& points) {
    std::vector<int32_t> words(2 + 2 * points.size());
    words[0] = 1;
    words[1] = static_cast<int32_t>(points.size());
    if (!points.empty()) std::memcpy(&words[2], points.data(), points.size() * sizeof(TPoint));
    return RShape(reinterpret_cast<TCubics*>(words.data()), kShapeCopy);
}

// ---- the tool ----

void CBezierDTool::RegisterClass() {
    RegisterMaker(kCBezierDToolClassTag, &MakeBezierTool);
}

CBezierDTool::CBezierDTool() : CCurveDTool(nullptr, kToolNameList, kBezierToolKind, false) {}

// Converts the byte order of the path's part of a record read from a stream and checks it. The
// base class takes its own part first and leaves `target` and `left` at the start of this one;
// both are moved on past what is read here. A record that breaks a rule is refused with
// kStatusBadDrawRecord.
void CBezierDTool::EleConv(TVListEleConvPB* pb) {
    CAreaDTool::EleConv(pb);
    // The closed mark, the local bounds, the contour and the point counts.
    constexpr int32_t kFixedPart = 2 + 16 + 8;
    // Checked before anything is read, so that the fixed part can't run past the end of the
    // record.
    if (pb->left < kFixedPart) ThrowError(kStatusBadDrawRecord);
    uint8_t* at = pb->target;
    pb->source->ReadSexed(1, 2, at);
    pb->source->ReadSexed(4, 4, at + 2);
    pb->source->ReadSexed(2, 4, at + 18);
    int16_t closed;
    int32_t contours, n;
    // The fields are copied out instead of being read through a typed pointer, because the counts
    // start 18 bytes in and need not be aligned for 32-bit access.
    std::memcpy(&closed, at, 2);
    std::memcpy(&contours, at + 18, 4);
    std::memcpy(&n, at + 22, 4);
    pb->target += kFixedPart;
    pb->left -= kFixedPart;
    // One contour of 3s + 1 points, exactly as many as the record holds.
    if (contours != 1 || n < 1 || n > kBezierMaxPoints || n % 3 != 1 ||
        (closed != 0 && closed != 1) || static_cast<int64_t>(pb->left) != 8 * int64_t{n})
        ThrowError(kStatusBadDrawRecord);
    // The checks above come first because they bound this read: with n = 4 there must be exactly
    // 32 bytes left, which is the 8 words of 4 bytes read here.
    pb->source->ReadSexed(2 * n, 4, pb->target);
    // A closed path ends where it starts.
    if (closed && std::memcmp(pb->target, pb->target + 8 * (n - 1), 8) != 0)
        ThrowError(kStatusBadDrawRecord);
    pb->target += 8 * n;
    pb->left -= 8 * n;
}

int32_t CBezierDTool::Create(CDrawContents* contents, int32_t index, const TValue* value,
                             const TValue* parameters) {
    // The value is turned into points before the record is touched. A short list repeats its last
    // point, so the extra points don't pull the path to the origin.
    const std::vector<TPoint> points = PointsOf(value, false);
    {
        THandle handle;
        // The points go in before the base class sets up the object, and the record is released at
        // the end of this block because the calls after it work by index.
        StorePoints(contents, index, &handle, points);
        PutToolIndex(&handle, ToolInfoIndexOf(contents, kCBezierDToolClassTag));
        drawrec::PutFieldAt<int16_t>(&handle, kBezierClosedOffset, 0);
        RederiveClosed(&handle);
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjCanHoldComponent);
        contents->ReleaseObjectData(index, &handle, true);
    }
    const int32_t status = CAreaDTool::Create(contents, index, value, parameters);
    GiveStandardLine(contents, index);
    // Comes last because the bounds depend on the line that GiveStandardLine may have given the
    // object.
    Recalc(contents, index, true);
    return status;
}

// Turns an object into a Bezier path, or passes the work on when the kind stays the same or `own`
// is set. For other kinds the points are gathered and checked in full before the record is
// rewritten, so a refusal leaves the object as it was.
int32_t CBezierDTool::Convert(CDrawContents* contents, int32_t index, uint32_t size,
                              CDrawTool* other, uint32_t fromClass, uint32_t toClass, bool own) {
    if (fromClass == toClass) {
        int32_t n;
        {
            THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
            n = PointCount(&record.handle);
            // If the record is too small for the points it claims, n becomes 0 and the size the
            // caller passed is used below in place of one worked out from the count.
            if (n < 1 || kBezierRecordBytes(n) > record.size) n = 0;
        }
        return ConvertToSameKind(contents, index, kCBezierDToolClassTag,
                                 n ? kBezierRecordBytes(n) : size);
    }
    if (own)
        return ConvertOwn(contents, index, size, other, fromClass, toClass, kDrawObjAxisParallel);
    if (!other) return kStatusCannotConvertKind;
    std::vector<TPoint> points;
    bool fromArea = true;
    if (fromClass == kCLineDToolClassTag) {
        THeldDrawRecord record(contents, index, false, kLineRecordBytes);
        const TPoint a = CLineDTool::StartOf(&record.handle), b = CLineDTool::EndOf(&record.handle);
        // A line becomes one segment with each control point on its anchor, which makes it
        // straight.
        points = {a, a, b, b};
        fromArea = false;
    } else if (fromClass == kCRectDToolClassTag || fromClass == kCOvalDToolClassTag ||
               fromClass == kCRRectDToolClassTag || fromClass == kCArcDToolClassTag ||
               fromClass == kCPolyDToolClassTag || fromClass == kCWedgeDToolClassTag) {
        fromArea = other->IsA(kCAreaDToolClassTag);
        // The outline has to be read before StorePoints runs, because that resizes and overwrites
        // the record the outline comes from.
        const RShape outline = other->GetShape(contents, index, kShapeKindBare, 0);
        points = OutlineCubics(outline, other->Extend(contents, index));
    } else {
        return kStatusCannotConvertKind;
    }
    // The record can only hold 1, 4, 7 and so on points up to kBezierMaxPoints; any other outline
    // is refused here, while the object is still untouched.
    if (points.empty() || static_cast<int32_t>(points.size()) > kBezierMaxPoints ||
        points.size() % 3 != 1)
        return kStatusCannotConvertKind;
    const int16_t fill = fromArea ? 0 : contents->DefaultFill();
    THandle handle;
    StorePoints(contents, index, &handle, points);
    PutToolIndex(&handle, ToolInfoIndexOf(contents, kCBezierDToolClassTag));
    if (!fromArea) {
        // The line's style becomes the border; the fill is the default one, used once more.
        const int16_t line = drawrec::Header(&handle).drawStyle;
        // The line's style is read from drawStyle before the next statement puts the fill there;
        // in the other order the line's style would be lost.
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, line);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), fill);
        // Fill 0 is not an entry to count, so only another index is marked as used once more.
        if (fill != 0)
            if (CDrawStyleList* styles = contents->StyleList()) styles->UseFreeAt(fill, true);
    }
    drawrec::PutFieldAt<int16_t>(&handle, kBezierClosedOffset, 0);
    RederiveClosed(&handle);
    // A path made from an outline loses both flags, while one made from a line gets
    // kDrawObjAxisParallel back.
    uint32_t flags =
        drawrec::Flags(&handle) & ~(kDrawObjAxisParallel | kDrawObjPlainRectNotCrossed);
    if (!fromArea) flags |= kDrawObjAxisParallel | kDrawObjCanHoldComponent;
    drawrec::PutFlags(&handle, flags | kDrawObjCanHoldComponent);
    contents->ReleaseObjectData(index, &handle, true);
    return kStatusDrawChanged;
}

// ---- drawing ----

void CBezierDTool::Draw(CDrawContents* contents, int32_t, THandle* handle, uint32_t, IFocus* focus,
                        uint16_t level, bool hitTest) {
    if (!focus || !handle || handle->IsEmpty()) return;
    const int32_t n = PointCount(handle);
    if (n < 1) return;
    const TSMatrix m = Mapping(contents, handle);
    if (IsDegenerate(handle)) {
        const TPoint p = MapPoint(PointAt(handle, 0), m);
        if (CDrawModule::sDrawModule)
            if (auto* mark = CDrawModule::sDrawModule->HandleMark(kMarkFirstPoint))
                mark->DrawAt(&p, focus, 0);
        return;
    }
    // Works on a copy: cutting the ends back for the arrows must not change the stored path.
    std::vector<TPoint> points = Points(handle);
    const uint32_t flags = drawrec::Flags(handle);
    if ((flags & kArrowBits) && !IsClosed(handle)) {
        const int16_t line = LineStyleOf(handle);
        const Fixed width = GetLineWidth(contents, line);
        const Fixed lineWidth = width == kNoLineWidth ? 0 : width;
        const Fixed length = ArrowHeadWidth(lineWidth);
        // The end segment in path order from its tip: the start (0 to 3) or the end (n-1 down).
        auto arrow = [&](bool start) {
            TPoint* s = start ? &points[0] : &points[static_cast<size_t>(n - 4)];
            const TPoint tip = start ? s[0] : s[3];
            // The distance is measured from the tip, so the end arrow passes its segment reversed.
            // CalcArrow gives the tip itself when the segment never gets that far away, and then
            // no arrow is drawn and the path keeps its full length.
            const TPoint q = start ? CalcArrow(s[0], s[1], s[2], s[3], length)
                                   : CalcArrow(s[3], s[2], s[1], s[0], length);
            if (q == tip) return;
            // DrawArrow takes unmapped points along with the mapping and gives the base in mapped
            // coordinates. It is brought back because the path is cut before it is mapped.
            TPoint base = DrawArrow(focus, q, tip, contents, line, m);
            base = UnmapPoint(base, m);
            if (!hitTest) {
                // The path ends a little inside the arrow head, so that no gap shows.
                const Fixed d = PointDistance(base, tip);
                // Moves the base a quarter of the line width towards the tip: from x = 0 to a tip
                // at x = 8, with d = 8 and a line of 2, the step is 8 * 2 / 32 = 0.5. The products
                // are 64 bits wide because two 16.16 values multiplied don't fit in 32, and d must
                // not be 0 as it is the divisor.
                if (d > 0) {
                    base.x +=
                        static_cast<Fixed>(int64_t{tip.x - base.x} * lineWidth / (4 * int64_t{d}));
                    base.y +=
                        static_cast<Fixed>(int64_t{tip.y - base.y} * lineWidth / (4 * int64_t{d}));
                }
            }
            const Fixed t = FindCubicParameter(&s[0], &s[1], &s[2], &s[3], &base);
            TPoint first[4], second[4];
            // The halves go into arrays of their own, and the one away from the tip replaces the
            // segment: the second half for the start, the first half for the end. The point count
            // stays the same.
            SplitCubic(s, t, first, second);
            if (start) {
                std::copy(second, second + 4, s);
                s[0] = hitTest ? base : s[0];
            } else {
                std::copy(first, first + 4, s);
                s[3] = hitTest ? base : s[3];
            }
        };
        if (flags & kDrawObjArrowStart) arrow(true);
        // On a path of one segment both arrows work on the same four points, so this one cuts what
        // the start arrow has left.
        if (flags & kDrawObjArrowEnd) arrow(false);
    }
    RShape shape = CubicShape(points);
    // The mapping is set after the cutting, so the points and the arrow bases above are all in
    // unmapped coordinates.
    SetShapeMapping(shape, m);
    DrawObject(contents, handle, focus, level, hitTest, shape,
               IsClosed(handle) ? kAreaBorderMode : kFillOpenFrame);
}

// ---- hit testing ----

bool CBezierDTool::HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents,
                           int32_t index, THandle* handle, uint32_t size, TSingleObjHitData* hit,
                           IFocus* focus, bool editing) {
    // Answers two questions by mode. For handles it looks at the bounding rectangle's handles, or
    // in point editing at anchors, then control points, then segments. Otherwise it tests the
    // drawn body and the distance to the curve. The order decides which part wins where several
    // lie under the point.
    const TSMatrix m = Mapping(contents, handle);
    const int32_t n = PointCount(handle);
    const bool closed = IsClosed(handle);
    if (mode & kHitModeHandles) {
        auto* view = focus ? dynamic_cast<CDrawView*>(focus->GetView()) : nullptr;
        if (!editing) {
            const bool found =
                RectHandlesHitTest(Extend(contents, index), test->point, hit, m, view);
            if (found) HitCursor(hit, test, contents, handle, editing);
            return found;
        }
        if (!view) return false;
        // Takes an index from 0 and reports a number from 1, as the element methods expect. An
        // index outside the path is a plain miss, so the callers below needn't check their
        // neighbours.
        auto tryPoint = [&](int32_t i, int16_t part) {
            TRect square;
            if (i < 0 || i >= n ||
                !view->HitTestHandle(MapPoint(PointAt(handle, i), m), test->point, square))
                return false;
            hit->part = part;
            hit->number = static_cast<int16_t>(i + 1);
            hit->handleRect = square;
            HitCursor(hit, test, contents, handle, editing);
            return true;
        };
        // The anchors (a closed path's last one is its first), then the control points of the
        // selected anchors.
        for (int32_t i = 0; i < n - (closed ? 1 : 0); i += 3)
            if (tryPoint(i, kHitPartAnchor)) return true;
        CDrawSelection* selection = view->GetAquiredSelection();
        if (CList32* handles = selection ? selection->GetSelectedHandles(index) : nullptr) {
            bool found = false;
            // The list holds point numbers from 1. For anchor 4 the control points are indices 2
            // and 4, hence p - 2 and p. Anchor 1 of a closed path also owns index n - 2, the
            // control point entering the repeated last anchor. Numbers that aren't anchors are
            // passed over.
            for (int32_t k = 1; k <= handles->Count() && !found; ++k) {
                const int32_t p = handles->At(k);
                if (p < 1 || p > n || (p - 1) % 3 != 0) continue;
                found = (p > 1 && tryPoint(p - 2, kHitPartControl)) ||
                        (p < n && tryPoint(p, kHitPartControl)) ||
                        (p == 1 && closed && tryPoint(n - 2, kHitPartControl));
            }
            // Released before either way out, so the list isn't lost when a control point was hit.
            handles->Release();
            if (found) return true;
        }
        // A segment of a path in point editing is one of its handles too.
        TSingleObjHitData segment;
        // Calls this method again without the handle bit, which is what ends the recursion. The
        // result goes into a separate record, so `hit` stays as it was unless an edge was found.
        if (!focus ||
            !HitTest(mode & ~kHitModeHandles, test, contents, index, handle, size, &segment, focus,
                     true) ||
            segment.part != kHitPartEdge)
            return false;
        *hit = segment;
        return true;
    }
    const bool drawnHit = HitTestByDrawing(mode, test, contents, index, handle, size, hit, focus);
    // The segment nearest the point, within the stroke, is the outline hit (measured here too:
    // the stroke of a segment whose control point lies on its anchor is not always found by
    // drawing).
    const TPoint where = UnmapPoint(test->point, m);
    const std::vector<TPoint> points = Points(handle);
    Fixed nearest = kFixedMax;
    int16_t segment = 0;
    // Measures each segment in unmapped coordinates. Segments are numbered from 1, so k = 3 gives
    // 2, and on a tie the earlier one stays. A path with no segment leaves 0.
    for (int32_t k = 0; k + 3 < n; k += 3) {
        const Fixed d = CubicDistance(&points[static_cast<size_t>(k)], where, nullptr);
        if (d < nearest) {
            nearest = d;
            segment = static_cast<int16_t>(k / 3 + 1);
        }
    }
    const Fixed width = GetLineWidth(contents, LineStyleOf(handle));
    // Half the line width, but at least 1.5 units, so that thin lines can still be caught: a line
    // of 1 reaches 1.5, a line of 4 reaches 2.
    const Fixed reach = std::max(width == kNoLineWidth ? 0 : width / 2, kFixedOne * 3 / 2);
    const bool onOutline = segment != 0 && nearest <= reach && !IsDegenerate(handle);
    // The measured distance can make a hit that drawing missed. `part` then has to be filled in
    // here, as HitTestByDrawing found nothing to report.
    if (!drawnHit) {
        if (!onOutline) return false;
        hit->part = kHitPartLine;
    }
    return NameBodyHit(mode, test, contents, handle, hit, editing, onOutline, segment);
}

void CBezierDTool::BoxSelect(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                             IFocus* focus, THandle* handle, uint32_t size, const TRect& box,
                             bool points, bool intersect) {
    // Single points are picked only in an object that is already selected; in other cases the box
    // selects whole objects.
    if (!points || !selection || !selection->IsInSelection(index)) {
        CCurveDTool::BoxSelect(contents, selection, index, focus, handle, size, box, points,
                               intersect);
        return;
    }
    // Anchors stand at every third index (0, 3, 6), which is the 3 passed here.
    TogglePointsInBox(selection, index, Points(handle), Mapping(contents, handle), box, 3);
}

// ---- geometry ----

TRect CBezierDTool::Extend(CDrawContents* contents, int32_t index) {
    // Gives the unmapped bounds without line or arrows, unlike the bounds in the header, which
    // hold both and the mapping.
    THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
    return LocalBoundsOf(&record.handle);
}

void CBezierDTool::Move(CDrawContents* contents, int32_t index, const TPoint& offset) {
    MoveContour(contents, index, kBezierContoursOffset, offset);
}

// Derives both sets of bounds from the points, the line style and the arrow flags. Call it after a
// change to any of these. With `quiet` the bounds are stored but DrawObjChangedMapping isn't
// called.
void CBezierDTool::Recalc(CDrawContents* contents, int32_t index, bool quiet) {
    TRect local;
    {
        THeldDrawRecord record(contents, index, true, kBezierPointsOffset);
        const std::vector<TPoint> points = Points(&record.handle);
        if (points.empty()) return;
        local = CubicPathBounds(points.data(), static_cast<int32_t>(points.size()), nullptr);
        // Has to be stored before Mapping is called, which takes the centre from this very field;
        // otherwise a transformed object would be mapped about its old centre.
        drawrec::PutFieldAt(&record.handle, kBezierLocalBoundsOffset, local);
        const TSMatrix m = Mapping(contents, &record.handle);
        // The bounds are taken from the mapped curve and not from the mapped rectangle, which for
        // a turned path would be larger than needed.
        TRect bounds = m.complexity != kMatrixIdentity
                           ? CubicPathBounds(points.data(), static_cast<int32_t>(points.size()), &m)
                           : local;
        const int16_t line = LineStyleOf(&record.handle);
        if (line != 0) {
            // A negative inset grows the rectangle. The line adds its outset, and arrows add half
            // the width of their heads, which stand out beyond the line.
            bounds.Inset(-BorderOutset(contents, line));
            if (drawrec::Flags(&record.handle) & kArrowBits) {
                const Fixed w = GetLineWidth(contents, line);
                bounds.Inset(-(ArrowHeadWidth(w == kNoLineWidth ? 0 : w) / 2));
            }
        }
        drawrec::PutFieldAt(&record.handle, offsetof(TDrawObjHeader, bounds), bounds);
    }
    // Done after the block has let go of the record.
    if (!quiet) DrawObjChangedMapping(contents, index, &local);
}

// Gives the area to redraw for the whole object when `point` is 0 or less, otherwise for that
// point, numbered from 1, and the segments it shapes.
TRect CBezierDTool::InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                     int16_t point) {
    // Keeps the record open until the function returns when the caller passed no usable handle;
    // `handle` then points into it.
    std::unique_ptr<THeldDrawRecord> held;
    if (!handle || handle->IsEmpty()) {
        held = std::make_unique<THeldDrawRecord>(contents, index, false, kBezierPointsOffset);
        handle = &held->handle;
    }
    const TSMatrix m = Mapping(contents, handle);
    TPoint size;
    contents->GetHandleSize(kInvalidationHandle, &size);
    const Fixed width = GetLineWidth(contents, LineStyleOf(handle));
    const Fixed halfLine = width == kNoLineWidth ? 0 : width / 2;
    const std::vector<TPoint> points = Points(handle);
    const auto n = static_cast<int32_t>(points.size());
    if (point <= 0) {
        if (m.complexity == kMatrixIdentity)
            return CCurveDTool::InvalidationRect(contents, index, handle, 0);
        // Joins the stored bounds with bounds computed from the points as they are now, so the
        // area holds both even if the points have changed since the last Recalc.
        TRect r = drawrec::Header(handle).bounds;
        TRect mapped = CubicPathBounds(points.data(), n, &m);
        mapped.Inset(-halfLine);
        const TPoint reach = HiliteReach(contents, kInvalidationHandle, kFixedOne / 2);
        mapped.Inset(-reach.x, -reach.y);
        r |= mapped;
        return r;
    }
    if (n == 0) return TRect();
    // The point's handles and the segments on either side of it (the control polygon holds
    // each segment), wrapping round a closed path.
    TRect r;
    // The first point starts the rectangle. Joining it to an empty one instead would stretch the
    // area to the origin.
    bool any = false;
    auto add = [&](int32_t i) {
        if (i < 0 || i >= n) return;
        const TPoint p = MapPoint(points[static_cast<size_t>(i)], m);
        if (!any)
            r = TRect(p.x, p.y, p.x, p.y);
        else
            r |= p;
        any = true;
    };
    const bool wrap = IsClosed(handle) && n >= 4;
    // On a path of 7 points, point 4 adds index 3, then 2, 1, 0 and 4, 5, 6: the segments on both
    // sides. For point 1 of a closed path, the wrap adds 5, 4, 3, the segment that runs back into
    // the start.
    add(point - 1);
    if (point > 3) {
        for (int32_t k = 2; k <= 4; ++k)
            add(point - k);
    } else if (wrap) {
        for (int32_t k = 2; k <= 4; ++k)
            add(n - k);
    }
    if (point < n) {
        for (int32_t k = 0; k <= 2; ++k)
            add(point + k);
    } else if (wrap) {
        for (int32_t k = 0; k <= 2; ++k)
            add(k);
    }
    r.Inset(-halfLine);
    const TPoint reach = HiliteReach(contents, kInvalidationHandle, 0);
    r.Inset(-std::max(size.x, reach.x), -std::max(size.y, reach.y));
    return r;
}

void CBezierDTool::MakePointsMagnetic(uint16_t which, CDrawView* view, CDrawContents* contents,
                                      int32_t index) {
    if (!view) return;
    THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
    const int32_t n = PointCount(&record.handle);
    // A closed path has no free ends to offer, and one whose header has a tenant is passed over
    // too.
    if (n < 1 || IsClosed(&record.handle) || drawrec::Header(&record.handle).tenant != 0) return;
    const TSMatrix m = Mapping(contents, &record.handle);
    OfferEnds(view, MapPoint(PointAt(&record.handle, 0), m),
              MapPoint(PointAt(&record.handle, n - 1), m), which);
}

// Returns more of the object depending on the kind. Bare stops at the stored points. Unmapped adds
// only the fill. kShapeKindNoAttributes has the mapping and the line style but not
// kShapeAttrMapped, and other kinds get all of it.
RShape CBezierDTool::GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t) {
    THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
    RShape shape = CubicShape(Points(&record.handle));
    if (kind == kShapeKindBare) return shape;
    if (kind != kShapeKindNoAttributes && kind != kShapeKindUnmapped)
        shape.SetAttributes(shape.Attributes() | kShapeAttrMapped);
    if (kind != kShapeKindUnmapped) SetShapeMapping(shape, Mapping(contents, &record.handle));
    shape.SetFill(kFillClosedFrame);
    if (kind != kShapeKindUnmapped)
        if (CDrawStyleList* styles = contents->StyleList())
            styles->ApplyStyleProperties(kind, LineStyleOf(&record.handle), kLineStyleClass,
                                         &shape);
    return shape;
}

// ---- anchors as elements ----

uint32_t CBezierDTool::ElementTag() {
    return kBezierPointElementClass;
}

bool CBezierDTool::IsElement(uint32_t tag) {
    return tag == kBezierPointElementClass || CCurveDTool::IsElement(tag);
}

int16_t CBezierDTool::CountElements(CDrawContents* contents, int32_t index, bool* closed) {
    THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
    if (closed) *closed = IsClosed(&record.handle);
    // Counts anchors: 7 points give 7 / 3 + 1 = 3. A closed path's repeated last anchor is counted
    // as well.
    return static_cast<int16_t>(PointCount(&record.handle) / 3 + 1);
}

// Adds an anchor with its control points, always three points at a time so that the count stays 3s
// + 1. `element` gives the number of a neighbouring anchor and returns the number of the new one.
// Without a point in `data` the new anchor falls on an existing point.
int32_t CBezierDTool::CreateElement(uint32_t elementClass, CDrawContents* contents, int32_t index,
                                    uint16_t position, int16_t* element, const TValue* data,
                                    const TValue* properties) {
    if (elementClass != kBezierPointElementClass || !element) return kStatusDrawNoElements;
    TPoint given;
    const bool hasData = data && !data->IsEmpty() && PointOf(data, &given);
    int32_t at = *element;
    {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        std::vector<TPoint> points = Points(&handle);
        // The record is released as soon as the points are copied, so the refusal below can return
        // without holding it.
        contents->ReleaseObjectData(index, &handle, true);
        const auto n = static_cast<int32_t>(points.size());
        if (n < 1 || n + 3 > kBezierMaxPoints) return kStatusDrawNoElements;
        // Inserting before the first or after the last point becomes the end case, because an end
        // anchor has only one control point and needs a different trio.
        if (position & kPointBefore) {
            if (at <= 1)
                position = kPointBeforeFirst;
            else if (at > n)
                position = kPointAfterLast;
        } else if ((position & kPointAfter) && at >= n) {
            position = kPointAfterLast;
        }
        auto p = [&](const TPoint& fallback) { return hasData ? given : fallback; };
        if (position & kPointBeforeFirst) {
            // The old first anchor becomes the end of a new segment. Its entering control point
            // lies on it, and the new anchor's leaving one lies on the new anchor, so the segment
            // is straight. The other end mirrors this.
            const TPoint old = points.front(), q = p(old);
            points.insert(points.begin(), {q, q, old});
            at = 1;
        } else if (position & kPointAfterLast) {
            const TPoint old = points.back(), q = p(old);
            points.insert(points.end(), {old, q, q});
            at = n + 3;
        } else if (position & kPointBefore) {
            // Inserts in front of the anchor's entering control point, so each neighbour keeps its
            // own. Before anchor 4 of 4 points, the trio goes in at index 2: P0, C1, q, q, q, C2,
            // P3. The new anchor is then number 4 itself, so `at` stays.
            at = std::clamp(at, 2, n);
            const TPoint q = p(points[static_cast<size_t>(at - 1)]);
            points.insert(points.begin() + std::max(at - 2, 0), {q, q, q});
        } else {
            // Inserts behind the anchor's leaving control point: after anchor 1 the trio also goes
            // in at index 2, and the new anchor is number 1 + 3 = 4.
            at = std::clamp(at, 1, n - 1);
            const TPoint q = p(points[static_cast<size_t>(at)]);
            points.insert(points.begin() + at + 1, {q, q, q});
            at += 3;
        }
        StorePoints(contents, index, &handle, points);
        // Only a new end can change whether the ends meet; an insertion inside leaves the first
        // and last point alone.
        if (position & (kPointBeforeFirst | kPointAfterLast)) RederiveClosed(&handle);
        contents->ReleaseObjectData(index, &handle, true);
    }
    *element = static_cast<int16_t>(at);
    // The properties of the new anchor (its control points) are set as its own.
    if (properties && properties->Type() == kTypeRecord) {
        const auto* record = static_cast<const TRecord*>(properties);
        for (int32_t k = 1; k <= record->ElementCount(); ++k) {
            uint32_t tag = 0;
            TempRef<TValue> v(record->NthElement(k, &tag));
            if (!v || (tag != kPropBezierIn && tag != kPropBezierOut)) continue;
            // The record is opened anew for each property, since SetObjProperty changes the object
            // and recalculates it.
            THeldDrawRecord held(contents, index, true, kBezierPointsOffset);
            SetObjProperty(contents, index, &held.handle, held.size, tag, v.Get(), *element, 0);
        }
    }
    UpdateReferences(contents, index, static_cast<int16_t>(at), kPointRefsInserted, true);
    Recalc(contents, index, false);
    return 0;
}

void CBezierDTool::DeleteElement(CDrawContents* contents, int32_t index, int16_t element,
                                 bool* objectDeleted) {
    std::vector<TPoint> points;
    {
        THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
        points = Points(&record.handle);
    }
    const auto n = static_cast<int32_t>(points.size());
    // An element number outside the path changes nothing and leaves `objectDeleted` unset.
    if (element < 1 || element > n) return;
    // A path can't go below one point, so deleting the only one removes the object.
    if (n <= 1) {
        RemoveWithLastPoint(contents, index, objectDeleted);
        return;
    }
    if (objectDeleted) *objectDeleted = false;
    if (n < 4) return;
    // The anchor and the two control points that belong to it on this path.
    const int32_t from = element == 1 ? 0 : element == n ? n - 3 : element - 2;
    // Three points go, which keeps the count at 3s + 1. From 7 points, deleting anchor 4 starts at
    // index 2 and takes 2, 3 and 4, so the outer control points now shape one joined segment. At
    // an end the anchor goes with its segment's two control points.
    points.erase(points.begin() + from, points.begin() + from + 3);
    {
        THandle handle;
        StorePoints(contents, index, &handle, points);
        // Needed because the path may have a new end: a closed path that loses its first or last
        // anchor may no longer meet.
        RederiveClosed(&handle);
        contents->ReleaseObjectData(index, &handle, true);
    }
    UpdateReferences(contents, index, element, kPointRefsDeleted, true);
    Recalc(contents, index, false);
}

// ---- point lists ----

TPoint* CBezierDTool::GetPointList(CDrawContents* contents, int32_t index, int32_t* count,
                                   bool* cubic, bool forJoining) {
    // Gives the points in a block from Malloc that the caller owns. The result is null with a
    // count of 0 for an empty path, and also when points for joining are asked of a closed path or
    // one whose header has a tenant.
    THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
    if (count) *count = 0;
    if (cubic) *cubic = true;
    if (forJoining && (IsClosed(&record.handle) || drawrec::Header(&record.handle).tenant != 0))
        return nullptr;
    const std::vector<TPoint> points = Points(&record.handle);
    if (points.empty()) return nullptr;
    auto* out = static_cast<TPoint*>(Malloc(8 * static_cast<uint32_t>(points.size()), kAllocThrow));
    std::memcpy(out, points.data(), 8 * points.size());
    if (count) *count = static_cast<int32_t>(points.size());
    return out;
}

TPoint* CBezierDTool::GetCurvePoints(CDrawContents* contents, int32_t index, int16_t start,
                                     int32_t* count) {
    return ClosedRing(contents, index, kBezierContoursOffset, start, count);
}

void CBezierDTool::SetCurvePoints(CDrawContents* contents, int32_t index, const TPoint* points,
                                  int32_t count) {
    // Checked before the record is touched, so a bad call leaves the path as it was. The closed
    // mark is not changed by this method; SetClosed does that.
    if (!points || count < 1 || count > kBezierMaxPoints) ThrowError(kStatusBadParameter);
    {
        THandle handle;
        StorePoints(contents, index, &handle, std::vector<TPoint>(points, points + count));
        contents->ReleaseObjectData(index, &handle, true);
    }
    Recalc(contents, index, true);
    // Recalc runs first, because the area to redraw is worked out from the bounds it stores.
    const TRect r = InvalidationRect(contents, index, nullptr, 0);
    contents->InvalidateViews(&r, 1);
}

void CBezierDTool::SetClosed(CDrawContents* contents, int32_t index, bool closed) {
    THeldDrawRecord record(contents, index, true, kBezierPointsOffset);
    const int32_t n = PointCount(&record.handle);
    const bool ends = n > 1 && PointAt(&record.handle, 0) == PointAt(&record.handle, n - 1);
    // A path whose ends don't meet can't be marked closed; the request is dropped without an
    // error. This keeps the rule that EleConv checks on reading. Marking a path open is always
    // accepted, even if its ends meet.
    if (closed && !ends) return;
    drawrec::PutFieldAt<int16_t>(&record.handle, kBezierClosedOffset, closed ? 1 : 0);
}

// Stores one point without making the rest of a transformed path jump on the page. `mapped` says
// that the point is given in mapped coordinates. An index outside the path is ignored. The stored
// bounds aren't updated; the caller runs Recalc.
void CBezierDTool::SetBezierPt(CDrawContents* contents, int32_t, THandle* handle, int32_t i,
                               const TPoint& point, bool mapped) {
    if (i < 0 || i >= PointCount(handle)) return;
    if (!(drawrec::Flags(handle) & kDrawObjTransformed)) {
        PutPointAt(handle, i, point);
        return;
    }
    std::vector<TPoint> points = Points(handle);
    const auto n = static_cast<int32_t>(points.size());
    // The centre is worked out from the points, since the stored bounds aren't refreshed between
    // several calls in a row.
    const TPoint c = CubicPathBounds(points.data(), n, nullptr).Center();
    const TSMatrix m = GetMapping(contents, handle, c);
    PutPointAt(handle, i, mapped ? point / m : point);
    points = Points(handle);
    const TPoint c2 = CubicPathBounds(points.data(), n, nullptr).Center();
    // The mapping turns about the centre, which may have moved with the point.
    const TPoint image = c2 * m;
    const TPoint after = c2 * GetMapping(contents, handle, c2);
    // The shift between where the old mapping puts the new centre and where the new mapping puts
    // it. With a quarter turn and the centre going from (0, 0) to (10, 0), the old mapping gives
    // (0, 10) and the new one (10, 0), so all points move by (-10, 10) and their images stay where
    // they were.
    const TPoint d(image.x - after.x, image.y - after.y);
    if (d.x != 0 || d.y != 0) {
        const int32_t count = PointCount(handle);
        for (int32_t k = 0; k < count; ++k) {
            TPoint p = PointAt(handle, k);
            p.x += d.x;
            p.y += d.y;
            PutPointAt(handle, k, p);
        }
    }
}

// ---- properties ----

int32_t CBezierDTool::GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                     uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                     bool flag) {
    const bool pointTag = IsPointTag(tag);
    const uint32_t f = drawrec::Flags(handle);
    const bool closed = IsClosed(handle);
    const int32_t n = PointCount(handle);
    auto answerPoint = [&](int32_t i) {
        const TPoint p = PointAt(handle, i);
        out->Set(kTypePoint, &p, sizeof p, false);
        return 0;
    };
    // The point tags answer in mapped coordinates. The anchor, in and out properties below answer
    // with the point as stored.
    if (pointTag && element > 0) {
        if (element > n) return kStatusNoSuchPoint;
        AnswerPointProperty(tag, MapPoint(PointAt(handle, element - 1), Mapping(contents, handle)),
                            out);
        return 0;
    }
    int32_t arrows = 0;
    if (GetArrowProperty(tag, f, closed, out, &arrows)) return arrows;
    if (GetCurveListProperty(tag, kBezierPointElementClass, closed, handle, &Points, out)) return 0;
    switch (tag) {
    case kPropBezierAnchor:
        if (element <= 0) return kStatusPropertyRefused;
        if (element > n) return kStatusNoSuchPoint;
        return answerPoint(element - 1);
    case kPropBezierIn:
        if (element <= 0) return kStatusPropertyRefused;
        if (element > n || element == 1) return kStatusNoSuchPoint;
        // The point just before the anchor: for anchor 4 that is index 2. Point 1 has none before
        // it and is refused, on a closed path too. The out property takes index 4 in the same way.
        return answerPoint(element - 2);
    case kPropBezierOut:
        if (element <= 0) return kStatusPropertyRefused;
        if (element >= n) return kStatusNoSuchPoint;
        return answerPoint(element);
    default:
        // Point tags for a single element were answered above, so the base class is asked about
        // the whole object.
        return CCurveDTool::GetObjProperty(contents, index, handle, size, tag, out,
                                           pointTag ? 0 : element, flag);
    }
}

// Changes one property and returns 0 when nothing changed. The value is checked and compared
// before CollectReflowInformation, which has to run while the object is still in its old state.
// `finish` then brings the bounds and the reflow up to date.
int32_t CBezierDTool::SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                     uint32_t size, uint32_t tag, const TValue* value,
                                     int16_t element, uint16_t flags) {
    const bool relative = (flags & kSetRelative) != 0;
    const bool pointTag = IsPointTag(tag);
    const uint32_t f = drawrec::Flags(handle);
    const int32_t n = PointCount(handle);
    // After a change: the bounds, the reflow, and the closed mark when an end moved.
    auto finish = [&](bool endMoved) {
        if (endMoved) RederiveClosed(handle);
        Recalc(contents, index, false);
        contents->InitiateReflow(index, false);
        return kStatusDrawChanged;
    };
    // One of an anchor's own points (record index i), the anchor itself or a control point.
    auto setOwnPoint = [&](int32_t i) {
        const TPoint p = NeedPoint(value);
        if (PointAt(handle, i) == p) return 0;
        contents->CollectReflowInformation(index, true);
        SetBezierPt(contents, index, handle, i, p, false);
        // Moving an end may open or close the path, so the mark is worked out again for the first
        // and last index only.
        return finish(i == 0 || i == n - 1);
    };
    if (pointTag && element > 0) {
        if (element > n) return kStatusNoSuchPoint;
        const int32_t i = element - 1;
        const TSMatrix m = Mapping(contents, handle);
        // The asked point is in mapped coordinates, so the old one is mapped too; a relative
        // change and the comparison below need both in the same space.
        const TPoint old = MapPoint(PointAt(handle, i), m);
        TPoint p;
        if (!AskedPoint(tag, value, relative, old, &p)) ThrowError(kStatusRefused);
        if (p == old) return 0;
        // The control points go with their anchor.
        const TPoint anchor = PointAt(handle, i);
        const bool hasIn = element > 1, hasOut = element < n;
        // Kept as differences, because SetBezierPt may shift all points of a transformed path.
        // With the anchor at (10, 10) and its control point at (8, 10), the offset is (-2, 0).
        const TPoint inOffset =
            hasIn ? TPoint(PointAt(handle, i - 1).x - anchor.x, PointAt(handle, i - 1).y - anchor.y)
                  : TPoint();
        const TPoint outOffset = hasOut ? TPoint(PointAt(handle, i + 1).x - anchor.x,
                                                 PointAt(handle, i + 1).y - anchor.y)
                                        : TPoint();
        contents->CollectReflowInformation(index, true);
        SetBezierPt(contents, index, handle, i, p, true);
        // Read back from the record, since what was stored is the unmapped point and not the p
        // that was asked for.
        const TPoint moved = PointAt(handle, i);
        if (hasIn)
            SetBezierPt(contents, index, handle, i - 1,
                        TPoint(moved.x + inOffset.x, moved.y + inOffset.y), false);
        if (hasOut)
            SetBezierPt(contents, index, handle, i + 1,
                        TPoint(moved.x + outOffset.x, moved.y + outOffset.y), false);
        return finish(element == 1 || element == n);
    }
    uint32_t asked = f;
    int32_t status = 0;
    if (ArrowFlagsAsked(tag, value, f, IsClosed(handle), &asked, &status)) {
        // A refused request and one that leaves the flags as they are both end here, without a
        // recalculation.
        if (status < 0 || asked == f) return status;
        drawrec::PutFlags(handle, asked);
        Recalc(contents, index, false);
        return kStatusDrawChanged;
    }
    switch (tag) {
    case kPropPointList: {
        if (!value) return kStatusRefused;
        contents->CollectReflowInformation(index, true);
        // Unlike in Create, places that couldn't be read stay at the origin instead of repeating
        // the last point.
        StorePoints(contents, index, handle, PointsOf(value, true));
        return finish(true);
    }
    case kPropClosed: {
        const bool on = BooleanOf(value);
        if (on == IsClosed(handle)) return 0;
        if (n < 4) return kStatusRefused; // no segment to close or open
        contents->CollectReflowInformation(index, true);
        std::vector<TPoint> points = Points(handle);
        if (on) {
            // The closing segment leaves the last anchor and enters the first smoothly.
            const TPoint l = points.back(), b = points[points.size() - 2];
            const TPoint p0 = points[0], p1 = points[1];
            // Each new control point mirrors the existing one across its anchor: with the last
            // anchor at (10, 0) and its control point at (8, 2), the new one is (12, -2). The
            // first anchor is added again at the end, as a closed path requires.
            points.insert(points.end(), {TPoint(2 * l.x - b.x, 2 * l.y - b.y),
                                         TPoint(2 * p0.x - p1.x, 2 * p0.y - p1.y), p0});
        } else {
            points.resize(points.size() - 3);
        }
        StorePoints(contents, index, handle, points);
        // The mark is written as asked and finish(false) doesn't work it out again, so an opened
        // path stays open even if its remaining ends happen to meet.
        drawrec::PutFieldAt<int16_t>(handle, kBezierClosedOffset, on ? 1 : 0);
        return finish(false);
    }
    case kPropBezierAnchor:
        if (element <= 0) return kStatusPropertyRefused;
        if (element > n) return kStatusNoSuchPoint;
        return setOwnPoint(element - 1);
    case kPropBezierIn:
        if (element <= 0) return kStatusPropertyRefused;
        if (element > n || element == 1) return kStatusNoSuchPoint;
        return setOwnPoint(element - 2);
    case kPropBezierOut:
        if (element <= 0) return kStatusPropertyRefused;
        if (element >= n) return kStatusNoSuchPoint;
        return setOwnPoint(element);
    case kPropRectWidth:
    case kPropRectHeight:
    case kPropRectLeft:
    case kPropRectTop:
    case kPropRectRight:
    case kPropRectBottom:
    case kPropObjectRect: {
        // The rectangle properties work on the unmapped bounds, so they describe the path before
        // it is turned.
        const TRect old = LocalBoundsOf(handle);
        TRect r = old;
        if (!ChangeRect(tag, &r, value, relative)) return 0;
        if (!FitsRectScaling(old, r)) return kStatusRefused;
        contents->CollectReflowInformation(index, true);
        std::vector<TPoint> points = Points(handle);
        // Control points are scaled along with the anchors, which keeps the curve's form. Equal
        // points scale to equal points, so a closed path stays closed and the mark needn't be
        // worked out again.
        ScalePointsInto(old, r, points.data(), static_cast<int32_t>(points.size()));
        for (int32_t i = 0; i < n; ++i)
            PutPointAt(handle, i, points[static_cast<size_t>(i)]);
        return finish(false);
    }
    default:
        return CCurveDTool::SetObjProperty(contents, index, handle, size, tag, value,
                                           pointTag ? 0 : element, flags);
    }
}

void CBezierDTool::GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                    TCDSelPropCache* cache) {
    CCurveDTool::GetAllProperties(contents, index, handle, cache);
    // Arrows are reported for open paths only, as a closed one has no ends to carry them.
    if (!IsClosed(handle)) ReportArrows(drawrec::Flags(handle), cache);
}

bool CBezierDTool::KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) {
    if (forElements && (IsPointTag(tag) || tag == kPropBezierAnchor || tag == kPropBezierIn ||
                        tag == kPropBezierOut || tag == kPropArrowStart || tag == kPropArrowEnd ||
                        tag == kPropArrows))
        return true;
    return CCurveDTool::KnownProperty(contents, tag, forElements);
}
