// The mouse on the sheet selection's frame: which range's border or side mark lies under the
// pointer, the drag of the fill handle, which grows the first range along one axis while
// the value of the last new cell shows beside it, and fills the cells reached on release, and
// the drag of the selected cells by the rest of the frame.
#include "extensions/Spreadsheet/views/sp_selection.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"
#include "extensions/Spreadsheet/views/sp_fill_down_feedback.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The view overlay service is missing.
constexpr int32_t kStatusSpNoOverlayService = static_cast<int32_t>(0x80041018);
// The fill message's source size, and the options of a drag's fill: contents and attributes.
constexpr uint32_t kElemSpFillSourceSize = 0x016452B7;
constexpr uint16_t kSpFillEverything = 255;
// The tracker follows the pointer from its first move; a drag of cells begins once the
// pointer moved a few pixels, so that a click on the frame stays a click.
constexpr int16_t kSpTrackThreshold = 0;
constexpr int16_t kSpCellDragThreshold = 3;
// The bytes of a drag's source reference.
// The click flags of a click that asks for the context menu.
constexpr uint8_t kSpContextClickFlags = 0x06;

// One device point of the view, in view units (a point where the view has no focus yet).
Fixed Tolerance(CSpView* view) {
    Fixed unit = kFixedOne;
    if (IFocus* focus = view->Focus(kFocusEvenHidden)) {
        TempRef<Sorvex::IFocusCTM> ctm;
        if (ctm.AcquireFrom(focus, Sorvex::kIID_IFocusCTM)) {
            TSMatrix m;
            ctm->GetCTM(&m);
            const double scale = std::hypot(m.a / 65536.0, m.b / 65536.0);
            if (scale > 0) unit = static_cast<Fixed>(65536.0 / scale);
        }
        focus->Release();
    }
    return unit > 0 ? unit : kFixedOne;
}

TRect Widened(const TRect& r, Fixed by) {
    return TRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

bool Inside(const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

TPoint Clamped(const TRect& r, const TPoint& p) {
    return TPoint(std::clamp(p.x, r.left, r.right), std::clamp(p.y, r.top, r.bottom));
}

int16_t Lines(const T3DRange& r, bool rows) {
    return static_cast<int16_t>(rows ? r.rowEnd - r.rowStart : r.colEnd - r.colStart);
}

// How far the line lies outside first..end-1 (0 inside).
int32_t Outside(int16_t at, int16_t first, int16_t end) {
    if (at < first) return first - at;
    if (at >= end) return at - (end - 1);
    return 0;
}

} // namespace

int32_t CSpSelection::HitRangeBorder(CSpView* view, const TPoint& point, bool* onHandle,
                                     TPoint* handlePoint) {
    if (onHandle) *onHandle = false;
    if (!view || titleLine || ranges.Count() == 0) return 0;
    const Fixed tolerance = Tolerance(view);
    // Only what the view shows, and a margin around it, can be hit.
    if (!Inside(Widened(view->Bounds(), 4 * tolerance), point)) return 0;
    // The side marks belong to the current range's frame.
    TRect marks[4];
    view->MarkRects(marks);
    for (const TRect& mark : marks) {
        if (mark.left == mark.right) continue;
        if (!Inside(Widened(mark, tolerance), point)) continue;
        if (onHandle) *onHandle = true;
        if (handlePoint) *handlePoint = Clamped(view->ActiveRangeRect(), point);
        return currentRange > 0 ? currentRange : 1;
    }
    // On a frame: within three tolerances outside and one inside.
    const auto onFrame = [&](const T3DRange& r) {
        TRect rect;
        view->RangeToRect(r, &rect);
        if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
        if (!Inside(Widened(rect, 3 * tolerance), point) ||
            Inside(Widened(rect, -tolerance), point))
            return false;
        if (handlePoint) *handlePoint = Clamped(rect, point);
        return true;
    };
    CSpContents* sheet = Sheet();
    CUnionList* unions = sheet ? sheet->Unions() : nullptr;
    const int16_t plane = view->Plane();
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        if (plane < r.planeStart || plane >= r.planeEnd) continue;
        // The merged cells that start in the range and reach out of it show their own frame
        // as part of the range's; a range inside a merged cell shows only the merged cell's.
        bool insideMerged = false;
        if (unions)
            for (const TRefRange& entry : unions->Entries()) {
                const T3DRange& m = entry.range;
                if (!m.IsNotEmpty() || !m.Intersects(r)) continue;
                if (m.Contains(r)) insideMerged = true;
                const T3DCoords start(m.colStart, m.rowStart, r.planeStart);
                if (!r.Contains(start) || r.Contains(m)) continue;
                if (onFrame(m)) return i + 1;
            }
        if (!insideMerged && onFrame(r)) return i + 1;
    }
    return 0;
}

