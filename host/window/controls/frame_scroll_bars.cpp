#include "host/window/controls/frame_scroll_bars.h"

#include <unordered_map>

#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"
#include "host/window/controls/scroll_bar_state.h"
#include "host/window/window_frame.h"
#include "host/window/window_manager.h"

namespace HostControls {

namespace {

// The repeat timers of the two bars, apart from any timer of the window's own.
constexpr uintptr_t kHorzTimer = 0xFB00;
constexpr uintptr_t kVertTimer = 0xFB01;

struct TFrameBars {
    TScrollBarState bars[2]; // horizontal, vertical
    int32_t held = -1;       // the bar the pointer holds
};

std::unordered_map<HWND, TFrameBars>& Kept() {
    static auto* kept = new std::unordered_map<HWND, TFrameBars>;
    return *kept;
}

uint32_t BarStyle(bool vertical) {
    return vertical ? kWSVScroll : kWSHScroll;
}

bool HasBar(HWND window, bool vertical) {
    return StyleOf(window) & BarStyle(vertical);
}

// The window's top left corner on the screen.
POINT WindowOrigin(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    return {outer.left, outer.top};
}

// A bar in the frame, in the window's own coordinates (from its top left corner).
class TFrameSite : public TScrollBarSite {
public:
    TFrameSite(HWND window, bool vertical) : window_(window), vertical_(vertical) {}
    RECT Area() const override {
        RECT outer{};
        GetWindowRect(window_, &outer);
        // A top-level window's menu bar sits above the client, so the bars start below it.
        const auto layout = HostWindow::WindowFrameLayout(
            StyleOf(window_), static_cast<uint32_t>(GetWindowLongPtrW(window_, kGWLExStyle)),
            GetWindowLongPtrW(window_, kGWLId));
        return HostWindow::FrameScrollBar(layout, outer.right - outer.left,
                                          outer.bottom - outer.top, vertical_);
    }
    bool Vertical() const override { return vertical_; }
    HWND Window() const override { return window_; }
    uintptr_t Timer() const override { return vertical_ ? kVertTimer : kHorzTimer; }
    void Request(uint32_t code, int32_t position) override {
        SendMessageW(window_, vertical_ ? kWMVScroll : kWMHScroll,
                     static_cast<WPARAM>(
                         static_cast<uint32_t>(PackWords(static_cast<int32_t>(code), position))),
                     0);
    }
    void Redraw() override;

private:
    HWND window_;
    bool vertical_;
};

const TScrollBarState& StateOf(HWND window, bool vertical) {
    static const TScrollBarState kNothing;
    const auto found = Kept().find(window);
    return found == Kept().end() ? kNothing : found->second.bars[vertical ? 1 : 0];
}

void PaintBars(HWND window, bool horizontal, bool vertical) {
    if (!IsWindowVisible(window)) return;
    HDC context = GetWindowDC(window);
    if (!context) return;
    for (const bool which : {false, true}) {
        if (!(which ? vertical : horizontal) || !HasBar(window, which)) continue;
        PaintScrollBar(context, TFrameSite(window, which), StateOf(window, which), kColorScrollBar);
    }
    // The corner between two bars.
    if (HasBar(window, true) && HasBar(window, false)) {
        const RECT across = TFrameSite(window, true).Area();
        const RECT down = TFrameSite(window, false).Area();
        HostFillSystemColor(context, {across.left, down.top, across.right, down.bottom},
                            kColorBtnFace);
    }
    ReleaseDC(window, context);
}

void TFrameSite::Redraw() {
    PaintBars(window_, !vertical_, vertical_);
}

// A point of the client, or of the screen, in the window's own coordinates.
POINT FromClient(HWND window, POINT point) {
    POINT at = point;
    ClientToScreen(window, &at);
    const POINT origin = WindowOrigin(window);
    return {at.x - origin.x, at.y - origin.y};
}

POINT FromScreen(HWND window, POINT point) {
    const POINT origin = WindowOrigin(window);
    return {point.x - origin.x, point.y - origin.y};
}

bool Press(HWND window, bool vertical, POINT point) {
    TFrameBars& bars = Kept()[window];
    TFrameSite site(window, vertical);
    if (!ScrollBarPress(site, bars.bars[vertical ? 1 : 0], point)) return false;
    bars.held = vertical ? 1 : 0;
    return true;
}

} // namespace

bool SetFrameScrollInfo(HWND window, bool vertical, const SCROLLINFO& info, bool redraw,
                        int32_t* position) {
    if (!IsWindow(window) || !HasBar(window, vertical)) return false;
    TScrollBarState& bar = Kept()[window].bars[vertical ? 1 : 0];
    const TScrollBarState before = bar;
    *position = SetScrollBarInfo(bar, info);
    const bool changed = before.min != bar.min || before.max != bar.max ||
                         before.page != bar.page || before.pos != bar.pos ||
                         before.disabledArrows != bar.disabledArrows;
    // Drawn at the window's next paint, so that many changes in a row draw the bar once.
    if (redraw && changed) InvalidateRect(window, nullptr, 0);
    return true;
}

BOOL GetFrameScrollInfo(HWND window, bool vertical, SCROLLINFO* info) {
    if (!IsWindow(window) || !HasBar(window, vertical)) return 0;
    return GetScrollBarInfo(StateOf(window, vertical), info);
}

int32_t FrameThumbPosition(HWND window, bool vertical, int32_t position) {
    SCROLLINFO info;
    info.fMask = kSIFTrackPos;
    if (GetFrameScrollInfo(window, vertical, &info) &&
        (info.nTrackPos & 0xFFFF) == (position & 0xFFFF))
        return info.nTrackPos;
    return position;
}

void PaintFrameScrollBars(HWND window) {
    if (StyleOf(window) & (kWSVScroll | kWSHScroll)) PaintBars(window, true, true);
}

void ForgetFrameScrollBars(HWND window) {
    Kept().erase(window);
}

bool FrameScrollBarMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                           LRESULT* answer) {
    if (!(StyleOf(window) & (kWSVScroll | kWSHScroll))) return false;
    *answer = 0;
    const auto found = Kept().find(window);
    TFrameBars* bars = found == Kept().end() ? nullptr : &found->second;
    const bool holding = bars && bars->held >= 0;
    switch (message) {
    case kWMNCLButtonDown:
    case kWMNCLButtonDblClk: {
        const auto hit = static_cast<int32_t>(wParam);
        if (hit != kHTVScroll && hit != kHTHScroll) return false;
        Press(window, hit == kHTVScroll, FromScreen(window, PointOf(lParam)));
        return true;
    }
    case kWMLButtonDown:
    case kWMLButtonDblClk: {
        // Only a window holding the capture hears a press on its frame as a client's.
        if (holding || GetCapture() != window) return false;
        const POINT at = FromClient(window, PointOf(lParam));
        for (const bool vertical : {true, false})
            if (HasBar(window, vertical) && Contains(TFrameSite(window, vertical).Area(), at))
                return Press(window, vertical, at), true;
        return false;
    }
    default:
        break;
    }
    if (!holding) return false;
    const bool vertical = bars->held == 1;
    TFrameSite site(window, vertical);
    TScrollBarState& bar = bars->bars[bars->held];
    switch (message) {
    case kWMMouseMove:
        ScrollBarTrack(site, bar, FromClient(window, PointOf(lParam)));
        return true;
    case kWMLButtonUp:
        bars->held = -1;
        ScrollBarRelease(site, bar);
        return true;
    case kWMCaptureChanged:
        bars->held = -1;
        ScrollBarCaptureLost(site, bar);
        return true;
    case kWMTimer:
        if (wParam != site.Timer()) return false;
        ScrollBarRepeat(site, bar);
        return true;
    default:
        return false;
    }
}

} // namespace HostControls
