#include "platform/win/shortcut_key.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/keyboard_state.h"
#include "platform/host/message_numbers.h"
#include "platform/host/virtual_keys.h"
#include "platform/win/modal_window.h"
#include "runtime/loom.h"
#include "runtime/main_event_loop.h"
#include "runtime/thread.h"
#include "ui/window.h"

namespace {

// Asks for the user on behalf of the running thread: what and options of RequestUser.
constexpr uint32_t kRequestForeground = 0xFFFFFFFF;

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
    sCapture->virtualKey = key;
    uint8_t modifiers = 0;
    if (KeyIsDown(kVKControl)) modifiers |= kShortcutControl;
    if (KeyIsDown(kVKMenu)) modifiers |= kShortcutAlt;
    if (KeyIsDown(kVKShift)) modifiers |= kShortcutShift;
    sCapture->modifiers = modifiers;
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

} // namespace

TShortcutKey AskForShortcutKey() {
    if (gLoom) {
        CThread* running = gLoom->ThisThread();
        if (running && running != gLoom->MainThread()) running->RequestUser(kRequestForeground, 0);
    }
    TCapture capture;
    {
        TCaptureScope scope(&capture);
        TempRef<CWindow> window(PoseModalWindow(kShortcutKeyWindow));
        capture.window = window.Get();
        ShowModal(window.Get());
    }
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
