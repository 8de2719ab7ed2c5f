/*
 * Keeps a stack of selections, linked from `top` downwards through Pushed(), and tells targeteers
 * and observers which selection is current. Requests to set, pop or remove a selection are handed
 * to gSelectionTransition, while the Do methods change the stack itself. An ordinary set or pop
 * first asks the leaving selections, then relinks the stack, tells the selection that became
 * current and moves the targeteers. Notices can call back and change the stack, so `top` is
 * compared again after them. The target's semaphore covers this shared state. A change of the
 * milieu list that results from it is passed on to the main thread.
 */
#include "runtime/application/actors/context_target.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/layout/view_update_scheduler.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/selections/selection_transition.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/actors/targeteer.h"

#include <algorithm>
#include <optional>

TClass CContextTarget::sClass(kCContextTargetClassTag, kCForwarderClassTag, 0,
                              &CContextTarget::RegisterClass);

namespace {

// Adapts the method to the message table's signature. The result goes through uint32_t first, so
// that a negative status is widened with zeros and not with its sign.
uintptr_t NotifyAboutObserversHandler(CObject* self, uintptr_t changeTag) {
    return static_cast<uint32_t>(
        static_cast<CContextTarget*>(self)->NotifyAboutObservers(static_cast<uint32_t>(changeTag)));
}

// The notice flags of a context target: its activation, and the program being in front.
uint16_t ActivationNoticeFlags() {
    uint16_t flags = kSelNoticeActive;
    // Without an application or a switch signal the in-front flag stays off; a signal that is
    // still pending keeps it off as well.
    if (gApplication && gApplication->SwitchSignal() && !gApplication->SwitchSignal()->Pending())
        flags |= kSelNoticeInFront;
    return flags;
}

// A milieu re-check handed to the main thread, with the milieu computed at the change.
struct TMilieuRecheck {
    // The record is a local of QueueMilieuRecheck, so its address may be used only until that
    // function returns.
    CContextTarget* target;
    uint32_t milieu[kMilieuEntries];
};

uintptr_t RecheckMilieuOnMain(uintptr_t argument) {
    auto* recheck = reinterpret_cast<TMilieuRecheck*>(argument);
    recheck->target->RecheckMilieu(recheck->milieu);
    return 0;
}

// Keeps the context target alive for a scope. Its semaphore may make the thread wait, and while
// it waits other threads run: one of them may let go of the target's last holder (a window that
// closes), and the target must outlive the operation that waited for it.
class TTargetKeep {
public:
    explicit TTargetKeep(const CContextTarget* target) : kept(Kept(target)) {}

private:
    // The const is cast away because counting a reference changes the object; callers such as
    // HasTargeteer are const themselves.
    static CObject* Kept(const CContextTarget* target) {
        auto* held = const_cast<CContextTarget*>(target);
        held->AddRef();
        return held;
    }
    TSafeObjPtr kept;
};

// The context target's semaphore held for a scope, with the target kept alive for as long.
class TTargetHold {
public:
    explicit TTargetHold(const CContextTarget* target)
        : keep(target), hold(const_cast<CContextTarget*>(target), 0) {}

private:
    // Members are built in declaration order and destroyed in reverse. The semaphore is therefore
    // given back while the reference still keeps the target in memory; swapping the two lines
    // would let the holder outlive its target.
    TTargetKeep keep; // made first, let go last
    TOwnerSemaphoreHolder hold;
};

} // namespace

// Binds the observer notice, with its tag as direct object, to NotifyAboutObservers. Together with
// the flag set in the constructor, this is how an inactive target learns that its first observer
// came or its last one went.
void CContextTarget::RegisterClass() {
    const int32_t at = RegisterMethod(&sClass, kMsgObserverNotice, &NotifyAboutObserversHandler);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, 0, 4, 0);
}

CContextTarget::CContextTarget(const CObject* owner, CActor* next) : CForwarder(owner, next) {
    // While inactive, the context target hears of its first and last observer.
    SetFlags(kObjNoticeFirstLast);
}

CContextTarget::~CContextTarget() {
    Empty();
}

// The window is found through the next actor, so the answer is null once that actor has died or
// Empty has cleared the link.
CObject* CContextTarget::GetWindow() const {
    CActor* next = NextActor();
    return next && gDesktopTargets ? gDesktopTargets->WindowOf(next) : nullptr;
}

// ---- targeteers ----

