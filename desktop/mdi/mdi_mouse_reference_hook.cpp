/*
 * Runs a mode in which clicks on document windows and the client area do not activate them, while
 * a remembered field gets the focus back afterwards. The constructor makes the mode current in its
 * service and hooks the frame, the client, the visible document windows and a popup in front of a
 * disabled frame. The hooks read the mode's state through an uncounted owner pointer that
 * Unregister clears. The remembered field carries a count, and the focus returns to it when the
 * count reaches zero. Unhook has to run before ReleaseHooks, because it still uses the hook
 * pointers.
 */
#include "desktop/mdi/mdi_mouse_reference_hook.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "ui/views/view_iterator.h"

#include <iterator>
#include <memory>

namespace Sorvex::Win {

namespace {

constexpr uint32_t kWMChildActivate = 0x0022;
constexpr uint32_t kWMXButtonDown = 0x020B;
// Moves a window from a click on its caption (the move command with the caption as its area).
constexpr WPARAM kSysCommandMoveFromCaption = 0xF012;
// The system uses the low four bits of a system command itself, so they are masked off before
// comparing: 0xF002, sizing by the right edge, becomes 0xF000.
constexpr WPARAM kSysCommandMask = 0xFFF0;

// These lists are what is passed to Register, so a new case in a hook's WindowProc needs its
// message here as well.
constexpr uint32_t kFrameHookMessages[] = {
    kWMMouseActivate,          kWMNCLButtonDown, kWMSysCommand,  kWMActivateApp,
    kMsgReleaseFocusReference, kWMEnterMenuLoop, kWMExitMenuLoop};
constexpr uint32_t kClientHookMessages[] = {kWMMouseActivate, kWMParentNotify};
constexpr uint32_t kChildHookMessages[] = {kWMMouseActivate, kWMChildActivate, kWMNCLButtonDown,
                                           kWMDestroy};
constexpr uint32_t kDialogHookMessages[] = {kWMNCActivate};

// Tests the same three buttons whose release MouseHookProc waits for; another button would leave
// that hook waiting for an event it does not handle.
bool AnyMouseButtonDown() {
    for (uint8_t key : {kVKLButton, kVKRButton, kVKMButton})
        if (HostKeyState(key) & kKeyStateDown) return true;
    return false;
}

int32_t LowWordOf(WPARAM value) {
    return static_cast<int32_t>(value & 0xFFFF);
}

// A window-procedure hook of the mode: registered through a registration it keeps, with the
// messages it wants; Unregister takes it out again.
class XModeHookBase : public XBase<TInterfaceList<IWindowProc>> {
public:
    // Takes over the caller's reference on the registration and gives it back in Unregister or in
    // the destructor.
    XModeHookBase(XMDIMouseReferenceHook* o, IWindowProcRegistration* r, const uint32_t* messages,
                  int32_t count)
        : owner(o), registration(r) {
        // A window without a registration leaves the hook unregistered.
        if (!registration) return;
        try {
            registration->Register(this, false, messages, count);
        } catch (...) {
            // No destructor runs for an object whose constructor throws, so the reference has to
            // be dropped here.
            registration->Release();
            throw;
        }
    }
    ~XModeHookBase() override {
        if (registration) registration->Release();
    }
    virtual void Unregister() {
        // Clearing the owner first makes the WindowProc methods pass on messages that still
        // arrive. The registration is moved to a local and its field cleared before the calls, so
        // a second Unregister does nothing.
        owner = nullptr;
        if (!registration) return;
        IWindowProcRegistration* r = registration;
        registration = nullptr;
        r->Unregister(this);
        r->Release();
    }

protected:
    XMDIMouseReferenceHook* owner;         // not counted; null once unregistered
    IWindowProcRegistration* registration; // one reference, or null
};

} // namespace

// A window's user data is read as a registry only when its procedure is one of the program's two
// own, since for other windows it can hold anything. The result carries a reference, or is null.
IWindowProcRegistration* AcquireWindowRegistration(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, kGWLWndProc));
    if (procedure != &WinWindowProc && procedure != &WinMDIChildWindowProc) return nullptr;
    auto* registry =
        reinterpret_cast<IWindowProcRegistry*>(GetWindowLongPtrW(window, kGWLUserData));
    if (!registry) return nullptr;
    return static_cast<IWindowProcRegistration*>(
        registry->AcquireInterface(IID_IWindowProcRegistration));
}

