// Visibility, place, size and z-order of windows, with their notices: WM_SHOWWINDOW,
// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED (whose default gives WM_MOVE and WM_SIZE), and
// the repainting of what was uncovered and what moved.
#include <algorithm>

#include "host/kernel/thread.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_frame.h"
#include "host/window/window_manager.h"
#include "host/window/window_state.h"

using HostGraphics::TRegion;
using namespace HostWindow;

// Changes where windows stand and whether they show, with SetWindowPos as the one path for
// geometry, z-order and the visible bit: ShowWindow, MoveWindow and the end of a deferred batch
// turn their requests into its flags. It alternates short spells under the lock with messages sent
// outside it, and looks the handle up again after a message, since a procedure may have destroyed
// the window. Enabling and activation stand beside that path and follow the same locking. A batch
// merely collects positions; EndDeferWindowPos uses it up, and so does a DeferWindowPos that
// fails.
struct THostDeferBatch {
    std::vector<WINDOWPOS> positions;
};

namespace {

// The most positions a batch takes.
constexpr int32_t kMaxDeferred = 4096;

// Moves w within its parent's child list, where the front is the top; needs the lock. w is taken
// out first, so the list never holds it twice. With T topmost and siblings [T, A, B], moving B
// with a null insertAfter gives [T, B, A], while insertAfter A leaves [T, A, B].
void Restack(TWindow* w, HWND insertAfter) {
    auto& siblings = w->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    if (insertAfter == kHwndBottom) {
        siblings.push_back(w);
        return;
    }
    if (insertAfter == kHwndTopmost) w->exStyle |= kWSExTopmost;
    if (insertAfter == kHwndNoTopmost) w->exStyle &= ~kWSExTopmost;
    // The special values name no window, so they fall through to the placement at the top. So do a
    // window with another parent and w itself, which has just left the list.
    TWindow* after = Find(insertAfter);
    const auto at = after ? std::find(siblings.begin(), siblings.end(), after) : siblings.end();
    if (at != siblings.end()) {
        siblings.insert(at + 1, w);
        return;
    }
    // To the top, below the topmost windows unless it is one.
    auto place = siblings.begin();
    if (!(w->exStyle & kWSExTopmost))
        while (place != siblings.end() && ((*place)->exStyle & kWSExTopmost))
            ++place;
    siblings.insert(place, w);
}

// The client rectangle is kept in the parent's points, but update regions are in the window's own
// client points: {10, 30, 210, 130} becomes {0, 0, 200, 100}.
RECT WholeClientRect(const TWindow* w) {
    return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
}

constexpr uint32_t kRepaintAll = kRDWInvalidate | kRDWErase | kRDWAllChildren | kRDWFrame;

} // namespace

BOOL IsWindowVisible(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    return w && IsVisibleOnScreen(w);
}

BOOL IsWindowEnabled(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    return w && !(w->style & kWSDisabled);
}

BOOL EnableWindow(HWND handle, BOOL enable) {
    bool wasDisabled;
    // The top-levels it owns: the display shows those modal to it while it is disabled.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        wasDisabled = w->style & kWSDisabled;
        // Already in the wanted state: no message goes out, and focus and capture stay where they
        // are.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->style &= ~kWSDisabled;
        else
            w->style |= kWSDisabled;
        if (w->parent == Desktop())
            for (TWindow* other : Desktop()->children)
                if (other->owner == handle) owned.push_back(other->handle);
    }
    for (HWND each : owned)
        HostWindowBackEnd().TopLevelChanged(each);
    if (!enable) {
        // Focus is taken from the window or a child of it, and capture from the window itself,
        // before its procedure hears of the change through kWMEnable.
        if (GetFocus() == handle || IsChild(handle, GetFocus())) SetFocus(nullptr);
        if (GetCapture() == handle) ReleaseCapture();
    }
    SendMessageW(handle, kWMEnable, enable ? 1 : 0, 0);
    return wasDisabled;
}

