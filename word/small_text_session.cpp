/*
 * Lays out single parts of a small text and runs the edit sessions on them. A session is keyed by
 * the container slot of its reflow, so the same number finds the session entry, the reflow and,
 * through the installed calls, the part. NewEditSession builds slot, reflow and view in that
 * order, and TerminateEditSession takes them down again. In between, PartReflowed fits auto-sized
 * views to their laid-out text, and a session's dirty mark records that its text was touched. The
 * reflow calls, the view maker and the force flag are shared by all texts, and no session starts
 * until the calls and the maker are set.
 */
#include "word/small_text_session.h"

#include "components/kernel/containers.h"
#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "storage/item_addresses/address.h"
#include "text/reflow/text_reflow.h"
#include "text/calculated/text_element_kinds.h"
#include "graphics/values/matrix.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/view.h"
#include "word/small_reflow.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/undo/undo_behavior.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "word/small_text.h"
#include "word/views/word_view.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

TPartReflowCalls sPartReflowCalls;
bool sForcePartAutoSize = false;

} // namespace

// Sets a one-shot request that the next TakePartAutoSizeForce hands out and clears, whichever text
// asks.
void ForcePartAutoSize() {
    sForcePartAutoSize = true;
}

// Reads and clears in one step, so one request forces at most one sizing.
bool TakePartAutoSizeForce() {
    const bool force = sForcePartAutoSize;
    sForcePartAutoSize = false;
    return force;
}

// Returns the former calls so that a caller can put them back later.
TPartReflowCalls SetPartReflowCalls(const TPartReflowCalls& calls) {
    const TPartReflowCalls before = sPartReflowCalls;
    sPartReflowCalls = calls;
    return before;
}

const TPartReflowCalls& PartReflowCalls() {
    return sPartReflowCalls;
}

