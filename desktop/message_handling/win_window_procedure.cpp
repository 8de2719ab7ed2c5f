// The window behaviour's handling of the messages through which keys, clicks, the cursor, focus,
// painting and the controls' notifications enter the framework: mouse-downs go to the mouse
// hooks and the mouse command, the cursor is asked of them too, the controls' notifications
// come back to the controls, the wheel scrolls the nearest scrollable view, context menus pop
// up over the view that was hit.
#include "desktop/window_behaviors/win_window_behavior.h"

#include "components/commands/mouse_command.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/layout/layout_interfaces.h"
#include "core/strings/str.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_types.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/services/input_state.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/mouse_hook_service.h"
#include "desktop/window_behaviors/mouse_in_region_watcher.h"
#include "desktop/services/tool_tip_service.h"
#include "desktop/window_behaviors/view_overlay_service.h"
#include "desktop/services/win_desktop.h"
#include "desktop/windows/win_sorvex_window.h"
#include "desktop/window_procedures/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/desktop/desktop.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/menu_interfaces.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/views/view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"

using Sorvex::IID_ISorvexStandaloneMenu;
using Sorvex::ISorvexStandaloneMenu;
using Sorvex::kCursorUndecided;
using Sorvex::kMouseButtonLeft;
using Sorvex::kMouseButtonMiddle;
using Sorvex::kMouseButtonRight;
using Sorvex::Win::gMouseHookService;
using Sorvex::Win::kWindowProcCallDefault;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::NotifyViewOverlays;
using Sorvex::Win::TWindowProcContext;
using Sorvex::Win::XWinDesktop;
using Sorvex::Win::XWinToolTipService;

namespace {

// Messages the framework's windows handle beyond the system's.
constexpr uint32_t kReflectedMessage = 0x8001;
// Carries a WM_NOTIFY back to the control that sent it: HandleNotify puts kWMNotify in wParam and
// leaves the header pointer in lParam.
constexpr uint32_t kReflectedNotify = 0x8018;
constexpr uint32_t kWMXButtonDown = 0x020B;
constexpr uint32_t kWMXButtonUp = 0x020C;
constexpr uint32_t kWMXButtonDblClk = 0x020D;
// Windows uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are masked off
// before the command is compared.
constexpr WPARAM kSCMask = 0xFFF0;
// WINDOWPOS flags the view looks at.
constexpr uint32_t kSWPNoSizeFlag = 0x0001;
constexpr uint32_t kSWPNoMoveFlag = 0x0002;

// The mouse buttons of a mouse-down and the bits of the modifiers they follow.
constexpr uint8_t kModShift = 0x02;
// These bits live in CApplication::sModifiers and differ from the MK_ flags of a mouse message, so
// DispatchMouseDown translates one into the other.
constexpr uint8_t kModControl = 0x10;
constexpr uint8_t kModAlt = 0x01;
constexpr uint8_t kModCapsLock = 0x04;

// Floating palettes: their clicks count as nested in the frame's handling.
constexpr int8_t kFirstFloatingKind = 101;
// Both ends count: kinds 101 and 120 are floating, 100 and 121 are not.
constexpr int8_t kLastFloatingKind = 120;

// A context menu from the keyboard: the point inside a view target.
constexpr Fixed kKeyboardMenuOffset = IntToFixed(5);
// The hit test of a context menu: as deep as views go, every view, the start counts.
constexpr int32_t kContextHitDepth = 0x7FFF;
constexpr uint16_t kContextHitFlags = 0x8001;

// A wheel notch, and what a notch scrolls when the setting asks for pages.
constexpr int32_t kWheelPageUnits = -20;
// Windows reports page scrolling as this all-ones line count, so it has to be tested before the
// count is multiplied by the wheel delta.
constexpr uint32_t kWheelPageScrolling = 0xFFFFFFFF;

// The mouse-down answers.
constexpr int32_t kTaken = 1;
// A cursor answer's bit: the cursor depends on the modifier keys.
constexpr int32_t kCursorDependsOnModifiers = 0x02;
// The valid area's left edge before the tool sets it.
constexpr Fixed kCursorAreaUnset = -1;

// The half must be read as signed: on a monitor left of or above the primary one, screen
// coordinates are negative. 0xFFF6 gives -10, not 65526.
int16_t LowSigned(LPARAM v) {
    return static_cast<int16_t>(static_cast<uintptr_t>(v) & 0xFFFF);
}
// With LowSigned this splits a packed point: 0x0014FFF6 gives x = -10 and y = 20.
int16_t HighSigned(LPARAM v) {
    return static_cast<int16_t>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF);
}

// A double-click maps to the same button as the plain press, since the number of clicks is counted
// apart by CountMouseClicks. Any message not named here answers the middle button, so callers must
// pass a mouse-down.
uint8_t ButtonsOf(uint32_t message) {
    switch (message) {
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        return kMouseButtonLeft;
    case kWMRButtonDown:
    case kWMRButtonDblClk:
        return kMouseButtonRight;
    default:
        return kMouseButtonMiddle;
    }
}

