// What a text selection does when its records or its text change and when it becomes or stops
// being current: the deferred refresh, the queued hilite request, the element at the caret and
// the recording of typed text.
#include "text/editing/text_sel_list.h"

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "graphics/focus/focus_views.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/generic_threads/generic_thread.h"
#include "text/calculated/text_element_kinds.h"
#include "text/calculated/text_marker_owner.h"
#include "text/editing/text_recording_hook.h"
#include "text/editing/text_view_kinds.h"
#include "text/editing/typing_text.h"
#include "text/editing/word_im_client.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/text_reflow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// The program-wide hilite mode (kHiliteModeFromTimer while the timer's refresh runs) and the
// mark that the timer itself fired, for the stop that follows; both reset by their readers.
uint16_t sHiliteMode = 0;
bool sTimerFired = false;

// Null means that nothing is recorded: SelectionChanged, ArmRecording and RecordTyping each test
// the hook before they do any recording work.
ITextRecordingHook* sRecordingHook = nullptr;
// These tables and the calls below are filled in through the setters further down. Each use here
// tests the entry for null first, so a feature whose call was not set is skipped without an error.
TTextRulerCalls sTextRulerCalls;
TSmallTextFieldCalls sSmallTextFieldCalls;
TSelectionHiliteCall sSelectionHiliteCall = nullptr;
TLineCacheFlushCall sLineCacheFlushCall = nullptr;
TRevealShapeCall sRevealShapeCall = nullptr;

// The range comparison's bits that a touching or overlapping range sets.
constexpr int32_t kCompareTouchesOrOverlaps = 0xF;
// The event kinds a text selection wants besides the base's, and those of Return.
constexpr uint32_t kTextSelEvents = 0xC;
constexpr uint32_t kTextSelReturnEvents = 0x10;

// The data is the selection itself, kept testable by the hold that ArmRefreshTimer took when it
// posted the timer. That hold has to be given back on both paths: here directly when the selection
// has died, otherwise by ArmRefreshTimer(true) at the end.
void RefreshTimerFired(CTimedAction*, uintptr_t data) {
    auto* object = reinterpret_cast<CObject*>(data);
    if (!CObject::TestZombie(object)) {
        // The selection died meanwhile: only the hold goes.
        CObject::ZombieFree(object);
        return;
    }
    auto* selection = static_cast<CTextSelList*>(object);
    // Set before SelectionChanged, which hands the mode on to ScheduleHilite and then puts it back
    // to 0.
    sHiliteMode = kHiliteModeFromTimer;
    selection->SelectionChanged();
    // Set after SelectionChanged, not before: that call can reach ArmRefreshTimer(false) through
    // ScheduleHilite, and ArmRefreshTimer clears the mark when it ends. With the mark lost, the
    // stop below would kill the timer that is running this very call.
    sTimerFired = true;
    selection->ArmRefreshTimer(true);
}

} // namespace

// Gives up to count characters from a position. A count of 0 or less gives an empty string; a null
// block list gives count zero characters, so the length alone does not prove that text was read.
std::u16string TextChars(CTextBlockList* blocks, int32_t from, int32_t count) {
    std::u16string chars(static_cast<size_t>(std::max(count, 0)), u'\0');
    if (count <= 0 || !blocks) return chars;
    TBlockCursor cursor(blocks, from);
    // The buffer is sized for the whole request and then cut to the number that ProcessRange
    // returns. If 5 characters are asked for and it returns 3, the string ends up 3 long.
    chars.resize(static_cast<size_t>(cursor.ProcessRange(chars.data(), count, nullptr)));
    return chars;
}

void SetCharPositionRangeValue(int32_t start, int32_t end, TValue* out) {
    // Equal ends also get the caret bit: 7 to 7 carries both flags, 3 to 9 just kCharPosRangeEnd.
    const uint16_t flags = start == end ? kCharPosRangeEnd | kCharPosRangeCaret : kCharPosRangeEnd;
    SetCharPositionRangeValue(start, end, flags, out);
}

void SetCharPositionRangeValue(int32_t start, int32_t end, uint16_t flags, TValue* out) {
    // The packed layout is start in bytes 0 to 3, end in 4 to 7 and flags in 8 to 9, in the
    // machine's own byte order. ReadCharPositionRange takes it apart at the same offsets, so the
    // two must change together.
    uint8_t record[kCharPosRangeSize];
    std::memcpy(record, &start, 4);
    std::memcpy(record + 4, &end, 4);
    std::memcpy(record + 8, &flags, 2);
    out->Set(kTypeCharPosRange, record, kCharPosRangeSize, false);
}