bool CContextTarget::HasTargeteer(CTargeteer* targeteer) const {
    // Looks in the list alone: a main targeteer held aside in mainTargetHolder is not in it and
    // gives false.
    const TTargetHold hold(this);
    return std::find(targeteers.begin(), targeteers.end(), targeteer) != targeteers.end();
}

// One step down is enough, because DoSetSelection puts a new temporary selection in the place of a
// temporary top instead of over it. The answer is null when the temporary one is alone in the
// stack.
CSelection* CContextTarget::FollowedSelection() const {
    return top && top->Temporary() ? top->Pushed() : top;
}

void CContextTarget::SwitchAll(bool on) {
    for (CSelection* s = top; s; s = s->Pushed())
        s->SwitchNotifications(on);
}

void CContextTarget::AddTargeteer(CTargeteer* targeteer) {
    const TTargetHold hold(this);
    if (!targeteer || HasTargeteer(targeteer)) return;
    // Asked before the targeteer joins the list, since its joining is what may change the answer.
    if (!Listened()) SwitchAll(true);
    // A targeteer serves one context target at a time, so the old one must drop it before this one
    // sets its piece and its back link.
    if (CContextTarget* old = targeteer->ContextTarget()) old->RemoveTargeteer(targeteer);
    targeteer->SetTargetPiece(FollowedSelection(), nullptr);
    targeteers.push_back(targeteer);
    targeteer->SetContextTarget(this);
}

void CContextTarget::RemoveTargeteer(CTargeteer* targeteer) {
    if (!targeteer) return;
    const TTargetHold hold(this);
    // The main targeteer held aside is not in the list, so it is handled before the search. Its
    // observing, which HoldMainTarget switched on, ends here too.
    if (targeteer == mainTargetHolder) {
        mainTargetHolder = nullptr;
        targeteer->SetContextTarget(nullptr);
        targeteer->ClearTargetPiece(false);
        targeteer->SetObserving(false);
        return;
    }
    const auto at = std::find(targeteers.begin(), targeteers.end(), targeteer);
    if (at == targeteers.end()) return;
    targeteer->SetContextTarget(nullptr);
    targeteers.erase(at);
    targeteer->ClearTargetPiece(false);
    // Asked after the erase: when the last listener has gone, the selections stop sending
    // notifications.
    if (!Listened()) SwitchAll(false);
}

// The main targeteer works in one of two ways. Without a main target it is an ordinary list member
// and follows the selection. With one it stays out of the list, observes and holds that fixed
// piece, so the loops over `targeteers` that announce selection changes do not reach it.
void CContextTarget::HoldMainTarget() {
    CTargeteer* main = &gMainTargetTargeteer;
    if (mainTarget.IsEmpty()) {
        if (main == mainTargetHolder) RemoveTargeteer(main);
        main->SetObserving(false);
        AddTargeteer(main);
        return;
    }
    // The old target may be this one; the call then takes the targeteer out of the list or out of
    // mainTargetHolder before it is held aside anew.
    if (CContextTarget* old = main->ContextTarget()) old->RemoveTargeteer(main);
    mainTargetHolder = main;
    main->SetContextTarget(this);
    main->SetObserving(true);
    main->SetTargetPiece(&mainTarget, false);
}

void CContextTarget::TakeSelTargeteer(bool take) {
    const TTargetHold hold(this);
    if (take) {
        AddTargeteer(&gSelTargeteer);
        HoldMainTarget();
    } else {
        RemoveTargeteer(&gSelTargeteer);
        RemoveTargeteer(&gMainTargetTargeteer);
    }
}

void CContextTarget::GrapMainTarget(const TToken* token) {
    const TTargetHold hold(this);
    if (token && !token->IsEmpty())
        mainTarget.Set(const_cast<TToken*>(token), true);
    else
        mainTarget.Dispose();
    // An inactive target just stores the token; ActivateHeld calls HoldMainTarget when it becomes
    // active.
    if (active) HoldMainTarget();
}

// ---- activation ----

void CContextTarget::Activate(bool on) {
    const TTargetKeep keep(this);
    uint32_t milieu[kMilieuEntries];
    {
        TOwnerSemaphoreHolder hold(this, 0);
        // ActivateHeld answers false for a deactivation, so `milieu` is filled and used only when
        // the target has become active. CheckMilieu runs after this scope's own hold has ended,
        // while `keep` still protects the target.
        if (on == active || !ActivateHeld(on)) return;
        TargetMilieu(milieu);
    }
    // The shortcut context follows the newly active target.
    if (gApplication) gApplication->CheckMilieu(milieu);
}

