// The frame window's procedure: the frame's own window work (creation and destruction, closing,
// the end of the session, activation, capture, keys), the main thread's share of other threads'
// work (0x8023, 0x8024, 0x8026, 0x8028), and the control notifications it hands back to the
// controls that sent them (0x8001, 0x8018).
#include "desktop/mdi/docking_view_implementation.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/types_array.h"
#include "core/layout/layout_interfaces.h"
#include "graphics/focus/window_access.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/clipboard/drag_drop.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/drag_drop/dragger.h"
#include "desktop/drag_drop/drop_target.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_handler.h"
#include "host/window/menus/menus.h"
#include "desktop/services/tool_tip_service.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/signal.h"
#include "storage/documents/document.h"
#include "ui/desktop/desktop.h"
#include "ui/views/layout/layout_service_holder.h"
#include "ui/views/layout/layouter.h"
#include "ui/application_frame/status_bar.h"
#include "ui/views/view_hit_test.h"

#include <iterator>

namespace Sorvex::Win {
namespace {

// The frame's messages, in the order the registry takes them.
constexpr uint32_t kFrameProcMessages[] = {
    0x104, 0x100, 0x105,  0x101,  0x2B,   0x2C,   0x138,  0x115, 0x114, 0x111, 0x4E,
    0x02,  0x03,  0x05,   0x201,  0x203,  0x204,  0x206,  0x207, 0x209, 0x205, 0x200,
    0x215, 0x7B,  0x07,   0x112,  0x20,   0x53,   0x8001, 0x110, 0x01,  0x1C,  0x06,
    0x86,  0x22,  0x21,   0x24,   0x46,   0x47,   0x10,   0x51,  0x102, 0xA1,  0x81,
    0x11,  0x16,  0x8023, 0x8028, 0x8024, 0x8026, 0x311,  0x30F, 0x1A,  0x218, 0x31A};
static_assert(std::size(kFrameProcMessages) == 55);

// The menu messages the frame hands to the menu handler: a pull-down sets its entries up as it
// opens, the selected entry's help text, the tear-off drag.
constexpr uint32_t kFrameMenuMessages[] = {kWMInitMenuPopup, kWMMenuSelect, kWMEnterIdle,
                                           kWMExitMenuLoop};

// A control's notification handed back to it (wParam the message received), and a WM_NOTIFY
// handed back to the control that sent it.
constexpr uint32_t kMsgReflectedToControl = 0x8001;
constexpr uint32_t kMsgReflectedNotify = 0x8018;

constexpr uint32_t kFrameWMPaletteChanged = 0x0311;
constexpr uint32_t kFrameWMSysColorChange = 0x0015;
constexpr uint32_t kFrameWMInputLangChange = 0x0051;
constexpr uint32_t kFrameWMSettingChange = 0x001A;
constexpr uint32_t kFrameWMPowerBroadcast = 0x0218;

// CApplication::sModifiers.
constexpr uint8_t kModifierAlt = 0x01;
constexpr uint8_t kModifierShift = 0x02;
constexpr uint8_t kModifierCapsLock = 0x04;
constexpr uint8_t kModifierControl = 0x10;

// A drop on a view (the dragger under kParamFrameDragger).
constexpr uint32_t kMsgFrameDrop = 0xAE814;
constexpr uint32_t kParamFrameDragger = 0xAE817;

// The nesting byte's high counter starts here: a floating window's caption is being dragged.
constexpr uint8_t kNestingCaptionDrag = 0x10;

POINT PointOfLParam(LPARAM lParam) {
    return POINT{static_cast<int16_t>(lParam & 0xFFFF),
                 static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

LPARAM LParamOfPoint(POINT point) {
    return static_cast<LPARAM>((static_cast<uint32_t>(point.y & 0xFFFF) << 16) |
                               static_cast<uint32_t>(point.x & 0xFFFF));
}

CDesktop* TheDesktop() {
    CObject* desktop = gDesktop;
    return desktop && desktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(desktop) : nullptr;
}

// Posts the message to the application (the reference passes).
void PostToApplication(TMessage* message) {
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    try {
        if (dispatcher) dispatcher->PostMessage(message, gApplication, nullptr, 0);
    } catch (...) {
        message->Release();
        throw;
    }
    message->Release();
}

void RaisePending() {
    if (gLoom) gLoom->RaisePendingException();
}

// Sets the frame's guard flag for its own location and size changes for the object's life.
class TFrameOwnPlacement {
public:
    explicit TFrameOwnPlacement(CMDIFrame* f) : frame(f), wasSet(f->GuardFlags() & kGuardBit) {
        frame->SetGuardFlags(kGuardBit, true);
    }
    ~TFrameOwnPlacement() { frame->SetGuardFlags(kGuardBit, wasSet); }
    TFrameOwnPlacement(const TFrameOwnPlacement&) = delete;
    TFrameOwnPlacement& operator=(const TFrameOwnPlacement&) = delete;

private:
    static constexpr uint16_t kGuardBit = CMDIFrame::kGuardOwnPlacement;
    CMDIFrame* frame;
    bool wasSet;
};

// The help key's message, which the context-help loop takes the place of.
constexpr uint32_t kFrameWMKeyF1 = 0x004D;

// WINDOWPOS flags.
constexpr uint32_t kFrameSWPNoSize = 0x0001;

} // namespace
} // namespace Sorvex::Win

using namespace Sorvex::Win;

// The drop target of the frame window while it exists.
class CMDIFrame::TFrameDrop {
public:
    TFrameDrop(CMDIFrame* frame, HWND w) : target(frame), window(w) {}
    TSorvexDropTarget target;
    HWND window;
};

IVLUnknown* CMDIFrame::XFrameWindowProc::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IWindowProc || iid == IID_IVLUnknown) return this;
    return nullptr;
}

