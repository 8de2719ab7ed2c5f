// CContextTarget: the target context of one window (or another actor that owns selections). It
// holds the window's stack of selections, knows whether it is the active context, and tells
// the targeteers attached to it and its observers when its selection changes. Every operation
// holds the context target's semaphore while it runs, and the target itself with it (waiting
// for the semaphore lets other threads run, which may let go of the target meanwhile); milieu
// re-checks run on the main thread after the semaphore is given back.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/actor.h"
#include "runtime/hooks/event_hooks.h"

#include <cstdint>
#include <vector>

class CSelection;
class CTargeteer;

constexpr uint32_t kCContextTargetClassTag = ClassId(222);
// Announced by a context target: its selection changed (its milieu may have changed: then it
// announces kNoticeMilieuChanged too).
constexpr uint32_t kNoticeContextSelection = 0x6E029;
// Notice flags of the selection stack: the change comes from the stack, the context target
// is active, the program is in front (the keyboard focus follows).
constexpr uint16_t kSelNoticeFromStack = 0x01;
constexpr uint16_t kSelNoticeActive = 0x02;
constexpr uint16_t kSelNoticeInFront = 0x04;
// Notice flags: passed on from the request.
constexpr uint16_t kSelNoticeFromRequest = 0x8000;
// Request flags of the stack changes: the selection is temporary (SetSelection); do not try
// another selection (RemoveSelection); forced, the selections are not asked whether they may be
// left (pops and removal).
constexpr uint16_t kSetSelTemporary = 0x02;
constexpr uint16_t kSelRequestNoOther = 0x04;
constexpr uint16_t kSelRequestForced = 0x10;
// Notice codes: became current, about to be left (may refuse by throwing), left, the
// announced change was cancelled.
constexpr int32_t kSelBecameCurrent = 0;
constexpr int32_t kSelAboutToLeave = 1;
constexpr int32_t kSelLeft = 2;
constexpr int32_t kSelChangeCancelled = 3;
// Notice kinds: replaced or dropped; a selection was pushed above it or it was uncovered; the
// same for a temporary selection.
constexpr int32_t kSelKindReplaced = 0;
constexpr int32_t kSelKindPushed = 1;
constexpr int32_t kSelKindTemporary = 3;
// The class a selection's owner has when it is a view; the highlight state of a window whose
// context target a selection activated.
constexpr uint32_t kSelOwnerViewClassTag = 0x65042;
constexpr uint32_t kWindowTargetedHighlight = 8;

class CContextTarget : public CForwarder {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An inactive context target serving `next` (as a rule its window).
    explicit CContextTarget(const CObject* owner = nullptr, CActor* next = nullptr);
    // Detaches every targeteer (each cleared with notice) and lets the selections go.
    ~CContextTarget() override;

    // Set by the window (or palette) that owned the target as it lets go of it. A closed
    // target takes no new selections: one that a view found or made in it while waiting for an
    // answer goes with the last hold, so a view that waited checks this before it keeps one.
    void MarkClosed() { closed = true; }
    bool Closed() const { return closed; }

    // A context target's next actor is the actor it serves; it is not retargeted.
    void SetTarget(CActor*) override {}
    // The window of the actor it serves, or null.
    CObject* GetWindow() const;

    // Targeteers: an attached targeteer follows the top selection (the one below a temporary
    // top). Attaching one attached here already changes nothing.
    void AddTargeteer(CTargeteer* targeteer);
    void RemoveTargeteer(CTargeteer* targeteer);
    bool HasTargeteer(CTargeteer* targeteer) const;
    const std::vector<CTargeteer*>& Targeteers() const { return targeteers; }
    // Attaches the selection targeteer and takes the main target (true), or lets both go.
    void TakeSelTargeteer(bool take);
    // A token that overrides the top selection as main target (null: none).
    void GrapMainTarget(const TToken* token);

    // Makes the context target the active one (true) or not; notices run only on a change.
    virtual void Activate(bool on);
    bool Active() const { return active; }
    // The program came to the front (true) or went to the back.
    void ProcessSwitch(bool inFront);

    // The milieu in `out` (five entries): that of the front document window when this
    // context's window is no document window, else gathered from the selections.
    uint32_t* TargetMilieu(uint32_t* out);
    uint32_t TargetMilieu();