bool CContextTarget::ActivateHeld(bool on) {
    const uint16_t flags = ActivationNoticeFlags();
    for (CSelection* s = top; s;) {
        // A notice may destroy the selection or move it elsewhere. The zombie hold keeps its
        // memory readable, so that TestZombie can be asked afterwards.
        s->ZombieHold();
        try {
            s->Notify(on ? 0 : 2, flags, 0, nullptr);
        } catch (...) {
            ZombieFree(s);
            throw;
        }
        const bool gone = !TestZombie(s) || s->ContextTarget() != this;
        // When the selection has left, its Pushed() link no longer leads through this stack, so
        // the walk starts again at the current top. Selections told before may then hear the
        // notice a second time.
        CSelection* next = gone ? top : s->Pushed();
        ZombieFree(s);
        s = next;
    }
    // Set after the notices: if a selection throws, the loop is left before this line and the
    // target keeps its former state.
    active = on;
    if (on)
        ClearFlags(kObjNoticeFirstLast);
    else
        SetFlags(kObjNoticeFirstLast);
    if (!Listened()) SwitchAll(on);
    if (!on) {
        RemoveTargeteer(&gMainTargetTargeteer);
        return false;
    }
    HoldMainTarget();
    // Each selection took the keyboard focus as it was told, the lowest last: the keys belong
    // to the top one (a field's text over the sheet's cells).
    if (top && (flags & kSelNoticeInFront)) top->SetPlfmFocus(true);
    gTempSelTargeteer.SetTargetPiece(top, nullptr);
    Changed(kNoticeContextSelection, true);
    return true;
}

void CContextTarget::ProcessSwitch(bool inFront) {
    const TTargetHold hold(this);
    // Uses the codes of ActivateHeld, 0 for gained and 2 for lost, but with the in-front flag
    // alone, so a switch of programs differs from an activation.
    for (CSelection* s = top; s; s = s->Pushed())
        s->Notify(inFront ? 0 : 2, kSelNoticeInFront, 0, nullptr);
}

// ---- the milieu ----

uint32_t* CContextTarget::TargetMilieu(uint32_t* out) {
    const TTargetHold hold(this);
    CObject* window = GetWindow();
    // A window that is no document window, such as a palette, reports the milieu of the front
    // document. If there is none, or it gives no answer, the target's own stack is used.
    if (window && gDesktopTargets && !gDesktopTargets->IsDocumentWindow(window)) {
        CObject* document = gDesktopTargets->FrontDocumentWindow();
        if (document && gDesktopTargets->WindowMilieu(document, out)) return out;
    }
    // One entry is kept back for the closing 0.
    constexpr int kMostTags = kMilieuEntries - 1;
    int filled = 0;
    for (CSelection* s = top; s && filled < kMostTags; s = s->Pushed()) {
        if (s->Milieu() == 0) continue;
        // The first tag found from the top is taken in any case; lower ones count only if they add
        // to the milieu, and they go in front. With milieus 0, 5, 7 (adds) and 9 (does not add)
        // from top to bottom, the list grows from 5 to 7, 5 and ends as 7, 5, 0.
        if (filled == 0) {
            out[filled++] = s->Milieu();
        } else if (s->AddsMilieu()) {
            // Source and destination overlap by all but one entry, so the copy has to run from the
            // back.
            std::copy_backward(out, out + filled, out + filled + 1);
            out[0] = s->Milieu();
            ++filled;
        }
    }
    out[filled] = 0;
    return out;
}

// Answers the first entry of the list, or 0 when no selection has a milieu. A lower selection that
// adds its tag stands first, so this can differ from the tag of MilieuSelection(), which is the
// topmost one.
uint32_t CContextTarget::TargetMilieu() {
    uint32_t milieu[kMilieuEntries];
    return TargetMilieu(milieu)[0];
}

CSelection* CContextTarget::GetSelection(CObject* owner) const {
    const TTargetHold hold(this);
    for (CSelection* s = top; s; s = s->Pushed())
        if (s->OwnedBy(owner)) return s;
    return nullptr;
}

CSelection* CContextTarget::MilieuSelection() const {
    const TTargetHold hold(this);
    for (CSelection* s = top; s; s = s->Pushed())
        if (s->Milieu() != 0) return s;
    return nullptr;
}

