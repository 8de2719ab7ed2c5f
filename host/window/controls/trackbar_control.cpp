// The "msctls_trackbar32" class: a thumb on a channel between a minimum and a maximum, with
// ticks below (or right of) the channel, above it (TBS_TOP) or on both sides (TBS_BOTH), every
// tick frequency positions with TBS_AUTOTICKS and none with TBS_NOTICKS. The thumb follows the
// mouse and the keys; each move is told to the parent as WM_HSCROLL (WM_VSCROLL with TBS_VERT).
#include <algorithm>
#include <vector>

#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"

namespace HostControls {

namespace {

constexpr int32_t kTrackbarDefaultMax = 100;
constexpr int32_t kDefaultPage = 20;
constexpr int32_t kDefaultThumbLength = 21;
// Room between the client's edge and the thumb's travel, the ticks' distance from the thumb and
// their length, and the channel's thickness.
constexpr int32_t kEdgeGap = 4;
constexpr int32_t kTickGap = 2;
constexpr int32_t kTickLength = 3;
constexpr int32_t kChannel = 4;
// The most ticks drawn: a frequency of 1 over a huge range draws no more than a pixel each.
constexpr int64_t kMaxTicks = 4096;

struct TTrackbar : TControlRecord {
    int32_t min = 0;
    int32_t max = kTrackbarDefaultMax;
    int32_t pos = 0;
    int32_t frequency = 1;
    int32_t line = 1;
    int32_t page = kDefaultPage;
    int32_t thumbLength = kDefaultThumbLength;
    bool dragging = false;
    bool paging = false;
    int32_t grab = 0; // the pointer's offset from the thumb's centre along the channel
    uint32_t keyCode = kTBEndTrack + 1;
};

bool IsVertical(HWND window) {
    return StyleOf(window) & kTBSVert;
}

// The places along and across the bar.
struct TTrackLayout {
    int32_t first = 0; // the thumb's centre at the minimum
    int32_t last = 0;  // and at the maximum
    int32_t thumbAcross = 0;
    int32_t thumbLength = 0; // across the bar
    int32_t thumbWidth = 0;  // along it
    int32_t length = 0;
};

TTrackLayout LayoutOf(HWND window, const TTrackbar& bar) {
    RECT client;
    GetClientRect(window, &client);
    const bool vertical = IsVertical(window);
    const uint32_t style = StyleOf(window);
    TTrackLayout layout;
    layout.length = vertical ? client.bottom : client.right;
    layout.thumbLength = bar.thumbLength;
    layout.thumbWidth = bar.thumbLength / 2 + 1;
    layout.first = kEdgeGap + layout.thumbWidth / 2;
    layout.last = std::max(layout.first, layout.length - 1 - kEdgeGap - layout.thumbWidth / 2);
    layout.thumbAcross =
        (style & (kTBSTop | kTBSBoth)) ? kEdgeGap + kTickGap + kTickLength : kEdgeGap;
    return layout;
}

int32_t PlaceOf(const TTrackLayout& layout, const TTrackbar& bar, int32_t pos) {
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    if (range <= 0) return layout.first;
    return layout.first + static_cast<int32_t>((layout.last - layout.first) *
                                               (static_cast<int64_t>(pos) - bar.min) / range);
}

int32_t PositionAt(const TTrackLayout& layout, const TTrackbar& bar, int32_t place) {
    const int64_t room = layout.last - layout.first;
    if (room <= 0) return bar.min;
    const int64_t offset = std::clamp<int64_t>(place - layout.first, 0, room);
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    return static_cast<int32_t>(bar.min + (offset * range + room / 2) / room);
}

// The positions that get a tick: the ends, and with automatic ticks every frequency between.
std::vector<int32_t> TickPositions(HWND window, const TTrackbar& bar) {
    const uint32_t style = StyleOf(window);
    std::vector<int32_t> ticks;
    if (style & kTBSNoTicks) return ticks;
    ticks.push_back(bar.min);
    if (style & kTBSAutoTicks)
        for (int64_t p = static_cast<int64_t>(bar.min) + bar.frequency;
             p < bar.max && static_cast<int64_t>(ticks.size()) < kMaxTicks; p += bar.frequency)
            ticks.push_back(static_cast<int32_t>(p));
    if (bar.max != bar.min) ticks.push_back(bar.max);
    return ticks;
}

RECT ThumbRect(HWND window, const TTrackbar& bar, const TTrackLayout& layout) {
    const int32_t centre = PlaceOf(layout, bar, bar.pos);
    const int32_t start = centre - layout.thumbWidth / 2;
    return IsVertical(window)
               ? RECT{layout.thumbAcross, start, layout.thumbAcross + layout.thumbLength,
                      start + layout.thumbWidth}
               : RECT{start, layout.thumbAcross, start + layout.thumbWidth,
                      layout.thumbAcross + layout.thumbLength};
}

void PaintTrackbar(HWND window, const TTrackbar& bar, HDC context, const RECT& client) {
    const bool vertical = IsVertical(window);
    const uint32_t style = StyleOf(window);
    const bool enabled = IsWindowEnabled(window);
    const int32_t back =
        AskBackground(window, kWMCtlColorStatic, context, static_cast<int32_t>(kColorBtnFace));
    HostFillSystemColor(context, client, back);
    const TTrackLayout layout = LayoutOf(window, bar);
    // Rectangles given along and across the bar.
    auto box = [vertical](int32_t alongFrom, int32_t alongTo, int32_t acrossFrom,
                          int32_t acrossTo) {
        return vertical ? RECT{acrossFrom, alongFrom, acrossTo, alongTo}
                        : RECT{alongFrom, acrossFrom, alongTo, acrossTo};
    };
    const int32_t middle = layout.thumbAcross + layout.thumbLength / 2;
    RECT channel =
        box(kEdgeGap, layout.length - kEdgeGap, middle - kChannel / 2, middle + kChannel / 2);
    DrawEdge(context, &channel, kEdgeSunken, kBFRect | kBFMiddle);
    const int32_t ink = enabled ? kColorBtnText : kColorBtnShadow;
    const bool before = style & (kTBSTop | kTBSBoth);
    const bool after = !(style & kTBSTop) || (style & kTBSBoth);
    for (const int32_t pos : TickPositions(window, bar)) {
        const int32_t at = PlaceOf(layout, bar, pos);
        if (before)
            HostFillSystemColor(context,
                                box(at, at + 1, layout.thumbAcross - kTickGap - kTickLength,
                                    layout.thumbAcross - kTickGap),
                                ink);
        if (after) {
            const int32_t from = layout.thumbAcross + layout.thumbLength + kTickGap;
            HostFillSystemColor(context, box(at, at + 1, from, from + kTickLength), ink);
        }
    }
    RECT thumb = ThumbRect(window, bar, layout);
    DrawFrameControl(context, &thumb, kDFCButton,
                     kDFCSButtonPush | (enabled ? 0 : kDFCSInactive) |
                         (bar.dragging ? kDFCSPushed : 0));
}

void Notify(HWND window, uint32_t code, int32_t pos) {
    const bool withPos = code == kTBThumbTrack || code == kTBThumbPosition;
    SendScroll(window, IsVertical(window), code, withPos ? pos : 0);
}

void MoveTo(HWND window, TTrackbar& bar, int64_t pos) {
    const int32_t before = bar.pos;
    bar.pos = static_cast<int32_t>(std::clamp<int64_t>(pos, bar.min, bar.max));
    if (bar.pos != before) Redraw(window);
}

void Press(HWND window, TTrackbar& bar, POINT point) {
    if (!IsWindowEnabled(window)) return;
    if (GetFocus() != window) SetFocus(window);
    const TTrackLayout layout = LayoutOf(window, bar);
    const int32_t along = IsVertical(window) ? point.y : point.x;
    const int32_t centre = PlaceOf(layout, bar, bar.pos);
    SetCapture(window);
    if (Contains(ThumbRect(window, bar, layout), point)) {
        bar.dragging = true;
        bar.grab = along - centre;
        Redraw(window);
        return;
    }
    // Elsewhere the thumb goes a page towards the pointer.
    bar.paging = true;
    const bool back = along < centre;
    MoveTo(window, bar, static_cast<int64_t>(bar.pos) + (back ? -bar.page : bar.page));
    Notify(window, back ? kTBPageUp : kTBPageDown, bar.pos);
}

void Drag(HWND window, TTrackbar& bar, POINT point) {
    if (!bar.dragging) return;
    const TTrackLayout layout = LayoutOf(window, bar);
    const int32_t along = IsVertical(window) ? point.y : point.x;
    const int32_t pos = PositionAt(layout, bar, along - bar.grab);
    if (pos == bar.pos) return;
    MoveTo(window, bar, pos);
    Notify(window, kTBThumbTrack, bar.pos);
}

// The end of a press: a drag reports where the thumb was left, and every press ends its track.
void EndPress(HWND window, TTrackbar& bar, bool released) {
    if (!bar.dragging && !bar.paging) return;
    const bool dragged = bar.dragging;
    bar.dragging = false;
    bar.paging = false;
    if (released) ReleaseCapture();
    Redraw(window);
    if (dragged) Notify(window, kTBThumbPosition, bar.pos);
    Notify(window, kTBEndTrack, bar.pos);
}

void Key(HWND window, TTrackbar& bar, WPARAM key) {
    if (!IsWindowEnabled(window)) return;
    int64_t to = bar.pos;
    uint32_t code;
    switch (key) {
    case kVKLeft:
    case kVKUp:
        to -= bar.line;
        code = kTBLineUp;
        break;
    case kVKRight:
    case kVKDown:
        to += bar.line;
        code = kTBLineDown;
        break;
    case kVKPrior:
        to -= bar.page;
        code = kTBPageUp;
        break;
    case kVKNext:
        to += bar.page;
        code = kTBPageDown;
        break;
    case kVKHome:
        to = bar.min;
        code = kTBTop;
        break;
    case kVKEnd:
        to = bar.max;
        code = kTBBottom;
        break;
    default:
        return;
    }
    bar.keyCode = code;
    MoveTo(window, bar, to);
    Notify(window, code, bar.pos);
}

LRESULT SetRange(HWND window, TTrackbar& bar, int32_t min, int32_t max, bool redraw) {
    bar.min = min;
    bar.max = std::max(min, max);
    MoveTo(window, bar, bar.pos);
    if (redraw) Redraw(window);
    return 0;
}

LRESULT AnswerTrackbar(HWND window, TTrackbar& bar, uint32_t message, WPARAM wParam,
                       LPARAM lParam) {
    switch (message) {
    case kWMGetDlgCode:
        return kDlgcWantArrows;
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        Press(window, bar, PointOf(lParam));
        return 0;
    case kWMMouseMove:
        Drag(window, bar, PointOf(lParam));
        return 0;
    case kWMLButtonUp:
        EndPress(window, bar, true);
        return 0;
    case kWMCaptureChanged:
        EndPress(window, bar, false);
        return 0;
    case kWMKeyDown:
        Key(window, bar, wParam);
        return 0;
    case kWMKeyUp:
        if (bar.keyCode <= kTBEndTrack) {
            bar.keyCode = kTBEndTrack + 1;
            Notify(window, kTBEndTrack, bar.pos);
        }
        return 0;
    case kTBMGetPos:
        return bar.pos;
    case kTBMGetRangeMin:
        return bar.min;
    case kTBMGetRangeMax:
        return bar.max;
    case kTBMSetPos:
        MoveTo(window, bar, static_cast<int32_t>(lParam));
        if (wParam) Redraw(window);
        return 0;
    case kTBMSetRange:
        return SetRange(window, bar, static_cast<uint16_t>(lParam),
                        static_cast<uint16_t>(static_cast<uintptr_t>(lParam) >> 16), wParam != 0);
    case kTBMGetNumTics:
        return static_cast<LRESULT>(TickPositions(window, bar).size());
    case kTBMSetTicFreq:
        bar.frequency = std::max(1, static_cast<int32_t>(wParam));
        Redraw(window);
        return 0;
    case kTBMSetPageSize: {
        const int32_t before = bar.page;
        bar.page = static_cast<int32_t>(lParam);
        return before;
    }
    case kTBMGetPageSize:
        return bar.page;
    case kTBMSetLineSize: {
        const int32_t before = bar.line;
        bar.line = static_cast<int32_t>(lParam);
        return before;
    }
    case kTBMGetLineSize:
        return bar.line;
    case kTBMSetThumbLength:
        // Only a bar of fixed length takes the caller's thumb.
        if (StyleOf(window) & kTBSFixedLength) {
            bar.thumbLength = std::max(1, static_cast<int32_t>(wParam));
            Redraw(window);
        }
        return 0;
    case kTBMGetThumbLength:
        return bar.thumbLength;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT TrackbarProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    static const TControlParts<TTrackbar> parts{PaintTrackbar, AnswerTrackbar};
    return RunControl(parts, window, message, wParam, lParam);
}

} // namespace HostControls
