// The types and numbers of the window calls: handles, rectangles and points, the records the
// calls fill or take, window styles and the flags of positioning, painting, hooks and tracking.
// The callers port code written against the Windows window calls, so the records keep those
// calls' field names and the handles their type names; nothing here comes from a platform
// header.
#pragma once

#include <cstdint>

#include "host/messages/message_numbers.h"

namespace HostGraphics {
class TRegion;
struct TDeviceContext;
} // namespace HostGraphics

struct THostWindowTag;
struct THostHookTag;
struct THostMonitorTag;
struct THostModuleTag;
struct THostMenuTag;
struct THostIconTag;
struct THostBrushTag;
struct THostFontTag;

// The wheel turn of one notch, in the units a wheel message carries.
constexpr int32_t kWheelDelta = 120;

using HWND = THostWindowTag*;
using HHOOK = THostHookTag*;
using HMONITOR = THostMonitorTag*;
using HINSTANCE = THostModuleTag*;
using HMENU = THostMenuTag*;
using HICON = THostIconTag*;
using HCURSOR = THostIconTag*;
// A font of the window layer (its face, size and style).
using HFONT = THostFontTag*;
// A background brush: a system colour index + 1, or a brush of the drawing layer.
using HBRUSH = THostBrushTag*;
// Regions and device contexts are the drawing layer's own records.
using HRGN = HostGraphics::TRegion*;
using HDC = HostGraphics::TDeviceContext*;
using HANDLE = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using LONG_PTR = intptr_t;
using ATOM = uint16_t;
using BOOL = int32_t;

using WNDPROC = LRESULT (*)(HWND, uint32_t message, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int32_t code, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, uint32_t message, uintptr_t id, uint32_t time);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, struct RECT*, LPARAM);

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const POINT&) const = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const RECT&) const = default;
};

struct MSG {
    HWND hwnd = nullptr;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
    POINT pt;
};

struct WNDCLASSEXW {
    uint32_t cbSize = sizeof(WNDCLASSEXW);
    uint32_t style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int32_t cbClsExtra = 0;
    int32_t cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char16_t* lpszMenuName = nullptr;
    const char16_t* lpszClassName = nullptr; // a name, or an atom in the low word
    HICON hIconSm = nullptr;
};

struct CREATESTRUCTW {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    int32_t cy = 0;
    int32_t cx = 0;
    int32_t y = 0;
    int32_t x = 0;
    uint32_t style = 0;
    const char16_t* lpszName = nullptr;
    const char16_t* lpszClass = nullptr;
    uint32_t dwExStyle = 0;
};

struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t flags = 0;
};

// WM_NCCALCSIZE: the window's new rectangle in, its client rectangle out.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos = nullptr;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = 0;
    RECT rcPaint;
    BOOL fRestore = 0;
    BOOL fIncUpdate = 0;
    uint8_t rgbReserved[32] = {};
};

struct TRACKMOUSEEVENT {
    uint32_t cbSize = sizeof(TRACKMOUSEEVENT);
    uint32_t dwFlags = 0;
    HWND hwndTrack = nullptr;
    uint32_t dwHoverTime = 0;
};

struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd = nullptr;
    uint32_t wHitTestCode = 0;
    uintptr_t dwExtraInfo = 0;
};

constexpr uint32_t kMonitorDeviceNameLength = 32;
struct MONITORINFO {
    uint32_t cbSize = sizeof(MONITORINFO);
    RECT rcMonitor;
    RECT rcWork;
    uint32_t dwFlags = 0;
};
struct MONITORINFOEXW : MONITORINFO {
    MONITORINFOEXW() { cbSize = sizeof(MONITORINFOEXW); }
    char16_t szDevice[kMonitorDeviceNameLength] = {};
};

// Window styles.
constexpr uint32_t kWSOverlapped = 0x00000000;
constexpr uint32_t kWSPopup = 0x80000000;
constexpr uint32_t kWSChild = 0x40000000;
constexpr uint32_t kWSMinimize = 0x20000000;
constexpr uint32_t kWSVisible = 0x10000000;
constexpr uint32_t kWSDisabled = 0x08000000;
constexpr uint32_t kWSClipSiblings = 0x04000000;
constexpr uint32_t kWSClipChildren = 0x02000000;
constexpr uint32_t kWSMaximize = 0x01000000;
constexpr uint32_t kWSCaption = 0x00C00000; // border and dialog frame
constexpr uint32_t kWSBorder = 0x00800000;
constexpr uint32_t kWSDlgFrame = 0x00400000;
constexpr uint32_t kWSVScroll = 0x00200000;
constexpr uint32_t kWSHScroll = 0x00100000;
constexpr uint32_t kWSSysMenu = 0x00080000;
constexpr uint32_t kWSThickFrame = 0x00040000;
constexpr uint32_t kWSTabStop = 0x00010000;
constexpr uint32_t kWSGroup = 0x00020000;
// The caption buttons of a top-level (the same bits as the group and tab stop of a child).
constexpr uint32_t kWSMinimizeBox = 0x00020000;
constexpr uint32_t kWSMaximizeBox = 0x00010000;
constexpr uint32_t kWSOverlappedWindow =
    kWSOverlapped | kWSCaption | kWSSysMenu | kWSThickFrame | kWSMinimizeBox | kWSMaximizeBox;
