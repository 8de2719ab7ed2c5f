// CWordContents with its word views: a range revealed and selected in a view, the text range
// under a point and the mouse selection that follows a drag, also into another view of the
// same text.
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "core/dictionaries/dictionary.h"
#include "core/kernel/exception.h"
#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "word/text_selection_value.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/modification_values.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/noti_thread.h"
#include "core/kernel/application_hooks.h"
#include "graphics/shapes/shape.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "word/small_text.h"
#include "text/engine/text_block_list.h"
#include "ui/views/view_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/mouse/mouse_tracker.h"
#include "word/views/word_view.h"
#include "storage/documents/index_list.h"
#include "word/word_contents.h"
#include "word/word_tokens.h"
#include "ui/views/window_target_hold.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The units of the mouse-selection tags, by their column in the table of modes.
enum class TUnit { kChars, kWords, kParagraphs };
enum class TMode { kNew, kExtend, kAdd };

struct TModeOf {
    uint32_t tag;
    TMode mode;
    TUnit unit;
};
constexpr TModeOf kModes[] = {
    {kSelectNewChars, TMode::kNew, TUnit::kChars},
    {kSelectNewWords, TMode::kNew, TUnit::kWords},
    {kSelectNewParagraphs, TMode::kNew, TUnit::kParagraphs},
    {kSelectExtendChars, TMode::kExtend, TUnit::kChars},
    {kSelectExtendWords, TMode::kExtend, TUnit::kWords},
    {kSelectExtendParagraphs, TMode::kExtend, TUnit::kParagraphs},
    {kSelectAddChars, TMode::kAdd, TUnit::kChars},
    {kSelectAddWords, TMode::kAdd, TUnit::kWords},
    {kSelectAddParagraphs, TMode::kAdd, TUnit::kParagraphs},
};
const TModeOf* ModeOf(uint32_t tag) {
    for (const TModeOf& m : kModes)
        if (m.tag == tag) return &m;
    return nullptr;
}

constexpr int16_t kTrackThreshold = 3;
// How much wider than its hilite a revealed range shows.
constexpr Fixed kRevealMargin = 1 << 16;
// How often a pending reveal is posted again before it gives up on its view; while the text
// is still being laid out, how often it waits for that to end.
constexpr int kPendingRevealPosts = 20;
constexpr int kPendingLayoutPosts = 5000;

// The word view of this text that the view is, else null.
CWordView* WordViewOf(CView* view, CWordContents* text) {
    if (!CObject::IsA(view, kCWordViewClassTag)) return nullptr;
    auto* word = static_cast<CWordView*>(view);
    return word->Text() == text && word->Reflow() ? word : nullptr;
}

// Frees the two pointers of a range unless they were handed on.
struct TPointerPair {
    CTPList* tps;
    TTextRange range{};
    explicit TPointerPair(CTPList* list) : tps(list) {}
    ~TPointerPair() { Free(); }
    void Free() {
        if (range.start) tps->DisposeTP(range.start);
        if (range.end) tps->DisposeTP(range.end);
        range = {};
    }
    TTextRange Take() {
        const TTextRange taken = range;
        range = {};
        return taken;
    }
};

// The mouse as the steps of a selection drag.
class TMouseSteps final : public ISelectionTrackSteps {
public:
    TMouseSteps(CView* view, const TPoint& where, uint8_t modifiers)
        : tracker(new CMouseTracker(view, kTrackLeftButton, where, modifiers, kTrackThreshold,
                                    nullptr)) {}
    bool NextStep(CView** view, TPoint* point) override {
        for (;;) {
            const uint16_t change = tracker->WaitForChange();
            if (change & (kTrackReleased | kTrackCancelled)) {
                cancelled = tracker->CancelledByUser();
                return false;
            }
            if (!(change & kTrackMoved)) continue;
            CView* under = tracker->ViewUnderMouse();
            if (under && under != tracker->TrackedView()) tracker->SetView(under);
            *view = tracker->TrackedView();
            *point = tracker->CurrentPoint();
            return true;
        }
    }

