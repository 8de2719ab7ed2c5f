// What the window layer's own sources share: the records of classes and windows, the one lock
// over the tree, the thread queues, and helpers to send and to walk the tree. Only the layer's
// sources include it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/graphics/device_context.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"

class THostMessageQueue;

namespace HostWindow {

// The most windows, classes and extra bytes kept, so that a runaway caller fails instead of
// taking all memory.
constexpr size_t kMaxWindows = 1u << 16;
constexpr size_t kMaxClasses = 4096;
constexpr int32_t kMaxExtraBytes = 4096;
constexpr size_t kMaxProperties = 1024;
// Nesting of sends within sends before a send fails (a procedure that sends to itself).
constexpr int32_t kMaxSendDepth = 256;

struct TWindowClass {
    WNDCLASSEXW description; // the names point into the strings below
    std::u16string name;     // as registered
    std::u16string menuName;
    ATOM atom = 0;
    int32_t windows = 0; // windows made of it
};

struct TWindow {
    HWND handle = nullptr;
    std::shared_ptr<TWindowClass> windowClass;
    WNDPROC procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    TWindow* parent = nullptr;      // the desktop for top-levels
    HWND owner = nullptr;           // of a top-level popup
    std::vector<TWindow*> children; // top of the z-order first
    RECT window;                    // in the parent's client points
    RECT client;                    // the same points
    RECT normal;                    // the place before it was maximised or minimised
    LONG_PTR id = 0;                // child id, or the menu of a top-level
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<uint8_t> extra;
    std::u16string text;
    std::map<std::u16string, HANDLE> properties;
    int32_t thread = 0;
    std::shared_ptr<THostMessageQueue> queue; // kept alive by senders after its thread ends
    std::vector<uintptr_t> timers;
    HostGraphics::TRegion update; // client points
    bool erase = false;
    bool internalPaint = false;
    bool framePaint = false; // part of its frame was uncovered: drawn before its next paint
    bool destroying = false;
    bool created = false;                           // WM_NCCREATE answered
    bool activeFrame = false;                       // its frame is drawn active
    HICON icons[2] = {};                            // small and big, from WM_SETICON
    std::shared_ptr<HostGraphics::TBitmap> surface; // top-levels: their pixels
};

// The tree, its windows by handle and the classes. All of it is guarded by Lock(); no
// procedure is ever called with the lock held.
std::recursive_mutex& Lock();
TWindow* Find(HWND handle); // under the lock; null for no window
TWindow* Desktop();         // under the lock
std::vector<std::shared_ptr<TWindowClass>>& Classes();

// The calling thread's queue, made on first use (the program's main queue on its thread).
THostMessageQueue& CurrentQueue();
const std::shared_ptr<THostMessageQueue>& CurrentQueueShared();
// Called on a thread as it ends: its windows go. With `tell` they are destroyed as by
// DestroyWindow, their procedures told (a thread of the program's own); without, silently (the
// main thread at the program's exit, when the objects behind its windows are gone).
void ForgetThreadWindows(int32_t thread, bool tell);

// Calls the window's procedure on this thread (the owner's), without the lock.
LRESULT Call(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Geometry under the lock.
POINT ClientOriginOnScreen(const TWindow* window);
POINT WindowOriginOnScreen(const TWindow* window);
TWindow* TopLevelOf(TWindow* window);
bool IsVisibleOnScreen(const TWindow* window);
bool IsAncestor(const TWindow* ancestor, const TWindow* window);
std::vector<TWindow*> Descendants(TWindow* window); // depth first, parents before children

// Painting under the lock.
void Invalidate(TWindow* window, const HostGraphics::TRegion& area, uint32_t flags);
bool NeedsPaint(const TWindow* window);
// A window of the thread that needs painting and passes the filter, or null.
TWindow* WindowToPaint(int32_t thread, HWND filter);
// Makes or resizes a top-level's surface to its window size.
void EnsureSurface(TWindow* topLevel);
// Forgets capture, focus, activation and tracking of a window that ends.
void ForgetInputOf(HWND window);
// The display's pointer left the top-level: the window whose leave is tracked in it gets
// WM_MOUSELEAVE.
void PointerLeftTopLevel(HWND topLevel);
// A context over the whole window, frame included, on its top-level's surface.
HDC NewFrameContext(TWindow* window);

// Makes the window's top-level the active one (null: none), with the activation messages;
// `how` is WM_ACTIVATE's state for the new one. Answers the previous active window.
HWND ActivateTopLevel(HWND window, uintptr_t how);
// The top-level leaving the screen (hidden or destroyed): when it is the active window, its
// owner becomes active if the owner is shown, else no window is.
void PassActivationOn(HWND topLevel);
// The active top-level window (not locked: the caller holds the lock).
HWND ActiveWindowHandle();
void SetActiveWindowHandle(HWND window);
// Called on the owner thread as a mouse message is taken out of the queue: outside the client
// it becomes its non-client form, a press activates the window's top-level as
// WM_MOUSEACTIVATE answers, and the cursor is asked for. False when the message is eaten.
bool PrepareMouseMessage(MSG* message);
// Called on the owner thread as a key message is taken out of the queue: a key pressed while
// Alt or F10 is held keeps that key from opening the menu bar when it is let go.
void NoteKeyMessage(const MSG& message);
// The thread message that the main queue gets when the program is asked to end (SIGTERM);
// its dispatch asks the top-levels with WM_QUERYENDSESSION.
constexpr uint32_t kEndSessionRequest = 0x03FE;
LRESULT EndSessionRequested(int descriptor);
// The thread message of a cursor refresh (PostCursorRefresh): its dispatch asks the window
// under the pointer for its cursor, unless a capture holds the mouse.
constexpr uint32_t kCursorRefreshRequest = 0x03FD;
LRESULT CursorRefreshRequested();
// Whether the session's end is being asked now: the top-levels are, or a quit of the program
// is under way (see InstallHostEndSessionOnTerminate); its saving question may stand.
bool AskingEndSession();
// The default of the frame's messages (non-client mouse, activation, system commands, paint).
LRESULT DefaultFrameMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                            bool* handled);
// Paints a visible window's frame again (its caption text changed).
void RepaintFrame(HWND window);
// Paints a visible window's menu bar again (its items or the selection changed).
void RepaintMenuBar(HWND window);
// The icon the window's caption shows (its small or big icon, else its class's), or null.
HICON CaptionIcon(HWND window);

// Makes the event source hand its input to the windows (capture, focus, pointed window).
void RouteInputToWindows();

// Runs the calling thread's hooks of a kind, newest first; answers the first hook's answer.
LRESULT RunHooks(int32_t kind, int32_t code, WPARAM wParam, LPARAM lParam);
bool HasHooks(int32_t kind);

// Rectangles and regions.
HostGraphics::TRect ToRect(const RECT& rect);
RECT FromRect(const HostGraphics::TRect& rect);
bool IsEmpty(const RECT& rect);
RECT Intersect(const RECT& a, const RECT& b);
RECT Offset(RECT rect, int32_t dx, int32_t dy);

} // namespace HostWindow
