// The Bezier tool driven by the mouse: making a path one anchor per gesture (press, drag out the
// control point, release), going on from its selected end, closing it on its other end; in
// point editing its handles, the cursor over them, and what a press does: selecting anchors,
// inserting, deleting and converting them, and dragging anchors, control points (smooth
// anchors stay smooth) and every selected point. Every change goes through the drawing's change
// of the point list, so that it is one undoable step.
#include "draw/tools/bezier_tool.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/kernel/memory.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/tools/bezier_geometry.h"
#include "draw/tools/curve_drag.h"
#include "draw/tools/curve_join.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/poly_tool.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/matrix.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/modification_values.h"
#include "storage/documents/mivo_document.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// The path's own cursors of point editing.
constexpr uint32_t kCursorSegment = 0x014F6147;
constexpr uint32_t kCursorConvertAnchor = 0x014F61A7;
constexpr uint32_t kCursorConvertControl = 0x014F6197;
// The point-drag key and its meanings.
constexpr uint32_t kModKeyPointDrag = 0x014F6894;
// Pressing a control point with this meaning puts it back on its anchor at once, with no drag;
// MouseEditor acts on it before any tracking starts.
constexpr uint32_t kDragRetract = 0x014F68E7;
// The opposite control point of a coupled pair takes the dragged one's length as well as its
// direction; without this meaning it keeps its own length.
constexpr uint32_t kDragMirror = 0x014F68B7;
// Turns the coupling of the two control points round for one drag: a smooth anchor can be broken
// into a corner, and a corner's opposite control point is made to follow.
constexpr uint32_t kDragToggleSmooth = 0x014F68C7;
// The control point keeps its angle from the anchor, and the pointer's distance from the anchor
// sets its length. The toggle meaning has precedence when both apply.
constexpr uint32_t kDragKeepDirection = 0x014F68D7;
// The answer bits a handle or segment hit adds.
constexpr uint8_t kHitAnswerHandle = 0x12;
// The handle marks: plain, first point, selected, control point.
constexpr int kMarkPoint = 0;
// Used for record index 0, which DrawHilite visits on open paths only, because a closed path's
// loop starts at index 3.
constexpr int kMarkFirstPoint = 1;
constexpr int kMarkSelectedPoint = 2;
constexpr int kMarkControlPoint = 3;
// Two control-point directions within this (16.16 slope) are one line through the anchor.
constexpr Fixed kCollinearSlack = 0x80;
// Half of a binary turn of 0x10000; added to a control point's angle it gives the direction on the
// far side of the anchor.
constexpr Fixed kHalfTurn = 0x8000;

TPoint Sub(const TPoint& a, const TPoint& b) {
    return TPoint(a.x - b.x, a.y - b.y);
}

TPoint Add(const TPoint& a, const TPoint& b) {
    return TPoint(a.x + b.x, a.y + b.y);
}

// A half turn about `through`: p = (10, 0) through (4, 2) gives (-2, 4). A point that lies on
// `through` stays there, so a retracted control point mirrors to a retracted one.
TPoint Mirror(const TPoint& p, const TPoint& through) {
    return TPoint(2 * through.x - p.x, 2 * through.y - p.y);
}

// The label of a creation gesture: the direction of the drag line as an angle.
void ShowDragAngle(TTextFeedback& label, const TPoint& a, const TPoint& b, const TPoint& at) {
    // The angle runs from a to b, while `at` does no more than place the label. Callers pass the
    // raw pointer there, so the text follows the pointer even when b was snapped or constrained.
    int32_t angle = FxATan2(b.y - a.y, b.x - a.x);
    // Cut to 16 bits with its sign kept.
    angle = angle < 0 ? -((-angle) & 0xFFFF) : (angle & 0xFFFF);
    TValue value(kTypeAngleValue, static_cast<uint32_t>(angle));
    TValue* text = nullptr;
    try {
        text = value.Convert(kTypeCStr);
    } catch (CException* e) {
        e->Release(); // no label without a text of the angle
    }
    // Without a text the label keeps whatever it showed before.
    if (!text) return;
    // The string has a reference of its own, given back here; the converted value is released
    // separately below, whether or not it held a string.
    if (CStr* str = text->AcquireStr()) {
        label.SetTextAndPosition(str, &at);
        str->Release();
    }
    text->Release();
}

bool Near(const TPoint& a, const TPoint& b, const TPoint& size) {
    // A box test with its edges included, not a distance: with size (3, 3), points that differ by
    // 3 in both axes are near. The subtraction is done in 64 bits because two 32-bit coordinates
    // far apart would overflow.
    return std::abs(int64_t{a.x} - b.x) <= size.x && std::abs(int64_t{a.y} - b.y) <= size.y;
}

std::vector<TPoint> PointsOfObject(CDrawContents* contents, int32_t index) {
    return CurvePointsOfObject(contents, index, kBezierContoursOffset);
}

bool Closed(const std::vector<TPoint>& points) {
    // Judged by the points, not by the record's closed mark. A path just begun, whose four points
    // have equal ends, counts as closed here too, and MouseCreate has to test for it first.
    return points.size() > 1 && points.front() == points.back();
}

// The record indexes of an anchor's incoming and outgoing control points (-1: none), wrapping
// round a closed path.
int32_t IncomingOf(const std::vector<TPoint>& points, int32_t anchor) {
    const auto n = static_cast<int32_t>(points.size());
    if (anchor > 0) return anchor - 1;
    // The last point repeats the first, so the control point before it belongs to anchor 0 as
    // well: with 7 points, anchor 0 has its incoming control point at index 5.
    return Closed(points) && n > 2 ? n - 2 : -1;
}

int32_t OutgoingOf(const std::vector<TPoint>& points, int32_t anchor) {
    const auto n = static_cast<int32_t>(points.size());
    if (anchor < n - 1) return anchor + 1;
    // The mirror case of IncomingOf: with 7 points in a closed path, anchor 6 is anchor 0 again
    // and its outgoing control point is index 1.
    return Closed(points) && n > 2 ? 1 : -1;
}