XMDIFrameProcRegistry* CMDIFrame::MakeFrameProcRegistry() {
    auto* registry = new XMDIFrameProcRegistry(nullptr, &windowProc, true, kFrameProcMessages,
                                               static_cast<int32_t>(std::size(kFrameProcMessages)));
    registry->AddMessages(&windowProc, kFrameMenuMessages,
                          static_cast<int32_t>(std::size(kFrameMenuMessages)));
    return registry;
}

void CMDIFrame::FrameWindowCreated(HWND window) {
    SetWinWindow(window);
    // The first frame serves the main thread's requests of the other threads from now on.
    if (CDesktop* desktop = TheDesktop(); desktop && !desktop->FrameWindow())
        desktop->SetFrameWindow(window);
    if (!dropTarget) {
        auto* drop = new TFrameDrop(this, window);
        if (RegisterDragDrop(window, &drop->target) == kDragDropOk)
            dropTarget = drop;
        else
            delete drop;
    }
}

void CMDIFrame::FrameWindowDestroyed(HWND window) {
    // The program's message loop ends with the window that served the main thread.
    CDesktop* desktop = TheDesktop();
    if (desktop && desktop->FrameWindow() == window) {
        desktop->SetFrameWindow(nullptr);
        PostQuitMessage(0);
    }
    if (dropTarget) {
        RevokeDragDrop(dropTarget->window);
        delete dropTarget;
        dropTarget = nullptr;
    }
    if (WinWindow() == window) SetWinWindow(nullptr);
}

