// The window manager we run ourselves, as top-levels are drawn whole by us: activation with its
// messages, placement (show states, maximising into a screen's work area), window information,
// contexts over the whole window, and the system commands with their move, size and context
// help loops. A display back end may take a move or size begun on our frame over (it answers
// the same messages); the headless back end runs the loops here from the pointer events.
#pragma once

#include "host/window/window_types.h"

// Makes the window's top-level the active one (null: none of ours): the old one hears
// WM_NCACTIVATE and WM_ACTIVATE first, then the new one; WM_ACTIVATEAPP when the program gains
// or loses activation. Answers the previous active window.
HWND SetActiveWindow(HWND window);
// Makes the window's top-level the active one as SetActiveWindow does, restores it when it is
// minimised, and asks the display to bring it in front of the other programs' windows also
// when it was active already. False for a window that is not there.
BOOL SetForegroundWindow(HWND window);

// Whether the window is minimised, or maximised.
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

struct WINDOWPLACEMENT {
    uint32_t length = sizeof(WINDOWPLACEMENT);
    uint32_t flags = 0;
    uint32_t showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // screen points
};
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);

constexpr uint32_t kWSActiveCaption = 0x0001;
struct WINDOWINFO {
    uint32_t cbSize = sizeof(WINDOWINFO);
    RECT rcWindow; // screen points
    RECT rcClient;
    uint32_t dwStyle = 0;
    uint32_t dwExStyle = 0;
    uint32_t dwWindowStatus = 0; // kWSActiveCaption when its frame is drawn active
    uint32_t cxWindowBorders = 0;
    uint32_t cyWindowBorders = 0;
    ATOM atomWindowType = 0;
    uint16_t wCreatorVersion = 0;
};
BOOL GetWindowInfo(HWND window, WINDOWINFO* info);

// A context over the whole window, frame included (kDCXWindow), or over its client.
// A window context is clipped to the window within its ancestors; the cache and sibling flags
// are taken and change nothing.
constexpr uint32_t kDCXWindow = 0x00000001;
constexpr uint32_t kDCXCache = 0x00000002;
constexpr uint32_t kDCXClipSiblings = 0x00000010;
HDC GetDCEx(HWND window, HRGN clip, uint32_t flags);
HDC GetWindowDC(HWND window);

// WM_SETICON and WM_GETICON: which icon (ICON_SMALL2 asks for the small one or else the big).
constexpr WPARAM kIconSmall = 0;
constexpr WPARAM kIconBig = 1;
constexpr WPARAM kIconSmall2 = 2;

// WM_HELP's record, made by the context help loop for the window clicked.
constexpr int32_t kHelpInfoWindow = 1;
struct HELPINFO {
    uint32_t cbSize = sizeof(HELPINFO);
    int32_t iContextType = kHelpInfoWindow;
    int32_t iCtrlId = 0;
    HANDLE hItemHandle = nullptr;
    uintptr_t dwContextId = 0;
    POINT MousePos;
};

// The sizing edges that WM_SYSCOMMAND's kSCSize carries in its low bits.
constexpr uintptr_t kWMSZLeft = 1;
constexpr uintptr_t kWMSZRight = 2;
constexpr uintptr_t kWMSZTop = 3;
constexpr uintptr_t kWMSZTopLeft = 4;
constexpr uintptr_t kWMSZTopRight = 5;
constexpr uintptr_t kWMSZBottom = 6;
constexpr uintptr_t kWMSZBottomLeft = 7;
constexpr uintptr_t kWMSZBottomRight = 8;

// Asks the window under the pointer for its cursor again, on the main thread when it next takes
// its messages (from any thread; the asks before that are one): a change under a still pointer
// shows its cursor without a move. Nothing while a capture holds the mouse.
void PostCursorRefresh();

// Makes the program's end of session a message: on SIGTERM the top-level windows are asked
// with WM_QUERYENDSESSION on the main thread, at its next look into its queue. `quitUnderWay`
// (when given) tells whether a quit of the program is under way: a request is left to that
// quit, whose saving question a standing dialog may be, as to a session's end being asked.
void InstallHostEndSessionOnTerminate(bool (*quitUnderWay)() = nullptr);