// Extended styles.
constexpr uint32_t kWSExDlgModalFrame = 0x00000001;
constexpr uint32_t kWSExContextHelp = 0x00000400;
constexpr uint32_t kWSExNoParentNotify = 0x00000004;
constexpr uint32_t kWSExTopmost = 0x00000008;
constexpr uint32_t kWSExTransparent = 0x00000020;
constexpr uint32_t kWSExToolWindow = 0x00000080;
constexpr uint32_t kWSExClientEdge = 0x00000200;
// Class styles.
constexpr uint32_t kCSVRedraw = 0x0001;
constexpr uint32_t kCSHRedraw = 0x0002;
constexpr uint32_t kCSDblClks = 0x0008;
constexpr uint32_t kCSGlobalClass = 0x4000;

// A position or size left to the system.
constexpr int32_t kCWUseDefault = static_cast<int32_t>(0x80000000);

// Window values (GetWindowLongPtrW, SetWindowLongPtrW).
constexpr int32_t kGWLWndProc = -4;
constexpr int32_t kGWLHInstance = -6;
constexpr int32_t kGWLHwndParent = -8;
constexpr int32_t kGWLStyle = -16;
constexpr int32_t kGWLExStyle = -20;
constexpr int32_t kGWLUserData = -21;
constexpr int32_t kGWLId = -12;
// Class values (GetClassLongW).
constexpr int32_t kGCLMenuName = -8;
constexpr int32_t kGCLHbrBackground = -10;
constexpr int32_t kGCLHCursor = -12;
constexpr int32_t kGCLHIcon = -14;
constexpr int32_t kGCLHModule = -16;
constexpr int32_t kGCLCbWndExtra = -18;
constexpr int32_t kGCLCbClsExtra = -20;
constexpr int32_t kGCLWndProc = -24;
constexpr int32_t kGCLStyle = -26;
constexpr int32_t kGCWAtom = -32;

// GetAncestor.
constexpr uint32_t kGAParent = 1;
constexpr uint32_t kGARoot = 2;
constexpr uint32_t kGARootOwner = 3;
// GetWindow.
constexpr uint32_t kGWHwndFirst = 0;
constexpr uint32_t kGWHwndLast = 1;
constexpr uint32_t kGWHwndNext = 2;
constexpr uint32_t kGWHwndPrev = 3;
constexpr uint32_t kGWOwner = 4;
constexpr uint32_t kGWChild = 5;
constexpr uint32_t kGWEnabledPopup = 6;

// ShowWindow.
constexpr int32_t kSWHide = 0;
constexpr int32_t kSWShowNormal = 1;
constexpr int32_t kSWShowMinimized = 2;
constexpr int32_t kSWShowMaximized = 3;
constexpr int32_t kSWShowNoActivate = 4;
constexpr int32_t kSWShow = 5;
constexpr int32_t kSWMinimize = 6;
constexpr int32_t kSWShowMinNoActive = 7;
constexpr int32_t kSWShowNA = 8;
constexpr int32_t kSWRestore = 9;
constexpr int32_t kSWShowDefault = 10;
// WM_SIZE's wParam.
constexpr uintptr_t kSizeRestored = 0;
constexpr uintptr_t kSizeMinimized = 1;
constexpr uintptr_t kSizeMaximized = 2;

