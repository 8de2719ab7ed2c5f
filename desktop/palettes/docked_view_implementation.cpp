/*
 * Gives a docked palette's child window its non-client frame and turns mouse actions on that frame
 * into moves, float requests or the bar's menu. Until SetPalette has run, ConvertFrame changes
 * nothing and WindowProc hands its messages to the base class. After that, ClientOf supplies the
 * geometry for both sizing and hit-testing, and a press on the frame runs DragDocked, which
 * returns when the drag is over. Requests that take the view out of its bar are posted to the
 * bar's window with the palette's tag, so they are handled after the current message.
 */
#include "desktop/palettes/docked_view_implementation.h"

#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/services/input_state.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "ui/application_frame/docking_view.h"
#include "ui/views/view.h"

#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CDockedViewImplementation::sClass(kCDockedViewImplementationClassTag,
                                         kCWinWindowBehaviorClassTag, 0,
                                         &CDockedViewImplementation::RegisterClass);

namespace {

inline constexpr char16_t kDockedViewClass[] = u"DockedView";
// A child window.
constexpr uint32_t kDockedViewStyle = 0x40000000;
// A case added to the switch in WindowProc needs its message in this list too, unless the base
// class already registers it.
constexpr uint32_t kDockedMessages[] = {kWMNCCalcSize,    kWMNCPaint,         kWMNCHitTest,
                                        kWMNCLButtonDown, kWMNCLButtonDblClk, kWMNCRButtonUp};
// The grip bars: from 3 to 6 and from 7 to 10 pixels across the strip, 3 pixels short of its
// ends.
constexpr int32_t kGripInset = 3;
constexpr int32_t kGripFirst = 3;
constexpr int32_t kGripSecond = 7;
constexpr int32_t kGripThickness = 3;

ATOM DockedViewClass() {
    static ATOM atom = 0;
    return RegisterFrameworkWindowClass(kDockedViewClass, &atom, kColorBtnFace);
}

} // namespace

CDockedViewImplementation::CDockedViewImplementation(CView* view, IVLUnknown* outer)
    : CWinWindowBehavior(view, 0, outer) {
    if (view) AddTo(view);
    SetCanContainWinChilds();
}

CDockedViewImplementation::~CDockedViewImplementation() {
    if (palette) palette->Release();
}

void CDockedViewImplementation::SetPalette(CWinPaletteObject* p, bool onLeft) {
    // The new reference is taken before the old one is released, so setting the same palette again
    // cannot drop its last reference in between.
    if (p) p->AddRef();
    if (palette) palette->Release();
    palette = p;
    gripperOnLeft = onLeft;
    // Set even for a null palette and not cleared again in this class, so the framed paths check
    // the palette before using it.
    framed = true;
}

// Must add and remove the same thicknesses as ClientOf. With a 10-pixel gripper on the left, a
// view at 100, 100, 300, 200 (left, top, right, bottom) grows to 89, 99, 301, 201, and ClientOf
// takes that back to the first rectangle.
bool CDockedViewImplementation::ConvertFrame(TRect* rect, bool toOuter) {
    if (!framed || !rect) return true;
    const Fixed edge = IntToFixed(kDockedEdge);
    const Fixed grip = IntToFixed(gripperSize);
    // A plain 1 or -1, not passed through IntToFixed: it only turns the direction of the offsets.
    const Fixed sign = toOuter ? 1 : -1;
    rect->left -= sign * (edge + (gripperOnLeft ? grip : 0));
    rect->top -= sign * (edge + (gripperOnLeft ? 0 : grip));
    rect->right += sign * edge;
    rect->bottom += sign * edge;
    return true;
}

RECT CDockedViewImplementation::ClientOf(const RECT& r) const {
    RECT inner{r.left + kDockedEdge, r.top + kDockedEdge, r.right - kDockedEdge,
               r.bottom - kDockedEdge};
    if (gripperOnLeft)
        inner.left += gripperSize;
    else
        inner.top += gripperSize;
    return inner;
}

// Right and bottom are exclusive. The edge on the gripper's side counts as gripper: for a window
// 0, 0, 200, 100 with a 10-pixel gripper on the left the client is 11, 1, 199, 99, so x = 0 and x
// = 5 both answer kHTCaption, while x = 199 answers kHTNowhere.
int32_t CDockedViewImplementation::HitTest(const RECT& r, POINT p) const {
    if (p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom) return kHTNowhere;
    const RECT inner = ClientOf(r);
    if (p.x >= inner.left && p.y >= inner.top && p.x < inner.right && p.y < inner.bottom)
        return kHTClient;
    if (gripperOnLeft ? p.x < inner.left : p.y < inner.top) return kHTCaption;
    return kHTNowhere;
}

void CDockedViewImplementation::CreateWinWindow(CView* parentWinView) {
    // A second call while the window exists does nothing.
    if (!parentWinView || WinWindow()) return;
    const ATOM atom = DockedViewClass();
    if (!atom) return;
    // For a child window the menu argument is its identifier, here -1.
    MakeWinWindowW(MakeIntAtom(atom), kDockedViewStyle, 0, nullptr, parentWinView,
                   reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), 0, &DefWindowProcW);
}

void CDockedViewImplementation::InstallMessages(IWindowProcRegistration* registration) {
    CWinWindowBehavior::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kDockedMessages,
                              static_cast<int32_t>(std::size(kDockedMessages)));
}

