#include "runtime/context_target.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/value.h"
#include "core/layout/view_update_scheduler.h"
#include "runtime/application.h"
#include "runtime/event_hooks.h"
#include "runtime/loom.h"
#include "runtime/selection.h"
#include "runtime/semaphore.h"
#include "runtime/targeteer.h"

#include <algorithm>
#include <optional>

TClass CContextTarget::sClass(kCContextTargetClassTag, kCForwarderClassTag, 0,
                              &CContextTarget::RegisterClass);

namespace {

uintptr_t NotifyAboutObserversHandler(CObject* self, uintptr_t changeTag) {
    return static_cast<uint32_t>(
        static_cast<CContextTarget*>(self)->NotifyAboutObservers(static_cast<uint32_t>(changeTag)));
}

// The notice flags of a context target: its activation, and the program being in front.
uint16_t ActivationNoticeFlags() {
    uint16_t flags = kSelNoticeActive;
    if (gApplication && gApplication->SwitchSignal() && !gApplication->SwitchSignal()->Pending())
        flags |= kSelNoticeInFront;
    return flags;
}

// A milieu re-check handed to the main thread, with the milieu computed at the change.
struct TMilieuRecheck {
    CContextTarget* target;
    uint32_t milieu[kMilieuEntries];
};

uintptr_t RecheckMilieuOnMain(uintptr_t argument) {
    auto* recheck = reinterpret_cast<TMilieuRecheck*>(argument);
    recheck->target->RecheckMilieu(recheck->milieu);
    return 0;
}

} // namespace

void CContextTarget::RegisterClass() {
    const int32_t at =
        RegisterMethod(&sClass, kMsgObserverNotice,
                       reinterpret_cast<TGenericFunction>(&NotifyAboutObserversHandler));
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, 0, 4, 0);
}

CContextTarget::CContextTarget(const CObject* owner, CActor* next) : CForwarder(owner, next) {
    // While inactive, the context target hears of its first and last observer.
    SetFlags(kObjNoticeFirstLast);
}

CContextTarget::~CContextTarget() {
    if (mainTargetHolder) RemoveTargeteer(mainTargetHolder);
    while (!targeteers.empty())
        RemoveTargeteer(targeteers.back());
    while (top)
        TakeOffTop();
    SetNextActor(nullptr);
}

CObject* CContextTarget::GetWindow() const {
    CActor* next = NextActor();
    return next && gDesktopTargets ? gDesktopTargets->WindowOf(next) : nullptr;
}

// ---- targeteers ----

bool CContextTarget::HasTargeteer(CTargeteer* targeteer) const {
    TOwnerSemaphoreHolder hold(const_cast<CContextTarget*>(this), 0);
    return std::find(targeteers.begin(), targeteers.end(), targeteer) != targeteers.end();
}

CSelection* CContextTarget::FollowedSelection() const {
    return top && top->Temporary() ? top->Pushed() : top;
}

void CContextTarget::SwitchAll(bool on) {
    for (CSelection* s = top; s; s = s->Pushed())
        s->SwitchNotifications(on);
}

void CContextTarget::AddTargeteer(CTargeteer* targeteer) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (!targeteer || HasTargeteer(targeteer)) return;
    if (!Listened()) SwitchAll(true);
    if (CContextTarget* old = targeteer->ContextTarget()) old->RemoveTargeteer(targeteer);
    targeteer->SetTargetPiece(FollowedSelection(), nullptr);
    targeteers.push_back(targeteer);
    targeteer->SetContextTarget(this);
}

void CContextTarget::RemoveTargeteer(CTargeteer* targeteer) {
    if (!targeteer) return;
    TOwnerSemaphoreHolder hold(this, 0);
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
    if (!Listened()) SwitchAll(false);
}

void CContextTarget::HoldMainTarget() {
    CTargeteer* main = &gMainTargetTargeteer;
    if (mainTarget.IsEmpty()) {
        if (main == mainTargetHolder) RemoveTargeteer(main);
        main->SetObserving(false);
        AddTargeteer(main);
        return;
    }
    if (CContextTarget* old = main->ContextTarget()) old->RemoveTargeteer(main);
    mainTargetHolder = main;
    main->SetContextTarget(this);
    main->SetObserving(true);
    main->SetTargetPiece(&mainTarget, false);
}