// SetWindowPos.
constexpr uint32_t kSWPNoSize = 0x0001;
constexpr uint32_t kSWPNoMove = 0x0002;
constexpr uint32_t kSWPNoZOrder = 0x0004;
constexpr uint32_t kSWPNoRedraw = 0x0008;
constexpr uint32_t kSWPNoActivate = 0x0010;
constexpr uint32_t kSWPFrameChanged = 0x0020;
constexpr uint32_t kSWPShowWindow = 0x0040;
constexpr uint32_t kSWPHideWindow = 0x0080;
constexpr uint32_t kSWPNoCopyBits = 0x0100;
constexpr uint32_t kSWPNoOwnerZOrder = 0x0200;
constexpr uint32_t kSWPNoSendChanging = 0x0400;
// Added by the system to the notices: the client area kept its place or its size.
constexpr uint32_t kSWPNoClientSize = 0x0800;
constexpr uint32_t kSWPNoClientMove = 0x1000;
constexpr uint32_t kSWPDeferErase = 0x2000;
constexpr uint32_t kSWPAsyncWindowPos = 0x4000;
// Insert-after values.
inline const HWND kHwndTop = nullptr;
inline const HWND kHwndBottom = reinterpret_cast<HWND>(1);
inline const HWND kHwndTopmost = reinterpret_cast<HWND>(-1);
inline const HWND kHwndNoTopmost = reinterpret_cast<HWND>(-2);
// As the window filter of a look into the queue: only the thread's own messages.
inline const HWND kHwndThreadMessages = reinterpret_cast<HWND>(-1);

// RedrawWindow.
constexpr uint32_t kRDWInvalidate = 0x0001;
constexpr uint32_t kRDWInternalPaint = 0x0002;
constexpr uint32_t kRDWErase = 0x0004;
constexpr uint32_t kRDWValidate = 0x0008;
constexpr uint32_t kRDWNoInternalPaint = 0x0010;
constexpr uint32_t kRDWNoErase = 0x0020;
constexpr uint32_t kRDWNoChildren = 0x0040;
constexpr uint32_t kRDWAllChildren = 0x0080;
constexpr uint32_t kRDWUpdateNow = 0x0100;
constexpr uint32_t kRDWEraseNow = 0x0200;
constexpr uint32_t kRDWFrame = 0x0400;
constexpr uint32_t kRDWNoFrame = 0x0800;

// Hit-test codes.
constexpr int32_t kHTTransparent = -1;
constexpr int32_t kHTNowhere = 0;
constexpr int32_t kHTClient = 1;
constexpr int32_t kHTCaption = 2;
constexpr int32_t kHTSysMenu = 3;
constexpr int32_t kHTMenu = 5;
constexpr int32_t kHTHScroll = 6;
constexpr int32_t kHTVScroll = 7;
constexpr int32_t kHTMinButton = 8;
constexpr int32_t kHTMaxButton = 9;
constexpr int32_t kHTLeft = 10;
constexpr int32_t kHTRight = 11;
constexpr int32_t kHTTop = 12;
constexpr int32_t kHTTopLeft = 13;
constexpr int32_t kHTTopRight = 14;
constexpr int32_t kHTBottom = 15;
constexpr int32_t kHTBottomLeft = 16;
constexpr int32_t kHTBottomRight = 17;
constexpr int32_t kHTBorder = 18;
constexpr int32_t kHTClose = 20;
constexpr int32_t kHTHelp = 21;
// WM_MOUSEACTIVATE.
constexpr LRESULT kMAActivate = 1;
constexpr LRESULT kMAActivateAndEat = 2;
constexpr LRESULT kMANoActivate = 3;
constexpr LRESULT kMANoActivateAndEat = 4;
// WM_ACTIVATE's low word.
constexpr uintptr_t kWAInactive = 0;
constexpr uintptr_t kWAActive = 1;
constexpr uintptr_t kWAClickActive = 2;
// WM_SYSCOMMAND (the low four bits carry the hit-test area or the sizing edge).
constexpr uintptr_t kSCSize = 0xF000;
constexpr uintptr_t kSCMove = 0xF010;
constexpr uintptr_t kSCMinimize = 0xF020;
constexpr uintptr_t kSCMaximize = 0xF030;
constexpr uintptr_t kSCClose = 0xF060;
constexpr uintptr_t kSCRestore = 0xF120;
constexpr uintptr_t kSCContextHelp = 0xF180;
constexpr uintptr_t kSCCommandMask = 0xFFF0;
constexpr uintptr_t kSCAreaMask = 0x000F;
// The codes a message-filter hook is called with: which loop took the message.
constexpr int32_t kMSGFDialogBox = 0;
constexpr int32_t kMSGFMenu = 2;
constexpr int32_t kMSGFMove = 3;
constexpr int32_t kMSGFSize = 4;
constexpr int32_t kMSGFScrollBar = 5;

// Hooks.
constexpr int32_t kWHMsgFilter = -1;
constexpr int32_t kWHGetMessage = 3;
constexpr int32_t kWHKeyboard = 2;
constexpr int32_t kWHMouse = 7;
constexpr int32_t kHCAction = 0;
constexpr int32_t kHCNoRemove = 3;