// ---- the four hooks ----

class XMDIMouseReferenceHook::XFrameHook final : public XModeHookBase {
public:
    XFrameHook(XMDIMouseReferenceHook* o, CMDIFrame* frame)
        : XModeHookBase(o,
                        static_cast<IWindowProcRegistration*>(
                            frame->AcquireInterface(IID_IWindowProcRegistration)),
                        kFrameHookMessages, std::size(kFrameHookMessages)),
          frameWindow(frame->FrameWindow()) {}

    void Unregister() override {
        XModeHookBase::Unregister();
        // The frame was disabled when the mode began, so it is disabled again. Resetting the flag
        // first makes this happen once.
        if (reenabled) {
            reenabled = false;
            VHEnableWindow(frameWindow, false);
        }
    }

    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       TWindowProcContext* context) override {
        if (!owner) return kWindowProcPass;
        switch (message) {
        case kWMActivateApp:
            // The frame stays disabled while the program is in the background.
            if (reenabled) EnableWindow(frameWindow, wParam != 0);
            return kWindowProcPass;
        case kWMMouseActivate:
            // Without a dialog in front the frame may be activated by a click as usual.
            if (!owner->dialogHook) return kWindowProcPass;
            *result = kMANoActivate;
            return kWindowProcHandled;
        case kWMNCLButtonDown:
            // Default handling of a caption click would activate the frame and take the activation
            // from the dialog, so the move command is sent directly instead.
            if (wParam != static_cast<WPARAM>(kHTCaption) || !owner->dialogHook)
                return kWindowProcPass;
            RunMoving([&] {
                VHSendMessageW(frameWindow, kWMSysCommand, kSysCommandMoveFromCaption, lParam);
            });
            return kWindowProcHandled;
        case kWMSysCommand:
            if ((wParam & kSysCommandMask) != kSCSize || !owner->dialogHook) return kWindowProcPass;
            // The next procedure runs the whole sizing loop before it returns, so the moving flag
            // covers the drag from start to end.
            RunMoving([&] { context->CallNextProc(window, message, wParam, lParam, 0); });
            return kWindowProcHandled;
        case kWMEnterMenuLoop:
            // Keeps the focus from going back to the field while a menu is open; leaving the menu
            // loop gives the hold back.
            owner->HoldFocusReference();
            return kWindowProcPass;
        case kWMExitMenuLoop:
        // This message gives up the count of 1 that SetFocusReference started with. If a menu
        // still holds the field, the focus waits for the menu's end.
        case kMsgReleaseFocusReference:
            owner->ReleaseFocusReference();
            return kWindowProcPass;
        default:
            return kWindowProcPass;
        }
    }

    // Set by the mode after it has enabled a disabled frame; it decides whether Unregister and the
    // switch between programs change the enabled state.
    bool reenabled = false;

private:
    template <class F>
    void RunMoving(F&& work) {
        // The work runs a message loop in which the mode may end and Unregister may clear owner.
        // The local pointer and the extra reference let the flag be reset afterwards on either
        // path.
        XMDIMouseReferenceHook* mode = owner;
        mode->AddRef();
        mode->moving = true;
        try {
            work();
        } catch (...) {
            mode->moving = false;
            mode->Release();
            throw;
        }
        mode->moving = false;
        mode->Release();
    }

    HWND frameWindow;
};

class XMDIMouseReferenceHook::XClientHook final : public XModeHookBase {
public:
    XClientHook(XMDIMouseReferenceHook* o, CMDIClientView* client)
        : XModeHookBase(o,
                        static_cast<IWindowProcRegistration*>(
                            client->AcquireInterface(IID_IWindowProcRegistration)),
                        kClientHookMessages, std::size(kClientHookMessages)) {}

    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       TWindowProcContext*) override;
};

class XMDIMouseReferenceHook::XChildHook final : public XModeHookBase {
public:
    // The native window and the active state are recorded as they are when the mode begins; the
    // constructor of the mode uses the latter to find the document to show again at the end.
    XChildHook(XMDIMouseReferenceHook* o, CMDIChildWindow* d)
        : XModeHookBase(o, d->AcquireRegistration(), kChildHookMessages,
                        std::size(kChildHookMessages)),
          document(d), window(d->WinWindow()), wasActive(d->IsActiveChild()) {}