// The answer is the window's own visible bit from before the call, not success. A child whose own
// bit is set counts as visible here even while its parent is hidden.
BOOL ShowWindow(HWND handle, int32_t command) {
    bool wasVisible;
    RECT target;
    uint32_t extraStyle = 0;
    uint32_t clearStyle = 0;
    bool resize = false;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        wasVisible = w->style & kWSVisible;
        target = w->window;
        switch (command) {
        case kSWShowMaximized:
            if (!(w->style & kWSChild)) {
                // Saved only from the ordinary state. A window at {100, 100, 500, 400} that is
                // minimised and then maximised still has that place in normal, not one from a
                // state in between.
                if (!(w->style & (kWSMaximize | kWSMinimize))) w->normal = w->window;
                extraStyle = kWSMaximize;
                clearStyle = kWSMinimize;
                // The work area of the screen the window is on.
                MONITORINFO screen;
                target =
                    GetMonitorInfoW(MonitorFromRect(&w->window, kMonitorDefaultToNearest), &screen)
                        ? screen.rcWork
                        : HostPrimaryWorkArea();
                resize = true;
            }
            break;
        case kSWShowMinimized:
        case kSWMinimize:
        case kSWShowMinNoActive:
            if (!(w->style & (kWSMaximize | kWSMinimize))) w->normal = w->window;
            extraStyle = kWSMinimize;
            clearStyle = kWSMaximize;
            break;
        case kSWRestore:
        case kSWShowNormal:
        case kSWShowDefault:
            // A maximised window gets its place from before back.
            if (w->style & kWSMaximize) {
                target = w->normal;
                resize = true;
            }
            clearStyle = kWSMinimize | kWSMaximize;
            break;
        default:
            break;
        }
        // The state bits change before SetWindowPos runs, because it reads the style to decide
        // whether there is a frame to paint.
        w->style = (w->style & ~clearStyle) | extraStyle;
    }
    const bool show = command != kSWHide;
    // Nothing to do, as with kSWShow on a visible window: no messages are sent and activation does
    // not change.
    if (show == wasVisible && !resize && !extraStyle) return wasVisible;
    if (show != wasVisible) SendMessageW(handle, kWMShowWindow, show ? 1 : 0, 0);
    // Showing never restacks, so the null insertAfter passed below is ignored. Without a resize
    // the target rectangle is ignored too, and SetWindowPos fills in the current one.
    uint32_t flags = kSWPNoZOrder | (show ? kSWPShowWindow : kSWPHideWindow);
    if (!resize) flags |= kSWPNoMove | kSWPNoSize;
    if (command == kSWShowNoActivate || command == kSWShowNA || command == kSWShowMinNoActive ||
        command == kSWHide)
        flags |= kSWPNoActivate;
    SetWindowPos(handle, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
    // A top-level shown with a command that activates becomes the active window; the active
    // window hidden hands activation to its owner.
    bool topLevel;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return wasVisible;
        topLevel = w->parent == Desktop();
    }
    // kSWMinimize is excluded by name because, unlike kSWShowMinNoActive, it does not set
    // kSWPNoActivate above.
    if (topLevel && show && !(flags & kSWPNoActivate) && command != kSWMinimize)
        SetActiveWindow(handle);
    else if (topLevel && !show)
        PassActivationOn(handle);
    return wasVisible;
}

