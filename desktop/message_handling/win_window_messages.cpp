// The framework window's part of the window procedure: activation, focus, closing (also by
// Escape in a modeless dialog with a Close button), modal showing, mouse activation, sizing limits,
// inert sizing borders, typed characters in batches, system commands and the background of
// borderless dialogs. It runs before the behaviour's own procedure, which gets every message this
// one passes on.
#include "desktop/windows/win_sorvex_window.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/layout/layout_interfaces.h"
#include "core/numeric/platform_wrappers.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/graphics/graphics_brush.h"
#include "host/graphics/graphics_context.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "desktop/services/win_desktop.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_behaviors/edit_text.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/application.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/ui_thread.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_owner.h"

#include <cmath>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcCallDefault;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

namespace {

constexpr uint32_t kWmPrintClient = 0x0318;
constexpr uint32_t kWmInputLangChange = 0x0051;
constexpr uint32_t kWmCtlColorStatic = 0x0138;
// The reflected notification a parent sends its child's behaviour.
constexpr uint32_t kWmReflectedMessage = 0x8001;
// The system command of a double click on the window menu's icon.
constexpr uintptr_t kWmSCDefaultCommand = 0xF160;
// The close request of a window, its parameter (how it closes) and the value type of that.
constexpr uint32_t kWmMsgWindowCloseRequest = kMsgDeleteObject;
constexpr uint32_t kWmParamCloseHow = 0x78057;
constexpr uint32_t kWmTypeCloseHow = 0x328C0;
constexpr uintptr_t kWmCloseHowSystemMenu = 2;
// Posting the close request: recorded, and while a modal window is up.
constexpr uint16_t kWmCloseRequestPostFlags = kPostRecord | kPostWhileModal;
// The top selection's flag: the selection moves its window from the caption.
constexpr uint16_t kWmSelMovesWindow = 0x0002;
// The dialog's answer to WM_USER that names the control to focus in its low word.
constexpr uint32_t kWmFocusItemMessage = kWMUser;
constexpr uint32_t kWmHasFocusItem = 0x534B;
// How often a refused character may be handed to another target before it is dropped.
constexpr int32_t kWmMaxTargetHandOvers = 16;
// The layout service's minimal size: both axes free, minimal sizes wanted.
constexpr int8_t kWmLayoutAxisFree = 1;
constexpr uint32_t kWmMinimalSizeFlags = 6;
// The hit codes of the sizing borders.
constexpr int32_t kWmFirstSizingBorder = 10; // HTLEFT
constexpr int32_t kWmLastSizingBorder = 17;  // HTBOTTOMRIGHT
// Modal kinds of the system menu's close: the modal dialogs.
constexpr int8_t kWmFirstModalDialogKind = 10;
constexpr int8_t kWmLastModalDialogKind = 50;
// Kinds of palettes whose window menu's double click closes them.
constexpr int8_t kWmThinPaletteKind = 110;
constexpr int8_t kWmSizeablePaletteKind = 111;
constexpr int8_t kWmBorderlessDialogKind = 21;

// Registered in this order after the behaviour's own messages.
constexpr uint32_t kWmSorvexWindowMessages[] = {kWMPaint,
                                                kWmPrintClient,
                                                kWMActivate,
                                                kWMActivateApp,
                                                kWMShowWindow,
                                                kWMMouseActivate,
                                                kWMSetFocus,
                                                kWMGetMinMaxInfo,
                                                kWmCtlColorStatic,
                                                kWMLButtonDown,
                                                kWMLButtonDblClk,
                                                kWMRButtonDown,
                                                kWMRButtonDblClk,
                                                kWMMButtonDown,
                                                kWMMButtonDblClk,
                                                kWMMouseWheel,
                                                kWMClose,
                                                kWMSysCommand,
                                                kWMWindowPosChanging,
                                                kWMWindowPosChanged,
                                                kWMEraseBkgnd,
                                                kWmInputLangChange,
                                                kWMChar,
                                                kWMNCLButtonDown};
static_assert(std::size(kWmSorvexWindowMessages) == 24);

Fixed WmPixelsToFixed(int32_t pixels) {
    return static_cast<Fixed>(pixels * 0x10000);
}

bool WmIsDialogKind(int8_t kind) {
    return kind > 0 && kind <= kLastDialogKeysKind;
}

// Whether the window shows a Close button of its own that can be pressed: a dialog beside the
// documents closes on Escape, a palette (which has none) stays.
bool WmHasCloseButton(CWindow* window) {
    if (!window) return false;
    TViewHierIter walk(window, kHierIterAllLevels, kHierIterSkipHidden);
    CView* view = nullptr;
    while (walk.PlusPlus(&view))
        if (CObject::IsA(view, kCPushButtonClassTag))
            if (auto* button = static_cast<CPushButton*>(view);
                button->ClosesWindowCancelled() &&
                !(button->ControlFlags() & kControlAvailabilityBits))
                return true;
    return false;
}

// The top selection of the window's context target, or null.
CSelection* WmTopSelectionOf(CWindow* window) {
    CContextTarget* target = window ? window->ContextTarget() : nullptr;
    return target ? target->TopSelection() : nullptr;
}

bool WmTopSelectionMovesWindow(CWindow* window) {
    CSelection* top = WmTopSelectionOf(window);
    return top && (top->SelFlags() & kWmSelMovesWindow);
}

// Whether the control is a push button or a scroll bar, which never take the focus when it
// goes into a dialog (the native controls of the framework's push buttons and scroll bars).
constexpr char16_t kWmButtonClass[] = u"BUTTON";
constexpr char16_t kWmScrollBarClass[] = u"SCROLLBAR";
constexpr uint32_t kWmButtonTypeMask = 0x000F;
constexpr uint32_t kWmLastPushButtonType = 0x0001; // BS_PUSHBUTTON, BS_DEFPUSHBUTTON
bool WmSameClassName(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        const auto up = [](char16_t c) {
            return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
        };
        if (up(*a) != up(*b)) return false;
    }
    return *a == *b;
}
bool WmSkippedByDialogFocus(HWND control) {
    char16_t name[32] = {};
    if (!GetClassNameW(control, name, static_cast<int32_t>(std::size(name)))) return false;
    if (WmSameClassName(name, kWmScrollBarClass)) return true;
    return WmSameClassName(name, kWmButtonClass) &&
           (static_cast<uint32_t>(GetWindowLongW(control, kGWLStyle)) & kWmButtonTypeMask) <=
               kWmLastPushButtonType;
}

