/*
 * Keeps the process-wide list of screens and answers monitor lookups, system metrics and device
 * capabilities from it. SetHostScreens checks and replaces the list under a lock, while readers
 * take a copy through HostScreens and work on that. The stored list never becomes empty, so
 * readers take its front as the primary screen without a check. Monitor handles are list positions
 * plus one and are resolved against the list current at the time of the call.
 */
#include "host/window/screens.h"

#include <algorithm>
#include <mutex>

#include "host/input/double_click_time.h"
#include "host/window/window_calls.h"

namespace {

// Frame and control sizes of the drawn windows, in pixels at 96 dots per inch.
constexpr int32_t kBorder = 1;
constexpr int32_t kFrame = 4;
constexpr int32_t kDialogFrame = 3;
constexpr int32_t kCaption = 23;
constexpr int32_t kMenu = 20;
constexpr int32_t kSmallCaption = 17;
constexpr int32_t kEdge = 2;
constexpr int32_t kSmallIcon = 16;
// The caption buttons: two pixels less than their caption's height, square.
constexpr int32_t kCaptionButton = kCaption - 2;
constexpr int32_t kSmallCaptionButton = kSmallCaption - 2;
constexpr int32_t kScrollBar = 17;
constexpr int32_t kIcon = 32;
constexpr int32_t kDoubleClickArea = 4;
constexpr int32_t kDragArea = 4;
constexpr int32_t kMenuCheck = 13;
constexpr int32_t kMouseButtons = 3;
constexpr int32_t kBitsPerPixel = 32;

struct TScreens {
    std::mutex lock;
    std::vector<THostScreen> list;
};

THostScreen DefaultScreen() {
    THostScreen screen;
    screen.bounds = {0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    screen.work = screen.bounds;
    return screen;
}

// Built on first use with one default screen, so the list has a front even before SetHostScreens
// is called.
TScreens& Screens() {
    static TScreens screens{{}, {DefaultScreen()}};
    return screens;
}

// The added one keeps the null handle free to mean no monitor: index 0 becomes handle 1.
HMONITOR MonitorHandleOf(size_t index) {
    return reinterpret_cast<HMONITOR>(index + 1);
}

// The screen a handle names, into *out; false for none.
bool ScreenOf(HMONITOR monitor, THostScreen* out, size_t* index) {
    const auto list = HostScreens();
    const uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
    // A handle kept from a longer, earlier list fails here; one still in range names whichever
    // screen holds that position now.
    if (n == 0 || n > list.size()) return false;
    *out = list[n - 1];
    *index = n - 1;
    return true;
}

// The shared area, 0 when the rectangles are apart or only touch. Both sides are tested because
// two negative ones would multiply to a positive area: 0..100 against 150..200 on both axes gives
// -50 times -50.
int64_t Overlap(const RECT& a, const RECT& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// The right and bottom edges lie outside the rectangle, hence the added one: with a right edge of
// 1920, x = 1919 gives 0 and x = 1920 gives 1. The square orders distances just as the root would.
int64_t DistanceSquared(const RECT& r, POINT p) {
    const int64_t dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
    const int64_t dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

} // namespace

bool SetHostScreens(const std::vector<THostScreen>& screens) {
    std::vector<THostScreen> list;
    for (THostScreen screen : screens) {
        // One screen with empty bounds refuses the whole call and leaves the current list as it
        // was, whereas an empty or too long list brings the default screen back.
        if (screen.bounds.right <= screen.bounds.left || screen.bounds.bottom <= screen.bounds.top)
            return false;
        screen.work = {std::max(screen.work.left, screen.bounds.left),
                       std::max(screen.work.top, screen.bounds.top),
                       std::min(screen.work.right, screen.bounds.right),
                       std::min(screen.work.bottom, screen.bounds.bottom)};
        // A work area wholly outside the bounds has no extent after the cut: 0..1920 cut to bounds
        // 1920..3840 leaves 1920..1920. The full bounds take its place.
        if (screen.work.right <= screen.work.left || screen.work.bottom <= screen.work.top)
            screen.work = screen.bounds;
        if (screen.dpi < 24 || screen.dpi > 960) screen.dpi = kDefaultScreenDpi;
        list.push_back(screen);
    }
    // Decided before the default screen is put in, since afterwards the list would pass this test.
    const bool taken = !list.empty() && list.size() <= kMaxScreens;
    if (!taken) list = {DefaultScreen()};
    auto& screensNow = Screens();
    // Only the finished list is stored under the lock, so a reader sees the old list or the new
    // one, never a mixture.
    std::lock_guard<std::mutex> hold(screensNow.lock);
    screensNow.list = list;
    return taken;
}

std::vector<THostScreen> HostScreens() {
    auto& screens = Screens();
    std::lock_guard<std::mutex> hold(screens.lock);
    return screens.list;
}

RECT HostPrimaryWorkArea() {
    return HostScreens().front().work;
}

RECT HostVirtualScreen() {
    const auto list = HostScreens();
    // Starts from a real screen rather than zeros, so the origin is not drawn in when no screen
    // covers it. Screens at 0..1920 and -1280..0 give -1280..1920, 3200 wide.
    RECT all = list.front().bounds;
    for (const auto& screen : list) {
        all.left = std::min(all.left, screen.bounds.left);
        all.top = std::min(all.top, screen.bounds.top);
        all.right = std::max(all.right, screen.bounds.right);
        all.bottom = std::max(all.bottom, screen.bounds.bottom);
    }
    return all;
}

namespace {

// A rectangle's width or height.
int32_t Across(const RECT& r, bool wide) {
    return wide ? r.right - r.left : r.bottom - r.top;
}

} // namespace

// Screen sizes are worked out from the current list at each call; the fixed sizes are returned as
// they stand, whatever the screen's dpi.
int32_t HostSystemMetric(int32_t index) {
    switch (index) {
    case kSMCxScreen: {
        const RECT r = HostScreens().front().bounds;
        return r.right - r.left;
    }
    case kSMCyScreen: {
        const RECT r = HostScreens().front().bounds;
        return r.bottom - r.top;
    }
    case kSMCxFullScreen: {
        const RECT r = HostPrimaryWorkArea();
        return r.right - r.left;
    }
    case kSMCyFullScreen: {
        const RECT r = HostPrimaryWorkArea();
        // The height left for a client below a caption: a work area 1080 high gives 1057.
        return r.bottom - r.top - kCaption;
    }
    case kSMXVirtualScreen:
        return HostVirtualScreen().left;
    case kSMYVirtualScreen:
        return HostVirtualScreen().top;
    case kSMCxVirtualScreen: {
        const RECT r = HostVirtualScreen();
        return r.right - r.left;
    }
    case kSMCyVirtualScreen: {
        const RECT r = HostVirtualScreen();
        return r.bottom - r.top;
    }
    case kSMCMonitors:
        return static_cast<int32_t>(HostScreens().size());
    case kSMSameDisplayFormat:
        return 1;
    case kSMCxVScroll:
    case kSMCyHScroll:
        return kScrollBar;
    case kSMCyCaption:
        return kCaption;
    case kSMCyMenu:
        return kMenu;
    case kSMCxBorder:
    case kSMCyBorder:
        return kBorder;
    case kSMCxDlgFrame:
    case kSMCyDlgFrame:
        return kDialogFrame;
    case kSMCxFrame:
    case kSMCyFrame:
        return kFrame;
    case kSMCxIcon:
    case kSMCyIcon:
    case kSMCxCursor:
    case kSMCyCursor:
        return kIcon;
    case kSMCxSmIcon:
    case kSMCySmIcon:
        return kSmallIcon;
    case kSMCxMin:
    case kSMCxMinTrack:
        // Room for three icon widths between the two side frames: 96 + 8 = 104.
        return 3 * kIcon + 2 * kFrame;
    case kSMCyMin:
    case kSMCyMinTrack:
        return kCaption + 2 * kFrame;
    case kSMCySmCaption:
        return kSmallCaption;
    case kSMCxSize:
    case kSMCySize:
        return kCaptionButton;
    case kSMCxSmSize:
    case kSMCySmSize:
        return kSmallCaptionButton;
    case kSMCxEdge:
    case kSMCyEdge:
        return kEdge;
    case kSMCxMaxTrack:
        // A frame's width is added on both sides, so a window's inside can span all the screens:
        // 1920 gives 1928.
        return Across(HostVirtualScreen(), true) + 2 * kFrame;
    case kSMCyMaxTrack:
        return Across(HostVirtualScreen(), false) + 2 * kFrame;
    case kSMCxMaximized:
        return Across(HostPrimaryWorkArea(), true) + 2 * kFrame;
    case kSMCyMaximized:
        return Across(HostPrimaryWorkArea(), false) + 2 * kFrame;
    case kSMMousePresent:
        return 1;
    case kSMCMouseButtons:
        return kMouseButtons;
    case kSMCxDoubleClk:
    case kSMCyDoubleClk:
        return kDoubleClickArea;
    case kSMCxDrag:
    case kSMCyDrag:
        return kDragArea;
    case kSMCxMenuCheck:
    case kSMCyMenuCheck:
        return kMenuCheck;
    default:
        return 0;
    }
}

int32_t GetSystemMetrics(int32_t index) {
    return HostSystemMetric(index);
}

// A callback that answers 0 ends the walk, yet the result is still 1; only a null callback gives
// 0. The walk uses a copy and holds no lock, so the callback may itself call the functions here.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC callback, LPARAM data) {
    if (!callback) return 0;
    const auto list = HostScreens();
    for (size_t i = 0; i < list.size(); ++i) {
        RECT area = list[i].bounds;
        if (clip) {
            if (!Overlap(area, *clip)) continue;
            // The callback gets only the part inside the clip: 1900..2000 over screens meeting at
            // 1920 is reported as 1900..1920 and 1920..2000.
            area = {std::max(area.left, clip->left), std::max(area.top, clip->top),
                    std::min(area.right, clip->right), std::min(area.bottom, clip->bottom)};
        }
        if (!callback(MonitorHandleOf(i), nullptr, &area, data)) break;
    }
    return 1;
}

HMONITOR MonitorFromRect(const RECT* rect, uint32_t flags) {
    if (!rect) return nullptr;
    const auto list = HostScreens();
    int64_t best = 0;
    size_t bestIndex = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int64_t area = Overlap(list[i].bounds, *rect);
        // The strict comparison leaves a tie with the earlier screen.
        if (area > best) {
            best = area;
            bestIndex = i;
        }
    }
    if (best > 0) return MonitorHandleOf(bestIndex);
    if (rect->right <= rect->left || rect->bottom <= rect->top) {
        // An empty rectangle is placed by its corner.
        const POINT corner{rect->left, rect->top};
        for (size_t i = 0; i < list.size(); ++i)
            if (DistanceSquared(list[i].bounds, corner) == 0) return MonitorHandleOf(i);
    }
    // The flags count only from here on, once neither overlap nor an empty rectangle's corner has
    // found a screen.
    if (flags == kMonitorDefaultToPrimary) return MonitorHandleOf(0);
    if (flags != kMonitorDefaultToNearest) return nullptr;
    const POINT centre{rect->left + (rect->right - rect->left) / 2,
                       rect->top + (rect->bottom - rect->top) / 2};
    // -1 means nothing measured yet, so the first screen is always taken and a later one only when
    // strictly nearer.
    int64_t nearest = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const int64_t d = DistanceSquared(list[i].bounds, centre);
        if (nearest < 0 || d < nearest) {
            nearest = d;
            bestIndex = i;
        }
    }
    return MonitorHandleOf(bestIndex);
}

