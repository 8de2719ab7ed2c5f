// The window calls: classes, the window tree with its positions, texts and values, messages and
// the thread queues, hooks, capture and focus, and painting. Windows belong to the thread that
// made them: their procedures run on that thread, a send from another thread waits until the
// owner serves it at its next look into the queue or wait, and calls that change a window's
// place in the tree or destroy it are the owner's. Every window is Unicode.
#pragma once

#include "host/window/window_types.h"

class THostEvent;

// The error the last failing call of the calling thread left.
uint32_t GetLastError();
void SetLastError(uint32_t error);

// Classes. A class is found by name (case-insensitive) or atom; an instance's own classes come
// before the global ones.
ATOM RegisterClassExW(const WNDCLASSEXW* description);
BOOL UnregisterClassW(const char16_t* className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, const char16_t* className, WNDCLASSEXW* description);
uint32_t GetClassLongW(HWND window, int32_t index);
uintptr_t GetClassLongPtrW(HWND window, int32_t index);
// An atom given as a class name: the atom in the low word of a pointer below 0x10000.
inline const char16_t* MakeIntAtom(ATOM atom) {
    return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(atom));
}

// Creation and destruction.
HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* windowName,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* parameter);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowUnicode(HWND window);
// The thread that owns the window (0 for none), and its process id when asked.
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId);

// The tree. The desktop window is the parent of every top-level window.
HWND GetDesktopWindow();
HWND GetParent(HWND window);
HWND GetAncestor(HWND window, uint32_t which);
HWND GetWindow(HWND window, uint32_t relation);
HWND GetTopWindow(HWND window);
HWND SetParent(HWND child, HWND newParent);
BOOL IsChild(HWND parent, HWND window);
HWND GetDlgItem(HWND dialog, int32_t id);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter);
HWND WindowFromPoint(POINT screenPoint);
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint);
// The child one level below `parent` under the client point, passing over the kinds of child
// the flags name; the parent itself when no child is there, null outside its client.
constexpr uint32_t kCWPSkipInvisible = 0x0001;
constexpr uint32_t kCWPSkipDisabled = 0x0002;
constexpr uint32_t kCWPSkipTransparent = 0x0004;
HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, uint32_t flags);
// The window's class name as registered, cut to fit `room` units with its terminator; answers
// the units copied (0 for no window).
int32_t GetClassNameW(HWND window, char16_t* buffer, int32_t room);

// Visibility, position and size.
BOOL ShowWindow(HWND window, int32_t command);
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags);
BOOL MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, BOOL repaint);
// A batch of positions applied together by EndDeferWindowPos (null: the batch failed).
struct THostDeferBatch;
using HDWP = THostDeferBatch*;
HDWP BeginDeferWindowPos(int32_t count);
HDWP DeferWindowPos(HDWP batch, HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t flags);
BOOL EndDeferWindowPos(HDWP batch);

// Rectangles: the window's in screen points, the client's from (0, 0).
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Maps points between the clients of two windows (null: the screen); answers the horizontal
// offset in the low word and the vertical in the high word.
int32_t MapWindowPoints(HWND from, HWND to, POINT* points, uint32_t count);

// Text.
BOOL SetWindowTextW(HWND window, const char16_t* text);
int32_t GetWindowTextW(HWND window, char16_t* buffer, int32_t room);
int32_t GetWindowTextLengthW(HWND window);

// Properties: named handles kept with the window until removed or the window ends.
BOOL SetPropW(HWND window, const char16_t* name, HANDLE data);
HANDLE GetPropW(HWND window, const char16_t* name);
HANDLE RemovePropW(HWND window, const char16_t* name);

// Window values: procedure, user data, styles, id, instance, parent and the extra bytes.
LONG_PTR GetWindowLongPtrW(HWND window, int32_t index);
LONG_PTR SetWindowLongPtrW(HWND window, int32_t index, LONG_PTR value);
int32_t GetWindowLongW(HWND window, int32_t index);
int32_t SetWindowLongW(HWND window, int32_t index, int32_t value);

// Procedures.
LRESULT DefWindowProcW(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam,
                        LPARAM lParam);

// Messages and the calling thread's queue.
LRESULT SendMessageW(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int32_t exitCode);
BOOL PeekMessageW(MSG* message, HWND window, uint32_t first, uint32_t last, uint32_t remove);
// False for WM_QUIT; -1 when the window filter names no window.
BOOL GetMessageW(MSG* message, HWND window, uint32_t first, uint32_t last);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
BOOL WaitMessage();
// Waits for one of the events, the time-out, or input of the kinds in wakeMask on the calling
// thread's queue (sent messages count while they wait); answers the event's index, `count` for
// input, kHostWaitTimeout or kHostWaitFailed. Serves nothing: a look into the queue does.
uint32_t MsgWaitForMultipleObjects(uint32_t count, THostEvent* const* events, uint32_t timeoutMs,
                                   uint32_t wakeMask);
uint32_t GetQueueStatus(uint32_t flags);
// Whether the running procedure serves a message sent from another thread.
BOOL InSendMessage();
uint32_t GetMessageTime();
uint32_t GetMessagePos();
uint32_t GetCurrentThreadId();
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t elapseMs, TIMERPROC procedure);
BOOL KillTimer(HWND window, uintptr_t id);

// Hooks of one thread (0: the calling one), the newest called first. A keyboard or mouse hook
// that answers non-zero swallows the message.
HHOOK SetWindowsHookExW(int32_t kind, HOOKPROC procedure, HINSTANCE module, uint32_t threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int32_t code, WPARAM wParam, LPARAM lParam);
// Runs the message-filter hooks of the calling thread; true when one took the message.
BOOL CallMsgFilterW(MSG* message, int32_t code);

// Capture, focus, pointer.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetActiveWindow();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int32_t x, int32_t y);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Painting. Each window keeps an update region in client points; a WM_PAINT comes for it only
// when its thread's queue holds nothing else.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL ValidateRgn(HWND window, HRGN region);
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, uint32_t flags);
BOOL UpdateWindow(HWND window);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Region kinds answered by GetUpdateRgn.
constexpr int32_t kRegionError = 0;
constexpr int32_t kNullRegion = 1;
constexpr int32_t kSimpleRegion = 2;
constexpr int32_t kComplexRegion = 3;
int32_t GetUpdateRgn(HWND window, HRGN region, BOOL erase);
// The context hands out the top-level window's surface, the client's origin on it and the
// update region as its clip.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// A context over the client area (null: the screen) clipped to its visible part.
HDC GetDC(HWND window);
int32_t ReleaseDC(HWND window, HDC context);
// The window a context handed out by GetDC, GetDCEx or BeginPaint draws in (null: the screen,
// or a context not handed out so).
HWND WindowFromDC(HDC context);
// Moves the pixels of `scroll` (null: the whole client) by dx, dy within `clip` (null: no
// limit); the area that nothing moved into goes to `update` and its bounds to `updateRect`.
BOOL ScrollDC(HDC context, int32_t dx, int32_t dy, const RECT* scroll, const RECT* clip,
              HRGN update, RECT* updateRect);

// An exception that escapes a window procedure while it serves another thread's send stays on
// the owner thread: it goes to this handler (none: it is dropped) and the sender gets 0.
using THostProcedureFailureHandler = void (*)(HWND window, uint32_t message);
THostProcedureFailureHandler SetHostProcedureFailureHandler(THostProcedureFailureHandler handler);