// The target selection of typed characters, or null.
CSelection* WmCharTarget() {
    CObject* target = gTempSelTargeteer.TargetObject();
    return target && target->IsA(kCSelectionClassTag) ? static_cast<CSelection*>(target) : nullptr;
}

// Set while collected characters are handed to a native field.
bool sHandingToField = false;

// The native window of an edit field's selection that takes its characters itself, or null.
HWND NativeFieldOf(CSelection* selection) {
    if (!selection || !selection->IsA(kCEditTextSelectionClassTag)) return nullptr;
    CEditText* edit = static_cast<CEditTextSelection*>(selection)->Edit();
    ITextEditImpl* impl = edit ? edit->Impl() : nullptr;
    const int8_t state = impl ? impl->Editable() : kEditInert;
    if (state != kEditEditable && state != kEditStateNativeTyping) return nullptr;
    auto* native = dynamic_cast<CWinEditText*>(impl);
    return native && native->Proxy() ? native->Proxy()->TextWindow() : nullptr;
}

// Fills the client area with white.
void WmFillClientWhite(HWND window, HDC context) {
    RECT client;
    if (!context || !GetClientRect(window, &client)) return;
    HostGraphics::TGraphicsStatus status;
    auto graphics = HostGraphics::TGraphics::FromDeviceContext(*context, &status);
    if (!graphics) return;
    constexpr uint32_t kWmOpaqueWhite = 0xFFFFFFFF;
    graphics->FillRectangle(HostGraphics::TBrush::Solid(kWmOpaqueWhite),
                            {static_cast<float>(client.left), static_cast<float>(client.top),
                             static_cast<float>(client.right - client.left),
                             static_cast<float>(client.bottom - client.top)});
    graphics->Flush();
}

} // namespace

void CWinSorvexWindow::InstallMessages(IWindowProcRegistration* registration) {
    CWinWindowBehavior::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kWmSorvexWindowMessages,
                              static_cast<int32_t>(std::size(kWmSorvexWindowMessages)));
}

