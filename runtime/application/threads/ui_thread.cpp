/*
 * Runs the messages users trigger, one queue element at a time, on user threads, while the main
 * thread waits and dispatches events in short slices. A user thread takes an element from its
 * dispatcher, marks itself busy, opens an undo group, delivers the message itself or through the
 * main thread, then frees the element and wakes whoever waits for it. Undo group ids come from a
 * counter in the main thread; each UI thread keeps its own depth and current id. Cancels arrive as
 * exceptions stored in a thread, and the main thread holds them back while it dispatches. The
 * remaining classes are scopes that save and restore state of the running UI thread, and a linked
 * list of break listeners.
 */
#include "runtime/application/threads/ui_thread.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "host/alerts/alert_log.h"
#include "host/kernel/tick_count.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <algorithm>

TClass CUIThread::sClass(kCUIThreadClassTag, kCThreadClassTag, 0, &CUIThread::RegisterClass);
TClass CMainThread::sClass(kCMainThreadClassTag, kCUIThreadClassTag, 0,
                           &CMainThread::RegisterClass);
TClass CUserThread::sClass(kCUserThreadClassTag, kCUIThreadClassTag, 0,
                           &CUserThread::RegisterClass);

// Null before any constructor with static storage runs, since it is constant-initialised, so a
// listener may itself be a static object.
TUserBreakListener* TUserBreakListener::sHead = nullptr;

namespace {

// A slice of the main thread's waits that keep the user interface alive: events are looked at
// at least this often.
constexpr uint32_t kDispatchingWaitSliceMs = 10;

// The value a message parameter holds, copied into a counted value.
void CopyInto(TValue** slot, TValue* value) {
    // An existing value is overwritten in place, so the slot's owner holds one reference however
    // often this is called.
    if (!*slot) *slot = new TValue;
    (*slot)->Set(value, true);
}

// A message run on the main thread for a user thread.
struct TMainThreadDelivery {
    // Nothing here is counted: the poster keeps message and receiver alive until the delivery is
    // done.
    TMessage* message;
    CObject* receiver;
    TMessageRecorder recorder;
};

uintptr_t DeliverOnMainThread(uintptr_t argument) {
    auto* d = reinterpret_cast<TMainThreadDelivery*>(argument);
    if (gApplication) gApplication->DispatchMessage(d->message, d->receiver, d->recorder);
    return 0;
}

// Tells the reply-to object that the message failed.
void ReportFailure(CObject* replyTo, CObject* sender, CException* failure, TMessage* message) {
    TMessage note(kMsgChanged, sender);
    TValue change(kTypeTagValue, kChangeMessageFailed);
    note.AddElement(kParamChange, &change, true);
    TValue exception(failure, 0);
    note.AddElement(kParamFailure, &exception, true);
    if (message) note.AddElement(kParamFailedMessage, message, true);
    replyTo->Message(&note);
}

// Flashes the application window (on the main thread). There is no application window of our
// own yet: the flash names none.
uintptr_t FlashApplicationWindow(uintptr_t on) {
    HostFlashWindow(0, on != 0);
    return 0;
}

// With a loom the flash is handed to the main thread; without one the caller does it directly.
void Flash(CLoom* loom, bool on) {
    if (loom)
        loom->DoUIOperation(&FlashApplicationWindow, on ? 1 : 0);
    else
        FlashApplicationWindow(on ? 1 : 0);
}

// The cancel message and its query form.
uintptr_t CancelMessage(CObject* self) {
    // The cast to uint32_t keeps a failure status from being sign-extended: where uintptr_t has 64
    // bits, 0x80067028 stays 0x0000000080067028 instead of becoming 0xFFFFFFFF80067028.
    return static_cast<uint32_t>(static_cast<CUIThread*>(self)->HandleCancel(false));
}
uintptr_t CancelQuery(CObject* self) {
    return static_cast<uint32_t>(static_cast<CUIThread*>(self)->HandleCancel(true));
}
uintptr_t MainCancelMessage(CObject* self) {
    return static_cast<uint32_t>(static_cast<CMainThread*>(self)->HandleMainCancel(false));
}

} // namespace

