/*
 * Gives a selection its base behaviour as a link between the view that owns it, the selection
 * pushed below it and the context target that holds the stack. Keys, characters and event needs
 * are handled here or passed down to the pushed selection, while changes and notices go up to the
 * context target. Work that belongs to windows, views or the frame goes through the function
 * pointers below, which start null and are tested before use, so a missing one leaves that step
 * out. The cached selection token and the needs-recording flag tie the methods together: a change
 * drops the first and, with a recorder present, sets the second.
 */
#include "runtime/application/selections/selection.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/message.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/loom.h"
#include "host/window/window_calls.h"

TClass CSelection::sClass(kCSelectionClassTag, kCActorClassTag, 0, &CSelection::RegisterClass);

bool (*gWindowTakesDialogKeys)(CObject* window) = nullptr;
void (*gSetScrollTargeteers)(CObject* view) = nullptr;
HWND (*gSelectionFocusWindow)(CSelection* selection) = nullptr;
HWND (*gFrameFocusWindow)(CSelection* selection) = nullptr;
void (*gFrameSuppressUpdates)(int32_t delta) = nullptr;
bool (*gSelectNextView)(CObject* ownerView, uint16_t request) = nullptr;

uint32_t SelPartCodeOf(const TValue* part) {
    if (!part || part->typeId != kTypeSelProperty) return 0;
    return static_cast<uint32_t>(part->payload);
}

int32_t CSelection::HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers,
                                   TEventData* event, TShortcutDesc* shortcut) {
    if (key != kSelKeyTab)
        return pushed ? pushed->HandleKeyEvent(repeat, key, modifiers, event, shortcut)
                      : kKeyNotHandled;
    CObject* window = contextTarget ? contextTarget->GetWindow() : nullptr;
    if (window && gWindowTakesDialogKeys && gWindowTakesDialogKeys(window)) return kKeyNotHandled;
    // Modifiers 0x06 leave nothing after the mask and move backwards, 0x04 moves forwards, and any
    // bit outside 0x06 leaves the key unhandled.
    if (shortcut || (modifiers & ~kSelTabModifiers) != 0) return kKeyNotHandled;
    return SelectNext((modifiers & kSelTabBackwards) != 0) ? kKeyHandled : kKeyNotHandled;
}

bool CSelection::HandleChar(TCharEvents* events) {
    return pushed ? pushed->HandleChar(events) : false;
}

uint32_t CSelection::NeededEvents() {
    // The needs are bits, so a pushed selection that wants 0x01 makes the answer 0x05.
    return kSelNeedsKeys | (pushed ? pushed->NeededEvents() : 0);
}

void CSelection::RecordSelection(void (*recorder)(int, TMessage*, CObject*)) {
    auto* message = new TMessage(kMsgSelect, nullptr);
    try {
        TValue token(SelectionToken());
        message->SetElement(kElemDirectObject, &token, true);
        if (recorder) recorder(0, message, nullptr);
    } catch (...) {
        message->Release();
        throw;
    }
    // Reached only when nothing above threw, so after a failed recording the selection still
    // counts as unrecorded.
    SetSelFlags(kSelNeedsRecording, false);
    message->Release();
}

TPolygon* CSelection::CalcRevealShape(uint16_t) {
    return nullptr;
}

CSelection::CSelection(const CObject* owner, CContextTarget* target, CObject* ownerObject_)
    : CActor(owner, target), ownerObject(ownerObject_), contextTarget(target) {}

// SetPushed does not touch the next actor, so the link to a pushed selection is made only if it is
// set before this call.
void CSelection::BeInTargetObj(CContextTarget* target) {
    contextTarget = target;
    if (!target)
        SetNextActor(nullptr);
    else if (pushed)
        SetNextActor(pushed);
    else
        SetNextActor(target);
}

void CSelection::Notify(int32_t code, uint16_t flags, int32_t, CSelection*) {
    // Scrolling follows the selection's view while its target is the active one.
    if (code == kSelBecameCurrent && (flags & kSelNoticeActive) && gSetScrollTargeteers &&
        ownerObject && ownerObject->IsA(kSelOwnerViewClassTag))
        gSetScrollTargeteers(ownerObject);
    // The keyboard focus follows the selection while the program is in front, unless the
    // change was asked for without it.
    constexpr uint16_t kNoticeFront = 0x04;
    constexpr uint16_t kNoticeFromRequest = 0x8000;
    // This guards the focus alone; the scroll targets are already connected. Flags 0x04 go on,
    // 0x8004 stop here.
    if (!(flags & kNoticeFront) || (flags & kNoticeFromRequest)) return;
    if (code == 0) SetPlfmFocus(true);
    if (code == 2) SetPlfmFocus(false);
}

void CSelection::Pop(uint16_t flags) {
    if (contextTarget) contextTarget->PopSelection(flags);
}

bool CSelection::NeedsRecording() const {
    return gApplication && gApplication->Recorder() && (selFlags & kSelNeedsRecording) != 0;
}

// Without a recorder the flag stays as it was, so a change made then does not become due for
// recording when one is set later.
void CSelection::InvalRecorded() {
    if (gApplication && gApplication->Recorder()) SetSelFlags(kSelNeedsRecording, true);
}

void CSelection::WillChangeSel(uint16_t how) {
    if (contextTarget) contextTarget->WillChangeSel(this, how);
}

void CSelection::SelectionChanged() {
    // The token goes first, so whoever asks for it during the calls below gets it filled anew.
    ForgetSelectionToken();
    InvalRecorded();
    if (contextTarget) contextTarget->SelectionChanged(this);
}

void CSelection::SelectedChanged(uint32_t changeTag, bool post) {
    if (HasObservers()) Changed(changeTag, post);
    if (contextTarget) contextTarget->SelectedChanged(changeTag, post);
}

void CSelection::NotifySelObservers(TMessage* message, bool post) {
    if (HasObservers()) NotifyObservers(message, post);
    if (contextTarget) contextTarget->ForwardNoti(message, post);
}

IVLUnknown* CSelection::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_IDragSource) {
        // The caller receives a reference of its own to release. The cast selects the drag-source
        // base, which lies apart from the actor base in this object.
        AddRef();
        return static_cast<Sorvex::IDragSource*>(this);
    }
    return CObject::AcquireInterface(iid);
}

void CSelection::SetPlfmFocus(bool on) {
    if (!on) return;
    HWND window = gSelectionFocusWindow ? gSelectionFocusWindow(this) : nullptr;
    if (!window && gFrameFocusWindow) window = gFrameFocusWindow(this);
    if (!window) return;
    // A temporary selection must not make the frame redraw while the focus moves.
    const bool quiet = Temporary() && gFrameSuppressUpdates;
    // The count must come down once for each raise, also when the focus call throws. The choice is
    // kept in a constant so that both ends agree even if the flags change meanwhile.
    if (quiet) gFrameSuppressUpdates(1);
    try {
        // Windows sets the focus only for a window that belongs to the calling thread's message
        // queue, hence the switch of thread.
        RunOnMainThread([window] { SetFocus(window); });
    } catch (...) {
        if (quiet) gFrameSuppressUpdates(-1);
        throw;
    }
    if (quiet) gFrameSuppressUpdates(-1);
}

bool CSelection::SelectNext(bool backwards) {
    if (!ownerObject || !ownerObject->IsA(kSelOwnerViewClassTag) || !gSelectNextView) return false;
    // Shift-Tab arrives as true and asks with 7, plain Tab with 5; a false answer makes
    // HandleKeyEvent report the key as not handled.
    return gSelectNextView(ownerObject, backwards ? kSelectNextBackwards : kSelectNextForwards);
}
