// The polygon tool driven by the mouse: making a polygon one edge per click or drag, going on
// from its selected end, closing it on its other end, and editing its points (selecting,
// dragging, inserting on an edge, deleting). Every change goes through the drawing's property
// change of the point list, so that it is one undoable step.
#include "draw/tools/poly_tool.h"
#include "draw/tools/curve_drag.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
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
#include "runtime/application/selections/selection.h"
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
#include <utility>
#include <vector>

namespace {

// The polygon's own cursors of point editing, and the cursor of an end that joins another.
constexpr uint32_t kCursorJoin = 0x014F61C7;
constexpr uint32_t kCursorEdge = 0x014F6147;
constexpr uint32_t kCursorFourth = 0x014F61A7;
// The release's meaning that joins a dragged end to the end it was dropped on.
constexpr uint32_t kActionJoin = 0x014F6927;
// The answer bits a point or edge hit adds.
constexpr uint8_t kHitAnswerEditing = 0x12;

// Hands back a copy of the points as they are stored, before the object's mapping. The mouse code
// edits that copy freely, and nothing reaches the record until the points are posted.
std::vector<TPoint> PointsOfObject(CDrawContents* contents, int32_t index) {
    return CurvePointsOfObject(contents, index, kPolyContoursOffset);
}

} // namespace

// The coordinate label of a point: its x and y in the document's units.
void ShowCurveCoordinates(TTextFeedback& label, const TCreationUnits& units, const TPoint& p,
                          const TPoint& at) {
    // `p` is the place the text reports and `at` is where the label sits. Callers pass the snapped
    // point for the first and the raw pointer for the second, so the label follows the mouse while
    // its numbers follow the grid.
    if (!units.CanLabel()) return;
    CStr text((units.Length(kMeasureHorizontalSize, p.x) + kLabelSeparator +
               units.Length(kMeasureVerticalSize, p.y))
                  .c_str());
    label.SetTextAndPosition(&text, &at);
}

// Replaces the object's points through the drawing's property change (one undo step); throws
// what the drawing refused.
void ChangeCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points) {
    // Hands the new list straight to the drawing and checks its status. MouseCreate relies on
    // this: right afterwards it selects a handle by the number the new point has in the changed
    // list.
    TValueList list;
    PointListValue(points, &list);
    TValue* code = contents->MakePartCode(index, false);
    TToken target(contents, kPropPointList, code);
    // This use of the part code can go only after the token has been built from it.
    code->Release();
    const int32_t status = contents->SetObjectData(&target, &list);
    if (status < 0) ThrowError(status);
}

// Takes the same list of points as ChangeCurvePoints but sends it as a message through
// SendObjectData. It has no status to look at, so a caller learns nothing here about a refusal.
void PostCurvePoints(CDrawContents* contents, int32_t index, const std::vector<TPoint>& points) {
    TValueList list;
    PointListValue(points, &list);
    CDrawTool::SendObjectData(contents, index, kPropPointList, list, false);
}

// Splits the object at a point, numbered from 1. The point is named by a temporary reference,
// which is turned into a part code and then into the direct object of a recorded split message.
void PostSplitAt(CDrawContents* contents, int32_t index, int16_t point) {
    constexpr uint32_t kMsgSplitObject = 0x014E6874;
    // The part code keeps a use of the point's reference of its own.
    const int32_t reference = contents->CreateObjectDataRef(index, point);
    // Zero means that no reference to the point could be made, and there is then nothing to
    // address the split to.
    if (reference == 0) ThrowError(kStatusBadParameter);
    TValue* code = contents->MakePartCode(reference, true);
    // The temporary reference may go only once the part code has been made from it; removed
    // earlier, it would leave MakePartCode with nothing to refer to.
    contents->RemoveObjectDataRef(index, point);
    TToken target(contents, code);
    code->Release();
    TempRef<TMessage> split(new TMessage(kMsgSplitObject, nullptr));
    split->AddElement(kElemDirectObject, &target, true);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    dispatcher->PostMessage(split.Get(), contents, nullptr, kPostRecord);
}

// Zero stands for "no point mode". Asks lets the modifier keys count only in that case, so a
// missing hit test or tool falls back to the keys.
uint32_t PointMode(const TViewHitTest* test) {
    return test && test->tool ? test->tool->identity : 0;
}

// A chosen mode outranks the keys. With the delete mode on, a question about splitting is answered
// no even if the held keys mean split; with mode 0 the keys alone decide. Under any other tool
// identity the keys are ignored too.
bool Asks(uint32_t mode, uint8_t modifiers, uint32_t pointMode, uint32_t action) {
    return mode == pointMode || (mode == 0 && MeansFirst(kModKeyPointClick, modifiers, action));
}

std::vector<int32_t> SelectedObjects(CDrawSelection* selection) {
    return selection ? selection->Selected() : std::vector<int32_t>();
}

