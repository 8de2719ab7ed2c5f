// Activation, placement, window information and whole-window contexts, and what the frame
// does by default: the non-client mouse, activation, painting, and the system commands with
// their move, size and context help loops.
#include "host/window/window_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <mutex>

#include "host/input/keyboard_state.h"
#include "host/kernel/thread.h"
#include "host/kernel/tick_count.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/graphics/graphics_text.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/menus/menu_bar.h"
#include "host/window/controls/frame_scroll_bars.h"
#include "host/window/menus/menus.h"
#include "host/window/modal_loop.h"
#include "host/window/screens.h"
#include "host/window/window_backend.h"
#include "host/window/window_cursors.h"
#include "host/window/window_fonts.h"
#include "host/window/window_frame.h"
#include "host/window/painting/window_icons.h"
#include "host/window/window_state.h"

using namespace HostWindow;

namespace {

// The message-filter code of the context help loop.
constexpr int32_t kMSGFContextHelp = 7;
// The non-client mouse messages run parallel to the client ones, from kWMNCMouseMove.
constexpr uint32_t kWMNCMouseLast = kWMNCMouseMove + (kWMMButtonDblClk - kWMMouseMove);

bool IsMinimized(HWND handle) {
    return GetWindowLongPtrW(handle, kGWLStyle) & kWSMinimize;
}

bool IsMaximized(HWND handle) {
    return GetWindowLongPtrW(handle, kGWLStyle) & kWSMaximize;
}

// Raises a top-level, then the visible windows it owns above it in their order.
void RaiseWithOwned(HWND top) {
    constexpr uint32_t kRaise = kSWPNoMove | kSWPNoSize | kSWPNoActivate;
    std::vector<HWND> owned;
    bool onTop = true;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(top);
        if (!w) return;
        // Already above every window of its kind (topmost or not): nothing to restack.
        for (TWindow* above : Desktop()->children) {
            if (above == w) break;
            if ((above->exStyle & kWSExTopmost) == (w->exStyle & kWSExTopmost)) onTop = false;
        }
        for (TWindow* other : Desktop()->children)
            if (other->owner == top && (other->style & kWSVisible)) owned.push_back(other->handle);
    }
    if (!onTop) SetWindowPos(top, kHwndTop, 0, 0, 0, 0, kRaise);
    for (auto at = owned.rbegin(); at != owned.rend(); ++at)
        SetWindowPos(*at, kHwndTop, 0, 0, 0, 0, kRaise);
}

} // namespace

HWND HostWindow::ActivateTopLevel(HWND target, uintptr_t how) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        old = Find(ActiveWindowHandle()) ? ActiveWindowHandle() : nullptr;
        if (target) {
            TWindow* w = Find(target);
            if (!w || w == Desktop()) {
                SetLastError(kErrorInvalidWindowHandle);
                return nullptr;
            }
            w = TopLevelOf(w);
            // A disabled window (the owner of a waiting modal window) hands activation to its
            // enabled pop-up.
            if (w->style & kWSDisabled) w = Find(GetWindow(w->handle, kGWEnabledPopup));
            if (!w) return old;
            target = w->handle;
        }
        if (old == target) return old;
        SetActiveWindowHandle(target);
    }
    if (old) {
        SendMessageW(old, kWMNCActivate, 0, 0);
        SendMessageW(old, kWMActivate,
                     static_cast<WPARAM>(PackWords(kWAInactive, IsMinimized(old))),
                     reinterpret_cast<LPARAM>(target));
    }
    // The program itself became active or inactive: each of its top-level windows hears it
    // (the frame, whose window the activation may not reach, keeps its own account of it).
    if (!old || !target) {
        const HWND changed = target ? target : old;
        std::vector<HWND> tops{changed};
        {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            const TWindow* w = Find(changed);
            const int32_t thread = w ? w->thread : HostCurrentThreadId();
            for (const TWindow* other : Desktop()->children)
                if (other->handle != changed && other->thread == thread)
                    tops.push_back(other->handle);
        }
        for (HWND top : tops)
            if (IsWindow(top)) SendMessageW(top, kWMActivateApp, target ? 1 : 0, 0);
    }
    if (!target) SetFocus(nullptr);
    if (target) {
        RaiseWithOwned(target);
        SendMessageW(target, kWMNCActivate, 1, 0);
        SendMessageW(target, kWMActivate,
                     static_cast<WPARAM>(PackWords(static_cast<int32_t>(how), IsMinimized(target))),
                     reinterpret_cast<LPARAM>(old));
    }
    HostWindowBackEnd().TopLevelActivated(target);
    return old;
}

void HostWindow::PassActivationOn(HWND topLevel) {
    HWND owner;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(topLevel);
        if (!w || w->parent != Desktop() || ActiveWindowHandle() != topLevel) return;
        owner = w->owner;
    }
    ActivateTopLevel(owner && IsWindowVisible(owner) ? owner : nullptr, kWAActive);
}

