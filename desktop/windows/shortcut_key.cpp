#include "desktop/windows/shortcut_key.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "components/commands/command_wrapper.h"
#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "desktop/windows/modal_window.h"
#include "runtime/alerts/alert_scope.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "runtime/application/threads/thread.h"
#include "ui/views/windows/window.h"

namespace {

// The capture under way, published to the key hook.
struct TCapture {
    uint8_t virtualKey = 0;
    uint8_t modifiers = 0;
    CWindow* window = nullptr; // posed, not counted
};
TCapture* sCapture = nullptr;

bool KeyIsDown(uint8_t key) {
    return (HostKeyState(key) & kKeyStateDown) != 0;
}

bool TakeShortcutKey(TEventData* event) {
    if (event->message != kWMKeyDown && event->message != kWMSysKeyDown) return false;
    if (!sCapture || !sCapture->window) return false;
    const auto key = static_cast<uint8_t>(event->wParam);
    // The modifiers themselves pass on.
    if (key == kVKShift || key == kVKControl || key == kVKMenu) return false;
    uint8_t modifiers = 0;
    if (KeyIsDown(kVKControl)) modifiers |= kShortcutControl;
    if (KeyIsDown(kVKMenu)) modifiers |= kShortcutAlt;
    if (KeyIsDown(kVKShift)) modifiers |= kShortcutShift;
    // Escape alone gives up: the window closes without a key.
    const bool givenUp = key == kVKEscape && modifiers == 0;
    sCapture->virtualKey = givenUp ? 0 : key;
    sCapture->modifiers = givenUp ? 0 : modifiers;
    CWindow* window = sCapture->window;
    sCapture->window = nullptr;
    window->CloseWindow(0);
    return true;
}

// Takes the published record and the hook away again, also when an exception passes.
class TCaptureScope {
public:
    explicit TCaptureScope(TCapture* capture) : hook(&TakeShortcutKey) { sCapture = capture; }
    ~TCaptureScope() { sCapture = nullptr; }
    TCaptureScope(const TCaptureScope&) = delete;
    TCaptureScope& operator=(const TCaptureScope&) = delete;

private:
    TMainEventLoopHook hook;
};

// The window that asks for the keys: its template's (title, prompt, Cancel), else a plain one.
CWindow* PosedKeyWindow() {
    try {
        return PoseModalWindow(kShortcutKeyWindow, nullptr);
    } catch (CException* e) {
        e->Release(); // without the program's resources the window has no texts
    }
    return PoseModalWindow(kShortcutKeyWindow);
}

// The shortcut editor's capture: nothing when the window closed without a key.
bool CaptureShortcutKeyInWindow(TCapturedKey* out) {
    const TShortcutKey key = AskForShortcutKey();
    if (key.virtualKey == 0) return false;
    out->modifiers = key.modifiers;
    out->key = key.virtualKey;
    out->character = key.character;
    return true;
}

const struct TShortcutCaptureInstaller {
    TShortcutCaptureInstaller() { gCaptureShortcutKey = &CaptureShortcutKeyInWindow; }
} sShortcutCaptureInstaller;

} // namespace

TShortcutKey AskForShortcutKey() {
    // As every dialog's thread: a user thread asks for the user, any other waits for the
    // front (a plain thread cannot take requests for the user).
    if (gLoom && gLoom->ThisThread() != gLoom->MainThread()) RequestForeground();
    // The window and the key hook live on the main thread, whose event loop sees the key.
    TCapture capture;
    RunOnMainThread([&capture] {
        TCaptureScope scope(&capture);
        TempRef<CWindow> window(PosedKeyWindow());
        capture.window = window.Get();
        ShowModal(window.Get());
    });
    TShortcutKey result;
    result.modifiers = capture.modifiers;
    result.virtualKey = capture.virtualKey;
    result.character = static_cast<uint8_t>(HostMapVirtualKey(capture.virtualKey, kMapVKToChar));
    const bool commandKey = (result.modifiers & (kShortcutControl | kShortcutAlt)) != 0;
    const bool accepted =
        commandKey || result.character == 0 || (result.character < 0x20 && result.modifiers != 0);
    if (!accepted) ThrowError(kStatusNotAShortcut);
    return result;
}