int32_t CMDIFrame::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                              LRESULT* result, TWindowProcContext* context) {
    int32_t answer = kWindowProcPass;
    switch (message) {
    case kMsgRelayTMessage:
    case kMsgPostTMessage:
    case kMsgRelayUIOperation:
    case kMsgDeliverForWaiter:
        ServeMainThreadWork(message, wParam, lParam, result);
        return kWindowProcHandled;

    case kWMHelp:
        return HandleHelp(this, wParam, reinterpret_cast<const HELPINFO*>(lParam), result)
                   ? kWindowProcHandled
                   : kWindowProcPass;
    case kWMNCCreate:
        FrameWindowCreated(window);
        break;
    case kWMDestroy:
        // The placement the user left is kept before the frame lets the window go.
        SavePlacementOf(window);
        FrameWindowDestroyed(window);
        break;
    case kWMMove:
    case kWMSize:
    case kWMWindowPosChanged:
        answer = PlacementMessage(window, message, wParam, lParam);
        break;

    case kWMClose:
        // Only the application's quit handling closes the frame.
        PostToApplication(new TMessage(kMsgQuitApplication, this));
        return kWindowProcHandled;
    case kWMQueryEndSession:
    case kWMEndSession:
    case kFrameWMPowerBroadcast:
        return SessionMessage(window, message, result);

    case kWMActivateApp:
        if (wParam == 0 && captionActive) SendMessageW(window, kWMNCActivate, 0, 0);
        if (gApplication) gApplication->ProcessSwitch(wParam != 0);
        break;
    case kWMNCActivate:
        if (nestingCounts != 0 && wParam == 0) {
            // The caption keeps its active look; a caption drag refuses the deactivation.
            *result = nestingCounts < kNestingCaptionDrag ? 1 : 0;
            return kWindowProcHandled;
        }
        captionActive = wParam != 0;
        // Another program's window in front: no docked palette stays shown active.
        if (wParam == 0) DeactivateDockedPalette();
        break;
    case kWMMouseActivate:
        if (gApplication && gApplication->SwitchSignal() &&
            gApplication->SwitchSignal()->Pending()) {
            *result = kMAActivateAndEat;
            return kWindowProcHandled;
        }
        // A temporary selection of the frame keeps the activation where it is.
        if (CContextTarget* target = ContextTarget())
            if (CSelection* top = target->TopSelection();
                top && (top->SelFlags() & kSelTemporary)) {
                *result = kMANoActivate;
                return kWindowProcHandled;
            }
        context->CallNextProc(window, message, wParam, lParam, kWindowProcPass);
        return kWindowProcHandled;
    case kWMSetFocus:
        return kWindowProcPass;

    case kWMGetMinMaxInfo:
        context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
        return kWindowProcHandled;
    case kWMWindowPosChanging:
        return kWindowProcHandled;

    case kWMSetCursor:
        if ((lParam & 0xFFFF) == kHTClient) return kWindowProcHandled;
        break;
    case kWMMouseMove:
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
    case kWMMButtonDown:
    case kWMMButtonDblClk:
    case kWMRButtonUp:
    case kWMCaptureChanged:
        answer = MouseMessage(window, message, wParam, lParam, result);
        break;

    case kWMKeyDown:
    case kWMSysKeyDown:
        NoteModifierKey(wParam, true);
        if (wParam == kVKF10 && (CApplication::sModifiers & kModifierShift)) {
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            PostMessageW(window, kWMContextMenu, reinterpret_cast<WPARAM>(window),
                         LParamOfPoint(origin));
            return kWindowProcHandled;
        }
        break;
    case kWMKeyUp:
    case kWMSysKeyUp:
        NoteModifierKey(wParam, false);
        break;

    case kWMInitMenuPopup:
    case kWMMenuSelect:
    case kWMEnterIdle:
    case kWMExitMenuLoop:
        if (CMenuHandler::FrameMenuMessage(window, message, wParam, lParam, result))
            return kWindowProcHandled;
        break;
    case kWMCommand:
        // A menu's pick has no control: the menu bar's item performs its command.
        if (lParam == 0 && CMenuHandler::PerformMenuItem(static_cast<uint32_t>(wParam & 0xFFFF)))
            return kWindowProcHandled;
        answer = ReflectToControl(reinterpret_cast<HWND>(lParam), message, wParam, lParam, result);
        break;
    case kWMHScroll:
    case kWMVScroll:
    case kWMCtlColorStatic:
        answer = ReflectToControl(reinterpret_cast<HWND>(lParam), message, wParam, lParam, result);
        break;
    case kWMDrawItem: {
        // The program's own menu entries draw themselves; a control's item goes to the control.
        if (CMenuHandler::FrameMenuMessage(window, message, wParam, lParam, result))
            return kWindowProcHandled;
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        answer = ReflectToControl(item ? item->hwndItem : nullptr, message, wParam, lParam, result);
        break;
    }
    case kWMMeasureItem:
        if (CMenuHandler::FrameMenuMessage(window, message, wParam, lParam, result))
            return kWindowProcHandled;
        answer = ReflectToControl(GetDlgItem(window, static_cast<int32_t>(wParam)), message, wParam,
                                  lParam, result);
        break;
    case kWMNotify: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || !header->hwndFrom) break;
        *result = gLoom ? gLoom->SendMainThreadMessage(header->hwndFrom, kMsgReflectedNotify,
                                                       kWMNotify, lParam)
                        : SendMessageW(header->hwndFrom, kMsgReflectedNotify, kWMNotify, lParam);
        return kWindowProcHandled;
    }
    case kMsgReflectedToControl:
        return kWindowProcHandled;

    case kWMSysCommand:
        if ((wParam & kSCCommandMask) == kSCContextHelp) {
            // The mode lasts while the default processing runs the context-help loop.
            TContextHelpScope mode(this);
            context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
            return kWindowProcHandled;
        }
        break;

    case kFrameWMSettingChange:
    case kFrameWMPaletteChanged:
    case kWMChar:
    case kWMContextMenu:
    case kWMNCLButtonDown:
    case kFrameWMInputLangChange:
    case kFrameWMSysColorChange:
        answer = ServiceMessage(window, message, wParam, lParam, result);
        if (answer != kWindowProcPass) return answer;
        break;
    case kWMMouseWheel:
        // The wheel's end is offered to nothing else.
        return ServiceMessage(window, message, wParam, lParam, result);

    default:
        break;
    }
    if (answer == kWindowProcPass)
        if (XWinToolTipService* tips = XWinToolTipService::Current())
            tips->RelayEvent(window, message, wParam, lParam);
    return answer;
}