// Whether the two control points lie on one line through the anchor.
bool Collinear(const TPoint& dragged, const TPoint& opposite, const TPoint& anchor) {
    const TPoint d = Sub(dragged, anchor), o = Sub(opposite, anchor);
    // A zero divisor stands for an endless slope. It arises when the opposite control point has no
    // extent along the chosen axis, or when the dragged one lies on the anchor.
    auto ratio = [](Fixed a, Fixed b) { return b == 0 ? kFixedMax : FxDiv(a, b); };
    // The dragged point's longer axis is the divisor, which keeps its slope within 1 either way.
    // Both slopes must use the same axis or they could not be compared.
    const bool byX = std::abs(d.y) < std::abs(d.x);
    const Fixed r1 = byX ? ratio(d.y, d.x) : ratio(d.x, d.y);
    const Fixed r2 = byX ? ratio(o.y, o.x) : ratio(o.x, o.y);
    // With the anchor at the origin, (10, 5) and (-20, -10) both have slope 0.5 and pass. The
    // slope has no sign of direction, so (20, 10) passes as well. The difference is taken in 64
    // bits since kFixedMax less a negative slope does not fit in 32.
    return std::abs(int64_t{r1} - r2) <= kCollinearSlack;
}

// The point at `length` from the anchor in the direction of `angle` (binary angle, 0 along +y).
TPoint AtAngle(const TPoint& anchor, int32_t angle, Fixed length) {
    // Sine goes to x and cosine to y, which is what puts angle 0 on +y; half a turn gives
    // (anchor.x, anchor.y - length). A length of 0 gives the anchor itself.
    return TPoint(anchor.x + FrcMul(length, FrcSin(angle)),
                  anchor.y + FrcMul(length, FrcCos(angle)));
}

// Every anchor of a closed path that is one point twice (first and last) moves as one.
void SyncClosingAnchor(std::vector<TPoint>* points, bool closed, bool lastMoved) {
    // The end that was changed has to be the source, or the copy would undo the edit. The ends
    // must agree because a record marked closed whose ends differ is refused.
    if (!closed || points->size() < 2) return;
    if (lastMoved)
        points->front() = points->back();
    else
        points->back() = points->front();
}

} // namespace

// ---- handles ----

void CBezierDTool::DrawHilite(const TDrawHilitePB2& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.focus) return;
    const TSMatrix m = Mapping(pb.contents, pb.handle);
    // Outside point editing the path shows the handles of a rectangle, its local bounds, turned
    // and scaled by the same mapping as the curve.
    if (!pb.curveEdit) {
        DrawRectHilite(pb, Extend(pb.contents, pb.index), m);
        return;
    }
    if (!CDrawModule::sDrawModule) return;
    const std::vector<TPoint> points = Points(pb.handle);
    const auto n = static_cast<int32_t>(points.size());
    const bool closed = IsClosed(pb.handle);
    const bool degenerate = IsDegenerate(pb.handle);
    // Below this level the anchors still get their marks, but the arms and control points of
    // selected anchors are left out.
    const bool marksOnly = pb.level < kHiliteLevelExtraHandles;
    auto drawMark = [&](int which, const TPoint& at) {
        if (auto* mark = CDrawModule::sDrawModule->HandleMark(which)) {
            const TPoint p = MapPoint(at, m);
            mark->DrawAt(&p, pb.focus, marksOnly ? 1 : 0);
        }
    };
    // A closed path starts at index 3 because index 0 is the same place as the last anchor and
    // would be drawn twice. With 7 points a closed path marks 3 and 6, an open one 0, 3 and 6.
    for (int32_t i = closed ? 3 : 0; i < n; i += 3) {
        // A closed path's last anchor stands for its first.
        const int16_t number = static_cast<int16_t>(closed && i == n - 1 ? 1 : i + 1);
        // The closing anchor can be selected under number 1 or number n, so both are asked for;
        // for other anchors the two numbers are equal.
        const bool selected =
            pb.selection &&
            (pb.selection->IsHandleInSelection(pb.index, number) ||
             pb.selection->IsHandleInSelection(pb.index, static_cast<int16_t>(i + 1)));
        if (!selected) {
            // A degenerate path is itself drawn as the first-point mark, so its unselected anchors
            // add no mark here.
            if (!degenerate)
                drawMark(i == 0 ? kMarkFirstPoint : kMarkPoint, points[static_cast<size_t>(i)]);
            continue;
        }
        drawMark(kMarkSelectedPoint, points[static_cast<size_t>(i)]);
        if (marksOnly) continue;
        for (const int32_t c : {IncomingOf(points, i), OutgoingOf(points, i)}) {
            // A control point lying on its anchor is retracted: there is no arm to show, and its
            // mark would cover the anchor's. Indexes divisible by 3 are anchors and are passed
            // over too.
            if (c < 0 || c >= n || c % 3 == 0 ||
                points[static_cast<size_t>(c)] == points[static_cast<size_t>(i)])
                continue;
            // The line from the anchor to its control point, a hairline, and the point's mark.
            const std::vector<TPoint> arm = {points[static_cast<size_t>(i)],
                                             points[static_cast<size_t>(c)]};
            RShape line = PointsShape(arm);
            line.SetFill(kFillOpenFrame);
            // The arm is built again from mapped end points instead of mapping the shape, so the
            // line stays a plain hairline under any scale or turn.
            if (m.complexity != kMatrixIdentity) {
                const std::vector<TPoint> mapped = {MapPoint(arm[0], m), MapPoint(arm[1], m)};
                line = PointsShape(mapped);
                line.SetFill(kFillOpenFrame);
            }
            pb.focus->DrawShape(line);
            // drawMark maps the point itself, so it is given the path's own coordinates, unlike
            // the arm, which was mapped above.
            drawMark(kMarkControlPoint, points[static_cast<size_t>(c)]);
        }
    }
}