int32_t CWinSorvexWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMActivate:
        ActivationChanged(static_cast<uint16_t>(wParam & 0xFFFF), reinterpret_cast<HWND>(lParam));
        break;
    case kWMActivateApp:
        // The program comes to the front (or leaves it) through whichever of its windows is
        // activated from none (or was the last active): the frame is not always the one told,
        // and a program left "in the back" would eat every click in its other windows.
        if (gApplication) gApplication->ProcessSwitch(wParam != 0);
        break;
    case kWMSetFocus:
        return HandleSetFocusMessage(window, message, wParam, lParam, result, context);
    case kWMClose:
        return HandleClose();
    case kWMEraseBkgnd:
        if (Kind() != kWmBorderlessDialogKind) break;
        WmFillClientWhite(window, reinterpret_cast<HDC>(wParam));
        *result = 1;
        return kWindowProcHandled;
    case kWMShowWindow:
        HandleShowWindow(window, wParam);
        break;
    case kWMMouseActivate:
        return HandleMouseActivate(window, message, wParam, lParam, result, context);
    case kWMGetMinMaxInfo:
        return HandleMinMaxInfo(window, message, wParam, lParam, context);
    case kWMNCLButtonDown: {
        const auto hit = static_cast<int32_t>(wParam);
        CWindow* framework = FrameworkWindow();
        if (framework && (framework->OptionFlags() & kWindowFixedSize) &&
            hit >= kWmFirstSizingBorder && hit <= kWmLastSizingBorder)
            return kWindowProcHandled;
        if (hit == kHTCaption && WmTopSelectionMovesWindow(framework)) {
            VHSendMessage(window, kWMSysCommand, kSCMove + static_cast<uintptr_t>(kHTCaption),
                          lParam);
            return kWindowProcHandled;
        }
        break;
    }
    case kWMWindowPosChanging:
        ConstrainRequestedSize(window, reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case kWMWindowPosChanged:
        return HandleWindowPosChanged(window, reinterpret_cast<const WINDOWPOS*>(lParam), result);
    case kWMChar:
        return HandleChar(wParam);
    case kWmInputLangChange:
        // The keyboard's new language sets the encoding of typed characters.
        if (CDispatcher* dispatcher = gApplication ? gApplication->Dispatcher() : nullptr)
            dispatcher->SetInputLanguage(static_cast<uint8_t>(wParam),
                                         static_cast<uintptr_t>(lParam));
        break;
    case kWMSysCommand:
        return HandleSysCommand(window, message, wParam, lParam, result, context);
    case kWMCommand:
        // Escape in a modeless dialog that has no Cancel button sends the cancel command from no
        // control: a window with a Close button closes, as its close box closes it.
        if (LowWord(wParam) == kIdCancel && HighWord(wParam) == 0 && lParam == 0 &&
            WmIsDialogKind(Kind()) && !IsModalWindow() && WmHasCloseButton(FrameworkWindow()))
            return HandleClose();
        break;
    case kWmCtlColorStatic: {
        if (Kind() != kWmBorderlessDialogKind) break;
        const LRESULT brush = VHSendMessage(reinterpret_cast<HWND>(lParam), kWmReflectedMessage,
                                            kWmCtlColorStatic, static_cast<LPARAM>(wParam));
        // Without a brush of the control's own, none: the dialog's white shows through.
        *result = brush;
        return kWindowProcHandled;
    }
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        return DispatchMouseDown(message, wParam, lParam, false);
    default:
        break;
    }
    return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinSorvexWindow::HandleSetFocusMessage(HWND window, uint32_t message, WPARAM wParam,
                                                LPARAM lParam, LRESULT* result,
                                                TWindowProcContext* context) {
    CWindow* framework = FrameworkWindow();
    CContextTarget* target = framework ? framework->ContextTarget() : nullptr;
    const bool noTopSelection = target && !target->TopSelection();
    int32_t mode = kWindowProcCallDefault;
    if (WmIsDialogKind(Kind())) {
        if (noTopSelection) {
            HWND first = GetNextDlgTabItem(window, nullptr, 0);
            HWND chosen = nullptr;
            for (HWND item = first; item && !chosen;) {
                if (!WmSkippedByDialogFocus(item)) chosen = item;
                item = GetNextDlgTabItem(window, item, 0);
                if (item == first) break;
            }
            if (chosen) {
                SetFocus(chosen);
            } else {
                const auto answer =
                    static_cast<uintptr_t>(VHSendMessage(window, kWmFocusItemMessage, 0, 0));
                if ((answer >> 16 & 0xFFFF) == kWmHasFocusItem)
                    if (HWND item = GetDlgItem(window, static_cast<int32_t>(answer & 0xFFFF)))
                        SetFocus(item);
            }
            mode = kWindowProcHandled;
        }
    } else if (noTopSelection) {
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    }
    context->CallNextProc(window, message, wParam, lParam, mode);
    BecomeTarget();
    PassKeysToSelection(window);
    return kWindowProcHandled;
}