int32_t CDockedViewImplementation::WindowProc(HWND window, uint32_t message, WPARAM wParam,
                                              LPARAM lParam, LRESULT* result,
                                              TWindowProcContext* context) {
    if (!framed)
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    switch (message) {
    case kWMNCCalcSize:
        // lParam points to a RECT or, when wParam is nonzero, to a structure that begins with the
        // proposed window rectangle, so one cast serves both forms.
        if (auto* rect = reinterpret_cast<RECT*>(lParam)) *rect = ClientOf(*rect);
        *result = 0;
        return kWindowProcHandled;
    case kWMNCHitTest: {
        RECT r;
        GetWindowRect(window, &r);
        *result = HitTest(r, UnpackScreenPoint(lParam));
        return kWindowProcHandled;
    }
    case kWMNCPaint:
        PaintFrame(window);
        *result = 0;
        return kWindowProcHandled;
    case kWMNCLButtonDown:
        DragDocked(UnpackScreenPoint(lParam));
        *result = 0;
        return kWindowProcHandled;
    case kWMNCLButtonDblClk:
        // Double-clicks off the gripper, or without a palette, are swallowed: the result is 0 and
        // nothing is posted.
        if (wParam == static_cast<WPARAM>(kHTCaption) && palette) {
            // Floated from the bar's window: this window goes with it.
            if (HWND barWindow = BarWindow())
                PostMessageW(barWindow, kWMPaletteFloatAgain, palette->Tag(),
                             PackScreenPoint(UnpackScreenPoint(lParam)));
        }
        *result = 0;
        return kWindowProcHandled;
    case kWMNCRButtonUp:
        // The gripper (or caption) is the bar's: its context menu opens there.
        if (wParam == static_cast<WPARAM>(kHTCaption)) {
            ShowBarMenu(window, UnpackScreenPoint(lParam));
            *result = 0;
            return kWindowProcHandled;
        }
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    default:
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    }
}

// The class check guards the cast. A view outside a docking bar yields null, and the callers then
// post nothing.
HWND CDockedViewImplementation::BarWindow() const {
    CView* bar = View() ? View()->SuperView() : nullptr;
    return CObject::IsA(bar, kCDockingViewClassTag)
               ? CDockingViewImplementation::WindowOfBar(static_cast<CDockingView*>(bar))
               : nullptr;
}

void CDockedViewImplementation::ChildClicked(uint32_t) {}

void CDockedViewImplementation::PaintFrame(HWND window) {
    // A window DC has its origin at the window's top left corner, not the client's, so the frame
    // is drawn from 0, 0 with the window's width and height.
    HDC dc = GetDCEx(window, nullptr, kDCXWindow | kDCXCache | kDCXClipSiblings);
    if (!dc) return;
    RECT r;
    GetWindowRect(window, &r);
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    RECT all{0, 0, w, h};
    DrawEdge(dc, &all, kBdrRaisedInner, kBFRect);
    RECT strip{kDockedEdge, kDockedEdge, w - kDockedEdge, h - kDockedEdge};
    if (gripperOnLeft)
        strip.right = strip.left + gripperSize;
    else
        strip.bottom = strip.top + gripperSize;
    HostFillSystemColor(dc, strip, static_cast<int32_t>(kColorBtnFace));
    // Drawn after the fill, which would cover them. Their places do not follow gripperSize: a
    // thicker strip shows plain face colour beyond pixel 10. In a window 100 pixels high with the
    // gripper on the left, the first bar is 3, 3, 6, 97.
    for (int32_t from : {kGripFirst, kGripSecond}) {
        RECT bar = gripperOnLeft ? RECT{from, kGripInset, from + kGripThickness, h - kGripInset}
                                 : RECT{kGripInset, from, w - kGripInset, from + kGripThickness};
        DrawEdge(dc, &bar, kBdrRaisedInner, kBFRect);
    }
    ReleaseDC(window, dc);
}

void CDockedViewImplementation::DragDocked(POINT cursor) {
    CView* view = View();
    CView* super = view ? view->SuperView() : nullptr;
    if (!palette || !CObject::IsA(super, kCDockingViewClassTag)) return;
    auto* bar = static_cast<CDockingView*>(super);
    HWND barWindow = CDockingViewImplementation::WindowOfBar(bar);
    HWND window = WinWindow();
    if (!barWindow || !window) return;
    // The bar works in its own client coordinates, in Fixed. The point comes by value, so the
    // caller's screen point stays as it was for posting.
    auto local = [barWindow](POINT screen) {
        ScreenToClient(barWindow, &screen);
        return TPoint{IntToFixed(screen.x), IntToFixed(screen.y)};
    };
    // Once BeginMove accepts, the drag has to end in FinishDrag or in a posted tear-off request.
    if (!bar->BeginMove(view, local(cursor))) return;
    const uint32_t tag = palette->Tag();
    bool tornOff = false;
    // Out of the bar (or Control held): the palette floats on under the pointer.
    auto follow = [&](POINT at, bool released) {
        if (bar->MoveTo(local(at), IsControlKeyDown())) {
            LayoutFrameBars();
            return true;
        }
        // Let go outside the bar, the view keeps its place (a tear-off needs the button held).
        if (released) return false;
        // Set along with the post: it keeps a later Control key from posting a second request, and
        // makes the key handler below end the loop.
        tornOff = true;
        PostMessageW(barWindow, kWMPaletteTearOff, tag, PackScreenPoint(at));
        return false;
    };
    const bool cancelled = !TrackPointer(window, follow, [&](WPARAM key, bool) {
        if (key == kVKEscape) return true;
        // Control can change while the pointer rests, so the move is worked out again at the
        // present cursor position. Pressing and releasing the key both come here. The answer of
        // follow is dropped because tornOff, returned below, already tells whether to stop.
        if (key == kVKControl && !tornOff) {
            POINT at;
            GetCursorPos(&at);
            follow(at, false);
        }
        return tornOff;
    });
    if (tornOff) return; // the bar lets the view go when it takes the request
    bar->FinishDrag(cancelled ? kDockFinishRestore : kDockFinishStore);
    LayoutFrameBars();
}