namespace {

HWND Activate(HWND target, uintptr_t how) {
    return ActivateTopLevel(target, how);
}

RECT WorkAreaOf(const RECT& window) {
    MONITORINFO info;
    if (GetMonitorInfoW(MonitorFromRect(&window, kMonitorDefaultToNearest), &info))
        return info.rcWork;
    return HostPrimaryWorkArea();
}

// The text cut at the end with an ellipsis so that it fits in `room` pixels of the font.
std::u16string Fitted(const HostGraphics::TFont& font, const std::u16string& text, int32_t room) {
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    font.Layout(text, &glyphs, &advances);
    float width = 0;
    for (float advance : advances)
        width += advance;
    if (width <= static_cast<float>(room)) return text;
    static const std::u16string kEllipsis = u"...";
    font.Layout(kEllipsis, &glyphs, &advances);
    float left = static_cast<float>(room);
    for (float advance : advances)
        left -= advance;
    font.Layout(text, &glyphs, &advances);
    // Whole characters (a pair of surrogates is one) while they fit before the ellipsis.
    size_t units = 0;
    for (float advance : advances) {
        if (advance > left) break;
        left -= advance;
        units += (units + 1 < text.size() && text[units] >= 0xD800 && text[units] < 0xDC00) ? 2 : 1;
    }
    return text.substr(0, units) + kEllipsis;
}

// Draws the caption's icon and its text, in the caption font, between the system menu box and
// the buttons.
void PaintCaptionText(HDC context, const TFrameLayout& layout, const TCaptionParts& parts,
                      bool active, HICON icon, const std::u16string& text) {
    int32_t left = parts.caption.left + 2;
    if (!IsEmpty(parts.sysMenu)) {
        const int32_t size = GetSystemMetrics(kSMCxSmIcon);
        const int32_t boxWidth = parts.sysMenu.right - parts.sysMenu.left;
        const int32_t boxHeight = parts.sysMenu.bottom - parts.sysMenu.top;
        if (icon)
            DrawIconEx(context, parts.sysMenu.left + (boxWidth - size) / 2,
                       parts.sysMenu.top + (boxHeight - size) / 2, icon, size, size, 0, nullptr,
                       kDINormal);
        left = parts.sysMenu.right + 2;
    }
    int32_t right = parts.caption.right - 2;
    for (const RECT& button : {parts.close, parts.maximize, parts.minimize, parts.help})
        if (!IsEmpty(button)) right = std::min(right, static_cast<int32_t>(button.left) - 2);
    if (text.empty() || right <= left) return;
    const auto font = HostDrawingFont(HostNonClientFontHandle(
        layout.smallCaption ? THostNonClientFont::kSmallCaption : THostNonClientFont::kCaption));
    if (!font) return;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return;
    const auto top = static_cast<float>(parts.caption.top) +
                     (static_cast<float>(layout.caption) - font->Height()) / 2;
    graphics->SetClipRect({static_cast<float>(left), static_cast<float>(parts.caption.top),
                           static_cast<float>(right - left), static_cast<float>(layout.caption)},
                          HostGraphics::TCombineMode::kIntersect);
    const int32_t ink = active ? kColorCaptionText : kColorInactiveCaptionText;
    graphics->DrawString(Fitted(*font, text, right - left), *font,
                         {static_cast<float>(left), std::round(top)},
                         HostGraphics::TBrush::Solid(HostSystemColorArgb(ink)));
    graphics->Flush();
}

// The icon a window's caption shows: its small icon, else its big one, else the class's.
HICON WindowIconOf(const TWindow* w) {
    HICON icon = w->icons[kIconSmall] ? w->icons[kIconSmall] : w->icons[kIconBig];
    if (!icon && w->windowClass)
        icon = w->windowClass->description.hIconSm ? w->windowClass->description.hIconSm
                                                   : w->windowClass->description.hIcon;
    return icon;
}

// Paints the frame of a visible window: its edges, caption with its icon, text and buttons,
// the menu bar and the client edge.
void PaintFrame(HWND handle) {
    TFrameLayout layout;
    bool active;
    int32_t width;
    int32_t height;
    bool maximized;
    HICON icon = nullptr;
    std::u16string text;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop() || !IsVisibleOnScreen(w)) return;
        layout = WindowFrameLayout(w->style, w->exStyle, w->id);
        active = w->activeFrame;
        width = w->window.right - w->window.left;
        height = w->window.bottom - w->window.top;
        maximized = w->style & kWSMaximize;
        icon = WindowIconOf(w);
        if (layout.caption) text = w->text;
    }
    if (!layout.edge && !layout.clientEdge && !layout.caption && !layout.menuBar) return;
    HDC context = GetWindowDC(handle);
    if (!context) return;
    RECT outer{0, 0, width, height};
    if (layout.edge == 1) {
        DrawEdge(context, &outer, kBdrRaisedOuter, kBFRect | kBFMono | kBFAdjust);
    } else if (layout.edge > 1) {
        // A raised edge, the rest of the frame in the border colour.
        DrawEdge(context, &outer, kEdgeRaised, kBFRect | kBFAdjust);
        const int32_t rest = layout.edge - 2;
        for (int32_t i = 0; i < rest; ++i)
            DrawEdge(context, &outer, kBdrRaisedInner, kBFRect | kBFFlat | kBFAdjust);
    }
    if (layout.caption) {
        const TCaptionParts parts = CaptionPartsOf(layout, width);
        HostFillSystemColor(context, parts.caption,
                            active ? kColorActiveCaption : kColorInactiveCaption);
        const std::pair<RECT, uint32_t> buttons[] = {
            {parts.close, kDFCSCaptionClose},
            {parts.maximize, maximized ? kDFCSCaptionRestore : kDFCSCaptionMax},
            {parts.minimize, kDFCSCaptionMin},
            {parts.help, kDFCSCaptionHelp},
        };
        for (auto [rect, kind] : buttons)
            if (!IsEmpty(rect)) DrawFrameControl(context, &rect, kDFCCaption, kind);
        PaintCaptionText(context, layout, parts, active, icon, text);
    }
    PaintMenuBar(handle, context, MenuBarRectOf(layout, width));
    if (layout.clientEdge) {
        RECT sunken{layout.edge, layout.edge + layout.caption + layout.menuBar, width - layout.edge,
                    height - layout.edge};
        DrawEdge(context, &sunken, kEdgeSunken, kBFRect);
    }
    ReleaseDC(handle, context);
}