    bool Cancelled() const override { return cancelled; }

private:
    TempRef<CMouseTracker> tracker;
    bool cancelled = false;
};

// The word view of the text whose reflow shows the position, or null.
CWordView* ViewShowing(CWordContents* text, int32_t position) {
    TViewsIterator* views = text->NewViewsIterator();
    if (!views) return nullptr;
    CTextBlockList* blocks = text->TextBlocks();
    CWordView* shown = nullptr;
    CObject* v = nullptr;
    while (!shown && views->PlusPlus(&v)) {
        CWordView* word = WordViewOf(dynamic_cast<CView*>(v), text);
        if (!word) continue;
        CTextReflow* reflow = word->Reflow();
        const int32_t first = blocks->PosOfTP(reflow->FirstTP());
        const int32_t last = blocks->PosOfTP(reflow->LastTP());
        if (position >= first && position <= last) shown = word;
    }
    delete views;
    return shown;
}

// The record of the scroll message: its kind, then the area to show as a rectangle twice.
struct TScrollToRecord {
    int32_t kind = kScrollKindRect;
    TRect area;
    TRect again;
};

// Brings the view's window to the front and scrolls the view to the range's hilite, a point
// wider on either side so that a caret shows too. A range without a hilite scrolls nowhere.
void BringIntoView(CWordView* view, int32_t from, int32_t to) {
    CView* window = view->GetWindow();
    if (CObject::IsA(window, kCWindowClassTag) && CObject::IsA(gDesktop, kCDesktopClassTag))
        static_cast<CDesktop*>(gDesktop)->MakeFrontDocuWindow(static_cast<CWindow*>(window));
    RShape shape;
    IFocus* focus = view->Focus(0);
    const bool hilited = view->Reflow()->HiliteRange(focus, from, to, kHiliteKindSelection, 0,
                                                     kModeLineAfter, &shape);
    if (focus) focus->Release();
    if (!hilited) return;
    TRect bounds;
    shape.LocalBounds(&bounds);
    bounds.left -= kRevealMargin;
    bounds.right += kRevealMargin;
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return;
    TScrollToRecord record;
    record.area = record.again = bounds;
    TValue area(kRecordTypeScrollTo, reinterpret_cast<uintptr_t>(&record));
    TMessage scroll(kMsgScrollViewTo, nullptr, 0, 1, kElemScrollRecord, kEncodeCopy, &area);
    view->Message(&scroll);
}

// The view reached through a container of the text that shows the position `from` when no
// word view does: the host's best view is scrolled to the range's hilite in the container's
// reflow, a point wider on either side (to the container's extent when the range has no
// hilite there), bringing its window to the front. Null when no container's view shows it.
CView* RevealInContainer(CWordContents* text, int32_t from, int32_t to) {
    CContainers* slots = text->Containers();
    if (!slots || slots->Count() == 0 || !ViewCalls().asView) return nullptr;
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    info.elementFilter = &CWordContents::RangeShownFilter;
    info.pipeIndexChooser = &CWordContents::RangePipeIndexFilter;
    info.userObject = text;
    info.userValue = static_cast<uint32_t>(from);
    if (!FindContainer(slots, &info, 0) || info.slot < 1) return nullptr;
    // A range in a note has its lines in the notes' layout at the container's foot.
    CTextReflow* reflow =
        text->LayoutOfPosition(info.pipeIndex > 0 ? text->ReflowOfElement(info.slot, info.pipeIndex)
                                                  : text->SlotReflow(info.slot),
                               from);
    TRect bounds;
    RShape shape;
    if (reflow &&
        reflow->HiliteRange(nullptr, from, to, kHiliteKindSelection, 0, kModeLineAfter, &shape)) {
        shape.LocalBounds(&bounds);
        bounds.left -= kRevealMargin;
        bounds.right += kRevealMargin;
    }
    if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) {
        TPoint extent;
        bool flag = false;
        if (!text->ContainerExtent(info.slot, info.pipeIndex, &extent, &flag)) return nullptr;
        bounds = TRect(0, 0, extent.x, extent.y);
    }
    CObject* reached = BringIntoView(&chain, info.view, bounds, true);
    return reached ? ViewCalls().asView(reached) : nullptr;
}