// TrackMouseEvent.
constexpr uint32_t kTMEHover = 0x00000001;
constexpr uint32_t kTMELeave = 0x00000002;
constexpr uint32_t kTMEQuery = 0x40000000;
constexpr uint32_t kTMECancel = 0x80000000;

// GetSystemMetrics.
constexpr int32_t kSMCxScreen = 0;
constexpr int32_t kSMCyScreen = 1;
constexpr int32_t kSMCxVScroll = 2;
constexpr int32_t kSMCyHScroll = 3;
constexpr int32_t kSMCyCaption = 4;
constexpr int32_t kSMCxBorder = 5;
constexpr int32_t kSMCyBorder = 6;
constexpr int32_t kSMCxDlgFrame = 7;
constexpr int32_t kSMCyDlgFrame = 8;
constexpr int32_t kSMCxIcon = 11;
constexpr int32_t kSMCyIcon = 12;
constexpr int32_t kSMCxCursor = 13;
constexpr int32_t kSMCyCursor = 14;
constexpr int32_t kSMCyMenu = 15;
constexpr int32_t kSMCxFullScreen = 16;
constexpr int32_t kSMCyFullScreen = 17;
constexpr int32_t kSMMousePresent = 19;
constexpr int32_t kSMSwapButton = 23;
constexpr int32_t kSMCxMin = 28;
constexpr int32_t kSMCyMin = 29;
constexpr int32_t kSMCxFrame = 32;
constexpr int32_t kSMCyFrame = 33;
constexpr int32_t kSMCxSize = 30;
constexpr int32_t kSMCySize = 31;
constexpr int32_t kSMCxMinTrack = 34;
constexpr int32_t kSMCyMinTrack = 35;
constexpr int32_t kSMCxDoubleClk = 36;
constexpr int32_t kSMCyDoubleClk = 37;
constexpr int32_t kSMCMouseButtons = 43;
constexpr int32_t kSMCxEdge = 45;
constexpr int32_t kSMCyEdge = 46;
constexpr int32_t kSMCxSmIcon = 49;
constexpr int32_t kSMCySmIcon = 50;
constexpr int32_t kSMCySmCaption = 51;
constexpr int32_t kSMCxSmSize = 52;
constexpr int32_t kSMCySmSize = 53;
constexpr int32_t kSMCxMaxTrack = 59;
constexpr int32_t kSMCyMaxTrack = 60;
constexpr int32_t kSMCxMaximized = 61;
constexpr int32_t kSMCyMaximized = 62;
constexpr int32_t kSMCxDrag = 68;
constexpr int32_t kSMCyDrag = 69;
// The size of a menu's check mark.
constexpr int32_t kSMCxMenuCheck = 71;
constexpr int32_t kSMCyMenuCheck = 72;
constexpr int32_t kSMXVirtualScreen = 76;
constexpr int32_t kSMYVirtualScreen = 77;
constexpr int32_t kSMCxVirtualScreen = 78;
constexpr int32_t kSMCyVirtualScreen = 79;
constexpr int32_t kSMCMonitors = 80;
constexpr int32_t kSMSameDisplayFormat = 81;

// MonitorFromRect, MonitorFromPoint, MonitorFromWindow.
constexpr uint32_t kMonitorDefaultToNull = 0;
constexpr uint32_t kMonitorDefaultToPrimary = 1;
constexpr uint32_t kMonitorDefaultToNearest = 2;
constexpr uint32_t kMonitorInfoPrimary = 1;

// GetDeviceCaps of a display context.
constexpr int32_t kHorzRes = 8;
constexpr int32_t kVertRes = 10;
constexpr int32_t kBitsPixel = 12;
constexpr int32_t kLogPixelsX = 88;
constexpr int32_t kLogPixelsY = 90;

// System colour indices that a class background may name (as index + 1).
constexpr uint32_t kColorWindow = 5;
constexpr uint32_t kColorBtnFace = 15;

// Errors the calls leave for GetLastError.
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorInvalidWindowHandle = 1400;
constexpr uint32_t kErrorInvalidHookHandle = 1404;
constexpr uint32_t kErrorClassAlreadyExists = 1410;
constexpr uint32_t kErrorClassDoesNotExist = 1411;
constexpr uint32_t kErrorClassHasWindows = 1412;
constexpr uint32_t kErrorInvalidHookFilter = 1426;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorNoSystemResources = 1450;

// Two signed 16-bit values in one parameter (horizontal or low first), and back.
constexpr LPARAM PackWords(int32_t low, int32_t high) {
    return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}
constexpr int32_t LowWord(uintptr_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
constexpr int32_t HighWord(uintptr_t value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value >> 16));
}