// The record is held only while its points are copied out, so the vector stays valid after the
// hold ends and the record may then be resized.
std::vector<TPoint> CurvePointsOfObject(CDrawContents* contents, int32_t index,
                                        uint32_t contoursOffset) {
    THeldDrawRecord record(contents, index, false, contoursOffset);
    return CCurveDTool::ContourPoints(&record.handle, contoursOffset);
}

Fixed CurveLineWidth(CDrawContents* contents, int32_t index) {
    THeldDrawRecord record(contents, index, false, kAreaRecordBytes);
    return CDrawTool::GetLineWidth(
        contents, drawrec::FieldAt<int16_t>(&record.handle, kAreaBorderStyleOffset));
}

// Finds the one curve that a new click may extend and returns its index, or 0 when there is none.
// `handle` and `points` are written only on success, so callers must test the result before using
// them.
int32_t CurveToGoOn(CDrawContents* contents, CDrawSelection* selection, uint32_t classTag,
                    uint32_t contoursOffset, int16_t* handle, std::vector<TPoint>* points) {
    // The front element is taken just below, so the count of exactly one has to be checked first.
    if (!selection || selection->CountSelection() != 1 || !selection->EditsHandles()) return 0;
    const int32_t index = selection->Selected().front();
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    const std::vector<int16_t> handles = SelectedHandles(selection, index);
    TDrawObjHeader head{};
    contents->ObjectHead(index, &head);
    CMivoDocument* document = contents->MivoDocument();
    const bool locked =
        (head.flags & kDrawObjMasterObject) && document && document->MasterLock() != 0;
    // Exactly one handle must be selected, because that handle tells where to go on. A closed
    // polygon whose first point was picked in MouseEditor has two (point 1 and its repeat at the
    // end) and is refused here. So is a master object while the document's master lock is on.
    if (!tool || !tool->IsA(classTag) || locked || handles.size() != 1) return 0;
    *handle = handles[0];
    *points = CurvePointsOfObject(contents, index, contoursOffset);
    return index;
}

// Clears the selection, so whatever is to be read from it, such as the curve to go on from, must
// be read before this call. The coordinate command goes into the caller's hold, which has to last
// as long as the creation does.
void BeginCurveCreation(CDrawSelection* selection, CView* view, TCoordDragHold* hold) {
    if (selection) {
        hold->command = selection->CoordCommand();
        if (hold->command) hold->command->SetCoordState(kCoordCreating);
        selection->DeSelect(0);
    }
    view->LookupCursor(kCursorCreate);
}

// Copies the handle numbers out and gives the list back at once. An object without a handle list
// yields an empty vector.
std::vector<int16_t> SelectedHandles(CDrawSelection* selection, int32_t index) {
    std::vector<int16_t> out;
    if (CList32* handles = selection->GetSelectedHandles(index)) {
        for (int32_t k = 1; k <= handles->Count(); ++k)
            out.push_back(static_cast<int16_t>(handles->At(k)));
        handles->Release();
    }
    return out;
}

// Keeps the view only when an end is being dragged. For other drags the member stays null, and
// both the constructor and the destructor leave the view's magnetic points alone.
TEndDragMagnets::TEndDragMagnets(CDrawContents* contents, CDrawView* view, bool endDragged)
    : view(endDragged ? view : nullptr) {
    if (!this->view) return;
    try {
        // A constructor that throws gets no destructor call, so points already made magnetic have
        // to be cleared here before the error goes on.
        contents->MakePointsMagnetic(2, this->view);
    } catch (...) {
        this->view->ResetMagneticPoints();
        throw;
    }
}

TEndDragMagnets::~TEndDragMagnets() {
    if (view) view->ResetMagneticPoints();
}

// Copies the shape words and the point references into two allocated blocks that the caller then
// owns. HandleCurveEditShape frees both in its phase 2.
void HandOverEditShape(const std::vector<uint32_t>& words, std::vector<TPointRef> refs,
                       void** buffer, TPointRef** references) {
    // The entry with contour -1 ends the list. The moving phase has no count and walks the
    // references until it meets a negative contour.
    refs.push_back({-1, -1, -1});
    const auto bytes = static_cast<uint32_t>(words.size() * sizeof(uint32_t));
    *buffer = Malloc(bytes, 0);
    if (!*buffer) ThrowError(kStatusOutOfMemory);
    std::memcpy(*buffer, words.data(), bytes);
    const auto refBytes = static_cast<uint32_t>(refs.size() * sizeof(TPointRef));
    *references = static_cast<TPointRef*>(Malloc(refBytes, 0));
    if (!*references) {
        // Without the references the shape block is of no use, so it is freed before the throw and
        // the caller is not left with half a pair.
        CleanFree(buffer);
        ThrowError(kStatusOutOfMemory);
    }
    std::memcpy(*references, refs.data(), refBytes);
}