// ---- the stack ----

uint16_t CContextTarget::StackNoticeFlags(bool activeChange, uint16_t requestFlags) {
    uint16_t flags = kSelNoticeFromStack;
    if (activeChange) flags |= ActivationNoticeFlags();
    // Of the request's flags, only the kSelNoticeFromRequest bits reach the selections; the others
    // steer the stack operation itself.
    return static_cast<uint16_t>(flags | (requestFlags & kSelNoticeFromRequest));
}

void CContextTarget::SelNotify(CSelection* selection, int32_t code, uint16_t flags, int32_t kind,
                               CSelection* other) {
    selection->Notify(code, flags, kind, other);
}

// Asks a selection to leave; it refuses by throwing. Errors from the cancel notice are swallowed,
// so that the last `throw` hands the caller the original refusal. CException is caught by pointer
// and has to be released here.
void CContextTarget::NotifyLeave(CSelection* selection, uint16_t flags, int32_t kind,
                                 CSelection* other) {
    selection->ClearPopPending();
    try {
        SelNotify(selection, kSelAboutToLeave, flags, kind, other);
    } catch (...) {
        // The refusal goes on to the caller; the selection hears that nothing changes.
        try {
            SelNotify(selection, kSelChangeCancelled, flags, kind, other);
        } catch (CException* e) {
            e->Release();
        } catch (...) {
        }
        if (flags & kSelNoticeInFront) selection->SetPlfmFocus(true);
        throw;
    }
}

// Asks the whole stack before anything is removed, so that one refusal leaves it intact. False
// means that a notice itself changed the top, and the caller gives up its own change.
bool CContextTarget::NotifyLeaveStack(uint16_t flags, CSelection* other) {
    CSelection* const first = top;
    std::vector<CSelection*> told;
    for (CSelection* s = first; s; s = s->Pushed()) {
        try {
            NotifyLeave(s, flags, kSelKindReplaced, other);
        } catch (...) {
            // The ones above the refusing one hear that the change is off, nearest first.
            for (auto at = told.rbegin(); at != told.rend(); ++at)
                SelNotify(*at, kSelChangeCancelled, flags, kSelKindReplaced, other);
            throw;
        }
        if (top != first) return false;
        // Added only after it agreed: a selection that refuses has already had its cancel notice
        // from NotifyLeave and must not get a second one.
        told.push_back(s);
    }
    return true;
}

// Compares addresses without reading `selection`, so a null pointer simply gives false.
bool CContextTarget::InStack(const CSelection* selection) const {
    for (CSelection* s = top; s; s = s->Pushed())
        if (s == selection) return true;
    return false;
}

bool CContextTarget::InTransition() const {
    return gSelectionTransition.Holds(this);
}

// `below` is given by the caller because it is not always the current top. BeInTargetObj comes
// last, when the stack already shows the selection in its place. Detach gives back the reference
// taken here.
void CContextTarget::PlaceOnTop(CSelection* selection, CSelection* below) {
    selection->SetPushed(below);
    selection->AddRef(); // the stack's reference
    top = selection;
    selection->BeInTargetObj(this);
}

// The caller must have moved `top` or the link above past the selection first. Release stands last
// because it may drop the final reference.
void CContextTarget::Detach(CSelection* selection) {
    selection->SetPushed(nullptr);
    selection->SwitchNotifications(false);
    selection->BeInTargetObj(nullptr);
    selection->Release();
}

// Needs a stack that is not empty and sends no leave notices; Empty uses it to drop selections
// without asking them.
void CContextTarget::TakeOffTop() {
    CSelection* s = top;
    top = s->Pushed();
    Detach(s);
}

void CContextTarget::RecheckIfChanged(const uint32_t* before) {
    uint32_t after[kMilieuEntries];
    if (!SameMilieu(before, TargetMilieu(after))) QueueMilieuRecheck(after);
}

void CContextTarget::SetSelection(CSelection* selection, uint16_t flags) {
    if (selection) selection->ClearPopPending();
    gSelectionTransition.Enter(kSelRequestSet, this, selection, nullptr, flags);
}

void CContextTarget::PopSelection(uint16_t flags) {
    CSelection* s = top;
    // An empty stack makes the request void. The lowest selection is not popped either:
    // DoPopSelection ignores one with nothing under it.
    if (!s) return;
    gSelectionTransition.Enter(kSelRequestPop, this, s, nullptr, flags);
}