bool ReadCharPositionRange(const TValue* value, int32_t* start, int32_t* end, uint16_t* flags) {
    // Type, size and payload are checked before any byte is read. On false the three outputs are
    // left untouched, so a caller must not use them without looking at the result.
    if (!value || value->Type() != kTypeCharPosRange || value->size != kCharPosRangeSize ||
        !value->payload)
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(value->payload);
    std::memcpy(start, bytes, 4);
    std::memcpy(end, bytes + 4, 4);
    std::memcpy(flags, bytes + 8, 2);
    return true;
}

// Returns the table it replaced, so that a caller can put it back later; the setters below work
// the same way.
TTextRulerCalls SetTextRulerCalls(const TTextRulerCalls& calls) {
    return std::exchange(sTextRulerCalls, calls);
}

TSelectionHiliteCall SetSelectionHiliteCall(TSelectionHiliteCall call) {
    return std::exchange(sSelectionHiliteCall, call);
}

TLineCacheFlushCall SetLineCacheFlushCall(TLineCacheFlushCall call) {
    return std::exchange(sLineCacheFlushCall, call);
}

TRevealShapeCall SetRevealShapeCall(TRevealShapeCall call) {
    return std::exchange(sRevealShapeCall, call);
}

TSmallTextFieldCalls SetSmallTextFieldCalls(const TSmallTextFieldCalls& calls) {
    return std::exchange(sSmallTextFieldCalls, calls);
}

ITextRecordingHook* TextRecordingHook() {
    return sRecordingHook;
}

// Swaps the pointer and returns the old one. Neither hook is deleted here, so the new one must
// outlive its time as the current hook.
ITextRecordingHook* SetTextRecordingHook(ITextRecordingHook* hook) {
    return std::exchange(sRecordingHook, hook);
}

bool CTextSelList::IsSmallText() const {
    return IsA(Component(), kCSmallTextClassTag);
}

// ---- refresh ----

bool CTextSelList::ArmRefreshTimer(bool stop) {
    // Read before anything changes, because the result tells whether no timer was there when the
    // call began, whichever branch runs.
    const bool none = refreshTimer == nullptr;
    if (stop) {
        // The member is cleared before the timer is killed and the hold given back, so nothing
        // reached from those calls finds a timer that is on its way out.
        CTimedAction* timer = std::exchange(refreshTimer, nullptr);
        if (timer) {
            // The timer that fired ends by itself once its call returns.
            if (!sTimerFired) timer->Kill();
            CObject::ZombieFree(this);
        }
    } else if (refreshTimer) {
        // A waiting timer is moved on, not doubled. A row of quick changes, each sooner than the
        // delay after the last, thus ends in one refresh after the final change.
        refreshTimer->ReTime(HostTickCount() + kRefreshDelayTicks);
    } else {
        // One hold goes with one timer. It is taken before the post, so the callback can still
        // test the object if the selection is destroyed while the timer waits.
        ZombieHold();
        // The cast to CObject* comes before the cast to an integer because RefreshTimerFired turns
        // the integer straight back into a CObject*. Passing plain this could give another address
        // if the base does not lie at offset 0.
        refreshTimer = CTimedAction::PostTimedAction(
            &RefreshTimerFired, reinterpret_cast<uintptr_t>(static_cast<CObject*>(this)),
            HostTickCount() + kRefreshDelayTicks, 0);
        if (!refreshTimer) CObject::ZombieFree(this); // no loom would ever run it
    }
    // The mark counts for one call. Left set, it would make the next stop skip Kill for a timer
    // that has yet to fire.
    sTimerFired = false;
    return none;
}

