// The window tree: classes, creation and destruction with their messages, the tree queries,
// texts, properties and window values.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unistd.h>

#include "host/messages/message_queue.h"
#include "host/kernel/thread.h"
#include "host/window/ascii_names.h"
#include "host/window/controls/control_calls.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_state.h"

using HostGraphics::TRegion;

namespace HostWindow {

namespace {

// Keeps one process-wide tree of window records, owned by a map from handle to record and guarded
// by a single recursive lock. Functions that send messages copy what they need under the lock,
// release it, send, and look the handle up again, because a procedure can destroy windows.
// Creation links the record first and then runs the message sequence, giving up if the window
// vanishes on the way; destruction marks the subtree, sends its messages and only then frees the
// records. Plain queries finish within one hold of the lock. Failures are reported through this
// per-thread error value.
thread_local uint32_t tLastError = 0;

// Handles are numbers that are not used twice while the program runs, so a stale handle never
// names a newer window.
std::atomic<uintptr_t> sNextHandle{0x10010};
// Counting starts where Win32 string atoms start. IsAtom tells an atom from a string pointer by
// its being below 0x10000, so both can arrive through the same name parameter.
std::atomic<ATOM> sNextAtom{0xC000};

// The map owns the records. The pointers in parent, children and desktop are borrowed, and hold
// good only under the lock and until Free erases the entry.
struct TTree {
    std::recursive_mutex lock;
    std::unordered_map<uintptr_t, std::unique_ptr<TWindow>> windows;
    std::vector<std::shared_ptr<TWindowClass>> classes;
    TWindow* desktop = nullptr;
};

// Built once on first use and never deleted, so code running while the program exits can still
// take the lock. The initialiser must not call Lock, Find or Desktop, as these come back here
// before the static is set.
TTree& Tree() {
    static TTree* tree = [] {
        auto* made = new TTree;
        auto desktop = std::make_unique<TWindow>();
        desktop->handle = reinterpret_cast<HWND>(sNextHandle.fetch_add(2));
        desktop->style = kWSVisible | kWSClipChildren;
        desktop->windowClass = std::make_shared<TWindowClass>();
        made->desktop = desktop.get();
        made->windows.emplace(reinterpret_cast<uintptr_t>(desktop->handle), std::move(desktop));
        return made;
    }();
    return *tree;
}

// Null passes as an atom too, being 0, so callers that would go on to use the name check for null
// themselves.
bool IsAtom(const char16_t* name) {
    return reinterpret_cast<uintptr_t>(name) < 0x10000;
}

// The class a name or atom names for an instance: the instance's own, then a global one, then
// any (the program has one module).
std::shared_ptr<TWindowClass> FindClass(const char16_t* name, HINSTANCE instance) {
    if (!name) return nullptr;
    std::shared_ptr<TWindowClass> any;
    for (const auto& entry : Tree().classes) {
        const bool match = IsAtom(name) ? entry->atom == reinterpret_cast<uintptr_t>(name)
                                        : SameNameIgnoringCase(entry->name, name);
        if (!match) continue;
        if (entry->description.hInstance == instance) return entry;
        // A later global class replaces an earlier candidate, while a local one is taken only when
        // there is none yet. With a local class of B and then a global one of C, a lookup for A
        // gives C's; a class of A's own ends the search wherever it stands.
        if (entry->description.style & kCSGlobalClass) any = entry;
        if (!any) any = entry;
    }
    return any;
}

std::u16string PropertyKey(const char16_t* name) {
    if (IsAtom(name)) {
        // Built in place: g++ takes the concatenation's length for unbounded in some units.
        std::u16string key(u"#");
        // The whole atom fits in one 16-bit unit, so atom 0xC005 gives a key of two units: '#' and
        // 0xC005.
        key.push_back(static_cast<char16_t>(reinterpret_cast<uintptr_t>(name)));
        return key;
    }
    return name;
}

// Leaves the window without a parent, and IsVisibleOnScreen answers false in that state. The
// caller must link it elsewhere or erase it before letting go of the lock.
void Unlink(TWindow* w) {
    if (!w->parent) return;
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    w->parent = nullptr;
}

// Removes a window and its subtree without sending the destruction messages. An unknown handle is
// ignored, so it can follow a procedure that already destroyed the window.
void Free(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return;
    // Iterates over a copy, because each child's Free takes that child out of w->children.
    for (TWindow* child : std::vector<TWindow*>(w->children))
        Free(child->handle);
    // The queue is cleared while the record still exists, since the record holds the pointer to
    // the queue and the timer list.
    for (uintptr_t timer : w->timers)
        w->queue->KillTimer(reinterpret_cast<uintptr_t>(w->handle), timer);
    w->queue->ForgetWindow(reinterpret_cast<uintptr_t>(w->handle));
    Unlink(w);
    // UnregisterClassW refuses to remove a class while this count is above zero, so each window
    // counted at creation must be counted off here exactly once.
    if (w->windowClass) --w->windowClass->windows;
    ForgetInputOf(handle);
    Tree().windows.erase(reinterpret_cast<uintptr_t>(handle));
}

// WM_DESTROY to the window, then each child's destruction, then WM_NCDESTROY.
void SendDestroy(HWND handle) {
    SendMessageW(handle, kWMDestroy, 0, 0);
    // Handles are collected instead of pointers: the procedures called below may destroy siblings,
    // and a stale handle is simply not found.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return;
        for (TWindow* child : w->children)
            children.push_back(child->handle);
    }
    for (HWND child : children)
        SendDestroy(child);
    SendMessageW(handle, kWMNCDestroy, 0, 0);
    // Asked again after the messages, for the window may be gone by now. The display is told while
    // the record still exists, and Free comes last.
    bool topLevel;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        topLevel = w && w->parent == Desktop();
    }
    if (topLevel) HostWindowBackEnd().TopLevelDestroyed(handle);
    Free(handle);
}