void CContextTarget::TakeSelTargeteer(bool take) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (take) {
        AddTargeteer(&gSelTargeteer);
        HoldMainTarget();
    } else {
        RemoveTargeteer(&gSelTargeteer);
        RemoveTargeteer(&gMainTargetTargeteer);
    }
}

void CContextTarget::GrapMainTarget(const TToken* token) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (token && !token->IsEmpty())
        mainTarget.Set(const_cast<TToken*>(token), true);
    else
        mainTarget.Dispose();
    if (active) HoldMainTarget();
}

// ---- activation ----

void CContextTarget::Activate(bool on) {
    uint32_t milieu[kMilieuEntries];
    {
        TOwnerSemaphoreHolder hold(this, 0);
        if (on == active || !ActivateHeld(on)) return;
        TargetMilieu(milieu);
    }
    // The shortcut context follows the newly active target.
    if (gApplication) gApplication->CheckMilieu(milieu);
}

bool CContextTarget::ActivateHeld(bool on) {
    const uint16_t flags = ActivationNoticeFlags();
    for (CSelection* s = top; s;) {
        s->ZombieHold();
        try {
            s->Notify(on ? 0 : 2, flags, 0, nullptr);
        } catch (...) {
            ZombieFree(s);
            throw;
        }
        const bool gone = !TestZombie(s) || s->ContextTarget() != this;
        CSelection* next = gone ? top : s->Pushed();
        ZombieFree(s);
        s = next;
    }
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
    gTempSelTargeteer.SetTargetPiece(top, nullptr);
    Changed(kNoticeContextSelection, true);
    return true;
}

void CContextTarget::ProcessSwitch(bool inFront) {
    TOwnerSemaphoreHolder hold(this, 0);
    for (CSelection* s = top; s; s = s->Pushed())
        s->Notify(inFront ? 0 : 2, kSelNoticeInFront, 0, nullptr);
}

// ---- the milieu ----

uint32_t* CContextTarget::TargetMilieu(uint32_t* out) {
    TOwnerSemaphoreHolder hold(this, 0);
    CObject* window = GetWindow();
    if (window && gDesktopTargets && !gDesktopTargets->IsDocumentWindow(window)) {
        CObject* document = gDesktopTargets->FrontDocumentWindow();
        if (document && gDesktopTargets->WindowMilieu(document, out)) return out;
    }
    constexpr int kMostTags = kMilieuEntries - 1;
    int filled = 0;
    for (CSelection* s = top; s && filled < kMostTags; s = s->Pushed()) {
        if (s->Milieu() == 0) continue;
        if (filled == 0) {
            out[filled++] = s->Milieu();
        } else if (s->AddsMilieu()) {
            std::copy_backward(out, out + filled, out + filled + 1);
            out[0] = s->Milieu();
            ++filled;
        }
    }
    out[filled] = 0;
    return out;
}

uint32_t CContextTarget::TargetMilieu() {
    uint32_t milieu[kMilieuEntries];
    return TargetMilieu(milieu)[0];
}

CSelection* CContextTarget::GetSelection(CObject* owner) const {
    TOwnerSemaphoreHolder hold(const_cast<CContextTarget*>(this), 0);
    for (CSelection* s = top; s; s = s->Pushed())
        if (s->OwnedBy(owner)) return s;
    return nullptr;
}

CSelection* CContextTarget::MilieuSelection() const {
    TOwnerSemaphoreHolder hold(const_cast<CContextTarget*>(this), 0);
    for (CSelection* s = top; s; s = s->Pushed())
        if (s->Milieu() != 0) return s;
    return nullptr;
}

// ---- the stack ----

void CContextTarget::TakeOffTop() {
    CSelection* s = top;
    top = s->Pushed();
    s->SetPushed(nullptr);
    s->SwitchNotifications(false);
    s->BeInTargetObj(nullptr);
    s->Release();
}

void CContextTarget::SetSelection(CSelection* selection, uint16_t flags) {
    if (!selection) ThrowError(kStatusMissing);
    uint32_t before[kMilieuEntries];
    uint32_t after[kMilieuEntries];
    {
        TOwnerSemaphoreHolder hold(this, 0);
        TargetMilieu(before);
        SetSelectionHeld(selection, flags);
        if ((flags & kSetSelTemporary) || SameMilieu(before, TargetMilieu(after))) return;
    }
    QueueMilieuRecheck(after);
}