    int32_t WindowProc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       TWindowProcContext*) override {
        if (!owner) return kWindowProcPass;
        switch (message) {
        // MA_NOACTIVATE leaves the window inactive but does not discard the click, so the document
        // still receives the mouse message.
        case kWMMouseActivate:
            *result = kMANoActivate;
            return kWindowProcHandled;
        // The frame decides whether this window may become the active child. Without a frame the
        // message is swallowed, as with a refusal.
        case kWMChildActivate: {
            CMDIFrame* frame = document->Frame();
            return frame && frame->AllowsChildActivation(w) ? kWindowProcPass : kWindowProcHandled;
        }
        case kWMNCLButtonDown:
            if (wParam != static_cast<WPARAM>(kHTCaption)) return kWindowProcPass;
            // Moves the window without the activation that default caption handling brings. No
            // moving flag is needed, as that only concerns the dialog's caption during a drag of
            // the frame.
            VHSendMessageW(w, kWMSysCommand, kSysCommandMoveFromCaption, lParam);
            return kWindowProcHandled;
        case kWMDestroy:
            // The client hook skips documents without a window, so a destroyed one is not matched
            // again, even if its handle is reused.
            window = nullptr;
            // The window is gone: the mode must not show it again at its end.
            if (owner->activeAtStart == document) owner->activeAtStart = nullptr;
            return kWindowProcPass;
        default:
            return kWindowProcPass;
        }
    }

    HWND Window() const { return window; }
    CMDIChildWindow* Document() const { return document; }
    bool WasActive() const { return wasActive; }

private:
    CMDIChildWindow* document; // not counted
    HWND window;
    bool wasActive;
};

class XMDIMouseReferenceHook::XDialogHook final : public XModeHookBase {
public:
    XDialogHook(XMDIMouseReferenceHook* o, HWND dialog)
        : XModeHookBase(o, AcquireWindowRegistration(dialog), kDialogHookMessages,
                        std::size(kDialogHookMessages)),
          dialogWindow(dialog) {}

    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM, LRESULT* result,
                       TWindowProcContext*) override {
        // The dialog keeps its active caption while the frame is moved or sized.
        if (!owner || message != kWMNCActivate || wParam != 0 || !owner->moving)
            return kWindowProcPass;
        *result = 0;
        // The 0 refuses the change to an inactive caption. Messages that make the caption active,
        // and those outside a drag of the frame, take the normal way.
        return kWindowProcHandled;
    }

    HWND DialogWindow() const { return dialogWindow; }

private:
    HWND dialogWindow;
};