// Marks the whole subtree before the first message, so that a procedure calling DestroyWindow on
// any of these windows gets 0 instead of starting a second destruction. Needs the lock.
void MarkDestroying(TWindow* w) {
    w->destroying = true;
    for (TWindow* child : w->children)
        MarkDestroying(child);
}

// Sends to the immediate parent only. Nothing is sent for a window without kWSChild, for one with
// kWSExNoParentNotify, or for a child placed directly on the desktop.
void NotifyParents(HWND handle, uint32_t event) {
    HWND parent = nullptr;
    LONG_PTR id = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || !(w->style & kWSChild) || (w->exStyle & kWSExNoParentNotify)) return;
        if (w->parent && w->parent != Desktop()) parent = w->parent->handle;
        id = w->id;
    }
    // The event and the id are packed into one 32-bit value. The mask clears the upper half of
    // wParam, which sign extension would fill if the packed value were negative.
    if (parent)
        SendMessageW(
            parent, kWMParentNotify,
            static_cast<WPARAM>(PackWords(static_cast<int32_t>(event), static_cast<int32_t>(id))) &
                0xFFFFFFFF,
            reinterpret_cast<LPARAM>(handle));
}

} // namespace

std::recursive_mutex& Lock() {
    return Tree().lock;
}

// A null handle is simply not found, as handles start at 0x10010. The pointer must not be kept
// past the caller's hold of the lock.
TWindow* Find(HWND handle) {
    auto& windows = Tree().windows;
    const auto at = windows.find(reinterpret_cast<uintptr_t>(handle));
    return at == windows.end() ? nullptr : at->second.get();
}

TWindow* Desktop() {
    return Tree().desktop;
}

std::vector<std::shared_ptr<TWindowClass>>& Classes() {
    return Tree().classes;
}

void ForgetThreadWindows(int32_t thread, bool tell) {
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        // Collects only the tops of the thread's subtrees; the rest goes with them. If the thread
        // made top-level A with child B, and child C inside another thread's window, A and C are
        // listed. Top-levels qualify because the desktop's thread stays 0.
        for (const auto& [handle, w] : Tree().windows)
            if (w->thread == thread && w.get() != Desktop() &&
                (!w->parent || w->parent->thread != thread))
                owned.push_back(w->handle);
    }
    // Destroyed as DestroyWindow does, on the ending thread itself, so that each window's
    // procedure frees what it keeps for the window (a control its record) on WM_NCDESTROY.
    for (HWND handle : owned)
        if (tell && IsWindow(handle) &&
            static_cast<int32_t>(GetWindowThreadProcessId(handle, nullptr)) ==
                HostCurrentThreadId())
            DestroyWindow(handle);
    // Sweeps up what is left: everything when tell is false, otherwise windows that DestroyWindow
    // did not remove. Handles already gone are passed over by Free.
    std::lock_guard<std::recursive_mutex> hold(Lock());
    for (HWND handle : owned)
        Free(handle);
}

// Each window's rectangle is relative to its parent's client area, so the client corners of the
// ancestors are added up. A child at (10, 20) in a top-level whose client starts at (104, 130) is
// at (114, 150). Needs the lock.
POINT WindowOriginOnScreen(const TWindow* w) {
    POINT at{w->window.left, w->window.top};
    for (const TWindow* p = w->parent; p && p != Desktop(); p = p->parent) {
        at.x += p->client.left;
        at.y += p->client.top;
    }
    return at;
}

// Both rectangles are in the parent's points, so their difference is the thickness of the frame at
// the left and top.
POINT ClientOriginOnScreen(const TWindow* w) {
    if (w == Desktop()) return {0, 0};
    POINT at = WindowOriginOnScreen(w);
    at.x += w->client.left - w->window.left;
    at.y += w->client.top - w->window.top;
    return at;
}

// A top-level answers itself, the desktop answers the desktop, and null stays null.
TWindow* TopLevelOf(TWindow* w) {
    while (w && w->parent && w->parent != Desktop())
        w = w->parent;
    return w;
}

// One hidden ancestor hides everything below it. The walk must arrive at the desktop: null, or a
// window cut off by Unlink, ends at null and is not visible.
bool IsVisibleOnScreen(const TWindow* w) {
    for (; w && w != Desktop(); w = w->parent)
        if (!(w->style & kWSVisible)) return false;
    return w != nullptr;
}

