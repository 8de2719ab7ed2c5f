#include "desktop/window_behaviors/win_list_box.h"

#include "components/commands/command.h"
#include "core/kernel/exception.h"
#include "core/services/class_factory.h"
#include "desktop/services/style_font.h"
#include "desktop/window_behaviors/frame_hooks.h"
#include "desktop/window_behaviors/list_entries.h"
#include "graphics/focus/window_access.h"
#include "graphics/values/style.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "runtime/application/threads/loom.h"
#include "text/styles/ui_text_styles.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XWinListBox> sListBoxCreater(IID_IWinListBox);

constexpr int32_t kStatusRefused = static_cast<int32_t>(0x8003B018);
// WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
// LBS_HASSTRINGS, and the outer pop-up's styles.
constexpr uint32_t kPopupListStyle = 0x54200051;
constexpr uint32_t kPopupOuterStyle = kWSPopup | kWSBorder;
constexpr uint32_t kPopupOuterExStyle = kWSExTopmost | kWSExToolWindow;
constexpr int32_t kPopupFirstSide = 100;
// The list's frame and the room beside the widest text.
constexpr int32_t kPopupListFrame = 2;
constexpr int32_t kPopupListTextRoom = 4;
// The first user-interface text style, the list's style when none is given.
constexpr int32_t kPopupListUIStyle = 1;

bool sClassRegistered = false;

XWinListBox* ListOf(HWND window) {
    return reinterpret_cast<XWinListBox*>(GetWindowLongPtrW(window, kGWLUserData));
}

} // namespace

XWinListBox::~XWinListBox() {
    if (listWindow) DestroyWindow(listWindow);
    if (outerWindow) DestroyWindow(outerWindow);
    if (target) target->Release();
    if (command) command->Release();
}

LRESULT XWinListBox::ListProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMNCCreate) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* list = static_cast<XWinListBox*>(create->lpCreateParams);
        SetWindowLongPtrW(window, kGWLUserData, reinterpret_cast<LONG_PTR>(list));
        if (list) list->outerWindow = window;
    }
    XWinListBox* list = ListOf(window);
    if (!list) return DefWindowProcW(window, message, wParam, lParam);
    // The list's own exceptions stop here: it stays as it was.
    try {
        return list->Handle(window, message, wParam, lParam);
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
    return 0;
}

uint16_t XWinListBox::StateOf(int32_t index) {
    if (!listWindow || index < 0) return 0;
    return static_cast<uint16_t>(SendMessageW(listWindow, kLBGetItemData, index, 0));
}