// Works in stages: complete the request, let the window alter it, find the client rectangle,
// commit everything in one hold of the lock, then send the notices. Coordinates are in the
// parent's client points.
BOOL SetWindowPos(HWND handle, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                  int32_t height, uint32_t flags) {
    WINDOWPOS pos{handle, insertAfter, x, y, width, height, flags};
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        // The caller's values are replaced by the current ones, so the later stages can treat pos
        // as a complete rectangle without looking at these flags again.
        if (flags & kSWPNoMove) {
            pos.x = w->window.left;
            pos.y = w->window.top;
        }
        if (flags & kSWPNoSize) {
            pos.cx = w->window.right - w->window.left;
            pos.cy = w->window.bottom - w->window.top;
        }
    }
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    if (!(flags & kSWPNoSendChanging))
        SendMessageW(handle, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos));
    // The procedure may have rewritten pos through the pointer, so the sizes are clamped again.
    // From here on pos.flags decides, not the caller's flags.
    pos.cx = std::max(pos.cx, 0);
    pos.cy = std::max(pos.cy, 0);
    // The client area is asked for again when the size or the frame changes; a move carries
    // it along.
    RECT frame{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
    bool ask;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        // A pure move skips the question. With the window at {0, 0, 100, 100} and its client at
        // {4, 24, 96, 96}, a move to (50, 60) shifts the client to {54, 84, 146, 156}.
        ask = (pos.flags & kSWPFrameChanged) || pos.cx != w->window.right - w->window.left ||
              pos.cy != w->window.bottom - w->window.top;
        if (!ask) frame = Offset(w->client, pos.x - w->window.left, pos.y - w->window.top);
    }
    // With wParam 0 the message carries a single rectangle: the window's goes in, and the client's
    // comes back in its place.
    if (ask) SendMessageW(handle, kWMNCCalcSize, 0, reinterpret_cast<LPARAM>(&frame));
    const RECT client = frame;
    bool topLevelChanged = false;
    bool dropFocus = false;
    bool paintFrame = false;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w) return 0;
        const bool wasVisible = IsVisibleOnScreen(w);
        const RECT oldWindow = w->window;
        const RECT oldClient = w->client;
        w->window = {pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
        w->client = client;
        const bool moved = oldClient.left != client.left || oldClient.top != client.top;
        const bool sized = oldClient.right - oldClient.left != client.right - client.left ||
                           oldClient.bottom - oldClient.top != client.bottom - client.top;
        // Receivers of kWMWindowPosChanged learn from these bits that the client area kept its
        // place or its size.
        if (!moved) pos.flags |= kSWPNoClientMove;
        if (!sized) pos.flags |= kSWPNoClientSize;
        if (!(pos.flags & kSWPNoZOrder)) Restack(w, pos.hwndInsertAfter);
        if (pos.flags & kSWPShowWindow) w->style |= kWSVisible;
        if (pos.flags & kSWPHideWindow) w->style &= ~kWSVisible;
        const bool visible = IsVisibleOnScreen(w);
        const bool topLevel = w->parent == Desktop();
        if (topLevel) {
            // Must follow the assignment of w->window, since the surface takes its size from it.
            EnsureSurface(w);
            topLevelChanged = true;
        }
        if (!(pos.flags & kSWPNoRedraw)) {
            // A z-order request counts as a change even when the order comes out the same, as
            // Restack does not report whether anything moved.
            const bool changed = moved || sized || oldWindow.left != w->window.left ||
                                 oldWindow.top != w->window.top || visible != wasVisible ||
                                 !(pos.flags & kSWPNoZOrder);
            // What the window left uncovers its parent; what it covers now is drawn anew.
            if (changed && wasVisible && !topLevel)
                Invalidate(w->parent, TRegion(ToRect(oldWindow)), kRepaintAll);
            if (changed && visible) Invalidate(w, TRegion(ToRect(WholeClientRect(w))), kRepaintAll);
            // The frame is drawn again with the window, when it has one.
            const TFrameLayout layout = WindowFrameLayout(w->style, w->exStyle, w->id);
            paintFrame = (changed || (pos.flags & kSWPFrameChanged)) && visible &&
                         (layout.edge || layout.clientEdge || layout.caption || layout.menuBar ||
                          layout.vScroll || layout.hScroll);
        }
        // Focus inside a window that no longer shows has to go, but SetFocus may send messages, so
        // it is only noted here and done once the lock is released.
        if (!visible) {
            TWindow* focused = Find(GetFocus());
            dropFocus = focused && (focused == w || IsAncestor(w, focused));
        }
    }
    if (dropFocus) SetFocus(nullptr);
    if (topLevelChanged) HostWindowBackEnd().TopLevelChanged(handle);
    SendMessageW(handle, kWMWindowPosChanged, 0, reinterpret_cast<LPARAM>(&pos));
    if (paintFrame) SendMessageW(handle, kWMNCPaint, 1, 0);
    return 1;
}

BOOL MoveWindow(HWND handle, int32_t x, int32_t y, int32_t width, int32_t height, BOOL repaint) {
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        kSWPNoZOrder | kSWPNoActivate | (repaint ? 0 : kSWPNoRedraw));
}

HDWP BeginDeferWindowPos(int32_t count) {
    if (count < 0 || count > kMaxDeferred) {
        SetLastError(kErrorInvalidParameter);
        return nullptr;
    }
    auto* batch = new THostDeferBatch;
    // The count only reserves room; DeferWindowPos accepts more positions than announced, up to
    // kMaxDeferred.
    batch->positions.reserve(static_cast<size_t>(count));
    return batch;
}

HDWP DeferWindowPos(HDWP batch, HWND handle, HWND insertAfter, int32_t x, int32_t y, int32_t width,
                    int32_t height, uint32_t flags) {
    if (!batch) return nullptr;
    if (!IsWindow(handle) || batch->positions.size() >= static_cast<size_t>(kMaxDeferred)) {
        // A failed step ends the batch, as the caller will not end it.
        delete batch;
        SetLastError(kErrorInvalidWindowHandle);
        return nullptr;
    }
    // A window deferred twice keeps its first turn in the order but takes the later values: A, B,
    // A again is applied as A with the new values, then B.
    for (auto& pos : batch->positions)
        if (pos.hwnd == handle) {
            pos = {handle, insertAfter, x, y, width, height, flags};
            return batch;
        }
    batch->positions.push_back({handle, insertAfter, x, y, width, height, flags});
    return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
    if (!batch) return 0;
    // The batch is gone before any message is sent, and the caller's handle to it is dead whatever
    // the result.
    const std::vector<WINDOWPOS> positions = std::move(batch->positions);
    delete batch;
    BOOL all = 1;
    // The positions are applied one after another, each with its own messages, and not as one
    // step. If one fails, for instance because an earlier message destroyed its window, the rest
    // are still applied.
    for (const auto& pos : positions)
        if (!SetWindowPos(pos.hwnd, pos.hwndInsertAfter, pos.x, pos.y, pos.cx, pos.cy, pos.flags))
            all = 0;
    return all;
}
