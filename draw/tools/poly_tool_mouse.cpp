// The polygon tool driven by the mouse: making a polygon one edge per click or drag, going on
// from its selected end, closing it on its other end, and editing its points (selecting,
// dragging, inserting on an edge, deleting). Every change goes through the drawing's property
// change of the point list, so that it is one undoable step.
#include "draw/tools/poly_tool.h"
#include "draw/tools/curve_drag.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "draw/drawings/coord_command.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/tools/curve_join.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/poly_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view.h"
#include "ui/views/view_overlay_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/modification_values.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The feedback's line: 50 % grey, and a pixel wide where the style has no width.
constexpr int16_t kPolyFeedbackColorKind = 10;
constexpr uint16_t kPolyFeedbackGrey = 0x8000;
// Cursors of point editing.
constexpr uint32_t kCursorPoint = 0x014F6047;
constexpr uint32_t kCursorJoin = 0x014F61C7;
// The release's meaning that joins a dragged end to the end it was dropped on.
constexpr uint32_t kActionJoin = 0x014F6927;
constexpr uint32_t kCursorEdge = 0x014F6147;
constexpr uint32_t kCursorSplit = 0x014F60E7;
constexpr uint32_t kCursorNoSplit = 0x014F6157;
constexpr uint32_t kCursorInsert = 0x014F6107;
constexpr uint32_t kCursorNoInsert = 0x014F6127;
constexpr uint32_t kCursorDelete = 0x014F6117;
constexpr uint32_t kCursorNoDelete = 0x014F6137;
constexpr uint32_t kCursorFourth = 0x014F61A7;
// The editor's click table and its actions.
constexpr uint32_t kModKeyEditorClick = 0x014F6884;
constexpr uint32_t kActionSplit = 0x014F6937;
constexpr uint32_t kActionDelete = 0x014F68A7;
constexpr uint32_t kActionInsert = 0x014F6897;
constexpr uint32_t kActionExtend = 0x014F6817;
// The answer bits a point or edge hit adds.
constexpr uint8_t kHitAnswerEditing = 0x12;
// Answers of MouseCreate: a polygon made or grown; finished.
constexpr int32_t kCreateMade = 1;
constexpr int32_t kCreateFinished = 0x10;

// The point mode the hit test asks for (a curve-edit command), else 0.
uint32_t PointMode(const TViewHitTest* test) {
    return test && test->tool ? test->tool->identity : 0;
}

// What the click asks for: the point mode, else the editor click table's one action.
bool Asks(uint32_t mode, uint8_t modifiers, uint32_t pointMode, uint32_t action) {
    return mode == pointMode || (mode == 0 && MeansFirst(kModKeyEditorClick, modifiers, action));
}

using TPolyDrag = TCurveDrag;

std::vector<TPoint> PointsOfObject(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    std::vector<TPoint> points;
    const int32_t n = CPolyDTool::PointCount(&record.handle);
    for (int32_t i = 1; i <= n; ++i)
        points.push_back(CPolyDTool::PointAt(&record.handle, i));
    return points;
}

Fixed LineWidthOf(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
    return CDrawTool::GetLineWidth(
        contents, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset));
}

// The selected points (1-based) of the object, with the first point of a closed polygon standing
// for its last as well.
std::vector<int16_t> SelectedPoints(CDrawSelection* selection, int32_t index) {
    std::vector<int16_t> out;
    if (CList32* handles = selection->GetSelectedHandles(index)) {
        for (int32_t k = 1; k <= handles->Count(); ++k)
            out.push_back(static_cast<int16_t>(handles->At(k)));
        handles->Release();
    }
    return out;
}

} // namespace

// The coordinate label of a point: its x and y in the document's units.
void ShowCurveCoordinates(TTextFeedback& label, const TCreationUnits& units, const TPoint& p,
                          const TPoint& at) {
    if (!units.CanLabel()) return;
    CStr text((units.Length(kMeasureHorizontalSize, p.x) + kLabelSeparator +
               units.Length(kMeasureVerticalSize, p.y))
                  .c_str());
    label.SetTextAndPosition(&text, &at);
}

