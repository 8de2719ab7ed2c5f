// CContextTarget: the target context of one window (or another actor that owns selections). It
// holds the window's stack of selections, knows whether it is the active context, and tells
// the targeteers attached to it and its observers when its selection changes. Every operation
// holds the context target's semaphore while it runs; milieu re-checks run on the main thread
// after the semaphore is given back.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/token.h"
#include "runtime/actor.h"
#include "runtime/event_hooks.h"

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
// SetSelection: the selection is temporary.
constexpr uint16_t kSetSelTemporary = 0x02;

class CContextTarget : public CForwarder {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An inactive context target serving `next` (as a rule its window).
    explicit CContextTarget(const CObject* owner = nullptr, CActor* next = nullptr);
    // Detaches every targeteer (each cleared with notice) and lets the selections go.
    ~CContextTarget() override;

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
    // The least stack operations: `selection` becomes the top, replacing the stack, pushed
    // above the top after PushSelection, or as a temporary selection (kSetSelTemporary)
    // above the top or in place of a temporary top.
    void SetSelection(CSelection* selection, uint16_t flags);
    void PushSelection();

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

private:
    // The parts of Activate and SetSelection that run under the semaphore; Activate's answers
    // whether the target became active.
    bool ActivateHeld(bool on);
    void SetSelectionHeld(CSelection* selection, uint16_t flags);

    bool Listened() const { return HasObservers() || !targeteers.empty(); }
    void SwitchAll(bool on);
    // The targeteer's target: the top selection, or the one below a temporary top.
    CSelection* FollowedSelection() const;
    void HoldMainTarget();
    // Takes the top selection off without notices.
    void TakeOffTop();
    // The new top becomes the target of the temporary-selection targeteer (when active) and,
    // unless it is temporary, of every attached targeteer.
    void GiveTargets(CSelection* selection);

    CSelection* top = nullptr; // counted, as is each selection below it
    std::vector<CTargeteer*> targeteers;
    TToken mainTarget;
    CTargeteer* mainTargetHolder = nullptr;
    bool active = false;
    bool pushPending = false;
    TToken selectionToken;
};