LRESULT XWinListBox::Handle(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const bool isList = window == listWindow;
    const auto passOn = [&]() -> LRESULT {
        if (isList && listProc) return CallWindowProcW(listProc, window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    };
    switch (message) {
    case kWMDestroy: {
        LRESULT result = 0;
        if (isList) {
            WNDPROC previous = listProc;
            SetWindowLongPtrW(window, kGWLWndProc, reinterpret_cast<LONG_PTR>(previous));
            listWindow = nullptr;
            listProc = nullptr;
            SetWindowLongPtrW(window, kGWLUserData, 0);
            return previous ? CallWindowProcW(previous, window, message, wParam, lParam) : 0;
        }
        result = DefWindowProcW(window, message, wParam, lParam);
        outerWindow = nullptr;
        SetWindowLongPtrW(window, kGWLUserData, 0);
        return result;
    }
    case kWMSetFocus:
        if (!isList) {
            if (listWindow) SetFocus(listWindow);
            return 0;
        }
        break;
    case kWMKillFocus:
        if (isList) {
            const LRESULT result = passOn();
            Close();
            return result;
        }
        break;
    case kWMDrawItem:
        if (!isList) {
            const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (draw && static_cast<int32_t>(draw->itemID) >= 0 && listWindow) {
                const auto state = static_cast<uint16_t>(draw->itemData);
                entryText.clear();
                if (!(state & kListEntrySeparator)) {
                    const auto length = SendMessageW(listWindow, kLBGetTextLen, draw->itemID, 0);
                    if (length > 0) {
                        entryText.assign(static_cast<size_t>(length) + 1, u'\0');
                        SendMessageW(listWindow, kLBGetText, draw->itemID,
                                     reinterpret_cast<LPARAM>(entryText.data()));
                        entryText.resize(static_cast<size_t>(length));
                    }
                }
                DrawListEntry(state, draw->hDC, draw->itemState, draw->rcItem, entryText, font);
            }
            return 1;
        }
        break;
    case kWMMeasureItem:
        if (!isList) {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure && measure->CtlType == kODTListBox &&
                measure->CtlID == static_cast<uint32_t>(kPopupListId)) {
                HDC context = GetDC(nullptr);
                HFONT before = SelectFont(context, font);
                TEXTMETRICW metrics;
                GetTextMetricsW(context, &metrics);
                SelectFont(context, before);
                ReleaseDC(nullptr, context);
                measure->itemHeight =
                    static_cast<uint32_t>(metrics.tmHeight + metrics.tmExternalLeading + 2);
                return 1;
            }
        }
        break;
    case kWMKeyDown:
        if (wParam == kVKReturn || wParam == kVKSpace) {
            Pick();
            Close();
            return 0;
        }
        if (wParam == kVKEscape) {
            Close();
            return 0;
        }
        break;
    case kWMCommand:
        if (!isList && (wParam >> 16) == kLBNSelChange && listWindow) {
            const auto at = static_cast<int32_t>(SendMessageW(listWindow, kLBGetCurSel, 0, 0));
            const auto count = static_cast<int32_t>(SendMessageW(listWindow, kLBGetCount, 0, 0));
            const int32_t moved = NearestSelectableEntry(at, lastSelection, count, [&](int32_t i) {
                return ListEntrySelectable(StateOf(i));
            });
            lastSelection = moved;
            SendMessageW(listWindow, kLBSetCurSel, static_cast<WPARAM>(moved), 0);
            return 0;
        }
        break;
    case kWMLButtonUp:
        if (isList) {
            passOn();
            RECT client;
            GetClientRect(window, &client);
            const POINT at{static_cast<int16_t>(lParam & 0xFFFF),
                           static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
            if (at.x >= client.left && at.x < client.right && at.y >= client.top &&
                at.y < client.bottom)
                Pick();
            Close();
            return 0;
        }
        break;
    default:
        break;
    }
    return passOn();
}

void XWinListBox::Pick() {
    if (!listWindow || !command) return;
    const int32_t value = static_cast<int32_t>(SendMessageW(listWindow, kLBGetCurSel, 0, 0)) + 1;
    lastSelection = value;
    if (value <= 0 || !ListEntrySelectable(StateOf(value - 1))) return;
    command->Perform(target, nullptr, static_cast<int16_t>(value), 0);
}

void XWinListBox::Close() {
    if (!selfHold) return;
    selfHold = false;
    Release();
}

void XWinListBox::Show(CView* view, const ::TRect* rect, const RStyle* style, CCommand* command_,
                       CObject* target_) {
    if (selfHold || !rect) ThrowError(kStatusRefused);
    if (!sClassRegistered) {
        WNDCLASSEXW description;
        description.lpfnWndProc = &XWinListBox::ListProcedure;
        description.lpszClassName = kListBoxOuterClass;
        if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
        sClassRegistered = true;
    }
    if (command_) command_->AddRef();
    if (command) command->Release();
    command = command_;
    if (target_) target_->AddRef();
    if (target) target->Release();
    target = target_;
    const RStyle shown = style ? *style : RStyle(UITextStyle(kPopupListUIStyle));
    font = StyleNativeFont(&shown);

    HWND owner = nullptr;
    if (view) {
        for (CView* at = view; at && !owner; at = at->SuperView()) {
            auto* found =
                static_cast<IWinWindowAccess*>(at->AcquireInterface(IID_IWinWindowAccess));
            if (!found) continue;
            owner = found->WinWindow();
            found->Release();
        }
    }
    outerWindow =
        CreateWindowExW(kPopupOuterExStyle, kListBoxOuterClass, u"", kPopupOuterStyle, 0, 0,
                        kPopupFirstSide, kPopupFirstSide, owner, nullptr, nullptr, this);
    if (outerWindow)
        listWindow = CreateWindowExW(0, kListBoxClass, u"", kPopupListStyle, 0, 0, kPopupFirstSide,
                                     kPopupFirstSide, outerWindow,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kPopupListId)),
                                     nullptr, nullptr);
    if (!outerWindow || !listWindow) ThrowError(kStatusMissing);
    SetWindowLongPtrW(listWindow, kGWLUserData, reinterpret_cast<LONG_PTR>(this));
    listProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        listWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(&XWinListBox::ListProcedure)));
    SendMessageW(listWindow, kWMSetFont, reinterpret_cast<WPARAM>(font), 0);
    SetWindowLongPtrW(listWindow, kGWLId, kPopupListId);
    selfHold = true;
    AddRef();

    // The place on the screen and the work area of its monitor.
    POINT corners[2] = {{FixedRound(rect->left), FixedRound(rect->top)},
                        {FixedRound(rect->right), FixedRound(rect->bottom)}};
    if (owner) {
        ClientToScreen(owner, &corners[0]);
        ClientToScreen(owner, &corners[1]);
    }
    const RECT place{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    MONITORINFO monitor;
    RECT work{0, 0, GetSystemMetrics(kSMCxScreen), GetSystemMetrics(kSMCyScreen)};
    if (HMONITOR found = MonitorFromRect(&place, kMonitorDefaultToNearest))
        if (GetMonitorInfoW(found, &monitor)) work = monitor.rcWork;
    work.left += kPopupListSideGap;
    work.right -= kPopupListSideGap;

    // The entries.
    const int32_t count = CommandEntryCount(command, target);
    int32_t widest = 0;
    firstChecked = -1;
    for (int16_t i = 1; i <= count; ++i) {
        std::u16string text;
        uint16_t state = 0;
        CommandEntry(command, target, i, &text, &state);
        SendMessageW(listWindow, kLBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
        widest = std::max(widest, HostTextWidth(font, text));
        SendMessageW(listWindow, kLBSetItemData, static_cast<WPARAM>(i - 1), state);
        if (firstChecked < 0 && (state & kListEntryStateMask) == kListEntryChecked)
            firstChecked = i - 1;
    }
    SendMessageW(listWindow, kLBSetCurSel, static_cast<WPARAM>(firstChecked), 0);
    const auto entryHeight = std::max<int32_t>(
        1, static_cast<int32_t>(SendMessageW(listWindow, kLBGetItemHeight, 0, 0)));

    // Height: as many lines as fit below, at least a quarter of the work area.
    const int32_t workHeight = work.bottom - work.top;
    const int32_t room = std::max(work.bottom - place.bottom - kPopupListBottomGap, workHeight / 4);
    const int32_t lines = count > 0 ? std::min((room - kPopupListFrame) / entryHeight, count) : 0;
    const int32_t height = entryHeight * lines + kPopupListFrame;
    int32_t top = place.bottom;
    if (top + height > work.bottom - kPopupListBottomGap) top = place.top - height;
    // Width: the check column, the widest text and, when not all entries show, the scroll bar.
    int32_t width = GetSystemMetrics(kSMCxMenuCheck) + widest + kPopupListTextRoom;
    if (lines < count) width += GetSystemMetrics(kSMCxVScroll) + kPopupListFrame;
    width = std::min(std::max(width, static_cast<int32_t>(place.right - place.left)),
                     static_cast<int32_t>(work.right - work.left));
    int32_t left = place.left;
    if (width > place.right - place.left && place.right - width >= work.left)
        left = place.right - width;
    left = std::max(static_cast<int32_t>(work.left),
                    std::min(left, static_cast<int32_t>(work.right) - width));
    // The frame keeps its caption drawn active while the list takes the focus.
    TFrameNestingHold nesting;
    SetWindowPos(outerWindow, kHwndTopmost, left, top, width, height,
                 kSWPNoOwnerZOrder | kSWPShowWindow);
    RECT client;
    GetClientRect(outerWindow, &client);
    SetWindowPos(listWindow, nullptr, 0, 0, client.right, client.bottom, kSWPNoZOrder);
    SetFocus(listWindow);
}

} // namespace Sorvex::Win
