/*
 * Gives a docking bar its native child window and answers the messages that reach it. WindowProc
 * is the hub: a left press goes to ResizeRow, a right release to ShowBarMenu, a posted palette
 * request to the one installed handler, and a parent notification down to the docked window under
 * the pointer. The request handler and the deactivator are shared function pointers, replaced
 * through their setters. Dragging runs synchronously inside TrackPointer, so ResizeRow returns
 * only when the drag is over. Exceptions from switching a palette or from the request handler are
 * caught and reported here.
 */
#include "desktop/mdi/docking_view_implementation.h"

#include "core/kernel/exception.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_handler.h"
#include "desktop/services/input_state.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/menus/menus.h"
#include "host/window/modal_loop.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/application_frame/docking_view.h"
#include "ui/palettes/palette_content.h"

#include <algorithm>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CDockingViewImplementation::sClass(kCDockingViewImplementationClassTag,
                                          kCWinWindowBehaviorClassTag, 0,
                                          &CDockingViewImplementation::RegisterClass);

namespace {

inline constexpr char16_t kDockingViewClass[] = u"DockingView";
// Child, clip siblings, clip children.
constexpr uint32_t kDockingViewStyle = 0x46000000;
constexpr uint32_t kColorBtnFaceIndex = 15;
// These are the same messages that have a case of their own in WindowProc; keep the two in step.
constexpr uint32_t kBarMessages[] = {kWMLButtonDown,    kWMRButtonUp,         kWMPaletteDockAt,
                                     kWMPaletteTearOff, kWMPaletteFloatAgain, kWMPaletteDockAgain,
                                     kWMPaletteClose,   kWMParentNotify};
// The bars' context menu lists at most this many palettes.
constexpr size_t kMostBarMenuItems = 0x100;

// One handler serves all bars; the bar concerned is passed to it as an argument.
TPaletteRequestHandler sRequestHandler = nullptr;

ATOM DockingViewClass() {
    // Static, so that the slot handed over by address keeps its value between calls.
    static ATOM atom = 0;
    return RegisterFrameworkWindowClass(kDockingViewClass, &atom, kColorBtnFaceIndex);
}

int32_t SignedWord(uintptr_t value) {
    // The cast through 16 bits restores the sign: 0xFFF6 becomes -10, not 65526, as happens left
    // of or above the origin.
    return static_cast<int16_t>(value & 0xFFFF);
}

// Uses up the caller's reference: do not touch or release `e` afterwards. With no application or
// dispatcher the exception is dropped unseen.
void Report(CException* e) {
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(e, nullptr);
    else
        e->Release();
}

} // namespace

HMENU MakeBarMenu(std::vector<uint32_t>* tags) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    // Ids start at 1 because TrackPopupMenu answers 0 when nothing is picked.
    std::vector<uint32_t> listed = AppendPaletteItems(menu, 1, kMostBarMenuItems, true);
    if (listed.empty()) {
        DestroyMenu(menu);
        return nullptr;
    }
    // Written only on success, so `tags` keeps its old content when null is returned. The caller
    // owns the returned menu and must destroy it.
    if (tags) *tags = std::move(listed);
    return menu;
}

void ChooseBarMenuItem(const std::vector<uint32_t>& tags, uint32_t id) {
    // With three tags, ids 1 to 3 select indexes 0 to 2; 0 (menu dismissed) and 4 do nothing.
    if (id < 1 || id > tags.size()) return;
    try {
        SwitchPaletteOfTag(tags[id - 1]);
    } catch (CException* e) {
        Report(e); // a palette that cannot be made stays closed, and says why
    }
}

void ShowBarMenu(HWND window, POINT screen) {
    std::vector<uint32_t> tags;
    HMENU menu = MakeBarMenu(&tags);
    if (!menu) return;
    // The return-command flag makes the call answer the chosen id directly, so no command message
    // has to be handled.
    const BOOL picked = TrackPopupMenu(menu, kTPMReturnCmd | kTPMRightButton, screen.x, screen.y, 0,
                                       window, nullptr);
    DestroyMenu(menu);
    ChooseBarMenuItem(tags, static_cast<uint32_t>(picked));
}

