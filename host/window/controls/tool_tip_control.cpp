// The "tooltips_class32" class. The control keeps its tools by window; the mouse messages its
// owner relays tell it which tool the pointer is over (it asks itself with kTTMWindowFromPoint,
// so a subclass can choose the window). After the initial delay over one tool it asks the
// tool's window for the text (TTN_GETDISPINFOW) and shows it below the pointer; it hides it
// after the pop-up delay, when the pointer leaves the tool, or at a button press, after which
// that tool shows no tip until the pointer has left it.
#include <algorithm>
#include <string>
#include <vector>

#include "host/input/double_click_time.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/tool_tip_messages.h"

namespace HostControls {

namespace {

constexpr uintptr_t kShowTimer = 1;
constexpr uintptr_t kPopTimer = 2;
// The pop-up and reshow delays as multiple and fraction of the initial one.
constexpr uint32_t kAutoPopFactor = 10;
constexpr uint32_t kReshowDivisor = 5;
// The tip's place below the pointer, and the room around its text.
constexpr int32_t kBelowPointer = 20;
constexpr int32_t kTextMargin = 3;
// The message range whose messages a relay may carry.
constexpr uint32_t kRelayFirst = kWMMouseFirst;
constexpr uint32_t kRelayLast = 0x020D;

struct TTool {
    uint32_t flags = 0;
    HWND window = nullptr;
    uintptr_t id = 0;
    std::u16string text; // the tool's own text, unless it is asked for
    bool callback = false;
};

struct TToolTip : TControlRecord {
    std::vector<TTool> tools;
    bool active = true;
    bool shown = false;
    int32_t current = -1; // the tool under the pointer
    bool pressed = false; // a button went down over the current tool
    POINT lastPoint{};    // screen point of the last relayed message
    uint32_t initial = HostDoubleClickMilliseconds();
    uint32_t autoPop = initial * kAutoPopFactor;
    uint32_t reshow = initial / kReshowDivisor;
    std::u16string text; // the text shown
};

int32_t FindTool(const TToolTip& tip, HWND window, uintptr_t id) {
    for (size_t i = 0; i < tip.tools.size(); ++i)
        if (tip.tools[i].window == window && tip.tools[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

// The tool that the window under the pointer is: a tool by window, else none.
int32_t ToolOfWindow(const TToolTip& tip, HWND window) {
    if (!window) return -1;
    for (size_t i = 0; i < tip.tools.size(); ++i)
        if ((tip.tools[i].flags & kTTFIdIsHwnd) &&
            tip.tools[i].id == reinterpret_cast<uintptr_t>(window))
            return static_cast<int32_t>(i);
    return -1;
}

void Hide(HWND control, TToolTip& tip) {
    KillTimer(control, kPopTimer);
    if (!tip.shown) return;
    tip.shown = false;
    ShowWindow(control, kSWHide);
}

// Asks the tool's window for the text of the tip.
std::u16string AskText(HWND control, const TTool& tool) {
    if (!tool.callback) return tool.text;
    NMTTDISPINFOW info;
    info.hdr.hwndFrom = control;
    info.hdr.idFrom = tool.id;
    info.hdr.code = kTTNGetDispInfoW;
    info.uFlags = tool.flags;
    SendMessageW(tool.window, kWMNotify, tool.id, reinterpret_cast<LPARAM>(&info));
    const char16_t* text = info.lpszText;
    if (!text || text == kTextCallbackW) return {};
    if (text == info.szText) {
        // Only as far as the member goes, even without a terminator.
        const char16_t* end = std::find(info.szText, info.szText + kToolTipTextUnits, u'\0');
        return std::u16string(static_cast<const char16_t*>(info.szText), end);
    }
    return std::u16string(text);
}

void Show(HWND control, TToolTip& tip) {
    if (tip.current < 0 || !tip.active) return;
    tip.text = AskText(control, tip.tools[static_cast<size_t>(tip.current)]);
    if (tip.text.empty()) return;
    const int32_t line = LineHeight(tip.font);
    const int32_t width =
        static_cast<int32_t>(tip.text.size()) * std::max(1, line / 2) + 2 * kTextMargin;
    SetWindowPos(control, nullptr, tip.lastPoint.x, tip.lastPoint.y + kBelowPointer, width,
                 line + 2 * kTextMargin, kSWPNoActivate | kSWPNoZOrder);
    ShowWindow(control, kSWShowNA);
    tip.shown = true;
    Redraw(control);
    SetTimer(control, kPopTimer, tip.autoPop, nullptr);
}

void Relay(HWND control, TToolTip& tip, const MSG& relayed) {
    if (relayed.message < kRelayFirst || relayed.message > kRelayLast) return;
    POINT screen = PointOf(relayed.lParam);
    ClientToScreen(relayed.hwnd, &screen);
    tip.lastPoint = screen;
    if (relayed.message != kWMMouseMove) {
        // A press or release: the tip goes and stays away while the pointer is on the tool.
        KillTimer(control, kShowTimer);
        Hide(control, tip);
        tip.pressed = true;
        return;
    }
    const auto under = reinterpret_cast<HWND>(
        SendMessageW(control, kTTMWindowFromPoint, 0, reinterpret_cast<LPARAM>(&screen)));
    const int32_t tool = ToolOfWindow(tip, under);
    if (tool == tip.current) return;
    const bool wasShown = tip.shown;
    KillTimer(control, kShowTimer);
    Hide(control, tip);
    tip.current = tool;
    tip.pressed = false;
    if (tool >= 0 && tip.active)
        SetTimer(control, kShowTimer, wasShown ? tip.reshow : tip.initial, nullptr);
}

LRESULT AddTool(HWND control, TToolTip& tip, const TOOLINFOW* info) {
    if (!info || info->cbSize < kToolInfoSize) return 0;
    TTool tool;
    tool.flags = info->uFlags;
    tool.window = info->hwnd;
    tool.id = info->uId;
    tool.callback = info->lpszText == kTextCallbackW;
    if (!tool.callback && info->lpszText) tool.text = info->lpszText;
    const int32_t at = FindTool(tip, tool.window, tool.id);
    if (at >= 0)
        tip.tools[static_cast<size_t>(at)] = std::move(tool);
    else
        tip.tools.push_back(std::move(tool));
    (void)control;
    return 1;
}

void DeleteTool(HWND control, TToolTip& tip, const TOOLINFOW* info) {
    if (!info || info->cbSize < kToolInfoSize) return;
    const int32_t at = FindTool(tip, info->hwnd, info->uId);
    if (at < 0) return;
    if (at == tip.current) {
        KillTimer(control, kShowTimer);
        Hide(control, tip);
        tip.current = -1;
    } else if (at < tip.current) {
        --tip.current;
    }
    tip.tools.erase(tip.tools.begin() + at);
}

void SetDelay(TToolTip& tip, WPARAM which, LPARAM lParam) {
    const auto given = static_cast<int16_t>(lParam & 0xFFFF);
    const uint32_t ms = given < 0 ? HostDoubleClickMilliseconds() : static_cast<uint16_t>(given);
    switch (which) {
    case kTTDTAutomatic:
        tip.initial = ms;
        tip.autoPop = ms * kAutoPopFactor;
        tip.reshow = ms / kReshowDivisor;
        break;
    case kTTDTReshow:
        tip.reshow = given < 0 ? tip.initial / kReshowDivisor : ms;
        break;
    case kTTDTAutoPop:
        tip.autoPop = given < 0 ? tip.initial * kAutoPopFactor : ms;
        break;
    case kTTDTInitial:
        tip.initial = ms;
        break;
    default:
        break;
    }
}

LRESULT DelayOf(const TToolTip& tip, WPARAM which) {
    switch (which) {
    case kTTDTReshow:
        return tip.reshow;
    case kTTDTAutoPop:
        return tip.autoPop;
    case kTTDTInitial:
        return tip.initial;
    default:
        return 0;
    }
}

void PaintToolTip(HWND, const TToolTip& tip, HDC context, const RECT& client) {
    HostFillSystemColor(context, client, kColorInfoBk);
    RECT frame = client;
    DrawEdge(context, &frame, kBdrRaisedOuter, kBFRect);
    RECT box = client;
    box.left += kTextMargin;
    box.right -= kTextMargin;
    DrawControlText(context, tip.text, tip.font, box, kTextLeft | kTextMiddle, kColorInfoText);
}

LRESULT AnswerToolTip(HWND window, TToolTip& tip, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kTTMActivate:
        tip.active = wParam != 0;
        if (!tip.active) {
            KillTimer(window, kShowTimer);
            Hide(window, tip);
        }
        return 0;
    case kTTMAddToolW:
        return AddTool(window, tip, reinterpret_cast<const TOOLINFOW*>(lParam));
    case kTTMDelToolW:
        DeleteTool(window, tip, reinterpret_cast<const TOOLINFOW*>(lParam));
        return 0;
    case kTTMGetToolCount:
        return static_cast<LRESULT>(tip.tools.size());
    case kTTMRelayEvent:
        if (lParam) Relay(window, tip, *reinterpret_cast<const MSG*>(lParam));
        return 0;
    case kTTMWindowFromPoint:
        return lParam ? reinterpret_cast<LRESULT>(
                            WindowFromPoint(*reinterpret_cast<const POINT*>(lParam)))
                      : 0;
    case kTTMSetDelayTime:
        SetDelay(tip, wParam, lParam);
        return 0;
    case kTTMGetDelayTime:
        return DelayOf(tip, wParam);
    case kTTMPop:
        Hide(window, tip);
        return 0;
    case kWMTimer:
        if (wParam == kShowTimer) {
            KillTimer(window, kShowTimer);
            if (!tip.pressed) Show(window, tip);
        } else if (wParam == kPopTimer) {
            Hide(window, tip);
        }
        return 0;
    case kWMCreate:
        PassPointerThrough(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWMNCHitTest:
        return kHTTransparent; // the pointer passes through the tip to the tool beneath
    case kWMMouseActivate:
        return kMANoActivate;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ToolTipProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TToolTip> parts{PaintToolTip, AnswerToolTip};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