MINMAXINFO MinMaxOf(HWND handle, const RECT& window) {
    MINMAXINFO info;
    const RECT work = WorkAreaOf(window);
    info.ptMaxSize = {work.right - work.left, work.bottom - work.top};
    info.ptMaxPosition = {work.left, work.top};
    info.ptMinTrackSize = {GetSystemMetrics(kSMCxMinTrack), GetSystemMetrics(kSMCyMinTrack)};
    info.ptMaxTrackSize = {GetSystemMetrics(kSMCxMaxTrack), GetSystemMetrics(kSMCyMaxTrack)};
    SendMessageW(handle, kWMGetMinMaxInfo, 0, reinterpret_cast<LPARAM>(&info));
    // An answer cannot ask for a negative size or a range that is upside down.
    info.ptMinTrackSize.x = std::max(info.ptMinTrackSize.x, 0);
    info.ptMinTrackSize.y = std::max(info.ptMinTrackSize.y, 0);
    info.ptMaxTrackSize.x = std::max(info.ptMaxTrackSize.x, info.ptMinTrackSize.x);
    info.ptMaxTrackSize.y = std::max(info.ptMaxTrackSize.y, info.ptMinTrackSize.y);
    return info;
}

struct TTrack {
    HWND window = nullptr;
    bool sizing = false;
    bool keyboard = false; // begun without a press: the arrows move or size by steps
    uintptr_t edge = 0;    // a kWMSZ edge when sizing (0: none chosen yet)
    RECT start;            // in the parent's client points
    RECT now;
    RECT original; // where Escape goes back to
    POINT from;    // screen points
    POINT pointer; // where the pointer is, or would be after the arrows
    MINMAXINFO limits;
    bool done = false;
};

// The step of an arrow key in a move or size from the keyboard, in pixels.
constexpr int32_t kKeyboardStep = 8;

bool MovesLeft(uintptr_t edge) {
    return edge == kWMSZLeft || edge == kWMSZTopLeft || edge == kWMSZBottomLeft;
}
bool MovesRight(uintptr_t edge) {
    return edge == kWMSZRight || edge == kWMSZTopRight || edge == kWMSZBottomRight;
}
bool MovesTop(uintptr_t edge) {
    return edge == kWMSZTop || edge == kWMSZTopLeft || edge == kWMSZTopRight;
}
bool MovesBottom(uintptr_t edge) {
    return edge == kWMSZBottom || edge == kWMSZBottomLeft || edge == kWMSZBottomRight;
}

// The rectangle the pointer asks for, within the track sizes; the opposite edges stay.
RECT Tracked(const TTrack& t, POINT at) {
    const int32_t dx = at.x - t.from.x;
    const int32_t dy = at.y - t.from.y;
    if (!t.sizing) return Offset(t.start, dx, dy);
    const POINT low = t.limits.ptMinTrackSize;
    const POINT high = t.limits.ptMaxTrackSize;
    RECT r = t.start;
    if (MovesLeft(t.edge)) r.left = std::clamp(r.left + dx, r.right - high.x, r.right - low.x);
    if (MovesRight(t.edge)) r.right = std::clamp(r.right + dx, r.left + low.x, r.left + high.x);
    if (MovesTop(t.edge)) r.top = std::clamp(r.top + dy, r.bottom - high.y, r.bottom - low.y);
    if (MovesBottom(t.edge)) r.bottom = std::clamp(r.bottom + dy, r.top + low.y, r.top + high.y);
    return r;
}

void Place(TTrack& t, const RECT& r) {
    if (r == t.now) return;
    t.now = r;
    SetWindowPos(t.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 kSWPNoZOrder | kSWPNoActivate | (t.sizing ? 0 : kSWPNoSize));
}

// The edge that sizing from the keyboard takes up for an arrow: the first arrow chooses a side,
// an arrow across it adds the corner. Zero when the arrow keeps the edge.
uintptr_t EdgeFor(uintptr_t edge, WPARAM key) {
    const bool across = key == kVKUp || key == kVKDown;
    if (!edge) {
        switch (key) {
        case kVKLeft:
            return kWMSZLeft;
        case kVKRight:
            return kWMSZRight;
        case kVKUp:
            return kWMSZTop;
        default:
            return kWMSZBottom;
        }
    }
    if (across && (edge == kWMSZLeft || edge == kWMSZRight))
        return key == kVKUp ? edge + kWMSZTopLeft - kWMSZLeft : edge + kWMSZBottomLeft - kWMSZLeft;
    if (!across && (edge == kWMSZTop || edge == kWMSZBottom)) {
        const uintptr_t corner = edge == kWMSZTop ? kWMSZTopLeft : kWMSZBottomLeft;
        return key == kVKLeft ? corner : corner + 1;
    }
    return 0;
}

