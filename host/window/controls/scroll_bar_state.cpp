#include "host/window/controls/scroll_bar_state.h"

#include <algorithm>

#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_support.h"

namespace HostControls {

namespace {

// The repeat of a held arrow or page area: the first after this long, then at this pace.
constexpr uint32_t kFirstRepeatMs = 250;
constexpr uint32_t kRepeatMs = 50;
// The shortest thumb drawn.
constexpr int32_t kMinThumb = 8;

// How far the position can go beyond the minimum: the range less what the page shows.
int64_t Span(const TScrollBarState& bar) {
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    return std::max<int64_t>(0, range - std::max<int64_t>(0, static_cast<int64_t>(bar.page) - 1));
}

// The bar's parts along its length, from the start of its area.
struct TLayout {
    int32_t length = 0;
    int32_t arrow = 0;
    bool thumb = false;
    int32_t thumbStart = 0;
    int32_t thumbLength = 0;
};

TLayout LayoutOf(const TScrollBarSite& site, const TScrollBarState& bar) {
    const RECT area = site.Area();
    const bool vertical = site.Vertical();
    TLayout layout;
    layout.length = std::max(0, vertical ? area.bottom - area.top : area.right - area.left);
    const int32_t thickness =
        std::max(0, vertical ? area.right - area.left : area.bottom - area.top);
    layout.arrow = std::min(thickness, layout.length / 2);
    const int32_t shaft = layout.length - 2 * layout.arrow;
    if (!ScrollBarScrolls(bar) || shaft < kMinThumb) return layout;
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

// A point's place along the bar, from the start of its area.
int32_t Along(const TScrollBarSite& site, POINT point) {
    const RECT area = site.Area();
    return site.Vertical() ? point.y - area.top : point.x - area.left;
}

uint32_t CodeOf(TScrollPart part) {
    switch (part) {
    case TScrollPart::kLineUp:
        return kSBLineUp;
    case TScrollPart::kPageUp:
        return kSBPageUp;
    case TScrollPart::kPageDown:
        return kSBPageDown;
    default:
        return kSBLineDown;
    }
}

bool ArrowOff(const TScrollBarState& bar, TScrollPart part) {
    return (part == TScrollPart::kLineUp && (bar.disabledArrows & kESBDisableLtUp)) ||
           (part == TScrollPart::kLineDown && (bar.disabledArrows & kESBDisableRtDn));
}

// The position the thumb's start stands for when it lies at `start` along the bar.
int32_t PositionAt(const TScrollBarSite& site, const TScrollBarState& bar, int32_t start) {
    const TLayout layout = LayoutOf(site, bar);
    const int32_t room = layout.length - 2 * layout.arrow - layout.thumbLength;
    if (room <= 0) return bar.min;
    const int64_t offset = std::clamp(start - layout.arrow, 0, room);
    return static_cast<int32_t>(bar.min + (offset * Span(bar) + room / 2) / room);
}

void EndHold(TScrollBarSite& site, TScrollBarState& bar) {
    KillTimer(site.Window(), site.Timer());
    bar.held = TScrollPart::kNone;
    bar.thumbTracking = false;
    site.Redraw();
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

} // namespace

bool ScrollBarScrolls(const TScrollBarState& bar) {
    const int64_t range = static_cast<int64_t>(bar.max) - bar.min;
    return range > 0 && static_cast<int64_t>(bar.page) <= range;
}

bool ScrollBarTakesInput(const TScrollBarSite& site, const TScrollBarState& bar) {
    return IsWindowEnabled(site.Window()) && bar.disabledArrows != kESBDisableBoth;
}

int32_t SetScrollBarInfo(TScrollBarState& bar, const SCROLLINFO& info) {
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
    if (ScrollBarScrolls(bar)) {
        if (bar.disabledForRange) bar.disabledArrows = kESBEnableBoth;
        bar.disabledForRange = false;
    } else if (info.fMask & kSIFDisableNoScroll) {
        bar.disabledArrows = kESBDisableBoth;
        bar.disabledForRange = true;
    }
    return bar.pos;
}

BOOL GetScrollBarInfo(const TScrollBarState& bar, SCROLLINFO* info) {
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

TScrollPart ScrollBarPartAt(const TScrollBarSite& site, const TScrollBarState& bar, POINT point) {
    if (!Contains(site.Area(), point)) return TScrollPart::kNone;
    const TLayout layout = LayoutOf(site, bar);
    const int32_t along = Along(site, point);
    if (along < layout.arrow) return TScrollPart::kLineUp;
    if (along >= layout.length - layout.arrow) return TScrollPart::kLineDown;
    if (!layout.thumb) return TScrollPart::kNone;
    if (along < layout.thumbStart) return TScrollPart::kPageUp;
    if (along >= layout.thumbStart + layout.thumbLength) return TScrollPart::kPageDown;
    return TScrollPart::kThumb;
}

void PaintScrollBar(HDC context, const TScrollBarSite& site, const TScrollBarState& bar,
                    int32_t shaftColour) {
    const bool vertical = site.Vertical();
    const RECT area = site.Area();
    const TLayout layout = LayoutOf(site, bar);
    auto span = [vertical, &area](int32_t from, int32_t to) {
        return vertical ? RECT{area.left, area.top + from, area.right, area.top + to}
                        : RECT{area.left + from, area.top, area.left + to, area.bottom};
    };
    HostFillSystemColor(context, span(layout.arrow, layout.length - layout.arrow), shaftColour);
    const bool off = !ScrollBarTakesInput(site, bar);
    PaintArrow(context, span(0, layout.arrow), vertical, true, bar.held == TScrollPart::kLineUp,
               off || ArrowOff(bar, TScrollPart::kLineUp));
    PaintArrow(context, span(layout.length - layout.arrow, layout.length), vertical, false,
               bar.held == TScrollPart::kLineDown, off || ArrowOff(bar, TScrollPart::kLineDown));
    if (layout.thumb && !off) {
        RECT thumb = span(layout.thumbStart, layout.thumbStart + layout.thumbLength);
        DrawFrameControl(context, &thumb, kDFCButton, kDFCSButtonPush);
    }
}

bool ScrollBarPress(TScrollBarSite& site, TScrollBarState& bar, POINT point) {
    const TScrollPart part = ScrollBarPartAt(site, bar, point);
    if (part == TScrollPart::kNone || !ScrollBarTakesInput(site, bar) || ArrowOff(bar, part))
        return false;
    bar.keepCapture = GetCapture() == site.Window();
    if (!bar.keepCapture) SetCapture(site.Window());
    bar.held = part;
    bar.pointer = point;
    if (part == TScrollPart::kThumb) {
        bar.grab = Along(site, point) - LayoutOf(site, bar).thumbStart;
        bar.trackPos = bar.pos;
        bar.thumbTracking = true;
        return true;
    }
    site.Redraw();
    SetTimer(site.Window(), site.Timer(), kFirstRepeatMs, nullptr);
    site.Request(CodeOf(part), 0);
    return true;
}

void ScrollBarTrack(TScrollBarSite& site, TScrollBarState& bar, POINT point) {
    bar.pointer = point;
    if (bar.held != TScrollPart::kThumb) return;
    bar.trackPos = PositionAt(site, bar, Along(site, point) - bar.grab);
    site.Redraw();
    site.Request(kSBThumbTrack, bar.trackPos);
}

void ScrollBarRelease(TScrollBarSite& site, TScrollBarState& bar) {
    const TScrollPart held = bar.held;
    if (held == TScrollPart::kNone) return;
    KillTimer(site.Window(), site.Timer());
    bar.held = TScrollPart::kNone; // the capture's loss that follows is no cancel
    if (!bar.keepCapture) ReleaseCapture();
    if (held == TScrollPart::kThumb) {
        const HWND window = site.Window();
        site.Request(kSBThumbPosition, bar.trackPos);
        if (!IsWindow(window)) return; // destroyed in the answer, its bar with it
    }
    bar.thumbTracking = false;
    site.Redraw();
    site.Request(kSBEndScroll, 0);
}

void ScrollBarRepeat(TScrollBarSite& site, TScrollBarState& bar) {
    if (bar.held == TScrollPart::kNone || bar.held == TScrollPart::kThumb) {
        KillTimer(site.Window(), site.Timer());
        return;
    }
    SetTimer(site.Window(), site.Timer(), kRepeatMs, nullptr);
    // A page area repeats while the pointer stays in it: it stops once the thumb reaches it.
    if (ScrollBarPartAt(site, bar, bar.pointer) == bar.held) site.Request(CodeOf(bar.held), 0);
}

void ScrollBarCaptureLost(TScrollBarSite& site, TScrollBarState& bar) {
    if (bar.held == TScrollPart::kNone) return;
    EndHold(site, bar);
    site.Request(kSBEndScroll, 0);
}

} // namespace HostControls