// The modifier bit of a key, or 0.
uint8_t ModifierOfKey(WPARAM key) {
    // Key messages carry the side-neutral codes in wParam, so the left and right key of a pair
    // share one bit.
    switch (key) {
    case kVKShift:
        return kModShift;
    case kVKControl:
        return kModControl;
    case kVKMenu:
        return kModAlt;
    case kVKCapital:
        return kModCapsLock;
    default:
        return 0;
    }
}

// Changes one bit of the application-wide modifier state and keeps the others: with 0x12 held,
// switching 0x02 off leaves 0x10. The complement is computed as an int, hence the cast back to a
// byte.
void SetModifier(uint8_t bit, bool on) {
    if (on)
        CApplication::sModifiers |= bit;
    else
        CApplication::sModifiers &= static_cast<uint8_t>(~bit);
}

// Hands a mouse message to the tool tips when the program has them.
void RelayToToolTips(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // The tips just get to see the message; the caller goes on handling it in its own way
    // afterwards.
    if (XWinToolTipService* tips = XWinToolTipService::Current())
        tips->RelayEvent(window, message, wParam, lParam);
}

// A service without entries counts as no hooks, so that clicks in windows that do not dispatch
// their own mouse-downs then go on untouched.
bool MouseHooksRegistered() {
    return gMouseHookService && gMouseHookService->EntryCount() > 0;
}

// The running mouse command when it is one that takes clicks and cursors.
CMouseCommand* CurrentMouseCommand() {
    // The tag is checked before the downcast because gMouseCommand may be of another kind. No
    // reference is added for the caller. On null, DispatchMouseDown leaves the click untaken and
    // CheckCursor falls back to the system's cursor.
    if (!gMouseCommand || !gMouseCommand->IsA(kCMouseCommandClassTag)) return nullptr;
    return static_cast<CMouseCommand*>(gMouseCommand);
}

// Hands a failure to the application's error reporting, shown in order with the user's actions.
void ReportToApplication(CException* failure) {
    // The caller keeps its reference to the failure and releases it after this returns. Without an
    // application or a dispatcher nothing is posted.
    auto* application = static_cast<CApplication*>(gApplication);
    if (application && application->MsgDispatcher())
        application->MsgDispatcher()->PostException(failure, nullptr);
}

// Whether the program's main frame window exists.
bool MainFrameExists() {
    auto* desktop = static_cast<CDesktop*>(gDesktop);
    return desktop && desktop->FrameWindow();
}

// Raises the application frame's first nesting counter for its lifetime, however it ends.
class TFrameNesting {
public:
    // The frame is looked up once and kept, so the destructor lowers the counter of the same frame
    // that was raised here, even if the desktop names another one by then.
    TFrameNesting() : frame(ApplicationFrame()) {
        if (frame) frame->AdjustNestingCounts(0);
    }
    ~TFrameNesting() {
        if (frame) frame->AdjustNestingCounts(1);
    }
    // A copy would lower the counter a second time for a single raise.
    TFrameNesting(const TFrameNesting&) = delete;
    TFrameNesting& operator=(const TFrameNesting&) = delete;

private:
    static CMDIFrame* ApplicationFrame() {
        // A frame that is not an MDI frame counts as none, as the cast below would not hold for
        // it.
        auto* desktop = static_cast<CDesktop*>(gDesktop);
        CWindow* frame = desktop ? desktop->Frame() : nullptr;
        return frame && frame->IsA(kCMDIFrameClassTag) ? static_cast<CMDIFrame*>(frame) : nullptr;
    }
    // Borrowed, and null when there is no MDI frame; then neither end of the lifetime does
    // anything.
    CMDIFrame* frame;
};

// The behaviour of a framework window that serves it as its platform side, or null.
CWinSorvexWindow* SorvexWindowOf(CView* window) {
    if (!window) return nullptr;
    // Null starts the walk and each behaviour found asks for the one after it; the first match
    // wins and is returned without a reference of its own.
    for (CViewBehavior* b = window->NextViewBehavior(nullptr); b; b = window->NextViewBehavior(b))
        if (CObject::IsA(b, kCWinSorvexWindowClassTag)) return static_cast<CWinSorvexWindow*>(b);
    return nullptr;
}

// The views' scroll events of one axis (one reference), or null.
ISorvexScrollEvents* ScrollEventsOf(ISorvexScrollableView* scrollable, int32_t axis) {
    // Axis 0 is across and 1 is down. The reference that comes with the result belongs to the
    // caller, which puts it in a TempRef.
    return static_cast<ISorvexScrollEvents*>(
        scrollable->AcquireAxisInterface(axis, IID_ISorvexScrollEvents));
}

} // namespace

// ---- the window procedure beyond end, place and size ----