// Replaces the object's points through the drawing's property change (one undo step); throws
// what the drawing refused.
void ChangeCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points) {
    TValueList list;
    PointListValue(points, &list);
    TValue* code = contents->MakePartCode(index, false);
    TToken target(contents, kPropPointList, code);
    code->Release();
    const int32_t status = contents->SetObjectData(&target, &list);
    if (status < 0) ThrowError(status);
}

void PostCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points) {
    TValueList list;
    PointListValue(points, &list);
    CDrawTool::SendObjectData(contents, index, kPropPointList, list, false);
}

void PostSplitAt(CDrawContents* contents, int32_t index, int16_t point) {
    constexpr uint32_t kMsgSplitObject = 0x014E6874;
    // The part code keeps a use of the point's reference of its own.
    const int32_t reference = contents->CreateObjectDataRef(index, point);
    if (reference == 0) ThrowError(kStatusBadParameter);
    TValue* code = contents->MakePartCode(reference, true);
    contents->RemoveObjectDataRef(index, point);
    TToken target(contents, code);
    code->Release();
    TempRef<TMessage> split(new TMessage(kMsgSplitObject, nullptr));
    split->AddElement(kElemDirectObject, &target, true);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    dispatcher->PostMessage(split.Get(), contents, nullptr, kPostRecord);
}

// Makes the curve of the points at the top of the drawing; with a selection it is selected
// in curve-create mode with the handle given.
int32_t CreateCurveInSelection(CDrawContents* contents, CDrawSelection* selection,
                               uint32_t classTag, const TValueList& points,
                               const TValue* parameters, int16_t handle) {
    constexpr int32_t kMade = 1, kFinished = 0x10;
    TValue* whole = contents->MakePartCode(0, 0, kPointBeforeFirst);
    TToken place(contents, whole);
    whole->Release();
    TValue result;
    const int32_t status = contents->CreateElement(nullptr, classTag, &place, &points, parameters,
                                                   selection ? &result : nullptr);
    if (status < 0) ThrowError(status);
    if (!selection) return kMade | kFinished;
    int32_t made = 0;
    if (result.Type() == kTypeToken) {
        int16_t part = 0;
        uint16_t sub = 0;
        contents->ResolvePartCode(static_cast<const TToken*>(&result)->PartCode(), &made, &part,
                                  &sub);
    }
    if (made < 1) return kMade | kFinished;
    selection->SetCurveEditMode(true, 0);
    selection->SetCurveCreateMode(true);
    selection->AddToSelection(made);
    selection->AddHandleToSelection(made, handle);
    return kMade;
}

// ---- the feedback ----

XPolyDToolMouseFeedback::XPolyDToolMouseFeedback(IFocus* focus) : focus(focus) {
    if (focus) focus->AddRef();
}

XPolyDToolMouseFeedback::~XPolyDToolMouseFeedback() {
    if (focus) focus->Release();
}

IVLUnknown* XPolyDToolMouseFeedback::AcquireInterface(const TGUID& iid) {
    if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
    AddRef();
    return this;
}