void CBezierDTool::ChangeHilite(const TChangeHilitePB& pb) {
    if (!pb.handle || pb.handle->IsEmpty() || !pb.contents) return;
    TPoint size;
    pb.contents->GetHandleSize(0x40000, &size);
    if (!pb.focus) {
        // Asked for every view (point editing came or went): the object's area with every
        // control point is drawn again.
        TRect r = drawrec::Header(pb.handle).bounds;
        const std::vector<TPoint> points = Points(pb.handle);
        const TSMatrix m = Mapping(pb.contents, pb.handle);
        // The header's bounds surround the curve, but control points can lie well outside it, so
        // each one is mapped and taken into the area.
        for (const TPoint& p : points)
            r |= MapPoint(p, m);
        // Inset by a negative size grows the area, so that marks centred on its edge are redrawn
        // whole.
        r.Inset(-size.x, -size.y);
        pb.contents->InvalidateViews(&r, 1);
        return;
    }
    const int32_t n = PointCount(pb.handle);
    // A number of 1 or more asks for that one point. A lower number asks for the anchors, which
    // are numbered 1, 4, 7 and so on; their control points are covered by each anchor's
    // invalidation area.
    const int16_t from = pb.handleNumber >= 1 ? pb.handleNumber : 1;
    const int16_t to = pb.handleNumber >= 1 ? pb.handleNumber : static_cast<int16_t>(n);
    for (int16_t p = from; p <= to && p <= n;
         p = static_cast<int16_t>(p + (pb.handleNumber >= 1 ? 1 : 3))) {
        // The point's marks and the arms to its control points.
        const TRect r = InvalidationRect(pb.contents, pb.index, pb.handle, p);
        pb.contents->InvalidateViews(&r, 1);
    }
    // The rectangle's handles are passed on as well, whichever points were redrawn above.
    ChangeRectHilite(pb, Extend(pb.contents, pb.index), Mapping(pb.contents, pb.handle));
}

// ---- cursors ----

void CBezierDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                             THandle* handle, bool editing) {
    CCurveDTool::HitCursor(hit, test, contents, handle, editing);
    hit->hilite = 1;
    // A cursor the base class has already chosen stays; the point cursors below replace no cursor
    // or the body cursor and nothing else.
    if (hit->cursorTag != 0 && hit->cursorTag != kCursorBody) return;
    if (drawrec::Header(handle).tenant == 0) hit->cursorTag = kCursorBody;
    const uint32_t mode = PointMode(test);
    const uint8_t mods = test ? test->modifiers : 0;
    const std::vector<TPoint> points = Points(handle);
    const auto n = static_cast<int32_t>(points.size());
    const bool closed = IsClosed(handle);
    // MouseEditor asks with the same pairs of mode and action, and in the same order (split before
    // delete), so the cursor announces what a press will do. A change to one has to be made in the
    // other.
    auto asks = [&](uint32_t pointMode, uint32_t action) {
        return Asks(mode, mods, pointMode, action);
    };
    if (hit->part == kHitPartAnchor) {
        hit->cursorTag = kCursorPoint;
        hit->answer |= kHitAnswerHandle;
        const int32_t i = hit->number - 1;
        // An end of an open path has nothing on its other side to split from; MouseEditor leaves
        // the path alone there, and the cursor says so. A closed path may be split at any anchor.
        const bool end = !closed && (i == 0 || i == n - 1);
        if (asks(kPointModeSplit, kActionSplit)) {
            hit->cursorTag = end ? kCursorNoSplit : kCursorSplit;
        } else if (asks(kPointModeDelete, kActionDelete)) {
            hit->cursorTag = kCursorDelete;
        } else if (mode == kPointModeInsert) {
            bool retracted = false;
            if (i >= 0 && i < n)
                for (const int32_t c : {IncomingOf(points, i), OutgoingOf(points, i)})
                    retracted |=
                        c >= 0 && points[static_cast<size_t>(c)] == points[static_cast<size_t>(i)];
            hit->cursorTag = retracted ? kCursorInsert : kCursorNoInsert;
        } else if (mode == kPointModeFourth) {
            hit->cursorTag = kCursorConvertAnchor;
        } else if (asks(0, kActionInsert)) {
            hit->cursorTag = kCursorNoInsert;
        }
    } else if (hit->part == kHitPartControl) {
        hit->cursorTag = kCursorPoint;
        hit->answer |= kHitAnswerHandle;
        // The split, delete and insert modifiers are not consulted for a control point. The
        // modifier that counts here is the retract meaning, which acts like the delete mode and
        // shows the same cursor.
        if (mode == kPointModeSplit)
            hit->cursorTag = kCursorNoSplit;
        else if (mode == kPointModeDelete)
            hit->cursorTag = kCursorDelete;
        else if (mode == kPointModeInsert)
            hit->cursorTag = kCursorNoInsert;
        else if (mode == kPointModeFourth)
            hit->cursorTag = kCursorConvertControl;
        else if (MeansFirst(kModKeyPointDrag, mods, kDragRetract))
            hit->cursorTag = kCursorDelete;
    } else if (hit->part == kHitPartEdge && editing) {
        hit->cursorTag = kCursorSegment;
        hit->answer |= kHitAnswerHandle;
        // MouseEditor splits or inserts on a segment but deletes only anchors and control points,
        // hence the refusing cursor for delete.
        if (asks(kPointModeSplit, kActionSplit))
            hit->cursorTag = kCursorSplit;
        else if (asks(kPointModeDelete, kActionDelete))
            hit->cursorTag = kCursorNoDelete;
        else if (asks(kPointModeInsert, kActionInsert))
            hit->cursorTag = kCursorInsert;
        else if (mode == kPointModeFourth)
            hit->cursorTag = kCursorConvertAnchor;
    } else if (editing) {
        // Here the pointer is on neither point nor segment, and a press reaches MouseEditor's
        // check of the handle number and does nothing, so split, delete and insert show their
        // refusing cursors.
        if (mode == kPointModeSplit)
            hit->cursorTag = kCursorNoSplit;
        else if (mode == kPointModeDelete)
            hit->cursorTag = kCursorNoDelete;
        else if (mode == kPointModeInsert)
            hit->cursorTag = kCursorNoInsert;
        else if (mode == kPointModeFourth)
            hit->cursorTag = kCursorConvertAnchor;
    }
}

