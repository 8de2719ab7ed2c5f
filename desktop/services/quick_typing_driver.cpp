/*
 * Turns the main thread's keys and mouse events into edits of an XQTState until the typing ends. A
 * static object registers MakeDriver, which builds a driver around a client and its earlier
 * context. Activate sets the thread hooks and records the driver in sActive, where the static hook
 * procedures find it; they pass decoded keys to HandleKey and mouse positions to HandleMouse. A
 * key that ends the typing goes through EndComposition, which commits or clears the state, removes
 * the hooks and then gives the client its earlier context.
 */
#include "desktop/services/quick_typing_driver.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/numeric/platform_wrappers.h"
#include "desktop/window_procedures/window_procedures.h"
#include "graphics/focus/focus_views.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/key_text.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "text/editing/quick_typer_service.h"
#include "text/editing/quick_typer_state.h"
#include "ui/desktop/desktop.h"

namespace Sorvex::Win {

namespace {

// Not counted: the pointer does not keep the driver alive, so the destructor has to clear it
// through Deactivate, and the hook procedures take a reference before they hand the driver any
// input.
XQTWinDriver* sActive = nullptr;

// Key data bits: the dialog and menu modes, Alt held, the key released.
constexpr uint32_t kKeyDialogMode = 1u << 27;
constexpr uint32_t kKeyMenuMode = 1u << 28;
constexpr uint32_t kKeyAltContext = 1u << 29;
constexpr uint32_t kKeyRelease = 1u << 31;
// The most UTF-16 units one key gives.
constexpr int32_t kMaxKeyUnits = 4;

constexpr char16_t kCodeEnter = 3;
constexpr char16_t kCodeBackspace = 8;
constexpr char16_t kCodeTab = 9;
constexpr char16_t kCodeLineFeed = 10;
constexpr char16_t kCodeReturn = 13;
constexpr char16_t kCodeEscape = 27;
constexpr char16_t kCodeUp = 30;
constexpr char16_t kCodeDown = 31;
constexpr char16_t kCodeSpace = 32;
// Greater than kCodeSpace, so the test for ordinary characters has to exclude it by name.
constexpr char16_t kCodeNone = 0xFFFF;

// The result of the main thread's click in a composition: an offset within it.
constexpr int32_t kOffsetInComposition = 0;

// Both TempRefs drop the references taken here: the constructor adds its own to the inner context,
// and AcquireInterface gives the caller one on the driver. A null previous context is allowed and
// stays null.
IIMContext* MakeDriver(IIMClient* client, IIMContext* previous) {
    IIMContext* inner = nullptr;
    if (previous) inner = static_cast<IIMContext*>(previous->AcquireInterface(IID_IIMContext));
    TempRef<IIMContext> held(inner);
    TempRef<XQTWinDriver> driver(new XQTWinDriver(client, inner));
    return static_cast<IIMContext*>(driver->AcquireInterface(IID_IIMContext));
}

struct TInstallDriver {
    TInstallDriver() {
        TQuickTyperHooks hooks;
        hooks.makeContext = &MakeDriver;
        SetQuickTyperHooks(hooks);
    }
} sInstallDriver;

} // namespace

XQTWinDriver::XQTWinDriver(IVLUnknown* object, IIMContext* inner_) {
    if (!object) ThrowError(kStatusMissing);
    client = static_cast<IIMClient*>(object->AcquireInterface(IID_IIMClient));
    if (!client) ThrowError(kStatusBadParameter);
    try {
        state = new XQTState(client);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the client's reference has to
        // be dropped here.
        client->Release();
        throw;
    }
    inner = inner_;
    if (inner) inner->AddRef();
}

XQTWinDriver::~XQTWinDriver() {
    if (sActive == this) Deactivate();
    state->Release();
    if (inner) inner->Release();
    client->Release();
}

XQTWinDriver* XQTWinDriver::Active() {
    return sActive;
}

void XQTWinDriver::Activate() {
    if (sActive && sActive != this) ThrowError(kStatusBadParameter);
    if (sActive != this) {
        // The hooks are the main thread's, which takes the keys and the mouse, whichever
        // thread asked for the quick typer.
        RunOnMainThread([this] {
            // The thread id is read inside the function that runs on the main thread, so it names
            // that thread even when Activate was called on another one.
            keyHook = SetWindowsHookExW(kWHKeyboard, &KeyboardHook, nullptr, GetCurrentThreadId());
            mouseHook = SetWindowsHookExW(kWHMouse, &MouseHook, nullptr, GetCurrentThreadId());
        });
        sActive = this;
    }
    started = true;
    state->Refresh();
}

// Does nothing for a driver that is not the active one, so EndComposition and the destructor may
// both reach it.
void XQTWinDriver::Deactivate() {
    if (sActive != this) return;
    if (keyHook) UnhookWindowsHookEx(keyHook);
    if (mouseHook) UnhookWindowsHookEx(mouseHook);
    keyHook = mouseHook = nullptr;
    dragging = false;
    sActive = nullptr;
}

void XQTWinDriver::EndComposition(bool cancel) {
    // Handing the client its context back lets this driver go: it holds itself till the end.
    TempRef<XQTWinDriver> self(this);
    AddRef();
    if (cancel)
        state->Clear();
    else
        state->Commit();
    // The hooks go before the earlier context returns, so that they send this driver no more input
    // once the client has changed over. The inner context may be null, and the client is then
    // given null.
    Deactivate();
    client->SetContext(inner);
}

// Answers false when the state has no such segment and leaves the outputs as they were; a negative
// index throws instead. Each output may be null when the caller does not want it.
bool XQTWinDriver::ClauseInfo(int32_t index, int32_t* start, int32_t* end, int32_t* attribute) {
    if (index < 0) ThrowError(kStatusBadListIndex);
    TQTSegment segment;
    if (!state->GetSegment(index, &segment)) return false;
    if (start) *start = segment.start;
    if (end) *end = segment.end;
    if (attribute) *attribute = segment.attribute;
    return true;
}

int32_t XQTWinDriver::CursorOffset() {
    return state->ShownCaret();
}

// Answers true for a key it took, even one that only beeped or was ignored. Only the modal case
// answers false, which lets a key of one unit go on to the next hook.
bool XQTWinDriver::HandleKey(char16_t code) {
    // While a modal window is in front the keys are its own: the typing only beeps.
    if (CObject::IsA(gDesktop, kCDesktopClassTag) && static_cast<CDesktop*>(gDesktop)->Modality()) {
        VHBeep();
        return false;
    }
    TempRef<XQTWinDriver> self(this);
    AddRef();
    const uint8_t modifiers = VHModifierState();
    switch (code) {
    case kCodeEnter:
    case kCodeLineFeed:
    case kCodeReturn:
        EndComposition(false);
        break;
    case kCodeBackspace:
        if (state->Backspace()) EndComposition(true);
        break;
    case kCodeEscape:
        EndComposition(true);
        break;
    case kQTKeyLeft:
    case kQTKeyRight: {
        const bool left = code == kQTKeyLeft;
        // The hook sends arrows here without its Control and Alt test, so combinations are sorted
        // out at this point: Shift alone extends the selection, while Shift with Control matches
        // neither value and beeps.
        if (modifiers == 0)
            left ? state->CaretLeft() : state->CaretRight();
        else if (modifiers == kModifierShift)
            left ? state->ExtendLeft() : state->ExtendRight();
        else
            VHBeep();
        break;
    }
    case kCodeTab:
    case kCodeUp:
    case kCodeDown:
        VHBeep();
        break;
    case kCodeSpace:
        if (state->CaretAtEnd()) {
            // Read before the typing ends, so that the space goes to the window that had the focus
            // during the typing.
            HWND focus = GetFocus();
            EndComposition(false);
            // The space itself reaches the text after the committed one, once the hooks are
            // gone.
            if (focus) PostMessageW(focus, kWMChar, kCodeSpace, 1);
        } else {
            VHBeep();
        }
        break;
    case kQTKeyDelete:
        if (state->DeleteForward()) EndComposition(true);
        break;
    default:
        // Called once per UTF-16 unit, so a surrogate pair comes in as two calls. Codes below 32
        // without a case of their own are dropped but still count as used.
        if (code > kCodeSpace && code != kCodeNone) state->InsertChar(code);
        break;
    }
    return true;
}

bool XQTWinDriver::HandleMouse(uint32_t message, POINT screen) {
    CView* view = client->AcquireView();
    if (!view) return false;
    if (gFocusViews)
        if (CObject* object = gFocusViews->ViewObject(view)) object->Release();
    int32_t offset = 0, second = 0;
    const int32_t where = client->OffsetFromPoint(
        static_cast<float>(screen.x), static_cast<float>(screen.y), false, &offset, &second);
    // A point outside the composition is left to the window there. The drag mark stays set if the
    // button is released outside; the next move inside finds the button up and clears it.
    if (where != kOffsetInComposition) return false;
    if (message == kWMLButtonDown) {
        dragging = true;
        if (VHModifierState() == kModifierShift)
            state->ExtendTo(offset);
        else
            state->SetCaret(offset);
    } else if (dragging) {
        // The asynchronous key state speaks of physical buttons, so with swapped buttons the
        // primary one is the right. A button-up message normally finds it released and so ends the
        // drag.
        const uint8_t primary = GetSystemMetrics(kSMSwapButton) ? kVKRButton : kVKLButton;
        if (HostAsyncKeyState(primary) & kKeyStateDown)
            state->ExtendTo(offset);
        else
            dragging = false;
    }
    return true;
}

LRESULT XQTWinDriver::KeyboardHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    XQTWinDriver* driver = sActive;
    const uint32_t data = static_cast<uint32_t>(lParam);
    // Windows requires a hook to pass on a negative code without handling it.
    if (!driver || code < 0 || (data & (kKeyDialogMode | kKeyMenuMode)))
        return CallNextHookEx(driver ? driver->keyHook : nullptr, code, wParam, lParam);
    // A release is swallowed here so that the key is not decoded and typed a second time.
    if (data & kKeyRelease) return 1;
    // HandleKey can end the typing and drop the other references; this one keeps the driver alive
    // for the loop and for the read of keyHook after it.
    TempRef<XQTWinDriver> hold(driver);
    driver->AddRef();
    TRunPermissionHolder permission;
    char16_t units[kMaxKeyUnits] = {};
    int32_t count = 0;
    switch (wParam) {
    // Arrows and forward delete are matched by virtual key and given codes of their own; as keys
    // without text they would be swallowed by the test for an empty result below.
    case kVKLeft:
        units[count++] = kQTKeyLeft;
        break;
    case kVKRight:
        units[count++] = kQTKeyRight;
        break;
    case kVKDelete:
        units[count++] = kQTKeyDelete;
        break;
    default: {
        const bool control = HostKeyState(kVKControl) & kKeyStateDown;
        const bool alt = (data & kKeyAltContext) != 0;
        // Control and Alt shortcuts do nothing while typing; AltGr (both) types.
        if (control != alt) {
            HostKeyToUnicode(static_cast<uint32_t>(wParam), lParam, units, kMaxKeyUnits);
            return 1;
        }
        count = HostKeyToUnicode(static_cast<uint32_t>(wParam), lParam, units, kMaxKeyUnits);
        // A key that gives no text yet, such as a dead key or Shift by itself, is swallowed too.
        if (count <= 0) return 1;
        break;
    }
    }
    bool used = false;
    for (int32_t i = 0; i < count; ++i) {
        // A driver that ended with an earlier unit takes no more of them.
        if (sActive != driver) break;
        // The call stands to the left of the or, so a later unit is still handled after an earlier
        // one was used.
        used = driver->HandleKey(units[i]) || used;
    }
    // A key that gave two units is swallowed even if both were refused; a single refused unit, as
    // under a modal window, goes on to the next hook.
    if (count > 1 || used) return 1;
    return CallNextHookEx(driver->keyHook, code, wParam, lParam);
}

LRESULT XQTWinDriver::MouseHook(int32_t code, WPARAM wParam, LPARAM lParam) {
    XQTWinDriver* driver = sActive;
    if (!driver || code < 0)
        return CallNextHookEx(driver ? driver->mouseHook : nullptr, code, wParam, lParam);
    const auto message = static_cast<uint32_t>(wParam);
    // Right clicks are swallowed wherever they fall on the thread's windows while a driver is
    // active, not just inside the composition.
    if (message == kWMRButtonDown || message == kWMRButtonUp) return 1;
    if (message == kWMMouseMove || message == kWMLButtonDown || message == kWMLButtonUp) {
        const auto* info = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
        if (!info) return CallNextHookEx(driver->mouseHook, code, wParam, lParam);
        TempRef<XQTWinDriver> hold(driver);
        driver->AddRef();
        TRunPermissionHolder permission;
        if (driver->HandleMouse(message, info->pt)) return 1;
    }
    return CallNextHookEx(driver->mouseHook, code, wParam, lParam);
}

} // namespace Sorvex::Win
