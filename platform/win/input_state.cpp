/*
 * Answers questions about keys and mouse buttons, counts clicks that belong together, and adds
 * small helpers for window classes, titles and arc angles. CountMouseClicks keeps its series in
 * one program-wide record, which CurrentClickCount reads and ResetMultiClick ends. The modifier
 * keys are read through HostAsyncKeyState, the mouse buttons and the caps lock through
 * HostKeyState.
 */
#include "platform/win/input_state.h"

#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "platform/host/keyboard_state.h"
#include "platform/host/message_numbers.h"
#include "platform/host/virtual_keys.h"
#include "platform/host/window/window_calls.h"
#include "platform/host/window/window_cursors.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Two presses within this many pixels in x and in y belong to one series.
constexpr int32_t kMultiClickSlop = 3;
constexpr char16_t kEllipsis = 0x2026;

bool Down(uint16_t state) {
    return (state & kKeyStateDown) != 0;
}

// The program-wide multi-click state.
struct TMultiClick {
    int8_t count = 0;
    HWND window = nullptr;
    uint32_t time = 0; // 0: no press recorded
    uint8_t button = 0;
    // The place of the first press in the series. Later presses do not move it, so a series cannot
    // creep: with presses at x 100, 103 and 106, the third is 6 away and starts a new count.
    int32_t anchorX = 0;
    int32_t anchorY = 0;
};
TMultiClick sMultiClick;

// The button of a press or double click (0 left, 1 right, 2 middle), -1 for other messages.
int ButtonOf(uint32_t message, bool* doubleClick) {
    *doubleClick =
        message == kWMLButtonDblClk || message == kWMRButtonDblClk || message == kWMMButtonDblClk;
    switch (message) {
    case kWMLButtonDown:
    case kWMLButtonDblClk:
        return 0;
    case kWMRButtonDown:
    case kWMRButtonDblClk:
        return 1;
    case kWMMButtonDown:
    case kWMMButtonDblClk:
        return 2;
    default:
        return -1;
    }
}

} // namespace

bool IsCommandKeyDown() {
    return Down(HostAsyncKeyState(kVKLMenu));
}

bool IsOptionKeyDown() {
    return Down(HostAsyncKeyState(kVKRMenu));
}

bool IsShiftKeyDown() {
    return Down(HostAsyncKeyState(kVKShift));
}

bool IsControlKeyDown() {
    return Down(HostAsyncKeyState(kVKControl));
}

bool IsAlphaLockKeyDown() {
    // The whole state is tested, not just the down bit, so a lock that is on counts even while its
    // key is up.
    return HostKeyState(kVKCapital) != 0;
}

bool IsButtonDown(uint32_t message) {
    switch (message) {
    case kWMLButtonDown:
        return Down(HostKeyState(kVKLButton));
    case kWMRButtonDown:
        return Down(HostKeyState(kVKRButton));
    case kWMMButtonDown:
        return Down(HostKeyState(kVKMButton));
    default:
        return false;
    }
}

// Messages other than presses leave the series alone and get the current count. The time is
// measured from the previous press, the distance from the first one. The unsigned difference stays
// right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32.
int32_t CountMouseClicks(uint32_t message, POINT point, uint32_t time, HWND window) {
    TMultiClick& c = sMultiClick;
    bool doubleClick = false;
    const int button = ButtonOf(message, &doubleClick);
    if (button < 0) return c.count;
    // A double-click message lifts a running series to 2 without a check of time or place. After
    // ResetMultiClick it counts as a first press instead.
    if (doubleClick && c.count < 2 && c.time != 0) {
        c.count = 2;
    } else if (window == c.window && button == c.button && c.time != 0 &&
               time - c.time < VHDoubleClickTicks() &&
               std::abs(point.x - c.anchorX) <= kMultiClickSlop &&
               std::abs(point.y - c.anchorY) <= kMultiClickSlop) {
        // Stops at 127, the most an int8_t holds, instead of wrapping to a negative count.
        if (c.count < INT8_MAX) ++c.count;
    } else {
        c.count = 1;
        c.anchorX = point.x;
        c.anchorY = point.y;
    }
    c.window = window;
    c.time = time;
    c.button = static_cast<uint8_t>(button);
    return c.count;
}

int32_t CurrentClickCount() {
    return sMultiClick.count;
}

void ResetMultiClick() {
    // Only the time is cleared: the next press starts at 1, while CurrentClickCount still answers
    // the old count.
    sMultiClick.time = 0;
}

void PrepareWNDCLASS(TWndClassPB* record, const char16_t* className, HINSTANCE instance) {
    if (!record) return;
    *record = TWndClassPB{};
    record->cbSize = sizeof(TWndClassPB);
    record->lpfnWndProc = nullptr;
    // A class that is found is copied whole, then given this program's instance, so the caller can
    // change a few fields and register it as its own.
    if (className && GetClassInfoExW(instance, className, record)) {
        record->cbSize = sizeof(TWndClassPB);
        record->hInstance = gActInstance;
        return;
    }
    *record = TWndClassPB{};
    record->cbSize = sizeof(TWndClassPB);
    record->hInstance = gActInstance;
    record->lpfnWndProc = DefWindowProcW;
    record->hCursor = LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{kIDCArrow}));
}

// Gives a counted string that the caller releases, also when it is the same object as the one
// passed in.
CStr* StripEllipsis(CStr* text) {
    if (!text) return nullptr;
    const std::u16string w = text->ToUTF16();
    const size_t n = w.size();
    size_t keep = n;
    // "Open..." has 7 units and keeps 4. A text that is nothing but an ellipsis, as one character
    // or three dots, stays as it is, so the result does not become empty.
    if (n > 1) {
        if (w.back() == kEllipsis)
            keep = n - 1;
        else if (n >= 4 && w.compare(n - 3, 3, u"...") == 0)
            keep = n - 3;
    }
    if (keep == n || keep == 0) {
        text->AddRef();
        return text;
    }
    // The length is in bytes, two for each UTF-16 unit: 4 units give 8.
    return CStr::Create(w.data(), static_cast<int32_t>(keep * 2), kStrEncodingUTF16);
}

int16_t ArcAngleOfPoint(const RECT& r, int32_t x, int32_t y) {
    const int32_t centreX = r.left + (r.right - r.left) / 2;
    const int32_t centreY = r.top + (r.bottom - r.top) / 2;
    const double dx = static_cast<double>(x) - centreX;
    const double dy = static_cast<double>(y) - centreY;
    constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
    // Taking dx before dy measures from straight down, and the 90 degrees shift zero to the right:
    // a point to the right gives 0, above 90, below -90, left -180. Up and to the left goes on to
    // values such as -225, and fractions are cut towards zero.
    return static_cast<int16_t>(std::trunc(std::atan2(dx, dy) * kDegreesPerRadian - 90.0));
}