// Strict: a window is not its own ancestor, so callers that mean "this window or inside it"
// compare for equality as well. The desktop is an ancestor of every linked window.
bool IsAncestor(const TWindow* ancestor, const TWindow* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// The result holds borrowed pointers, so a caller that goes on to run callbacks must turn them
// into handles before releasing the lock.
std::vector<TWindow*> Descendants(TWindow* w) {
    std::vector<TWindow*> all;
    for (TWindow* child : w->children) {
        all.push_back(child);
        const auto below = Descendants(child);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

// Turns edges into origin and size. A reversed rectangle gets size 0 instead of a negative one:
// {10, 10, 5, 20} becomes x 10, y 10, width 0, height 10.
HostGraphics::TRect ToRect(const RECT& r) {
    return {r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top)};
}

RECT FromRect(const HostGraphics::TRect& r) {
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that miss each other would give reversed edges: {0, 0, 10, 10} with {20, 0, 30,
    // 10} yields left 20 and right 10. An empty rectangle is answered instead, also when they only
    // touch.
    if (IsEmpty(r)) return {};
    return r;
}

RECT Offset(RECT r, int32_t dx, int32_t dy) {
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

} // namespace HostWindow

using namespace HostWindow;

uint32_t GetLastError() {
    return tLastError;
}

void SetLastError(uint32_t error) {
    tLastError = error;
}

namespace {

// Sets the error and hands back the answer in one expression, so a failing return cannot forget
// either. It touches only thread-local data and may be used with or without the lock.
template <typename T>
T Fail(uint32_t error, T answer) {
    SetLastError(error);
    return answer;
}

} // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* d) {
    // The atom test comes before the look at the first character: an atom is a number and must not
    // be followed as a pointer.
    if (!d || d->cbSize != sizeof(WNDCLASSEXW) || !d->lpszClassName || d->cbWndExtra < 0 ||
        d->cbClsExtra < 0 || d->cbWndExtra > kMaxExtraBytes || d->cbClsExtra > kMaxExtraBytes ||
        (!IsAtom(d->lpszClassName) && !d->lpszClassName[0]))
        return Fail<ATOM>(kErrorInvalidParameter, 0);
    if (IsAtom(d->lpszClassName)) return Fail<ATOM>(kErrorInvalidParameter, 0);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    // A name is unique per instance, without regard to case. The same name under another hInstance
    // is accepted, and FindClass then chooses between them.
    for (const auto& entry : Classes())
        if (SameNameIgnoringCase(entry->name, d->lpszClassName) &&
            entry->description.hInstance == d->hInstance)
            return Fail<ATOM>(kErrorClassAlreadyExists, 0);
    if (Classes().size() >= kMaxClasses) return Fail<ATOM>(kErrorNotEnoughMemory, 0);
    auto made = std::make_shared<TWindowClass>();
    made->description = *d;
    made->name = d->lpszClassName;
    if (d->lpszMenuName && !IsAtom(d->lpszMenuName)) made->menuName = d->lpszMenuName;
    // The description was copied with the caller's pointers, whose buffers may not last, so it is
    // pointed at the record's own strings. These stay put when the class list grows, because the
    // list holds shared pointers and not the records themselves.
    made->description.lpszClassName = made->name.c_str();
    if (!made->menuName.empty()) made->description.lpszMenuName = made->menuName.c_str();
    made->atom = sNextAtom.fetch_add(1);
    Classes().push_back(made);
    return made->atom;
}

// Needs the exact instance, with none of FindClass's fallback to other instances. A null name is
// compared as atom 0, which no class has.
BOOL UnregisterClassW(const char16_t* name, HINSTANCE instance) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    auto& classes = Classes();
    for (auto at = classes.begin(); at != classes.end(); ++at) {
        const bool match = IsAtom(name) ? (*at)->atom == reinterpret_cast<uintptr_t>(name)
                                        : name && SameNameIgnoringCase((*at)->name, name);
        if (!match || (*at)->description.hInstance != instance) continue;
        if ((*at)->windows > 0) return Fail<BOOL>(kErrorClassHasWindows, 0);
        classes.erase(at);
        return 1;
    }
    return Fail<BOOL>(kErrorClassDoesNotExist, 0);
}

// The lookup falls back as FindClass does, so the class may belong to another instance. The names
// in the copy still point into the class record, and the answer is the atom, which serves as a
// nonzero success value.
BOOL GetClassInfoExW(HINSTANCE instance, const char16_t* name, WNDCLASSEXW* d) {
    if (!d) return Fail<BOOL>(kErrorInvalidParameter, 0);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    const auto found = FindClass(name, instance);
    if (!found) return Fail<BOOL>(kErrorClassDoesNotExist, 0);
    *d = found->description;
    return found->atom;
}

// Success leaves the last error untouched, so a 0 answer alone does not tell an empty field from a
// failure.
uintptr_t GetClassLongPtrW(HWND window, int32_t index) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(window);
    if (!w || !w->windowClass) return Fail<uintptr_t>(kErrorInvalidWindowHandle, 0);
    const WNDCLASSEXW& d = w->windowClass->description;
    switch (index) {
    case kGCLStyle:
        return d.style;
    case kGCLWndProc:
        return reinterpret_cast<uintptr_t>(d.lpfnWndProc);
    case kGCLCbWndExtra:
        return static_cast<uint32_t>(d.cbWndExtra);
    case kGCLCbClsExtra:
        return static_cast<uint32_t>(d.cbClsExtra);
    case kGCLHModule:
        return reinterpret_cast<uintptr_t>(d.hInstance);
    case kGCLHCursor:
        return reinterpret_cast<uintptr_t>(d.hCursor);
    case kGCLHIcon:
        return reinterpret_cast<uintptr_t>(d.hIcon);
    case kGCLHbrBackground:
        return reinterpret_cast<uintptr_t>(d.hbrBackground);
    case kGCLMenuName:
        return reinterpret_cast<uintptr_t>(d.lpszMenuName);
    case kGCWAtom:
        return w->windowClass->atom;
    default:
        return Fail<uintptr_t>(kErrorInvalidParameter, 0);
    }
}