int32_t CMDIFrame::ReflectToControl(HWND control, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result) {
    // A menu's command has no control: it goes on to the default processing.
    if (!control) return kWindowProcPass;
    const LPARAM carried =
        message == kWMDrawItem || message == kWMMeasureItem ? lParam : static_cast<LPARAM>(wParam);
    const LRESULT answer = VHSendMessageW(control, kMsgReflectedToControl, message, carried);
    RaisePending();
    if (answer == 0) return kWindowProcPass;
    const bool commandLike =
        message == kWMCommand || message == kWMHScroll || message == kWMVScroll;
    *result = commandLike ? 0 : answer;
    return kWindowProcHandled;
}

int32_t CMDIFrame::SessionMessage(HWND window, uint32_t message, LRESULT* result) {
    if (message == kFrameWMPowerBroadcast) {
        *result = 1; // every power request is granted
        return kWindowProcHandled;
    }
    if (message == kWMEndSession) {
        // A write that fails (a full disk, the size limit of files) keeps the file's last save
        // and is told as a quit's is, once; nothing is thrown into the message loop.
        if (gApplication) {
            try {
                gApplication->SavePreferences();
            } catch (CException* e) {
                try {
                    gApplication->QuitSaveFailed(e, nullptr);
                } catch (CException* cancelled) {
                    cancelled->Release(); // the session's end is not the user's to cancel
                }
            }
        }
        return kWindowProcPass;
    }
    // A quit under way (its saving question may stand) ends the program itself, or its Cancel
    // keeps it: agreed for it, the session's end would end the program under that question,
    // the changes unsaved.
    if (gApplication && gApplication->Quitting()) {
        *result = 0;
        return kWindowProcHandled;
    }
    *result = 1;
    // The session's end asks as a quit does, in front of the user: a changed document's
    // saving question, answered Cancel, keeps the session.
    SetForegroundWindow(window);
    if (gApplication) {
        // The application may refuse to quit: then the session does not end.
        TMessage quit(kMsgQuitApplication, this);
        try {
            if (gApplication->Message(&quit) != 0) *result = 0;
        } catch (CException* e) {
            // What kept the program (a document's save that failed) is told as a quit's own
            // failure is; a cancelled saving question is silent.
            e->ErrorAlert(&quit, 0);
            e->Release();
            *result = 0;
        }
    }
    return kWindowProcHandled;
}

int32_t CMDIFrame::MouseMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                LRESULT* result) {
    switch (message) {
    case kWMMouseMove: {
        if (captureMode == 0) return kWindowProcPass;
        POINT at = PointOfLParam(lParam);
        ClientToScreen(window, &at);
        if (at.x == captureStart.x && at.y == captureStart.y) return kWindowProcHandled;
        SetCaptureMode(0);
        return kWindowProcPass;
    }
    case kWMLButtonDown:
    case kWMLButtonDblClk:
    case kWMRButtonDown:
    case kWMRButtonDblClk:
        // Clicks on the bare frame do nothing.
        if (captureMode != 0) *result = ForwardCapturedClick(window, message, wParam, lParam);
        return kWindowProcHandled;
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        if (captureMode == 0) return kWindowProcPass;
        *result = ForwardCapturedClick(window, message, wParam, lParam);
        return kWindowProcHandled;
    case kWMRButtonUp: {
        CDesktop* desktop = TheDesktop();
        return desktop && desktop->Modality() != 0 ? kWindowProcHandled : kWindowProcPass;
    }
    case kWMCaptureChanged:
        if (captureMode != 0) {
            if (XWinToolTipService* tips = XWinToolTipService::Current())
                tips->SendToolTipMessage(true);
            captureMode = 0;
        }
        return kWindowProcPass;
    default:
        return kWindowProcPass;
    }
}

