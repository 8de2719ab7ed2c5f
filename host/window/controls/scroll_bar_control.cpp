// The "ScrollBar" class: a horizontal or vertical (SBS_VERT) bar with its range, page and
// position. Arrows and page areas held down repeat on a timer; the thumb tracks under capture
// and reports its 32-bit position through the track position. The bar itself moves nothing:
// its parent hears WM_HSCROLL or WM_VSCROLL and sets the position.
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/scroll_bar_state.h"
#include "host/window/dialogs/dialog_box.h"

namespace HostControls {

namespace {

constexpr uintptr_t kRepeatTimer = 1;
// The scroll bar control's range when made.
constexpr int32_t kScrollDefaultMax = 100;

struct TScrollBar : TControlRecord {
    TScrollBar() { state.max = kScrollDefaultMax; }
    TScrollBarState state;
    uint32_t keyCode = kSBEndScroll + 1; // the request of a held key, until its release
};

// The control's bar: its whole client, telling its parent.
class TControlSite : public TScrollBarSite {
public:
    explicit TControlSite(HWND window) : window_(window) {}
    RECT Area() const override {
        RECT client;
        GetClientRect(window_, &client);
        return client;
    }
    bool Vertical() const override { return StyleOf(window_) & kSBSVert; }
    HWND Window() const override { return window_; }
    uintptr_t Timer() const override { return kRepeatTimer; }
    void Request(uint32_t code, int32_t position) override {
        SendScroll(window_, Vertical(), code, position);
    }
    void Redraw() override { HostControls::Redraw(window_); }

private:
    HWND window_;
};

void PaintScrollBarControl(HWND window, const TScrollBar& bar, HDC context, const RECT&) {
    const int32_t shaft = AskBackground(window, kWMCtlColorScrollBar, context, kColorScrollBar);
    PaintScrollBar(context, TControlSite(window), bar.state, shaft);
}

uint32_t KeyCode(WPARAM key) {
    switch (key) {
    case kVKUp:
    case kVKLeft:
        return kSBLineUp;
    case kVKDown:
    case kVKRight:
        return kSBLineDown;
    case kVKPrior:
        return kSBPageUp;
    case kVKNext:
        return kSBPageDown;
    case kVKHome:
        return kSBTop;
    case kVKEnd:
        return kSBBottom;
    default:
        return kSBEndScroll + 1;
    }
}

LRESULT AnswerScrollBar(HWND window, TScrollBar& bar, uint32_t message, WPARAM wParam,
                        LPARAM lParam) {
    TControlSite site(window);
    TScrollBarState& state = bar.state;
    // While the bar is held its track works as a modal loop would: each move and repeat goes
    // to the message-filter hooks first (so that they may draw meanwhile), and a hook that
    // answers non-zero takes it.
    if (state.held != TScrollPart::kNone && (message == kWMMouseMove || message == kWMTimer)) {
        MSG tracked{window, message, wParam, lParam, GetMessageTime(), {}};
        if (CallMsgFilterW(&tracked, kMSGFScrollBar)) return 0;
        if (!IsWindow(window)) return 0;
    }
    switch (message) {
    case kWMGetDlgCode:
        return kDlgcWantArrows;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        ScrollBarPress(site, state, PointOf(lParam));
        return 0;
    case kWMMouseMove:
        if (state.held != TScrollPart::kNone) ScrollBarTrack(site, state, PointOf(lParam));
        return 0;
    case kWMLButtonUp:
        ScrollBarRelease(site, state);
        return 0;
    case kWMCaptureChanged:
        ScrollBarCaptureLost(site, state);
        return 0;
    case kWMTimer:
        if (wParam == kRepeatTimer) ScrollBarRepeat(site, state);
        return 0;
    case kWMKeyDown: {
        const uint32_t code = KeyCode(wParam);
        if (code > kSBEndScroll || !ScrollBarTakesInput(site, state)) return 0;
        bar.keyCode = code;
        site.Request(code, 0);
        return 0;
    }
    case kWMKeyUp:
        if (bar.keyCode <= kSBEndScroll && KeyCode(wParam) == bar.keyCode) {
            bar.keyCode = kSBEndScroll + 1;
            site.Request(kSBEndScroll, 0);
        }
        return 0;
    case kSBMSetScrollInfo: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!info) return 0;
        const int32_t pos = SetScrollBarInfo(state, *info);
        if (wParam) site.Redraw();
        return pos;
    }
    case kSBMGetScrollInfo:
        return GetScrollBarInfo(state, reinterpret_cast<SCROLLINFO*>(lParam));
    case kSBMEnableArrows:
        state.disabledArrows = static_cast<uint32_t>(wParam) & kESBDisableBoth;
        state.disabledForRange = false;
        site.Redraw();
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ScrollBarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TScrollBar> parts{PaintScrollBarControl, AnswerScrollBar};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls

namespace {

// A window that is there; the error otherwise.
bool Known(HWND window) {
    if (IsWindow(window)) return true;
    SetLastError(kErrorInvalidWindowHandle);
    return false;
}

// The bar a call names: a control's own (kSBCtl) or one of the window's frame (kSBHorz, kSBVert).
bool KnownBar(int32_t bar) {
    if (bar == kSBCtl || bar == kSBHorz || bar == kSBVert) return true;
    SetLastError(kErrorInvalidParameter);
    return false;
}

} // namespace

int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info || !Known(window) || !KnownBar(bar)) return 0;
    if (bar == kSBCtl)
        return static_cast<int32_t>(SendMessageW(window, kSBMSetScrollInfo, redraw ? 1 : 0,
                                                 reinterpret_cast<LPARAM>(info)));
    int32_t position = 0;
    if (!HostControls::SetFrameScrollInfo(window, bar == kSBVert, *info, redraw, &position))
        SetLastError(kErrorInvalidParameter);
    return position;
}

BOOL GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info) {
    if (!info || !Known(window) || !KnownBar(bar)) return 0;
    if (bar == kSBCtl)
        return static_cast<BOOL>(
            SendMessageW(window, kSBMGetScrollInfo, 0, reinterpret_cast<LPARAM>(info)));
    if (HostControls::GetFrameScrollInfo(window, bar == kSBVert, info)) return 1;
    SetLastError(kErrorInvalidParameter);
    return 0;
}

BOOL ShowScrollBar(HWND window, int32_t bar, BOOL show) {
    if (!Known(window) || (bar != kSBVert && bar != kSBHorz)) return 0;
    const uint32_t bit = bar == kSBVert ? kWSVScroll : kWSHScroll;
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(window, kGWLStyle));
    const uint32_t wanted = show ? style | bit : style & ~bit;
    if (wanted == style) return 1;
    SetWindowLongPtrW(window, kGWLStyle, static_cast<LONG_PTR>(wanted));
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 kSWPNoMove | kSWPNoSize | kSWPNoZOrder | kSWPNoActivate | kSWPFrameChanged);
    InvalidateRect(window, nullptr, 1);
    return 1;
}

BOOL EnableScrollBar(HWND window, uint32_t bar, uint32_t arrows) {
    if (!Known(window)) return 0;
    if (bar != static_cast<uint32_t>(kSBCtl)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return static_cast<BOOL>(SendMessageW(window, kSBMEnableArrows, arrows, 0));
}