// The one reveal that waits for a view the text was asked to open: posted again while the
// view is not there, a bounded number of times, so that a view that never comes costs nothing.
TMessage* sPendingReveal = nullptr; // one reference
int sPendingRevealPosts = 0;
// Whether the pending reveal waits for the text's frames to show the range, before any window
// of the text's own was asked for.
bool sPendingInFrames = false;
int sPendingLayoutPosts = 0;

// How far the text's frames have placed it: the furthest end of a share of any of its frames,
// the frames of a pipeline (the pages of a layout) each with the sections stacked in it (0 when
// no frame holds any of it).
int32_t PlacedEnd(CWordContents* text, bool layOut = false) {
    CContainers* slots = text->Containers();
    CTextBlockList* blocks = text->TextBlocks();
    if (!slots || !blocks) return 0;
    int32_t placed = 0;
    std::unordered_set<const CTextReflow*> seen;
    auto take = [&](CTextReflow* head) {
        // The head and the sections below it; a cycle ends the walk.
        for (CTextReflow* r = head; r && seen.insert(r).second; r = r->Next()) {
            // A frame not yet laid out (a page just added, whose view has not drawn it) is
            // laid out now: the pending reveal's posts come before the drawing would.
            if (layOut) r->ReflowNow(false);
            if (!r->IsEmptyReflow())
                if (const int32_t tp = r->LastTP()) placed = std::max(placed, blocks->PosOfTP(tp));
        }
    };
    for (int32_t slot = 1; slot <= slots->Count(); ++slot) {
        take(text->SlotReflow(slot));
        // A page the layout just gave whose frame the text has no reflow for yet gets one now,
        // as its view would make when it is first drawn.
        if (layOut && text->HasUntakenElement(slot))
            CTextReflow::ReflowPipelineContainers(text, slot, true, false);
        std::unordered_set<int16_t> elements;
        for (int16_t e = text->FirstPipeElement(slot); e > 0 && elements.insert(e).second;
             e = text->NextPipeElement(slot, e))
            take(text->ReflowOfElement(slot, e));
    }
    return placed;
}

// Where the pending reveal last saw the frames' placement end, and how many posts ago it moved.
int32_t sPendingPlacedEnd = 0;
int sPendingPostsSincePlaced = 0;
// The furthest the frames have placed the text while the reveal waited.
int32_t sPendingFurthest = 0;

// A layout that places the text further has its posts counted anew: their bound ends the wait
// for a layout that no longer gets on, not for one that a loaded machine runs slowly (the posts
// come much faster than the lines are laid out). The furthest placement only grows, to the
// text's end at most, so the wait stays bounded.
void NoteLayoutProgress(int32_t placed) {
    if (placed <= sPendingFurthest) return;
    sPendingFurthest = placed;
    sPendingLayoutPosts = 0;
}

