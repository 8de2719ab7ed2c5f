// The overlay and the mouse tracker of one drag of the curve tools (making a polygon or a
// path, dragging their points), both gone when the drag ends however it ends.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/mouse_feedback.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/curve_feedbacks.h"
#include "draw/tools/poly_tool.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_overlay_interfaces.h"

#include <vector>

class CDrawContents;
class CDrawSelection;
class CDrawView;
class CObject;
class CView;
class TValueList;
struct TCurveJoin;
struct TViewHitTest;

// Cursors of point editing: on a point; splitting, inserting or deleting there, or not.
constexpr uint32_t kCursorPoint = 0x014F6047;
constexpr uint32_t kCursorSplit = 0x014F60E7;
constexpr uint32_t kCursorNoSplit = 0x014F6157;
constexpr uint32_t kCursorInsert = 0x014F6107;
constexpr uint32_t kCursorNoInsert = 0x014F6127;
constexpr uint32_t kCursorDelete = 0x014F6117;
constexpr uint32_t kCursorNoDelete = 0x014F6137;
// The click table of point editing and its actions.
constexpr uint32_t kModKeyPointClick = 0x014F6884;
constexpr uint32_t kActionSplit = 0x014F6937;
constexpr uint32_t kActionDelete = 0x014F68A7;
constexpr uint32_t kActionInsert = 0x014F6897;
constexpr uint32_t kActionExtend = 0x014F6817;
// Answers of a curve tool's MouseCreate: a curve made or grown; finished.
constexpr int32_t kCreateMade = 1;
constexpr int32_t kCreateFinished = 0x10;

// The point mode the hit test asks for (a curve-edit command), else 0.
uint32_t PointMode(const TViewHitTest* test);
// What a click asks for: the point mode, else the point-click table's one action.
bool Asks(uint32_t mode, uint8_t modifiers, uint32_t pointMode, uint32_t action);

// The overlay registered for one drag, gone when the drag ends however it ends. The drag takes
// the caller's reference on the feedback.
template <class TFeedback>
struct TCurveDrag {
    TCurveDrag(TFeedback* made, IFocus* focus, CView* view, uint8_t buttons, const TPoint& point,
               uint32_t time)
        : feedback(made) {
        try {
            service.Attach(AcquireViewOverlayService());
            hold.overlay = static_cast<Sorvex::IViewOverlay*>(
                service->CreateOverlay(focus, feedback, 0, false, Sorvex::IID_IViewOverlay));
            if (!hold.overlay) ThrowError(kStatusMissing);
            tracker.Attach(new CMouseTracker(view, buttons, point, time, 0, 0, nullptr));
        } catch (...) {
            feedback->Release();
            throw;
        }
    }
    ~TCurveDrag() { feedback->Release(); }
    TCurveDrag(const TCurveDrag&) = delete;
    TCurveDrag& operator=(const TCurveDrag&) = delete;

    TFeedback* feedback; // counted
    TempRef<Sorvex::IViewOverlayService> service;
    TOverlayHold hold;
    TempRef<CMouseTracker> tracker;
};

// The objects of the selection, by index.
std::vector<int32_t> SelectedObjects(CDrawSelection* selection);
// The selected handles (point numbers, from 1) of the object.
std::vector<int16_t> SelectedHandles(CDrawSelection* selection, int32_t index);

// The stored points of the curve object whose record keeps its contour from `contoursOffset`.
std::vector<TPoint> CurvePointsOfObject(CDrawContents* contents, int32_t index,
                                        uint32_t contoursOffset);
// The width of the curve object's line.
Fixed CurveLineWidth(CDrawContents* contents, int32_t index);
// The curve being made that a new press may go on with: the selection's one object while its
// points are edited, when it is of the tool class, not a master object under the master lock,
// with exactly one point selected (*handle); 0 otherwise. *points are its stored points (the
// contour its record keeps from `contoursOffset`).
int32_t CurveToGoOn(CDrawContents* contents, CDrawSelection* selection, uint32_t classTag,
                    uint32_t contoursOffset, int16_t* handle, std::vector<TPoint>* points);
struct TCoordDragHold;
// A press of a curve tool begins to make: the coordinate command shows creation until the drag
// ends (held by `hold`), the selection is emptied and the view shows the making cursor.
void BeginCurveCreation(CDrawSelection* selection, CView* view, TCoordDragHold* hold);

// While an end of a curve is dragged (`endDragged`), the other objects' ends are the view's
// magnetic points, until the drag ends however it ends.
class TEndDragMagnets {
public:
    TEndDragMagnets(CDrawContents* contents, CDrawView* view, bool endDragged);
    ~TEndDragMagnets();
    TEndDragMagnets(const TEndDragMagnets&) = delete;
    TEndDragMagnets& operator=(const TEndDragMagnets&) = delete;

private:
    CDrawView* view;
};