uint32_t GetClassLongW(HWND window, int32_t index) {
    return static_cast<uint32_t>(GetClassLongPtrW(window, index));
}

// Links a hidden window into the tree, then sends kWMNCCreate, kWMNCCalcSize, kWMCreate, kWMSize
// and kWMMove, notifies the parent and shows the window if asked. The procedure can destroy the
// window at any of these steps, so the record is looked up anew after them and null is answered
// when it is gone.
HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* windowName,
                     uint32_t style, int32_t x, int32_t y, int32_t width, int32_t height,
                     HWND parent, HMENU menu, HINSTANCE instance, void* parameter) {
    const std::shared_ptr<THostMessageQueue> queue = CurrentQueueShared();
    // The function-local statics run each set-up once, on the first creation, even if threads race
    // for it. They stand before the lock is taken and before the class is looked up.
    static const bool routed = (RouteInputToWindows(), true);
    (void)routed;
    static const bool controls = RegisterHostControlClasses();
    (void)controls;
    HWND handle = nullptr;
    CREATESTRUCTW create;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        const auto windowClass = FindClass(className, instance);
        if (!windowClass) return Fail<HWND>(kErrorClassDoesNotExist, nullptr);
        TWindow* parentWindow = parent ? Find(parent) : nullptr;
        if (parent && !parentWindow) return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
        if ((style & kWSChild) && !parentWindow)
            return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
        if (Tree().windows.size() >= kMaxWindows)
            return Fail<HWND>(kErrorNoSystemResources, nullptr);
        auto w = std::make_unique<TWindow>();
        w->handle = reinterpret_cast<HWND>(sNextHandle.fetch_add(2));
        w->windowClass = windowClass;
        w->procedure = windowClass->description.lpfnWndProc;
        // The visible bit is held back until the end, where ShowWindow sets it along with the
        // messages that belong to showing. The creation data still carries the style as the caller
        // gave it.
        w->style = style & ~kWSVisible;
        w->exStyle = exStyle;
        if (style & kWSChild) {
            w->parent = parentWindow;
        } else {
            w->parent = Desktop();
            // For a window that is not a child, the given parent becomes its owner, raised to its
            // top-level: naming a button inside a dialog makes the dialog's top-level the owner.
            // Naming the desktop gives no owner.
            if (parentWindow && parentWindow != Desktop())
                w->owner = TopLevelOf(parentWindow)->handle;
        }
        // Sizes and places left to the system: top-levels take three quarters of the primary
        // screen's work area, children nothing.
        const bool topLevel = !(style & kWSChild);
        const RECT work = HostPrimaryWorkArea();
        // A default x replaces y as well, and a default width replaces the height, whatever was
        // passed for them. With a work area of {0, 0, 1920, 1040}, a fully defaulted top-level
        // stands at (32, 32) and measures 1440 by 780.
        if (x == kCWUseDefault) {
            x = topLevel ? work.left + 32 : 0;
            y = topLevel ? work.top + 32 : 0;
        }
        if (width == kCWUseDefault) {
            width = topLevel ? (work.right - work.left) * 3 / 4 : 0;
            height = topLevel ? (work.bottom - work.top) * 3 / 4 : 0;
        }
        width = std::max(width, 0);
        height = std::max(height, 0);
        w->window = {x, y, x + width, y + height};
        // Until kWMNCCalcSize has answered, the client area equals the whole window, so messages
        // sent before that find no frame.
        w->client = w->window;
        w->id = reinterpret_cast<LONG_PTR>(menu);
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(windowClass->description.cbWndExtra), 0);
        w->thread = HostCurrentThreadId();
        w->queue = queue;
        ++windowClass->windows;
        // A new window starts at the top of its siblings. The raw pointer stays valid when
        // ownership moves into the map below, since the record itself does not move.
        w->parent->children.insert(w->parent->children.begin(), w.get());
        handle = w->handle;
        Tree().windows.emplace(reinterpret_cast<uintptr_t>(handle), std::move(w));
        create.lpCreateParams = parameter;
        create.hInstance = instance;
        create.hMenu = menu;
        create.hwndParent = parent;
        create.x = x;
        create.y = y;
        create.cx = width;
        create.cy = height;
        create.style = style;
        create.lpszName = windowName;
        create.lpszClass = className;
        create.dwExStyle = exStyle;
    }
    // A refusal here ends with kWMNCDestroy alone: kWMCreate was never sent, so kWMDestroy is not
    // sent either.
    if (!SendMessageW(handle, kWMNCCreate, 0, reinterpret_cast<LPARAM>(&create))) {
        if (IsWindow(handle)) {
            SendMessageW(handle, kWMNCDestroy, 0, 0);
            Free(handle);
        }
        return nullptr;
    }
    RECT frame;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return nullptr;
        w->created = true;
        frame = w->window;
    }
    // The window rectangle goes in and is overwritten with the client rectangle, both in the
    // parent's points.
    SendMessageW(handle, kWMNCCalcSize, 0, reinterpret_cast<LPARAM>(&frame));
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return nullptr;
        w->client = frame;
        if (!(w->style & kWSChild)) EnsureSurface(w);
    }
    // Only -1 cancels at this stage. By now the window is complete enough for the full destruction
    // sequence.
    if (SendMessageW(handle, kWMCreate, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    RECT client;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return nullptr;
        // Read again because the procedure may have moved or resized the window during kWMCreate.
        client = w->client;
    }
    SendMessageW(handle, kWMSize, kSizeRestored,
                 PackWords(client.right - client.left, client.bottom - client.top));
    SendMessageW(handle, kWMMove, 0, PackWords(client.left, client.top));
    NotifyParents(handle, kWMCreate);
    if ((style & kWSVisible) && IsWindow(handle)) ShowWindow(handle, kSWShow);
    return IsWindow(handle) ? handle : nullptr;
}