int32_t XPolyDToolMouseFeedback::Release() {
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

void XPolyDToolMouseFeedback::DrawOverlay(IFocus* on) {
    if (!on) return;
    for (const RShape& s : outlines)
        on->DrawShape(s);
    if (circleShown) on->DrawShape(circle);
    label.Draw(on);
}

void XPolyDToolMouseFeedback::ShowJoinCircle(const TPoint& at) {
    constexpr Fixed kJoinCircleRadius = 0x30000;
    TRect r(at.x - kJoinCircleRadius, at.y - kJoinCircleRadius, at.x + kJoinCircleRadius,
            at.y + kJoinCircleRadius);
    circle.SetOval(&r, kShapeCopy);
    circle.SetFill(kFillClosedFrame);
    circle.SetInk(RInk(TDirectColor(kPolyFeedbackColorKind, kPolyFeedbackGrey, 0, 0, 0)).Record());
    circleShown = true;
}

IFocus* XPolyDToolMouseFeedback::AcquireOverlayFocus() {
    if (focus) focus->AddRef();
    return focus;
}

void XPolyDToolMouseFeedback::SetOutline(size_t k, const std::vector<TPoint>& points,
                                         const TSMatrix& mapping, Fixed width, bool closed) {
    SetOutlineShape(k, PointsShape(points), mapping, width, closed);
}

void XPolyDToolMouseFeedback::SetOutlineShape(size_t k, RShape shape, const TSMatrix& mapping,
                                              Fixed width, bool closed) {
    if (outlines.size() <= k) outlines.resize(k + 1);
    shape.SetFill(closed ? kFillClosedFrame : kFillOpenFrame);
    shape.SetInk(RInk(TDirectColor(kPolyFeedbackColorKind, kPolyFeedbackGrey, 0, 0, 0)).Record());
    if (width != kNoLineWidth && width != 0) {
        RStyle style = shape.GetStyle();
        style.SetLineWidth(width);
        shape.SetStyle(style.Record());
    }
    if (mapping.complexity != kMatrixIdentity) {
        RTransform t;
        t.Init();
        TMatrix full;
        static_cast<TSMatrix&>(full) = mapping;
        t.SetMapping(full);
        shape.SetTransform(t.Record());
    }
    outlines[k] = shape;
}

// ---- cursors ----

void CPolyDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                           THandle* handle, bool editing) {
    CCurveDTool::HitCursor(hit, test, contents, handle, editing);
    hit->hilite = 1;
    if (hit->cursorTag != 0 && hit->cursorTag != kCursorBody) return;
    if (drawrec::Header(handle).tenant == 0) hit->cursorTag = kCursorBody;
    const uint32_t mode = PointMode(test);
    const uint8_t mods = test ? test->modifiers : 0;
    const bool smoothed = (drawrec::Flags(handle) & kDrawObjSmoothed) != 0;
    const int32_t n = PointCount(handle);
    auto choose = [&](uint32_t split, uint32_t del, uint32_t insert) {
        if (Asks(mode, mods, kPointModeSplit, kActionSplit))
            hit->cursorTag = split;
        else if (Asks(mode, mods, kPointModeDelete, kActionDelete))
            hit->cursorTag = del;
        else if (Asks(mode, mods, kPointModeInsert, kActionInsert))
            hit->cursorTag = insert;
        else if (mode == kPointModeFourth)
            hit->cursorTag = kCursorFourth;
    };
    if (hit->part == kHitPartPoint) {
        hit->cursorTag = kCursorPoint;
        hit->answer |= kHitAnswerEditing;
        const bool end = !IsClosed(handle) && (hit->number == 1 || hit->number == n);
        choose(end ? kCursorNoSplit : kCursorSplit, kCursorDelete, kCursorNoInsert);
    } else if (hit->part == kHitPartEdge && editing) {
        hit->cursorTag = kCursorEdge;
        hit->answer |= kHitAnswerEditing;
        choose(smoothed ? kCursorNoSplit : kCursorSplit, kCursorNoDelete,
               smoothed ? kCursorNoInsert : kCursorInsert);
    } else if (editing) {
        choose(kCursorNoSplit, kCursorNoDelete, kCursorNoInsert);
    }
}

// ---- creation ----