int32_t CWinWindowBehavior::HandleInputMessage(HWND window, uint32_t message, WPARAM wParam,
                                               LPARAM lParam, LRESULT* result,
                                               TWindowProcContext* context) {
    // May be null, so the cases below test it before they use it.
    CView* view = View();
    switch (message) {
    case kWMSetFocus:
        return HandleSetFocus(window, message, wParam, lParam, context);
    case kWMPaint:
        return HandleBufferedPaint(window);
    case kWMEraseBkgnd: {
        // Without a buffer the erase runs as usual. With one, the answer 1 tells Windows that the
        // background is done, so no blank fill shows on the screen before HandleBufferedPaint
        // copies the finished picture.
        CWinWindowBehavior* owner = BackBufferOwner();
        if (!owner) return kWindowProcPass;
        XWinBackBuffer* buffer = owner->BackBuffer();
        // Into the buffer's bitmap the erase goes; on the screen the buffer's copy replaces it.
        if (buffer && buffer->HasBitmap() && reinterpret_cast<HDC>(wParam) == buffer->MemoryDC())
            return kWindowProcPass;
        *result = 1;
        return kWindowProcHandled;
    }
    case kWMSetCursor: {
        // The low word holds the hit-test code. Borders, captions and scroll bars go on to the
        // default procedure, which shows its own cursors there, such as the sizing arrows.
        if (static_cast<int32_t>(lParam & 0xFFFF) != kHTClient) return kWindowProcPass;
        XWinDesktop* desktop = XWinDesktop::Current();
        // While CheckCursor runs the default procedure, that procedure may send WM_SETCURSOR to
        // parent windows. Those nested messages must pass, or the framework would answer them in
        // the middle of its own fallback.
        if (!desktop || desktop->SettingDefaultCursor()) return kWindowProcPass;
        CheckCursor(window, message, wParam, lParam, result, context);
        return kWindowProcHandled;
    }
    case kWMDrawItem:
    case kWMMeasureItem:
    case kWMCommand:
    case kWMHScroll:
    case kWMVScroll:
    case kWMCtlColorStatic:
        return HandleReflection(window, message, wParam, lParam, result);
    case kWMWindowPosChanging: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos || (pos->flags & kSWPNoSizeFlag) || !view) return kWindowProcPass;
        bool onWidth = false, onHeight = false;
        view->GetInvalidateMode(&onWidth, &onHeight);
        if (!onWidth && !onHeight) return kWindowProcPass;
        // The message comes before the change, so this still reads the old size, to be compared
        // with the new one in pos.
        RECT now{};
        GetWindowRect(window, &now);
        const uint32_t classStyle = GetClassLongW(window, kGCLStyle);
        // A class with the matching redraw style is repainted whole by Windows anyway. Without it,
        // a view that invalidates on width and goes from 300 to 320 pixels is invalidated here; a
        // change of height alone leaves this false.
        const bool widthRedraws =
            onWidth && pos->cx != now.right - now.left && !(classStyle & kCSHRedraw);
        const bool heightRedraws =
            onHeight && pos->cy != now.bottom - now.top && !(classStyle & kCSVRedraw);
        if (widthRedraws || heightRedraws) VHInvalidateDeep(window, nullptr, nullptr, false);
        return kWindowProcPass;
    }
    case kWMWindowPosChanged: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!pos) return kWindowProcPass;
        if (backBuffer && !(pos->flags & kSWPNoSizeFlag))
            backBuffer->SetSize(static_cast<int16_t>(pos->cx), static_cast<int16_t>(pos->cy));
        // The back buffer has its new size by now, so it follows the window even when this check
        // leaves the view's place alone.
        if (DontCallWinMoveWindow()) return kWindowProcPass;
        TakeWindowPlace(window, pos, POINT{pos->cx, pos->cy});
        // Handled: the default procedure sends no WM_MOVE or WM_SIZE after it.
        *result = 0;
        return kWindowProcHandled;
    }
    case kWMNotify:
        return HandleNotify(lParam, result);
    case kWMHelp:
        // Context help is the main frame's; without one, or outside its mode, the message goes
        // on.
        return FrameHandlesHelp(view, wParam, lParam, result) ? kWindowProcHandled
                                                              : kWindowProcPass;
    case kWMContextMenu:
        return HandleContextMenu(window, lParam);
    case kWMKeyDown:
    case kWMSysKeyDown: {
        if (const uint8_t bit = ModifierOfKey(wParam)) SetModifier(bit, true);
        // F10 arrives as WM_SYSKEYDOWN, which is why both key messages share this case. The posted
        // message names the window's client origin, so HandleContextMenu looks for a view at that
        // point. Returning handled keeps the default procedure from raising a second menu for
        // Shift+F10.
        if (wParam == kVKF10 && (CApplication::sModifiers & kModShift)) {
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            // Each coordinate is cut to 16 bits before packing, or a negative x would spill its
            // sign into the half for y. An origin of (-10, 20) becomes 0x0014FFF6, which LowSigned
            // and HighSigned read back.
            const LPARAM at =
                static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(origin.y)) << 16) |
                                    static_cast<uint16_t>(origin.x));
            VHPostMessage(window, kWMContextMenu, reinterpret_cast<WPARAM>(window), at);
            return kWindowProcHandled;
        }
        // The cursor may depend on the modifiers, so a key can change it while the mouse rests.
        // During a mouse capture the position is left as it is.
        if (!GetCapture() && view) view->InvalidateMousePos(true);
        return kWindowProcPass;
    }
    case kWMKeyUp:
    case kWMSysKeyUp:
        if (const uint8_t bit = ModifierOfKey(wParam)) SetModifier(bit, false);
        if (!GetCapture() && view) view->InvalidateMousePos(true);
        return kWindowProcPass;
    case kWMSysCommand:
        if ((wParam & kSCMask) != kSCContextHelp) return kWindowProcPass;
        {
            // The frame's context-help mode is on while the system's loop runs, so that the help
            // asked for in this window shows its balloon.
            CMDIFrame::TContextHelpScope mode(DesktopMDIFrame());
            if (context)
                context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
            // The default procedure has run already; passing the message on would run it again.
            return kWindowProcHandled;
        }
    case kWMTimer:
        // A timer the watcher does not claim goes on, so that other timers of the window still
        // reach their handlers.
        return watcher.Get() && watcher->TimerFired(wParam) ? kWindowProcHandled : kWindowProcPass;
    case kWMMouseMove:
        RelayToToolTips(window, message, wParam, lParam);
        if (watcher.Get()) watcher->MouseMoved(lParam);
        return kWindowProcPass;
    case kWMMouseLeave:
        if (!watcher.Get()) return kWindowProcPass;
        watcher->MouseLeftWindow();
        return kWindowProcHandled;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
    case kWMMButtonDown:
    case kWMMButtonDblClk: {
        RelayToToolTips(window, message, wParam, lParam);
        CView* in = view ? view->GetWindow() : nullptr;
        const bool floating = in && in->IsA(kCWindowClassTag) &&
                              static_cast<CWindow*>(in)->Kind() >= kFirstFloatingKind &&
                              static_cast<CWindow*>(in)->Kind() <= kLastFloatingKind;
        if (floating && MainFrameExists()) {
            // The frame counts the click in a palette while it is handled, so its caption keeps
            // the active look meanwhile.
            TFrameNesting nesting;
            if (stateFlags & kWinStateDispatchesMouseDowns)
                return DispatchMouseDown(message, wParam, lParam, false);
            // The default handling is called from here, not reached by passing the message on,
            // because a return would end the nesting before the click was handled.
            if (context)
                context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
            return kWindowProcHandled;
        }
        if (stateFlags & kWinStateDispatchesMouseDowns)
            return DispatchMouseDown(message, wParam, lParam, false);
        // Floating palettes with a main frame have returned by now. Another window that does not
        // dispatch its own mouse-downs still offers them to registered hooks; the last argument
        // keeps the mouse command out.
        if (MouseHooksRegistered()) return DispatchMouseDown(message, wParam, lParam, true);
        return kWindowProcPass;
    }
    case kWMLButtonUp:
    case kWMMButtonUp:
    case kWMXButtonDown:
    case kWMXButtonUp:
    case kWMXButtonDblClk:
        RelayToToolTips(window, message, wParam, lParam);
        return kWindowProcPass;
    case kWMRButtonUp: {
        RelayToToolTips(window, message, wParam, lParam);
        CView* in = view ? view->GetWindow() : nullptr;
        // The default procedure makes WM_CONTEXTMENU out of a right release, so swallowing the
        // release is enough to keep the menu away.
        auto* desktop = static_cast<CDesktop*>(gDesktop);
        // A right release outside the modal window raises no context menu.
        if (in && desktop && desktop->Modality() != 0 && desktop->ModalWindow() != in)
            return kWindowProcHandled;
        return kWindowProcPass;
    }
    case kWMMouseWheel:
        RelayToToolTips(window, message, wParam, lParam);
        return HandleMouseWheel(wParam);
    case kReflectedMessage:
        // A control's message sent to a framework window itself is taken and gives nothing.
        return kWindowProcHandled;
    default:
        return kWindowProcPass;
    }
}