// The order matters: owned windows go first, then the window is hidden, activation is passed on
// and the parent is told, all while the window still works normally. Only then is the subtree
// marked and torn down.
BOOL DestroyWindow(HWND handle) {
    std::vector<HWND> owned;
    bool visible = false;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
        // A procedure destroying its own window again during the teardown ends here, with no error
        // set.
        if (w->destroying) return 0;
        // Only the thread that created a window may destroy it, so its procedure gets the
        // destruction messages on its own thread.
        if (w->thread != HostCurrentThreadId()) return Fail<BOOL>(kErrorAccessDenied, 0);
        for (const auto& [key, other] : Tree().windows)
            if (other->owner == handle) owned.push_back(other->handle);
        visible = w->style & kWSVisible;
    }
    for (HWND popup : owned)
        DestroyWindow(popup);
    // Hiding through SetWindowPos repaints what a child uncovers in its parent and takes the focus
    // out of the window.
    if (visible)
        SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                     kSWPHideWindow | kSWPNoMove | kSWPNoSize | kSWPNoZOrder | kSWPNoActivate);
    // The active window going hands activation on (told while it still stands), so that the
    // window it belonged to takes the keys again.
    PassActivationOn(handle);
    NotifyParents(handle, kWMDestroy);
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        // The messages sent above may already have destroyed the window or begun to. That counts
        // as success, and marking again would run the teardown twice.
        if (!w || w->destroying) return 1;
        MarkDestroying(w);
    }
    SendDestroy(handle);
    return 1;
}

BOOL IsWindow(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Find(handle) != nullptr;
}

BOOL IsWindowUnicode(HWND handle) {
    return IsWindow(handle);
}

uint32_t GetWindowThreadProcessId(HWND handle, uint32_t* processId) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return Fail<uint32_t>(kErrorInvalidWindowHandle, 0);
    if (processId) *processId = static_cast<uint32_t>(::getpid());
    return static_cast<uint32_t>(w->thread);
}

HWND GetDesktopWindow() {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    return Desktop()->handle;
}

// A child answers its parent and a popup its owner. A window with neither style answers null, even
// when it has an owner that GetWindow would give.
HWND GetParent(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
    if (w->style & kWSChild) return w->parent == Desktop() ? nullptr : w->parent->handle;
    return (w->style & kWSPopup) ? w->owner : nullptr;
}

HWND GetAncestor(HWND handle, uint32_t which) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) return nullptr;
    switch (which) {
    case kGAParent:
        // Unlike GetParent, this answers the desktop's handle for a top-level and never an owner.
        return w->parent ? w->parent->handle : nullptr;
    case kGARoot:
        return TopLevelOf(w)->handle;
    case kGARootOwner: {
        TWindow* root = TopLevelOf(w);
        // Climbs from owner to owner and stops at the first window without one, or whose owner no
        // longer exists.
        while (root->owner && Find(root->owner))
            root = Find(root->owner);
        return root->handle;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND handle, uint32_t relation) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
    if (relation == kGWChild) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (relation == kGWOwner) return w->owner;
    if (relation == kGWEnabledPopup) {
        // The map has no useful order, so with several enabled popups which one is answered is not
        // defined.
        for (const auto& [key, other] : Tree().windows)
            if (other->owner == handle && (other->style & kWSVisible) &&
                !(other->style & kWSDisabled))
                return other->handle;
        return nullptr;
    }
    // Only the desktop has no parent here. Any other window is in its parent's list, so the search
    // below finds it and the list is not empty.
    if (!w->parent) return nullptr;
    const auto& siblings = w->parent->children;
    const auto at = std::find(siblings.begin(), siblings.end(), w);
    switch (relation) {
    case kGWHwndFirst:
        return siblings.front()->handle;
    case kGWHwndLast:
        return siblings.back()->handle;
    case kGWHwndNext:
        return at + 1 == siblings.end() ? nullptr : (*(at + 1))->handle;
    case kGWHwndPrev:
        return at == siblings.begin() ? nullptr : (*(at - 1))->handle;
    default:
        return Fail<HWND>(kErrorInvalidParameter, nullptr);
    }
}