// An arrow of a move or size from the keyboard: the pointer goes a step that way (and the
// cursor with it, so that the mouse goes on from there); sizing first chooses its edge.
void Arrow(TTrack& t, WPARAM key) {
    if (t.sizing) {
        if (const uintptr_t edge = EdgeFor(t.edge, key)) {
            const bool first = !t.edge;
            // The new edge sizes on from where the window is now.
            t.edge = edge;
            t.start = t.now;
            t.from = t.pointer;
            if (first) return;
        }
    }
    const int32_t dx = key == kVKLeft ? -kKeyboardStep : key == kVKRight ? kKeyboardStep : 0;
    const int32_t dy = key == kVKUp ? -kKeyboardStep : key == kVKDown ? kKeyboardStep : 0;
    t.pointer = {t.pointer.x + dx, t.pointer.y + dy};
    SetCursorPos(t.pointer.x, t.pointer.y);
    Place(t, Tracked(t, t.pointer));
}

bool IsArrow(WPARAM key) {
    return key == kVKLeft || key == kVKRight || key == kVKUp || key == kVKDown;
}

bool IsInput(uint32_t message) {
    return IsKeyboardMessage(message) || (message >= kWMMouseFirst && message <= kWMMouseLast) ||
           (message >= kWMNCMouseMove && message <= kWMNCMouseLast);
}

// Moves or sizes the window with the pointer until the button comes up, or, begun without a
// press (no area in the command's low bits), by steps of the arrow keys and the mouse until
// Return or a click; Return keeps, Escape gives the starting place back. The place stays
// within the track sizes WM_GETMINMAXINFO answers.
void MoveSizeLoop(HWND handle, uintptr_t command, LPARAM lParam) {
    TTrack t;
    t.window = handle;
    t.sizing = (command & kSCCommandMask) == kSCSize;
    t.keyboard = !(command & kSCAreaMask);
    t.edge = t.sizing ? command & kSCAreaMask : 0;
    if (t.sizing && !t.keyboard && (t.edge < kWMSZLeft || t.edge > kWMSZBottomRight)) return;
    if (IsMaximized(handle) || IsMinimized(handle)) return;
    if (t.keyboard)
        GetCursorPos(&t.from);
    else
        t.from = {LowWord(static_cast<uintptr_t>(lParam)),
                  HighWord(static_cast<uintptr_t>(lParam))};
    t.pointer = t.from;
    HWND top;
    RECT screenRect;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) return;
        t.start = w->window;
        top = TopLevelOf(w)->handle;
        const POINT at = WindowOriginOnScreen(w);
        screenRect = Offset(w->window, at.x - w->window.left, at.y - w->window.top);
    }
    t.now = t.start;
    t.original = t.start;
    // A display back end that places windows itself takes the loop over.
    if (top == handle && HostWindowBackEnd().BeginMoveSize(handle, command, t.from)) return;
    t.limits = MinMaxOf(handle, screenRect);
    SendMessageW(handle, kWMEnterSizeMove, 0, 0);
    SetCapture(handle);
    THostModalLoop loop;
    loop.filterCode = t.sizing ? kMSGFSize : kMSGFMove;
    loop.capture = handle;
    loop.ended = [&t] { return t.done; };
    loop.take = [&t](const MSG& m) {
        switch (m.message) {
        case kWMMouseMove:
        case kWMNCMouseMove:
            t.pointer = m.pt;
            Place(t, Tracked(t, t.pointer));
            return true;
        case kWMLButtonUp:
        case kWMNCLButtonUp:
            t.pointer = m.pt;
            Place(t, Tracked(t, t.pointer));
            t.done = true;
            return true;
        case kWMLButtonDown:
        case kWMNCLButtonDown:
            // A click ends a move or size from the keyboard where it is.
            if (t.keyboard) t.done = true;
            return true;
        case kWMKeyDown:
        case kWMSysKeyDown:
            if (m.wParam == kVKEscape) {
                Place(t, t.original);
                t.done = true;
            } else if (m.wParam == kVKReturn) {
                t.done = true;
            } else if (t.keyboard && IsArrow(m.wParam)) {
                Arrow(t, m.wParam);
            }
            return true;
        default:
            return IsInput(m.message);
        }
    };
    RunHostModalLoop(loop);
    if (GetCapture() == handle) ReleaseCapture();
    SendMessageW(handle, kWMExitSizeMove, 0, 0);
}

// Whether the click's window is one that the context help of `handle` asks: the window itself,
// one of its children, or a window it owns (a palette of the frame) and their children.
bool AskedInContextHelp(HWND handle, HWND target) {
    return target && (target == handle || IsChild(handle, target) ||
                      GetAncestor(target, kGARootOwner) == handle);
}