// Runs after the records change, and again when the refresh timer fires. The caches and the base
// class are dealt with in any case; everything after the reflow test is skipped when no live flow
// is held.
void CTextSelList::SelectionChanged() {
    FreeStyleCaches();
    ++changesTold;
    CMivoSel::SelectionChanged();
    if (!CObject::TestZombie(reflow)) return;
    // The recording range follows the selection while no typing is armed. Once armed, it marks
    // typing that has not been recorded yet, and replacing it here would lose that typing.
    if (TextRecordingHook() && Count() == 1 && !IsSmallText() && !recordArmed) {
        // The old pointers go first because StartRecordRange returns at once while
        // recordRange.start is not 0.
        FreePointers(&recordRange);
        StartRecordRange();
    }
    UpdateRefAtCaret();
    // The ruler is updated here when SyncContainer reports no change of container.
    if (!SyncContainer(false)) UpdateTextRuler();
    insertRefused = false;
    // ElementAtCaret gives 0 for no element, so -1 is kept apart from a real answer.
    // UpdateMarkerAtCaret and UpdateLinkAtCaret put in a fresh value.
    markerAtCaret = linkAtCaret = -1;
    // Despite its name, IsSelectionValid is true just for a single caret, here one whose two
    // affinities agree. A range therefore gets neither the preflight nor a hilite request from
    // this method.
    if (wordSelection && wordSelection->IsSelectionValid(nullptr, false)) {
        if (auto* typing = dynamic_cast<ITypingText*>(Component())) {
            const TTextSelection caret = RecordAt(1);
            // Bit 0x1 of the preflight answer means that typing may go in at the caret; without it
            // the insertion is marked as refused.
            insertRefused =
                !(typing->TypingPreflight({caret.range.start, caret.range.end, 0}) & 0x1);
        }
        ScheduleHilite(sHiliteMode);
    }
    // The timer's mode holds for this one pass; a change that does not come from the timer then
    // starts from mode 0.
    sHiliteMode = 0;
    SyncFieldOption();
    // The line cache is flushed when the selected floating object differs from the one remembered,
    // which covers selecting one, switching to another and letting go of it.
    if (const uint32_t element = SelectedFloatingObject(); element != selectedElement) {
        selectedElement = element;
        if (FocusView() && sLineCacheFlushCall) sLineCacheFlushCall(FocusView());
    }
    if (sSelectionHiliteCall) sSelectionHiliteCall(this);
    if (FocusView() && gFocusViews && ViewCalls().invalidateMousePos)
        ViewCalls().invalidateMousePos(gFocusViews->ViewObject(FocusView()), true);
}

// Told when the text under the selection changes while the records may stay the same. The style
// caches go first, so that the field, the ruler and the base class cannot be served styles from
// before the change.
void CTextSelList::SelectedChanged(uint32_t changeTag, bool post) {
    FreeStyleCaches();
    SyncFieldOption();
    // The ruler shows the paragraph settings: any change of the text may have changed them (an
    // undo among them), and the ruler looks whether they did.
    UpdateTextRuler();
    CMivoSel::SelectedChanged(changeTag, post);
}

// Adds the text's ruler just where its direction fits the slot: horizontal text offered a vertical
// ruler adds nothing. Notify removes the rulers when the next text runs the other way, since they
// would then sit in the wrong slots.
void CTextSelList::InstallSubRulers(CObject* ruler) {
    const TTextRulerCalls& calls = sTextRulerCalls;
    const ITextContents* contents = Text();
    if (!ruler || !contents || !calls.rulerVertical || !calls.addRuler) return;
    const bool verticalSlot = calls.rulerVertical(ruler);
    const bool verticalText = (contents->TextFlags() & kTextFlagVertical) != 0;
    if (verticalSlot == verticalText) calls.addRuler(ruler, this, verticalSlot);
}

// Walks the chain of sub rulers and updates the first one that is a text ruler; later ones are not
// looked at.
void CTextSelList::UpdateTextRuler() {
    const TTextRulerCalls& calls = sTextRulerCalls;
    if (!calls.isTextRuler || !calls.update) return;
    // Bounds the walk to 1000 steps, so a chain that loops back on itself cannot hang the program.
    int guard = 0;
    for (CSubRuler* sub = FirstSubRuler(); sub && guard < 1000;
         sub = SubRulerCalls().next ? SubRulerCalls().next(sub) : nullptr, ++guard)
        if (calls.isTextRuler(sub)) {
            calls.update(sub);
            return;
        }
}