// ---- size ----

void CWinWindowBehavior::TakeWindowPlace(HWND window, const WINDOWPOS* pos, POINT pixels) {
    CView* view = View();
    // Gathers what the move and the resize changed, so that the view hears of both in one
    // notification. A size change that goes through the layout service adds nothing here.
    uint16_t delta = 0;
    if (!(pos->flags & kSWPNoMoveFlag)) delta = HandleMove(window);
    if (!(pos->flags & kSWPNoSizeFlag) && view) TakeWindowSize(pixels, true, &delta);
    if (!delta || !view) return;
    // The window already stands where Windows put it, and the flag says so while the view reacts.
    // The old flags are saved and put back, also on an exception, so that a call nested in another
    // one does not clear the outer one's flag.
    const uint8_t before = moveFlags;
    moveFlags |= kMoveFlagDontMoveWindow;
    try {
        view->HandleDeltaNoti(delta, nullptr);
    } catch (...) {
        moveFlags = before;
        throw;
    }
    moveFlags = before;
}

// Takes a window size in pixels into the view and answers whether it differed. With a layout
// session the layout service does the work, or the change is added to delta, which must then not
// be null. Without one, the view is laid out or notified at once and delta is not touched.
bool CWinWindowBehavior::TakeWindowSize(POINT pixels, bool withLayoutSession, uint16_t* delta) {
    CView* view = View();
    TPoint size;
    WinWindowPosToViewPos(nullptr, &pixels, nullptr, &size);
    // When the window has just caught up with a size the view already has, nothing is laid out or
    // notified again.
    if (size == view->Size()) return false;
    const uint8_t before = moveFlags;
    moveFlags |= kMoveFlagDontMoveWindow;
    try {
        view->SetSizeDirect(size);
        if (!withLayoutSession) view->InValidateWndZoomState();
        view->InvalidateMousePos(false);
        if (view->DoesLayout()) {
            if (withLayoutSession) {
                // TempRef releases what it holds, so both branches must hand it a reference: the
                // aggregate gets one added, while AcquireAggregation returns its own.
                TempRef<IVLUnknown> element(aggregate ? (aggregate->AddRef(), aggregate)
                                                      : view->AcquireAggregation(IID_IVLUnknown));
                GetLayoutService()->Relayout(element.Get());
            } else {
                TRect outer;
                // The layout is asked for the outer frame's extent, with both directions fixed: a
                // frame from 10 to 210 asks for a width of 200.
                view->DispatchSizeInfo(CView::kSizeOuterFrame, &outer);
                TLayoutPB request;
                request.desired = TPoint(outer.right - outer.left, outer.bottom - outer.top);
                request.kindX = kLayoutPBFixed;
                request.kindY = kLayoutPBFixed;
                TLayouter layouter;
                layouter.Layout(view, &request, 0);
            }
        } else if (withLayoutSession) {
            *delta |= CView::kDeltaResized;
        } else {
            // This mode gathers no delta for a later notification, so the view is told here.
            view->HandleDeltaNoti(CView::kDeltaResized, nullptr);
        }
    } catch (...) {
        moveFlags = before;
        throw;
    }
    moveFlags = before;
    return true;
}