HWND GetTopWindow(HWND handle) {
    return GetWindow(handle ? handle : GetDesktopWindow(), kGWChild);
}

HWND SetParent(HWND child, HWND newParent) {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(child);
        TWindow* p = newParent ? Find(newParent) : Desktop();
        if (!w || !p || w == Desktop()) return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
        // Putting a window under itself or one of its descendants would close a ring, and the
        // walks up the parent chain would never end.
        if (p == w || IsAncestor(w, p)) return Fail<HWND>(kErrorInvalidParameter, nullptr);
        if (w->thread != HostCurrentThreadId()) return Fail<HWND>(kErrorAccessDenied, nullptr);
        previous = w->parent->handle;
        const bool visible = IsVisibleOnScreen(w);
        if (visible) {
            // Must come before Unlink: the rectangle is in the old parent's points, and the link
            // to that parent is about to go. The same numbers are afterwards read in the new
            // parent's points.
            Invalidate(w->parent, TRegion(ToRect(w->window)),
                       kRDWInvalidate | kRDWErase | kRDWAllChildren | kRDWFrame);
        }
        Unlink(w);
        w->parent = p;
        p->children.insert(p->children.begin(), w);
        // Drawing goes to the surface of the top-level, so a window that becomes one needs its own
        // before it is invalidated.
        if (p == Desktop()) EnsureSurface(w);
        if (IsVisibleOnScreen(w))
            Invalidate(w,
                       TRegion(ToRect({0, 0, w->client.right - w->client.left,
                                       w->client.bottom - w->client.top})),
                       kRDWInvalidate | kRDWErase | kRDWAllChildren | kRDWFrame);
    }
    return previous;
}

BOOL IsChild(HWND parent, HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* p = Find(parent);
    TWindow* w = Find(handle);
    if (!p || !w) return 0;
    // Follows real parent links only while windows have kWSChild. A popup is therefore not a child
    // of its owner, nor a top-level one of the desktop.
    for (TWindow* up = w; up && (up->style & kWSChild); up = up->parent)
        if (up->parent == p) return 1;
    return 0;
}

HWND GetDlgItem(HWND dialog, int32_t id) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(dialog);
    if (!w) return Fail<HWND>(kErrorInvalidWindowHandle, nullptr);
    // Looks at direct children only. When several share the id, the one highest in the z-order
    // wins.
    for (TWindow* child : w->children)
        if (child->id == id) return child->handle;
    return nullptr;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM parameter) {
    std::vector<HWND> handles;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* p = parent ? Find(parent) : Desktop();
        if (!p || !callback) return 0;
        // The callback runs without the lock and may create or destroy windows, so it works from a
        // snapshot of handles. Windows destroyed meanwhile are skipped, and those created
        // meanwhile are not visited.
        for (TWindow* w : Descendants(p))
            handles.push_back(w->handle);
    }
    for (HWND handle : handles)
        if (IsWindow(handle) && !callback(handle, parameter)) break;
    // Also answered when the callback stopped the walk; 0 means only a missing callback or an
    // unknown parent.
    return 1;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, kCWPSkipInvisible);
}

// The point is in the parent's client points. Outside the client area the answer is null, and
// inside it but on no accepted child it is the parent itself. Grandchildren are not searched.
HWND ChildWindowFromPointEx(HWND parent, POINT point, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* p = Find(parent);
    if (!p) return nullptr;
    const RECT client{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
    if (p != Desktop() && (point.x < client.left || point.y < client.top ||
                           point.x >= client.right || point.y >= client.bottom))
        return nullptr;
    for (TWindow* child : p->children) {
        if ((flags & kCWPSkipInvisible) && !(child->style & kWSVisible)) continue;
        if ((flags & kCWPSkipDisabled) && (child->style & kWSDisabled)) continue;
        if ((flags & kCWPSkipTransparent) && (child->exStyle & kWSExTransparent)) continue;
        const RECT& r = child->window;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return child->handle;
    }
    return parent;
}

int32_t GetClassNameW(HWND handle, char16_t* buffer, int32_t room) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !w->windowClass || !buffer || room <= 0) return 0;
    const std::u16string& name = w->windowClass->name;
    // The room includes the closing zero: "Button" into a buffer of 4 gives "But" and the answer
    // 3.
    const auto count = static_cast<int32_t>(std::min<size_t>(name.size(), room - 1));
    std::copy_n(name.data(), count, buffer);
    buffer[count] = 0;
    return count;
}

HWND WindowFromPoint(POINT point) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* at = Desktop();
    POINT local = point;
    // Goes down one level per turn, taking the topmost window under the point and moving the point
    // into its client coordinates. Screen point (120, 160) in a top-level whose client starts at
    // (104, 130) becomes (16, 30) for its children.
    for (;;) {
        TWindow* next = nullptr;
        for (TWindow* child : at->children) {
            const RECT& r = child->window;
            if ((child->style & kWSVisible) && !(child->exStyle & kWSExTransparent) &&
                !(child->style & kWSMinimize) && local.x >= r.left && local.x < r.right &&
                local.y >= r.top && local.y < r.bottom) {
                next = child;
                break;
            }
        }
        if (!next) break;
        at = next;
        local.x -= at->client.left;
        local.y -= at->client.top;
        // A disabled window hides its children from the search and is itself the answer.
        if (at->style & kWSDisabled) break;
    }
    return at == Desktop() ? nullptr : at->handle;
}

