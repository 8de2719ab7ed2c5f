#include "desktop/window_behaviors/win_popup_menu.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/view.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::TWindowProcContext;

TClass CWinPopupMenu::sClass(kCWinPopupMenuClassTag, kCWinComboBoxClassTag, 0,
                             &CWinPopupMenu::RegisterClass);

namespace {

// WS_CHILD | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE |
// CBS_HASSTRINGS.
constexpr uint32_t kPopupMenuStyle = 0x40230223;
constexpr uint32_t kPopupMenuMessages[] = {kWMEnable};
// The label lies this much lower than the list's field.
constexpr int32_t kTitleDrop = 3;

CENumPopUpMenu* PopUpOf(CView* view) {
    return CObject::IsA(view, kCENumPopUpMenuClassTag) ? static_cast<CENumPopUpMenu*>(view)
                                                       : nullptr;
}

} // namespace

void CWinPopupMenu::RegisterClass() {
    EnterNativeControlMaker(kPopupMenuImplTag, &MakeNativeControlMember<CWinPopupMenu>);
}

CWinPopupMenu::~CWinPopupMenu() {
    if (titleWindow && IsWindow(titleWindow)) DestroyWindow(titleWindow);
}

IVLUnknown* CWinPopupMenu::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IENumPopUpMenuImpl) return Hand(&impl, ownCount);
    return CWinComboBox::DoAcquireInterface(iid, ownCount);
}

void CWinPopupMenu::Attach(CControl* control, uint32_t attachFlags) {
    if (attachFlags & kAttachHideIfDoesNotApply) SetHideIfDoesNotApply(true);
    SetCommand(control ? control->Command() : nullptr);
    if (control) control->SetInvalidateMode(true, true);
    AddTo(control);
}

void CWinPopupMenu::CreateWinWindow(CView* parentWinView) {
    HWND made = MakeWinWindowW(
        kComboBoxClass, kPopupMenuStyle, kWSExClientEdge, nullptr, parentWinView,
        reinterpret_cast<HMENU>(static_cast<intptr_t>(CControl::GetNewControlID())), 0, nullptr);
    if (!made) return;
    SetWindowFont(Font());
    RECT frame;
    GetWindowRect(made, &frame);
    SendToControl(kCBSetItemHeight, static_cast<WPARAM>(-1),
                  std::max<int32_t>(1, frame.bottom - frame.top - kComboFieldInset));
    CControl* control = Control();
    if (control && control->Title().ByteLength() > 0) {
        const std::u16string title = control->Title().ToUTF16();
        titleWindow = CreateWindowExW(
            0, kStaticClass, title.c_str(), kWSChild | kWSVisible, 0, 0, 1, 1, GetParent(made),
            reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), nullptr, nullptr);
        if (titleWindow) SendMessageW(titleWindow, kWMSetFont, reinterpret_cast<WPARAM>(Font()), 0);
    }
    Refresh();
}

void CWinPopupMenu::DestroyWinWindow(bool now) {
    if (titleWindow && IsWindow(titleWindow)) {
        if (now) {
            DestroyWindow(titleWindow);
            titleWindow = nullptr;
        } else {
            ShowWindow(titleWindow, kSWHide);
        }
    }
    CWinComboBox::DestroyWinWindow(now);
}

void CWinPopupMenu::PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                                   bool noRedraw) {
    const int32_t title = titleWindow ? FixedRound(TitleWidth()) : 0;
    // The list starts beside its label.
    CWinComboBox::PositionWindow(POINT{pos.x + title, pos.y},
                                 POINT{std::max<int32_t>(1, size.x - title), size.y}, deltaView,
                                 deltaFlags, noRedraw);
    if (titleWindow)
        MoveWindow(titleWindow, pos.x, pos.y + kTitleDrop, title, NativeControlLineHeight() + 1,
                   noRedraw ? 0 : 1);
}

void CWinPopupMenu::InstallMessages(IWindowProcRegistration* registration) {
    CWinComboBox::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kPopupMenuMessages,
                              static_cast<int32_t>(std::size(kPopupMenuMessages)));
}

int32_t CWinPopupMenu::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result, TWindowProcContext* context) {
    if (message == kWMEnable && titleWindow) EnableWindow(titleWindow, wParam != 0);
    return CWinComboBox::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinPopupMenu::Refresh() {
    if (Command())
        UpdateItems();
    else
        FillChoices();
}

void CWinPopupMenu::FillChoices() {
    CENumPopUpMenu* menu = PopUpOf(View());
    if (!menu || !WinWindow()) return;
    const std::vector<std::u16string> choices = menu->Choices();
    SendRefresh(kCBResetContent, 0, 0);
    for (const std::u16string& text : choices)
        SendRefresh(kCBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const int32_t chosen = menu->Chosen();
    if (chosen >= 1) SendRefresh(kCBSetCurSel, static_cast<WPARAM>(chosen - 1), 0);
}

bool CWinPopupMenu::CommitSelection() {
    if (Command()) return CWinComboBox::CommitSelection();
    CENumPopUpMenu* menu = PopUpOf(View());
    const int32_t value = CurrentValue();
    if (!menu || value <= 0) return false;
    menu->Choose(value);
    return true;
}
