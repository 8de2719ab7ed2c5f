// The frame window's messages that go to the program's services: typed characters to the
// temporary selection, the context menu of the view or selection, a caption click while a
// temporary selection is up, the keyboard's language, the system's settings and colours, and
// the mouse wheel.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "graphics/values/ink.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "host/window/window_types.h"
#include "desktop/mdi/mdi_frame.h"
#include "ui/desktop/desktop.h"
#include "ui/icons/icon.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_hit_test.h"

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

constexpr uint32_t kFrameWMSysColorChange = 0x0015;
constexpr uint32_t kFrameWMInputLangChange = 0x0051;
constexpr uint32_t kFrameWMSettingChange = 0x001A;
constexpr uint32_t kFrameWMPaletteChanged = 0x0311;
// A context menu asked for from the keyboard, and where a view then shows it.
constexpr LPARAM kContextMenuFromKeys = -1;
constexpr Fixed kKeyboardMenuOffset = 5 * kFixedOne;
// The search for the view under a context click: as deep as it goes, every view.
constexpr int32_t kContextMenuDepth = 0x7FFF;
constexpr uint16_t kContextMenuFindFlags = 0x8001;
constexpr uint8_t kContextMenuButton = 2;
// A temporary selection: clicks on the caption move the frame without activating anything.
constexpr uint16_t kSelFlagTemporary = 0x0002;
constexpr WPARAM kSCMoveByCaption = kSCMove + kHTCaption;

// Counts the system's setting changes; starts at 1.
int32_t sSystemSettingsSeed = 1;

// The framework window that a window access belongs to, or null.
CWindow* WindowOfAccess(ISorvexWindowAccess* access) {
    if (!access) return nullptr;
    TempRef<ICObject> object(static_cast<ICObject*>(access->AcquireInterface(IID_ICObject)));
    CObject* base = object ? object->BaseObject() : nullptr;
    // The access of a window's implementation may answer for the implementation itself.
    if (base && base->IsA(kCViewBehaviorClassTag)) base = static_cast<CViewBehavior*>(base)->View();
    return base && base->IsA(kCWindowClassTag) ? static_cast<CWindow*>(base) : nullptr;
}

} // namespace

int32_t CMDIFrame::ServiceMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result) {
    switch (message) {
    case kWMChar:
        return DeliverTypedCharacters(wParam);
    case kWMContextMenu:
        return ContextMenuMessage(lParam);
    case kWMNCLButtonDown: {
        if (wParam != static_cast<WPARAM>(kHTCaption)) return kWindowProcPass;
        CWindow* front =
            gFrontWindowAccess == WindowAccess() ? this : WindowOfAccess(gFrontWindowAccess);
        CContextTarget* target = front ? front->ContextTarget() : nullptr;
        CSelection* top = target ? target->TopSelection() : nullptr;
        if (!top || !(top->SelFlags() & kSelFlagTemporary)) return kWindowProcPass;
        SendMessageW(window, kWMSysCommand, kSCMoveByCaption, lParam);
        return kWindowProcHandled;
    }
    case kFrameWMInputLangChange:
        // The keyboard's new language sets the encoding of typed characters.
        if (CDispatcher* dispatcher = gApplication ? gApplication->Dispatcher() : nullptr)
            dispatcher->SetInputLanguage(static_cast<uint8_t>(wParam),
                                         static_cast<uintptr_t>(lParam));
        return kWindowProcPass;
    case kFrameWMSettingChange:
    case kFrameWMPaletteChanged:
        if (message == kFrameWMPaletteChanged && reinterpret_cast<HWND>(wParam) == window)
            return kWindowProcHandled;
        ++sSystemSettingsSeed;
        if (gApplication) gApplication->SystemSettingChanged();
        return kWindowProcHandled;
    case kFrameWMSysColorChange:
        SystemColoursChanged();
        return kWindowProcPass;
    case kWMMouseWheel:
        return WheelMessage(wParam);
    default:
        (void)result;
        return kWindowProcPass;
    }
}

int32_t CMDIFrame::ContextMenuMessage(LPARAM lParam) {
    CView* view = this;
    ::TPoint point;
    if (lParam == kContextMenuFromKeys) {
        CObject* target = DefaultTarget();
        if (target && target->IsA(kCSelectionClassTag))
            return static_cast<CSelection*>(target)->DoContextMenu(nullptr, nullptr, 0)
                       ? kWindowProcHandled
                       : kWindowProcPass;
        if (!target || !target->IsA(kCViewClassTag)) return kWindowProcPass;
        view = static_cast<CView*>(target);
        point = ::TPoint(kKeyboardMenuOffset, kKeyboardMenuOffset);
    } else {
        ::TPoint at(IntToFixed(static_cast<int16_t>(lParam & 0xFFFF)),
                    IntToFixed(static_cast<int16_t>((lParam >> 16) & 0xFFFF)));
        GlobalToLocal(&at, nullptr, 1);
        TViewHitTest test;
        test.point = at;
        test.message = kHitTestEveryView;
        if (CView* found = FindViewAt(&test, kContextMenuDepth, kContextMenuFindFlags)) {
            view = found;
            point = test.point;
        } else {
            point = at;
        }
    }
    TValue menu;
    if (view->HandleGetProp(kPropContextMenu, &menu, nullptr, false) < 0 || menu.IsEmpty())
        return kWindowProcPass;
    TempRef<ISorvexStandaloneMenu> shown;
    shown.Attach(AcquireContextualMenu(menu));
    if (!shown) return kWindowProcPass;
    return shown->PopUpTemporarily(view, kContextMenuButton, point, 0) ? kWindowProcHandled
                                                                       : kWindowProcPass;
}

int32_t CMDIFrame::WheelMessage(WPARAM wParam) {
    return ScrollViewsByWheel(this, wParam);
}

void CMDIFrame::SystemColoursChanged() {
    // The system inks and the icons' colours that the program keeps follow the display's.
    TIcon::UpdateSystemColors();
    CDesktop::SetSystemInks();
    InvalidateFoci();
}