bool CSpSelection::MouseFeedback(CSpView* view, const T3DCoords& cell, TViewHitTest* test) {
    if (!view || !test || view->ContainerIndex() != ContainerNumber()) return false;
    if (test->rect) test->rect->Set(test->point, test->point);
    bool onHandle = false;
    // On the frame: the fill handle, or the rest of it, where a press drags the cells.
    if (HitRangeBorder(view, test->point, &onHandle, nullptr)) {
        view->SetCursor(test, onHandle ? kSpCursorFillHandle : kSpCursorDragCells);
        return true;
    }
    // The editing cursor where a click edits: the cell may take what typing into it changes.
    CSpContents* sheet = Sheet();
    if (cell == editCell && sheet && sheet->CanChangeCell(cell, sheet->TypingRight(cell))) {
        view->SetCursor(test, kSpCursorEditCell);
        return true;
    }
    return false;
}

void CSpSelection::BeginFillDrag(CSpView* view) {
    CSpContents* sheet = Sheet();
    AbandonFillDrag();
    if (!sheet || titleLine || ranges.Count() == 0) return;
    T3DRange source = ranges.At(0);
    source.ValidateColRow();
    if (!source.MakeProperRange()) return;
    // A source that touches merged cells grows by whole multiples of itself.
    fillSnap = sheet->IntersectsUnion(source);
    if (currentRange != 1) currentRange = 1;
    fillSource = source;
    fillDrag = source;
    fillDragIndex = currentRange;
    fillDragRuns = true;
    if (!XSpFillDownFeedback::ShowsValueFor(source)) return;
    // The value of the last new cell shows beside the range, on the view's focus.
    TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
    if (!service) {
        AbandonFillDrag();
        ThrowError(kStatusSpNoOverlayService);
    }
    fillFeedback = new XSpFillDownFeedback(source, sheet);
    IFocus* focus = view ? view->Focus(kFocusEvenHidden) : nullptr;
    try {
        fillOverlay = static_cast<Sorvex::IViewOverlay*>(
            service->CreateOverlay(focus, fillFeedback, 0, false, Sorvex::IID_IViewOverlay));
    } catch (...) {
        if (focus) focus->Release();
        AbandonFillDrag();
        throw;
    }
    if (focus) focus->Release();
}

void CSpSelection::FillDragTo(CSpView* view, const T3DCoords& cell, const TPoint* mouse) {
    if (!fillDragRuns) return;
    const T3DRange& s = fillSource;
    T3DRange r = s;
    r |= T3DCoords(cell.col, cell.row, s.planeStart);
    // The fill runs along one axis: down or up when the mouse lies within the source's
    // columns, or off both its columns and rows but nearer its columns.
    const int32_t offColumns = Outside(cell.col, s.colStart, s.colEnd);
    const int32_t offRows = Outside(cell.row, s.rowStart, s.rowEnd);
    const bool vertical = offColumns == 0 || (offRows != 0 && offColumns < offRows);
    if (vertical) {
        r.colStart = s.colStart;
        r.colEnd = s.colEnd;
    } else {
        r.rowStart = s.rowStart;
        r.rowEnd = s.rowEnd;
    }
    if (fillSnap) {
        // Whole multiples of the source, away from it on the mouse's side.
        const bool rows = vertical;
        const int16_t size = Lines(s, rows);
        int16_t& start = rows ? r.rowStart : r.colStart;
        int16_t& end = rows ? r.rowEnd : r.colEnd;
        const int16_t sourceStart = rows ? s.rowStart : s.colStart;
        const int16_t grown = static_cast<int16_t>(end - start);
        const int16_t whole = static_cast<int16_t>((grown + size - 1) / size * size);
        if (start < sourceStart)
            start = static_cast<int16_t>(std::max<int>(kSpFirstLine, end - whole));
        else
            end = static_cast<int16_t>(std::min<int>(kSpEndLine, start + whole));
    }
    ReplaceRange(0, r);
    if (!fillFeedback) return;
    if (view) {
        TRect rect;
        view->RangeToRect(r, &rect);
        fillFeedback->Update(r, &rect, nullptr);
    } else {
        fillFeedback->Update(r, nullptr, mouse);
    }
    if (fillOverlay) fillOverlay->Refresh();
}