// Turns a drag measured in the drawing into the offset to add to stored points. Both ends are
// mapped back and then subtracted, so any shift in the mapping cancels out. With a mapping that
// doubles sizes about (20, 20), a drag from (20, 20) to (30, 20) maps back to (20, 20) and (25,
// 20) and gives (5, 0).
TPoint ObjectOffset(CDrawContents* contents, int32_t index, const TPoint& from, const TPoint& to) {
    TDrawObjHeader head{};
    if (!contents->ObjectHead(index, &head) || !(head.flags & kDrawObjTransformed))
        return TPoint(to.x - from.x, to.y - from.y);
    CDrawTool* tool = contents->GetPrimitiveToolClass(index);
    if (!tool) return TPoint(to.x - from.x, to.y - from.y);
    const TRect extent = tool->Extend(contents, index);
    // The mapping must turn about the same centre that the object is drawn with, the middle of its
    // extent; an extent from 10 to 30 gives 20.
    const TPoint centre((extent.left + extent.right) / 2, (extent.top + extent.bottom) / 2);
    THeldDrawRecord record(contents, index, false);
    const TSMatrix m = CDrawTool::GetMapping(contents, &record.handle, centre);
    const TPoint a = UnmapPoint(from, m), b = UnmapPoint(to, m);
    return TPoint(b.x - a.x, b.y - a.y);
}

// Addresses the selection's point positions instead of any one object, so a single offset covers
// the selected points of all selected curves. The offset is the mouse's own distance and is not
// mapped back here.
void PostSelectedPointsMove(CDrawSelection* selection, const TPoint& offset) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) ThrowError(kStatusMissing);
    TempRef<TMessage> change(new TMessage(kMsgSelChangeData, nullptr));
    TToken points(selection, kPropObjectPosition, nullptr);
    change->AddElement(kElemTarget, &points, true);
    TValue by;
    by.Set(kTypePoint, &offset, sizeof offset, false);
    change->AddElement(kElemSelChangeAmount, &by, true);
    dispatcher->PostMessage(change.Get(), selection, nullptr, kPostRecord);
}

void PostPointsMoveAndJoin(CObject* sender, CDrawSelection* selection, CDrawContents* contents,
                           int32_t index, const TPoint& offset, bool joined, uint8_t keys,
                           bool ownEnd, const TCurveJoin& join) {
    // The keys held at the release decide whether a drop on another end joins. Without the join
    // meaning among them the points are still moved and lie on the other end, but the curves stay
    // separate.
    const std::vector<uint32_t> released = ModificationValues(kModKeyGrow, keys, 0);
    const bool joins =
        joined && std::find(released.begin(), released.end(), kActionJoin) != released.end();
    // Lives to the end of the function, so the move and the join that may follow it are undone
    // together.
    TUndoGroup step;
    // The move goes first: it brings the dragged end onto the place the join was found at. It also
    // throws when there is no dispatcher, so the join below is not reached without one.
    PostSelectedPointsMove(selection, offset);
    if (joins) {
        TempRef<TMessage> joining(MakeJoinMessage(sender, contents, index, ownEnd, join));
        if (CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr)
            dispatcher->PostMessage(joining.Get(), contents, nullptr, kPostRecord);
    }
}

// Keeps the axis with the longer distance and resets the other. From (0, 0), a point at (30, 10)
// becomes (30, 0). On a tie x is reset, so (10, 10) becomes (0, 10).
void ConstrainToAxis(TPoint* now, const TPoint& start) {
    if (std::abs(now->y - start.y) < std::abs(now->x - start.x))
        now->y = start.y;
    else
        now->x = start.x;
}

bool TrackEndJoin(CDrawContents* contents, int32_t index, CView* view, const TPoint& from,
                  const TPoint& start, const TPoint& reach, TPoint* now, TCurveJoin* join,
                  TJoinCircle& circle) {
    // `from` is where the end is drawn and `start` is where the mouse was pressed, and the two may
    // differ slightly. With from (100, 100), start (102, 101) and now (152, 101), the end itself
    // has reached (150, 100), and that is the point to compare with other ends.
    const TPoint dragged(from.x + now->x - start.x, from.y + now->y - start.y);
    const bool joined = FindCurveJoin(contents, index, dragged, reach, join);
    // The mouse point is rewritten so that the whole drag distance puts the end exactly on the
    // other one. Continuing those numbers, a join at (155, 98) sets now to (157, 99); less the
    // start that is (55, -2), which takes the end from (100, 100) to (155, 98).
    if (joined) {
        *now = TPoint(start.x + join->where.x - from.x, start.y + join->where.y - from.y);
        circle.Show(join->where);
    } else {
        circle.Hide();
    }
    view->LookupCursor(joined ? kCursorJoin : kCursorPoint);
    return joined;
}