// Makes the slot before its reflow exists: the reflow index starts at 0, meaning none, and
// NewPartReflow writes the real one. List indexes start at 1, so 0 cannot be mistaken for an
// entry.
int32_t CSmallText::NewPartSlot() {
    CContainers* slots = MakeContainers(kSmallTextSlotEntryType);
    // A slot naming the text itself, with room for the index of its reflow.
    uint8_t head[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(TContDataHead{}, head);
    std::vector<uint8_t> element(head, head + headSize);
    // The four extra bytes hold the int32_t index, so the later ReplaceAt calls write into room
    // the element already has.
    element.resize(element.size() + sizeof(int32_t), 0);
    const int32_t slot = slots->CVarAddrList::InsertInOrder(nullptr, element.data(),
                                                            static_cast<int16_t>(element.size()));
    const TAddress self(this, 0);
    const int32_t none = 0;
    slots->ReplaceAt(slot, &self, nullptr, &none, sizeof none);
    return slot;
}

// Returns null only when no make call is installed; a make call that yields nothing is an error
// and throws. The slot has to come first because the reflow is made with its number, while the
// list index is known only after AddReflow.
CTextReflow* CSmallText::NewPartReflow(uint16_t pipe) {
    const TPartReflowCalls& calls = PartReflowCalls();
    if (!calls.make) return nullptr;
    const int32_t slot = NewPartSlot();
    CTextReflow* reflow = nullptr;
    try {
        reflow = calls.make(this, slot, pipe);
        if (!reflow) ThrowError(kStatusNotHandled);
        const int32_t index = AddReflow(reflow); // the list takes the reference
        Containers()->ReplaceAt(slot, nullptr, nullptr, &index, sizeof index);
    } catch (...) {
        // The slot must not outlive a failed creation, as it would stay in the containers with
        // index 0 and no reflow.
        Containers()->DeleteAt(slot);
        throw;
    }
    return reflow;
}

CTextReflow* CSmallText::NewViewReflow() {
    return NewPartReflow(kSmallViewReflowPipe);
}

// Undoes NewPartReflow: first the list entry, then the slot. A null reflow is ignored.
void CSmallText::DropPartReflow(CTextReflow* reflow) {
    if (!reflow) return;
    // Read before the deletion below, since the list holds the reference and the reflow may be
    // gone afterwards.
    const int32_t slot = reflow->ContainerSlot();
    for (int32_t index = 1; index <= ReflowCount(); ++index)
        if (ReflowAt(index) == reflow) {
            DeleteReflowAt(index);
            break;
        }
    CContainers* slots = Containers();
    // The slot may already have been removed, so its range and validity are checked before it is
    // deleted.
    if (slots && slot >= 1 && slot <= slots->Count() && slots->ElementValid(slot))
        slots->DeleteAt(slot);
}

// Gives 0 for a null reflow or when no partOf call is installed, so callers can pass the result of
// SlotReflow unchecked and treat 0 as no part.
uint32_t CSmallText::PartOfReflow(const CTextReflow* reflow) {
    const TPartReflowCalls& calls = PartReflowCalls();
    return reflow && calls.partOf ? calls.partOf(reflow) : 0;
}

// ---- edit sessions ----

namespace {

CSmallText::TEditViewMaker sEditViewMaker = nullptr;

// What the host view is told when the view of a session is made (the view as an object value).
constexpr uint32_t kSmallTextEditViewCreated = 0x15FA03A;

// Zero and negative sides count as unbounded too, so a part without a set size is laid out as wide
// or high as its text needs.
bool Unbounded(Fixed side) {
    return side <= 0 || side >= kSmallTextUnbounded;
}

} // namespace

CSmallText::TEditViewMaker CSmallText::SetEditViewMaker(TEditViewMaker maker) {
    const TEditViewMaker before = sEditViewMaker;
    sEditViewMaker = maker;
    return before;
}

// Finds a session by slot number; 0 and negative numbers never match. The pointer goes into the
// session list itself, so adding or erasing a session makes it invalid.
CSmallText::TEditSession* CSmallText::Session(int32_t session) {
    for (TEditSession& s : sessions)
        if (s.slot == session && session > 0) return &s;
    return nullptr;
}

const CSmallText::TEditSession* CSmallText::Session(int32_t session) const {
    return const_cast<CSmallText*>(this)->Session(session);
}

// Returns the slot number that names the session from then on, or 0 if the part is unknown or the
// calls or the view maker are not installed. Failures after the reflow is made throw, once the
// reflow and its slot are dropped again.
int32_t CSmallText::NewEditSession(uint32_t part, const TPoint& origin, CView* host,
                                   uint16_t viewFlags, const TRect* frame,
                                   const TSMatrix* transform) {
    TTextElemRecord record;
    const TPartReflowCalls& calls = PartReflowCalls();
    if (!PartRecord(part, &record) || !calls.make || !calls.setPart || !sEditViewMaker) return 0;
    TSmallTextInfo size{};
    pieces->GetArea(record, &size);
    const TPoint extent(Unbounded(size.width) ? kSmallTextUnbounded : size.width,
                        Unbounded(size.height) ? kSmallTextUnbounded : size.height);
    DropNewestTextUndo();
    TRect area(0, 0, extent.x, extent.y);
    // With a frame the layout area starts at the origin, otherwise at 0,0. Either way its size is
    // the part's, not the frame's. For origin 10,20 and a part of 100 by 50 without a frame, the
    // area is 0,0,100,50 and the view frame below becomes 10,20,110,70.
    if (frame) area = TRect(origin.x, origin.y, origin.x + extent.x, origin.y + extent.y);
    // A vertical part is laid out turned: its reflow exchanges the area's coordinates.
    const bool vertical = (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartVertical) != 0;
    const uint16_t styleParts = (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartRealWhiteSpace)
                                    ? kSmallStylePartsRealWhite
                                    : kSmallStylePartsPrivateWhite;
    CTextReflow* reflow = NewPartReflow(kSmallReflowPipe);
    if (!reflow) return 0;
    TEditSession session;
    session.slot = reflow->ContainerSlot();
    try {
        if (vertical) reflow->SetFlags(kReflowVertical, kReflowVertical);
        calls.setPart(reflow, part, styleParts, area);
        // Text typed at the part's end joins it.
        pieces->PrepareForPaste(&record);
        // The record is a local copy, so the preparation reaches the part only when it is written
        // back here. TerminateEditSession writes the passive form back in the same way.
        pieces->ReplaceTextElem(part, &record);
        TRect at = frame ? *frame
                         : TRect(origin.x, origin.y, origin.x + area.right - area.left,
                                 origin.y + area.bottom - area.top);
        // The lines must be laid out before ContentExtent can measure them for an auto-sized view.
        reflow->ReflowNow(false);
        // The width alone decides whether the session sizes itself; an unbounded height with a
        // bounded width leaves the frame as it is.
        if (at.right - at.left >= kSmallTextUnbounded) {
            // The frame starts at the origin as wide and high as the text.
            session.autoSize = true;
            session.extent = reflow->ContentExtent(false, 0);
            // With left 100, top 50 and an extent of 200 by 30, a vertical part gets the frame
            // 70,50,100,250, while a horizontal one gets 100,50,300,80.
            if (vertical) {
                // Turned, the lines stack leftward from the origin and run down.
                at.right = at.left;
                at.left -= session.extent.y;
                at.bottom = at.top + session.extent.x;
            } else {
                at.right = at.left + session.extent.x;
                at.bottom = at.top + session.extent.y;
            }
        }
        session.view = sEditViewMaker(reflow, at, static_cast<uint16_t>(viewFlags));
        if (!session.view) ThrowError(kStatusNotHandled);
        if (transform && *transform != TSMatrix() &&
            CObject::IsA(session.view, kCMivoViewClassTag)) {
            // The transform maps the host's points; the view's mapping maps its own, which
            // start at its location: moved there, mapped, moved back.
            auto* mapped = static_cast<CMivoView*>(session.view);
            const TPoint place = mapped->Location();
            TSMatrix own = *transform;
            own.Move(place.x, place.y);
            own.tx -= place.x;
            own.ty -= place.y;
            // The two offsets were changed directly, so the matrix has to work out its complexity
            // again before the view takes it.
            own.UpdateComplexity();
            mapped->SetMapping(own, place);
        }
    } catch (...) {
        // The session is not in the list yet, so dropping the reflow and slot is enough to keep a
        // half-built session from being found.
        DropPartReflow(reflow);
        throw;
    }
    // Listed before the host and the reflow calls run, because PartReflowed looks the session up
    // by slot and does nothing if it is missing.
    sessions.push_back(session);
    if (host) {
        TValue made(session.view, kCObjectClassTag);
        host->SetProperty(kSmallTextEditViewCreated, &made, nullptr);
        host->AddSubView(session.view, nullptr, 0);
    }
    if (vertical) {
        // Its frame turned, a vertical part's view is sized once whatever its extent.
        ForcePartAutoSize();
        if (calls.afterReflow)
            calls.afterReflow(reflow);
        else
            PartReflowed(reflow, TakePartAutoSizeForce());
        TakePartAutoSizeForce(); // never left for another reflow
        if (!session.autoSize) reflow->SetCommonLineWidth(-1);
    }
    SelectPartInView(part, session.view, session.autoSize);
    return session.slot;
}

// Selects the whole part, from its start to after its end. The positions are cloned because the
// selection list keeps them, while the record's own stay with the part. Typing still pending is
// flushed before the old selections go.
void CSmallText::SelectPartInView(uint32_t part, CView* view, bool changed) {
    TTextElemRecord record;
    uint16_t flags = 0;
    // A view outside any window has no target to hold a selection: the host selects later.
    if (!CObject::IsA(view, kCWordViewClassTag) || !view->DispatchTargetObject(&flags) ||
        !PartRecord(part, &record))
        return;
    CTPList* tps = TextBlocks()->TPList();
    CTextSelList* selection = MakeSelection(view, nullptr);
    TTextSelection whole;
    whole.range.start = tps->CloneTP(record.head.range.start, 0, 0);
    whole.range.end = tps->CloneTP(record.head.range.end, kTPAfter, 0);
    selection->FlushTyping();
    selection->RemoveAllSelections();
    selection->AddSelection(whole, false); // the list holds the pointers now
    if (changed) selection->SelectionChanged();
}

// Removes the newest undo step if it is typing in this very text; during an import the newest step
// goes whatever it is. Starting and ending a session both call this.
void CSmallText::DropNewestTextUndo() {
    CActor* context = UndoContext();
    auto* undo = context
                     ? static_cast<CUndoBehavior*>(context->FindBehavior(kCUndoBehaviorClassTag))
                     : nullptr;
    if (!undo) return;
    CUndoer* first = nullptr;
    std::vector<CUndoer*> further;
    undo->GetUndoers(&first, &further);
    CUndoer* newest = further.empty() ? first : further.back();
    if (!newest) return;
    // While an import builds documents no typing is an undo step, whoever's record is newest.
    if (!gImportInProg && (!CObject::IsA(newest, kCUndoWordClassTag) ||
                           static_cast<CUndoWord*>(newest)->PipeHead() != this))
        return;
    // Index 0 is the first undoer and the further ones follow from 1, so with three further ones
    // the newest is at index 3.
    undo->RemoveUndo(further.empty() ? 0 : static_cast<int32_t>(further.size()));
}

// Stores the text in its passive form, then removes the session, its view and its reflow, in that
// order. An unknown id does nothing.
void CSmallText::TerminateEditSession(int32_t id) {
    TEditSession* session = Session(id);
    if (!session) return;
    DropNewestTextUndo();
    CTextReflow* reflow = SlotReflow(id);
    const uint32_t part = PartOfReflow(reflow);
    TTextElemRecord record;
    if (reflow && PartRecord(part, &record)) {
        pieces->PrepareForPassiveStorage(&record);
        pieces->ReplaceTextElem(part, &record);
        // Runs while the session is still listed with its view, since PartReflowed needs both to
        // give an auto-sized view its last size.
        PartReflowed(reflow, false);
        if (!(record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartRealWhiteSpace))
            ConvertSpecWhite(part, true);
    }
    // The view is taken out first because the erase below makes the session pointer invalid. From
    // then on, calls that come back during the removal no longer find this session.
    CView* view = session->view;
    session->view = nullptr;
    sessions.erase(sessions.begin() + (session - sessions.data()));
    if (view) {
        if (CView* host = view->SuperView()) host->RemoveSubView(view, 0);
        // The view leaves this text's views now: it may outlive its reflow (a selection still
        // names it), and a view without reflow no longer finds its text to leave it.
        RemoveView(view);
        view->Release();
    }
    // DropPartReflow also deletes the slot, so the slot is deleted directly only when there is no
    // reflow.
    if (reflow)
        DropPartReflow(reflow);
    else if (Containers() && Containers()->ElementValid(id))
        Containers()->DeleteAt(id);
}

CView* CSmallText::EditView(int32_t session) const {
    const TEditSession* s = Session(session);
    return s ? s->view : nullptr;
}

CTextReflow* CSmallText::SessionReflow(int32_t session) const {
    return Session(session) ? const_cast<CSmallText*>(this)->SlotReflow(session) : nullptr;
}

bool CSmallText::EditSessionDirty(int32_t session) const {
    const TEditSession* s = Session(session);
    return s && s->dirty;
}

// Setting an already dirty session dirty again still tells the selection; clearing the mark tells
// it nothing.
void CSmallText::ChangeEditSessionDirty(int32_t session, bool dirty) {
    TEditSession* s = Session(session);
    if (!s) return;
    s->dirty = dirty;
    // The view's selection takes the changed text in (its styles and runs).
    if (dirty && CObject::IsA(s->view, kCWordViewClassTag))
        if (CTextSelList* selection = static_cast<CWordView*>(s->view)->TextSelection())
            selection->SelectionChanged();
}

uint32_t CSmallText::PartFromView(CView* view) {
    if (!CObject::IsA(view, kCWordViewClassTag)) return 0;
    return PartOfReflow(static_cast<CWordView*>(view)->Reflow());
}

// On failure the output stays untouched. On success it gets the record's own positions, not clones
// as in SelectPartInView, so the caller must not dispose of them.
bool CSmallText::PartRangeOfView(CView* view, TSimpleTextSelection* out) {
    TTextElemRecord record;
    const uint32_t part = PartFromView(view);
    if (!part || !out || !PartRecord(part, &record) || !record.head.range.start) return false;
    out->start = record.head.range.start;
    out->end = record.head.range.end;
    return true;
}

void CSmallText::Flush(int32_t session) {
    const TEditSession* s = Session(session);
    if (s && CObject::IsA(s->view, kCWordViewClassTag))
        if (CTextSelList* selection = static_cast<CWordView*>(s->view)->TextSelection())
            selection->FlushTyping();
}

// A null transform resets the view's mapping. Views of another class keep theirs and are only
// redrawn.
void CSmallText::ChangeTransformForEdit(int32_t session, const TTransformData* transform) {
    const TEditSession* s = Session(session);
    CTextReflow* reflow = SessionReflow(session);
    if (!s || !reflow || !s->view) return;
    reflow->ReflowNow(false);
    // Invalidated before and after the mapping changes, so that both the old and the new place of
    // the text are redrawn.
    s->view->InvalidateView(nullptr);
    if (CObject::IsA(s->view, kCMivoViewClassTag)) {
        auto* view = static_cast<CMivoView*>(s->view);
        if (transform)
            view->SetMapping(transform->mapping, TPoint(0, 0));
        else
            view->ResetMapping();
    }
    s->view->InvalidateView(nullptr);
}

int32_t CSmallText::StartMouseTracking(int32_t session, uint8_t button, const TPoint& global,
                                       uint32_t modifiers, uint8_t clicks, TEventData* event) {
    const TEditSession* s = Session(session);
    if (!s || !s->view) return 0;
    // Kept in a local because the session entry may be gone once the click has been handled.
    CView* view = s->view;
    view->AddRef(); // the click may end the session
    // A view's mouse-down takes the point in its own coordinates, as the views' hit search
    // hands it on.
    TPoint where = global;
    view->GlobalToLocal(&where, nullptr, 1);
    int32_t answer = 0;
    try {
        answer = view->DispatchMouseDown(button, where, modifiers, clicks, 0, 0, nullptr, event);
    } catch (...) {
        view->Release();
        throw;
    }
    view->Release();
    return answer;
}

// Tells whether the range touches the part of any session. Each touched part loses its metrics
// every time, but its selection is told only when the session first turns dirty.
bool CSmallText::MarkTouchedSessions(const TTextRange& range) {
    CTextBlockList* blocks = TextBlocks();
    if (!blocks || !range.start || !range.end) return false;
    bool touched = false;
    for (TEditSession& s : sessions) {
        TTextElemRecord record;
        if (!PartRecord(PartOfReflow(SlotReflow(s.slot)), &record)) continue;
        if (!(blocks->CompareRanges(record.head.Range(), range) & 0x1B)) continue;
        touched = true;
        ClearPartMetrics(PartOfReflow(SlotReflow(s.slot)));
        if (!s.dirty) ChangeEditSessionDirty(s.slot, true);
    }
    return touched;
}

// Moves the layout area to a new top left and keeps its size. Returns false if there is no reflow
// or the area already starts at that point.
bool CSmallText::ChangeAnchor(int32_t session, const TPoint& point) {
    CTextReflow* reflow = SessionReflow(session);
    if (!reflow) return false;
    const TRect& area = reflow->Area();
    if (area.left == point.x && area.top == point.y) return false;
    // An unbounded side stays as long, as far as the coordinates reach.
    const auto far = [](Fixed from, int64_t length) {
        // The sum is made in 64 bits and capped: a side of 2147483647 moved to start at 10 ends at
        // 2147483647 instead of overflowing.
        return static_cast<Fixed>(std::min<int64_t>(from + length, INT32_MAX));
    };
    const TRect moved(point.x, point.y, far(point.x, static_cast<int64_t>(area.right) - area.left),
                      far(point.y, static_cast<int64_t>(area.bottom) - area.top));
    reflow->SetArea(&moved);
    return true;
}

// The null test matters because a session without a view would otherwise match a null argument.
// The alignment takes effect the next time PartReflowed sizes the view.
void CSmallText::SetEditAlignment(CView* view, uint8_t alignment) {
    for (TEditSession& s : sessions)
        if (view && s.view == view) s.alignment = alignment;
}

uint8_t CSmallText::EditAlignment(int32_t session) const {
    const TEditSession* s = Session(session);
    return s ? s->alignment : 0;
}

// Gives the part a new size and lays out again each session that shows it. Nothing is redone when
// the pieces report no change.
void CSmallText::AreaChange(uint32_t part, const TRect& area) {
    if (!pieces || !PartExists(part)) return;
    const TSmallTextInfo size{area.right - area.left, area.bottom - area.top};
    if (!pieces->AreaChange(part, size)) return;
    ClearPartMetrics(part);
    const TPartReflowCalls& calls = PartReflowCalls();
    // The reflows are gathered first, so the calls below do not run while the session list is
    // being walked.
    std::vector<CTextReflow*> shown;
    for (const TEditSession& s : sessions)
        if (CTextReflow* reflow = SlotReflow(s.slot); reflow && PartOfReflow(reflow) == part)
            shown.push_back(reflow);
    SuspendUpdates();
    try {
        for (CTextReflow* reflow : shown) {
            if (calls.afterReflow)
                calls.afterReflow(reflow);
            else
                PartReflowed(reflow, false);
            reflow->ClearLines();
            reflow->ReflowNow(false);
        }
    } catch (...) {
        // Updates must be resumed on this path too, or the suspension would outlast the failed
        // layout.
        ResumeUpdates();
        throw;
    }
    ResumeUpdates();
}

// Fits the session's view to its text. Without force, only auto-sized sessions whose extent has
// changed go on; force skips both tests but still needs a session with a view.
void CSmallText::PartReflowed(CTextReflow* reflow, bool force) {
    TEditSession* session = reflow ? Session(reflow->ContainerSlot()) : nullptr;
    if (!session || !session->view || (!session->autoSize && !force)) return;
    const TPoint extent = reflow->ContentExtent(false, 0);
    if (extent == session->extent && !force) return;
    CView* view = session->view;
    const TPoint at = view->Location();
    const TRect old(at.x, at.y, at.x + view->Size().x, at.y + view->Size().y);
    // A vertical part's lines run down its view: the view is the extent turned.
    const TPoint size = (reflow->Flags() & kReflowVertical) ? TPoint(extent.y, extent.x) : extent;
    // The top stays; the width grows from the edge the alignment keeps.
    const TRect frame = AutoSizedViewFrame(view, old, size, session->alignment);
    // The old frame is invalidated before the move and the new one after it, so no stale text
    // stays behind when the view shrinks or shifts.
    view->InvalidateView(nullptr);
    view->SetLocation(TPoint(frame.left, frame.top));
    view->SetSizeDirect(size);
    view->InvalidateView(nullptr);
    session->extent = extent;
    // The owner is told last, when the view already has the frame it reports.
    TellOwnerOfPartFrame(this, PartOfReflow(reflow), frame, session->alignment);
}
