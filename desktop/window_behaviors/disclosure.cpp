#include "desktop/window_behaviors/disclosure.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "ui/views/controls/disclosure_control.h"

#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinDisclosure::sClass(kCWinDisclosureClassTag, kCWinControlBehaviorClassTag, 0,
                              &CWinDisclosure::RegisterClass);

namespace {

// WS_CHILD | WS_TABSTOP.
constexpr uint32_t kDisclosureStyle = 0x40010000;
constexpr uint32_t kDisclosureMessages[] = {kControlReflectedMessage};
// The triangles: pointing right while closed, down while open.
constexpr char16_t kClosedTriangle = 0x25B6;
constexpr char16_t kOpenTriangle = 0x25BC;

uint32_t NotificationCode(LPARAM lParam) {
    return static_cast<uint32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
}

} // namespace

void CWinDisclosure::RegisterClass() {
    EnterNativeControlMaker(kDisclosureImplTag, &MakeNativeControlMember<CWinDisclosure>);
}

IVLUnknown* CWinDisclosure::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IDisclosureControlImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinDisclosure::XImpl::Init(CControl* control, uint16_t flags) {
    behavior->SetHideIfDoesNotApply(flags & kAttachHideIfDoesNotApply);
    behavior->AddTo(control);
}

std::u16string CWinDisclosure::Face() const {
    std::u16string face(1, open ? kOpenTriangle : kClosedTriangle);
    if (CControl* control = Control())
        if (!control->Title().IsEmpty()) {
            face.push_back(u' ');
            face.append(control->Title().ToUTF16());
        }
    return face;
}

void CWinDisclosure::CreateWinWindow(CView* parentWinView) {
    if (!MakeNativeControl(parentWinView, kButtonClass, kDisclosureStyle | kBSPushButton, 0,
                           CControl::GetNewControlID(), false))
        return;
    const std::u16string face = Face();
    SendToControl(kWMSetText, 0, reinterpret_cast<LPARAM>(face.c_str()));
}

void CWinDisclosure::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kDisclosureMessages,
                              static_cast<int32_t>(std::size(kDisclosureMessages)));
}

int32_t CWinDisclosure::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                   LRESULT* result, TWindowProcContext* context) {
    if (message == kControlReflectedMessage && wParam == kWMCommand) {
        *result = 1;
        if (NotificationCode(lParam) == kBNClicked) {
            CControl* control = Control();
            if (control && control->IsA(kCDisclosureControlClassTag)) {
                control->AddRef();
                TempRef<CControl> hold(control);
                static_cast<CDisclosureControl*>(control)->Click();
            }
        }
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinDisclosure::SetState(int8_t state) {
    open = state ? 1 : 0;
    const std::u16string face = Face();
    SendToControl(kWMSetText, 0, reinterpret_cast<LPARAM>(face.c_str()));
}