// Makes the curve of the points at the top of the drawing; with a selection it is selected
// in curve-create mode with the handle given.
int32_t CreateCurveInSelection(CDrawContents* contents, CDrawSelection* selection,
                               uint32_t classTag, const TValueList& points,
                               const TValue* parameters, int16_t handle) {
    // Answer bits: made alone tells the caller that the curve can be continued, and finished added
    // to it ends the creation.
    constexpr int32_t kMade = 1, kFinished = 0x10;
    TValue* whole = contents->MakePartCode(0, 0, kPointBeforeFirst);
    TToken place(contents, whole);
    whole->Release();
    TValue result;
    // The result is asked for only with a selection, since it serves only to find the new object
    // and select it.
    const int32_t status = contents->CreateElement(nullptr, classTag, &place, &points, parameters,
                                                   selection ? &result : nullptr);
    if (status < 0) ThrowError(status);
    // Going on needs a selected end, so without a selection the curve is complete after its first
    // edge.
    if (!selection) return kMade | kFinished;
    // Stays 0 unless the result is a token whose part code resolves to an object. In that case the
    // curve exists but cannot be selected, and the creation ends.
    int32_t made = 0;
    if (result.Type() == kTypeToken) {
        int16_t part = 0;
        uint16_t sub = 0;
        contents->ResolvePartCode(static_cast<const TToken*>(&result)->PartCode(), &made, &part,
                                  &sub);
    }
    if (made < 1) return kMade | kFinished;
    // Leaves just the state that CurveToGoOn looks for, one selected object with one selected
    // handle in point editing, so that the next click adds to this curve.
    selection->SetCurveEditMode(true, 0);
    selection->SetCurveCreateMode(true);
    selection->AddToSelection(made);
    selection->AddHandleToSelection(made, handle);
    return kMade;
}

// ---- the outline of dragged points ----

