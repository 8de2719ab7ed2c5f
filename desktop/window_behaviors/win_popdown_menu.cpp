#include "desktop/window_behaviors/win_popdown_menu.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "desktop/window_procedures/window_calls.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view.h"

#include <algorithm>
#include <iterator>
#include <string>

using HostControls::DrawControlText;
using HostControls::kTextAccessKey;
using HostControls::kTextCenter;
using HostControls::kTextMiddle;
using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::TWindowProcContext;

TClass CWinPopdownMenu::sClass(kCWinPopdownMenuClassTag, kCWinControlBehaviorClassTag, 0,
                               &CWinPopdownMenu::RegisterClass);

namespace {

// WS_CHILD | WS_GROUP | WS_TABSTOP | BS_OWNERDRAW.
constexpr uint32_t kPopdownButtonStyle = 0x4003000B;
// The kind of menu the menu service makes for a control.
constexpr int32_t kControlMenuKind = 5;
// The menu opens below the button; the left button picks.
constexpr uint8_t kPopdownMenuFlags = kPopUpLeftButton;
// The key that opens the menu like a click.
constexpr uint8_t kOpenMenuKey = kVKF1 + 3; // F4
// The arrow's column, and sizes without a window.
constexpr int32_t kArrowColumn = 16;
constexpr int32_t kPopdownHeight = 24;
constexpr int32_t kPopdownTitleMargin = 14;
constexpr int32_t kPictureTitleMargin = 6;
constexpr char16_t kArrowText[] = u"\u25BE";
constexpr uint32_t kPopdownMessages[] = {kControlReflectedMessage, kWMKeyDown};

CPopDownMenu* PopDownOf(CView* view) {
    return CObject::IsA(view, kCPopDownMenuClassTag) ? static_cast<CPopDownMenu*>(view) : nullptr;
}

} // namespace

void CWinPopdownMenu::RegisterClass() {
    EnterNativeControlMaker(kPopDownMenuImplTag, &MakeNativeControlMember<CWinPopdownMenu>);
}

CWinPopdownMenu::~CWinPopdownMenu() {
    if (commandItem) commandItem->Release();
    if (menu) menu->Release();
    if (command) command->Release();
}

IVLUnknown* CWinPopdownMenu::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IPopDownMenuImpl) return Hand(&impl, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

int32_t CWinPopdownMenu::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag == kPropControlToolTip) return kStatusNoToolTip;
    return CWinNativeControl::GetProperty(tag, out, parameter, flag);
}

void CWinPopdownMenu::Attach(CControl* control, uint32_t flags, const TResSpec* menuResource) {
    if (flags & kAttachHideIfDoesNotApply) SetHideIfDoesNotApply(true);
    CMenu* made = nullptr;
    if (TempRef<Sorvex::ISorvexMenuService> service{static_cast<Sorvex::ISorvexMenuService*>(
            AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService))}) {
        TempRef<IVLUnknown> answer(service->CreateMenu(kControlMenuKind, IID_ICObject));
        CObject* base = answer ? static_cast<ICObject*>(answer.Get())->BaseObject() : nullptr;
        if (!CObject::IsA(base, kCMenuClassTag)) ThrowError(kStatusMissing);
        made = static_cast<CMenu*>(base);
        made->AddRef();
    } else {
        // Without the menu handler (a window shown before it, a test) the control's own menu.
        made = new CMenu(control, kMenuKindSubMenu, 0, true);
    }
    if (menu) menu->Release();
    menu = made;
    menu->SetOwner(control);
    if (control && control->TextStyleIndex()) menu->SetTextStyle(control->TextStyleIndex());
    if (menuResource && menuResource->id != 0) menu->ReadMenuOrAutoMenu(*menuResource);
    if (command) command->Release();
    command = control ? control->Command() : nullptr;
    if (command) command->AddRef();
    PutCommandItem();
    AddTo(control);
}

void CWinPopdownMenu::PutCommandItem() {
    if (!menu) return;
    if (commandItem) {
        const int32_t count = menu->Count();
        for (int32_t i = 1; i <= count; ++i)
            if (menu->ItemObj(i) == commandItem) {
                menu->DeleteAt(i);
                break;
            }
        commandItem->Release();
        commandItem = nullptr;
    }
    if (!command) return;
    commandItem = new CCommandListMenuItem(command, 0);
    menu->InsertBefore(1, commandItem);
}

void CWinPopdownMenu::SetCommand(CCommand* c) {
    if (c == command) return;
    if (c) c->AddRef();
    if (command) command->Release();
    command = c;
    // The menu shows the new command's entries.
    PutCommandItem();
}

