// The window calls of the program and its modules. Each settles which entry point a window
// needs (every host window is Unicode: always the wide one), keeps program threads other than
// the main one from holding the run permission while a call blocks, and runs the calls that
// change a window's ownership, parenthood, visibility, position, capture or focus on the main
// thread, where the windows live.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class CStr;
class CThread;

LRESULT VHSendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT VHSendMessageW(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
BOOL VHPostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
BOOL VHPeekMessage(MSG* message, HWND window, uint32_t first, uint32_t last, uint32_t remove);

// Run-permission bracket: other program threads run during the call.
int32_t VHGetWindowTextLength(HWND window);
// The window's text in `text` (null: a new string with its one reference); empty for a window
// without text.
CStr* VHGetWindowText(HWND window, CStr* text);
int32_t VHSetWindowLong(HWND window, int32_t index, int32_t value);
int32_t VHGetWindowLong(HWND window, int32_t index);
BOOL VHGetWindowRect(HWND window, RECT* rect);
BOOL VHGetClientRect(HWND window, RECT* rect);
BOOL VHEnableWindow(HWND window, bool enable);
BOOL VHInvalidateRect(HWND window, const RECT* rect, bool erase);
BOOL VHInvalidateRgn(HWND window, HRGN region, bool erase);
// Invalidates the window; a transparent one passes the area on up to its first opaque
// ancestor. The caller's region comes back unchanged.
void VHInvalidateDeep(HWND window, const RECT* rect, HRGN region, bool eraseNow);
BOOL VHMoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
BOOL VHDrawMenuBar(HWND window);
BOOL VHRemoveMenu(HMENU menu, uint32_t position, uint32_t flags);

// On the main thread.
struct TSetWindowPosPB {
    HWND window = nullptr;
    HWND insertAfter = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
};
// A null window or one that is no longer a window does nothing.
void VHDestroyWindow(HWND window);
// A null child gives null at once.
HWND VHSetParent(HWND child, HWND newParent);
BOOL VHShowWindow(HWND window, int32_t command);
HWND VHGetParent(HWND window);
bool VHSetWindowPos(const TSetWindowPosPB* parameters);
HWND VHSetCapture(HWND window);
bool VHReleaseCapture();
HWND VHSetFocus(HWND window);

// Code that makes a blocking call on a program thread other than the main one gives the run
// permission up for the section's life. At its end the thread's queued window messages are
// discarded before it takes the permission back; on the main thread (or without a loom) the
// end raises an exception another thread stored for the running one.
class TPreemptiveSectionWithUI {
public:
    TPreemptiveSectionWithUI();
    ~TPreemptiveSectionWithUI() noexcept(false);
    TPreemptiveSectionWithUI(const TPreemptiveSectionWithUI&) = delete;
    TPreemptiveSectionWithUI& operator=(const TPreemptiveSectionWithUI&) = delete;

private:
    CThread* suspended;
};

// The same, with the suspended thread (or null) kept in the caller's slot, which is cleared at
// the end.
class TPreemptiveSectionIndirectWithUI {
public:
    explicit TPreemptiveSectionIndirectWithUI(CThread** slot);
    ~TPreemptiveSectionIndirectWithUI() noexcept(false);
    TPreemptiveSectionIndirectWithUI(const TPreemptiveSectionIndirectWithUI&) = delete;
    TPreemptiveSectionIndirectWithUI& operator=(const TPreemptiveSectionIndirectWithUI&) = delete;

private:
    CThread** slot;
};

// The pointer-sized window values (procedure, user data), in the run-permission bracket.
LONG_PTR VHSetWindowLongPtr(HWND window, int32_t index, LONG_PTR value);
LONG_PTR VHGetWindowLongPtr(HWND window, int32_t index);