// Keeps at most one hilite message queued. A request made while one is pending either moves the
// refresh timer on, for a caret, or is dropped, because the queued message shows the records as
// they are when it is handled.
void CTextSelList::ScheduleHilite(uint16_t mode) {
    if (hilitePending) {
        // A caret moves the refresh on; a range is shown by the request already queued.
        if (wordSelection && wordSelection->IsSelectionValid(nullptr, false))
            ArmRefreshTimer(false);
        return;
    }
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return;
    TempRef<TMessage> message(new TMessage(kMsgTextSelHilite, this));
    TValue value(kTypeHiliteMode, mode);
    message->AddElement(kElemHiliteMode, &value, true);
    // Set before the post, so that a request made from inside PostMessage already finds it. If the
    // post throws, it has to be cleared again: no message would arrive to clear it, and later
    // requests would all be turned away.
    hilitePending = true;
    try {
        dispatcher->PostMessage(message.Get(), this, nullptr, kPostWhileModal);
    } catch (...) {
        hilitePending = false;
        throw;
    }
}

// Answers the message that ScheduleHilite queued. Both returns clear hilitePending, without which
// no further hilite could be queued.
int32_t CTextSelList::DoHilite(uint16_t mode) {
    if (Count() != 1) {
        hilitePending = false;
        return 0;
    }
    ++hilitesShown;
    // Only a selection shown in a view has anything to reveal.
    if (FocusView()) RevealSelection(mode);
    // Cleared after the reveal, so a ScheduleHilite call made during RevealSelection queues no
    // second message; for a caret it arms the refresh timer instead.
    hilitePending = false;
    return 0;
}

// Makes another flow the selection's own and sets the container or, for something that is not a
// text flow, just the view.
void CTextSelList::SetReflow(CObject* newReflow, CView* view) {
    // The new flow is held before the old one is let go. If both are the same object, the other
    // order could drop its last hold and free it while it is still needed.
    if (newReflow) newReflow->ZombieHold();
    if (reflow) CObject::ZombieFree(reflow);
    reflow = newReflow;
    if (CObject::IsA(newReflow, kCTextReflowClassTag)) {
        auto* flow = static_cast<CTextReflow*>(newReflow);
        SetContainer(flow, static_cast<int16_t>(flow->ContainerSlot()), view, true);
    } else if (view) {
        SetFocusView(view);
    }
}

// Changes the held flow without touching the container or the view, unlike SetReflow. A null flow
// leaves the old one in place, and the same flow takes no second hold.
void CTextSelList::HoldViewReflow(CObject* flow) {
    if (!flow || flow == reflow) return;
    flow->ZombieHold();
    if (reflow) CObject::ZombieFree(reflow);
    reflow = flow;
}

// Sets the container again from the head of the flow's chain and tells whether that changed
// anything. It returns false without trying when there is no live text flow or not exactly one
// record.
bool CTextSelList::SyncContainer(bool) {
    const bool live = CObject::TestZombie(reflow);
    const int16_t container = ContainerNumber();
    // With neither a container nor a live flow there is nothing to bring into step.
    if ((container == 0 || container == kNoContainerIndex) && !live) return false;
    if (Count() != 1) return false;
    // Which end lays out where needs the text's lookup of a pointer's flow; the selection's own
    // flow stands for it.
    if (!live || !CObject::IsA(reflow, kCTextReflowClassTag)) return false;
    CTextReflow* head = static_cast<CTextReflow*>(reflow)->ChainHead();
    if (!head) return false;
    CView* view = FocusView();
    CObject* held = view && gFocusViews ? gFocusViews->ViewObject(view) : nullptr;
    // The view object is held across SetContainer, which is given this view and may change what
    // the selection holds. The hold is given back on the normal path and on the throwing one
    // alike.
    if (held) held->ZombieHold();
    bool changed = false;
    try {
        changed = SetContainer(head, static_cast<int16_t>(head->ContainerSlot()), view, false);
    } catch (...) {
        if (held) CObject::ZombieFree(held);
        throw;
    }
    if (held) CObject::ZombieFree(held);
    return changed;
}

// Does its work for a view that isField accepts and a selection with at least one record; anything
// else is left alone.
void CTextSelList::SyncFieldOption() {
    const TSmallTextFieldCalls& calls = sSmallTextFieldCalls;
    CObject* view = FocusView() && gFocusViews ? gFocusViews->ViewObject(FocusView()) : nullptr;
    if (!view || !calls.isField || !calls.takeFieldOption || Count() < 1) return;
    if (calls.isField(view)) calls.takeFieldOption(view, this);
}