// Waits for a click and asks the window clicked (within this one or the windows it owns) for
// help with WM_HELP; Escape or a click elsewhere ends it without. The pointer shows the help
// cursor meanwhile.
void ContextHelpLoop(HWND handle) {
    bool done = false;
    const HCURSOR help =
        LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{kIDCHelp}));
    const HCURSOR before = SetCursor(help);
    SetCapture(handle);
    THostModalLoop loop;
    loop.filterCode = kMSGFContextHelp;
    loop.capture = handle;
    loop.ended = [&done] { return done; };
    loop.take = [&done, handle, help](const MSG& m) {
        if (m.message == kWMLButtonDown || m.message == kWMNCLButtonDown) {
            done = true;
            ReleaseCapture();
            HWND target = WindowFromPoint(m.pt);
            if (AskedInContextHelp(handle, target)) {
                HELPINFO info;
                info.iCtrlId = static_cast<int32_t>(GetWindowLongPtrW(target, kGWLId));
                info.hItemHandle = target;
                info.MousePos = m.pt;
                SendMessageW(target, kWMHelp, 0, reinterpret_cast<LPARAM>(&info));
            }
            return true;
        }
        if ((m.message == kWMKeyDown || m.message == kWMSysKeyDown) && m.wParam == kVKEscape)
            done = true;
        // The pointer keeps the help cursor while it moves.
        if (m.message == kWMMouseMove || m.message == kWMNCMouseMove) SetCursor(help);
        return IsInput(m.message);
    };
    RunHostModalLoop(loop);
    if (GetCapture() == handle) ReleaseCapture();
    if (GetCursor() == help) SetCursor(before);
}

LRESULT SysCommand(HWND handle, WPARAM wParam, LPARAM lParam) {
    switch (wParam & kSCCommandMask) {
    case kSCMove:
    case kSCSize:
        MoveSizeLoop(handle, wParam, lParam);
        return 0;
    case kSCClose:
        SendMessageW(handle, kWMClose, 0, 0);
        return 0;
    case kSCMinimize:
        ShowWindow(handle, kSWMinimize);
        return 0;
    case kSCMaximize:
        ShowWindow(handle, kSWShowMaximized);
        return 0;
    case kSCRestore:
        ShowWindow(handle, kSWRestore);
        return 0;
    case kSCContextHelp:
        ContextHelpLoop(handle);
        return 0;
    case kSCMouseMenu:
    case kSCKeyMenu:
        OpenSystemMenu(handle, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

HWND ParentOfChild(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || !(w->style & kWSChild) || !w->parent || w->parent == Desktop()) return nullptr;
    return w->parent->handle;
}

bool IsButtonDownOrDoubleClick(uint32_t message) {
    return message == kWMLButtonDown || message == kWMRButtonDown || message == kWMMButtonDown ||
           message == kWMLButtonDblClk || message == kWMRButtonDblClk ||
           message == kWMMButtonDblClk;
}

// The key that opens the menu bar when it is let go with no other key between (Alt, F10); the
// keyboard is the main thread's.
WPARAM sMenuKey = 0;

POINT PointOf(LPARAM lParam) {
    return {LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam))};
}

// The SIGTERM pipe: the handler writes a byte, the main queue's watch posts the request.
int sTerminatePipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    const ssize_t written = ::write(sTerminatePipe[1], &byte, 1);
    (void)written;
}

// While the top-levels are asked to end the session (the main thread's): a quit's saving
// question may stand meanwhile, its loop dispatching a further request.
bool sAskingEndSession = false;
// Whether a quit of the program is under way (the program's answer; null: never).
bool (*sQuitUnderWay)() = nullptr;
// When the cursor refresh that waits in the main queue was posted (0: none waits): the refreshes
// asked meanwhile are that one. One that a loop took without dispatching it counts as lost
// after a while.
std::atomic<uint32_t> sCursorRefreshPostedAt{0};
constexpr uint32_t kCursorRefreshLostMs = 1000;

} // namespace

