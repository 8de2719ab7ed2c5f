// The state of the modifier keys. Headless, no key is down unless the display layer (or a
// test) reports one.
#pragma once

#include <cstdint>

constexpr uint8_t kModifierAlt = 0x01;
constexpr uint8_t kModifierShift = 0x02;
constexpr uint8_t kModifierCapsLock = 0x04; // on, or its key down
constexpr uint8_t kModifierControl = 0x10;

uint8_t HostModifierKeys();
// Called by the display layer as key events arrive.
void SetHostModifierKeys(uint8_t keys);