void CSpSelection::AbandonFillDrag() {
    if (fillOverlay) {
        Sorvex::IViewOverlay* overlay = fillOverlay;
        fillOverlay = nullptr;
        try {
            overlay->Remove();
        } catch (CException* e) {
            e->Release();
        }
        overlay->Release();
    }
    if (fillFeedback) fillFeedback->Release();
    fillFeedback = nullptr;
    fillDragRuns = false;
}

void CSpSelection::EndFillDrag() {
    if (!fillDragRuns) return;
    const T3DRange dragged = fillDrag;
    AbandonFillDrag();
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    T3DRange source = fillSource;
    ExtendOverMergedCells(&source);
    T3DRange filled = source | dragged;
    if (fillDragIndex >= 1 && fillDragIndex <= ranges.Count()) ReplaceRange(fillDragIndex, filled);
    if (filled == source) return;
    const bool horizontal = Lines(filled, false) > Lines(source, false);
    const bool backward =
        horizontal ? filled.colStart < source.colStart : filled.rowStart < source.rowStart;
    const int16_t count = Lines(source, !horizontal);
    sheet->FillDown(&filled, count, horizontal ? kSpColumns : kSpRows, backward, kSpFillEverything,
                    kSpFillAutomatic, 0, nullptr, nullptr);
    // The fill as the sheet's fill message, for a script being recorded.
    TValue part(kTypeT3DRange, &filled, static_cast<int16_t>(sizeof filled), false);
    TToken target(sheet, &part);
    const uint32_t direction =
        horizontal ? (backward ? kSpDirLeft : kSpDirRight) : (backward ? kSpDirTop : kSpDirBottom);
    TValue way(kSpParamEnum, static_cast<uintptr_t>(direction));
    TValue size(kSpParamInt16, static_cast<uintptr_t>(static_cast<uint16_t>(count)));
    TValue kind(kSpParamEnum, static_cast<uintptr_t>(static_cast<uint32_t>(kSpFillAutomatic)));
    TValue yes(kSpParamBool, static_cast<uintptr_t>(1));
    TMessage record(kMsgSpFillSeries, nullptr);
    record.SetElement(kElemDirectObject, &target, true);
    record.SetElement(kPropSpFillDirection, &way, true);
    record.SetElement(kElemSpFillSourceSize, &size, true);
    record.SetElement(kPropSpFillKind, &kind, true);
    record.SetElement(kPropSpFillContents, &yes, true);
    record.SetElement(kPropSpFillAttributes, &yes, true);
    SpRecordCommand(&record);
}

void CSpSelection::TrackCells(
    CSpView* view, const TPoint& where, uint8_t modifiers, TEventData* event,
    void (*reached)(CSpSelection*, CSpView*, const T3DCoords&, const TPoint&), bool fill) {
    view->LookupCursor(fill            ? kSpCursorFillHandle
                       : referenceSink ? kSpCursorCell
                                       : kSpCursorViewDefault);
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, kTrackLeftButton, where, modifiers, kSpTrackThreshold, event));
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        // A cancel ends the gesture as a release does.
        if (change & (kTrackReleased | kTrackCancelled)) break;
        if (!(change & kTrackMoved)) continue;
        const TPoint at = tracker->CurrentPoint();
        T3DCoords cell;
        if (view->PointToCell(at, true, &cell, nullptr, nullptr, nullptr))
            reached(this, view, cell, at);
    }
}

bool CSpSelection::TrackFillHandle(CSpView* view, const TPoint& where, uint8_t modifiers,
                                   TEventData* event) {
    if (!view || titleLine || ranges.Count() == 0) return false;
    EndEditSession();
    BeginFillDrag(view);
    if (!fillDragRuns) return false;
    try {
        // The cells reached so far are filled after a cancel too.
        TrackCells(
            view, where, modifiers, event,
            [](CSpSelection* s, CSpView* v, const T3DCoords& cell, const TPoint& at) {
                s->FillDragTo(v, cell, &at);
            },
            true);
    } catch (...) {
        AbandonFillDrag();
        throw;
    }
    EndFillDrag();
    return true;
}

