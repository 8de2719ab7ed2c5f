// How long the text caret stays shown (and then hidden) while it blinks: half of the desktop's
// full blink cycle on a display, a fixed time without one.
#pragma once

#include <cstdint>

// The time without a display, and the bounds of what a desktop setting may give.
constexpr uint32_t kDefaultCaretBlinkMilliseconds = 530;
constexpr uint32_t kShortestCaretBlinkMilliseconds = 50;
constexpr uint32_t kLongestCaretBlinkMilliseconds = 5000;

uint32_t HostCaretBlinkMilliseconds();
// Tests choose the time the headless back end answers (0 puts the default back).
void HostSetCaretBlinkMilliseconds(uint32_t milliseconds);