// Each coordinate keeps its low 16 bits: (-10, 300) packs to 0x012CFFF6. Values outside -32768 to
// 32767 do not survive the round trip.
LPARAM PackScreenPoint(POINT point) {
    return static_cast<LPARAM>((static_cast<uint32_t>(point.x) & 0xFFFF) |
                               ((static_cast<uint32_t>(point.y) & 0xFFFF) << 16));
}

POINT UnpackScreenPoint(LPARAM packed) {
    const auto bits = static_cast<uintptr_t>(packed);
    return POINT{SignedWord(bits), SignedWord(bits >> 16)};
}

// Null uninstalls the handler; WindowProc then still answers palette requests as handled but does
// nothing with them.
TPaletteRequestHandler SetPaletteRequestHandler(TPaletteRequestHandler handler) {
    TPaletteRequestHandler before = sRequestHandler;
    sRequestHandler = handler;
    return before;
}

namespace {
TDockedPaletteDeactivator sDeactivator = nullptr;
} // namespace

TDockedPaletteDeactivator SetDockedPaletteDeactivator(TDockedPaletteDeactivator deactivator) {
    TDockedPaletteDeactivator before = sDeactivator;
    sDeactivator = deactivator;
    return before;
}

void DeactivateDockedPalette() {
    if (sDeactivator) sDeactivator();
}

void LayoutFrameBars() {
    if (CMDIFrame* frame = DesktopMDIFrame()) frame->LayoutToWindow();
}

// Runs a nested modal loop on the caller's stack, so the callbacks may refer to the caller's
// locals.
bool TrackPointer(HWND window, const std::function<bool(POINT, bool)>& moved,
                  const std::function<bool(WPARAM, bool)>& key) {
    bool done = false;
    bool cancelled = false;
    SetCapture(window);
    THostModalLoop loop;
    loop.capture = window;
    loop.ended = [&done] { return done; };
    loop.take = [&](const MSG& m) {
        switch (m.message) {
        case kWMMouseMove:
        case kWMNCMouseMove:
            // Ending by a false answer is not a cancellation: TrackPointer still returns true.
            done = !moved(m.pt, false);
            return true;
        case kWMLButtonUp:
        case kWMNCLButtonUp:
            // The release position is delivered too, and the answer is ignored because tracking
            // ends anyway.
            moved(m.pt, true);
            done = true;
            return true;
        case kWMKeyDown:
        case kWMKeyUp:
            if (key(m.wParam, m.message == kWMKeyDown)) {
                cancelled = true;
                done = true;
            }
            return true;
        default:
            return false;
        }
    };
    if (!RunHostModalLoop(loop)) cancelled = true;
    // Another window may have taken the capture meanwhile; releasing it then would end that
    // window's capture.
    if (GetCapture() == window) ReleaseCapture();
    return !cancelled;
}

CDockingViewImplementation::CDockingViewImplementation(const CObject* owner, CView* view,
                                                       IVLUnknown* outer, int32_t s)
    : CWinWindowBehavior(owner, 0, outer), side(s),
      vertical(s == kDockSideLeft || s == kDockSideRight) {
    if (view) AddTo(view);
    SetCanContainWinChilds();
}

// Null when the view is not a docking bar. WindowProc passes this on unchecked, so the request
// handler can receive a null bar.
CDockingView* CDockingViewImplementation::Bar() const {
    CView* view = View();
    return CObject::IsA(view, kCDockingViewClassTag) ? static_cast<CDockingView*>(view) : nullptr;
}

HWND CDockingViewImplementation::WindowOfBar(CDockingView* bar) {
    auto* behavior = bar ? static_cast<CDockingViewImplementation*>(
                               bar->FindBehavior(kCDockingViewImplementationClassTag))
                         : nullptr;
    return behavior ? behavior->WinWindow() : nullptr;
}

void CDockingViewImplementation::CreateWinWindow(CView* parentWinView) {
    // A bar gets at most one window; a repeated call changes nothing.
    if (!parentWinView || WinWindow()) return;
    const ATOM atom = DockingViewClass();
    if (!atom) return;
    // For a child window the menu argument carries the child id, here the side plus one.
    MakeWinWindowW(MakeIntAtom(atom), kDockingViewStyle, 0, nullptr, parentWinView,
                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(side + 1)), 0, &DefWindowProcW);
}

void CDockingViewImplementation::InstallMessages(IWindowProcRegistration* registration) {
    CWinWindowBehavior::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kBarMessages,
                              static_cast<int32_t>(std::size(kBarMessages)));
}