namespace HostWindow {

void NoteKeyMessage(const MSG& m) {
    // Any other key pressed while Alt (or F10) is held makes it part of a shortcut, also when a
    // hook, an accelerator or the focus window takes that key before the default procedure.
    if (m.message != kWMKeyDown && m.message != kWMSysKeyDown) return;
    if (m.wParam == sMenuKey && (m.lParam & kKeyWasDown)) return;
    if (m.wParam != kVKMenu && m.wParam != kVKF10) sMenuKey = 0;
}

// A double click inside a window whose class does not take them is a second press.
void KeepDoubleClickWhereTaken(MSG* m) {
    const bool doubleClick = m->message == kWMLButtonDblClk || m->message == kWMRButtonDblClk ||
                             m->message == kWMMButtonDblClk;
    if (doubleClick && !(GetClassLongPtrW(m->hwnd, kGCLStyle) & kCSDblClks)) m->message -= 2;
}

// A press in a child window is told to its parents, from the nearest up to the top-level
// window, each with the pointer in its own client coordinates; a child that asks for no such
// notices (WS_EX_NOPARENTNOTIFY) ends the walk.
void NotifyParentsOfPress(HWND child, uint32_t press, POINT screen) {
    for (HWND at = child; at && IsWindow(at);) {
        const bool isChild = (GetWindowLongPtrW(at, kGWLStyle) & kWSChild) != 0;
        const bool quiet = (GetWindowLongPtrW(at, kGWLExStyle) & kWSExNoParentNotify) != 0;
        HWND parent = isChild && !quiet ? GetParent(at) : nullptr;
        if (!parent) return;
        POINT local = screen;
        ScreenToClient(parent, &local);
        SendMessageW(parent, kWMParentNotify, static_cast<WPARAM>(press),
                     PackWords(local.x, local.y));
        at = parent;
    }
}

// The window of this thread under the pointer at pt that is asked for the cursor there, with
// its hit test; null when there is none (or it is disabled: its owner answers then). When it is
// `tested`, whose hit test *hit holds already (the message's own window, nearly always), that
// window is answered as it is, not looked into nor hit-tested again.
HWND WindowAskedForCursor(POINT pt, int32_t* hit, HWND tested = nullptr) {
    HWND pointed = WindowFromPoint(pt);
    if (pointed && pointed == tested) return pointed;
    if (!pointed || !IsWindowEnabled(pointed) ||
        GetWindowThreadProcessId(pointed, nullptr) != GetCurrentThreadId())
        return nullptr;
    *hit = static_cast<int32_t>(SendMessageW(pointed, kWMNCHitTest, 0, PackWords(pt.x, pt.y)));
    return pointed;
}

bool PrepareMouseMessage(MSG* m) {
    int32_t hit = kHTClient;
    // A press while Alt is held makes Alt a modifier of the click (Alt+click), not the key
    // that opens the menu bar when it is let go.
    if (IsButtonDownOrDoubleClick(m->message)) sMenuKey = 0;
    if (GetCapture()) {
        KeepDoubleClickWhereTaken(m);
        return true;
    }
    if (m->message != kWMMouseWheel) {
        hit = static_cast<int32_t>(
            SendMessageW(m->hwnd, kWMNCHitTest, 0, PackWords(m->pt.x, m->pt.y)));
        // A window's frame takes double clicks whatever its class says.
        if (hit == kHTClient) KeepDoubleClickWhereTaken(m);
    }
    const uint32_t original = m->message;
    if (original != kWMMouseWheel) {
        if (hit != kHTClient && original <= kWMMButtonDblClk) {
            m->message = original - kWMMouseMove + kWMNCMouseMove;
            m->wParam = static_cast<WPARAM>(hit);
            m->lParam = PackWords(m->pt.x, m->pt.y);
        }
    }
    bool eat = false;
    if (IsButtonDownOrDoubleClick(original)) {
        // A press in an inactive top-level window asks it; a press in a child window always
        // asks, so that a document window inside the active frame comes to the front.
        HWND top = GetAncestor(m->hwnd, kGARoot);
        const bool inactive = top && top != GetActiveWindow();
        const bool child = (GetWindowLongPtrW(m->hwnd, kGWLStyle) & kWSChild) != 0;
        if (top && (inactive || child)) {
            const LRESULT answer =
                SendMessageW(m->hwnd, kWMMouseActivate, reinterpret_cast<WPARAM>(top),
                             PackWords(hit, static_cast<int32_t>(original)));
            if (inactive && (answer == kMAActivate || answer == kMAActivateAndEat))
                Activate(top, kWAClickActive);
            eat = answer == kMAActivateAndEat || answer == kMANoActivateAndEat;
        }
    }
    if (!IsWindow(m->hwnd)) return false;
    const bool press =
        original == kWMLButtonDown || original == kWMRButtonDown || original == kWMMButtonDown;
    if (press && hit == kHTClient && !eat) {
        NotifyParentsOfPress(m->hwnd, original, m->pt);
        if (!IsWindow(m->hwnd)) return false;
    }
    // The cursor is asked of the window under the pointer. A message that the capture routed
    // and that is taken after the capture ended (the release that ends a drag) is another
    // window's: asked of that one, which answers for a point not its own, the cursor would be
    // the wrong one until the pointer moves.
    HWND asked = m->hwnd;
    int32_t askedHit = hit;
    if (original != kWMMouseWheel)
        if (HWND pointed = WindowAskedForCursor(m->pt, &askedHit, m->hwnd)) asked = pointed;
    if (IsWindow(asked))
        SendMessageW(asked, kWMSetCursor, reinterpret_cast<WPARAM>(asked),
                     PackWords(askedHit, static_cast<int32_t>(original)));
    return !eat;
}

LRESULT DefaultFrameMessage(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam,
                            bool* handled) {
    *handled = true;
    switch (message) {
    case kWMNCActivate: {
        {
            std::lock_guard<std::recursive_mutex> hold(Lock());
            if (TWindow* w = Find(handle)) w->activeFrame = wParam != 0;
        }
        PaintFrame(handle);
        return 1;
    }
    case kWMActivate:
        if (LowWord(wParam) != static_cast<int32_t>(kWAInactive) && !HighWord(wParam)) {
            HWND focus = GetFocus();
            if (focus != handle && !IsChild(handle, focus)) SetFocus(handle);
        }
        return 0;
    case kWMNCPaint:
        PaintFrame(handle);
        HostControls::PaintFrameScrollBars(handle);
        return 0;
    case kWMNCLButtonDown: {
        const auto hit = static_cast<int32_t>(wParam);
        if (hit == kHTCaption)
            return SendMessageW(handle, kWMSysCommand, kSCMove + kHTCaption, lParam);
        if (hit == kHTSysMenu)
            return SendMessageW(handle, kWMSysCommand, kSCMouseMenu + kHTSysMenu, lParam);
        // A press on the menu bar opens it, unless it is on a document window's button.
        if (hit == kHTMenu) {
            const std::vector<TMenuBarPart> parts = MenuBarPartsOf(handle);
            const TMenuBarPart* part = MenuBarPartAt(parts, PointOf(lParam));
            if (part && part->item < 0) return 0;
            return SendMessageW(handle, kWMSysCommand, kSCMouseMenu + kHTMenu, lParam);
        }
        if (hit >= kHTLeft && hit <= kHTBottomRight)
            return SendMessageW(handle, kWMSysCommand,
                                kSCSize + static_cast<uintptr_t>(hit - kHTLeft) + kWMSZLeft,
                                lParam);
        return 0;
    }
    case kWMNCLButtonUp:
        switch (static_cast<int32_t>(wParam)) {
        case kHTClose:
            return SendMessageW(handle, kWMSysCommand, kSCClose, lParam);
        case kHTMinButton:
            return SendMessageW(handle, kWMSysCommand, kSCMinimize, lParam);
        case kHTMaxButton:
            return SendMessageW(handle, kWMSysCommand,
                                IsMaximized(handle) ? kSCRestore : kSCMaximize, lParam);
        case kHTHelp:
            return SendMessageW(handle, kWMSysCommand, kSCContextHelp, lParam);
        case kHTMenu:
            PressMenuBarButton(handle, PointOf(lParam));
            return 0;
        default:
            return 0;
        }
    case kWMNCLButtonDblClk:
        // A double click on the system menu box closes the window.
        if (static_cast<int32_t>(wParam) == kHTSysMenu)
            return SendMessageW(handle, kWMSysCommand, kSCClose, lParam);
        return 0;
    case kWMSysChar:
        // Alt+Space opens the system menu of the focus's top-level window, Alt and a letter the
        // menu of its bar that the letter marks.
        if (HWND top = GetAncestor(handle, kGARoot))
            return SendMessageW(top, kWMSysCommand, kSCKeyMenu, static_cast<LPARAM>(wParam));
        return 0;
    case kWMKeyDown:
    case kWMSysKeyDown:
        // Alt pressed and let go alone, or F10 (without Shift), selects the bar's first menu.
        // The key held (repeating) stays alone.
        if ((lParam & kKeyWasDown) && wParam == sMenuKey) return 0;
        sMenuKey = 0;
        // Alt pressed while Control is held belongs to a Control+Alt shortcut.
        if (!(lParam & kKeyWasDown) &&
            ((wParam == kVKMenu && !(HostKeyState(kVKControl) & kKeyStateDown)) ||
             (wParam == kVKF10 && !(HostKeyState(kVKShift) & kKeyStateDown))))
            sMenuKey = wParam;
        return 0;
    case kWMKeyUp:
    case kWMSysKeyUp:
        if (wParam == sMenuKey && sMenuKey) {
            sMenuKey = 0;
            if (HWND top = GetAncestor(handle, kGARoot))
                return SendMessageW(top, kWMSysCommand, kSCKeyMenu, 0);
        }
        return 0;
    case kWMNCDestroy:
        ForgetSystemMenu(handle);
        ForgetMenuBar(handle);
        HostControls::ForgetFrameScrollBars(handle);
        *handled = false;
        return 0;
    case kWMSysCommand:
        return SysCommand(handle, wParam, lParam);
    case kWMHelp:
        if (HWND parent = ParentOfChild(handle))
            return SendMessageW(parent, kWMHelp, wParam, lParam);
        return 0;
    case kWMQueryEndSession:
        return 1;
    case kWMSetIcon:
    case kWMGetIcon: {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || wParam > kIconSmall2) return 0;
        if (message == kWMGetIcon) {
            if (wParam == kIconSmall2)
                return reinterpret_cast<LRESULT>(w->icons[0] ? w->icons[0] : w->icons[1]);
            return reinterpret_cast<LRESULT>(w->icons[wParam]);
        }
        if (wParam == kIconSmall2) return 0;
        const HICON previous = w->icons[wParam];
        w->icons[wParam] = reinterpret_cast<HICON>(lParam);
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        *handled = false;
        return 0;
    }
}

void RepaintFrame(HWND handle) {
    PaintFrame(handle);
}

HICON CaptionIcon(HWND handle) {
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    return w && w != Desktop() ? WindowIconOf(w) : nullptr;
}

void RepaintMenuBar(HWND handle) {
    RECT bar;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop() || !IsVisibleOnScreen(w)) return;
        bar = MenuBarRectOf(WindowFrameLayout(w->style, w->exStyle, w->id),
                            w->window.right - w->window.left);
    }
    if (IsEmpty(bar)) return;
    HDC context = GetWindowDC(handle);
    if (!context) return;
    PaintMenuBar(handle, context, bar);
    ReleaseDC(handle, context);
}