// Whether the text's layout is still being worked at: its reflow thread has work for it, its
// layout is still asked for another container (a frame's request waits to be handed on, or a
// page given has no reflow of the text yet), or its
// frames have not yet placed the position and
// their placement moved on a few posts ago (the turns between a page being given and its
// frame taking the text). A layout that has finished or failed asks for nothing more and ends
// the wait. Frames not yet laid out are laid out on the way, so that the wait does not hold
// back the layout: a page's frame may get no reflow of the text from the chain's own notice
// (the wait then ran out with the page still untaken).
bool LayoutPending(CWordContents* text, int32_t position) {
    // The notices queued for the low-priority notification thread go first: among them the
    // layout's news of the pages it gave, which the text needs to go on into them. The reveal's
    // posts keep this thread busy, so that thread would not get its turn while they last.
    if (gApplication)
        if (CNotiThread* notis = gApplication->NotiThread(); notis && notis->QueuedCount() > 0)
            gApplication->SendNotis(nullptr);
    const CReflowThread* thread = CReflowThread::Get(false);
    if (thread && thread->HasWorkFor(text)) {
        NoteLayoutProgress(PlacedEnd(text));
        return true;
    }
    const int32_t placed = PlacedEnd(text, true);
    NoteLayoutProgress(placed);
    if (placed >= position) return false;
    if (placed != sPendingPlacedEnd || text->ExtensionOutstanding()) {
        sPendingPlacedEnd = placed;
        sPendingPostsSincePlaced = 0;
        return true;
    }
    return ++sPendingPostsSincePlaced <= kPendingRevealPosts;
}

// Whether the text stands in containers of its own kind's hosts (frames of a layout or a
// drawing), not only in views of its own window.
bool InFrames(CWordContents* text) {
    CContainers* slots = text->Containers();
    return slots && !slots->IsEmpty();
}

bool IsPendingReveal(const TMessage* message) {
    return message && sPendingReveal == message;
}

void ForgetPendingReveal(const TMessage* message) {
    if (!IsPendingReveal(message)) return;
    TMessage* gone = sPendingReveal;
    sPendingReveal = nullptr;
    sPendingRevealPosts = 0;
    gone->Release();
}

bool PostReveal(CWordContents* text, TMessage* message) {
    if (!gApplication || !gApplication->MsgDispatcher()) return false;
    ++sPendingRevealPosts;
    gApplication->MsgDispatcher()->PostMessage(message, text, nullptr, kPostWhileModal);
    return true;
}

// The reveal becomes the pending one, as a message of its own (the one given may be the
// caller's for this call only).
bool PostPendingReveal(CWordContents* text, TMessage* message) {
    if (!gApplication || !gApplication->MsgDispatcher()) return false;
    auto* pending = new TMessage(*message);
    pending->SetSender(nullptr);
    ForgetPendingReveal(sPendingReveal);
    sPendingReveal = pending; // the reference made here
    sPendingRevealPosts = 0;
    sPendingInFrames = false;
    sPendingLayoutPosts = 0;
    sPendingPlacedEnd = PlacedEnd(text);
    sPendingPostsSincePlaced = 0;
    sPendingFurthest = sPendingPlacedEnd;
    return PostReveal(text, pending);
}

bool PostRevealAgain(CWordContents* text, TMessage* message) {
    if (sPendingRevealPosts >= kPendingRevealPosts) {
        ForgetPendingReveal(message);
        return false;
    }
    return PostReveal(text, message);
}

} // namespace

uint32_t CWordContents::MouseSelectionMode(uint8_t modifiers, uint8_t clicks) {
    const std::vector<uint32_t> found = ModificationValues(kModsMouseSelection, modifiers, clicks);
    return found.empty() ? kSelectNewChars : found.back();
}

int32_t CWordContents::HitTestRange(const TPoint& point, TTextRange* range, CView* view,
                                    uint32_t unit, bool caret) {
    *range = {};
    CWordView* word = WordViewOf(view, this);
    if (!word || !textBlocks) return kStatusNoTextRange;
    CTextReflow* reflow = word->Reflow();
    // The section stacked in the container, or its footnote area, that lies under the point.
    if (CTextReflow* under = reflow->ReflowAtPoint(point, true)) reflow = under;
    CTPList* tps = textBlocks->TPList();
    THitResult hit;
    {
        IFocus* focus = word->Focus(0);
        reflow->HitTest(0, point, &hit, 0, focus);
        if (focus) focus->Release();
    }
    int32_t at = hit.tp;
    if (!at) {
        // Past the lines: the reflow's end, before the body's end mark.
        int32_t pos = textBlocks->PosOfTP(reflow->LastTP());
        const TTextRange body = BodyRange();
        if (body.end && pos >= textBlocks->PosOfTP(body.end) && pos > 0) --pos;
        at = textBlocks->NewTPAt(pos, 0);
    }
    const TModeOf* mode = ModeOf(unit);
    // A unit outside the table leaves the range at the position.
    if (!mode) caret = true;
    const TUnit u = mode ? mode->unit : TUnit::kChars;
    if (u == TUnit::kWords) {
        *range = textBlocks->RangeAroundTP(at);
        tps->DisposeTP(at);
    } else if (u == TUnit::kParagraphs) {
        range->start = textBlocks->NewTPAtParagraphStart(at);
        range->end = textBlocks->NewTPAtParagraphEnd(at);
        tps->DisposeTP(at);
    } else {
        range->start = at;
        const int32_t pos = textBlocks->PosOfTP(at);
        range->end = caret ? tps->CloneTP(at, 0, 0) : textBlocks->NewTPAt(pos + 1, 0);
    }
    return 0;
}

