// Small helpers that several parts of the program share: two readers of the event record (the
// type-ahead of list controls uses them), a rounding to a count of decimals and a check that
// throws a text error at a position (the number and date format pictures use them).
#pragma once

#include "runtime/hooks/event_data.h"

#include <cstdint>

// The code of the text error that ThrowTextErrorIf throws.
constexpr int32_t kStatusTextError = static_cast<int32_t>(0x800A7818);
// What KeyDownChar answers for a message that gives no character.
constexpr uint16_t kNoKeyChar = 0xFFFF;

// For a key down (plain or system): the character the key gives; kNoKeyChar for a key that
// gives none, a dead key, and every other message.
uint16_t KeyDownChar(const TEventData& event);
// The message's time: milliseconds since the system started.
uint32_t EventTime(const TEventData& event);
// Rounds to `decimals` places (negative: to tens, hundreds, ...), halves away from zero.
double RoundToDecimals(int decimals, double x);
// When the condition holds, throws a text error (kStatusTextError) at the position.
void ThrowTextErrorIf(bool condition, int32_t position);
