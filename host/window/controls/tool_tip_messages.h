// The tool-tip control "tooltips_class32": a top-most pop-up that shows the text of the tool
// under the pointer after a delay, and hides it again after a while, when the pointer leaves
// the tool or a button is pressed. Its owner relays the mouse messages of the tools' windows
// to it; it asks a tool's window for the text with a WM_NOTIFY when it is about to show.
#pragma once

#include "host/window/controls/control_messages.h" // NMHDR
#include "host/window/window_types.h"

#include <cstdint>

constexpr char16_t kToolTipClass[] = u"tooltips_class32";

// Styles.
constexpr uint32_t kTTSAlwaysTip = 0x01; // tips also over inactive windows

// Messages.
constexpr uint32_t kTTMActivate = 0x0401;     // wParam: on (non-zero) or off
constexpr uint32_t kTTMSetDelayTime = 0x0403; // wParam: which delay, lParam: ms (-1: default)
constexpr uint32_t kTTMRelayEvent = 0x0407;   // lParam: MSG* of a tool's window
constexpr uint32_t kTTMGetToolCount = 0x040D;
constexpr uint32_t kTTMWindowFromPoint = 0x0410; // lParam: POINT* on the screen
constexpr uint32_t kTTMGetDelayTime = 0x0415;    // wParam: which delay
constexpr uint32_t kTTMPop = 0x041C;             // hides the tip at once
constexpr uint32_t kTTMAddToolW = 0x0432;        // lParam: TOOLINFOW*
constexpr uint32_t kTTMDelToolW = 0x0433;        // lParam: TOOLINFOW*

// Which delay kTTMSetDelayTime and kTTMGetDelayTime name.
constexpr WPARAM kTTDTAutomatic = 0; // all three from the initial one
constexpr WPARAM kTTDTReshow = 1;    // from one tool to the next while a tip shows
constexpr WPARAM kTTDTAutoPop = 2;   // how long a tip stays
constexpr WPARAM kTTDTInitial = 3;   // before the first tip shows

// Tool flags.
constexpr uint32_t kTTFIdIsHwnd = 0x0001; // the tool's id is its window, the whole window

// The text pointer that makes the control ask the tool's window for the text.
inline char16_t* const kTextCallbackW = reinterpret_cast<char16_t*>(static_cast<intptr_t>(-1));

// A tool as the messages carry it. `cbSize` keeps the documented size of the record's first
// form, kToolInfoSize, which the control requires at least.
struct TOOLINFOW {
    uint32_t cbSize = 0;
    uint32_t uFlags = 0;
    HWND hwnd = nullptr;
    uintptr_t uId = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    char16_t* lpszText = nullptr;
    LPARAM lParam = 0;
};
constexpr uint32_t kToolInfoSize = 44;

// Sent to the tool's window before a tip shows: the window puts the text into szText, or
// points lpszText at text of its own.
constexpr uint32_t kTTNGetDispInfoW = static_cast<uint32_t>(-530);
constexpr int32_t kToolTipTextUnits = 80; // szText, with its terminator
struct NMTTDISPINFOW {
    NMHDR hdr;
    char16_t* lpszText = nullptr;
    char16_t szText[kToolTipTextUnits]{};
    HINSTANCE hinst = nullptr;
    uint32_t uFlags = 0;
    LPARAM lParam = 0;
};