void CContextTarget::SetSelectionHeld(CSelection* selection, uint16_t flags) {
    selection->SetSelFlags(kSelPopPending, false);
    for (CSelection* s = top; s; s = s->Pushed()) {
        if (s != selection) continue;
        // Already in the stack: the ones above it go.
        pushPending = false;
        while (top != selection)
            TakeOffTop();
        GiveTargets(selection);
        return;
    }
    const bool temporary = (flags & kSetSelTemporary) != 0;
    selection->AddRef(); // the stack's reference
    selection->SetSelFlags(kSelTemporary, false);
    selection->SetPushed(nullptr);
    if (temporary) {
        if (top && top->Temporary()) TakeOffTop(); // a temporary one takes its place
        selection->SetSelFlags(kSelTemporary, true);
        selection->SetPushed(top);
    } else if (pushPending) {
        pushPending = false;
        selection->SetPushed(top);
    } else {
        while (top)
            TakeOffTop();
    }
    if (!temporary) selectionToken.SetToken(selection, nullptr);
    top = selection;
    selection->BeInTargetObj(this);
    if (active || Listened()) selection->SwitchNotifications(true);
    GiveTargets(selection);
}

void CContextTarget::GiveTargets(CSelection* selection) {
    if (active) gTempSelTargeteer.SetTargetPiece(selection, nullptr);
    if (selection->Temporary()) return;
    for (CTargeteer* t : targeteers)
        t->SetTargetPiece(selection, nullptr);
    Changed(kNoticeTargetChanged, true);
}

void CContextTarget::PushSelection() {
    TOwnerSemaphoreHolder hold(this, 0);
    while (top && top->Temporary())
        TakeOffTop();
    pushPending = true;
}

// ---- notifications ----

void CContextTarget::SelectionChanged(CSelection* selection) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (active) gTempSelTargeteer.TargetChanged();
    if (selection && !selection->Temporary())
        for (CTargeteer* t : targeteers)
            t->TargetChanged();
    Changed(kNoticeContextSelection, true);
}

void CContextTarget::SelectedChanged(uint32_t changeTag, bool post) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (!Listened()) {
        SwitchAll(false);
        return;
    }
    if (HasObservers()) Changed(changeTag, post);
    for (CTargeteer* t : targeteers)
        t->ForwardChange(changeTag, post);
}

void CContextTarget::ForwardNoti(TMessage* message, bool post) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (!Listened()) {
        SwitchAll(false);
        return;
    }
    if (HasObservers()) NotifyObservers(message, post);
    for (CTargeteer* t : targeteers)
        t->ForwardNoti(message, post);
}

int32_t CContextTarget::NotifyAboutObservers(uint32_t changeTag) {
    TOwnerSemaphoreHolder hold(this, 0);
    if (!active && targeteers.empty() &&
        (changeTag == kNoticeFirstObserver || changeTag == kNoticeLastObserverGone))
        SwitchAll(changeTag == kNoticeFirstObserver);
    return 0;
}

int32_t CContextTarget::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropTargetPiece) return CActor::GetProperty(tag, out, parameter, flag);
    if (out) out->AddToList(&selectionToken, true, false);
    return 0;
}

// ---- the milieu re-check ----

void CContextTarget::QueueMilieuRecheck(const uint32_t* milieu) {
    TMilieuRecheck recheck{this, {}};
    std::copy(milieu, milieu + kMilieuEntries, recheck.milieu);
    AddRef(); // kept alive while the main thread works for it
    TSafeObjPtr hold(this);
    RunOnMainThread(&RecheckMilieuOnMain, reinterpret_cast<uintptr_t>(&recheck));
}

void CContextTarget::RecheckMilieu(const uint32_t* milieu) {
    std::optional<TVisibilityGroup> group;
    if (gDesktop) group.emplace(gDesktop);
    Changed(kNoticeMilieuChanged, false);
    CObject* window = GetWindow();
    if (!window || !gDesktopTargets || !gDesktopTargets->IsDocumentWindow(window)) return;
    const bool frontDocument = window == gDesktopTargets->FrontDocumentWindow() &&
                               window != gDesktopTargets->FrontWindow();
    if ((active || frontDocument) && gApplication) gApplication->CheckMilieu(milieu);
}