// Hands the words of an edit outline and its point references (the end marker added here) to
// the caller as new blocks (*buffer, *references, freed with Free); throws when memory runs out,
// nothing left allocated.
void HandOverEditShape(const std::vector<uint32_t>& words, std::vector<TPointRef> refs,
                       void** buffer, TPointRef** references);
// The pointer's move from `from` to `to` in the object's own coordinates (through the inverse of
// its mapping when it has a transformation).
TPoint ObjectOffset(CDrawContents* contents, int32_t index, const TPoint& from, const TPoint& to);

// The outlines of the selected points of every selected curve for one drag of points: each
// object's tool builds its own (HandleCurveEditShape), moves it in its own coordinates and
// frees it when the drag ends, however it ends.
template <class TFeedback>
class TCurveEditEntries {
public:
    TCurveEditEntries(CDrawContents* contents, CDrawSelection* selection, TFeedback* feedback)
        : contents(contents), selection(selection), feedback(feedback) {}
    ~TCurveEditEntries() {
        for (int32_t k = 0; k < feedback->Count(); ++k)
            Phase(k, nullptr, 2);
    }
    TCurveEditEntries(const TCurveEditEntries&) = delete;
    TCurveEditEntries& operator=(const TCurveEditEntries&) = delete;
    // Phase 0 for every selected object.
    void Build() {
        for (const int32_t index : SelectedObjects(selection)) {
            CDrawTool* tool = contents->GetPrimitiveToolClass(index);
            if (!tool) continue;
            THeldDrawRecord record(contents, index, false);
            void* buffer = nullptr;
            TPointRef* references = nullptr;
            RShape outline;
            if (tool->HandleCurveEditShape(contents, index, &record.handle, nullptr, &references,
                                           selection, &outline, &buffer, 0))
                feedback->AddEntry(buffer, references, outline, index);
        }
    }
    // Phase 1: the pointer went from `from` to `to` in page coordinates; each object moves its
    // points by the same distance in its own coordinates.
    void MoveBy(const TPoint& from, const TPoint& to) {
        for (int32_t k = 0; k < feedback->Count(); ++k) {
            TPoint offset = ObjectOffset(contents, feedback->ObjectIndex(k), from, to);
            Phase(k, &offset, 1);
        }
    }

private:
    void Phase(int32_t k, TPoint* offset, int32_t phase) {
        const int32_t index = feedback->ObjectIndex(k);
        CDrawTool* tool = contents->GetPrimitiveToolClass(index);
        if (!tool) return;
        THeldDrawRecord record(contents, index, false);
        tool->HandleCurveEditShape(contents, index, &record.handle, offset,
                                   &feedback->References(k), selection, &feedback->Outline(k),
                                   &feedback->Buffer(k), phase);
    }
    CDrawContents* contents;
    CDrawSelection* selection;
    TFeedback* feedback;
};

// Posts the change of the selection's selected points by the offset (recorded): the selection
// moves every selected point of every selected object, one undoable step.
void PostSelectedPointsMove(CDrawSelection* selection, const TPoint& offset);
// Posts that move as one undoable step, with the join of the curve's dragged end (its last point:
// `ownEnd`) when it was dropped on another end (`joined`) and the keys released mean joining.
void PostPointsMoveAndJoin(CObject* sender, CDrawSelection* selection, CDrawContents* contents,
                           int32_t index, const TPoint& offset, bool joined, uint8_t keys,
                           bool ownEnd, const TCurveJoin& join);
// Keeps a constrained drag on the axis along which it has gone furthest from `start`.
void ConstrainToAxis(TPoint* now, const TPoint& start);
// One step of dragging a curve's end, which lay at `from` (view coordinates) when the drag began
// at `start`: within `reach` of another curve's end the pointer's point `now` goes onto it, the
// circle shows it, and the cursor tells whether it joins. Answers whether the end meets one.
bool TrackEndJoin(CDrawContents* contents, int32_t index, CView* view, const TPoint& from,
                  const TPoint& start, const TPoint& reach, TPoint* now, TCurveJoin* join,
                  TJoinCircle& circle);

// The coordinate label of a point: its x and y in the document's units, at `at`.
void ShowCurveCoordinates(TTextFeedback& label, const TCreationUnits& units, const TPoint& p,
                          const TPoint& at);
// Replaces the object's points through the drawing's change of the point-list property (one
// undoable step); throws what the drawing refused.
void ChangeCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points);
// Posts the object's new points to the drawing (recorded), so that the change runs as an
// undoable step of its own (or of the undo group open around the posting).
void PostCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points);
// Posts the drawing's split of the curve at its point (1-based; recorded), named by a
// reference to the point.
void PostSplitAt(CDrawContents* contents, int32_t index, int16_t point);
// Makes a curve of the tool class from the points at the top of the drawing (an error is
// thrown); with a selection the new curve is selected in curve-create mode with the handle
// given. Answers the creation's result bits: 1 made, 16 finished.
int32_t CreateCurveInSelection(CDrawContents* contents, CDrawSelection* selection,
                               uint32_t classTag, const TValueList& points,
                               const TValue* parameters, int16_t handle);