// Redraws the text's views for texts whose flags ask for it. Open word views are passed over, and
// the iterator belongs to this method, which frees it on leaving.
void CTextSelList::InvalidateOtherViews() {
    CMivoComponent* text = Component();
    const ITextContents* contents = Text();
    const TViewCalls& viewCalls = ViewCalls();
    if (!text || !contents || !(contents->TextFlags() & kTextFlagUpdatesOtherViews) ||
        !viewCalls.updateView)
        return;
    std::unique_ptr<TIterator> views(text->GetViewsIterator(nullptr, 0)); // every view
    CObject* view = nullptr;
    while (views && views->UPlusPlus(&view))
        if (view && !view->IsA(kCOpenWordViewClassTag)) viewCalls.updateView(view);
}

// Takes notices from the selection's own text and passes any other sender on to the base.
int32_t CTextSelList::ChangeNotice(CObject* changed, uint32_t notice) {
    CMivoComponent* text = Component();
    if (!changed || changed != text) return kStatusPassToBase;
    // Deletion is dealt with first and alone, because everything below would go on using the text
    // that is disappearing.
    if (notice == kNoticeDeleted) {
        TextGone();
        return 0;
    }
    if (!IsSmallText()) {
        if (notice == kNoticeRecordTyping) RecordTyping();
        // Starts a new range even when typing is armed, so typing that is still unrecorded is
        // given up here. A sender that wants it kept has to send kNoticeRecordTyping before.
        if (notice == kNoticeRestartRecording) {
            FreePointers(&recordRange);
            StartRecordRange();
        }
    }
    // The two recording notices come through here as well; they do not replace the general
    // handling of a change.
    SelectedChanged(notice, true);
    return 0;
}

// Starts or stops watching the text. The caches go in both directions, since styles cached on one
// side of the switch could miss changes that were made while nobody was told.
void CTextSelList::SwitchNotifications(bool on) {
    FreeStyleCaches();
    CMivoComponent* text = Component();
    if (!text) return;
    if (on)
        text->AddObserver(this);
    else
        text->RemoveObserver(this);
}

// Gives the shape to bring into view, or null when there is none to give now. For an open word
// view the rectangle carries a character position instead of a place on the page; other views get
// their shape from sRevealShapeCall.
TPolygon* CTextSelList::CalcRevealShape(uint16_t mode) {
    ITextContents* contents = Text();
    auto* flow = CObject::TestZombie(reflow) ? dynamic_cast<CTextReflow*>(reflow) : nullptr;
    const bool waiting = flow && flow->PendingRange();
    if (Count() != 1 || !contents) {
        // Without a single record there is no shape, but lines still waiting for layout are reason
        // enough to ask again through the queue.
        if (waiting) ScheduleHilite(mode);
        return nullptr;
    }
    CObject* view = FocusView() && gFocusViews ? gFocusViews->ViewObject(FocusView()) : nullptr;
    if (!view) return nullptr;
    if (!CObject::IsA(view, kCOpenWordViewClassTag)) {
        // Lines still to be laid out have no place yet: the reveal comes with the hilite.
        if (waiting) {
            ScheduleHilite(mode);
            return nullptr;
        }
        return sRevealShapeCall ? sRevealShapeCall(view, this) : nullptr;
    }
    const TTextSelection record = RecordAt(1);
    CTextBlockList* blocks = contents->TextBlocks();
    // The active end is the one that moves when the selection is extended: the start of a
    // backwards record, otherwise the end.
    const int32_t active =
        blocks->PosOfTP(record.backwards ? record.range.start : record.range.end);
    const int32_t other = blocks->PosOfTP(record.backwards ? record.range.end : record.range.start);
    // An active end behind the other one is stepped back by one, onto the last selected character.
    // A forward record from 4 to 9 gives 8, the same record backwards gives 4, and a caret at 5
    // stays 5.
    const Fixed p = active > other ? active - 1 : active;
    TPolygon* shape = TPolygon::NewOfRect(TRect(-1, -1, p, p));
    if (!shape) ThrowError(kStatusOutOfMemory);
    return shape;
}

