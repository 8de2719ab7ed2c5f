#include "desktop/window_behaviors/win_panel_page.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/messages/message_numbers.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/loom.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"
#include "ui/views/view_interfaces.h"
#include "ui/views/view_iterator.h"

#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinPanelPage::sClass(kCWinPanelPageClassTag, kCWinControlBehaviorClassTag, 0,
                             &CWinPanelPage::RegisterClass);

namespace {

constexpr uint32_t kPageStyle = kWSChild;
constexpr uint32_t kPageExControlParent = 0x00010000;
constexpr uint32_t kPageMessages[] = {kWMEraseBkgnd};

// The page dialog's procedure: nothing of its own beyond the dialog manager's.
intptr_t PageDialogProc(HWND, uint32_t, WPARAM, LPARAM) {
    return 0;
}

// The framework view under the page whose native window that is, or null.
CView* ViewOfWindow(CView* page, HWND window) {
    if (!page || !window) return nullptr;
    TViewHierIter views(page, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (views.PlusPlus(&view)) {
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            view->AcquireInterface(IID_IWinWindowAccess)));
        if (access && access->WinWindow() == window) return view;
    }
    return nullptr;
}

} // namespace

void CWinPanelPage::RegisterClass() {
    EnterNativeControlMaker(kPanelPageImplTag, &MakeNativeControlMember<CWinPanelPage>);
}

CWinPanelPage::CWinPanelPage(const CObject* page, IVLUnknown* outer)
    : CWinNativeControl(page, 2, outer) {
    SetAcceptsDrops();
}

IVLUnknown* CWinPanelPage::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IPanelPageImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

void CWinPanelPage::Attach(CControl* page, int32_t) {
    AddTo(page);
}

void CWinPanelPage::CreateWinWindow(CView* parentWinView) {
    if (!parentWinView || WinWindow()) return;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        parentWinView->AcquireInterface(IID_IWinWindowAccess)));
    if (!access) ThrowError(kStatusMissing);
    HWND parent = access->WinWindow();
    if (!parent) return;
    POINT pos{};
    POINT size{};
    CalcFinalWinWindowBounds(parentWinView, &pos, &size);
    const RECT frame{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    const std::vector<uint16_t> dialog = MakePopupDialogTemplate(
        kPageStyle, kPageExControlParent, frame, std::u16string(), GetDialogBaseUnits());
    HWND made = CreateDialogIndirectParamW(
        gActInstance, dialog.data(), dialog.size() * sizeof(uint16_t), parent, &PageDialogProc, 0);
    if (gLoom) gLoom->RaisePendingException();
    if (!made) return;
    SubClassWinWindow(made, 0);
    // The page has no default button of its own.
    SendMessageW(made, kDMSetDefId, 0, 0);
}

void CWinPanelPage::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kPageMessages,
                              static_cast<int32_t>(std::size(kPageMessages)));
}

int32_t CWinPanelPage::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, TWindowProcContext* context) {
    if (message == kWMEraseBkgnd && IsUnderBackBuffer()) {
        *result = 1;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

int32_t CWinPanelPage::AquireSel(uint16_t mode) {
    HWND dialog = WinWindow();
    if (!dialog || !IsWindowVisible(dialog)) return 0;
    HWND first = GetNextDlgTabItem(dialog, nullptr, 0);
    if (!first) return 0;
    bool passedButton = false;
    HWND at = first;
    while (at) {
        CView* view = ViewOfWindow(View(), at);
        const bool button = CObject::IsA(view, kCPushButtonClassTag);
        if (!button && !CObject::IsA(view, kCScrollbarClassTag)) break;
        passedButton = passedButton || button;
        at = GetNextDlgTabItem(dialog, at, 0);
        if (at == first) break;
    }
    if (!passedButton) return 0;
    if (mode & kPanelPageSetFocus) SetFocus(at);
    return kPanelPageTookSelection;
}