void CMDIFrame::NoteModifierKey(WPARAM key, bool down) {
    uint8_t bit = 0;
    switch (key) {
    case kVKShift:
        bit = kModifierShift;
        break;
    case kVKControl:
        bit = kModifierControl;
        break;
    case kVKMenu:
        bit = kModifierAlt;
        break;
    case kVKCapital:
        bit = kModifierCapsLock;
        break;
    default:
        return;
    }
    if (down)
        CApplication::sModifiers |= bit;
    else
        CApplication::sModifiers = static_cast<uint8_t>(CApplication::sModifiers & ~bit);
}

void CMDIFrame::SetCaptureMode(int32_t mode) {
    const auto next = static_cast<uint8_t>(mode);
    if (next == captureMode) return;
    HWND window = WinWindow();
    if (captureMode == 0) {
        if (window) SetCapture(window);
        if (XWinToolTipService* tips = XWinToolTipService::Current())
            tips->SendToolTipMessage(false);
        SetCursor(nullptr);
        GetCursorPos(&captureStart);
    } else if (next == 0) {
        // Losing the capture ends the mode as well (WM_CAPTURECHANGED).
        ReleaseCapture();
    }
    captureMode = next;
}

LRESULT CMDIFrame::ForwardCapturedClick(HWND window, uint32_t message, WPARAM wParam,
                                        LPARAM lParam) {
    HWND under = nullptr;
    POINT at = PointOfLParam(lParam);
    if (captureMode == 2) {
        ClientToScreen(window, &at);
        under = WindowFromPoint(at);
    }
    SetCaptureMode(0);
    if (!under) return 0;
    ScreenToClient(under, &at);
    return VHSendMessageW(under, message, wParam, LParamOfPoint(at));
}

bool CMDIFrame::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    const bool inside = CWindow::DoHitTest(test, hit, goOn);
    if (!inside || test->message != kHitTestDrag || !test->dragger ||
        !test->dragger->IsA(kCDraggerClassTag))
        return inside;
    auto* dragger = static_cast<CDragger*>(test->dragger);
    const int32_t documents = dragger->DropTypes()->Find(kDropTypeDocuments);
    if (documents < 0) return inside;
    dragger->AcceptType(documents, 0);
    dragger->SetCantMove(true);
    dragger->SetDropView(this);
    test->dropHit = true;
    *hit = true;
    return inside;
}

namespace {

// DropMsg: each dropped document goes to the application as an Open message.
uintptr_t FrameDropMsg(CObject* self, TMessage* message) {
    TValue* parameter = message ? message->LookupParameter(kParamFrameDragger) : nullptr;
    CObject* object = parameter ? parameter->ObjectPayload() : nullptr;
    if (parameter) parameter->Release();
    if (!object || !object->IsA(kCDraggerClassTag)) return 0;
    auto* dragger = static_cast<CDragger*>(object);
    if (dragger->AcceptedType() < 0) return 0;
    for (int32_t i = 1; i <= dragger->ItemCount(); ++i)
        PostToApplication(new TMessage(kMsgOpenDocument, self, 0, 1, kParamDirectObject,
                                       kEncodeObject, dragger->Item(i), 0u));
    return 0;
}

uintptr_t RunFrameContextHelp(uintptr_t frame) {
    reinterpret_cast<CMDIFrame*>(frame)->RunContextHelp();
    return 0;
}

// kContextHelpMsg: refused without a window; a query is answered yes.
uintptr_t FrameContextHelpMsg(CObject* self, TMessage* message) {
    auto* frame = static_cast<CMDIFrame*>(self);
    if (!frame->FrameWindow())
        return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusNotAvailable));
    if (message && message->IsQuery()) return 0;
    // The system's context-help loop runs where the windows live.
    if (gLoom && gLoom->ThisThread() != gLoom->MainThread())
        gLoom->DoUIOperation(&RunFrameContextHelp, reinterpret_cast<uintptr_t>(frame));
    else
        frame->RunContextHelp();
    return 0;
}

} // namespace

void CMDIFrame::RunContextHelp() {
    HWND window = FrameWindow();
    if (!window) return;
    MSG pending;
    PeekMessageW(&pending, nullptr, kFrameWMKeyF1, kFrameWMKeyF1, kPMRemove);
    TContextHelpScope mode(this);
    SendMessageW(window, kWMSysCommand, kSCContextHelp, 0);
}

void CMDIFrame::RegisterProcedureMethods() {
    RegisterMessageMethod(&sClass, kMsgFrameDrop, &FrameDropMsg);
    RegisterMessageMethod(&sClass, kContextHelpMsg, &FrameContextHelpMsg);
}