// ---- CUIThread ----

void CUIThread::RegisterClass() {
    RegisterMethod(&sClass, kMsgCancelThread, &CancelMessage);
    RegisterMethod(&sClass, kMsgCancelThread | kMsgQueryBit, &CancelQuery);
}

void CMainThread::RegisterClass() {
    RegisterMethod(&sClass, kMsgCancelThread, &MainCancelMessage);
}

CUIThread::CUIThread(CLoom* loom, int8_t priority) : CThread(loom, priority, 0) {}

CUIThread::~CUIThread() {
    SetProgress(nullptr);
}

// The new state is referenced before the old one is released, so passing the object already held
// cannot free it. The field changes before Release, so code run by that release already sees the
// new state.
void CUIThread::SetProgress(CObject* state) {
    if (state) state->AddRef();
    CObject* before = progress;
    progress = state;
    if (before) before->Release();
}

// Replaces all flags rather than adding one: kUIStateSelectionsAddUp left by the previous action
// goes too, so the first selection of the new action starts afresh.
uint16_t CUIThread::BeginUserAction() {
    const uint16_t previous = stateFlags;
    stateFlags = kUIStateUserAction;
    return previous;
}

void CUIThread::SetStateFlag(uint16_t bits, bool on) {
    stateFlags = static_cast<uint16_t>(on ? stateFlags | bits : stateFlags & ~bits);
}

CUIThread* CUIThread::Current() {
    CThread* t = gLoom ? gLoom->ThisThread() : nullptr;
    return t && t->IsA(kCUIThreadClassTag) ? static_cast<CUIThread*>(t) : nullptr;
}

void CUIThread::SetStateFlagInCur(uint16_t bits) {
    if (CUIThread* t = Current()) t->SetStateFlag(bits, true);
}

void CUIThread::ClearStateFlagInCur(uint16_t bits) {
    if (CUIThread* t = Current()) t->SetStateFlag(bits, false);
}

bool CUIThread::TestStateFlagInCur(uint16_t bits) {
    CUIThread* t = Current();
    return t && t->TestStateFlag(bits);
}

// Two depths are kept: groupDepth counts all groups, undoGroupDepth just those with undo. Only the
// step from 0 to 1 takes a new id, so nested groups share the outer one's. Without a main thread
// the id stays as it was.
void CUIThread::OpenGroup(bool undo) {
    ++groupDepth;
    if (!undo) return;
    if (undoGroupDepth++ == 0) {
        CThread* main = Loom() ? Loom()->MainThread() : nullptr;
        if (main && main->IsA(kCMainThreadClassTag))
            undoGroupId = static_cast<CMainThread*>(main)->NextUndoGroup();
    }
}

// Must be given the same undo value as the matching OpenGroup, or the two depths drift apart. The
// id returns to 0, meaning no open undo group, when the outermost undo group closes. A surplus
// close leaves the depths at 0.
void CUIThread::CloseGroup(bool undo) {
    if (undo && undoGroupDepth > 0 && --undoGroupDepth == 0) undoGroupId = 0;
    if (groupDepth > 0) --groupDepth;
}

void WaitForTheFront(CLoom* loom) {
    CApplication* app = gApplication;
    CSignal* front = app ? app->SwitchSignal() : nullptr;
    if (!front || !front->Pending()) return;
    while (front->Pending()) {
        Flash(loom, true);
        // With a loom the loop goes on after a time-out and flashes again, until the front signal
        // stops pending. Without one the first time-out ends it.
        if (!app->WaitForFront(kRequestUserWaitMs) && !loom) break;
    }
    Flash(loom, false);
}

int32_t CUIThread::RequestUser(uint32_t, uint16_t) {
    WaitForTheFront(Loom());
    return 0;
}

