// The windows that show the application's cautions and alerts once the window layer is up:
// InitInstance installs them, so cautions and alerts no longer go to the host's message box and
// to standard error. Each is a posed modal window with its text and its buttons; Return presses
// the default button, Escape the cancelling one.
#pragma once

#include <cstdint>

class IAlertWindows;

// The one set of alert windows of the window layer.
IAlertWindows& WinAlertWindows();

// Control ids of an alert window's parts: its text and its two buttons (the second cancels).
constexpr int32_t kAlertTextId = 100;
constexpr int32_t kAlertFirstButtonId = 1;
constexpr int32_t kAlertSecondButtonId = 2;