// ---- creation ----

int32_t CBezierDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                  uint8_t buttons, const TPoint& point, uint32_t time, bool,
                                  const TValue* parameters) {
    if (!contents || !focus) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    // Null for a view that is no drawing view. The gesture still works then, with a hit reach of
    // three units in each axis and no magnetic points.
    auto* drawView = dynamic_cast<CDrawView*>(view);

    // The path being made, and which of its ends grows.
    int32_t target = 0;
    bool firstSegment = false, atStart = false;
    std::vector<TPoint> points;
    TSMatrix mapping;
    int16_t handle = 0;
    // Index 0 means there is no path to go on with and a new one is made. The points come back in
    // the path's own coordinates, and the handle is the selected point's number.
    if (const int32_t index = CurveToGoOn(contents, selection, kCBezierDToolClassTag,
                                          kBezierContoursOffset, &handle, &points)) {
        const auto n = static_cast<int16_t>(points.size());
        {
            // The record is held just long enough to read the mapping; it is let go before the
            // gesture runs and changes the points.
            THeldDrawRecord record(contents, index, false, kBezierPointsOffset);
            mapping = Mapping(contents, &record.handle);
        }
        // The first gesture leaves one segment with equal ends. This test has to come before the
        // next, where Closed() would turn such a path away. The creation flag tells it from a
        // finished loop of a single segment.
        if ((selection->ModeFlags() & kDrawSelCurveCreate) && n == 4 &&
            points.front() == points.back()) {
            target = index;
            firstSegment = true;
        } else if (n >= 4 && !Closed(points) && (handle == n || handle == 1)) {
            target = index;
            atStart = handle == 1;
        }
    }
    TCoordDragHold coordHold;
    BeginCurveCreation(selection, view, &coordHold);
    TPoint hitSize(kFixedOne * 3, kFixedOne * 3);
    if (drawView) drawView->GetHandleHitSize(&hitSize);
    const TPoint start = SnappedToGrid(drawView, point);
    // The working segment P0 C1 C2 P3, in page coordinates.
    TPoint seg[4] = {start, start, start, start};
    TPoint farEnd;
    if (firstSegment) {
        // The first gesture stored the first anchor and the control point dragged out of it; those
        // two are kept, and this press supplies the far half of the segment.
        seg[0] = MapPoint(points[0], mapping);
        seg[1] = MapPoint(points[1], mapping);
    } else if (target) {
        const auto n = points.size();
        const TPoint e = MapPoint(atStart ? points[0] : points[n - 1], mapping);
        const TPoint c = MapPoint(atStart ? points[1] : points[n - 2], mapping);
        seg[0] = e;
        // The path goes on smoothly: the new outgoing control point is the end's existing one
        // reflected in the end. An end at (10, 10) with its control point at (7, 10) gets (13,
        // 10); a retracted control point gives a retracted one.
        seg[1] = Mirror(c, e);
        farEnd = MapPoint(atStart ? points[n - 1] : points[0], mapping);
    }
    if (target && drawView) {
        // Magnetic points of an earlier gesture would otherwise go on attracting the pointer
        // beside this path's own.
        drawView->ResetMagneticPoints();
        MakePointsMagnetic(atStart ? 1 : 0, drawView, contents, target);
    }
    // A path not yet made has no record to read a border style from, so the width is taken for
    // style 0.
    const Fixed width = target ? CurveLineWidth(contents, target) : GetLineWidth(contents, 0);
    {
        // The working segment and the drag line that the feedback's shapes are built on.
        struct {
            // The members must stay in this order, contour count, point count, points, because the
            // struct is read below as a cubic value of one contour.
            int32_t contours = 1;
            int32_t count = 4;
            TPoint points[4];
        } working;
        TPoint line[2] = {start, start};
        std::copy(seg, seg + 4, working.points);
        // The feedback keeps using these two buffers: the loop writes into them and then tells it
        // to look again. They are declared before the drag so that they outlive it.
        auto* segment = reinterpret_cast<TCubics*>(&working);
        TCurveDrag<XBezierDToolMouseCreateFeedback> drag(
            new XBezierDToolMouseCreateFeedback(focus, line, segment, width), focus, view, buttons,
            point, time);
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if ((change & 0xFFFF) == kTrackCancelled) break; // the points reached are kept
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                const TPoint pointer = drag.tracker->CurrentPoint();
                TPoint d = SnappedToGrid(drawView, pointer);
                // The modifiers are read afresh at each change, so the constraint can be pressed
                // or let go during the drag.
                if (MeansFirst(kModKeyCreate, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain))
                    RestrictLine(line[0], d);
                line[1] = d;
                if (target) {
                    // The drag shows where the path goes on; the stored control point on the
                    // new segment points the other way.
                    seg[2] = Mirror(d, seg[3]);
                    line[0] = seg[2];
                    std::copy(seg, seg + 4, working.points);
                    drag.feedback->SetSegment();
                    drag.feedback->ShowCurve(true);
                } else {
                    // A new path has one anchor so far and no curve to show; the drag line alone
                    // stands for the control point being drawn out.
                    seg[1] = d;
                    std::copy(seg, seg + 4, working.points);
                }
                ShowDragAngle(drag.feedback->Label(), line[0], line[1], pointer);
                drag.feedback->SetDragLine();
                drag.hold.overlay->Refresh();
            }
            // Tested after the move, so a release reported together with a last movement still
            // takes in that position.
            if (change & kTrackReleased) break;
        }
    }
    // Done after a release and after a cancel alike, so that this path's magnets do not act on
    // later gestures.
    if (drawView) drawView->ResetMagneticPoints();

    if (target) {
        // Compares the pressed place with the growing end in page coordinates, so the reach is the
        // same on the page however the path is scaled or turned.
        const bool away = !Near(seg[3], seg[0], hitSize);
        if (!away) {
            // A press on the end itself ends the path.
            selection->AddToSelection(target);
            return kCreateFinished;
        }
        int32_t answer = kCreateMade;
        std::vector<TPoint> stored = points;
        // The gesture works in page coordinates and the record in the path's own, so every point
        // goes back through the mapping before it is stored.
        auto own = [&](const TPoint& p) { return UnmapPoint(p, mapping); };
        int16_t select = 0;
        if (firstSegment) {
            // All four points are replaced: the equal-ended segment of the first gesture becomes a
            // real one. Its new anchor is point number 4.
            stored = {own(seg[0]), own(seg[1]), own(seg[2]), own(seg[3])};
            select = 4;
        } else {
            if (Near(seg[3], farEnd, hitSize)) {
                // Closing on the other end.
                seg[3] = farEnd;
                answer |= kCreateFinished;
            }
            if (atStart) {
                // Growing at the start puts the segment in back to front, new anchor first, so
                // that the old first anchor follows its own control point. Four points become
                // seven and the new anchor is number 1.
                stored.insert(stored.begin(), {own(seg[3]), own(seg[2]), own(seg[1])});
                select = 1;
            } else {
                // The old last point is already the segment's start, so three points are added:
                // four become seven, and the new anchor's number equals the new count.
                stored.insert(stored.end(), {own(seg[1]), own(seg[2]), own(seg[3])});
                select = static_cast<int16_t>(stored.size());
            }
        }
        ChangeCurvePoints(contents, target, stored);
        selection->AddToSelection(target);
        if (answer & kCreateFinished) {
            // Creation mode must end with a closed path, or the next press would still be taken as
            // part of it.
            selection->SetCurveCreateMode(false);
        } else {
            selection->SetCurveEditMode(true, 0);
            selection->SetCurveCreateMode(true);
            // The new end has to be the selected handle, because the next gesture goes on only
            // from a selected first or last point.
            selection->AddHandleToSelection(target, select);
        }
        return answer;
    }

    // A new path: one degenerate segment whose outgoing control point is the drag.
    TValueList data;
    // The order is press, drag, press, press. The equal ends are what lets the next gesture
    // recognise a path that has just its first anchor.
    PointListValue({seg[0], seg[1], seg[2], seg[3]}, &data);
    return CreateCurveInSelection(contents, selection, kCBezierDToolClassTag, data, parameters, 1);
}