void CMDIFrame::KeepOnScreen(HWND window) {
    CDesktop* desktop = TheDesktop();
    RECT r{};
    if (!desktop || IsIconic(window) || !GetWindowRect(window, &r)) return;
    TRect place(IntToFixed(r.left), IntToFixed(r.top), IntToFixed(r.right), IntToFixed(r.bottom));
    TRect work;
    const int32_t screen = desktop->WindowScreen(place, &work);
    if (!desktop->TestDragArea(&place, screen)) return;
    SetWindowPos(window, nullptr, FixedRound(place.left), FixedRound(place.top), 0, 0,
                 kSWPNoSize | kSWPNoZOrder | kSWPNoActivate);
}

int32_t CMDIFrame::PlacementMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMMove) {
        if (guardFlags & kGuardOwnPlacement) return kWindowProcPass;
        // The client origin on the screen is the frame's place on the desktop.
        const POINT moved = PointOfLParam(lParam);
        ::TPoint where{IntToFixed(moved.x), IntToFixed(moved.y)};
        if (CView* super = SuperView()) super->GlobalToLocal(&where, nullptr, 1);
        if (!(where == Location())) {
            TFrameOwnPlacement guard(this);
            SetLocation(where);
            InValidateWndZoomState();
            InvalidateMousePos(false);
            HandleDeltaNoti(kDeltaMoved, nullptr);
        }
        KeepOnScreen(window);
        return kWindowProcPass;
    }
    if (message == kWMSize) {
        // What the user left is what the next start shows, even without a change of size.
        if (IsWindowVisible(window)) {
            if (wParam == kSizeMaximized)
                SetMaximizedStored(true);
            else if (wParam == kSizeRestored)
                SetMaximizedStored(false);
        }
        if (destroying) return kWindowProcPass;
        if (statusBar) {
            TempRef<IWinWindowAccess> access(
                static_cast<IWinWindowAccess*>(statusBar->AcquireInterface(IID_IWinWindowAccess)));
            HWND bar = access ? access->WinWindow() : nullptr;
            if (bar && bar != window) SendMessageW(bar, kWMSize, wParam, lParam);
        }
        if (wParam == kSizeMinimized || (guardFlags & kGuardOwnPlacement)) return kWindowProcPass;
        if (!WinWindow()) return kWindowProcHandled;
        if (lParam == 0 && Size() == ::TPoint()) return kWindowProcHandled;
        const POINT sized = PointOfLParam(lParam);
        TakeContentSize(::TPoint{IntToFixed(sized.x), IntToFixed(sized.y)});
        return kWindowProcHandled;
    }
    // WM_WINDOWPOSCHANGED
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!pos || (pos->flags & kFrameSWPNoSize)) return kWindowProcPass;
    ::TRect content{IntToFixed(pos->x), IntToFixed(pos->y), IntToFixed(pos->x + pos->cx),
                    IntToFixed(pos->y + pos->cy)};
    DispatchConvertFrame(&content, false);
    const ::TPoint size{content.right - content.left, content.bottom - content.top};
    if (size == Size()) return kWindowProcPass;
    SetSizeDirect(size);
    Sorvex::ILayoutService* layout = GetLayoutService();
    TempRef<Sorvex::ILayoutSession> session(layout->NewSession());
    TempRef<IVLUnknown> element(AcquireAggregation(IID_IVLUnknown));
    if (!element) element = TempRef<IVLUnknown>(AcquireInterface(IID_IVLUnknown));
    session->SetRoot(element.Get());
    session->LayoutRoot(
        Sorvex::TLayoutPoint{static_cast<float>(pos->cx), static_cast<float>(pos->cy)});
    session->Finish();
    return kWindowProcPass;
}

void CMDIFrame::TakeContentSize(const ::TPoint& size) {
    if (size == Size()) return;
    TFrameOwnPlacement guard(this);
    SetSizeDirect(size);
    InValidateWndZoomState();
    InvalidateMousePos(false);
    if (DoesLayout()) {
        ::TRect content;
        DispatchSizeInfo(kSizeOuterFrame, &content);
        TLayoutPB request;
        request.desired = ::TPoint{content.right - content.left, content.bottom - content.top};
        request.kindX = kLayoutPBFixed;
        request.kindY = kLayoutPBFixed;
        TLayouter layouter;
        layouter.Layout(this, &request, kLayoutNoInvalidate);
        return;
    }
    HandleDeltaNoti(kDeltaResized, nullptr);
    LayoutChildren(LayoutFixedToFloat(size.x), LayoutFixedToFloat(size.y));
}
