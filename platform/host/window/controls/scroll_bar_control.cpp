// The "ScrollBar" class: a horizontal or vertical (SBS_VERT) bar with its range, page and
// position. Arrows and page areas held down repeat on a timer; the thumb tracks under capture
// and reports its 32-bit position through the track position. The bar itself moves nothing:
// its parent hears WM_HSCROLL or WM_VSCROLL and sets the position.
#include <algorithm>

#include "platform/host/virtual_keys.h"
#include "platform/host/window/classic_painter.h"
#include "platform/host/window/controls/control_calls.h"
#include "platform/host/window/controls/control_support.h"
#include "platform/host/window/dialog_box.h"

namespace HostControls {

namespace {

// The repeat of a held arrow or page area: the first after this long, then at this pace.
constexpr uintptr_t kRepeatTimer = 1;
constexpr uint32_t kFirstRepeatMs = 250;
constexpr uint32_t kRepeatMs = 50;
// The shortest thumb drawn.
constexpr int32_t kMinThumb = 8;
// The scroll bar control's range when made.
constexpr int32_t kDefaultMax = 100;

enum class TPart { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

struct TScrollBar : TControlRecord {
    int32_t min = 0;
    int32_t max = kDefaultMax;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;
    uint32_t disabledArrows = kESBEnableBoth;
    bool disabledForRange = false; // turned off by kSIFDisableNoScroll
    TPart held = TPart::kNone;     // pressed and held under capture
    bool thumbTracking = false;
    int32_t grab = 0;                    // the pointer's offset into the thumb along the bar
    POINT pointer;                       // the last pointer position while held
    uint32_t keyCode = kSBEndScroll + 1; // the request of a held key, until its release
};

bool IsVertical(HWND window) {
    return StyleOf(window) & kSBSVert;
}

// How far the position can go beyond the minimum: the range less what the page shows.
int64_t Span(const TScrollBar& bar) {
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    return std::max<int64_t>(0, range - std::max<int64_t>(0, static_cast<int64_t>(bar.page) - 1));
}

bool Scrolls(const TScrollBar& bar) {
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    return range > 0 && static_cast<int64_t>(bar.page) <= range;
}

// The bar's parts along its length.
struct TLayout {
    int32_t length = 0;
    int32_t arrow = 0;
    bool thumb = false;
    int32_t thumbStart = 0;
    int32_t thumbLength = 0;
};

TLayout LayoutOf(HWND window, const TScrollBar& bar) {
    RECT client;
    GetClientRect(window, &client);
    const bool vertical = IsVertical(window);
    TLayout layout;
    layout.length = vertical ? client.bottom : client.right;
    const int32_t thickness = vertical ? client.right : client.bottom;
    layout.arrow = std::min(thickness, layout.length / 2);
    const int32_t shaft = layout.length - 2 * layout.arrow;
    if (!Scrolls(bar) || shaft < kMinThumb) return layout;
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min + 1;
    int64_t thumb = bar.page ? shaft * static_cast<int64_t>(bar.page) / range : thickness;
    thumb = std::clamp<int64_t>(thumb, kMinThumb, shaft);
    const int32_t at = bar.thumbTracking ? bar.trackPos : bar.pos;
    const int64_t span = Span(bar);
    layout.thumb = true;
    layout.thumbLength = static_cast<int32_t>(thumb);
    layout.thumbStart =
        layout.arrow +
        static_cast<int32_t>(span ? (shaft - thumb) * (static_cast<int64_t>(at) - bar.min) / span
                                  : 0);
    return layout;
}

int32_t Along(HWND window, POINT point) {
    return IsVertical(window) ? point.y : point.x;
}

TPart PartAt(HWND window, const TScrollBar& bar, POINT point) {
    RECT client;
    GetClientRect(window, &client);
    if (!Contains(client, point)) return TPart::kNone;
    const TLayout layout = LayoutOf(window, bar);
    const int32_t along = Along(window, point);
    if (along < layout.arrow) return TPart::kLineUp;
    if (along >= layout.length - layout.arrow) return TPart::kLineDown;
    if (!layout.thumb) return TPart::kNone;
    if (along < layout.thumbStart) return TPart::kPageUp;
    if (along >= layout.thumbStart + layout.thumbLength) return TPart::kPageDown;
    return TPart::kThumb;
}

uint32_t CodeOf(TPart part) {
    switch (part) {
    case TPart::kLineUp:
        return kSBLineUp;
    case TPart::kPageUp:
        return kSBPageUp;
    case TPart::kPageDown:
        return kSBPageDown;
    default:
        return kSBLineDown;
    }
}

bool TakesInput(HWND window, const TScrollBar& bar) {
    return IsWindowEnabled(window) && bar.disabledArrows != kESBDisableBoth;
}

bool ArrowOff(const TScrollBar& bar, TPart part) {
    return (part == TPart::kLineUp && (bar.disabledArrows & kESBDisableLtUp)) ||
           (part == TPart::kLineDown && (bar.disabledArrows & kESBDisableRtDn));
}

// The position the thumb's start stands for when it lies at `start` along the bar.
int32_t PositionAt(HWND window, const TScrollBar& bar, int32_t start) {
    const TLayout layout = LayoutOf(window, bar);
    const int32_t room = layout.length - 2 * layout.arrow - layout.thumbLength;
    if (room <= 0) return bar.min;
    const int64_t offset = std::clamp(start - layout.arrow, 0, room);
    return static_cast<int32_t>(bar.min + (offset * Span(bar) + room / 2) / room);
}

void Notify(HWND window, uint32_t code, int32_t position) {
    SendScroll(window, IsVertical(window), code, position);
}

void EndHold(HWND window, TScrollBar& bar) {
    KillTimer(window, kRepeatTimer);
    bar.held = TPart::kNone;
    bar.thumbTracking = false;
    Redraw(window);
}

// An arrow: the button with a triangle pointing along the bar.
void PaintArrow(HDC context, RECT box, bool vertical, bool back, bool pushed, bool off) {
    DrawFrameControl(context, &box, kDFCButton, kDFCSButtonPush | (pushed ? kDFCSPushed : 0));
    const int32_t size = std::max(2, std::min(box.right - box.left, box.bottom - box.top) / 4);
    const int32_t cx = (box.left + box.right) / 2 + (pushed ? 1 : 0);
    const int32_t cy = (box.top + box.bottom) / 2 + (pushed ? 1 : 0);
    const int32_t ink = off ? kColorGrayText : kColorBtnText;
    for (int32_t i = 0; i < size; ++i) {
        const int32_t step = back ? -size / 2 + i : size / 2 - i;
        if (vertical)
            HostFillSystemColor(context, {cx - i, cy + step, cx + i + 1, cy + step + 1}, ink);
        else
            HostFillSystemColor(context, {cx + step, cy - i, cx + step + 1, cy + i + 1}, ink);
    }
}

void Paint(HWND window, const TScrollBar& bar, HDC context, const RECT& client) {
    const bool vertical = IsVertical(window);
    const TLayout layout = LayoutOf(window, bar);
    auto span = [vertical, &client](int32_t from, int32_t to) {
        return vertical ? RECT{client.left, from, client.right, to}
                        : RECT{from, client.top, to, client.bottom};
    };
    const int32_t shaft = AskBackground(window, kWMCtlColorScrollBar, context, kColorScrollBar);
    HostFillSystemColor(context, span(layout.arrow, layout.length - layout.arrow), shaft);
    const bool off = !TakesInput(window, bar);
    PaintArrow(context, span(0, layout.arrow), vertical, true, bar.held == TPart::kLineUp,
               off || ArrowOff(bar, TPart::kLineUp));
    PaintArrow(context, span(layout.length - layout.arrow, layout.length), vertical, false,
               bar.held == TPart::kLineDown, off || ArrowOff(bar, TPart::kLineDown));
    if (layout.thumb && !off) {
        RECT thumb = span(layout.thumbStart, layout.thumbStart + layout.thumbLength);
        DrawFrameControl(context, &thumb, kDFCButton, kDFCSButtonPush);
    }
}

void Press(HWND window, TScrollBar& bar, POINT point) {
    const TPart part = PartAt(window, bar, point);
    if (part == TPart::kNone || !TakesInput(window, bar) || ArrowOff(bar, part)) return;
    SetCapture(window);
    bar.held = part;
    bar.pointer = point;
    if (part == TPart::kThumb) {
        bar.grab = Along(window, point) - LayoutOf(window, bar).thumbStart;
        bar.trackPos = bar.pos;
        bar.thumbTracking = true;
        return;
    }
    Redraw(window);
    SetTimer(window, kRepeatTimer, kFirstRepeatMs, nullptr);
    Notify(window, CodeOf(part), 0);
}

void Track(HWND window, TScrollBar& bar, POINT point) {
    bar.pointer = point;
    if (bar.held != TPart::kThumb) return;
    bar.trackPos = PositionAt(window, bar, Along(window, point) - bar.grab);
    Redraw(window);
    Notify(window, kSBThumbTrack, bar.trackPos);
}

void Release(HWND window, TScrollBar& bar) {
    const TPart held = bar.held;
    if (held == TPart::kNone) return;
    KillTimer(window, kRepeatTimer);
    bar.held = TPart::kNone; // the capture's loss that follows is no cancel
    ReleaseCapture();
    if (held == TPart::kThumb) Notify(window, kSBThumbPosition, bar.trackPos);
    bar.thumbTracking = false;
    Redraw(window);
    Notify(window, kSBEndScroll, 0);
}

void Repeat(HWND window, TScrollBar& bar) {
    if (bar.held == TPart::kNone || bar.held == TPart::kThumb) {
        KillTimer(window, kRepeatTimer);
        return;
    }
    SetTimer(window, kRepeatTimer, kRepeatMs, nullptr);
    // A page area repeats while the pointer stays in it: it stops once the thumb reaches it.
    if (PartAt(window, bar, bar.pointer) == bar.held) Notify(window, CodeOf(bar.held), 0);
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

LRESULT SetInfo(HWND window, TScrollBar& bar, const SCROLLINFO& info, bool redraw) {
    if (info.fMask & kSIFRange) {
        bar.min = info.nMin;
        bar.max = std::max(info.nMin, info.nMax);
    }
    if (info.fMask & kSIFPage) bar.page = info.nPage;
    if (info.fMask & kSIFPos) bar.pos = info.nPos;
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    bar.page = static_cast<uint32_t>(std::min<int64_t>(bar.page, range + 1));
    bar.pos = static_cast<int32_t>(
        std::clamp<int64_t>(bar.pos, bar.min, static_cast<int64_t>(bar.min) + Span(bar)));
    if (Scrolls(bar)) {
        if (bar.disabledForRange) bar.disabledArrows = kESBEnableBoth;
        bar.disabledForRange = false;
    } else if (info.fMask & kSIFDisableNoScroll) {
        bar.disabledArrows = kESBDisableBoth;
        bar.disabledForRange = true;
    }
    if (redraw) Redraw(window);
    return bar.pos;
}

BOOL GetInfo(const TScrollBar& bar, SCROLLINFO* info) {
    if (!info || !(info->fMask & kSIFAll)) return 0;
    if (info->fMask & kSIFRange) {
        info->nMin = bar.min;
        info->nMax = bar.max;
    }
    if (info->fMask & kSIFPage) info->nPage = bar.page;
    if (info->fMask & kSIFPos) info->nPos = bar.pos;
    if (info->fMask & kSIFTrackPos) info->nTrackPos = bar.thumbTracking ? bar.trackPos : bar.pos;
    return 1;
}

LRESULT Answer(HWND window, TScrollBar& bar, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kWMGetDlgCode:
        return kDlgcWantArrows;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        Press(window, bar, PointOf(lParam));
        return 0;
    case kWMMouseMove:
        if (bar.held != TPart::kNone) Track(window, bar, PointOf(lParam));
        return 0;
    case kWMLButtonUp:
        Release(window, bar);
        return 0;
    case kWMCaptureChanged:
        if (bar.held != TPart::kNone) {
            EndHold(window, bar);
            Notify(window, kSBEndScroll, 0);
        }
        return 0;
    case kWMTimer:
        if (wParam == kRepeatTimer) Repeat(window, bar);
        return 0;
    case kWMKeyDown: {
        const uint32_t code = KeyCode(wParam);
        if (code > kSBEndScroll || !TakesInput(window, bar)) return 0;
        bar.keyCode = code;
        Notify(window, code, 0);
        return 0;
    }
    case kWMKeyUp:
        if (bar.keyCode <= kSBEndScroll && KeyCode(wParam) == bar.keyCode) {
            bar.keyCode = kSBEndScroll + 1;
            Notify(window, kSBEndScroll, 0);
        }
        return 0;
    case kSBMSetScrollInfo: {
        const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
        return info ? SetInfo(window, bar, *info, wParam != 0) : 0;
    }
    case kSBMGetScrollInfo:
        return GetInfo(bar, reinterpret_cast<SCROLLINFO*>(lParam));
    case kSBMEnableArrows:
        bar.disabledArrows = static_cast<uint32_t>(wParam) & kESBDisableBoth;
        bar.disabledForRange = false;
        Redraw(window);
        return 1;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT ScrollBarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TScrollBar> parts{Paint, Answer};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls

namespace {

// The bar a call names: only a scroll bar control's own (kSBCtl) is kept here.
bool IsControlBar(HWND window, int32_t bar) {
    if (bar != kSBCtl || !IsWindow(window)) {
        SetLastError(bar != kSBCtl ? kErrorInvalidParameter : kErrorInvalidWindowHandle);
        return false;
    }
    return true;
}

} // namespace

int32_t SetScrollInfo(HWND window, int32_t bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info || !IsControlBar(window, bar)) return 0;
    return static_cast<int32_t>(
        SendMessageW(window, kSBMSetScrollInfo, redraw ? 1 : 0, reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND window, int32_t bar, SCROLLINFO* info) {
    if (!info || !IsControlBar(window, bar)) return 0;
    return static_cast<BOOL>(
        SendMessageW(window, kSBMGetScrollInfo, 0, reinterpret_cast<LPARAM>(info)));
}

BOOL EnableScrollBar(HWND window, uint32_t bar, uint32_t arrows) {
    if (!IsControlBar(window, static_cast<int32_t>(bar))) return 0;
    return static_cast<BOOL>(SendMessageW(window, kSBMEnableArrows, arrows, 0));
}
