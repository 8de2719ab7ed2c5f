// The classes of the views that show a text, as the text editing services tell them apart: the
// open word view (a text shown as its plain character positions) and the small-text field.
#pragma once

#include <cstdint>

constexpr uint32_t kCOpenWordViewClassTag = 0x15E2042;
constexpr uint32_t kCSmallTextViewClassTag = 0x15FA042;