void CContextTarget::PopTempSels(uint16_t flags) {
    gSelectionTransition.Enter(kSelRequestPopTemp, this, nullptr, nullptr, flags);
}

void CContextTarget::RemoveSelection(CObject* owner, uint16_t flags) {
    gSelectionTransition.Enter(kSelRequestRemove, this, nullptr, owner, flags);
}

void CContextTarget::MakeEmpty() {
    gSelectionTransition.Enter(kSelRequestMakeEmpty, this, nullptr, nullptr, 0);
}

void CContextTarget::PushSelection() {
    const TTargetHold hold(this);
    // The temporary selections go first because DoPopSelection clears pushPending; set any
    // earlier, the mark could be lost. It is used up by the next set that is not temporary.
    PopTempSels(0);
    pushPending = true;
}

void CContextTarget::DoSetSelection(CSelection* sel, uint16_t flags) {
    const TTargetKeep keep(this);
    uint32_t before[kMilieuEntries];
    {
        TOwnerSemaphoreHolder hold(this, 0);
        // The window let go of the target while the change waited: the selection would go
        // with the target's last hold.
        if (closed) return;
        // Setting the current selection again changes nothing in the stack, but it uses up a
        // pending push.
        if (sel == top) {
            pushPending = false;
            if (active) gTempSelTargeteer.SetTargetPiece(sel, nullptr);
            return;
        }
        gSelectionTransition.AddSelection(sel);
        // A selection deeper in the stack is uncovered instead of being placed twice. With A over
        // B over C, setting C pops A and then B.
        if (InStack(sel)) {
            pushPending = false;
            while (top != sel) {
                CSelection* was = top;
                DoPopSelection(top, flags);
                if (top == was) break; // the pop did not happen
            }
            return;
        }
        TargetMilieu(before);
        const bool temporary = (flags & kSetSelTemporary) != 0;
        const bool activeChange = CountsActive(sel, temporary);
        const uint16_t noticeFlags = StackNoticeFlags(activeChange, flags);
        // The flag is cleared for the move and set again below only for a temporary set, so a
        // selection that was temporary earlier can come back as a lasting one.
        sel->SetSelFlags(kSelTemporary, false);
        sel->SetPushed(nullptr);
        sel->SetNextActor(this);
        CSelection* old = top;
        if (temporary) {
            if (old && old->Temporary()) {
                NotifyLeave(old, noticeFlags, kSelKindReplaced, sel);
                SelNotify(old, kSelLeft, noticeFlags, kSelKindReplaced, sel);
                // The notices may have changed the stack; going on would link `sel` over a
                // selection that is no longer on top.
                if (top != old) return;
                // The new one takes the old one's place.
                top = old->Pushed();
                PlaceOnTop(sel, old->Pushed());
                Detach(old);
            } else if (old) {
                NotifyLeave(old, noticeFlags, kSelKindTemporary, sel);
                if (top != old) return;
                PlaceOnTop(sel, old);
                SelNotify(old, kSelLeft, noticeFlags, kSelKindTemporary, sel);
            }
            sel->SetSelFlags(kSelTemporary, true);
        } else if (pushPending) {
            // A pending push leaves the old stack under the new selection, and a later pop brings
            // `old` back.
            if (old) {
                NotifyLeave(old, noticeFlags, kSelKindPushed, sel);
                if (top != old) return;
            }
            PlaceOnTop(sel, old);
            pushPending = false;
            if (old) SelNotify(old, kSelLeft, noticeFlags, kSelKindPushed, sel);
        } else {
            // The whole stack is about to be replaced. The transition takes hold of the selections
            // first, so that they outlast the release in Detach.
            for (CSelection* s = top; s; s = s->Pushed())
                gSelectionTransition.AddSelection(s);
            if (!NotifyLeaveStack(noticeFlags, sel)) return;
            while (CSelection* s = top) {
                // `top` moves on before the notice, so a selection that has left no longer finds
                // itself in the stack. Exceptions are swallowed because the others have agreed and
                // the removal can't stop halfway.
                top = s->Pushed();
                try {
                    SelNotify(s, kSelLeft, noticeFlags, kSelKindReplaced, sel);
                } catch (CException* e) {
                    e->Release();
                } catch (...) {
                }
                Detach(s);
            }
        }
        // selectionToken stands for the lasting selection and is what GetProperty hands out, so a
        // temporary one leaves it alone.
        if (!temporary) selectionToken.SetToken(sel, nullptr);
        // The replacing case, and a temporary selection over an empty stack, have not placed `sel`
        // yet.
        if (top != sel) PlaceOnTop(sel, top);
        sel->InvalRecorded();
        // They differ when CountsActive let a temporary selection count in a target that is not
        // active. Activating first means that `sel` gets its notice in an active target.
        if (activeChange != active) ActivateForSelection();
        SelNotify(sel, kSelBecameCurrent, noticeFlags, kSelKindReplaced, nullptr);
        // Nothing but the transition holds it any more: it went during its own notice.
        if (sel->RefCount() <= 1) return;
        if (activeChange || Listened()) sel->SwitchNotifications(true);
        if (activeChange) gTempSelTargeteer.SetTargetPiece(sel, nullptr);
        // The listed targeteers go on following the selection below a temporary one, so neither
        // they nor the target-changed notice are due.
        if (temporary) return;
        for (CTargeteer* t : targeteers)
            t->SetTargetPiece(sel, nullptr);
        Changed(kNoticeTargetChanged, true);
    }
    RecheckIfChanged(before);
}