bool CPolyDTool::HandleCurveEditShape(CDrawContents* contents, int32_t index, THandle* handle,
                                      TPoint* offset, TPointRef** references,
                                      CDrawSelection* selection, RShape* outline, void** buffer,
                                      int32_t phase) {
    // Works in three phases on the same buffer and references: phase 1 moves the points, phase 2
    // frees everything, and any other value builds them. The outline borrows the buffer, so the
    // buffer must outlive every use of the outline until phase 2.
    if (!handle || !references || !buffer || !outline) return false;
    const bool smoothed = (drawrec::Flags(handle) & kDrawObjSmoothed) != 0;
    if (phase == 2) {
        // The outline is emptied together with the buffer, as it would otherwise go on pointing
        // into freed memory.
        CleanFree(buffer);
        CleanFree(references);
        *outline = RShape();
        return true;
    }
    if (phase == 1) {
        if (!*buffer || !*references || !offset) return false;
        // The offset is added to points that earlier calls have already moved. A caller therefore
        // passes the distance since the last call, not since the start of the drag, and passes it
        // in the record's own unmapped coordinates.
        for (TPointRef* r = *references; r->contour >= 0; ++r) {
            TPoint* p = nullptr;
            if (smoothed) {
                auto* q = static_cast<TQuadratics*>(*buffer);
                p = &(*q)[r->contour]->Points()[r->point];
            } else {
                auto* polys = static_cast<TPolygons*>(*buffer);
                p = &(*polys)[r->contour]->points[r->point];
            }
            p->x += offset->x;
            p->y += offset->y;
        }
        // The shape is set again from the same block so that it takes up the changed points; no
        // points are copied into a new buffer.
        if (smoothed)
            outline->SetQuadratics(static_cast<TQuadratics*>(*buffer), kShapeBorrow);
        else
            outline->SetPolygons(static_cast<TPolygons*>(*buffer), kShapeBorrow);
        return true;
    }
    if (!selection || !selection->HandleSelected(index)) return false;
    const int32_t n = PointCount(handle);
    if (n < 1) return false;
    // Indexed by point number, which starts at 1, so entry 0 is unused. Handle numbers outside the
    // record's points are dropped in the loop below.
    std::vector<bool> selected(static_cast<size_t>(n) + 2, false);
    for (const int16_t h : SelectedHandles(selection, index))
        if (h >= 1 && h <= n) selected[static_cast<size_t>(h)] = true;
    std::vector<TPointRef> refs;
    // Filled word by word in the layout that phase 1 later reads as TQuadratics or TPolygons: the
    // contour count first, then for each contour its point count and its points as x and y. A
    // quadratic contour has flag words between the count and the points.
    std::vector<uint32_t> words;
    if (smoothed) {
        // The whole spline, as the object draws it; each selected point moves its own place.
        const bool closed = IsClosed(handle);
        // The last point of a closed polygon only repeats the first, so the spline leaves it out.
        // Its handle needs no reference either, because point 1 is selected along with it.
        const int32_t m = n - (closed ? 1 : 0);
        // A closed record of one point leaves m at 0; the maximum keeps the flag count meaningful.
        // No reference is then made, and the function returns false further down.
        const int32_t flagWords = TQuadratic::FlagWords(std::max(m, 1));
        words.assign(static_cast<size_t>(2 + flagWords + 2 * m), 0);
        words[0] = 1;
        words[1] = static_cast<uint32_t>(m);
        for (int32_t i = 0; i < m; ++i) {
            // Only the two ends of an open polygon lie on the curve; the other points are controls
            // and get their flag bit. Bits run from the highest down, so i = 33 sets 0x40000000 in
            // the second flag word.
            const bool onCurve = !closed && (i == 0 || i == m - 1);
            if (!onCurve) words[static_cast<size_t>(2 + i / 32)] |= 0x80000000u >> (i % 32);
            const TPoint p = PointAt(handle, i + 1);
            std::memcpy(&words[static_cast<size_t>(2 + flagWords + 2 * i)], &p, sizeof p);
            if (selected[static_cast<size_t>(i + 1)])
                refs.push_back({0, static_cast<int16_t>(i), static_cast<int16_t>(i)});
        }
    } else {
        // Only what moves: each run of selected points with the unselected point on each side.
        words.push_back(0);
        int16_t contour = 0;
        // With six points and 2, 3 and 5 selected this makes two contours: 1-2-3-4 with points 2
        // and 3 movable, and 4-5-6 with point 5 movable. Point 4 stands in both as a fixed
        // neighbour. A selected point whose predecessor is selected too belongs to a run already
        // written.
        for (int32_t i = 1; i <= n; ++i) {
            if (!selected[static_cast<size_t>(i)] ||
                (i > 1 && selected[static_cast<size_t>(i - 1)]))
                continue;
            // The place of the count is kept as an index, because the vector may move its storage
            // while points are added. The count is filled in when the run is complete.
            const size_t countAt = words.size();
            words.push_back(0);
            int16_t place = 0;
            auto add = [&](int32_t k) {
                const TPoint p = PointAt(handle, k);
                words.push_back(static_cast<uint32_t>(p.x));
                words.push_back(static_cast<uint32_t>(p.y));
                ++place;
            };
            // Point 1 has no neighbour before it, even in a closed polygon. There the repeated
            // last point is selected as well, and its own run brings in the point before it: with
            // five stored points and 1 and 5 selected, the contours are 1-2 and 4-5.
            if (i > 1) add(i - 1);
            int32_t j = i;
            for (; j <= n && selected[static_cast<size_t>(j)]; ++j) {
                // The reference must be recorded before the point is added, while `place` is still
                // the position the point is about to take.
                refs.push_back({contour, place, static_cast<int16_t>(j - 1)});
                add(j);
            }
            if (j <= n) add(j);
            words[countAt] = static_cast<uint32_t>(place);
            ++contour;
        }
        words[0] = static_cast<uint32_t>(contour);
    }
    // Reached when no selected handle names a point of the record. Nothing has been allocated yet,
    // so the caller has nothing to free.
    if (refs.empty()) return false;
    HandOverEditShape(words, std::move(refs), buffer, references);
    *outline = RShape();
    if (smoothed)
        outline->SetQuadratics(static_cast<TQuadratics*>(*buffer), kShapeBorrow);
    else
        outline->SetPolygons(static_cast<TPolygons*>(*buffer), kShapeBorrow);
    // The buffer holds points as stored, so the object's mapping goes along with the outline for
    // drawing.
    const TSMatrix mapping = Mapping(contents, handle);
    SetCurveFeedbackLook(
        outline, &mapping,
        GetLineWidth(contents, drawrec::FieldAt<int16_t>(handle, kAreaBorderStyleOffset)));
    return true;
}

// ---- cursors ----