void CSpSelection::GrabbedCellValue(const T3DCoords& cell, TValue* out) {
    T3DRange block;
    BoundingRange(&block, true);
    // The frame lies on the block's edge: the cell grabbed is the block's cell nearest to it.
    const auto inside = [](int16_t at, int16_t start, int16_t end) {
        const int16_t last = std::max(start, static_cast<int16_t>(end - 1));
        return static_cast<int16_t>(std::clamp(at, start, last) - start);
    };
    const T3DCoords grabbed(inside(cell.col, block.colStart, block.colEnd),
                            inside(cell.row, block.rowStart, block.rowEnd),
                            cell.plane > 0 ? cell.plane : block.planeStart);
    out->Dispose();
    out->Set(kTypeSpGrabbedCell, &grabbed, static_cast<int16_t>(sizeof grabbed), false);
}

bool CSpSelection::TrackCellDrag(CSpView* view, const TPoint& where, const TPoint& grabbed,
                                 uint8_t modifiers, TEventData* event) {
    // A drag needs the press that began it and a window to track in.
    if (!view || !event || !view->Window() || titleLine || ranges.Count() == 0) return false;
    T3DCoords cell;
    view->PointToCell(grabbed, false, &cell, nullptr, nullptr, nullptr);
    cell.plane = view->Plane();
    TValue grab;
    GrabbedCellValue(cell, &grab);
    view->LookupCursor(kSpCursorDragCells);
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(view, kTrackLeftButton, where, modifiers, kSpCellDragThreshold, event));
    // The cells are dragged only once the pointer has moved past the threshold: a press let go
    // before that is a click, which keeps the cell being edited.
    TempRef<IFocus> focus;
    bool moved = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if ((change & kTrackMoved) && !moved) {
            moved = true;
            EndEditSession();
            focus.Attach(view->Focus(0));
            tracker->DragSelection(this, focus.Get(), &grab, false);
        }
        if (change & (kTrackReleased | kTrackCancelled)) break;
    }
    return moved;
}

bool CSpSelection::ExtendFromEditCell(const T3DCoords& cell) {
    if (titleLine || currentRange < 1 || currentRange > ranges.Count()) return false;
    T3DRange r = T3DRange::Of(
        editCell.col, editCell.row, editCell.plane, static_cast<int16_t>(editCell.col + 1),
        static_cast<int16_t>(editCell.row + 1), static_cast<int16_t>(editCell.plane + 1));
    if (CSpContents* sheet = Sheet()) {
        T3DRange merged;
        if (sheet->IsCellInUnion(editCell, &merged)) r = merged;
    }
    r |= T3DCoords(cell.col, cell.row, editCell.plane);
    ExtendOverMergedCells(&r);
    if (r == ranges.At(currentRange - 1)) return false;
    ReplaceRange(currentRange, r);
    return true;
}

void CSpSelection::TrackMouseSelection(CSpView* view, const TPoint& where, uint8_t modifiers,
                                       TEventData* event) {
    if (!view || titleLine || currentRange == 0) return;
    TrackCells(view, where, modifiers, event,
               [](CSpSelection* s, CSpView*, const T3DCoords& to, const TPoint&) {
                   s->ExtendFromEditCell(to);
               });
}

int32_t CSpSelection::PointAtCells(CView* hit, uint8_t clickFlags, const TPoint& point,
                                   uint8_t modifiers, TEventData* event) {
    CSpView* focus = FocusSpView();
    if ((clickFlags & kSpContextClickFlags) || !focus || !referenceSink) return 0;
    CSpView* view = CObject::IsA(hit, kCSpViewClassTag) ? static_cast<CSpView*>(hit) : focus;
    T3DCoords cell;
    if (!view->PointToCell(point, false, &cell, nullptr, nullptr, nullptr)) return 0;
    // The cell pressed is a new reference; the range dragged over replaces it as it grows.
    ClearRanges(1);
    AddRange(T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                          static_cast<int16_t>(cell.row + 1),
                          static_cast<int16_t>(cell.plane + 1)));
    try {
        TrackCells(view, point, modifiers, event,
                   [](CSpSelection* s, CSpView*, const T3DCoords& to, const TPoint&) {
                       s->ExtendFromEditCell(to);
                   });
    } catch (...) {
        EndPointing();
        throw;
    }
    EndPointing();
    return 1;
}
