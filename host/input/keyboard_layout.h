// The keyboard layout: a US key table that turns virtual keys into scan codes and characters,
// the key-to-character mapping queries, and the code page of the layout (Western, 1252).
#pragma once

#include <cstdint>

// Kinds of mapping of HostMapVirtualKey.
constexpr uint32_t kMapVKToScan = 0;
constexpr uint32_t kMapScanToVK = 1;   // the shared Shift, Control and Alt keys
constexpr uint32_t kMapVKToChar = 2;   // the unshifted character, letters in upper case
constexpr uint32_t kMapScanToVKEx = 3; // the left and right keys told apart

// Answers the mapped code, 0 when there is none (or for an unknown kind).
uint32_t HostMapVirtualKey(uint32_t code, uint32_t mapType);

// The shared Shift, Control or Alt key of a left or right one; any other key itself.
uint8_t SharedVirtualKey(uint8_t virtualKey);

// The scan code of a key and whether it is an extended key (0 when the table has none).
uint8_t HostScanCodeOfKey(uint8_t virtualKey, bool* extended);

struct THostKeyModifiers {
    bool shift = false;
    bool capsLock = false; // on
    bool control = false;
    bool alt = false;
    bool numLock = false; // on
};
// The UTF-16 character a key down gives with the modifiers, or 0: letters follow Shift and Caps
// Lock, Control makes control characters, Control with Alt gives nothing, the keypad gives
// digits while Num Lock is on.
char16_t HostKeyCharacter(uint8_t virtualKey, const THostKeyModifiers& modifiers);

// The layout's Windows code page and its bit among the default code pages of a locale's font
// signature.
uint16_t HostKeyboardCodePage();
uint32_t HostKeyboardCodePageBits();