void CPolyDTool::HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                           THandle* handle, bool editing) {
    // The inherited method chooses first. Its cursor stands unless it is none or the plain body
    // cursor; only then do the choices for points and edges apply.
    CCurveDTool::HitCursor(hit, test, contents, handle, editing);
    hit->hilite = 1;
    if (hit->cursorTag != 0 && hit->cursorTag != kCursorBody) return;
    if (drawrec::Header(handle).tenant == 0) hit->cursorTag = kCursorBody;
    const uint32_t mode = PointMode(test);
    const uint8_t mods = test ? test->modifiers : 0;
    const bool smoothed = (drawrec::Flags(handle) & kDrawObjSmoothed) != 0;
    const int32_t n = PointCount(handle);
    // Takes the first action asked for, in the order split, delete, insert. The fourth mode
    // answers only to the chosen tool, never to modifier keys. If nothing is asked, the cursor set
    // before the call remains.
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
        // An end of an open polygon has nothing on its other side to split off, so it shows the
        // refusing cursor; MouseEditor likewise leaves such a press without effect.
        const bool end = !IsClosed(handle) && (hit->number == 1 || hit->number == n);
        choose(end ? kCursorNoSplit : kCursorSplit, kCursorDelete, kCursorNoInsert);
    } else if (hit->part == kHitPartEdge && editing) {
        hit->cursorTag = kCursorEdge;
        hit->answer |= kHitAnswerEditing;
        // An edge of a smoothed polygon is a stretch between spline controls, so neither splitting
        // nor inserting is offered, matching the tests in MouseEditor. Deleting applies to points
        // only and is refused on any edge.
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
    // May be null for a view of another kind. The magnetic points and the view's handle size are
    // then left out, and a fixed size is used for closing.
    auto* drawView = dynamic_cast<CDrawView*>(view);

    // Going on from the selected end of the polygon being made.
    int32_t object = 0;
    int16_t end = 0;
    std::vector<TPoint> points;
    TSMatrix mapping;
    int16_t handle = 0;
    // Must come before BeginCurveCreation, which clears the selection this reads.
    if (const int32_t index = CurveToGoOn(contents, selection, kCPolyDToolClassTag,
                                          kPolyContoursOffset, &handle, &points)) {
        const auto n = static_cast<int16_t>(points.size());
        const bool closed = n > 1 && points.front() == points.back();
        // An inner point, or any point of a closed polygon, cannot be extended. `object` then
        // stays 0 and the drag makes a new polygon.
        if (!closed && (handle == n || handle == 1)) {
            object = index;
            end = handle;
            THeldDrawRecord record(contents, index, false, kPolyPointsOffset);
            mapping = Mapping(contents, &record.handle);
        }
    }
    const bool continuing = object != 0;
    // Going on from point 1 puts the new point first; a polygon of one point grows at its end.
    const bool atStart = continuing && end == 1 && points.size() > 1;
    TCoordDragHold coordHold;
    BeginCurveCreation(selection, view, &coordHold);
    const TPoint start = SnappedToGrid(drawView, point);
    // The fixed end of the edge being drawn: the press itself for a new polygon, otherwise the
    // selected end as it appears under the object's mapping. `target` is the opposite end, where a
    // release closes the polygon.
    TPoint anchor = start;
    TPoint target;
    if (continuing) {
        anchor = MapPoint(points[static_cast<size_t>(end - 1)], mapping);
        target = MapPoint(atStart ? points.back() : points.front(), mapping);
        if (drawView) {
            // Magnetic points from before are cleared so that only those of this polygon attract
            // the drag; they are cleared again when the drag is over.
            drawView->ResetMagneticPoints();
            MakePointsMagnetic(atStart ? 1 : 0, drawView, contents, object);
        }
    }
    const TCreationUnits units(view);
    const Fixed width = continuing ? CurveLineWidth(contents, object)
                                   : GetLineWidth(contents, contents->DefaultLine(true));
    // Stays equal to the start when the button goes up without a move. A plain click while
    // continuing thus adds a point at the click, unless the click was on the end itself.
    TPoint current = start;
    bool released = false;
    {
        TCurveDrag<XPolyDToolMouseCreateFeedback> drag(
            new XPolyDToolMouseCreateFeedback(focus, anchor, width), focus, view, buttons, point,
            time);
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                const TPoint pointer = drag.tracker->CurrentPoint();
                current = SnappedToGrid(drawView, pointer);
                // Applied after the grid and measured from the anchor, so the constraint has the
                // last word on the edge's direction.
                if (MeansFirst(kModKeyCreate, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain))
                    RestrictLine(anchor, current);
                drag.feedback->SetLine(anchor, current);
                ShowCurveCoordinates(drag.feedback->Label(), units, current, pointer);
                drag.hold.overlay->Refresh();
            }
            if (change & kTrackReleased) {
                released = true;
                break;
            }
            if (change & kTrackCancelled) break; // ends the drag as a release does
        }
        // Only a cancelled drag arrives here unreleased. The tracker's present point then serves
        // as the end of the edge.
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
        // The reach around the other end, three units each way unless the view gives its own. With
        // the other end at (100, 100) and a reach of 3, a release at (102, 98) is moved to (100,
        // 100), and the polygon closes because its last point then repeats its first.
        TPoint hitSize(kFixedOne * 3, kFixedOne * 3);
        if (drawView) drawView->GetHandleHitSize(&hitSize);
        int32_t answer = kCreateMade;
        if (std::abs(current.x - target.x) <= hitSize.x &&
            std::abs(current.y - target.y) <= hitSize.y) {
            current = target; // closes the polygon
            answer |= kCreateFinished;
        }
        // The mouse works in drawing coordinates but the record keeps unmapped points, so the new
        // point is mapped back before it joins the others.
        const TPoint stored = UnmapPoint(current, mapping);
        if (atStart)
            points.insert(points.begin(), stored);
        else
            points.push_back(stored);
        ChangeCurvePoints(contents, object, points);
        selection->AddToSelection(object);
        // Selecting the new end lets the next click go on from it. Three points with one added at
        // the end select handle 4, and growth from the start selects handle 1 again. A finished
        // polygon gets no handle, so the next click does not continue it.
        if (!(answer & kCreateFinished)) {
            selection->SetCurveEditMode(true, 0);
            selection->AddHandleToSelection(object, atStart ? int16_t{1}
                                                            : static_cast<int16_t>(points.size()));
        }
        return answer;
    }

    // A new polygon: its first point, and the second when the mouse moved.
    TValueList data;
    // A click without a move makes a polygon of a single point with handle 1 selected. The next
    // click then appends the second point, as a polygon of one point grows at its end.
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
    // The answer 0 means the press did nothing or the drag was cancelled, and 1 means it was dealt
    // with here, even where nothing changed.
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
    const bool extend = MeansFirst(kModKeyPointClick, mods, kActionExtend);
    // In a closed polygon points 1 and n are one place, so they are selected as a pair. Dragged
    // alone, point 1 would leave its repeat behind and the polygon would come open.
    auto selectPoint = [&](int16_t p) {
        selection->AddHandleToSelection(index, p);
        if (closed && p == 1) selection->AddHandleToSelection(index, n);
    };

    if (hit.part == kHitPartEdge) {
        const int16_t e = hit.number;
        // Edge e runs from point e to point e + 1, so the last valid edge is n - 1.
        if (e < 1 || e >= n) return 0;
        // Split on the edge: a new point where the edge was clicked, and the polygon split
        // there, as one step of undo.
        if (!smoothed && Asks(mode, mods, kPointModeSplit, kActionSplit)) {
            AboutToChange(contents, selection);
            // The click is mapped back because the nearest place is sought between points as they
            // are stored.
            const TPoint where = UnmapPoint(test ? test->point : TPoint(), m);
            // Position e in the vector lies just after point e. A click on edge 2 puts the new
            // point between points 2 and 3, where it becomes number 3, and that is the e + 1 the
            // split is posted for.
            points.insert(points.begin() + e,
                          NearestPointOnSegment(where, points[static_cast<size_t>(e - 1)],
                                                points[static_cast<size_t>(e)], nullptr, false));
            // Has to be open before both posts; otherwise undoing would take back the split and
            // leave the added point.
            TUndoGroup step;
            PostCurvePoints(contents, index, points);
            PostSplitAt(contents, index, static_cast<int16_t>(e + 1));
            return 1;
        }
        if (!smoothed && Asks(mode, mods, kPointModeInsert, kActionInsert)) {
            AboutToChange(contents, selection);
            const TPoint where = UnmapPoint(test ? test->point : TPoint(), m);
            const TPoint added =
                NearestPointOnSegment(where, points[static_cast<size_t>(e - 1)],
                                      points[static_cast<size_t>(e)], nullptr, false);
            points.insert(points.begin() + e, added);
            PostCurvePoints(contents, index, points);
            // The handles selected before are dropped, since the points after the new one have
            // moved up by a number.
            selection->DeSelectAllHandles(0);
            selection->AddHandleToSelection(index, static_cast<int16_t>(e + 1));
            return 1;
        }
        // The last edge of a closed polygon ends at the repeat of point 1. With n = 5 and e = 4
        // this gives f = 1, and selectPoint(1) adds 5 as well.
        const int16_t f = closed && e + 1 == n ? int16_t{1} : static_cast<int16_t>(e + 1);
        // If both ends of the edge are already selected, the selection is kept whole so that the
        // drag moves all of it.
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
            // The press is used up without a change, in keeping with the refusing cursor shown
            // there.
            if (!closed && (p == 1 || p == n)) return 1;
            AboutToChange(contents, selection);
            PostSplitAt(contents, index, p);
            return 1;
        }
        if (Asks(mode, mods, kPointModeDelete, kActionDelete)) {
            AboutToChange(contents, selection);
            // The last remaining point cannot be deleted, as a polygon keeps at least one.
            if (n <= 1) return 1;
            points.erase(points.begin() + (p - 1));
            // Deleting point 1 leaves its repeat at the end, which must now repeat the new first
            // point to keep the polygon closed: A B C D A loses its first A, and the final A
            // becomes B, giving B C D B.
            if (closed && p == 1 && !points.empty()) points.back() = points.front();
            PostCurvePoints(contents, index, points);
            // Handle numbers from before the deletion would now name other points.
            selection->DeSelectAllHandles(0);
            return 1;
        }
        // A press on an unselected point selects it, adding to the others if the keys say extend.
        // A press on a selected point leaves the selection as it is for dragging, or with extend
        // removes the point and starts no drag.
        if (!selection->IsHandleInSelection(index, p)) {
            if (!extend) selection->DeSelectAllHandles(0);
            selectPoint(p);
        } else if (extend) {
            selection->RemoveHandleFromSelection(index, p);
            if (closed && p == 1) selection->RemoveHandleFromSelection(index, n);
            return 1;
        }
    }

    // Dragging the selected points of every selected curve together: each object's tool builds
    // the outline of its own selected points, and one change of the selection's points moves
    // them all when the button goes up.
    const TPoint start = SnappedToGrid(drawView, test ? test->point : TPoint());
    // How far the press landed from the point's drawn place, taken off again for the label. For a
    // point at (100, 100) pressed at (102, 101) it is (2, 1), so with the mouse at (152, 101) the
    // label reads the point's own place, (150, 100).
    TPoint offset;
    if (hit.part == kHitPartPoint) {
        const TPoint at = MapPoint(points[static_cast<size_t>(hit.number - 1)], m);
        offset = TPoint(start.x - at.x, start.y - at.y);
    }
    // An end of an open polygon dragged onto another line's or curve's end may join them.
    const bool endDragged =
        hit.part == kHitPartPoint && !closed && n > 1 && drawrec::Header(handle).tenant == 0 &&
        (hit.number == 1 || hit.number == n) && selection->IsHandleInSelection(index, hit.number);
    // Lasts to the end of the function, so the magnetic points are cleared on every way out,
    // thrown errors included.
    const TEndDragMagnets magnets(contents, drawView, endDragged);
    TCurveJoin join;
    bool joined = false;
    TPoint reach;
    if (drawView) drawView->GetHandleHitSize(&reach);
    const TCreationUnits units(view);
    bool moved = false, cancelled = false;
    TPoint now = start;
    uint8_t keys = mods;
    {
        TCurveDrag<XPolyDToolMouseEditorFeedback> drag(new XPolyDToolMouseEditorFeedback(focus),
                                                       focus, view, buttons,
                                                       test ? test->point : TPoint(), time);
        TCurveEditEntries entries(contents, selection, drag.feedback);
        TPoint previous = start;
        for (;;) {
            const uint16_t change = drag.tracker->WaitForChange();
            if (change == kTrackCancelled) {
                cancelled = true;
                break;
            }
            if (change & (kTrackMoved | kTrackModifiersChanged)) {
                // Comes once, before the first move changes anything, and so a press without a
                // drag does not announce a change.
                if (!moved) AboutToChange(contents, selection);
                const TPoint pointer = drag.tracker->CurrentPoint();
                now = SnappedToGrid(drawView, pointer);
                if (MeansFirst(kModKeyCreate, drag.tracker->CurrentModifiers(),
                               kModMeaningConstrain))
                    ConstrainToAxis(&now, start);
                // Runs after the axis constraint, so an end that finds a partner goes onto it even
                // when that leaves the axis.
                if (endDragged) {
                    // The dragged end within a handle's reach of another end goes onto it.
                    joined = TrackEndJoin(contents, index, view,
                                          MapPoint(points[static_cast<size_t>(hit.number - 1)], m),
                                          start, reach, &now, &join, drag.feedback->Circle());
                }
                // The outlines are built at the first move, when the selection has been settled,
                // and not for a simple click.
                if (!moved) entries.Build();
                moved = true;
                // Passes the last and the present point, since the outline points keep what
                // earlier moves added to them.
                entries.MoveBy(previous, now);
                previous = now;
                // One label can describe only one place, so it is shown when a single point of a
                // single curve is being dragged.
                if (drag.feedback->Count() == 1 && selection->CountHandleSelection() == 1)
                    ShowCurveCoordinates(drag.feedback->Label(), units,
                                         TPoint(now.x - offset.x, now.y - offset.y), pointer);
                drag.hold.overlay->Refresh();
            }
            if (change & kTrackReleased) {
                // The keys at the moment of release, not those at the press, decide whether a drop
                // on another end joins it.
                keys = drag.tracker->CurrentModifiers();
                break;
            }
            if (change & kTrackCancelled) {
                cancelled = true;
                break;
            }
        }
    }
    // Only the outlines were moved during the drag, so a cancel has no points to put back. The
    // selection made by the press remains.
    if (cancelled) return 0;
    // A click, or a drag that came back to its start, only changes the selection and leaves no
    // undo step for a move of zero.
    if (!moved || now == start) return 1;
    // The points of every selected curve move as one undoable step, with the join when the end
    // was dropped on another end with the join meaning.
    PostPointsMoveAndJoin(this, selection, contents, index,
                          TPoint(now.x - start.x, now.y - start.y), joined, keys, hit.number == n,
                          join);
    return 1;
}