void CTextSelList::PrepareDrag(ISelectionDragger* dragger, bool withData) {
    // The outline is the inherited one until the word views draw their selection shapes.
    CMivoSel::PrepareDrag(dragger, false);
    auto* typing = dynamic_cast<ITypingText*>(Component());
    if (!dragger || !withData || !typing) return;
    // Each record gets a token of its own with its own range value. One value shared by the loop
    // would be overwritten while tokens added earlier still name it.
    for (int32_t i = 1; i <= Count(); ++i) {
        const TTextSelection record = RecordAt(i);
        TempRef<TValue> range(new TValue);
        typing->RangeValueOf({record.range.start, record.range.end, 0}, range.Get());
        TToken token(Component(), range.Get());
        dragger->AddDragToken(token);
    }
}

// Return is asked for only when the selection keeps it for itself; otherwise the event is left out
// of the mask.
uint32_t CTextSelList::NeededEvents() {
    uint32_t events = CMivoSel::NeededEvents() | kTextSelEvents;
    if (SelFlags() & kSelKeepsReturn) events |= kTextSelReturnEvents;
    return events;
}

// Hands the step to the owning selection unless this one keeps Tab. The test against this stops a
// selection that is its own owner from calling itself without end.
bool CTextSelList::SelectNext(bool backwards) {
    auto* owner = dynamic_cast<CSelection*>(OwnerObject());
    if (owner && owner != this && !(SelFlags() & kSelKeepsTab)) return owner->SelectNext(backwards);
    return CMivoSel::SelectNext(backwards);
}

// Code 0 is becoming the current selection and code 2 is leaving it; code 1 also finishes typing
// but does not detach. The order inside matters: compositions end first, then typing is flushed,
// then it is recorded, and the base class hears of it after that.
void CTextSelList::Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) {
    bool leavesField = false;
    switch (code) {
    case 0: {
        FreeStyleCaches();
        const CContextTarget* target = ContextTarget();
        if (target && target->TopSelection() == this && (flags & 0x4)) {
            // The input-method client is made the first time it is needed, when this is the
            // target's top selection, and is used again on later activations.
            if (!imClient) imClient = new XWordIMClient(this, FocusView());
            imClient->Activate();
        }
        break;
    }
    case 1:
        // Here the composition is completed, so its text stays; under code 2 it is cancelled
        // instead.
        if ((flags & 0x1) && imClient && imClient->CompositionActive())
            imClient->CompleteComposition();
        // The flush has to precede RecordTyping, which reads the typed characters out of the text
        // itself.
        FlushTyping();
        if (flags & 0x1) {
            TellField(kPropFieldLeaving);
            RecordTyping();
            ReleaseRefAtCaret();
        }
        break;
    case 2:
        if ((flags & 0x1) && imClient && imClient->CompositionActive())
            imClient->CancelComposition();
        FlushTyping();
        if (auto* next = dynamic_cast<CTextSelList*>(other);
            next && next != this && next->RulerKey() == RulerKey() && Text() && next->Text() &&
            ((Text()->TextFlags() ^ next->Text()->TextFlags()) & kTextFlagVertical)) {
            // The next text runs the other way: its rulers take the other slots.
            RemoveSubRulers(nullptr);
            if (CContextTarget* target = ContextTarget())
                target->Changed(kNoticeTextRulersChanged, false);
        }
        if (kind == 0 && (flags & 0x1)) {
            // Left for good: the typing is recorded while its range is still there.
            RecordTyping();
            // Another selection of the same field does not leave it.
            auto* next = dynamic_cast<CMivoSel*>(other);
            // The field counts as left unless the next selection is another one in the same focus
            // view. The answer is worked out before Detach, while this selection still has its
            // view, and is used at the very end.
            leavesField =
                !(FocusView() && next && next != this && next->FocusView() == FocusView());
            Detach();
        } else if ((flags & 0x4) && imClient) {
            imClient->CloseCandidateList();
        }
        // If the branch above has already recorded, recordArmed is false by now and this call
        // returns at once. It does the work for the other ways of leaving.
        RecordTyping();
        ReleaseRefAtCaret();
        break;
    default:
        break;
    }
    if ((code == 0 || code == 2) && (flags & 0x1)) InvalidateOtherViews();
    CMivoSel::Notify(code, flags, kind, other);
    // Becoming the current selection or leaving it changes how the views show it.
    if (code == 0 || code == 2) CheckHilite();
    // Last: the field's owner may end the field's edit, taking its view and text away.
    if (leavesField) TellField(kPropFieldLeft);
}

