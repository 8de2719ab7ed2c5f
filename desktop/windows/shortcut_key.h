// Capturing the key of a keyboard shortcut: a modal window waits for one key and reports it
// with the modifiers held.
#pragma once

#include <cstdint>

// The window that asks for the key.
constexpr uint32_t kShortcutKeyWindow = 0x1AE017;
// A key that types a character cannot be a shortcut by itself or with Shift alone.
constexpr int32_t kStatusNotAShortcut = static_cast<int32_t>(0x801AE018u);

// Modifier flags of a captured key.
constexpr uint8_t kShortcutControl = 0x10;
constexpr uint8_t kShortcutAlt = 0x01;
constexpr uint8_t kShortcutShift = 0x02;

struct TShortcutKey {
    uint8_t modifiers = 0;
    uint8_t virtualKey = 0;
    uint8_t character = 0; // the key's unshifted character, 0 for none
};

// Poses the key-capture window and answers the key pressed in it (none, virtual key 0, when
// the window was closed or Escape was pressed alone); throws kStatusNotAShortcut for a key
// that would type a character without Control or Alt.
TShortcutKey AskForShortcutKey();
