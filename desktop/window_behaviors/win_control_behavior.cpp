#include "desktop/window_behaviors/win_control_behavior.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/graphics/graphics_region.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

TClass CWinControlBehavior::sClass(kCWinControlBehaviorClassTag, kCWinWindowBehaviorClassTag, 0,
                                   &CWinControlBehavior::RegisterClass);

namespace {

constexpr uint32_t kControlBehaviorMessages[] = {kWMPaint};

} // namespace

CWinControlBehavior::CWinControlBehavior(const CObject* view, int32_t kind, IVLUnknown* outer)
    : CWinWindowBehavior(view, kind, outer) {}

CWinControlBehavior::~CWinControlBehavior() = default;

void CWinControlBehavior::SetHideIfDoesNotApply(bool on) {
    if (on)
        controlState |= kControlStateHideIfDoesNotApply;
    else
        controlState &= static_cast<uint16_t>(~kControlStateHideIfDoesNotApply);
}

void CWinControlBehavior::SetWindowFont(HFONT f) {
    if (!WinWindow()) return;
    SendToControl(kWMSetFont, reinterpret_cast<WPARAM>(f), 1);
    font = f;
}

LRESULT CWinControlBehavior::SendToControl(uint32_t message, WPARAM wParam, LPARAM lParam) {
    HWND window = WinWindow();
    if (!window) return 0;
    if (gLoom) return gLoom->SendMainThreadMessage(window, message, wParam, lParam);
    return VHSendMessageW(window, message, wParam, lParam);
}

int32_t CWinControlBehavior::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    if (!parameter && (tag == kPropUnavailable2 || tag == kPropUnavailable)) {
        const uint16_t bit =
            tag == kPropUnavailable2 ? kControlStateDisabled2 : kControlStateDisabled;
        out->AddToList(kTypeBoolean, uintptr_t{(controlState & bit) ? 1u : 0u}, true);
        return 0;
    }
    return CWinWindowBehavior::GetProperty(tag, out, parameter, flag);
}

int32_t CWinControlBehavior::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (tag != kPropUnavailable2 && tag != kPropUnavailable)
        return CWinWindowBehavior::SetProperty(tag, value, parameter);
    if (!value) return kStatusBadParameter;
    uint16_t state = controlState;
    bool fromInteger = false;
    if (tag == kPropUnavailable2) {
        value->SetFlag(&state, kControlStateDisabled2);
    } else {
        state &= static_cast<uint16_t>(~(kControlStateDisabled | kControlStateDisabled2));
        if (value->Type() == kTypeInt32) {
            fromInteger = true;
            const int32_t v = value->GetInt32();
            if (v == 0)
                state |= kControlStateDisabled;
            else if (v < 0)
                state |= kControlStateDisabled2;
        } else if (value->GetBoolean()) {
            state |= kControlStateDisabled;
        }
    }
    if (state == controlState) return 0;
    controlState = state;
    CView* view = View();
    const bool hides = state & kControlStateHideIfDoesNotApply;
    if (hides && (state & kControlStateDisabled) && view) view->DispatchSetVisible(false);
    if (HWND window = WinWindow())
        VHEnableWindow(window, !(state & (kControlStateDisabled | kControlStateDisabled2)));
    if (hides && !(state & kControlStateDisabled) && view) view->DispatchSetVisible(true);
    if (!fromInteger && CObject::IsA(view, kCControlClassTag))
        static_cast<CControl*>(view)->SetSubViewsProperty(tag, const_cast<TValue*>(value));
    if (view) view->Changed(tag, true);
    return kStatusChanged;
}

void CWinControlBehavior::CreateWinWindows(CView* parentWinView) {
    const bool made = WinWindow() != nullptr;
    CWinWindowBehavior::CreateWinWindows(parentWinView);
    // The availability set before there was a native window (a dialog's buttons set up while
    // it is built) was only kept here.
    if (HWND window = WinWindow();
        window && !made && (controlState & (kControlStateDisabled | kControlStateDisabled2)))
        VHEnableWindow(window, false);
}

void CWinControlBehavior::InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) {
    registration->AddMessages(OwnWindowProc(), kControlBehaviorMessages,
                              static_cast<int32_t>(std::size(kControlBehaviorMessages)));
}

int32_t CWinControlBehavior::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* result, Sorvex::Win::TWindowProcContext* context) {
    if (message != kWMPaint)
        return CWinWindowBehavior::WindowProc(window, message, wParam, lParam, result, context);
    // The system control paints afterwards, with nothing left when the buffer took the area.
    if (IsUnderBackBuffer()) PaintIntoBackBuffer(window);
    return Sorvex::Win::kWindowProcPass;
}

void CWinControlBehavior::PaintIntoBackBuffer(HWND window) {
    HostGraphics::TRegion update;
    const int32_t kind = GetUpdateRgn(window, &update, false);
    if (kind == kRegionError || kind == kNullRegion || update.IsEmpty()) return;
    ValidateRect(window, nullptr);
    CWinWindowBehavior* owner = BackBufferOwner();
    if (!owner || !owner->WinWindow()) return;
    POINT origin{0, 0};
    MapWindowPoints(window, owner->WinWindow(), &origin, 1);
    update.Translate(origin.x, origin.y);
    TempRef<Sorvex::Win::IRequestRedraw> redraw(static_cast<Sorvex::Win::IRequestRedraw*>(
        owner->AcquireBackBuffer(Sorvex::Win::IID_IRequestRedraw)));
    if (redraw) redraw->RequestRedraw(&update);
}