// Defined down here because it uses the members of XChildHook, which must be complete by then.
int32_t XMDIMouseReferenceHook::XClientHook::WindowProc(HWND window, uint32_t message,
                                                        WPARAM wParam, LPARAM lParam,
                                                        LRESULT* result, TWindowProcContext*) {
    if (!owner) return kWindowProcPass;
    if (message == kWMMouseActivate) {
        *result = kMANoActivate;
        return kWindowProcHandled;
    }
    if (message != kWMParentNotify) return kWindowProcPass;
    // For a parent notification the low word names the event in the child; just the button presses
    // matter here.
    const int32_t event = LowWordOf(wParam);
    if (event != static_cast<int32_t>(kWMLButtonDown) &&
        event != static_cast<int32_t>(kWMRButtonDown) &&
        event != static_cast<int32_t>(kWMMButtonDown) &&
        event != static_cast<int32_t>(kWMXButtonDown))
        return kWindowProcPass;
    // Each half is a signed 16-bit coordinate. Without the int16_t cast a position of -5, stored
    // as 0xFFFB, would be read as 65531.
    const POINT at{static_cast<int16_t>(lParam & 0xFFFF),
                   static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
    // Gives the direct child under the point, which is what the hooks recorded. A document opened
    // after the mode began has no hook and is not brought up here.
    HWND hit = ChildWindowFromPoint(window, at);
    // The document window under the click comes to the top without being activated.
    for (XChildHook* child : owner->childHooks)
        if (child->Window() && child->Window() == hit) child->Document()->Show();
    return kWindowProcHandled;
}

// ---- the mode ----

XMDIMouseReferenceHook::XMDIMouseReferenceHook(XWinMouseHookService* s, int16_t first, int16_t last,
                                               int16_t v, IVLUnknown* e)
    : service(s), firstKind(first), lastKind(last), value(v) {
    // Both checks come before anything is registered, so these failures need no cleaning up beyond
    // what the language does.
    if (!e) ThrowError(kStatusMissing);
    events = static_cast<IMouseEvents*>(e->AcquireInterface(IID_IMouseEvents));
    if (!events) ThrowMissingInterface(IID_IMouseEvents);
    try {
        // Comes before the other steps; if one of them fails, Unhook finds this mode as the
        // current one and clears the entry.
        service->SetCurrentReferenceHook(this);
        hookId = service->AddMouseHook(firstKind, lastKind, value, events);
        CMDIFrame* frame = service->Frame();
        if (frame && frame->FrameWindow()) {
            frameWindow = frame->FrameWindow();
            frameHook = new XFrameHook(this, frame);
            if (CMDIClientView* client = frame->ClientView()) {
                clientHook = new XClientHook(this, client);
                std::unique_ptr<TViewIterator> walk(client->SubViews(0, nullptr));
                CView* sub = nullptr;
                while (walk && walk->PlusPlus(&sub)) {
                    if (!sub || sub->IsHidden()) continue;
                    CBehavior* found = sub->FindBehavior(kCMDIChildWindowClassTag);
                    if (!found) continue;
                    auto* document = static_cast<CMDIChildWindow*>(found);
                    // Room is made before the hook is created: push_back can then not fail for
                    // lack of memory and lose the new hook.
                    childHooks.reserve(childHooks.size() + 1);
                    childHooks.push_back(new XChildHook(this, document));
                    if (childHooks.back()->WasActive()) activeAtStart = document;
                }
            }
            // A modal dialog disabled the frame: the frame takes clicks again, and the dialog
            // keeps its active look while the frame moves.
            if (!IsWindowEnabled(frameWindow)) {
                HWND popup = GetWindow(frameWindow, kGWEnabledPopup);
                // GetWindow answers with the frame itself when it has no enabled popup. A popup
                // without a registration still gets a hook object, which keeps the dialogHook
                // tests true.
                if (popup && popup != frameWindow) dialogHook = new XDialogHook(this, popup);
                VHEnableWindow(frameWindow, true);
                frameHook->reenabled = true;
            }
        }
    } catch (...) {
        // The destructor does not run after a throwing constructor, so its three steps are
        // repeated here.
        Unhook();
        ReleaseHooks();
        events->Release();
        throw;
    }
}

XMDIMouseReferenceHook::~XMDIMouseReferenceHook() {
    Unhook();
    ReleaseHooks();
    events->Release();
}

// Gives up the mode's own references. The hooks may live on if someone else holds them; after
// Unregister they have no owner and just pass messages on.
void XMDIMouseReferenceHook::ReleaseHooks() {
    for (XChildHook* child : childHooks)
        if (child) child->Release();
    childHooks.clear();
    if (clientHook) clientHook->Release();
    if (frameHook) frameHook->Release();
    if (dialogHook) dialogHook->Release();
    clientHook = nullptr;
    frameHook = nullptr;
    dialogHook = nullptr;
}

// Ends the mode. The remembered field is dropped without getting the focus. A second call finds no
// service and stops after that first part.
void XMDIMouseReferenceHook::Unhook() {
    RemoveMouseHook();
    focusReference = nullptr;
    focusCount = 0;
    if (!service) return;
    XWinMouseHookService* s = service;
    // The calls below go out to the service and the documents and may let go of the mode; this
    // reference keeps its members valid until they are cleared.
    AddRef();
    try {
        // The pointer is not counted. It can be used here because the child hook clears it when
        // the document's window is destroyed, so the hooks must still be on.
        if (activeAtStart) activeAtStart->Show();
    } catch (...) {
        // The mode ends all the same.
    }
    activeAtStart = nullptr;
    if (hookId) s->RemoveMouseHook(hookId);
    hookId = 0;
    // A later mode may have become the current one: it stays.
    if (s->CurrentReferenceHook() == this) s->SetCurrentReferenceHook(nullptr);
    for (XChildHook* child : childHooks)
        if (child) child->Unregister();
    if (clientHook) clientHook->Unregister();
    if (frameHook) frameHook->Unregister();
    if (dialogHook) dialogHook->Unregister();
    service = nullptr;
    Release();
}

// ReleaseFocusReference still works afterwards, but without a service it finds no frame and sets
// the focus without switching updates off.
void XMDIMouseReferenceHook::ForgetService() {
    service = nullptr;
}

void XMDIMouseReferenceHook::RemoveMouseHook() {
    if (!mouseHook) return;
    UnhookWindowsHookEx(mouseHook);
    mouseHook = nullptr;
}

// Posted, not sent, so the current mouse message is finished before the focus moves. The frame
// hook receives it and calls ReleaseFocusReference.
void XMDIMouseReferenceHook::PostReleaseToFrame() {
    if (frameWindow) PostMessageW(frameWindow, kMsgReleaseFocusReference, 0, 0);
}

// The count starts at 1 for the release that is to come from the frame hook. If a menu opens
// meanwhile it goes to 2, the posted release makes it 1, and the end of the menu makes it 0 and
// returns the focus.
void XMDIMouseReferenceHook::SetFocusReference(HWND window) {
    RemoveMouseHook();
    // Without a frame hook nobody would receive the release message, so the field is not
    // remembered at all.
    if (!frameHook) return;
    focusReference = window;
    focusCount = 1;
    // While a button is down the focus has to wait for its release, which a mouse hook on this
    // thread watches for; otherwise the release is posted at once.
    if (AnyMouseButtonDown())
        mouseHook = SetWindowsHookExW(kWHMouse, &MouseHookProc, nullptr, GetCurrentThreadId());
    else
        PostReleaseToFrame();
}

LRESULT XMDIMouseReferenceHook::MouseHookProc(int32_t code, WPARAM wParam, LPARAM lParam) {
    if (!gMouseHookService || !gMouseHookService->CurrentReferenceHook()) return 0;
    XMDIMouseReferenceHook* mode = gMouseHookService->CurrentReferenceHook();
    // The next hook is called first, while mouseHook is still valid; RemoveMouseHook below clears
    // it.
    const LRESULT answer = CallNextHookEx(mode->mouseHook, code, wParam, lParam);
    if (code == kHCAction &&
        (wParam == kWMLButtonUp || wParam == kWMRButtonUp || wParam == kWMMButtonUp)) {
        mode->PostReleaseToFrame();
        mode->RemoveMouseHook();
    }
    return answer;
}

// False means that nothing was counted, so the caller must not release in turn.
bool XMDIMouseReferenceHook::HoldFocusReference() {
    if (!focusReference) return false;
    ++focusCount;
    return true;
}

void XMDIMouseReferenceHook::ReleaseFocusReference() {
    if (!focusReference) return;
    if (--focusCount > 0) return;
    HWND field = focusReference;
    // Cleared before the focus is set, since SetFocus sends messages at once and a nested release
    // must find nothing left to do.
    focusReference = nullptr;
    focusCount = 0;
    // A destroyed field has no root, and a disabled top window must not take the focus. In both
    // cases the reference is given up without a change of focus.
    HWND root = GetAncestor(field, kGARoot);
    if (!root || !IsWindowEnabled(root)) return;
    CMDIFrame* frame = service ? service->Frame() : nullptr;
    // The frame does not redraw while the focus moves. The switch is counted, so both the normal
    // and the exception path turn it on again exactly once.
    if (frame) frame->SetFrameUpdate(false);
    try {
        SetFocus(field);
    } catch (...) {
        if (frame) frame->SetFrameUpdate(true);
        throw;
    }
    if (frame) frame->SetFrameUpdate(true);
}

// Forgets the field without focusing it, and only if it is the remembered one. A release message
// already posted then finds no reference and does nothing.
void XMDIMouseReferenceHook::CancelFocusReference(HWND window) {
    if (!window || window != focusReference) return;
    focusReference = nullptr;
    focusCount = 0;
    RemoveMouseHook();
}

} // namespace Sorvex::Win