int32_t CPolyDTool::MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                uint8_t buttons, const TPoint& point, uint32_t time, bool,
                                const TValue* parameters) {
    if (!contents || !focus) ThrowError(kStatusMissing);
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    auto* drawView = dynamic_cast<CDrawView*>(view);

    // Going on from the selected end of the polygon being made.
    int32_t object = 0;
    int16_t end = 0;
    std::vector<TPoint> points;
    TSMatrix mapping;
    if (selection && selection->CountSelection() == 1 && selection->EditsHandles()) {
        const int32_t index = selection->Selected().front();
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        const std::vector<int16_t> handles = SelectedPoints(selection, index);
        TDrawObjHeader head{};
        contents->ObjectHead(index, &head);
        CMivoDocument* document = contents->MivoDocument();
        const bool locked =
            (head.flags & kDrawObjMasterObject) && document && document->MasterLock() != 0;
        if (tool && tool->IsA(kCPolyDToolClassTag) && !locked && handles.size() == 1) {
            points = PointsOfObject(contents, index);
            const auto n = static_cast<int16_t>(points.size());
            const bool closed = n > 1 && points.front() == points.back();
            if (!closed && (handles[0] == n || handles[0] == 1)) {
                object = index;
                end = handles[0];
                THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
                mapping = Mapping(contents, &record.handle);
            }
        }
    }
    const bool continuing = object != 0;
    TCoordDragHold coordHold;
    if (selection) {
        coordHold.command = selection->CoordCommand();
        if (coordHold.command) coordHold.command->SetCoordState(kCoordCreating);
        selection->DeSelect(0);
    }
    view->LookupCursor(kCursorCreate);
    const TPoint start = SnappedToGrid(drawView, point);
    TPoint anchor = start;
    TPoint target;
    if (continuing) {
        anchor = MapPoint(points[static_cast<size_t>(end - 1)], mapping);
        target = MapPoint(end == 1 ? points.back() : points.front(), mapping);
        if (drawView) {
            drawView->ResetMagneticPoints();
            MakePointsMagnetic(end == 1 ? 1 : 0, drawView, contents, object);
        }
    }
    const TCreationUnits units(view);
    const Fixed width = continuing ? LineWidthOf(contents, object)
                                   : GetLineWidth(contents, contents->DefaultLine(true));
    TPoint current = start;
    bool released = false;
    {
        TPolyDrag drag(focus, view, buttons, point, time);
        drag.feedback->SetOutline(0, {anchor, current}, TSMatrix(), width);
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                const TPoint pointer = drag.tracker->CurrentPoint();
                current = SnappedToGrid(drawView, pointer);
                if (MeansFirst(kModKeyCreate, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain))
                    RestrictLine(anchor, current);
                drag.feedback->SetOutline(0, {anchor, current}, TSMatrix(), width);
                ShowCurveCoordinates(drag.feedback->Label(), units, current, pointer);
                drag.hold.overlay->Refresh();
            }
            if (change & kTrackReleased) {
                released = true;
                break;
            }
            if (change & kTrackCancelled) break; // ends the drag as a release does
        }
        if (!released) {
            current = SnappedToGrid(drawView, drag.tracker->CurrentPoint());
            released = true;
        }
    }
    if (drawView) drawView->ResetMagneticPoints();

    if (continuing) {
        if (current == anchor) {
            // A click on the end itself (the second click of a double click): finished.
            selection->AddToSelection(object);
            return kCreateFinished;
        }
        TPoint hitSize(kFixedOne * 3, kFixedOne * 3);
        if (drawView) drawView->GetHandleHitSize(&hitSize);
        int32_t answer = kCreateMade;
        if (std::abs(current.x - target.x) <= hitSize.x &&
            std::abs(current.y - target.y) <= hitSize.y) {
            current = target; // closes the polygon
            answer |= kCreateFinished;
        }
        const TPoint stored = UnmapPoint(current, mapping);
        if (end == 1)
            points.insert(points.begin(), stored);
        else
            points.push_back(stored);
        ChangeCurvePoints(contents, object, points);
        selection->AddToSelection(object);
        if (!(answer & kCreateFinished)) {
            selection->SetCurveEditMode(true, 0);
            selection->AddHandleToSelection(object, end == 1 ? int16_t{1}
                                                             : static_cast<int16_t>(points.size()));
        }
        return answer;
    }

    // A new polygon: its first point, and the second when the mouse moved.
    TValueList data;
    PointListValue(
        current == start ? std::vector<TPoint>{start} : std::vector<TPoint>{start, current}, &data);
    return CreateCurveInSelection(contents, selection, kCPolyDToolClassTag, data, parameters,
                                  current == start ? int16_t{1} : int16_t{2});
}

// ---- point editing ----