bool CUIThread::WaitAndDispatch(CSignal* signal, uint32_t timeoutMs, bool) {
    return Wait(signal, timeoutMs);
}

void CUIThread::DispatchEvents() {
    if (Loom()) Loom()->YieldIfTimeSliceOver();
}

int32_t CUIThread::HandleCancel(bool query) {
    if (!IsCancelable()) return kStatusNotCancelable;
    if (query) return 0;
    // When the thread cancels itself, the exception is thrown right here and the return below is
    // not reached; for another thread it is stored, and 0 is answered at once.
    ThrowException(&gCancelException);
    return 0;
}

// ---- CMainThread ----

CMainThread::CMainThread() : CUIThread(nullptr, 0) {}

// From 32767 the counter goes back to 1, not 0, because 0 stands for no undo group. Ids therefore
// repeat after 32767 groups.
int16_t CMainThread::NextUndoGroup() {
    undoGroupCounter =
        undoGroupCounter >= kLastUndoGroupId ? 1 : static_cast<int16_t>(undoGroupCounter + 1);
    return undoGroupCounter;
}

// Changes the id alone and leaves the group depths untouched. With the thread in group 7 and the
// counter at 7, the scope records under 8, and the destructor puts 7 back, so later changes join
// the earlier step again.
TOwnUndoStep::TOwnUndoStep() : thread(CUIThread::Current()) {
    if (!thread) return;
    before = thread->UndoGroupId();
    CThread* main = thread->Loom() ? thread->Loom()->MainThread() : nullptr;
    if (main && main->IsA(kCMainThreadClassTag))
        thread->SetUndoGroupId(static_cast<CMainThread*>(main)->NextUndoGroup());
}

TOwnUndoStep::~TOwnUndoStep() {
    if (thread) thread->SetUndoGroupId(before);
}

// Alternates short waits with emptying the event queue. With timeoutMs 25 and no events the waits
// last 10, 10 and 5 ms, then the answer is false. A null signal or one that no longer pends
// answers true at once.
bool CMainThread::WaitAndDispatch(CSignal* signal, uint32_t timeoutMs, bool) {
    const uint32_t start = HostTickCount();
    while (signal && signal->Pending()) {
        uint32_t remaining = kHostInfinite;
        if (timeoutMs != kHostInfinite) {
            const uint32_t spent = TicksElapsed(start, HostTickCount());
            if (spent >= timeoutMs) return false;
            remaining = timeoutMs - spent;
        }
        if (Wait(signal, std::min(remaining, kDispatchingWaitSliceMs))) return true;
        TEventData event{};
        // Pending is tested again before each event, so once a handler makes the signal fire, the
        // remaining events stay queued for the caller.
        while (signal->Pending() && GetNextEvent(&event, false)) {
            CDispatcher* d = gApplication ? gApplication->Dispatcher() : nullptr;
            if (d) d->Dispatch(&event);
        }
    }
    return true;
}

void CMainThread::DispatchEvents() {
    // Remembers whether an outer call is already dispatching, since handlers may get here again.
    // The inner call then leaves the bit set, and only the outermost one clears it.
    const uint16_t before = mainFlags & kMainDispatching;
    mainFlags |= kMainDispatching;
    try {
        TEventData event{};
        for (;;) {
            // Yielding before each event lets other program threads run even when the queue is
            // long.
            if (Loom()) Loom()->YieldIfTimeSliceOver();
            if (!GetNextEvent(&event, false)) break;
            CDispatcher* d = gApplication ? gApplication->Dispatcher() : nullptr;
            if (d) d->Dispatch(&event);
            if (mainFlags & kMainCancelWhileDispatching) {
                // Cleared before the cancel is thrown, otherwise the same request would cancel
                // again on the next dispatch.
                mainFlags &= static_cast<uint16_t>(~kMainCancelWhileDispatching);
                ::Cancel();
            }
        }
    } catch (...) {
        mainFlags = static_cast<uint16_t>((mainFlags & ~kMainDispatching) | before);
        throw;
    }
    mainFlags = static_cast<uint16_t>((mainFlags & ~kMainDispatching) | before);
    // A cancel that came while no event was dispatched (a modal window was up) is thrown now.
    if (!before && (mainFlags & kMainCancelWhileDispatching)) {
        mainFlags &= static_cast<uint16_t>(~kMainCancelWhileDispatching);
        ::Cancel();
    }
}