// ---- focus ----

int32_t CWinWindowBehavior::HandleSetFocus(HWND window, uint32_t message, WPARAM wParam,
                                           LPARAM lParam, TWindowProcContext* context) {
    CView* view = View();
    if (!view) return kWindowProcPass;
    // The default procedure and the focus change can run code that closes the view. This reference
    // passes to the TempRef, which releases it on every way out.
    view->AddRef();
    TempRef<CView> held(view);
    // The default handling comes first, and it may itself move the focus elsewhere. In that case
    // this window must not claim the selection or become the target, hence the check after it.
    if (context) context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
    if (GetFocus() != window) return kWindowProcHandled;
    // While formulas pick references with the mouse, the fields keep the keyboard.
    if (gMouseHookService && gMouseHookService->CurrentReferenceHook() &&
        view->DispatchAquireSel(0) < 80)
        return kWindowProcHandled;
    view->DispatchAquireSel(9);
    // The framework window the view lies in becomes the application's target window.
    if (CWinSorvexWindow* target = SorvexWindowOf(view->Window())) target->BecomeTarget();
    return kWindowProcHandled;
}

// ---- painting through the back buffer ----

namespace {

// Runs for each descendant window, not just the direct children. The result 1 keeps the
// enumeration going; 0 would stop it after the first one.
BOOL ValidateChildOfBuffered(HWND child, LPARAM) {
    ValidateRect(child, nullptr);
    return 1;
}

} // namespace

int32_t CWinWindowBehavior::HandleBufferedPaint(HWND window) {
    CView* view = View();
    // The view (which owns this behaviour and its buffer) may close while it draws: it stays
    // until the picture is on the screen.
    if (view) view->AddRef();
    TempRef<CView> held(view);
    if (backBuffer) {
        // The region must be fetched before BeginPaint, which empties it. The copy then tells
        // BlitToScreen which part of the screen to renew.
        HostGraphics::TRegion update;
        GetUpdateRgn(window, &update, false);
        // The children are in the buffer's picture: they must not paint over it.
        EnumChildWindows(window, &ValidateChildOfBuffered, 0);
        PAINTSTRUCT paint;
        HDC context = BeginPaint(window, &paint);
        try {
            if (context) {
                RECT client{};
                GetClientRect(window, &client);
                // The bitmap is matched to the client area before the view draws, so that the
                // picture covers what is copied afterwards.
                backBuffer->EnsureBitmap(context, static_cast<int16_t>(client.right - client.left),
                                         static_cast<int16_t>(client.bottom - client.top));
                if (view) {
                    // The overlays are notified after the view has rendered and before the copy,
                    // so the order of these two calls and the blit matters.
                    backBuffer->RenderPending(view);
                    NotifyViewOverlays(view);
                }
                ClearRepaintPending();
                backBuffer->BlitToScreen(context, &update);
            }
        } catch (...) {
            // Each BeginPaint needs its EndPaint, so the exception path closes the painting too
            // before the failure travels on.
            EndPaint(window, &paint);
            throw;
        }
        EndPaint(window, &paint);
        return kWindowProcHandled;
    }
    if (BackBufferOwner()) {
        // The picture comes from the ancestor's buffer.
        PAINTSTRUCT paint;
        // The empty pair draws nothing but marks the window as painted. Without it Windows would
        // keep sending WM_PAINT for the same region.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return kWindowProcHandled;
    }
    return kWindowProcPass;
}