// Passes a property notice on for a view that isField accepts; without such a view or the needed
// calls nothing is told.
void CTextSelList::TellField(uint32_t property) {
    const TSmallTextFieldCalls& calls = sSmallTextFieldCalls;
    CObject* view = FocusView() && gFocusViews ? gFocusViews->ViewObject(FocusView()) : nullptr;
    if (view && calls.isField && calls.tellSuperView && calls.isField(view))
        calls.tellSuperView(view, property);
}

// ---- recording ----

void CTextSelList::StartRecordRange() {
    CTPList* tps = TPs();
    const ITextContents* contents = Text();
    // A range that is already set is left as it is, so callers who want a new one free the old
    // pointers first.
    if (!tps || !contents || recordRange.start != 0 || Count() != 1) return;
    const TTextSelection record = RecordAt(1);
    // The ends are cloned because the selection may dispose its own pointers while the recording
    // still needs them. The end clone takes kTPAfter so that text typed there falls inside the
    // range, which RecordTyping relies on.
    recordRange.start = tps->CloneTP(record.range.start, 0, 0);
    recordRange.end = tps->CloneTP(record.range.end, kTPAfter, 0);
    // The positions are also kept as plain numbers: the pointers move with the text, and the range
    // as it was before typing is needed later.
    recordStartPos = contents->TextBlocks()->PosOfTP(recordRange.start);
    recordEndPos = contents->TextBlocks()->PosOfTP(recordRange.end);
    recordArmed = false;
}

// Arming stops SelectionChanged from replacing the range until RecordTyping has sent it.
void CTextSelList::ArmRecording() {
    if (!recordArmed && TextRecordingHook() && !IsSmallText()) recordArmed = true;
}

// Sends the typing since StartRecordRange to the hook and returns true if it did. It returns
// false, changing nothing, when there is no hook, text or range, or nothing is armed.
bool CTextSelList::RecordTyping() {
    ITextRecordingHook* hook = TextRecordingHook();
    const ITextContents* contents = Text();
    if (!hook || !recordArmed || recordRange.start == 0 || !contents) return false;
    CTextBlockList* blocks = contents->TextBlocks();
    const int32_t a = blocks->PosOfTP(recordRange.start);
    const int32_t b = blocks->PosOfTP(recordRange.end);
    if (NeedsRecording()) {
        // The range that the typing replaced is recorded as selected first.
        recordStartPos = std::min(recordStartPos, a);
        // The part code lives as long as the tokens that name it (the hook may keep one).
        TempRef<TValue> range(new TValue);
        // If recording began at a caret at 10 and deleting backwards moved the start to 8, the
        // range told here is 8 to 10, in the positions from before the deletion.
        SetCharPositionRangeValue(recordStartPos, recordEndPos, range.Get());
        // Cleared before the hook is called, so the select message goes out once for each time the
        // flag is set.
        SetSelFlags(kSelNeedsRecording, false);
        TempRef<TMessage> select(new TMessage(kMsgSelect, this));
        TToken target(Component(), range.Get());
        select->AddElement(kElemRecordTarget, &target, true);
        hook->Record(select.Get());
    }
    // What lies between the two pointers now decides the message. A range that began as 5 to 5 and
    // is 5 to 8 now gives three typed characters; one that is empty now is told as a deletion and
    // carries no text.
    TempRef<TMessage> message(new TMessage(a < b ? kMsgRecordTyped : kMsgRecordDeleted, this));
    if (a < b) {
        const std::u16string typed = TextChars(blocks, a, b - a);
        auto* string = new CStr(typed.c_str());
        TValue text;
        text.Set(string, kCStrClassTag);
        string->Release(); // the value holds its own reference
        message->AddElement(kElemRecordText, &text, true);
    }
    TToken self(this, nullptr);
    message->AddElement(kElemRecordTarget, &self, true);
    // The text is already copied into the message, so the range can go. Range and mark are cleared
    // before the hook runs, which makes a nested RecordTyping return at once instead of recording
    // the same typing twice.
    FreePointers(&recordRange);
    recordArmed = false;
    hook->Record(message.Get());
    return true;
}

// ---- elements at the caret ----

