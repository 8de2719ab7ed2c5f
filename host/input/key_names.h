// The keyboard layout's names of keys, as menus show them next to a command: a key is named by
// its scan code and whether it is an extended key (the arrows and the keys above them share
// scan codes with the numeric pad's keys and are told apart only so).
#pragma once

#include <cstdint>

// The key word of a key message: scan code in bits 16-23, extended key in bit 24.
constexpr int32_t KeyNameParam(uint8_t scanCode, bool extended) {
    return (static_cast<int32_t>(scanCode) << 16) | (extended ? (1 << 24) : 0);
}

// Writes the name of the key (at most `maximum` - 1 characters and a terminating 0) and answers
// the characters written; 0 when the layout has no key of that scan code or `maximum` < 1.
int32_t HostKeyNameText(int32_t keyParam, char16_t* buffer, int32_t maximum);
