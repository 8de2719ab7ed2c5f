/*
 * Turns injected keys, characters and mouse events into input messages. Each key, button or
 * pointer method first updates the global key state or cursor position, then builds a message from
 * that state, so the order of the two steps decides which modifier and button bits it carries.
 * Deliver ends every path: it offers a message without a window to the installed router and
 * otherwise posts it to the source's own queue. The answer tells whether a queue took the message;
 * the state changes stay even when it did not.
 */
#include "host/messages/event_source.h"

#include "host/messages/key_text.h"
#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/kernel/tick_count.h"
#include "host/input/virtual_keys.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool AsyncDown(uint8_t virtualKey) {
    return HostAsyncKeyState(virtualKey) & kKeyStateDown;
}

// Two signed 16-bit coordinates in one parameter, horizontal low.
intptr_t PackPoint(THostPoint point) {
    // The cast through 16 bits keeps a negative x out of the upper half: x -1 and y 2 give
    // 0x0002FFFF.
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(point.x)) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(point.y)) << 16);
}

struct TButton {
    uint8_t virtualKey;
    uint32_t down, up;
};
// Indexed by the value of THostMouseButton, so the rows must keep its order: left, right, middle.
constexpr TButton kButtons[] = {
    {kVKLButton, kWMLButtonDown, kWMLButtonUp},
    {kVKRButton, kWMRButtonDown, kWMRButtonUp},
    {kVKMButton, kWMMButtonDown, kWMMButtonUp},
};

std::atomic<THostInputRouter> sRouter{nullptr};

} // namespace

void SetHostInputRouter(THostInputRouter router) {
    sRouter.store(router, std::memory_order_release);
}

bool THostEventSource::Deliver(THostMessage message, uint8_t stateKey, bool stateDown) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes the router between them.
    const THostInputRouter router = sRouter.load(std::memory_order_acquire);
    bool posted = false;
    // The router gets a copy, so when it answers false the message below is still unchanged. When
    // it answers true, its posted value is the result, even if that is a refusal.
    if (router && message.window == 0 && router(message, stateKey, stateDown, &posted))
        return posted;
    return queue.PostInput(message, stateKey, stateDown);
}

THostDisplayKind ChooseHostDisplay(int argc, const char* const* argv) {
    // Starts at 1 to skip the program name. The argument wins over the environment, where a
    // variable that is set but empty counts as absent.
    for (int i = 1; i < argc; ++i)
        if (argv && argv[i] && std::strcmp(argv[i], kHeadlessArgument) == 0)
            return THostDisplayKind::kHeadless;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return THostDisplayKind::kDisplay;
    }
    return THostDisplayKind::kHeadless;
}

THostEventSource::THostEventSource(THostMessageQueue& queue) : queue(queue) {}

bool THostEventSource::KeyDown(uint8_t virtualKey, bool keypad) {
    return Key(virtualKey, true, nullptr, keypad);
}

bool THostEventSource::KeyUp(uint8_t virtualKey, bool keypad) {
    return Key(virtualKey, false, nullptr, keypad);
}

bool THostEventSource::KeyDownWithText(uint8_t virtualKey, std::u16string text, bool keypad) {
    return Key(virtualKey, true, &text, keypad);
}

