/*
 * Runs a tool-tip control on the main thread and decides which window it tips for. The constructor
 * creates the control and puts SubclassProcedure in front of its own procedure; that static
 * function finds its object through sCurrent. Views are added and removed as tools by the window
 * WindowOfView finds, with a callback in place of a fixed text. Mouse messages then arrive through
 * RelayEvent, and FillToolTipText answers when the control wants the text. Without a control, the
 * methods that send to it return at once.
 */
#include "desktop/services/tool_tip_service.h"

#include "core/services/class_factory.h"
#include "core/strings/str.h"
#include "graphics/focus/window_access.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/signal.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cstring>

namespace Sorvex::Win {

namespace {

TSorvexClassFactoryCreater<XWinToolTipService> sToolTipServiceCreater(kToolTipServiceId);

// The control's style: a top-most pop-up that tips over inactive windows too.
constexpr uint32_t kToolTipExStyle = kWSExTopmost;
constexpr uint32_t kToolTipStyle = kWSPopup | kTTSAlwaysTip;
// The last message a relay carries (the mouse messages up to the horizontal wheel).
constexpr uint32_t kLastRelayedMessage = 0x020D;
// The units of a tip that fit into the request's own member, without the terminator.
constexpr size_t kLongestInlineTip = kToolTipTextUnits - 1;
// How much of a class name is compared when looking for a combo box.
constexpr int32_t kComboNameUnits = 10;
constexpr uint32_t kComboKindMask = 0xF;

uintptr_t MakeControl(uintptr_t) {
    return reinterpret_cast<uintptr_t>(CreateWindowExW(
        kToolTipExStyle, kToolTipClass, u"", kToolTipStyle, kCWUseDefault, kCWUseDefault,
        kCWUseDefault, kCWUseDefault, nullptr, nullptr, gActInstance, nullptr));
}

// A window message run on the main thread, where the control lives.
LRESULT SendOnMainThread(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return gLoom ? gLoom->SendMainThreadMessage(window, message, wParam, lParam)
                 : SendMessageW(window, message, wParam, lParam);
}

// The window of the view, or of the first super-view that has window access.
HWND WindowOfView(CView* view) {
    // The search ends at the first view that offers the interface, even if its window is null. The
    // acquired reference is released before returning; the handle is not counted.
    for (CView* at = view; at; at = at->SuperView()) {
        auto* access = static_cast<IWinWindowAccess*>(at->AcquireInterface(IID_IWinWindowAccess));
        if (!access) continue;
        HWND window = access->WinWindow();
        access->Release();
        return window;
    }
    return nullptr;
}

// Without an application or a switch signal the program counts as being in front, so messages are
// still relayed.
bool InBackground() {
    CApplication* app = gApplication;
    CSignal* front = app ? app->SwitchSignal() : nullptr;
    return front && front->Pending();
}

// A combo box whose edit the user types into (the drop-down kind).
bool IsDropDownCombo(HWND window) {
    // The kind is a number in the low bits, not a flag: the drop-down list is 3 and the drop-down
    // 2, so testing the one bit would accept both. Comparing the masked value keeps the list out.
    if ((static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle)) & kComboKindMask) != kCBSDropDown)
        return false;
    // One unit more than is compared, for the terminator. A longer class name arrives cut, and if
    // the call fails the name stays empty and differs at the first unit.
    char16_t name[kComboNameUnits + 1] = {};
    GetClassNameW(window, name, kComboNameUnits + 1);
    const char16_t* expected = kComboBoxClass;
    for (int32_t i = 0; i < kComboNameUnits; ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(name[i]) != lower(expected[i])) return false;
        // Both names ended here together, so they are equal; going on would read past the end of
        // the expected one.
        if (!expected[i]) break;
    }
    return true;
}

} // namespace

XWinToolTipService* XWinToolTipService::sCurrent = nullptr;

XWinToolTipService::XWinToolTipService() {
    toolTipWindow = reinterpret_cast<HWND>(RunOnMainThread(&MakeControl, 0));
    if (toolTipWindow)
        previousProcedure = reinterpret_cast<WNDPROC>(VHSetWindowLongPtr(
            toolTipWindow, kGWLWndProc, reinterpret_cast<LONG_PTR>(&SubclassProcedure)));
    sCurrent = this;
}

XWinToolTipService::~XWinToolTipService() {
    // An older service that goes after a newer one was made must leave the newer one current.
    if (sCurrent == this) sCurrent = nullptr;
}