bool CMainThread::ForceDispatching() {
    const bool before = (mainFlags & kMainDispatching) != 0;
    mainFlags |= kMainDispatching;
    return before;
}

void CMainThread::RestoreDispatching(bool before) {
    if (before)
        mainFlags |= kMainDispatching;
    else
        mainFlags &= static_cast<uint16_t>(~kMainDispatching);
}

// While events are dispatched the cancel is only noted in a flag and answered with 0;
// DispatchEvents throws it between events or at its end. A query, or a thread that is not
// cancelable, takes the ordinary path and gets its status.
int32_t CMainThread::HandleMainCancel(bool query) {
    if (!query && (mainFlags & kMainDispatching) && IsCancelable()) {
        mainFlags |= kMainCancelWhileDispatching;
        return 0;
    }
    return HandleCancel(query);
}

// ---- CUserThread ----

CUserThread::CUserThread(CLoom* loom, CMsgDispatcher* dispatcher_)
    : CUIThread(nullptr, 0), dispatcher(dispatcher_) {
    // The base class is given no loom, because adding the thread starts it. The signal and the
    // dispatcher must be in place before AddThread.
    idleSignal = new CSignal;
    // Added here, so that the thread starts complete.
    if (loom) loom->AddThread(this);
}

CUserThread::~CUserThread() {
    if (current) DeleteElement(current);
    current = nullptr;
    if (lastResult) lastResult->Release();
    lastResult = nullptr;
    if (idleSignal) idleSignal->Release();
    idleSignal = nullptr;
}

// A wake counts as pending too, so a thread being killed is still waited for between elements.
// Without a handle or after its end it is never pending, so nobody blocks on a thread that cannot
// fire.
bool CUserThread::Pending() const {
    if (!HasHandle() || LifeState() == kThreadEnded) return false;
    return WakeSet() || TestStateFlag(kUIStateUserAction);
}

// Ends when the dispatcher answers null or an exception leaves an element. The exception is held
// back until the foreground, the state flags and the last result are given up and the waiters
// alerted; then ThrowThreadException throws it on with the static type of a kill, if it is one.
int32_t CUserThread::Run() {
    CException* failure = nullptr;
    try {
        while (TMsgQueueElement* e = dispatcher->GetMessage(this)) {
            current = e;
            ++begun;
            ExecuteMessage();
        }
    } catch (CException* e) {
        failure = e;
    }
    dispatcher->ReleaseForeground(this);
    ResetStateFlags();
    EndUserAction(0);
    if (lastResult) lastResult->Release();
    lastResult = nullptr;
    Alert(); // whoever waits for the user thread learns that it is done
    if (failure) ThrowThreadException(failure);
    return 0;
}

void CUserThread::Ended() {
    if (dispatcher) dispatcher->ReleaseForeground(this);
}

void* CUserThread::AdditionalData() const {
    return current ? current->additionalData : nullptr;
}

// Ignores any message but the one executing, and tells the recorder only when the message asks to
// be observed afterwards.
void CUserThread::MessageChanged(TMessage* message) {
    if (!current || current->message != message || !current->recorder) return;
    if (message->MessageFlags() & kMsgFlagObserveAfter)
        current->recorder(1, message, current->receiver);
}