// ---- the outline of dragged points ----

bool CBezierDTool::HandleCurveEditShape(CDrawContents* contents, int32_t index, THandle* handle,
                                        TPoint* offset, TPointRef** references,
                                        CDrawSelection* selection, RShape* outline, void** buffer,
                                        int32_t phase) {
    if (!handle || !references || !buffer || !outline) return false;
    // Phase 1 moves the shape and phase 2 frees it; any other phase builds it from the selected
    // anchors.
    if (phase == 2) {
        // The outline merely borrows the buffer, so it is emptied in the same call that frees it
        // and does not keep pointing at the old points.
        CleanFree(buffer);
        CleanFree(references);
        *outline = RShape();
        return true;
    }
    if (phase == 1) {
        if (!*buffer || !*references || !offset) return false;
        auto* cubics = static_cast<TCubics*>(*buffer);
        // The list has no count; an entry with a negative contour ends it.
        for (TPointRef* r = *references; r->contour >= 0; ++r) {
            TPolygon* c = (*cubics)[r->contour];
            // The anchor moves with its control points.
            for (int32_t i = r->point - 1; i <= r->point + 1; ++i)
                if (i >= 0 && i < c->count) {
                    // The offset is added in place, so each call must pass the step since the last
                    // one, not the whole way from the press. Anchors are three apart, so no point
                    // is moved twice in one step.
                    c->points[i].x += offset->x;
                    c->points[i].y += offset->y;
                }
        }
        outline->SetCubics(cubics, kShapeBorrow);
        return true;
    }
    if (!selection || !selection->HandleSelected(index)) return false;
    const int32_t n = PointCount(handle);
    std::vector<uint32_t> words{0};
    std::vector<TPointRef> refs;
    // An index, not a pointer, to the current contour's point count: the words grow while the
    // contour is being filled and may move in memory.
    size_t countAt = 0;
    bool open = false;
    int16_t contour = -1;
    auto add = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i <= to; ++i) {
            const TPoint p = PointAt(handle, i);
            words.push_back(static_cast<uint32_t>(p.x));
            words.push_back(static_cast<uint32_t>(p.y));
            ++words[countAt];
        }
    };
    // With 10 points and only anchor number 4 selected, index 3 opens a contour with points 0 to 4
    // and index 6 ends it with 5 and 6: the two segments that change, where only 2, 3 and 4 move.
    for (int32_t k = 0; k < n; k += 3) {
        const bool chosen = selection->IsHandleInSelection(index, static_cast<int16_t>(k + 1));
        if (chosen && !open) {
            // A new contour: the segment ending at the anchor, and its outgoing control point.
            countAt = words.size();
            words.push_back(0);
            ++contour;
            // Starting at the previous anchor shows the whole segment that leads in. The first
            // anchor has none, so its contour starts with itself.
            const int32_t from = k == 0 ? 0 : k - 3;
            const int32_t to = k == n - 1 ? k : k + 1;
            refs.push_back({contour, static_cast<int16_t>(k - from), static_cast<int16_t>(k)});
            add(from, to);
            open = true;
        } else if (chosen) {
            // Read before the points are added: the control point goes in at the current count and
            // the anchor one after it. With 5 points so far, anchor 6 lands at place 6 of the
            // contour.
            refs.push_back(
                {contour, static_cast<int16_t>(words[countAt] + 1), static_cast<int16_t>(k)});
            add(k - 1, k == n - 1 ? k : k + 1);
        } else if (open) {
            // The first anchor not selected closes the contour with its incoming control point and
            // itself; neither has a reference, so both stay still during the drag.
            add(k - 1, k);
            open = false;
        }
    }
    if (refs.empty()) return false;
    // The leading word was kept free for the number of contours, which is known only now.
    words[0] = static_cast<uint32_t>(contour + 1);
    // The buffers pass to the caller here and stay in use across the phase 1 calls until phase 2
    // frees them.
    HandOverEditShape(words, std::move(refs), buffer, references);
    *outline = RShape();
    outline->SetCubics(static_cast<TCubics*>(*buffer), kShapeBorrow);
    // The points are kept in the path's own coordinates; the mapping given with the look puts the
    // outline in its place on the page.
    const TSMatrix mapping = Mapping(contents, handle);
    SetCurveFeedbackLook(
        outline, &mapping,
        GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset)));
    return true;
}

