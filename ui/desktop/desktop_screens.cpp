// The screens as the desktop numbers them: screen 1 the primary one, then the others in the
// host's order, with their bounds and work areas in 16.16 fixed.
#include "ui/desktop/desktop.h"

#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "host/window/screens.h"

#include <algorithm>
#include <string>

namespace {

TRect FixedRect(const RECT& r) {
    return TRect(IntToFixed(r.left), IntToFixed(r.top), IntToFixed(r.right), IntToFixed(r.bottom));
}

// The host's screen of a desktop screen number (1-based), or false.
bool HostScreenOf(int32_t screen, THostScreen* out) {
    const std::vector<THostScreen> screens = HostScreens();
    // The host's list is read afresh on each call, and number 1 is its element 0. The lower bound
    // is tested first because a negative number cast to size_t would turn huge.
    if (screen < 1 || static_cast<size_t>(screen) > screens.size()) return false;
    *out = screens[static_cast<size_t>(screen) - 1];
    return true;
}

// Zero and negative numbers stand for the primary screen, so callers may pass 0 for "no particular
// screen".
int32_t ScreenNumber(int32_t screen) {
    return screen <= 0 ? 1 : screen;
}

// The whole pixels both rectangles share, across and down.
bool SharesPixels(const TRect& a, const TRect& b, int32_t pixels) {
    // The differences are taken in 64 bits: edges at -20000 and 20000 pixels are 40000 * 65536
    // apart, more than 32 bits with a sign can hold. Rectangles that do not meet give a negative
    // length.
    const int64_t across = int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const int64_t down = int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return across >= int64_t{pixels} * kFixedOne && down >= int64_t{pixels} * kFixedOne;
}

} // namespace

// Moves the rectangle without resizing it. With bounds 0..100 across, a rectangle at 90..130 gets
// dx = 100 - 130 = -30 and ends at 60..100; one already inside gets 0 and stays.
void NudgeRectInRect(const TRect& bounds, TRect* r) {
    Fixed dx = 0, dy = 0;
    if (r->left < bounds.left)
        dx = bounds.left - r->left;
    else if (r->right > bounds.right)
        dx = bounds.right - r->right;
    if (r->top < bounds.top)
        dy = bounds.top - r->top;
    else if (r->bottom > bounds.bottom)
        dy = bounds.bottom - r->bottom;
    r->Offset(dx, dy);
}

// At least 1 even when the host lists no screen, so a loop from 1 still runs once; GetScreenBounds
// then answers null for that number.
int32_t CDesktop::MaxScreenIndex() {
    return std::max<int32_t>(1, static_cast<int32_t>(HostScreens().size()));
}

bool CDesktop::DoesScreenExist(int32_t screen) {
    THostScreen s;
    return HostScreenOf(ScreenNumber(screen), &s);
}

TRect* CDesktop::GetScreenBounds(TRect* out, int32_t screen, int32_t workArea) {
    screen = ScreenNumber(screen);
    if (boundsChangeDepth > 0)
        for (const TSavedBounds& saved : savedBounds)
            if (saved.screen == screen) {
                *out = saved.work;
                return out;
            }
    // For a number the host does not have, null is returned and the caller's rectangle is left as
    // it was.
    THostScreen s;
    if (!HostScreenOf(screen, &s)) return nullptr;
    *out = FixedRect(workArea ? s.work : s.bounds);
    return out;
}

void CDesktop::WillChangeBounds(int32_t screen) {
    screen = ScreenNumber(screen);
    // The depth is raised here, so that the remembered bounds are answered until the end.
    if (boundsChangeDepth < 127) ++boundsChangeDepth;
    // The first area remembered for a screen stays: a nested change of the same screen raises the
    // depth but must not replace the area from before the outer change.
    for (const TSavedBounds& saved : savedBounds)
        if (saved.screen == screen) return;
    THostScreen s;
    if (HostScreenOf(screen, &s)) savedBounds.insert(savedBounds.begin(), {screen, FixedRect(s.work)});
}

void CDesktop::EndBoundsChange() {
    if (boundsChangeDepth > 0) --boundsChangeDepth;
    // The remembered areas go when the outermost change ends, so each WillChangeBounds needs its
    // own EndBoundsChange, even where no area was saved.
    if (boundsChangeDepth <= 0) savedBounds.clear();
}

CStr* CDesktop::GetDeviceName(int32_t screen, CStr* out) {
    screen = ScreenNumber(screen);
    // Tested before a string is created, so a missing screen leaves nothing behind to release.
    // Screen 2 is named "2"; screen 1 gets " - " and the resource text after its number.
    if (!DoesScreenExist(screen)) return nullptr;
    CStr* name = out ? out : CStr::Create(CStr());
    const std::string number = std::to_string(screen);
    *name = CStr(number.c_str());
    if (screen == 1) {
        name->Concat(" - ");
        CStr text;
        ResGetString(kTextPrimaryScreen, kDesktopStringList, nullptr, &text);
        name->Concat(text);
    }
    return name;
}

int32_t CDesktop::WindowScreen(const TRect& r, TRect* bounds) {
    const RECT whole{FixedRound(r.left), FixedRound(r.top), FixedRound(r.right),
                     FixedRound(r.bottom)};
    // The nearest monitor is taken, so a rectangle lying off all screens still gets one. It is
    // then found in the host's list by its bounds; with no match the answer stays screen 1.
    HMONITOR monitor = MonitorFromRect(&whole, kMonitorDefaultToNearest);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const std::vector<THostScreen> screens = HostScreens();
    int32_t screen = 1;
    if (monitor && GetMonitorInfoW(monitor, &info))
        for (size_t i = 0; i < screens.size(); ++i)
            if (screens[i].bounds.left == info.rcMonitor.left &&
                screens[i].bounds.top == info.rcMonitor.top &&
                screens[i].bounds.right == info.rcMonitor.right &&
                screens[i].bounds.bottom == info.rcMonitor.bottom) {
                screen = static_cast<int32_t>(i) + 1;
                break;
            }
    if (bounds && !GetScreenBounds(bounds, screen, 1)) *bounds = TRect();
    return screen;
}

// True means that the rectangle was moved. It stays put, with false, when enough of it shows on
// some screen's work area or when the target screen does not exist.
bool CDesktop::TestDragArea(TRect* r, int32_t screen) {
    TRect work;
    for (int32_t n = 1; n <= MaxScreenIndex(); ++n)
        if (GetScreenBounds(&work, n, 1) && SharesPixels(*r, work, kDragAreaVisible)) return false;
    if (!GetScreenBounds(&work, screen, 1)) return false;
    NudgeRectInRect(work, r);
    return true;
}