// Releases what the element owns according to its kind; undo group elements own nothing but
// themselves. The element is unusable afterwards, so callers clear their pointer to it.
void CUserThread::DeleteElement(TMsgQueueElement* e) {
    if (!e) return;
    if (e->kind == kElementMessage) {
        CObject::ZombieFree(e->receiver);
        CObject::ZombieFree(e->replyTo);
        if (e->message) e->message->Release();
        Free(e->additionalData);
    } else if (e->kind == kElementException) {
        if (e->exception) e->exception->Release();
        if (e->message) e->message->Release();
    }
    FreeQueueElement(&e->link);
}

void CUserThread::ExecuteMessage() {
    TMsgQueueElement* e = current;
    BeginUserAction();
    CException* kill = nullptr;
    try {
        switch (e->kind) {
        case kElementMessage:
            ExecuteKindMessage(e);
            break;
        case kElementException:
            if (e->exception) e->exception->ErrorAlert(e->message, 0);
            break;
        case kElementOpenUndoGroup: {
            // The group opened here stays open across the following elements. With id 7 in the
            // element, the depth goes to 1 and the id becomes 7; each message then goes to depth 2
            // and back, still under 7, until the closing element brings depth and id to 0. Inside
            // an open group the element's id is ignored.
            const bool outermost = UndoGroupDepth() == 0;
            OpenGroup(true);
            if (outermost && e->undoGroupId > 0) SetUndoGroupId(e->undoGroupId);
            break;
        }
        case kElementCloseUndoGroup:
            CloseGroup(true);
            break;
        default:
            break;
        }
    } catch (CException* x) {
        kill = x; // a kill (or an exception thrown into the thread) ends it after the clean-up
    }
    // The busy flag has to be cleared before Alert: a woken waiter asks Pending, and would go back
    // to sleep if the action still seemed to run.
    current = nullptr;
    DeleteElement(e);
    EndUserAction(0);
    Alert(); // a thread that waits for the element to be done goes on
    if (kill) throw kill;
}

void CUserThread::ExecuteKindMessage(TMsgQueueElement* e) {
    const bool allowed =
        (e->flags & kPostWhileModal) || !gDesktopHooks || gDesktopHooks->Modality() == 0;
    // Refused before a group is opened or the cancel thread set, so nothing needs undoing here;
    // ExecuteMessage still frees the element.
    if (!allowed) {
        auto* refused = new CErrorException(kStatusRefusedWhileModal);
        refused->ErrorAlert(e->message, 0);
        refused->Release();
        return;
    }
    CLoom* l = Loom();
    // Takes the role of cancel thread only when it is free, and below gives it back only if still
    // held, so another thread's claim is not overwritten.
    if (l && !l->CancelThread()) l->SetCancelThread(this);
    AbleCancel(true);
    OpenGroup(true);
    TMessage* message = e->message;
    bool run = true;
    if (e->flags & kPostReturnsResult) {
        // Makes sure the message has a result element, which is read back after delivery.
        // LookupElement hands out a reference, hence the Release.
        if (TValue* r = message->LookupElement(kParamResult))
            r->Release();
        else {
            TValue empty;
            message->AddElement(kParamResult, &empty, true);
        }
    }
    // Chains messages: the result of an earlier one becomes the direct object of this one. Without
    // a result the message is skipped silently. This must precede the release of lastResult below.
    if (e->flags & kPostTargetIsLastResult) {
        if (!lastResult) {
            run = false;
        } else {
            message->SetElement(kElemDirectObject, lastResult, true);
            e->flags &= static_cast<uint16_t>(~kPostTargetIsLastResult);
        }
    }
    // A message for the main thread leaves the last result alone, so a later message can still use
    // it.
    if (run && !(e->flags & kPostOnMainThread) && lastResult) {
        lastResult->Release();
        lastResult = nullptr;
    }
    CException* failure = nullptr;
    // TestZombie must confirm the receiver first, as it may have gone while the element was
    // queued. A message without a receiver is dispatched as well.
    if (run && (!e->receiver || CObject::TestZombie(e->receiver))) {
        CObject* receiver = e->receiver;
        const bool hold = receiver && message->MessageTag() != kMsgDeleteObject;
        if (hold) receiver->AddRef();
        try {
            if (e->flags & kPostOnMainThread) {
                // The record lives on this thread's stack and is valid only until DoUIOperation
                // returns.
                TMainThreadDelivery d{message, receiver, e->recorder};
                if (l) l->DoUIOperation(&DeliverOnMainThread, reinterpret_cast<uintptr_t>(&d));
            } else if (gApplication) {
                gApplication->DispatchMessage(message, receiver, e->recorder);
            }
        } catch (CException* x) {
            // Held until the group is closed and the cancel role given up, so a failed message
            // leaves the thread ready for the next one.
            failure = x;
        }
        if (hold) receiver->Release();
    }
    CloseGroup(true);
    if (l && l->CancelThread() == this) l->SetCancelThread(nullptr);
    AbleCancel(false);
    if (!run) return;
    if (!failure) {
        if (e->flags & kPostReturnsResult) {
            if (TValue* r = message->LookupElement(kParamResult)) {
                // Copied because the message goes with its element, while the result must last
                // until the next message.
                CopyInto(&lastResult, r);
                r->Release();
            }
        }
        ShowNotes();
        return;
    }
    // A kill is neither reported nor shown: it passes through ExecuteMessage and Run to end the
    // thread. Other failures are reported and shown, and the thread goes on with the next element.
    if (failure->IsA(kCKillThreadExceptionClassTag)) ThrowThreadException(failure);
    try {
        if (e->replyTo && CObject::TestZombie(e->replyTo))
            ReportFailure(e->replyTo, this, failure, message);
    } catch (CException* x) {
        x->Release();
    }
    failure->ErrorAlert(message, 0);
    failure->Release();
}