// ---- the controls' notifications back to the controls ----

int32_t CWinWindowBehavior::HandleReflection(HWND window, uint32_t message, WPARAM wParam,
                                             LPARAM lParam, LRESULT* result) {
    // Windows sends these messages to a control's parent, and each names the control differently:
    // WM_DRAWITEM in its structure, WM_MEASUREITEM by the id in wParam, the rest by the handle in
    // lParam. The control gets the message number in wParam and, in lParam, the structure or else
    // the original wParam.
    HWND target = nullptr;
    LPARAM parameter = static_cast<LPARAM>(wParam);
    if (message == kWMDrawItem) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        target = item ? item->hwndItem : nullptr;
        parameter = lParam;
    } else if (message == kWMMeasureItem) {
        target = GetDlgItem(window, static_cast<int32_t>(wParam));
        parameter = lParam;
    } else {
        target = reinterpret_cast<HWND>(lParam);
    }
    // Menu and accelerator commands and the window's own scroll bars carry no control handle, so
    // they leave here and take the usual way.
    if (!target) return kWindowProcPass;
    *result = VHSendMessageW(target, kReflectedMessage, message, parameter);
    // A failure kept back during the send is raised now, before the answer is used.
    if (gLoom) gLoom->RaisePendingException();
    // Zero means that the control did not take the message. Other answers are kept for the sender,
    // such as the brush for WM_CTLCOLORSTATIC.
    if (*result == 0) return kWindowProcPass;
    // For these three the nonzero answer merely says that the control took the message; Windows
    // expects 0 once they are processed.
    if (message == kWMCommand || message == kWMHScroll || message == kWMVScroll) *result = 0;
    return kWindowProcHandled;
}

int32_t CWinWindowBehavior::HandleNotify(LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return kWindowProcPass;
    if (header->code == kTTNGetDispInfoW) {
        XWinToolTipService* tips = XWinToolTipService::Current();
        // With the service present a request for tip text ends here, even if the view has no text:
        // the structure then stays as it came, and the request is not sent back to the tip window.
        if (tips) {
            if (CView* view = View()) {
                TempRef<CStr> text(AcquireToolTipText(view));
                if (text) {
                    TempRef<CStr> shown(StripEllipsis(text.Get()));
                    tips->FillToolTipText(*shown.Get(), reinterpret_cast<NMTTDISPINFOW*>(lParam));
                }
            }
            return kWindowProcHandled;
        }
    }
    if (!header->hwndFrom) return kWindowProcPass;
    // The header belongs to the sender and is valid just during the notification, so it has to be
    // sent and not posted. Unlike in HandleReflection, the control's answer is final even when it
    // is 0.
    if (gLoom)
        *result =
            gLoom->SendMainThreadMessage(header->hwndFrom, kReflectedNotify, kWMNotify, lParam);
    else
        *result = VHSendMessageW(header->hwndFrom, kReflectedNotify, kWMNotify, lParam);
    return kWindowProcHandled;
}

// ---- context menus ----

int32_t CWinWindowBehavior::HandleContextMenu(HWND, LPARAM lParam) {
    CView* view = View();
    if (!view) return kWindowProcPass;
    CView* hitView = nullptr;
    TPoint point;
    // Windows gives -1 in place of a point when the menu was asked for from the keyboard. There is
    // nothing to hit-test then, so the default target decides where the menu belongs.
    if (lParam == -1) {
        CObject* target = DefaultTarget();
        if (!target) return kWindowProcPass;
        // A selection puts up its own menu, and its answer decides whether the message goes on. A
        // view target takes the common path below.
        if (target->IsA(kCSelectionClassTag))
            return static_cast<CSelection*>(target)->DoContextMenu(nullptr, nullptr, 0)
                       ? kWindowProcHandled
                       : kWindowProcPass;
        if (!target->IsA(kCViewClassTag)) return kWindowProcPass;
        hitView = static_cast<CView*>(target);
        point = TPoint(kKeyboardMenuOffset, kKeyboardMenuOffset);
    } else {
        // The message's point is in screen coordinates and is turned into this view's before the
        // hit test.
        point = TPoint(IntToFixed(LowSigned(lParam)), IntToFixed(HighSigned(lParam)));
        view->GlobalToLocal(&point, nullptr, 1);
        // The point must belong to the view that shows the menu. After a hit it is read back from
        // the test; after a miss this view itself is used, and the point is already in its
        // coordinates.
        TViewHitTest test;
        test.point = point;
        hitView = view->FindViewAt(&test, kContextHitDepth, kContextHitFlags);
        if (hitView)
            point = test.point;
        else
            hitView = view;
    }
    TValue menu;
    // A failed lookup and an empty value both mean no menu here. The message goes on, and for a
    // child window the default procedure offers it to the parent.
    if (hitView->GetProperty(kPropContextMenu, &menu, nullptr, false) < 0 || menu.IsEmpty())
        return kWindowProcPass;
    // A menu reference is read from its 'Menu' resource by the menu service; any other value
    // is asked for its menu.
    TempRef<ISorvexStandaloneMenu> shown;
    // Attach takes over the acquired reference without adding one. A null result leaves the
    // message to the others.
    shown.Attach(AcquireContextualMenu(menu));
    if (!shown) return kWindowProcPass;
    shown->PopUp(hitView, 0, point);
    return kWindowProcHandled;
}