bool THostEventSource::Key(uint8_t virtualKey, bool down, std::u16string* text, bool keypad) {
    const uint8_t shared = SharedVirtualKey(virtualKey);
    // Read before the state changes, since afterwards a first press could not be told from a
    // repeat. Two downs in a row set kKeyWasDown on the second, and the up that follows carries it
    // too.
    const bool wasDown = AsyncDown(virtualKey);
    // A key up is told with the modifiers as they were, a key down with itself pressed.
    if (down) NoteHostKeyInput(virtualKey, true, false);
    // Releasing kVKMenu without Control is therefore still a system key up, because Alt reads as
    // down until the release is noted below.
    const bool alt = AsyncDown(kVKMenu);
    const bool control = AsyncDown(kVKControl);
    if (!down) NoteHostKeyInput(virtualKey, false, false);
    // Keys with Alt (without Control, which makes it a character shift) and F10 are system keys.
    const bool system = (alt && !control) || shared == kVKF10;
    bool extended = false;
    const uint32_t scan = HostScanCodeOfKey(virtualKey, &extended);
    uint32_t lParam = 1 | scan << kKeyScanShift;
    if (extended || keypad) lParam |= kKeyExtended;
    if (system && alt) lParam |= kKeyAltDown;
    if (wasDown) lParam |= kKeyWasDown;
    if (!down) lParam |= kKeyReleased;
    THostMessage message;
    message.window = Focus();
    message.message =
        down ? (system ? kWMSysKeyDown : kWMKeyDown) : (system ? kWMSysKeyUp : kWMKeyUp);
    // The message carries the shared key, while Deliver gets the key as named, so the state passed
    // along keeps left and right apart.
    message.wParam = shared;
    message.lParam = static_cast<intptr_t>(lParam);
    message.time = HostTickCount();
    message.point = HostCursorPosition();
    // Noted before delivery, so the text is in place when a reader takes the message. A null text
    // leaves the layout's character; an empty one is noted and gives none.
    if (text) NoteHostKeyText(message, std::move(*text));
    return Deliver(message, virtualKey, down);
}

// Stops at the first refusal, with the units before it already posted. A character outside the
// basic plane arrives as two messages, one per surrogate; empty text posts nothing and answers
// true.
bool THostEventSource::Characters(std::u16string_view text) {
    for (char16_t unit : text) {
        THostMessage message;
        message.window = Focus();
        message.message = kWMChar;
        message.wParam = unit;
        message.lParam = 1;
        message.time = HostTickCount();
        message.point = HostCursorPosition();
        // These messages change no key, hence the state key 0.
        if (!Deliver(message, 0, false)) return false;
    }
    return true;
}

uint32_t THostEventSource::MouseKeys() const {
    uint32_t keys = 0;
    if (AsyncDown(kVKLButton)) keys |= kMKLButton;
    if (AsyncDown(kVKRButton)) keys |= kMKRButton;
    if (AsyncDown(kVKMButton)) keys |= kMKMButton;
    if (AsyncDown(kVKShift)) keys |= kMKShift;
    if (AsyncDown(kVKControl)) keys |= kMKControl;
    return keys;
}

bool THostEventSource::MouseMove(uintptr_t window, THostPoint point) {
    SetHostCursorPosition(point);
    const THostMessage message{window,           kWMMouseMove,    MouseKeys(),
                               PackPoint(point), HostTickCount(), point};
    return Deliver(message, 0, false);
}

bool THostEventSource::MouseButton(uintptr_t window, THostMouseButton button, bool down,
                                   THostPoint point) {
    return MouseButton(window, button, down, point, HostTickCount());
}

bool THostEventSource::MouseButton(uintptr_t window, THostMouseButton button, bool down,
                                   THostPoint point, uint32_t time) {
    const TButton& which = kButtons[static_cast<int>(button)];
    SetHostCursorPosition(point);
    // Noted before MouseKeys is read, so a press includes its own button in the flags and a
    // release leaves it out.
    NoteHostKeyInput(which.virtualKey, down, false);
    const THostMessage message{
        window, down ? which.down : which.up, MouseKeys(), PackPoint(point), time, point};
    return Deliver(message, which.virtualKey, down);
}

bool THostEventSource::MouseWheel(uintptr_t window, int16_t delta, THostPoint point) {
    SetHostCursorPosition(point);
    // The delta goes through 16 unsigned bits into the upper half, leaving the lower half to the
    // key flags: -120 becomes 0xFF88, then 0xFF880000.
    const uintptr_t wParam =
        static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16 | MouseKeys();
    const THostMessage message{window,           kWMMouseWheel,   wParam,
                               PackPoint(point), HostTickCount(), point};
    return Deliver(message, 0, false);
}