CView* CWordContents::TrackSelection(CTextSelList* selection, const TPoint& point,
                                     uint8_t modifiers, CView* view, uint8_t clicks,
                                     uint16_t options, ISelectionTrackSteps* steps) {
    CWordView* tracked = WordViewOf(view, this);
    if (!selection || !tracked || !textBlocks) return view;
    tracked->LookupCursor(kCursorSelecting);
    const TModeOf* found = ModeOf(MouseSelectionMode(modifiers, clicks));
    TMode mode = found ? found->mode : TMode::kNew;
    const TUnit unit = found ? found->unit : TUnit::kChars;
    const uint32_t unitTag = found ? found->tag : kSelectNewChars;
    if (mode == TMode::kExtend && selection->Count() != 1) mode = TMode::kNew;
    if (mode == TMode::kNew) selection->RemoveAllSelections();

    TMouseSteps* mouse = nullptr;
    if (!steps && !(options & kTrackOneStep))
        steps = mouse = new TMouseSteps(view, point, modifiers);
    struct TFree {
        TMouseSteps* m;
        ~TFree() { delete m; }
    } freeMouse{mouse};

    CTPList* tps = textBlocks->TPList();
    // The anchor and the current step, as positions: the list's record holds the pointers.
    auto span = [&](CView* in, const TPoint& at, int32_t* from, int32_t* to) {
        TPointerPair hit(tps);
        if (HitTestRange(at, &hit.range, in, unitTag, unit == TUnit::kChars) != 0) return false;
        *from = textBlocks->PosOfTP(hit.range.start);
        *to = textBlocks->PosOfTP(hit.range.end);
        if (*from > *to) std::swap(*from, *to);
        return true;
    };
    int32_t anchorFrom = 0, anchorTo = 0;
    int32_t worked = 0; // the index of the record worked on
    if (mode == TMode::kExtend) {
        const TTextSelection only = selection->RecordAt(1);
        anchorFrom = textBlocks->PosOfTP(only.range.start);
        anchorTo = textBlocks->PosOfTP(only.range.end);
        if (anchorFrom > anchorTo) std::swap(anchorFrom, anchorTo);
        worked = 1;
    }
    auto place = [&](int32_t from, int32_t to, bool backwards) {
        TTextSelection record;
        record.range.start = textBlocks->NewTPAt(from, 0);
        record.range.end = textBlocks->NewTPAt(to, 0);
        record.backwards = backwards;
        if (worked) selection->RemoveSelectionAt(worked, false);
        worked = selection->AddSelection(record, false);
        selection->ScheduleHilite(0);
    };
    auto step = [&](CView* in, const TPoint& at, bool first) {
        int32_t from = 0, to = 0;
        if (!span(in, at, &from, &to)) return;
        if (first && mode != TMode::kExtend) {
            anchorFrom = from;
            anchorTo = to;
            place(from, to, false);
            return;
        }
        const bool before = from < anchorFrom;
        place(std::min(anchorFrom, from), std::max(anchorTo, to), before);
    };
    step(tracked, point, true);
    CView* stepView = nullptr;
    TPoint stepPoint;
    while (steps && steps->NextStep(&stepView, &stepPoint)) {
        // Into another view of this text: the tracker follows it there.
        if (CWordView* other = WordViewOf(stepView, this); other && other != tracked) {
            tracked = other;
            tracked->LookupCursor(kCursorSelecting);
        }
        step(tracked, stepPoint, false);
        if (options & kTrackOneStep) break;
    }
    if (worked) {
        TTextSelection last = selection->RecordAt(worked);
        tps->SetTPFlags(last.range.start, kTPAfter, kTPAfter);
        tps->SetTPFlags(last.range.end, kTPAfter, kTPAfter);
        selection->SelectionChanged();
        const TTextRange range{last.range.start, last.range.end, 0};
        // A gesture called off with Escape follows no hyperlink.
        FinishClick(range, steps && steps->Cancelled() ? options | kTrackNoFollow : options);
    }
    return tracked;
}