bool CContextTarget::CountsActive(CSelection* sel, bool temporary) const {
    if (active) return true;
    // A temporary selection in a view of a window without a context target of its own (a
    // floating palette's field, say) is where the user works now.
    if (!temporary || !gDesktopTargets) return false;
    CObject* owner = sel->OwnerObject();
    // A null owner, or an owner that is not a view, cannot be traced to a window here and leaves
    // the target inactive.
    if (!owner || !owner->IsA(kSelOwnerViewClassTag)) return false;
    CObject* window = gDesktopTargets->WindowOf(owner);
    return window && !gDesktopTargets->WindowContextTarget(window);
}

void CContextTarget::ActivateForSelection() {
    Activate(true);
    CObject* window = GetWindow();
    if (!window || !gDesktopTargets) return;
    // Only a document window moves the document targeteers. AddTargeteer also takes
    // gDocuSelTargeteer away from the context target it served before.
    if (gDesktopTargets->IsDocumentWindow(window)) {
        gDocuWndTargeteer.SetTargetPiece(window, nullptr);
        AddTargeteer(&gDocuSelTargeteer);
    }
    gDesktopTargets->WindowTargetChange(window, true);
    gDesktopTargets->SetHighlightState(window, kWindowTargetedHighlight);
}

void CContextTarget::DoPopSelection(CSelection* sel, uint16_t flags) {
    const TTargetKeep keep(this);
    uint32_t before[kMilieuEntries];
    bool wasTemporary = false;
    {
        TOwnerSemaphoreHolder hold(this, 0);
        pushPending = false;
        // The lowest selection stays: taking it away is the work of DoRemoveSelection.
        if (!sel || !InStack(sel) || !sel->Pushed()) return;
        // Everything above `sel` is popped first, one at a time from the top. If the top stays the
        // same, that pop was not carried out, and this one ends too.
        while (top != sel) {
            CSelection* was = top;
            DoPopSelection(top, flags);
            if (top == was) return;
        }
        gSelectionTransition.AddSelection(sel);
        wasTemporary = sel->Temporary();
        TargetMilieu(before);
        const uint16_t noticeFlags = StackNoticeFlags(active, flags);
        // A forced request skips the question, so the selection has no chance to refuse.
        if (!(flags & kSelRequestForced)) NotifyLeave(sel, noticeFlags, kSelKindReplaced, sel);
        if (top != sel) return;
        top = sel->Pushed();
        SelNotify(sel, kSelLeft, noticeFlags, kSelKindReplaced, top);
        Detach(sel);
        CSelection* uncovered = top;
        if (!uncovered) return;
        if (active) gTempSelTargeteer.ClearTargetPiece(true);
        if (!wasTemporary) {
            selectionToken.Dispose();
            for (CTargeteer* t : targeteers)
                t->ClearTargetPiece(true);
        }
        SelNotify(uncovered, kSelBecameCurrent, noticeFlags,
                  wasTemporary ? kSelKindTemporary : kSelKindPushed, sel);
        // If the notice changed the stack again, the pieces must not be set to a selection that is
        // no longer on top.
        if (top != uncovered) return;
        if (active) gTempSelTargeteer.SetTargetPiece(uncovered, nullptr);
        // While a temporary selection was on top, the token and the listed targeteers stayed with
        // the one below, so nothing has to be restored for them.
        if (wasTemporary) return;
        selectionToken.SetToken(uncovered, nullptr);
        if (active && Listened()) uncovered->SwitchNotifications(true);
        for (CTargeteer* t : targeteers)
            t->SetTargetPiece(uncovered, nullptr);
        Changed(kNoticeTargetChanged, true);
    }
    RecheckIfChanged(before);
}