// ---- the wheel ----

int32_t CWinWindowBehavior::HandleMouseWheel(WPARAM wParam) {
    return ScrollViewsByWheel(View(), wParam);
}

int32_t ScrollViewsByWheel(CView* start, WPARAM wParam) {
    if (wParam & kMKControl) return kWindowProcPass; // the wheel zooms elsewhere
    // The high word is signed: 0x0078 is 120, one notch away from the user, and 0xFF88 is -120,
    // one notch towards the user.
    const int32_t delta = static_cast<int16_t>((static_cast<uintptr_t>(wParam) >> 16) & 0xFFFF);
    // Climbs from the start view through its parents. The walk stops at a view without a parent,
    // so the topmost view is not asked.
    for (CView* v = start; v && v->SuperView(); v = v->SuperView()) {
        TempRef<ISorvexScrollableView> scrollable(
            static_cast<ISorvexScrollableView*>(v->AcquireInterface(IID_ISorvexScrollableView)));
        if (!scrollable) continue;
        TempRef<ISorvexScrollEvents> across(ScrollEventsOf(scrollable.Get(), 0));
        TempRef<ISorvexScrollEvents> down(ScrollEventsOf(scrollable.Get(), 1));
        // A scrollable view with no events on either axis cannot use the wheel, so the search goes
        // on above it.
        if (!across && !down) continue;
        // Preset, so that a usable count remains if the system call fails and writes nothing.
        uint32_t lines = kWheelScrollLines;
        SystemParametersInfoW(kSPIGetWheelScrollLines, 0, &lines, 0);
        // Turning the wheel away from the user gives a negative amount. With a notch of 120, three
        // lines and a delta of 120 give -3, and half a notch gives -1, as the division drops the
        // fraction. For pages, a delta of -120 gives 20. The 64-bit product keeps an unsigned line
        // count from spoiling a negative delta and leaves room for large counts.
        const int32_t amount =
            lines == kWheelPageScrolling
                ? delta * kWheelPageUnits / kWheelDelta
                : static_cast<int32_t>(-(static_cast<int64_t>(lines) * delta) / kWheelDelta);
        // A view that scrolls both ways moves down its length; the wheel scrolls it sideways just
        // when it has no vertical events.
        if (down)
            down->ScrollLines(nullptr, 1, amount, 0);
        else
            across->ScrollLines(nullptr, 0, amount, 0);
        // The nearest view that can scroll takes the whole turn, so its parents stay still.
        break;
    }
    // The message goes on whether or not something scrolled.
    return kWindowProcPass;
}

// ---- mouse-downs ----

int32_t CWinWindowBehavior::DispatchMouseDown(uint32_t message, WPARAM keys, LPARAM pos,
                                              bool hooksOnly) {
    CView* view = View();
    if (!view) return 0;
    try {
        const uint8_t buttons = ButtonsOf(message);
        const uint32_t time = GetMessageTime();
        const POINT client{LowSigned(pos), HighSigned(pos)};
        TPoint point = WinPosToViewPos(client);
        const int32_t clicks = CountMouseClicks(message, client, time, winWindow);
        // The message's own flags renew Shift and Control, whose key messages may have gone to
        // another window. Alt and Caps Lock have no such flags in a mouse message and keep the
        // state recorded by the key messages.
        SetModifier(kModShift, keys & kMKShift);
        SetModifier(kModControl, keys & kMKControl);
        const uint8_t modifiers = CApplication::sModifiers;
        int32_t answer = 0;
        if (MouseHooksRegistered())
            answer = gMouseHookService->DispatchMouseDown(view, buttons, clicks, point, time,
                                                          modifiers, nullptr);
        // The hooks come first, and any answer from them but 0 keeps the mouse command from seeing
        // the click.
        if (answer == 0 && !hooksOnly) {
            if (CMouseCommand* command = CurrentMouseCommand()) {
                // The command also gets the raw event. Its pt is the pointer's screen position at
                // the time of the message, while lParam stays in client coordinates.
                const uint32_t at = GetMessagePos();
                TEventData event;
                event.hwnd = winWindow;
                event.message = message;
                event.wParam = keys;
                event.lParam = pos;
                event.time = time;
                event.pt =
                    POINT{LowSigned(static_cast<LPARAM>(at)), HighSigned(static_cast<LPARAM>(at))};
                answer = command->HandleMouseDown(view, buttons, &point, time, modifiers, clicks,
                                                  &event);
            }
        }
        // Answers other than kTaken have done their work by stopping the command above; to the
        // window procedure they count as not taken.
        return answer == kTaken ? kTaken : 0;
    } catch (CException* failure) {
        // Reporting comes before the release, as the reference caught here may be the last one.
        // The failed click then counts as taken, so nothing else acts on it. Exceptions of other
        // types are not caught.
        ReportToApplication(failure);
        failure->Release();
        return kTaken;
    }
}

