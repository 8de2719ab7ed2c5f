// The classes of the texts and views that the text editing services tell apart: the open word
// view (a text shown as its plain character positions), the small-text field and the small
// text of many parts it shows.
#pragma once

#include <cstdint>

constexpr uint32_t kCOpenWordViewClassTag = 0x15E2042;
constexpr uint32_t kCSmallTextViewClassTag = 0x15FA042;
constexpr uint32_t kCSmallTextClassTag = 0x15F9042;