void XWinToolTipService::SendTool(CView* view, uint32_t message) {
    if (!toolTipWindow || !view) return;
    HWND window = WindowOfView(view);
    if (!window) return;
    TOOLINFOW info;
    info.cbSize = kToolInfoSize;
    // The control then reads uId as a window handle. Adding and deleting fill hwnd and uId alike,
    // which is how a delete finds the tool that was added.
    info.uFlags = kTTFIdIsHwnd;
    info.hwnd = window;
    info.uId = reinterpret_cast<uintptr_t>(window);
    if (message == kTTMAddToolW) info.lpszText = kTextCallbackW;
    SendOnMainThread(toolTipWindow, message, 0, reinterpret_cast<LPARAM>(&info));
}

void XWinToolTipService::AddToolTip(CView* view, int32_t, int32_t) {
    SendTool(view, kTTMAddToolW);
}

void XWinToolTipService::RemoveToolTip(CView* view, int32_t) {
    SendTool(view, kTTMDelToolW);
}

void XWinToolTipService::RelayEvent(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!toolTipWindow || InBackground()) return;
    if (message < kWMMouseMove || message > kLastRelayedMessage) return;
    HWND from = window;
    if (message == kWMMouseMove) {
        POINT point{static_cast<int16_t>(lParam & 0xFFFF),
                    static_cast<int16_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF)};
        // A disabled child gets no mouse input, so its moves arrive at the parent. Disabled
        // children are not skipped here, so they can tip too.
        HWND child = ChildWindowFromPointEx(window, point, kCWPSkipInvisible | kCWPSkipTransparent);
        if (child && child != window) {
            // The point must be in the child's own coordinates to go with its handle: with a child
            // at (30, 40), the point (50, 60) becomes (20, 20).
            MapWindowPoints(window, child, &point, 1);
            lParam = PackWords(point.x, point.y);
            from = child;
        }
    }
    MSG relayed;
    relayed.hwnd = from;
    relayed.message = message;
    relayed.wParam = wParam;
    relayed.lParam = lParam;
    // Time and position belong to the message this thread fetched last, so RelayEvent has to be
    // called while that message is being handled.
    relayed.time = GetMessageTime();
    const uint32_t position = GetMessagePos();
    // The halves are signed: on a screen left of the primary one, 0xFF38 means -200, not 65336.
    relayed.pt =
        POINT{static_cast<int16_t>(position & 0xFFFF), static_cast<int16_t>(position >> 16)};
    VHSendMessageW(toolTipWindow, kTTMRelayEvent, 0, reinterpret_cast<LPARAM>(&relayed));
}

void XWinToolTipService::SendToolTipMessage(bool active) {
    if (!toolTipWindow) return;
    SendOnMainThread(toolTipWindow, kTTMActivate, active ? 1 : 0, 0);
}

void XWinToolTipService::FillToolTipText(const CStr& text, NMTTDISPINFOW* info) {
    if (!info) return;
    const std::u16string units = text.ToUTF16();
    if (units.size() > kLongestInlineTip) {
        // The control gets a pointer into this member, not a copy, so the text has to outlive the
        // call. It holds until the next long tip replaces it.
        textBuffer.assign(units.begin(), units.end());
        textBuffer.push_back(u'\0');
        info->lpszText = textBuffer.data();
        return;
    }
    std::copy(units.begin(), units.end(), info->szText);
    info->szText[units.size()] = u'\0';
    info->lpszText = info->szText;
}

LRESULT XWinToolTipService::SubclassProcedure(HWND window, uint32_t message, WPARAM wParam,
                                              LPARAM lParam) {
    XWinToolTipService* service = sCurrent;
    if (!service) return 0;
    if (message != kTTMWindowFromPoint)
        return CallWindowProcW(service->previousProcedure, window, message, wParam, lParam);
    if (!lParam) return 0;
    // The control asks which window lies under a screen point; the handle returned here is the one
    // it takes for the tip.
    const POINT screen = *reinterpret_cast<const POINT*>(lParam);
    HWND under = WindowFromPoint(screen);
    if (!under) return 0;
    // The edit of a drop-down combo box tips for the combo box.
    HWND parent = GetParent(under);
    if (parent && IsDropDownCombo(parent)) return reinterpret_cast<LRESULT>(parent);
    POINT client = screen;
    ScreenToClient(under, &client);
    // WindowFromPoint passes over disabled windows and yields what lies behind them, so the child
    // is looked up again without skipping disabled ones.
    HWND child = ChildWindowFromPointEx(under, client, kCWPSkipInvisible | kCWPSkipTransparent);
    return reinterpret_cast<LRESULT>(child ? child : under);
}

} // namespace Sorvex::Win