// ---- user break ----

TUserBreakListener::TUserBreakListener() {
    next = sHead;
    if (sHead) sHead->previous = this;
    sHead = this;
}

TUserBreakListener::~TUserBreakListener() {
    if (previous)
        previous->next = next;
    else if (sHead == this)
        sHead = next;
    if (next) next->previous = previous;
}

bool TUserBreakListener::DispatchBreak() {
    try {
        CThread* running = gLoom ? gLoom->ThisThread() : nullptr;
        const bool onMain = !gLoom || !running || running == gLoom->MainThread();
        for (TUserBreakListener* l = sHead; l; l = l->next) {
            // Off the main thread, a listener that does not accept the running thread ends the
            // round: the cancel is posted to the application and the break counts as taken. On the
            // main thread, or without a loom, the question is skipped.
            if (!onMain && !l->IsThreadOK(running)) {
                if (gApplication) gApplication->PostCancel();
                return true;
            }
            if (l->HandleBreak()) return true;
        }
    } catch (CException* e) {
        e->Release();
    }
    return false;
}

bool TDefaultUBListener::HandleBreak() {
    CThread* t = gLoom ? gLoom->CancelThread() : nullptr;
    if (!t || !t->IsCancelable()) return false;
    t->ThrowException(&gCancelException);
    return true;
}

// ---- scopes ----

TSynchMessages::TSynchMessages(bool noUndo_) : thread(CUIThread::Current()), noUndo(noUndo_) {
    if (!thread) return;
    // The previous mode is kept so that scopes can nest: leaving an inner one does not end the
    // synchronous mode of the outer.
    saved = thread->Synchronuous();
    thread->SetSynchronuous(true);
    thread->OpenGroup(!noUndo);
}

TSynchMessages::~TSynchMessages() {
    if (!thread) return;
    thread->SetSynchronuous(saved);
    thread->CloseGroup(!noUndo);
}

TGroupUndo::TGroupUndo(bool noUndo_) : thread(CUIThread::Current()), noUndo(noUndo_) {
    if (thread) thread->OpenGroup(!noUndo);
}

TGroupUndo::~TGroupUndo() {
    if (thread) thread->CloseGroup(!noUndo);
}
