// What a mouse-down in a word view asks of the view: its reflow, focus and handles, the resize
// of the selected floating object with its grey outline, the text position under a point, the
// drag of the selected text and the click tracking by characters, words and paragraphs.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/application/application.h"
#include "runtime/modification_tables/modification_table.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"
#include "ui/mouse/mouse_hook_interfaces.h"
#include "ui/mouse/mouse_tracker.h"
#include "word/views/text_click_feedback.h"
#include "word/views/word_view.h"
#include "word/word_contents.h"

#include <algorithm>
#include <vector>

namespace {

// The pixel a handle is hit within, in view units.
constexpr Fixed kClickDevicePixel = 0x10000;
// Both trackers that can start a drag in the text and the one that resizes the frame are given
// this same threshold.
constexpr int16_t kClickDragThreshold = 3;
constexpr uint16_t kClickFocusDrawing = 1;

// Whether the modifiers mean the modification in the group (the last entry found decides).
bool ModifiersMean(uint32_t group, uint8_t modifiers, uint32_t meaning) {
    if (!gApplication || !gApplication->Modifications()) return false;
    const int32_t records = gApplication->Modifications()->CountRecords(group);
    if (records <= 0) return false;
    // The lookup receives a bare pointer, so the buffer is sized for every record the group has.
    std::vector<uint32_t> meanings(static_cast<size_t>(records));
    const int32_t found = gApplication->LookupModifications(group, modifiers, 0, meanings.data());
    // The result is a count, so the deciding entry sits at found - 1. With nothing found the first
    // test fails and the index is never formed.
    return found > 0 && meanings[static_cast<size_t>(found - 1)] == meaning;
}

// Takes the overlay off the screen before dropping its reference, on every way out of the resize,
// exceptions included. It stays idle when no overlay was made.
struct TOverlayHolder {
    Sorvex::IViewOverlay* overlay = nullptr;
    ~TOverlayHolder() {
        if (!overlay) return;
        overlay->Remove();
        overlay->Release();
    }
};

} // namespace

CObject* CWordView::ClickReflow() {
    return Reflow();
}

// The focus is handed out unreleased, so releasing it falls to the caller, as TextRangeAt does
// with the focus it takes for itself.
IFocus* CWordView::AcquireClickFocus() {
    return Focus(kClickFocusDrawing);
}

// A shown frame is copied out even when the point misses the handles. A result of 0 therefore
// means either no frame, with the output untouched, or no handle hit, with the output filled.
int32_t CWordView::ClickFrameHandle(const TPoint& point, TRect* frame) {
    const TRect* shown = FloatingFrame();
    if (!shown) return 0;
    if (frame) *frame = *shown;
    return HitFrameHandle(point, kClickDevicePixel);
}

bool CWordView::FloatingElementSize(CTextSelList*, TPoint* size) {
    // The frame shows the object at its recorded size.
    const TRect* shown = FloatingFrame();
    if (!shown || !size) return false;
    *size = TPoint(shown->right - shown->left, shown->bottom - shown->top);
    return true;
}

// Follows the mouse until release or cancel. The result is rewritten during the drag and is not
// put back on a cancel, so the return value has to be checked before the result is used.
bool CWordView::TrackFrameResize(IFocus* focus, int32_t handle, const TRect& frame,
                                 const TPoint& elementSize, TRect* result) {
    CTextReflow* shown = Reflow();
    const bool vertical = shown && shown->Vertical();
    // Handles count from 1 and the cursor tables from 0: handle 1 reads entry 0. The 0 that
    // ClickFrameHandle gives for no hit must not be passed in.
    LookupCursor((vertical ? kCursorHandlesVertical : kCursorHandles)[handle - 1]);
    *result = frame;
    auto* feedback = new XTextSelListMouseDownInViewFeedback(focus, frame);
    TOverlayHolder hold;
    {
        // The service is needed just to make the overlay and is let go before tracking begins.
        // Without a service the resize still works, with no outline shown.
        TempRef<Sorvex::IViewOverlayService> service(Sorvex::AcquireViewOverlayService());
        if (service.Get())
            hold.overlay = static_cast<Sorvex::IViewOverlay*>(
                service->CreateOverlay(focus, feedback, 0, false, Sorvex::IID_IViewOverlay));
    }
    feedback->Release(); // the overlay keeps its own
    // Tracking starts from the handle's own point, not from where in the handle the button went
    // down.
    TempRef<CMouseTracker> tracker(new CMouseTracker(
        this, kTrackLeftButton, HandlePoint(frame, handle), 0, kClickDragThreshold, nullptr));
    bool released = false;
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        if (change & kTrackMoved) {
            // The modifiers are read again at each move, so pressing or letting go of the key
            // during the drag counts from the next move on. Handles other than the corner ignore
            // it.
            const bool proportional =
                handle == kHandleCorner &&
                ModifiersMean(kModsFrameResize, tracker->CurrentModifiers(), kModKeepProportions);
            // Each step is computed from the starting frame, not from the previous step, so
            // rounding and proportions cannot drift as the drag goes on.
            const TRect next = ResizedFloatingFrame(frame, handle, tracker->CurrentPoint(),
                                                    proportional, elementSize);
            if (!(next == *result)) {
                *result = next;
                feedback->SetRect(next);
            }
            if (hold.overlay) hold.overlay->Refresh();
        }
        // Cancel is tested before release, so a change that carries both ends the resize as not
        // released.
        if (change & kTrackCancelled) break;
        if (change & kTrackReleased) {
            released = true;
            break;
        }
    }
    return released;
}

bool CWordView::FloatingObjectAt(const TPoint&, TTextRange*) {
    return false;
}