int32_t CDockingViewImplementation::WindowProc(HWND window, uint32_t message, WPARAM wParam,
                                               LPARAM lParam, LRESULT* result,
                                               TWindowProcContext* context) {
    switch (message) {
    case kWMLButtonDown:
        ResizeRow(window, POINT{SignedWord(static_cast<uintptr_t>(lParam)),
                                SignedWord(static_cast<uintptr_t>(lParam) >> 16)});
        *result = 0;
        return kWindowProcHandled;
    case kWMRButtonUp: {
        POINT at{SignedWord(static_cast<uintptr_t>(lParam)),
                 SignedWord(static_cast<uintptr_t>(lParam) >> 16)};
        // The message gives client coordinates, while the menu is placed in screen coordinates.
        ClientToScreen(window, &at);
        ShowBarMenu(window, at);
        *result = 0;
        return kWindowProcHandled;
    }
    case kWMPaletteDockAt:
    case kWMPaletteTearOff:
    case kWMPaletteFloatAgain:
    case kWMPaletteDockAgain:
    case kWMPaletteClose:
        if (sRequestHandler) {
            try {
                sRequestHandler(Bar(), message, static_cast<uint32_t>(wParam),
                                UnpackScreenPoint(lParam));
            } catch (CException* e) {
                Report(e);
            }
        }
        *result = 0;
        return kWindowProcHandled;
    case kWMParentNotify: {
        // A button down in a docked palette's window (or a window of its own inside it) tells
        // that palette, which may become the active one.
        const auto event = static_cast<uint32_t>(wParam & 0xFFFF);
        // The low word also reports children being created or destroyed; those go straight to the
        // base class.
        if (event == kWMLButtonDown || event == kWMRButtonDown || event == kWMMButtonDown) {
            const POINT at{SignedWord(static_cast<uintptr_t>(lParam)),
                           SignedWord(static_cast<uintptr_t>(lParam) >> 16)};
            // Finds direct children only, and answers the bar itself where no child lies, hence
            // the comparison with `window` below.
            HWND docked = ChildWindowFromPointEx(window, at, kCWPSkipInvisible);
            if (docked && docked != window)
                SendMessageW(docked, kWMDockedChildClicked, static_cast<WPARAM>(event), 0);
        }
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    }
    default:
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    }
}

void CDockingViewImplementation::ResizeRow(HWND window, POINT point) {
    CDockingView* bar = Bar();
    if (!bar) return;
    const TPoint local{IntToFixed(point.x), IntToFixed(point.y)};
    const int32_t row = bar->SplitterRowAt(local);
    if (row < 0) return;
    // Read once, before the drag: every move is measured from this thickness and the start point,
    // so rounding or clamping never accumulates.
    const int32_t thickness = bar->Rows()[static_cast<size_t>(row)].thickness;
    POINT start = point;
    // TrackPointer reports screen positions, so the start must be one too.
    ClientToScreen(window, &start);
    // Away from the bar's outer edge is positive.
    auto across = [&](POINT at) {
        // The right and bottom bars grow against the axis: on the right, a drag from x 800 to 780
        // gives 20.
        switch (side) {
        case kDockSideLeft:
            return at.x - start.x;
        case kDockSideTop:
            return at.y - start.y;
        case kDockSideRight:
            return start.x - at.x;
        default:
            return start.y - at.y;
        }
    };
    const bool cancelled = !TrackPointer(
        window,
        [&](POINT at, bool) {
            // The splitter gap is taken off to get the row's own size: thickness 120 and a drag of
            // 30 ask for 150 less the gap. The clamp keeps at least one pixel and makes the
            // narrowing to 16 bits lossless.
            const int32_t wanted = thickness + across(at) - kDockSplitterGap;
            bar->SetRowUserSize(row,
                                static_cast<int16_t>(std::clamp<int32_t>(wanted, 1, INT16_MAX)));
            LayoutFrameBars();
            return true;
        },
        [](WPARAM key, bool down) { return down && key == kVKEscape; });
    // Lost capture counts as cancelled just as Escape does. The layout must follow, since ending
    // the resize can change the row's size again.
    bar->EndRowResize(row, cancelled);
    LayoutFrameBars();
}
