// The screens: each with its bounds, its work area (without the desktop's panels) and its
// resolution, numbered from 1 in the order given, the first the primary one. The display back
// end gives them; headless they are what the program or a test sets, one screen of
// 1920 × 1080 at 96 dots per inch by default. Also the system metrics that follow from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window_types.h"

constexpr int32_t kDefaultScreenDpi = 96;
constexpr int32_t kDefaultScreenWidth = 1920;
constexpr int32_t kDefaultScreenHeight = 1080;
// The most screens kept.
constexpr size_t kMaxScreens = 16;

struct THostScreen {
    RECT bounds;
    RECT work;
    int32_t dpi = kDefaultScreenDpi;
};

// Replaces the screens (an empty list, or one beyond kMaxScreens, gives the default screen
// back; a work area outside the bounds is cut to them). Answers whether the list was taken.
bool SetHostScreens(const std::vector<THostScreen>& screens);
std::vector<THostScreen> HostScreens();
RECT HostPrimaryWorkArea();
// The rectangle round every screen.
RECT HostVirtualScreen();
// The metric, or 0 for one not kept.
int32_t HostSystemMetric(int32_t index);
int32_t GetSystemMetrics(int32_t index);

BOOL EnumDisplayMonitors(HDC context, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
// The screen the rectangle overlaps most; without overlap as `flags` say.
HMONITOR MonitorFromRect(const RECT* rect, uint32_t flags);
HMONITOR MonitorFromPoint(POINT point, uint32_t flags);
HMONITOR MonitorFromWindow(HWND window, uint32_t flags);
// Fills a MONITORINFO or MONITORINFOEXW (by its size); the device names are "\\.\DISPLAY<n>".
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// Of a display context: sizes in pixels, bits per pixel and the resolution of the primary
// screen.
int32_t GetDeviceCaps(HDC context, int32_t index);
