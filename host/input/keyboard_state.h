// The state of the keys and mouse buttons, by virtual-key code. Two views are kept: the state
// as of the input messages the program has taken from its queue (what the key-state query
// answers while a message is handled) and the state as the input arrives (the asynchronous
// query). Headless, no key is down unless the event source (or a test) reports one.
#pragma once

#include <cstdint>

constexpr uint8_t kModifierAlt = 0x01;
constexpr uint8_t kModifierShift = 0x02;
constexpr uint8_t kModifierCapsLock = 0x04; // on, or its key down
constexpr uint8_t kModifierControl = 0x10;

// Answers of the key-state queries: the high bit while the key is down, the low bit while a
// toggle key (Caps Lock, Num Lock) is on.
constexpr uint16_t kKeyStateDown = 0x8000;
constexpr uint16_t kKeyStateToggled = 0x0001;

uint8_t HostModifierKeys();
// Sets the Alt, Shift and Control keys down or up and Caps Lock on or off, in both views.
void SetHostModifierKeys(uint8_t keys);

// The key's state as of the input messages taken from the queue.
uint16_t HostKeyState(uint8_t virtualKey);
// The key's state as the input arrived.
uint16_t HostAsyncKeyState(uint8_t virtualKey);

// A key or button went down or up: `taken` false when the input arrives, true when its message
// is taken from the queue. A down that finds the key up switches a toggle. The left and right
// keys of Shift, Control and Alt keep the shared key down while either is; the shared key
// given alone stands for the left one.
void NoteHostKeyInput(uint8_t virtualKey, bool down, bool taken);
// The window system's account of the modifiers held now (kModifierAlt, kModifierShift,
// kModifierControl), as an event of one of the program's windows carries it: a modifier the
// program still holds down that is not held any more goes up in both views. Its release went
// to a window that is not the program's (a file chooser of the system), so the program never
// heard of it, and typed letters would otherwise come as that modifier's shortcuts.
void ReleaseHostModifiersNotHeld(uint8_t held);
// All keys up and all toggles off (tests).
void ResetHostKeyboardState();