// ---- the cursor ----

void CWinWindowBehavior::CheckCursor(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result, TWindowProcContext* context) {
    *result = 1;
    // The result was preset to 1, which tells Windows that the cursor is settled; the fallback
    // below turns it into 0.
    CView* view = View();
    XWinDesktop* desktop = XWinDesktop::Current();
    if (!view || !desktop) return;
    // The flag must be cleared on an exception too, or HandleInputMessage would pass every later
    // WM_SETCURSOR by. For a message other than WM_SETCURSOR just the result changes.
    auto runDefault = [&] {
        *result = 0;
        if (message != kWMSetCursor) return;
        desktop->SetSettingDefaultCursor(true);
        try {
            if (context)
                context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
        } catch (...) {
            desktop->SetSettingDefaultCursor(false);
            throw;
        }
        desktop->SetSettingDefaultCursor(false);
    };
    // The framework has no cursor here: the system's default, then the cursor is worked out
    // anew at the next move.
    auto noCursor = [&] {
        runDefault();
        view->InvalidateMousePos(false);
    };
    const uint8_t modifiers = CApplication::sModifiers;
    if (message == kWMSetCursor) {
        // wParam names the window under the pointer. Climbing its parents shows whether it is this
        // window or lies inside it; if not, the framework has no say over its cursor.
        HWND over = reinterpret_cast<HWND>(wParam);
        while (over && over != window)
            over = GetParent(over);
        if (!over) {
            noCursor();
            desktop->SetCursorModifierDependence(false, modifiers);
            return;
        }
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    // Two positions are needed: the screen point is checked against the area for which a cursor
    // holds, and the client point, in view units, is what the hooks and the command are asked
    // about.
    const TPoint screen(IntToFixed(cursor.x), IntToFixed(cursor.y));
    POINT client = cursor;
    ScreenToClient(window, &client);
    const TPoint point = WinPosToViewPos(client);
    // Starts as undecided, so that without a hook service the mouse command is asked.
    int16_t hooks = kCursorUndecided;
    if (gMouseHookService) hooks = gMouseHookService->CheckCursor(view, point, modifiers);
    bool dependsOnModifiers = hooks & kCursorDependsOnModifiers;
    if (hooks & kCursorUndecided) {
        // If the cursor set earlier still holds for this point, view and modifiers, the command is
        // not asked again, and the recorded dependence on the modifiers stays as it is.
        if (desktop->CursorStillValid(screen, modifiers, view, message == kWMSetCursor)) return;
        TRect valid;
        valid.left = kCursorAreaUnset;
        CMouseCommand* command = CurrentMouseCommand();
        const int32_t answer =
            command ? command->HandleCursor(view, point.x, point.y, modifiers, &valid) : 0;
        // Reached when no mouse command runs or when it has no cursor for this point.
        if (answer == 0) {
            noCursor();
            dependsOnModifiers = false;
        } else {
            // The command gives the area in the view's coordinates, while the desktop keeps it in
            // screen coordinates; two opposite corners are enough to convert it.
            TPoint corners[2] = {TPoint(valid.left, valid.top), TPoint(valid.right, valid.bottom)};
            view->LocalToGlobal(corners, nullptr, 2);
            TRect global(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
            // Right and bottom edges lie outside: an area from 100 to 200 holds 199 but not 200.
            // An area that misses the pointer shrinks to an empty one at the pointer, so it
            // vouches for no other position.
            if (!(screen.x >= global.left && screen.x < global.right && screen.y >= global.top &&
                  screen.y < global.bottom))
                global = TRect(screen.x, screen.y, screen.x, screen.y);
            desktop->SetCursorRegion(&global, view);
            dependsOnModifiers = answer & kCursorDependsOnModifiers;
        }
    }
    // Reached whether the hooks, the command or the fallback decided, so the desktop knows whether
    // a change from these modifiers calls for a new cursor.
    desktop->SetCursorModifierDependence(dependsOnModifiers, modifiers);
}