int32_t CPolyDTool::MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                                IFocus* focus, THandle* handle, uint32_t,
                                const TSingleObjHitData& hit, TViewHitTest* test, uint8_t buttons,
                                uint32_t time) {
    if (!contents || !selection || !focus || !handle) return 0;
    CView* view = focus->GetView();
    if (!view) ThrowError(kStatusMissing);
    auto* drawView = dynamic_cast<CDrawView*>(view);
    const uint32_t mode = PointMode(test);
    const uint8_t mods = test ? test->modifiers : 0;
    const bool smoothed = (drawrec::Flags(handle) & kDrawObjSmoothed) != 0;
    std::vector<TPoint> points = PointsOfObject(contents, index);
    const auto n = static_cast<int16_t>(points.size());
    const bool closed = IsClosed(handle);
    const TSMatrix m = Mapping(contents, handle);
    const bool extend = MeansFirst(kModKeyEditorClick, mods, kActionExtend);
    auto selectPoint = [&](int16_t p) {
        selection->AddHandleToSelection(index, p);
        if (closed && p == 1) selection->AddHandleToSelection(index, n);
    };

    if (hit.part == kHitPartEdge) {
        const int16_t e = hit.number;
        if (e < 1 || e >= n) return 0;
        if (!smoothed && Asks(mode, mods, kPointModeInsert, kActionInsert)) {
            AboutToChange(contents, selection);
            const TPoint where = UnmapPoint(test ? test->point : TPoint(), m);
            const TPoint added =
                NearestPointOnSegment(where, points[static_cast<size_t>(e - 1)],
                                      points[static_cast<size_t>(e)], nullptr, false);
            points.insert(points.begin() + e, added);
            PostCurvePoints(contents, index, points);
            selection->DeSelectAllHandles(0);
            selection->AddHandleToSelection(index, static_cast<int16_t>(e + 1));
            return 1;
        }
        const int16_t f = closed && e + 1 == n ? int16_t{1} : static_cast<int16_t>(e + 1);
        if (!(selection->IsHandleInSelection(index, e) &&
              selection->IsHandleInSelection(index, f))) {
            if (!extend) selection->DeSelectAllHandles(0);
            selectPoint(e);
            selectPoint(f);
        }
    } else {
        const int16_t p = hit.number;
        if (p < 1 || p > n) return 0;
        // Split at the point: not at an end of an open polygon, nor of a smoothed one.
        if (!smoothed && Asks(mode, mods, kPointModeSplit, kActionSplit)) {
            if (!closed && (p == 1 || p == n)) return 1;
            AboutToChange(contents, selection);
            PostSplitAt(contents, index, p);
            return 1;
        }
        if (Asks(mode, mods, kPointModeDelete, kActionDelete)) {
            AboutToChange(contents, selection);
            if (n <= 1) return 1;
            points.erase(points.begin() + (p - 1));
            if (closed && p == 1 && !points.empty()) points.back() = points.front();
            PostCurvePoints(contents, index, points);
            selection->DeSelectAllHandles(0);
            return 1;
        }
        if (!selection->IsHandleInSelection(index, p)) {
            if (!extend) selection->DeSelectAllHandles(0);
            selectPoint(p);
        } else if (extend) {
            selection->RemoveHandleFromSelection(index, p);
            if (closed && p == 1) selection->RemoveHandleFromSelection(index, n);
            return 1;
        }
    }

    // Dragging the selected points of every selected polygon together.
    const TPoint start = SnappedToGrid(drawView, test ? test->point : TPoint());
    TPoint offset;
    if (hit.part == kHitPartPoint)
        offset = TPoint(start.x - MapPoint(points[static_cast<size_t>(hit.number - 1)], m).x,
                        start.y - MapPoint(points[static_cast<size_t>(hit.number - 1)], m).y);
    struct TMoving {
        int32_t index;
        std::vector<TPoint> points;
        std::vector<int16_t> selected;
        TSMatrix mapping;
        Fixed width;
    };
    std::vector<TMoving> moving;
    for (const int32_t o : selection->Selected()) {
        CDrawTool* tool = contents->GetPrimitiveToolClass(o);
        if (!tool || !tool->IsA(kCPolyDToolClassTag)) continue;
        std::vector<int16_t> sel = SelectedPoints(selection, o);
        if (sel.empty()) continue;
        THeldDrawRecord record(contents, o, false, kPolyPointsOffset);
        moving.push_back({o, PointsOfObject(contents, o), sel, Mapping(contents, &record.handle),
                          LineWidthOf(contents, o)});
    }
    if (moving.empty()) return 1;
    // An end of an open polygon dragged onto another line's or curve's end may join them.
    const bool endDragged =
        hit.part == kHitPartPoint && !closed && n > 1 && drawrec::Header(handle).tenant == 0 &&
        (hit.number == 1 || hit.number == n) && selection->IsHandleInSelection(index, hit.number);
    struct TMagnets {
        CDrawView* view;
        ~TMagnets() {
            if (view) view->ResetMagneticPoints();
        }
    } magnets{endDragged ? drawView : nullptr};
    if (endDragged && drawView) contents->MakePointsMagnetic(2, drawView);
    TCurveJoin join;
    bool joined = false;
    TPoint reach;
    if (drawView) drawView->GetHandleHitSize(&reach);
    const TCreationUnits units(view);
    auto movedPoints = [&](const TMoving& o, const TPoint& delta) {
        std::vector<TPoint> out = o.points;
        const int32_t count = static_cast<int32_t>(out.size());
        const bool isClosed = count > 1 && out.front() == out.back();
        for (int16_t s : o.selected) {
            if (s < 1 || s > count) continue;
            TPoint& p = out[static_cast<size_t>(s - 1)];
            p = UnmapPoint(
                TPoint(MapPoint(p, o.mapping).x + delta.x, MapPoint(p, o.mapping).y + delta.y),
                o.mapping);
        }
        if (isClosed) out.back() = out.front();
        return out;
    };
    bool moved = false, cancelled = false;
    TPoint delta;
    uint8_t keys = mods;
    {
        TPolyDrag drag(focus, view, buttons, test ? test->point : TPoint(), time);
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if (change == kTrackCancelled) {
                cancelled = true;
                break;
            }
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                if (!moved) AboutToChange(contents, selection);
                moved = true;
                const TPoint pointer = drag.tracker->CurrentPoint();
                TPoint now = SnappedToGrid(drawView, pointer);
                if (MeansFirst(kModKeyCreate, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain)) {
                    if (std::abs(now.y - start.y) < std::abs(now.x - start.x))
                        now.y = start.y;
                    else
                        now.x = start.x;
                }
                delta = TPoint(now.x - start.x, now.y - start.y);
                if (endDragged) {
                    // The dragged end within a handle's reach of another end goes onto it.
                    const TPoint from = MapPoint(points[static_cast<size_t>(hit.number - 1)], m);
                    const TPoint dragged(from.x + delta.x, from.y + delta.y);
                    joined = FindCurveJoin(contents, index, dragged, reach, &join);
                    if (joined) {
                        delta = TPoint(join.where.x - from.x, join.where.y - from.y);
                        drag.feedback->ShowJoinCircle(join.where);
                    } else {
                        drag.feedback->HideJoinCircle();
                    }
                    view->LookupCursor(joined ? kCursorJoin : kCursorPoint);
                }
                for (size_t k = 0; k < moving.size(); ++k)
                    drag.feedback->SetOutline(k, movedPoints(moving[k], delta), moving[k].mapping,
                                              moving[k].width);
                if (moving.size() == 1 && moving[0].selected.size() == 1)
                    ShowCurveCoordinates(drag.feedback->Label(), units,
                                         TPoint(now.x - offset.x, now.y - offset.y), pointer);
                drag.hold.overlay->Refresh();
            }
            if (change & kTrackReleased) {
                keys = drag.tracker->CurrentModifiers();
                break;
            }
            if (change & kTrackCancelled) {
                cancelled = true;
                break;
            }
        }
    }
    if (cancelled) return 0;
    if (!moved || (delta.x == 0 && delta.y == 0)) return 1;
    // The points of every polygon move as one undoable step, with the join when the end was
    // dropped on another end with the join meaning.
    TUndoGroup step;
    for (const TMoving& o : moving)
        PostCurvePoints(contents, o.index, movedPoints(o, delta));
    const std::vector<uint32_t> released = ModificationValues(kModKeyGrow, keys, 0);
    if (joined && std::find(released.begin(), released.end(), kActionJoin) != released.end()) {
        TempRef<TMessage> joining(MakeJoinMessage(this, contents, index, hit.number == n, join));
        if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
            dispatcher->PostMessage(joining.Get(), contents, nullptr, kPostRecord);
    }
    return 1;
}