    // The selections from the top: the first owned by `owner`; the first with a milieu.
    CSelection* TopSelection() const { return top; }
    CSelection* GetSelection(CObject* owner) const;
    CSelection* MilieuSelection() const;
    // The selection stack. Every change passes through the selection transition: a change
    // asked for while this target is changing already runs after the running one. A null
    // selection (set) throws 0x80041018.
    // `selection` becomes the top: replacing the stack, pushed above the top after
    // PushSelection, or as a temporary selection (kSetSelTemporary) above the top or in place
    // of a temporary top.
    void SetSelection(CSelection* selection, uint16_t flags);
    // Pops the top selection (the bottom one stays); nothing without a top.
    void PopSelection(uint16_t flags);
    void PopTempSels(uint16_t flags);
    // Takes the selections of `owner` off (null: all of them).
    void RemoveSelection(CObject* owner, uint16_t flags);
    void MakeEmpty();
    // Pops the temporary selections; the next SetSelection keeps the top below the new one.
    void PushSelection();
    bool PushPending() const { return pushPending; }
    // True while a change of this stack runs.
    bool InTransition() const;
    // `selection` is about to change what it selects: the pending commands act on the old one.
    void WillChangeSel(CSelection* selection, uint16_t how);

    // A selection of the stack changed what it selects, or reports a change.
    void SelectionChanged(CSelection* selection);
    void SelectedChanged(uint32_t changeTag, bool post);
    void ForwardNoti(TMessage* message, bool post);
    void ForwardNotification(TMessage* message) { ForwardNoti(message, false); }
    // An observer came or went: the selections report changes only while somebody listens.
    int32_t NotifyAboutObservers(uint32_t changeTag);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // After a change of the milieu: on the main thread, within a visibility group of the
    // desktop, announces kNoticeMilieuChanged and, for a document window's context target that
    // is active or belongs to the front document window (not the front window), has the
    // application re-check the shortcut context with `milieu`, the one computed at the change.
    void QueueMilieuRecheck(const uint32_t* milieu);
    void RecheckMilieu(const uint32_t* milieu);

protected:
    friend class TSelectionTransition;
    // The stack changes themselves, run by the transition under the semaphore.
    virtual void DoSetSelection(CSelection* selection, uint16_t flags);
    virtual void DoPopSelection(CSelection* selection, uint16_t flags);
    virtual void DoPopTempSels(uint16_t flags);
    virtual void DoRemoveSelection(CObject* owner, uint16_t flags);
    virtual void DoMakeEmpty();

private:
    // The notice flags of a stack change for a target that counts as active or not.
    static uint16_t StackNoticeFlags(bool activeChange, uint16_t requestFlags);
    void SelNotify(CSelection* selection, int32_t code, uint16_t flags, int32_t kind,
                   CSelection* other);
    // The leave notice to `selection`; a refusal is told code 3 and goes on.
    void NotifyLeave(CSelection* selection, uint16_t flags, int32_t kind, CSelection* other);
    // The leave notice to the whole stack from the top down; false when the top changed
    // meanwhile (the replacement stops).
    bool NotifyLeaveStack(uint16_t flags, CSelection* other);
    bool InStack(const CSelection* selection) const;
    // Puts `selection` on top of the current top (counted, in this target).
    void PlaceOnTop(CSelection* selection, CSelection* below);
    // Takes `selection` (the top) off: notices done, it lets go of this target.
    void Detach(CSelection* selection);
    // Queued after a change once the semaphore is given back.
    void RecheckIfChanged(const uint32_t* before);
    // The parts of Activate and SetSelection that run under the semaphore; Activate's answers
    // whether the target became active.
    bool ActivateHeld(bool on);
    // Whether a stack change to `selection` counts as active: the target is, or the temporary
    // selection's view lies in a window without a context target.
    bool CountsActive(CSelection* selection, bool temporary) const;
    // A change that counts as active in an inactive target activates it and its window.
    void ActivateForSelection();

    bool Listened() const { return HasObservers() || !targeteers.empty(); }
    void SwitchAll(bool on);
    // The targeteer's target: the top selection, or the one below a temporary top.
    CSelection* FollowedSelection() const;
    void HoldMainTarget();
    // Takes the top selection off without notices.
    void TakeOffTop();
    // Detaches the targeteers and lets the selections go without notices.
    void Empty();

    CSelection* top = nullptr; // counted, as is each selection below it
    std::vector<CTargeteer*> targeteers;
    TToken mainTarget;
    CTargeteer* mainTargetHolder = nullptr;
    bool active = false;
    bool pushPending = false;
    bool closed = false;
    TToken selectionToken;
};