// On success the caller owns both TPs and must dispose of them or hand them to a selection. On
// failure the range is left as it was.
bool CWordView::TextRangeAt(const TPoint& point, bool, TTextRange* range) {
    CTextReflow* shown = Reflow();
    CWordContents* text = Text();
    if (!shown || !text || !range || !text->TextBlocks()) return false;
    // The section stacked in the container, or its footnote area, that lies under the point.
    if (CTextReflow* under = shown->ReflowAtPoint(point, true)) shown = under;
    THitResult hit;
    // The focus may be null; the hit test is then run without one.
    IFocus* focus = Focus(0);
    shown->HitTest(0, point, &hit, 0, focus);
    if (focus) focus->Release();
    if (hit.tp == 0) return false;
    CTPList* tps = text->TextBlocks()->TPList();
    range->start = hit.tp;
    // The end is a TP of its own, so that the two ends can be disposed of separately.
    range->end = tps->CloneTP(hit.tp, 0, 0);
    return true;
}

TTextDragResult CWordView::TrackTextDrag(CTextSelList* selection, IFocus* focus,
                                         TEventData* event) {
    TTextDragResult outcome;
    TPoint where;
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, kTrackLeftButton, where, 0, kClickDragThreshold, event));
    for (;;) {
        const uint16_t change = tracker->WaitForChange();
        // DragSelection runs on the first move and not again, however many moves follow; the flag
        // both guards it and tells the caller that a drag took place.
        if ((change & kTrackMoved) && !outcome.moved) {
            outcome.moved = true;
            tracker->DragSelection(selection, focus, nullptr, false);
        }
        if (change & kTrackCancelled) {
            outcome.cancelled = true;
            break;
        }
        if (change & kTrackReleased) {
            outcome.released = true;
            break;
        }
    }
    return outcome;
}

// Replaces the selection with what was clicked, then lets a single click grow into a drag or
// follow a link. A point that hits no text leaves the existing selection alone.
void CWordView::TrackTextClick(CTextSelList* selection, const TPoint& point, uint32_t button,
                               uint8_t clicks, TEventData* event) {
    CWordContents* text = Text();
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!selection || !blocks) return;
    CTPList* tps = blocks->TPList();
    TTextRange at{};
    if (!TextRangeAt(point, true, &at)) return;
    TTextSelection record;
    if (clicks >= 3) {
        record.range.start = blocks->NewTPAtParagraphStart(at.start);
        record.range.end = blocks->NewTPAtParagraphEnd(at.start);
        // The paragraph ends are new TPs, so the pair from the hit test is no longer needed. In
        // the single-click branch that pair goes into the record instead and must not be disposed
        // of.
        tps->DisposeTP(at.start);
        tps->DisposeTP(at.end);
    } else if (clicks == 2) {
        const TTextRange word = blocks->RangeAroundTP(at.start);
        record.range.start = word.start;
        record.range.end = word.end;
        tps->DisposeTP(at.start);
        tps->DisposeTP(at.end);
    } else {
        record.range.start = at.start;
        record.range.end = at.end;
    }
    // The anchor is kept as a number, because the selection holding its TP is replaced at every
    // step of the drag.
    const int32_t anchor = blocks->PosOfTP(record.range.start);
    selection->RemoveAllSelections();
    selection->AddSelection(record, false);
    selection->ScheduleHilite(0);
    if (clicks != 1 || !Window()) return;
    // Dragging after a single click extends the range from where the click was.
    TempRef<CMouseTracker> tracker(
        new CMouseTracker(this, kTrackLeftButton, point, 0, kClickDragThreshold, event));
    bool dragged = false;
    uint16_t change = 0;
    for (;;) {
        change = tracker->WaitForChange();
        if (change & kTrackMoved) {
            // Set before the point is tested, so a drag that never reaches other text still counts
            // as one and follows no link.
            dragged = true;
            TTextRange to{};
            if (TextRangeAt(tracker->CurrentPoint(), false, &to)) {
                const int32_t pos = blocks->PosOfTP(to.start);
                tps->DisposeTP(to.start);
                tps->DisposeTP(to.end);
                TTextSelection extended;
                // With the anchor at 40, a point at 25 selects 25 to 40 and is marked backwards,
                // while a point at 60 selects 40 to 60. Ordering the ends keeps start from passing
                // end.
                extended.range.start = blocks->NewTPAt(std::min(anchor, pos), 0);
                extended.range.end = blocks->NewTPAt(std::max(anchor, pos), 0);
                extended.backwards = pos < anchor;
                selection->RemoveAllSelections();
                selection->AddSelection(extended, false);
                selection->ScheduleHilite(0);
            }
        }
        // Tested after the move is handled, so a change that brings a move and the release
        // together still extends the selection to the last point.
        if (change & (kTrackCancelled | kTrackReleased)) break;
    }
    // A plain click that comes up where it went down (the tracker tells a release inside the
    // drag threshold as a cancelled drag) follows the hyperlink there; one the user called off
    // with Escape before letting go follows nothing.
    if (dragged || !(change & (kTrackReleased | kTrackCancelled)) || tracker->CancelledByUser() ||
        button != Sorvex::kMouseButtonLeft || selection->Count() != 1)
        return;
    // Records count from 1, and the test above has made sure there is exactly one.
    const TTextSelection now = selection->RecordAt(1);
    text->FinishClick({now.range.start, now.range.end, 0}, 0);
}

void CWordView::ShowContextMenu(CTextSelList* selection, const TPoint& point) {
    if (selection) selection->DoContextMenu(this, &point, 0);
}