void CContextTarget::DoPopTempSels(uint16_t flags) {
    const TTargetHold hold(this);
    while (top && top->Temporary()) {
        CSelection* was = top;
        DoPopSelection(top, flags);
        // Needed for the loop to end: a refused pop, or a temporary selection with nothing under
        // it, leaves the top as it was.
        if (top == was) break;
    }
}

void CContextTarget::DoRemoveSelection(CObject* owner, uint16_t flags) {
    const TTargetKeep keep(this);
    // Zeroed because the test after the scope reads the first entry even when no selection was
    // removed.
    uint32_t before[kMilieuEntries] = {};
    bool removed = false;
    {
        TOwnerSemaphoreHolder hold(this, 0);
        // With a null owner this whole block is skipped and the loop below clears the entire
        // stack.
        if (owner) {
            CSelection* own = GetSelection(owner);
            if (!own) return;
            // The owner's topmost selection has others under it, so popping is enough: it goes on
            // until the owner has none left. The break covers a refusal and an owner that also has
            // the lowest selection.
            if (own->Pushed()) {
                while (CSelection* s = GetSelection(owner)) {
                    CSelection* was = top;
                    DoPopSelection(top, flags);
                    if (top == was) break;
                    (void)s;
                }
                return;
            }
            if (!(flags & (kSelRequestNoOther | kSelRequestForced))) {
                // The owner's selection is the lowest one, so another is sought before the stack
                // is left empty. If the owner has no selection afterwards, the request is met.
                own->SelectNext(false);
                if (!GetSelection(owner)) return;
            }
        }
        while (CSelection* s = top) {
            // Selections above the lowest go through the normal pop; only the last one is taken
            // off here, where no other is uncovered.
            if (s->Pushed()) {
                DoPopSelection(s, flags);
                if (top == s) return;
                continue;
            }
            TargetMilieu(before);
            const uint16_t noticeFlags = StackNoticeFlags(active, flags);
            gSelectionTransition.AddSelection(s);
            if (!(flags & kSelRequestForced))
                NotifyLeave(s, noticeFlags, kSelKindReplaced, nullptr);
            if (top != s) return;
            SelNotify(s, kSelLeft, noticeFlags, kSelKindReplaced, nullptr);
            top = nullptr;
            Detach(s);
            selectionToken.Dispose();
            if (active) gTempSelTargeteer.ClearTargetPiece(false);
            for (CTargeteer* t : targeteers)
                t->ClearTargetPiece(false);
            Changed(kNoticeTargetChanged, true);
            removed = true;
        }
        if (owner && (flags & kSelRequestForced) && !(flags & kSelRequestNoOther))
            if (CObject* window = GetWindow())
                if (CObject::IsA(window, kCActorClassTag))
                    static_cast<CActor*>(window)->DispatchAquireSel(1);
    }
    // `before` was read when only the lowest selection was left, since earlier pops compare their
    // own milieu. If that list was already empty, there is nothing to announce.
    if (removed && before[0] != 0) {
        const uint32_t none[kMilieuEntries] = {};
        QueueMilieuRecheck(none);
    }
}

void CContextTarget::Empty() {
    // Handled apart because the held targeteer is not in the list that the loop drains.
    if (mainTargetHolder) RemoveTargeteer(mainTargetHolder);
    while (!targeteers.empty())
        RemoveTargeteer(targeteers.back());
    while (top)
        TakeOffTop();
    selectionToken.Dispose();
    pushPending = false;
    mainTarget.Dispose();
    SetNextActor(nullptr);
}

void CContextTarget::DoMakeEmpty() {
    const TTargetHold hold(this);
    // The transition holds the selections before Empty releases the stack's references, so they
    // live on after they are detached.
    for (CSelection* s = top; s; s = s->Pushed())
        gSelectionTransition.AddSelection(s);
    Empty();
}