BOOL GetWindowRect(HWND handle, RECT* rect) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !rect) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    // The desktop's record is never given a size, so its rectangle is asked from the screens.
    if (w == Desktop()) {
        *rect = HostVirtualScreen();
        return 1;
    }
    const POINT at = WindowOriginOnScreen(w);
    *rect = {at.x, at.y, at.x + w->window.right - w->window.left,
             at.y + w->window.bottom - w->window.top};
    return 1;
}

BOOL GetClientRect(HWND handle, RECT* rect) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !rect) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    if (w == Desktop()) {
        const RECT screen = HostVirtualScreen();
        *rect = {0, 0, screen.right - screen.left, screen.bottom - screen.top};
        return 1;
    }
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return 1;
}

BOOL ClientToScreen(HWND handle, POINT* point) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !point) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    const POINT origin = ClientOriginOnScreen(w);
    point->x += origin.x;
    point->y += origin.y;
    return 1;
}

BOOL ScreenToClient(HWND handle, POINT* point) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !point) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    const POINT origin = ClientOriginOnScreen(w);
    point->x -= origin.x;
    point->y -= origin.y;
    return 1;
}

int32_t MapWindowPoints(HWND from, HWND to, POINT* points, uint32_t count) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* a = from ? Find(from) : Desktop();
    TWindow* b = to ? Find(to) : Desktop();
    if (!a || !b) return Fail<int32_t>(kErrorInvalidWindowHandle, 0);
    const POINT oa = ClientOriginOnScreen(a);
    const POINT ob = ClientOriginOnScreen(b);
    // One shift serves the whole array: from a client origin at (100, 50) to one at (30, 20) it is
    // (70, 30), and point (5, 5) becomes (75, 35).
    const int32_t dx = oa.x - ob.x;
    const int32_t dy = oa.y - ob.y;
    for (uint32_t i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The packed shift is 0 when both origins agree, so the cleared error lets the caller tell
    // that from a failure.
    SetLastError(0);
    return static_cast<int32_t>(PackWords(dx, dy));
}

BOOL SetWindowTextW(HWND handle, const char16_t* text) {
    if (!IsWindow(handle)) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    // The text travels as a message, so that a procedure can keep or change it in its own way. The
    // lock taken by IsWindow is already released by then.
    return SendMessageW(handle, kWMSetText, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

int32_t GetWindowTextW(HWND handle, char16_t* buffer, int32_t room) {
    if (!IsWindow(handle)) return Fail<int32_t>(kErrorInvalidWindowHandle, 0);
    if (!buffer || room <= 0) return 0;
    return static_cast<int32_t>(SendMessageW(handle, kWMGetText, static_cast<WPARAM>(room),
                                             reinterpret_cast<LPARAM>(buffer)));
}

int32_t GetWindowTextLengthW(HWND handle) {
    if (!IsWindow(handle)) return Fail<int32_t>(kErrorInvalidWindowHandle, 0);
    return static_cast<int32_t>(SendMessageW(handle, kWMGetTextLength, 0, 0));
}

BOOL SetPropW(HWND handle, const char16_t* name, HANDLE data) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w) return Fail<BOOL>(kErrorInvalidWindowHandle, 0);
    if (!name) return Fail<BOOL>(kErrorInvalidParameter, 0);
    const std::u16string key = PropertyKey(name);
    // The limit applies to new names only; an existing property can still be replaced when the
    // window is full.
    if (!w->properties.count(key) && w->properties.size() >= kMaxProperties)
        return Fail<BOOL>(kErrorNotEnoughMemory, 0);
    // The value is stored as it is and not owned: freeing the window drops the entry without
    // releasing what the handle stands for.
    w->properties[key] = data;
    return 1;
}

HANDLE GetPropW(HWND handle, const char16_t* name) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !name) return nullptr;
    const auto at = w->properties.find(PropertyKey(name));
    return at == w->properties.end() ? nullptr : at->second;
}

HANDLE RemovePropW(HWND handle, const char16_t* name) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !name) return nullptr;
    const auto at = w->properties.find(PropertyKey(name));
    if (at == w->properties.end()) return nullptr;
    HANDLE data = at->second;
    w->properties.erase(at);
    return data;
}