bool CWordContents::PartRangeOfView(CView*, TSimpleTextSelection*) {
    return false;
}

CTextSelList* CWordContents::MakeSelection(CView* view, const TTextSelection* at) {
    TWindowTargetHold target(view);
    if (!target.Open()) ThrowError(kStatusMissing);
    // A view of one part of the text bounds the selection to that part: Select All, typing and
    // the keys never reach the text's other parts.
    TSimpleTextSelection part;
    const bool bounded = PartRangeOfView(view, &part);
    CSelection* own = target.Find(this);
    // A window that closed meanwhile has no target any more.
    if (!target.Open()) ThrowError(kStatusMissing);
    if (own && CObject::IsA(own, kCTextSelListClassTag)) {
        own->WillChangeSel(0);
        auto* list = static_cast<CTextSelList*>(own);
        if (bounded) list->SetPartRange(part);
        return list;
    }
    TTextSelection initial;
    if (at) initial = *at;
    auto* list = new CTextSelList(this, bounded ? &part : nullptr, target.Get(), 1, view,
                                  at ? &initial : nullptr);
    if (CObject::IsA(view, kCWordViewClassTag))
        list->HoldViewReflow(static_cast<CWordView*>(view)->Reflow());
    const bool kept = target.Set(list, 0);
    list->Release(); // the target holds it
    if (!kept) ThrowError(kStatusMissing);
    return list;
}