// ---- point editing ----

int32_t CBezierDTool::MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                                  IFocus* focus, THandle* handle, uint32_t,
                                  const TSingleObjHitData& hit, TViewHitTest* test, uint8_t buttons,
                                  uint32_t time) {
    if (!contents || !selection || !focus || !handle) return 0;
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    const uint32_t mode = PointMode(test);
    const uint8_t mods = test ? test->modifiers : 0;
    std::vector<TPoint> points = PointsOfObject(contents, index);
    const auto n = static_cast<int32_t>(points.size());
    const bool closed = IsClosed(handle);
    const TSMatrix m = Mapping(contents, handle);
    const bool extend = MeansFirst(kModKeyPointClick, mods, kActionExtend);
    const TPoint press = test ? test->point : TPoint();
    auto selectAnchor = [&](int16_t p) {
        selection->AddHandleToSelection(index, p);
        // The closing anchor is two points of the record, and both must be selected, or dragging
        // it would pull the path's ends apart.
        if (closed && p == 1) selection->AddHandleToSelection(index, static_cast<int16_t>(n));
    };

    // The control point being dragged (record index), its anchor and the opposite one.
    int32_t dragged = -1, anchor = -1, opposite = -1;
    bool convertAnchor = false;
    if (hit.part == kHitPartControl) {
        const int32_t c = hit.number - 1;
        if (c < 0 || c >= n || c % 3 == 0) return 0;
        // Index 4 is the outgoing control point of anchor 3, and index 5 the incoming one of
        // anchor 6.
        anchor = c % 3 == 1 ? c - 1 : c + 1;
        if (mode == kPointModeDelete || MeansFirst(kModKeyPointDrag, mods, kDragRetract)) {
            AboutToChange(contents, selection);
            points[static_cast<size_t>(c)] = points[static_cast<size_t>(anchor)];
            PostCurvePoints(contents, index, points);
            return 1;
        }
        dragged = c;
        // The control point on the other side of the same anchor, found round the closing anchor
        // of a closed path too; -1 at the end of an open path, where there is nothing to keep in
        // line.
        opposite = c % 3 == 1 ? IncomingOf(points, anchor) : OutgoingOf(points, anchor);
        if (opposite == c) opposite = -1;
    } else if (hit.part == kHitPartEdge) {
        const int32_t s = hit.number;
        // Segments are numbered from 1, so segment 2 runs from index 3 to index 6.
        const int32_t k = 3 * (s - 1);
        if (s < 1 || k + 3 >= n) return 0;
        // The points with a new anchor (record index k + 3) where the segment was pressed;
        // the curve keeps its shape.
        auto withAnchorAtPress = [&] {
            // The press is used without snapping to the grid: the new anchor belongs on the curve
            // where it was pressed, not on a grid point beside it.
            const TPoint q = UnmapPoint(press, m);
            const TPoint* seg = &points[static_cast<size_t>(k)];
            const Fixed t = FindCubicParameter(&seg[0], &seg[1], &seg[2], &seg[3], &q);
            TPoint first[4], second[4];
            SplitCubic(seg, t, first, second);
            std::vector<TPoint> out(points.begin(), points.begin() + k);
            out.insert(out.end(), first, first + 4);
            // The second half starts with the point the first half ended on, so it is left out
            // here; the segment's four points become seven.
            out.insert(out.end(), second + 1, second + 4);
            out.insert(out.end(), points.begin() + k + 4, points.end());
            return out;
        };
        // Split on the segment: the new anchor put in and the path split there, one step.
        if (Asks(mode, mods, kPointModeSplit, kActionSplit)) {
            AboutToChange(contents, selection);
            const std::vector<TPoint> out = withAnchorAtPress();
            // Groups the two changes into one undo step. The points must go first, since number k
            // + 4 names the new anchor only once it is in the path.
            TUndoGroup step;
            PostCurvePoints(contents, index, out);
            PostSplitAt(contents, index, static_cast<int16_t>(k + 4));
            return 1;
        }
        if (Asks(mode, mods, kPointModeInsert, kActionInsert)) {
            AboutToChange(contents, selection);
            const std::vector<TPoint> out = withAnchorAtPress();
            PostCurvePoints(contents, index, out);
            // Every point after the new anchor has moved up by three, so the old handle numbers no
            // longer name the same points.
            selection->DeSelectAllHandles(0);
            selection->AddHandleToSelection(index, static_cast<int16_t>(k + 4));
            return 1;
        }
        const auto u = static_cast<int16_t>(k + 1);
        // The last segment of a closed path ends at the first anchor: with 7 points, segment 2
        // joins numbers 4 and 1, and selectAnchor then adds number 7 as well.
        const auto v = static_cast<int16_t>(closed && k + 4 == n ? 1 : k + 4);
        // When both ends are selected already the selection is left as it is, so pressing the
        // segment drags everything selected with it.
        if (!(selection->IsHandleInSelection(index, u) &&
              selection->IsHandleInSelection(index, v))) {
            if (!extend) selection->DeSelectAllHandles(0);
            selectAnchor(u);
            selectAnchor(v);
        }
    } else {
        const int16_t h = hit.part == kHitPartAnchor ? hit.number : 0;
        if (h < 1 || h > n) return 0;
        // Split at the anchor: not at an end of an open path.
        if (Asks(mode, mods, kPointModeSplit, kActionSplit)) {
            if (!closed && (h == 1 || h == n)) return 1;
            AboutToChange(contents, selection);
            PostSplitAt(contents, index, h);
            return 1;
        }
        if (Asks(mode, mods, kPointModeDelete, kActionDelete)) {
            AboutToChange(contents, selection);
            if (n < 4) return 1;
            const int32_t i = h - 1;
            // Three points go, which keeps the count at 3s + 1: an inner anchor with both its
            // control points, or an end anchor with the two control points of its segment.
            // Deleting number 4 of 10 removes indexes 2 to 4 and joins anchors 0 and 6 by one
            // segment.
            const int32_t from = i == 0 ? 0 : i == n - 1 ? n - 3 : i - 1;
            points.erase(points.begin() + from, points.begin() + from + 3);
            // The first anchor was also the last point. The anchor that is now first is repeated
            // at the end, or the path would come open.
            if (closed && i == 0 && !points.empty()) points.back() = points.front();
            PostCurvePoints(contents, index, points);
            // The numbers after the deleted anchor have shifted, so no old handle number may stay
            // selected.
            selection->DeSelectAllHandles(0);
            return 1;
        }
        if (mode == kPointModeFourth) {
            convertAnchor = true;
            anchor = h - 1;
        } else if (!selection->IsHandleInSelection(index, h)) {
            if (!extend) selection->DeSelectAllHandles(0);
            selectAnchor(h);
        } else if (extend) {
            // An extending press on a selected anchor takes it out of the selection and ends
            // there; going on would drag an anchor that was just let go.
            selection->RemoveHandleFromSelection(index, h);
            if (closed && h == 1)
                selection->RemoveHandleFromSelection(index, static_cast<int16_t>(n));
            return 1;
        }
    }

    // Snapped in the same way as the later positions, so the movement is a difference of two grid
    // places and a press off the grid adds no jump.
    const TPoint start = SnappedToGrid(drawView, press);
    const bool pointDrag = dragged >= 0 || convertAnchor;
    // A control point's drag, or under the convert command a drag out of an anchor.
    const bool toggles = MeansFirst(kModKeyPointDrag, mods, kDragToggleSmooth);
    bool coupled = false, symmetric = false;
    if (dragged >= 0 && opposite >= 0) {
        const TPoint& a = points[static_cast<size_t>(anchor)];
        const TPoint& o = points[static_cast<size_t>(opposite)];
        // A retracted opposite control point has no direction, so the anchor is no smooth one,
        // whatever Collinear would answer.
        const bool smooth = !(o == a) && Collinear(points[static_cast<size_t>(dragged)], o, a);
        // A smooth anchor couples unless the toggle meaning is given, and a corner couples only
        // when it is.
        coupled = smooth != toggles;
    }
    if (convertAnchor) {
        dragged = OutgoingOf(points, anchor);
        opposite = IncomingOf(points, anchor);
        // The last anchor of an open path has no outgoing control point, so the incoming one is
        // pulled out in its place.
        if (dragged < 0) std::swap(dragged, opposite);
        coupled = symmetric = opposite >= 0;
    }
    // Each position is worked out from these points, not from the last one shown, so rounding does
    // not add up and returning to the press restores the path.
    const std::vector<TPoint> original = points;
    auto editedPoints = [&](const TPoint& now) {
        std::vector<TPoint> out = original;
        if (dragged < 0) return out;
        const TPoint a = original[static_cast<size_t>(anchor)];
        TPoint d;
        if (convertAnchor) {
            // The drag starts on the anchor itself, so the control point goes right to the
            // pointer.
            d = UnmapPoint(now, m);
        } else if (MeansFirst(kModKeyPointDrag, mods, kDragKeepDirection) && !toggles) {
            const TPoint was = original[static_cast<size_t>(dragged)];
            const TPoint e = UnmapPoint(now, m);
            // With the anchor at the origin, a control point at (3, 0) and the pointer at (3, 4),
            // the result is (5, 0): the old direction with the pointer's distance.
            d = AtAngle(a, FxATan2(was.y - a.y, was.x - a.x), FxLen(e.x - a.x, e.y - a.y));
        } else {
            // The movement is added to the old place, so a control point pressed beside its centre
            // does not jump. Both positions are unmapped first, because the record's coordinates
            // may be scaled or turned against the page.
            d = Add(original[static_cast<size_t>(dragged)],
                    Sub(UnmapPoint(now, m), UnmapPoint(start, m)));
        }
        out[static_cast<size_t>(dragged)] = d;
        if (coupled && opposite >= 0) {
            const TPoint o = original[static_cast<size_t>(opposite)];
            if (symmetric || MeansFirst(kModKeyPointDrag, mods, kDragMirror)) {
                // With the anchor at the origin and d at (0, 6), an opposite control point of
                // length 2 goes to (0, -6) here and to (0, -2) in the other branch.
                out[static_cast<size_t>(opposite)] = Mirror(d, a);
            } else {
                const int32_t turn = FxATan2(d.y - a.y, d.x - a.x) + kHalfTurn;
                out[static_cast<size_t>(opposite)] = AtAngle(a, turn, FxLen(o.x - a.x, o.y - a.y));
            }
        }
        return out;
    };
    // An end anchor of an open path dragged onto another line's or curve's end may join them.
    const int16_t pressed = hit.part == kHitPartAnchor ? hit.number : 0;
    // Worked out after the selection was changed above, since the pressed end must itself be among
    // the points that move.
    const bool endDragged = !pointDrag && !closed && n > 1 && drawrec::Header(handle).tenant == 0 &&
                            (pressed == 1 || pressed == n) &&
                            selection->IsHandleInSelection(index, pressed);
    const TEndDragMagnets magnets(contents, drawView, endDragged);
    TCurveJoin join;
    bool joined = false;
    TPoint reach;
    if (drawView) drawView->GetHandleHitSize(&reach);
    const TCreationUnits units(view);
    uint8_t keys = mods;
    bool moved = false, cancelled = false;
    // The current place, starting at the press so that a gesture without movement counts as none.
    TPoint now = start;
    // The whole path while one of its points is dragged: the buffer of the single edit shape.
    std::vector<int32_t> single(2 + 2 * points.size());
    // The words are laid out as a cubic value: one contour, the point count, then two words for
    // each point. Seven points take 16 words.
    single[0] = 1;
    single[1] = n;
    auto showSingle = [&](const std::vector<TPoint>& out) {
        // The copy fits because dragging a control point never changes the number of points. The
        // feedback reads this buffer, so it is filled before each SetSingleEditShape.
        std::memcpy(&single[2], out.data(), out.size() * sizeof(TPoint));
    };
    showSingle(points);
    {
        TCurveDrag<XBezierDToolMouseEditorFeedback> drag(
            new XBezierDToolMouseEditorFeedback(focus, m), focus, view, buttons, press, time);
        TCurveEditEntries<XBezierDToolMouseEditorFeedback> entries(contents, selection,
                                                                   drag.feedback);
        if (pointDrag) {
            drag.feedback->SetSingleEditShape(reinterpret_cast<TCubics*>(single.data()),
                                              CurveLineWidth(contents, index));
        }
        TPoint previous = start;
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if ((change & 0xFFFF) == kTrackCancelled) {
                cancelled = true;
                break;
            }
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                // Called before the first movement only; a press that does no more than select
                // goes without it.
                if (!moved) AboutToChange(contents, selection);
                const TPoint pointer = drag.tracker->CurrentPoint();
                now = SnappedToGrid(drawView, pointer);
                // Measured from the press, not from the last position, so the axis is chosen for
                // the drag as a whole.
                if (MeansFirst(kModKeyPointDrag, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain))
                    ConstrainToAxis(&now, start);
                if (pointDrag) {
                    moved = true;
                    const std::vector<TPoint> out = editedPoints(now);
                    showSingle(out);
                    drag.feedback->SetSingleEditShape(reinterpret_cast<TCubics*>(single.data()),
                                                      CurveLineWidth(contents, index));
                    const TPoint from = out[static_cast<size_t>(dragged)];
                    // With an opposite control point the line shows both arms of the anchor,
                    // otherwise just the arm from the control point to the anchor.
                    const TPoint to = opposite >= 0 ? out[static_cast<size_t>(opposite)]
                                                    : out[static_cast<size_t>(anchor)];
                    drag.feedback->SetLine(from, to);
                    drag.feedback->ShowLine(true);
                    if (units.CanLabel())
                        ShowDragAngle(drag.feedback->Label(),
                                      MapPoint(out[static_cast<size_t>(anchor)], m),
                                      MapPoint(from, m), pointer);
                } else {
                    if (endDragged) {
                        // The dragged end within a handle's reach of another end goes onto it.
                        joined = TrackEndJoin(contents, index, view,
                                              MapPoint(points[static_cast<size_t>(pressed - 1)], m),
                                              start, reach, &now, &join, drag.feedback->Circle());
                    }
                    // The outlines are built at the first movement, when the selection made by
                    // this press is settled; a plain click builds none.
                    if (!moved) entries.Build();
                    moved = true;
                    // The outlines are moved in place, so they get the step from the last
                    // position. It comes after the join has had its say, because that may change
                    // `now`.
                    entries.MoveBy(previous, now);
                    // One position can be given only when one point moves; with several selected
                    // the label stays without coordinates.
                    if (drag.feedback->Count() == 1 && selection->CountHandleSelection() == 1)
                        ShowCurveCoordinates(drag.feedback->Label(), units, now, pointer);
                }
                // Remembers the place after snapping, constraint and join, which is where the
                // outlines now stand.
                previous = now;
                drag.hold.overlay->Refresh();
            }
            if (change & kTrackReleased) {
                // The keys held at the release, not those at the press, go on to the join below.
                keys = drag.tracker->CurrentModifiers();
                break;
            }
        }
    }
    if (cancelled || !moved) {
        if (convertAnchor) {
            // A click under the convert command makes the anchor a corner.
            AboutToChange(contents, selection);
            for (const int32_t c : {IncomingOf(points, anchor), OutgoingOf(points, anchor)})
                if (c >= 0) points[static_cast<size_t>(c)] = points[static_cast<size_t>(anchor)];
            // An anchor that is a corner already is left without a change, so clicking it adds no
            // step to undo.
            if (!(points == original)) PostCurvePoints(contents, index, points);
        }
        return 0;
    }
    // A drag brought back to its start changes nothing, so no change is posted.
    if (now == start) return 1;
    if (pointDrag) {
        // Worked out once more for the last position, by the same function that drew the feedback,
        // so what is stored is what was shown.
        std::vector<TPoint> out = editedPoints(now);
        SyncClosingAnchor(&out, closed, false);
        PostCurvePoints(contents, index, out);
        return 1;
    }
    // The selected points of every selected curve move as one undoable step, with the join when
    // the end was dropped on another end with the join meaning.
    PostPointsMoveAndJoin(this, selection, contents, index, Sub(now, start), joined, keys,
                          pressed == n, join);
    return 1;
}
