/*
 * Gives palettes their Windows window and answers its messages so that working in one leaves the
 * frame active. Creation picks the styles by the palette's kind and makes the window as one owned
 * by the desktop's application window. From then on WindowProc deals with activation, clicks and
 * keyboard requests, and hands what it does not finish to CWinPopupWindow. The focus saved in
 * inactiveFocus when the application goes to the background is given back once when it returns.
 */
#include "desktop/windows/floating_window.h"

#include "core/kernel/application_hooks.h"
#include "host/messages/message_numbers.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/threads/loom.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcCallDefault;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinFloatingWindow::sClass(kCWinFloatingWindowClassTag, kCWinPopupWindowClassTag, 0,
                                  &CWinFloatingWindow::RegisterClass);

namespace {

constexpr int8_t kFloatSizeablePaletteKind = 111;
constexpr int8_t kFloatThinPaletteKind = 110;
constexpr uint32_t kFloatSizeablePaletteStyle = kWSPopup | kWSCaption | kWSSysMenu | kWSThickFrame;
constexpr uint32_t kFloatThinPaletteStyle = kWSPopup | kWSBorder;
constexpr uint32_t kFloatWSExWindowEdge = 0x0100;
constexpr uint32_t kFloatPaletteExStyle = kWSExToolWindow | kFloatWSExWindowEdge;
constexpr uint16_t kFloatWindowFlagNoSysMenu = 0x40;

// One atom for all palettes, since a window class is registered for the process and not for each
// window.
ATOM gFloatFloaterClassAtom = 0;

// The maker's arguments arrive as integers and are turned back into the pointers the constructor
// takes.
CObject* FloatMakeFloatingWindow(uintptr_t window, uintptr_t outer) {
    return new CWinFloatingWindow(reinterpret_cast<const CObject*>(window),
                                  reinterpret_cast<IVLUnknown*>(outer));
}

} // namespace

void CWinFloatingWindow::RegisterClass() {
    EnterWindowImplMaker(kWindowImplFloating, &FloatMakeFloatingWindow);
}

CWinFloatingWindow::CWinFloatingWindow(const CObject* window, IVLUnknown* outer)
    : CWinPopupWindow(window, outer) {}

// The guard's destructor releases the pending title on every way out, including the early return
// when a window already exists and an exception from the calls below.
void CWinFloatingWindow::CreateWinWindow(CView*) {
    struct TTitleRelease {
        CWinFloatingWindow* self;
        ~TTitleRelease() { self->ReleasePendingTitle(); }
    } release{this};
    if (WinWindow()) return;
    TPopupStyles styles;
    // Any kind other than the sizeable one gets the thin style, so a new kind would come out
    // without caption or sizing frame.
    if (Kind() == kFloatSizeablePaletteKind) {
        styles.style = kFloatSizeablePaletteStyle;
        sizeable = sizeableAlt = 1;
    } else {
        styles.style = kFloatThinPaletteStyle;
    }
    // Changes only the sizeable style, as the thin one has no system menu bit to clear.
    if (windowFlags & kFloatWindowFlagNoSysMenu) styles.style &= ~kWSSysMenu;
    styles.exStyle = kFloatPaletteExStyle;
    auto* desktop =
        gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    // Windows keeps an owned window above its owner, which holds the palette over the application
    // window. Without a desktop the palette is made with no owner.
    HWND owner = desktop ? desktop->AppWindow() : nullptr;
    RegisterPopupClass(kFloatingWindowClassName, &gFloatFloaterClassAtom);
    if (MakeClassWindow(kFloatingWindowClassName, styles, owner)) TakeMadeWindow();
}

// The request is posted, so the named field may be gone when it arrives; IsWindow and IsChild
// check it at that moment. IsChild accepts a descendant at any depth.
HWND PaletteKeyboardWindow(HWND palette, WPARAM named) {
    HWND field = reinterpret_cast<HWND>(named);
    return field && IsWindow(field) && IsChild(palette, field) ? field : palette;
}

void CWinFloatingWindow::DestroyWinWindow(bool) {
    HWND window = WinWindow();
    if (!window) return;
    if (ownsWinWindow) {
        const int8_t kind = Kind();
        // Passing 1 discards the window's own copy of the system menu and restores the default one
        // before the window goes.
        if (kind == kFloatThinPaletteKind || kind == kFloatSizeablePaletteKind)
            GetSystemMenu(window, 1);
        VHDestroyWindow(window);
        ownsWinWindow = 0;
    }
    // A window this object does not own is left standing and merely forgotten here.
    ClearWinWindow();
}

