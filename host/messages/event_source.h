// Where the program's input comes from. The display back end is chosen at start: headless when
// the arguments hold "--headless" or no display is named in the environment (DISPLAY,
// WAYLAND_DISPLAY). The headless back end has no screen: tests (and scripts) inject keys,
// characters and mouse events, which become input messages of the queue with the numbers,
// virtual-key codes and parameter bits that the program's dispatch expects, and move the key
// state and the pointer as they arrive. Keyboard input goes to the focus window.
#pragma once

#include "host/input/cursor.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

class THostMessageQueue;
struct THostMessage;

enum class THostDisplayKind : uint8_t { kHeadless = 0, kDisplay = 1 };
constexpr char kHeadlessArgument[] = "--headless";

// The back end the arguments and the environment ask for.
THostDisplayKind ChooseHostDisplay(int argc, const char* const* argv);

// Where input goes once a window tree routes it: given a message whose window is 0 (keys: no
// focus set on the source; mouse: no window named) and whose point is on the screen, the router
// names the window, turns the point into the window's own and posts it as input into the
// window's queue (*posted: whether the queue took it). It answers false when no window takes
// the message, which then goes into the source's own queue as it is.
using THostInputRouter = bool (*)(THostMessage message, uint8_t stateKey, bool stateDown,
                                  bool* posted);
void SetHostInputRouter(THostInputRouter router);

enum class THostMouseButton : uint8_t { kLeft = 0, kRight = 1, kMiddle = 2 };

class THostEventSource {
public:
    // Delivers into `queue`. No display back end is built yet, so every source is headless.
    explicit THostEventSource(THostMessageQueue& queue);
    THostDisplayKind Kind() const { return THostDisplayKind::kHeadless; }

    void SetFocus(uintptr_t window) { focus.store(window, std::memory_order_release); }
    uintptr_t Focus() const { return focus.load(std::memory_order_acquire); }

    // Headless input. Each answers false when the queue refused the message (full or closed).
    // A key is named by its virtual key; the left and right Shift, Control and Alt keys may be
    // named apart, and their messages carry the shared key.
    // The keypad's Enter shares its virtual key with Return: `keypad` tells it as the extended
    // key, as the keyboard reports it.
    bool KeyDown(uint8_t virtualKey, bool keypad = false);
    bool KeyUp(uint8_t virtualKey, bool keypad = false);
    // A key down whose characters an input method gave: translating its message gives `text`
    // (none when empty) in place of the keyboard layout's character.
    bool KeyDownWithText(uint8_t virtualKey, std::u16string text, bool keypad = false);
    // Characters that come without keys (an input method): one character message per UTF-16
    // unit.
    bool Characters(std::u16string_view text);
    // Points are in screen pixels; a headless window lies at the screen's origin, so they are
    // its client points as well.
    bool MouseMove(uintptr_t window, THostPoint point);
    bool MouseButton(uintptr_t window, THostMouseButton button, bool down, THostPoint point);
    // The same with the input's own time stamp (a tick count), as a recorded press carries it.
    bool MouseButton(uintptr_t window, THostMouseButton button, bool down, THostPoint point,
                     uint32_t time);
    bool MouseWheel(uintptr_t window, int16_t delta, THostPoint point);

private:
    bool Key(uint8_t virtualKey, bool down, std::u16string* text, bool keypad);
    bool Deliver(THostMessage message, uint8_t stateKey, bool stateDown);
    uint32_t MouseKeys() const;

    THostMessageQueue& queue;
    std::atomic<uintptr_t> focus{0};
};