void CWinSorvexWindow::PassKeysToSelection(HWND window) {
    // The window itself took the keys, as the frame hands them down when a palette that held
    // them closes: they go on to the view of its top selection (a formula line over the sheet),
    // where the user was typing, instead of stopping at the window that types into nothing.
    if (GetFocus() != window || !gSelectionFocusWindow) return;
    CWindow* framework = FrameworkWindow();
    CContextTarget* target = framework ? framework->ContextTarget() : nullptr;
    CSelection* top = target ? target->TopSelection() : nullptr;
    HWND keys = top ? gSelectionFocusWindow(top) : nullptr;
    if (keys && keys != window && IsChild(window, keys) && IsWindowVisible(keys) &&
        IsWindowEnabled(keys))
        SetFocus(keys);
}

bool CWinSorvexWindow::OwnerTakesClose() {
    CWindow* framework = FrameworkWindow();
    CObject* owner = framework ? framework->OwnerObject() : nullptr;
    if (!owner) return false;
    TempRef<Sorvex::IWindowOwner> hook(
        static_cast<Sorvex::IWindowOwner*>(owner->AcquireInterface(Sorvex::IID_IWindowOwner)));
    return hook && hook->CloseHook(framework);
}

int32_t CWinSorvexWindow::HandleClose() {
    CWindow* framework = FrameworkWindow();
    if (!framework || OwnerTakesClose()) return kWindowProcHandled;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!dispatcher) return kWindowProcHandled;
    TempRef<TMessage> request(new TMessage(kWmMsgWindowCloseRequest, nullptr));
    TToken token(framework, nullptr);
    request->SetElement(kElemDirectObject, &token, true);
    dispatcher->PostMessage(request.Get(), framework, nullptr, kWmCloseRequestPostFlags);
    return kWindowProcHandled;
}

int32_t CWinSorvexWindow::HandleShowWindow(HWND window, WPARAM wParam) {
    if (!IsModalWindow()) return kWindowProcPass;
    auto* desktop = Sorvex::Win::XWinDesktop::Current();
    if (wParam) {
        if (desktop && !inModalStack) {
            desktop->EnterModal(this, Window());
            inModalStack = true;
        }
        HWND parent = GetParent(window);
        if (DisableModalOwner(parent)) disabledOwner = parent;
        ForceModalDispatching(true, dispatchForActive);
    } else {
        if (desktop && inModalStack) desktop->LeaveModal(this);
        inModalStack = false;
        if (disabledOwner) {
            EnableWindow(disabledOwner, 1);
            disabledOwner = nullptr;
        }
        ForceModalDispatching(false, dispatchForActive);
    }
    return kWindowProcPass;
}

int32_t CWinSorvexWindow::HandleMouseActivate(HWND window, uint32_t message, WPARAM wParam,
                                              LPARAM lParam, LRESULT* result,
                                              TWindowProcContext* context) {
    auto* desktop = Sorvex::Win::XWinDesktop::Current();
    if (desktop && desktop->TopModal() == this)
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    if (!ApplicationInFront()) {
        *result = kMAActivateAndEat;
        return kWindowProcHandled;
    }
    if ((lParam & 0xFFFF) == kHTClient || WmTopSelectionMovesWindow(FrameworkWindow())) {
        *result = kMANoActivate;
        return kWindowProcHandled;
    }
    const int32_t mode =
        CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    context->CallNextProc(window, message, wParam, lParam, mode);
    return kWindowProcHandled;
}