namespace {

constexpr uint32_t kErrorInvalidIndex = 1413;

// Reads or writes `size` extra bytes at `index`; false when they do not lie inside.
bool ExtraBytes(TWindow* w, int32_t index, size_t size, LONG_PTR* value, bool write) {
    // The negative test must come before the cast to an unsigned type. With 12 extra bytes, index
    // 8 has room for 4 bytes but not for 8, as 8 + 8 is past the end.
    if (index < 0 || static_cast<size_t>(index) + size > w->extra.size()) return false;
    uint8_t* at = w->extra.data() + index;
    if (size == sizeof(LONG_PTR)) {
        LONG_PTR old;
        // Copied byte by byte because the index need not be aligned. The old value is read before
        // the new one is written, and goes out through the same parameter that brought the new one
        // in.
        std::memcpy(&old, at, size);
        if (write) std::memcpy(at, value, size);
        *value = old;
    } else {
        int32_t old;
        std::memcpy(&old, at, sizeof old);
        if (write) {
            // The 32-bit form stores the low half only and leaves the neighbouring bytes alone. On
            // the way out the old value is widened with its sign.
            const int32_t narrow = static_cast<int32_t>(*value);
            std::memcpy(at, &narrow, sizeof narrow);
        }
        *value = old;
    }
    return true;
}

bool IsPointerIndex(int32_t index) {
    return index == kGWLWndProc || index == kGWLUserData || index == kGWLHInstance ||
           index == kGWLHwndParent;
}

// Stores the bits and sends the two notices, but does not lay out or repaint. A change that
// affects the frame takes effect on the client area with a SetWindowPos carrying kSWPFrameChanged.
LONG_PTR ChangeStyle(HWND handle, int32_t index, uint32_t value) {
    uint32_t old;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        old = index == kGWLStyle ? w->style : w->exStyle;
    }
    // wParam tells which; lParam points to the old and new styles.
    struct {
        uint32_t styleOld;
        uint32_t styleNew;
    } change{old, value};
    SendMessageW(handle, kWMStyleChanging, static_cast<WPARAM>(static_cast<uint32_t>(index)),
                 reinterpret_cast<LPARAM>(&change));
    {
        // The procedure may have edited styleNew through the pointer while handling
        // kWMStyleChanging, so the struct's value is stored and not the argument.
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        (index == kGWLStyle ? w->style : w->exStyle) = change.styleNew;
    }
    SendMessageW(handle, kWMStyleChanged, static_cast<WPARAM>(static_cast<uint32_t>(index)),
                 reinterpret_cast<LPARAM>(&change));
    return old;
}

LONG_PTR WindowValue(HWND handle, int32_t index, LONG_PTR value, bool write, size_t size) {
    // Style writes leave before the lock is taken, since they send messages. Everything below only
    // touches the record.
    if (write && (index == kGWLStyle || index == kGWLExStyle)) {
        if (!IsWindow(handle)) return Fail<LONG_PTR>(kErrorInvalidWindowHandle, 0);
        SetLastError(0);
        return ChangeStyle(handle, index, static_cast<uint32_t>(value));
    }
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) return Fail<LONG_PTR>(kErrorInvalidWindowHandle, 0);
    // Only replacing the procedure is reserved for the window's own thread; other values may be
    // written from any thread.
    if (write && w->thread != HostCurrentThreadId() && index == kGWLWndProc)
        return Fail<LONG_PTR>(kErrorAccessDenied, 0);
    // An old value of 0 is legitimate. With the error cleared first, the caller can tell it from a
    // failure.
    SetLastError(0);
    LONG_PTR old = 0;
    switch (index) {
    case kGWLWndProc:
        old = reinterpret_cast<LONG_PTR>(w->procedure);
        if (write) w->procedure = reinterpret_cast<WNDPROC>(value);
        return old;
    case kGWLUserData:
        old = w->userData;
        if (write) w->userData = value;
        return old;
    case kGWLStyle:
        return w->style;
    case kGWLExStyle:
        return w->exStyle;
    case kGWLId:
        old = w->id;
        if (write) w->id = value;
        return old;
    case kGWLHInstance:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        if (write) w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case kGWLHwndParent:
        if (write) {
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // Writing here changes the owner, never the place in the tree, which is SetParent's
            // work. For a child nothing is stored, whereas reading answers its parent.
            if (!(w->style & kWSChild)) w->owner = reinterpret_cast<HWND>(value);
            return old;
        }
        return reinterpret_cast<LONG_PTR>((w->style & kWSChild) ? w->parent->handle : w->owner);
    default:
        // ExtraBytes takes the new value in and gives the old one back through this one variable.
        old = value;
        if (!ExtraBytes(w, index, size, &old, write)) return Fail<LONG_PTR>(kErrorInvalidIndex, 0);
        return old;
    }
}

} // namespace

LONG_PTR GetWindowLongPtrW(HWND handle, int32_t index) {
    return WindowValue(handle, index, 0, false, sizeof(LONG_PTR));
}

LONG_PTR SetWindowLongPtrW(HWND handle, int32_t index, LONG_PTR value) {
    return WindowValue(handle, index, value, true, sizeof(LONG_PTR));
}

// The 32-bit forms would cut pointers in half: they refuse the indexes that hold one.
int32_t GetWindowLongW(HWND handle, int32_t index) {
    if (IsPointerIndex(index)) return Fail<int32_t>(kErrorInvalidIndex, 0);
    return static_cast<int32_t>(WindowValue(handle, index, 0, false, sizeof(int32_t)));
}

int32_t SetWindowLongW(HWND handle, int32_t index, int32_t value) {
    if (IsPointerIndex(index)) return Fail<int32_t>(kErrorInvalidIndex, 0);
    return static_cast<int32_t>(WindowValue(handle, index, value, true, sizeof(int32_t)));
}

// Calls directly on the current thread, past the queue and without the lock. A procedure that
// replaced another uses it to pass messages on to the one SetWindowLongPtrW returned.
LRESULT CallWindowProcW(WNDPROC procedure, HWND handle, uint32_t message, WPARAM wParam,
                        LPARAM lParam) {
    if (!procedure) return 0;
    return procedure(handle, message, wParam, lParam);
}