void CWinFloatingWindow::InstallMessages(IWindowProcRegistration* registration) {
    CWinPopupWindow::InstallMessages(registration);
    static constexpr uint32_t kFloatingMessages[] = {
        kWMNCActivate, kWMMouseActivate, kWMActivateApp, kWMNCLButtonDown, kWMPaletteTakeKeyboard};
    registration->AddMessages(OwnWindowProc(), kFloatingMessages,
                              static_cast<int32_t>(std::size(kFloatingMessages)));
}

int32_t CWinFloatingWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMActivateApp:
        // wParam is nonzero when the application is being activated. The window is shown before
        // the focus is set, because a hidden window should not hold the keyboard.
        if (wParam) {
            ShowWindow(window, kSWShowNoActivate);
            if (inactiveFocus) {
                SetFocus(inactiveFocus);
                inactiveFocus = nullptr;
            }
        } else {
            HWND focus = GetFocus();
            // Read before hiding, since hiding the window can take the focus out of it. A focus
            // elsewhere leaves the field as it was.
            if (focus && (focus == window || IsChild(window, focus))) inactiveFocus = focus;
            ShowWindow(window, kSWHide);
        }
        if (gLoom) gLoom->RaisePendingException();
        break;
    case kWMPaletteTakeKeyboard:
        // A hidden palette ignores the request, yet the message still counts as handled.
        if (IsWindowVisible(window)) SetFocus(PaletteKeyboardWindow(window, wParam));
        *result = 0;
        return kWindowProcHandled;
    case kWMMouseActivate:
        // With a null insert-after and no flag to keep the z-order, this call raises the palette
        // to the top. The answer then lets the click through without activating the window.
        SetWindowPos(window, nullptr, 0, 0, 0, 0, kSWPNoActivate | kSWPNoMove | kSWPNoSize);
        *result = kMANoActivate;
        return kWindowProcHandled;
    case kWMNCActivate:
        // A wParam of 0 asks for an inactive caption. While the application is in front, 1 is
        // passed on in its place so the caption is drawn active.
        if (!wParam && ApplicationInFront()) {
            context->CallNextProc(window, message, 1, lParam, kWindowProcCallDefault);
            return kWindowProcHandled;
        }
        break;
    default:
        break;
    }
    return CWinPopupWindow::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinFloatingWindow::BecomeTarget() {
    if (IsAppTarget()) return;
    CWindow* window = FrameworkWindow();
    CContextTarget* target = window ? window->ContextTarget() : nullptr;
    if (target) {
        // The previous front window is deactivated while gFrontWindowAccess still names it; only
        // then does this palette's access replace it.
        if (Sorvex::Win::ISorvexWindowAccess* previous = gFrontWindowAccess) previous->Deactivate();
        gFrontWindowAccess = WindowAccess();
        target->TakeSelTargeteer(true);
        target->Activate(true);
    }
    if (window) window->HandleStateChange(0);
}

void CWinFloatingWindow::FixVisibility() {
    HWND window = WinWindow();
    CView* view = View();
    // Takes this path only for an owned window that should be visible and is not yet; everything
    // else, hiding included, is left to the popup window's method.
    if (window && view && ownsWinWindow && view->VisibleOnScreen() && hideCount < 1 &&
        !(GetWindowLongW(window, kGWLStyle) & kWSVisible)) {
        VHShowWindow(window, kSWShowNoActivate);
        // Has the caption drawn active, as showing without activation sends no activation of its
        // own. The handle is captured by value, so the task does not depend on this object still
        // existing.
        RunOnMainThread([window] { SendMessageW(window, kWMNCActivate, 1, 0); });
        return;
    }
    CWinPopupWindow::FixVisibility();
}

void CWinFloatingWindow::Select() {
    if (CView* view = View()) view->DispatchSetVisible(true, nullptr);
    if (HWND window = WinWindow()) {
        TSetWindowPosPB raise;
        raise.window = window;
        raise.insertAfter = nullptr; // the top
        raise.flags = kRaiseWithoutActivation;
        VHSetWindowPos(&raise);
    }
}

// Answers for the application as a whole, because a palette does not become the active window
// itself.
bool CWinFloatingWindow::InFront() {
    return ApplicationInFront();
}