int32_t CWinSorvexWindow::HandleMinMaxInfo(HWND window, uint32_t message, WPARAM wParam,
                                           LPARAM lParam, TWindowProcContext* context) {
    context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
    CWindow* framework = FrameworkWindow();
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (!info || !framework || DontCallWinMoveWindow() ||
        (framework->OptionFlags() & kWindowFixedSize))
        return kWindowProcHandled;
    IVLUnknown* element = Aggregate();
    Sorvex::TLayoutPoint minimal{0, 0};
    if (element)
        minimal = GetLayoutService()->CalcSize(element, kWmLayoutAxisFree, 0, kWmLayoutAxisFree, 0,
                                               kWmMinimalSizeFlags, nullptr, false);
    const auto larger = [](float a, int32_t b) {
        return static_cast<int32_t>(std::ceil(std::max(a, static_cast<float>(b))));
    };
    info->ptMinTrackSize.x = larger(minimal.x, GetSystemMetrics(kSMCxMin));
    info->ptMinTrackSize.y = larger(minimal.y, GetSystemMetrics(kSMCyMin));
    return kWindowProcHandled;
}

void CWinSorvexWindow::ConstrainRequestedSize(HWND window, WINDOWPOS* pos) {
    CView* view = View();
    IVLUnknown* element = Aggregate();
    if (!pos || (pos->flags & kSWPNoSize) || !view || !element || !view->DoesLayout()) return;
    // Nothing to keep when the content keeps its size.
    TRect frame(WmPixelsToFixed(pos->x), WmPixelsToFixed(pos->y), WmPixelsToFixed(pos->x + pos->cx),
                WmPixelsToFixed(pos->y + pos->cy));
    view->DispatchConvertFrame(&frame, false, nullptr);
    if (::TPoint(frame.right - frame.left, frame.bottom - frame.top) == view->Size()) return;
    // The nearest size the layout takes (the layout measures the window with its frame): at
    // least its minimal and at most its maximal one, in whole pixels.
    Sorvex::ILayoutService* layout = GetLayoutService();
    const Sorvex::TLayoutPoint minimal = layout->CalcSize(
        element, kWmLayoutAxisFree, 0, kWmLayoutAxisFree, 0, kWmMinimalSizeFlags, nullptr, false);
    const Sorvex::TLayoutPoint maximal = layout->CalcSize(
        element, kWmLayoutAxisFree, 0, kWmLayoutAxisFree, 0, kWmMinimalSizeFlags, nullptr, true);
    const auto nearest = [](int32_t asked, float least, float most) {
        float size = static_cast<float>(asked);
        // A layout whose largest size is no more than its least (a window of scrolling panes,
        // which want no size of their own) sets no upper limit.
        if (std::isfinite(most) && most > 0 && most > least) size = std::min(size, most);
        if (std::isfinite(least)) size = std::max(size, least);
        return static_cast<int32_t>(std::lround(size));
    };
    const int32_t newWidth = nearest(pos->cx, minimal.x, maximal.x);
    const int32_t newHeight = nearest(pos->cy, minimal.y, maximal.y);
    if (newWidth == pos->cx && newHeight == pos->cy) return;
    // Sized from the left or top edge, the opposite edge stays where it is.
    // The request is in the parent's client points (a document window's, the MDI client's).
    RECT now{};
    GetWindowRect(window, &now);
    if (HWND parent = GetAncestor(window, kGAParent);
        parent && (GetWindowLongW(window, kGWLStyle) & kWSChild)) {
        POINT corners[2] = {{now.left, now.top}, {now.right, now.bottom}};
        MapWindowPoints(nullptr, parent, corners, 2);
        now = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    if (newWidth != pos->cx) {
        if (pos->x != now.left) pos->x += pos->cx - newWidth;
        pos->cx = newWidth;
    }
    if (newHeight != pos->cy) {
        if (pos->y != now.top) pos->y += pos->cy - newHeight;
        pos->cy = newHeight;
    }
}

int32_t CWinSorvexWindow::HandleWindowPosChanged(HWND window, const WINDOWPOS* pos,
                                                 LRESULT* result) {
    if (!pos) return kWindowProcPass;
    if ((pos->flags & (kSWPNoSize | kSWPNoMove)) != (kSWPNoSize | kSWPNoMove))
        if (CWindow* framework = FrameworkWindow()) framework->PersPosOrSizeChanged();
    // The view is the window's content: it takes the client area that the caption, the borders
    // and the edge leave, never the outer size, which would lay it out too large first.
    RECT client{};
    GetClientRect(window, &client);
    if (BackBuffer() && !(pos->flags & kSWPNoSize))
        BackBuffer()->SetSize(static_cast<int16_t>(client.right),
                              static_cast<int16_t>(client.bottom));
    *result = 0;
    if (DontCallWinMoveWindow()) return kWindowProcHandled;
    TakeWindowPlace(window, pos, POINT{client.right, client.bottom});
    // Handled: the default procedure sends no WM_MOVE or WM_SIZE after it.
    return kWindowProcHandled;
}

int32_t CWinSorvexWindow::HandleChar(WPARAM wParam) {
    return DeliverTypedCharacters(wParam);
}

int32_t DeliverTypedCharacters(WPARAM wParam) {
    CDispatcher* dispatcher = gApplication ? gApplication->Dispatcher() : nullptr;
    if (!dispatcher) return kWindowProcHandled;
    CSelection* target = WmCharTarget();
    if (!target) {
        VHBeep();
        return kWindowProcHandled;
    }
    // The window that had the keys; a target that opens a field of its own moves them on.
    HWND keysWindow = GetFocus();
    TWinCharEvents* chars = dispatcher->AcquireCharEvents();
    chars->SetChar(static_cast<uint16_t>(wParam));
    // The characters already typed join the batch, up to a key that may be a shortcut.
    MSG next;
    while (PeekMessageW(&next, nullptr, 0, 0, kPMNoRemove)) {
        if (next.message == kWMKeyDown) {
            if (dispatcher->CanBeShortcut(&next, CApplication::sModifiers, target->SelFlags()))
                break;
            PeekMessageW(&next, next.hwnd, next.message, next.message, kPMRemove);
            TranslateMessage(&next);
        } else if (next.message == kWMKeyUp) {
            PeekMessageW(&next, next.hwnd, next.message, next.message, kPMRemove);
        } else if (next.message == kWMChar) {
            PeekMessageW(&next, next.hwnd, next.message, next.message, kPMRemove);
            chars->AppendChar(next);
        } else {
            break;
        }
    }
    try {
        // Refusals of one character by targets that only hand the target on to each other.
        int32_t handOvers = 0;
        for (CSelection* current = target; current;) {
            const int32_t left = chars->MoreChars();
            const bool took = current->HandleChar(chars);
            if (took && !chars->PlusPlus()) break;
            CSelection* now = WmCharTarget();
            const bool stuck = !took && chars->MoreChars() == left;
            // A field whose native window takes the characters itself refused one collected
            // before it had them (a formula typed quickly after "="): it and those after it go
            // to that window in their order, once (the window may hand them back here).
            HWND field = stuck && !sHandingToField ? NativeFieldOf(current) : nullptr;
            if (stuck && !field && !sHandingToField && GetFocus() != keysWindow) field = GetFocus();
            if (field) {
                struct THanding {
                    THanding() { sHandingToField = true; }
                    ~THanding() { sHandingToField = false; }
                } handing;
                do
                    SendMessageW(field, kWMChar, chars->Char(), chars->CurrentLParam());
                while (chars->PlusPlus());
                break;
            }
            handOvers = stuck && now != current ? handOvers + 1 : 0;
            if (stuck && (now == current || handOvers > kWmMaxTargetHandOvers)) {
                VHBeep();
                handOvers = 0;
                if (!chars->PlusPlus()) break;
            }
            current = now;
        }
    } catch (...) {
        dispatcher->ReleaseCharEvents(chars);
        throw;
    }
    dispatcher->ReleaseCharEvents(chars);
    return kWindowProcHandled;
}

int32_t CWinSorvexWindow::HandleSysCommand(HWND window, uint32_t message, WPARAM wParam,
                                           LPARAM lParam, LRESULT* result,
                                           TWindowProcContext* context) {
    const int8_t kind = Kind();
    const uintptr_t command = wParam & kSCCommandMask;
    const uintptr_t area = wParam & kSCAreaMask;
    if ((kind == kWmThinPaletteKind || kind == kWmSizeablePaletteKind) &&
        command == kWmSCDefaultCommand) {
        VHPostMessage(window, kWMSysCommand, kSCClose + area, lParam);
        return kWindowProcHandled;
    }
    if (command == kSCClose && kind >= kWmFirstModalDialogKind && kind <= kWmLastModalDialogKind) {
        CWindow* framework = FrameworkWindow();
        if (framework && !OwnerTakesClose()) {
            TMessage request(kWmMsgWindowCloseRequest, nullptr);
            TValue how;
            how.Set(kWmTypeCloseHow, kWmCloseHowSystemMenu);
            request.SetElement(kWmParamCloseHow, &how, true);
            framework->Message(&request);
        }
        return kWindowProcHandled;
    }
    return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
}