int32_t CWordContents::RevealAndSelect(TMessage* message) {
    if (!message || !textBlocks) return kStatusPassToBase;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    // A token that names no range of this text is the component's to select.
    const auto* token =
        TToken::IsToken(target.Get()) ? static_cast<TToken*>(target.Get()) : nullptr;
    // A link to one of this text's names, or the mark of one of its index entries, shows and
    // selects the named or marked range.
    const bool ownPart =
        token && token->Object() == this && !token->IsPropertyToken() && token->PartCode();
    const bool named = ownPart && token->PartCode()->Type() == kPutPartName;
    CINDEXList* entries =
        ownPart && token->PartCode()->Type() == kTypeIndex ? IndexList(false) : nullptr;
    const uint32_t indexMark = entries ? static_cast<uint32_t>(token->PartCode()->payload) : 0;
    if (named || (indexMark && entries->FindEntry(indexMark))) {
        CTextMarkersList* markers = TextMarkers(false);
        TValue code;
        if (named) {
            CUDict* names = CalcPropertyDict(false);
            const auto entry = static_cast<int32_t>(token->PartCode()->payload);
            if (!names || entry < 1 || entry > names->Count() || !names->ElementValid(entry))
                return 0;
            names->VGetAt(entry, &code);
        } else {
            code.Set(kTypeInt32, indexMark);
        }
        TTextElemRecord record;
        if (!markers || code.IsEmpty() ||
            !markers->GetTextElem(static_cast<uint32_t>(code.payload), &record) ||
            !record.head.Valid() || message->IsQuery())
            return 0;
        CTPList* tps = textBlocks->TPList();
        TTextRange r{tps->CloneTP(record.head.range.start, 0, 0),
                     tps->CloneTP(record.head.range.end, kTPAfter, 0), 0};
        TempRef<TValue> part(SelectionValue(&r, nullptr, 0));
        TToken ranged(this, part.Get());
        message->SetElement(kElemDirectObject, &ranged, true);
        return RevealAndSelect(message);
    }
    if (!token || token->Object() != this || token->IsPropertyToken() || message->IsQuery())
        return SelectRangeMsg(message);
    TValue* part = token->PartCode();
    if (!part || !TextSelectionRecord(part) || !HasTextRange(part)) return SelectRangeMsg(message);
    // A selection of this text that asks for the range shows it itself.
    if (CObject* sender = message->Sender();
        CObject::IsA(sender, kCTextSelListClassTag) &&
        static_cast<CTextSelList*>(sender)->Component() == this)
        return SelectRangeMsg(message);
    for (int attempt = 0; attempt < 2; ++attempt) {
        TTextRangeInfo range;
        RangeOfToken(target.Get(), &range, true, false);
        TPointerPair hold(textBlocks->TPList());
        hold.range = {range.start, range.end, 0};
        if (!range.start) return kStatusNoTextRange;
        const int32_t from = textBlocks->PosOfTP(range.start);
        const int32_t to = textBlocks->PosOfTP(range.end);
        CView* shown = ViewShowing(this, from);
        if (shown)
            BringIntoView(static_cast<CWordView*>(shown), from, to);
        else
            shown = RevealInContainer(this, std::min(from, to), std::max(from, to));
        if (shown) {
            ForgetPendingReveal(message);
            CTextSelList* selection = MakeSelection(shown, nullptr);
            TTextSelection record;
            record.range.start = range.start;
            record.range.end = range.end;
            record.startAffinity = static_cast<int8_t>(range.startSide);
            record.endAffinity = static_cast<int8_t>(range.endSide);
            record.backwards = range.backwards;
            hold.Take(); // the list holds them now
            selection->FlushTyping();
            selection->RemoveAllSelections();
            selection->AddSelection(record, false);
            selection->ScheduleHilite(0);
            return 0;
        }
        if (IsA(kCSmallTextClassTag)) break;
        // The view asked for is not there yet: the pending reveal waits for it once more. One
        // that waited in vain for the text's frames goes on to a window of the text's own.
        bool framesWaited = false;
        if (IsPendingReveal(message)) {
            framesWaited = sPendingInFrames;
            // While the text is still laid out its frames may yet take the range: that wait
            // does not count against the view's.
            if (framesWaited && sPendingLayoutPosts < kPendingLayoutPosts &&
                LayoutPending(this, std::max(from, to)) && PostReveal(this, message)) {
                --sPendingRevealPosts;
                ++sPendingLayoutPosts;
                return 0;
            }
            if (PostRevealAgain(this, message)) return 0;
            if (!framesWaited) return SelectRangeMsg(message);
        }
        // A text in frames shows the range there once its layout reaches it: the page whose
        // frame takes it may come only after this change (a replacement that lengthens the
        // text), so the reveal waits for that before the text opens a window of its own.
        if (attempt == 0 && !framesWaited && InFrames(this) && PostPendingReveal(this, message)) {
            sPendingInFrames = true;
            return 0;
        }
        if (attempt > 0) {
            // A view that opens later (a window still being made) shows the range then.
            if (PostPendingReveal(this, message)) return 0;
            break;
        }
        // No view shows it: the text opens one, and the reveal is tried again.
        TToken self(this, nullptr);
        TMessage open(kMsgOpenTextView, nullptr);
        open.SetElement(kElemDirectObject, &self, true);
        const int32_t answer = Message(&open);
        if (answer < 0) ThrowError(answer);
    }
    // Still no view: the text's own selection takes it, when it has one.
    return SelectRangeMsg(message);
}
