// The alignment window of the Arrange menu: a floating window that holds the alignment preview
// of the front drawing's selection and a button that applies it.
#pragma once

#include <cstdint>

// The menu command that opens the window, and the key of the window's template.
constexpr uint32_t kMsgOpenAlignWindow = 0x014F3034;
constexpr uint32_t kAlignWindowTemplate = 0x014F3027;
// The tags of the window's preview and its button.
constexpr uint32_t kAlignPreviewTag = 0x014F3037;
constexpr uint32_t kAlignApplyButtonTag = 0x014F3047;
// The window's texts.
constexpr int16_t kStrListAlignWindow = 887;

// Opens the window, or brings it to the front when it is open.
void OpenAlignWindow();