void CContextTarget::WillChangeSel(CSelection* sel, uint16_t how) {
    const TTargetHold hold(this);
    if (sel != top) {
        // No selection named means that every follower, the temporary targeteer included, performs
        // its pending work.
        if (!sel) {
            gTempSelTargeteer.PerformPending(how);
            for (CTargeteer* t : targeteers)
                t->PerformPending(how);
            return;
        }
        SetSelection(sel, 0);
    }
    // Only gTempSelTargeteer follows a temporary selection, so the listed targeteers are left out.
    if (sel->Temporary()) {
        if (active) gTempSelTargeteer.PerformPending(how);
        return;
    }
    if (active && top && !top->Temporary()) gTempSelTargeteer.PerformPending(how);
    for (CTargeteer* t : targeteers)
        t->PerformPending(how);
}

// ---- notifications ----

void CContextTarget::SelectionChanged(CSelection* selection) {
    const TTargetHold hold(this);
    if (active) gTempSelTargeteer.TargetChanged();
    // A change inside a temporary selection does not concern the listed targeteers, which follow
    // the one below it. The context notice goes out in both cases.
    if (selection && !selection->Temporary())
        for (CTargeteer* t : targeteers)
            t->TargetChanged();
    Changed(kNoticeContextSelection, true);
}

void CContextTarget::SelectedChanged(uint32_t changeTag, bool post) {
    const TTargetHold hold(this);
    // Nobody listens any more: the selections are switched off here, at the first needless notice,
    // and the notice is dropped.
    if (!Listened()) {
        SwitchAll(false);
        return;
    }
    if (HasObservers()) Changed(changeTag, post);
    for (CTargeteer* t : targeteers)
        t->ForwardChange(changeTag, post);
}

void CContextTarget::ForwardNoti(TMessage* message, bool post) {
    const TTargetHold hold(this);
    // The same rule as in SelectedChanged, applied to a whole message instead of a change tag.
    if (!Listened()) {
        SwitchAll(false);
        return;
    }
    if (HasObservers()) NotifyObservers(message, post);
    for (CTargeteer* t : targeteers)
        t->ForwardNoti(message, post);
}

int32_t CContextTarget::NotifyAboutObservers(uint32_t changeTag) {
    const TTargetHold hold(this);
    // Observers switch the selections only while the target is inactive and has no targeteers;
    // otherwise the coming or going of an observer must not turn the notifications off for the
    // others.
    if (!active && targeteers.empty() &&
        (changeTag == kNoticeFirstObserver || changeTag == kNoticeLastObserverGone))
        SwitchAll(changeTag == kNoticeFirstObserver);
    return 0;
}

int32_t CContextTarget::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropTargetPiece) return CActor::GetProperty(tag, out, parameter, flag);
    // A null `out` just learns that the property exists. The piece given is the lasting selection,
    // even while a temporary one is on top.
    if (out) out->AddToList(&selectionToken, true, false);
    return 0;
}

// ---- the milieu re-check ----

void CContextTarget::QueueMilieuRecheck(const uint32_t* milieu) {
    TMilieuRecheck recheck{this, {}};
    // Copies the full array, not just up to the closing 0, so callers must pass kMilieuEntries
    // entries.
    std::copy(milieu, milieu + kMilieuEntries, recheck.milieu);
    AddRef(); // kept alive while the main thread works for it
    TSafeObjPtr hold(this);
    RunOnMainThread(&RecheckMilieuOnMain, reinterpret_cast<uintptr_t>(&recheck));
}

void CContextTarget::RecheckMilieu(const uint32_t* milieu) {
    // Optional because there may be no desktop. The group lasts until the method returns and so
    // spans the notice and the check.
    std::optional<TVisibilityGroup> group;
    if (gDesktop) group.emplace(gDesktop);
    Changed(kNoticeMilieuChanged, false);
    CObject* window = GetWindow();
    if (!window || !gDesktopTargets || !gDesktopTargets->IsDocumentWindow(window)) return;
    // True when the target's document is the foremost document but another window, such as a
    // palette, is in front of it. Its milieu then still counts, although the target itself may be
    // inactive.
    const bool frontDocument = window == gDesktopTargets->FrontDocumentWindow() &&
                               window != gDesktopTargets->FrontWindow();
    if ((active || frontDocument) && gApplication) gApplication->CheckMilieu(milieu);
}