int32_t CTextSelList::ElementAtCaret(uint32_t kind) {
    auto* typing = dynamic_cast<ITypingText*>(Component());
    const ITextContents* contents = Text();
    // The list is found through the code of the kind's first element; the elements in it are then
    // told apart by their index.
    CCalculatedText* list = typing ? typing->TenantsOf(ElementCode(kind, 1)) : nullptr;
    if (!list || !contents || Count() != 1) return 0;
    const TTextSelection record = RecordAt(1);
    const TTextRange caret{record.range.start, record.range.end, 0};
    // Stays 0 if nothing fits. The loop does not stop at a match, so the last fitting element in
    // the list wins.
    int32_t found = 0;
    TTextElemIter it(list);
    TTextElemRecord element;
    while (it.NextValid(&element)) {
        TTextRange range = element.head.Range();
        const_cast<ITextContents*>(contents)->OrderRange(&range);
        // The record lies in the element and ends with it; a caret at the element's end
        // counts (typing there continues the element).
        CTextBlockList* blocks = contents->TextBlocks();
        const int32_t a = blocks->PosOfTP(caret.start), b = blocks->PosOfTP(caret.end);
        const int32_t c = blocks->PosOfTP(range.start), d = blocks->PosOfTP(range.end);
        // For an element from 4 to 9, a caret at 9 and a record from 6 to 9 fit; a caret at 6 and
        // a record from 3 to 9 do not. An empty element is passed over.
        if (c < d && a >= c && b == d)
            found = static_cast<int32_t>(ElementCode(kind, it.CurrentIndex()));
    }
    return found;
}

void CTextSelList::UpdateMarkerAtCaret() {
    markerAtCaret = ElementAtCaret(kElemKindMarker);
}

void CTextSelList::UpdateLinkAtCaret() {
    linkAtCaret = ElementAtCaret(kElemKindHyperLink);
}

// Tells whether the first record overlaps or just touches the marker's range. Marker 0, a marker
// that is not in the list and one without a valid range give false.
bool CTextSelList::MarkerTouchesRecord(uint32_t marker) {
    auto* owner = dynamic_cast<ITextMarkerOwner*>(Component());
    ITextContents* contents = Text();
    CCalculatedText* list = owner ? owner->MarkersList(false) : nullptr;
    TTextElemRecord element;
    if (!list || !contents || !marker || !list->GetTextElem(marker, &element) ||
        !element.head.Valid())
        return false;
    TTextRange range = element.head.Range();
    contents->OrderRange(&range);
    const TTextSelection record = RecordAt(1);
    const TTextRange r{record.range.start, record.range.end, 0};
    return (contents->TextBlocks()->CompareRanges(r, range) & kCompareTouchesOrOverlaps) != 0;
}

// Keeps refAtCaret at the key of the reference the record touches, and tells the owner when the
// record moves off it.
void CTextSelList::UpdateRefAtCaret() {
    auto* owner = dynamic_cast<ITextMarkerOwner*>(Component());
    if (!owner || owner->ReferenceCount() == 0 || Count() != 1) return;
    const int32_t n = owner->ReferenceCount();
    if (refAtCaret) {
        for (int32_t i = 1; i <= n; ++i) {
            uint32_t marker = 0, key = 0;
            if (owner->ReferenceAt(i, &marker, &key) && static_cast<int32_t>(key) == refAtCaret &&
                MarkerTouchesRecord(marker))
                return; // the caret is still at the reference
        }
        // Reached when no marker of the remembered key touches the record any more. The old key is
        // notified and cleared before a new one is looked for, so leaving one reference for
        // another still reports the first.
        owner->NotifyReferences(static_cast<uint32_t>(refAtCaret));
        refAtCaret = 0;
    }
    // The search runs to the end, so where several references touch the record the last one is
    // kept.
    for (int32_t i = 1; i <= n; ++i) {
        uint32_t marker = 0, key = 0;
        if (owner->ReferenceAt(i, &marker, &key) && marker && MarkerTouchesRecord(marker))
            refAtCaret = static_cast<int32_t>(key);
    }
}

// Reports the remembered reference as left, whatever the caret touches. The key is cleared even if
// the component has no references to notify, so a second call does nothing.
void CTextSelList::ReleaseRefAtCaret() {
    if (!refAtCaret) return;
    if (auto* owner = dynamic_cast<ITextMarkerOwner*>(Component()))
        owner->NotifyReferences(static_cast<uint32_t>(refAtCaret));
    refAtCaret = 0;
}