LRESULT CursorRefreshRequested() {
    // A refresh asked from now on is posted again: it may follow a change this one misses.
    sCursorRefreshPostedAt = 0;
    // A gesture that holds the mouse sets its own cursor.
    if (GetCapture()) return 0;
    POINT pt{};
    GetCursorPos(&pt);
    int32_t hit = 0;
    if (HWND pointed = WindowAskedForCursor(pt, &hit))
        SendMessageW(pointed, kWMSetCursor, reinterpret_cast<WPARAM>(pointed),
                     PackWords(hit, static_cast<int32_t>(kWMMouseMove)));
    return 0;
}

bool AskingEndSession() {
    return sAskingEndSession || (sQuitUnderWay && sQuitUnderWay());
}

LRESULT EndSessionRequested(int descriptor) {
    char bytes[64];
    bool read = false;
    while (::read(descriptor, bytes, sizeof bytes) > 0)
        read = true;
    // The pipe's request is one however often it is posted: a modal loop that ended for it
    // posts it again, and the pipe's watch reports it too until it is read. A request whose
    // bytes the one before read is that one.
    if (descriptor >= 0 && !read) return 0;
    // A request while the one before is still being asked is left to it: asked again, the
    // top-levels would agree for the quit under way, and the quit posted here would end the
    // program under that quit's saving question, the changes unsaved.
    if (sAskingEndSession) return 0;
    struct TAsking {
        TAsking() { sAskingEndSession = true; }
        ~TAsking() { sAskingEndSession = false; }
    } asking;
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        for (TWindow* w : Desktop()->children)
            tops.push_back(w->handle);
    }
    std::vector<HWND> asked;
    bool agreed = true;
    for (HWND top : tops) {
        if (!IsWindow(top)) continue;
        asked.push_back(top);
        if (!SendMessageW(top, kWMQueryEndSession, 0, 0)) {
            agreed = false;
            break;
        }
    }
    for (HWND top : asked)
        if (IsWindow(top)) SendMessageW(top, kWMEndSession, agreed ? 1 : 0, 0);
    if (agreed) PostQuitMessage(0);
    return agreed;
}

} // namespace HostWindow