bool CWinPopdownMenu::IsEmpty() {
    return !menu || menu->IsEmpty();
}

bool CWinPopdownMenu::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return true;
    // A picture in place of the title: its size, 6 points higher, and the arrow's column.
    if (CPopDownMenu* popDown = PopDownOf(View())) {
        TempRef<IVLUnknown> graphic(popDown->AcquireTitleGraphic());
        TempRef<Sorvex::ISorvexIconModel> model(
            graphic ? static_cast<Sorvex::ISorvexIconModel*>(
                          graphic->AcquireInterface(Sorvex::IID_ISorvexIconModel))
                    : nullptr);
        if (model) {
            TPoint size;
            model->GetSize(&size);
            request->desired = TPoint(
                size.x + IntToFixed(kArrowColumn),
                std::max(size.y + IntToFixed(kPictureTitleMargin), IntToFixed(kArrowColumn)));
            return true;
        }
    }
    CControl* control = Control();
    const std::u16string title = control ? control->Title().ToUTF16() : std::u16string();
    const int32_t text = HostTextWidth(HostDefaultControlFont(), title);
    request->desired = TPoint(IntToFixed(text + kPopdownTitleMargin + kArrowColumn),
                              IntToFixed(std::max(kPopdownHeight, kArrowColumn)));
    return true;
}

void CWinPopdownMenu::CreateWinWindow(CView* parentWinView) {
    CPopDownMenu* control = PopDownOf(View());
    TempRef<IVLUnknown> graphic(control ? control->AcquireTitleGraphic() : nullptr);
    MakeNativeControl(parentWinView, kButtonClass, kPopdownButtonStyle, 0,
                      CControl::GetNewControlID(), !graphic);
}

void CWinPopdownMenu::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kPopdownMessages,
                              static_cast<int32_t>(std::size(kPopdownMessages)));
}

int32_t CWinPopdownMenu::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    if (message == kWMKeyDown && wParam == kOpenMenuKey) {
        OpenMenu();
        return kWindowProcHandled;
    }
    if (message == kControlReflectedMessage && wParam == kWMDrawItem && lParam) {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        DrawButton(item);
        if (!menuShowing && (item.itemState & kODSSelected)) {
            // The press opens the menu; the button is released meanwhile.
            VHPostMessage(window, kWMKeyDown, kOpenMenuKey, 0);
        }
        if (result) *result = 1;
        return kWindowProcHandled;
    }
    if (message == kControlReflectedMessage && wParam == kWMCommand) {
        mouseDown = 0;
        if (result) *result = 1;
        return kWindowProcHandled;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

void CWinPopdownMenu::OpenMenu() {
    CView* view = View();
    if (!menu || !view || menuShowing) return;
    menuShowing = 1;
    if (HWND button = WinWindow()) InvalidateRect(button, nullptr, 1);
    const auto released = [&] {
        menuShowing = 0;
        if (HWND button = WinWindow()) InvalidateRect(button, nullptr, 1);
    };
    try {
        const ::TPoint below(0, view->Size().y);
        menu->PopUpTemporarily(view, kPopdownMenuFlags, below, 0);
    } catch (...) {
        released();
        throw;
    }
    released();
}

void CWinPopdownMenu::DrawButton(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    if (!dc) return;
    const bool pressed = (item.itemState & kODSSelected) || menuShowing;
    const bool disabled = item.itemState & kODSDisabled;
    RECT face = item.rcItem;
    HostFillSystemColor(dc, face, static_cast<int32_t>(kColorBtnFace));
    if (pressed)
        HostFrameRect(dc, face, HostSystemColorArgb(kColorBtnShadow));
    else
        DrawFrameControl(dc, &face, kDFCButton, kDFCSButtonPush);
    RECT box = item.rcItem;
    if (pressed) box = {box.left + 1, box.top + 1, box.right + 1, box.bottom + 1};
    const int32_t colour = disabled ? kColorGrayText : kColorBtnText;
    CControl* control = Control();
    const std::u16string title = control ? control->Title().ToUTF16() : std::u16string();
    RECT text{box.left, box.top, std::max(box.left, box.right - kArrowColumn), box.bottom};
    DrawControlText(dc, title, HostDefaultControlFont(), text,
                    kTextCenter | kTextMiddle | kTextAccessKey, colour);
    RECT arrow{text.right, box.top, box.right, box.bottom};
    DrawControlText(dc, kArrowText, HostDefaultControlFont(), arrow, kTextCenter | kTextMiddle,
                    colour);
}