HMONITOR MonitorFromPoint(POINT point, uint32_t flags) {
    // One pixel wide and high, so a point on a screen overlaps it by an area of 1 and is found
    // before the flags matter.
    const RECT one{point.x, point.y, point.x + 1, point.y + 1};
    return MonitorFromRect(&one, flags);
}

HMONITOR MonitorFromWindow(HWND window, uint32_t flags) {
    RECT rect;
    // Without a rectangle there is nothing to measure from, so the nearest-screen flag gets the
    // primary screen too.
    if (!GetWindowRect(window, &rect))
        return flags == kMonitorDefaultToNull ? nullptr : MonitorHandleOf(0);
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    THostScreen screen;
    size_t index = 0;
    if (!info || !ScreenOf(monitor, &screen, &index)) return 0;
    // The caller must set cbSize beforehand: it tells which of the two structures was passed, and
    // any other size is refused before anything is written.
    if (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)) return 0;
    info->rcMonitor = screen.bounds;
    info->rcWork = screen.work;
    info->dwFlags = index == 0 ? kMonitorInfoPrimary : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* extended = static_cast<MONITORINFOEXW*>(info);
        const std::u16string name = u"\\\\.\\DISPLAY" + [](size_t n) {
            std::u16string digits;
            // Digits come lowest first and are put in front: 12 adds 2, then 1 before it.
            do {
                digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
                n /= 10;
            } while (n);
            return digits;
        }(index + 1);
        // Clearing the whole field first supplies the terminator, which the copy below does not
        // write.
        std::fill(std::begin(extended->szDevice), std::end(extended->szDevice), u'\0');
        std::copy(name.begin(), name.end(), extended->szDevice);
    }
    return 1;
}

int32_t GetDeviceCaps(HDC, int32_t index) {
    // The context is ignored: each one gets the primary screen's values.
    const THostScreen primary = HostScreens().front();
    switch (index) {
    case kHorzRes:
        return primary.bounds.right - primary.bounds.left;
    case kVertRes:
        return primary.bounds.bottom - primary.bounds.top;
    case kBitsPixel:
        return kBitsPerPixel;
    case kLogPixelsX:
    case kLogPixelsY:
        return primary.dpi;
    default:
        return 0;
    }
}