HWND SetActiveWindow(HWND window) {
    return Activate(window, kWAActive);
}

BOOL SetForegroundWindow(HWND window) {
    HWND top;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(window);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        top = TopLevelOf(w)->handle;
    }
    if (IsIconic(top)) ShowWindow(top, kSWRestore);
    const bool wasActive = GetActiveWindow() == top;
    Activate(top, kWAActive);
    // Activation of the active window changes nothing here, but the display still raises it.
    if (wasActive) HostWindowBackEnd().TopLevelActivated(top);
    return 1;
}

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement) {
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    const bool zoomed = w->style & (kWSMaximize | kWSMinimize);
    placement->flags = 0;
    placement->showCmd = (w->style & kWSMinimize)   ? kSWShowMinimized
                         : (w->style & kWSMaximize) ? kSWShowMaximized
                                                    : kSWShowNormal;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition =
        (w->style & kWSMaximize) ? POINT{w->window.left, w->window.top} : POINT{-1, -1};
    placement->rcNormalPosition = zoomed ? w->normal : w->window;
    return 1;
}

BOOL SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement) {
    if (!placement || placement->length != sizeof(WINDOWPLACEMENT) ||
        placement->showCmd > static_cast<uint32_t>(kSWShowDefault)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    const RECT& normal = placement->rcNormalPosition;
    bool zoomed;
    {
        std::lock_guard<std::recursive_mutex> hold(Lock());
        TWindow* w = Find(handle);
        if (!w || w == Desktop()) {
            SetLastError(kErrorInvalidWindowHandle);
            return 0;
        }
        zoomed = w->style & (kWSMaximize | kWSMinimize);
        if (zoomed) w->normal = normal;
    }
    if (!zoomed)
        SetWindowPos(handle, nullptr, normal.left, normal.top, normal.right - normal.left,
                     normal.bottom - normal.top, kSWPNoZOrder | kSWPNoActivate);
    ShowWindow(handle, static_cast<int32_t>(placement->showCmd));
    return 1;
}

BOOL GetWindowInfo(HWND handle, WINDOWINFO* info) {
    if (!info) return 0;
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) {
        SetLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    const POINT at = WindowOriginOnScreen(w);
    const POINT client = ClientOriginOnScreen(w);
    info->rcWindow = Offset(w->window, at.x - w->window.left, at.y - w->window.top);
    info->rcClient = Offset(w->client, client.x - w->client.left, client.y - w->client.top);
    info->dwStyle = w->style;
    info->dwExStyle = w->exStyle;
    info->dwWindowStatus = w->activeFrame ? kWSActiveCaption : 0;
    const TFrameLayout layout = FrameLayoutOf(w->style, w->exStyle);
    info->cxWindowBorders = static_cast<uint32_t>(layout.edge);
    info->cyWindowBorders = static_cast<uint32_t>(layout.edge);
    info->atomWindowType = w->windowClass ? w->windowClass->atom : 0;
    return 1;
}

HDC GetDCEx(HWND handle, HRGN clip, uint32_t flags) {
    if (!(flags & kDCXWindow)) return GetDC(handle);
    std::lock_guard<std::recursive_mutex> hold(Lock());
    TWindow* w = Find(handle);
    if (!w || w == Desktop()) return GetDC(nullptr);
    HDC context = NewFrameContext(w);
    if (context && clip) {
        HostGraphics::TRegion part = *clip;
        part.Translate(context->originX, context->originY);
        context->clip.Combine(part, HostGraphics::TCombineMode::kIntersect);
    }
    return context;
}

HDC GetWindowDC(HWND handle) {
    return GetDCEx(handle, nullptr, kDCXWindow);
}

void PostCursorRefresh() {
    const uint32_t now = HostTickCount() | 1;
    uint32_t posted = sCursorRefreshPostedAt.load();
    if (posted != 0 && now - posted < kCursorRefreshLostMs) return;
    if (!sCursorRefreshPostedAt.compare_exchange_strong(posted, now)) return;
    if (!HostMainQueue().Post(0, kCursorRefreshRequest, 0, 0)) sCursorRefreshPostedAt = 0;
}

void InstallHostEndSessionOnTerminate(bool (*quitUnderWay)()) {
    sQuitUnderWay = quitUnderWay;
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(sTerminatePipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        HostMainQueue().Watch(sTerminatePipe[0], 0, kEndSessionRequest, 0);
    });
    if (sTerminatePipe[1] < 0) return;
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

BOOL IsIconic(HWND window) {
    return (static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle)) & kWSMinimize) != 0;
}

BOOL IsZoomed(HWND window) {
    return (static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle)) & kWSMaximize) != 0;
}
