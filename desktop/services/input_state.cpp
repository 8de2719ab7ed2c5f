#include "desktop/services/input_state.h"

#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "desktop/window_procedures/window_procedures.h"
#include "ui/mouse/mouse_tracker.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr char16_t kEllipsis = 0x2026;

bool Down(uint16_t state) {
    return (state & kKeyStateDown) != 0;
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

int32_t CountMouseClicks(uint32_t message, POINT point, uint32_t time, HWND window) {
    return CountMultiClick(message, point, time, window);
}

int32_t CurrentClickCount() {
    return CMouseTracker::ClickCount();
}

void ResetMultiClick() {
    CMouseTracker::ResetMultiClick();
}

void PrepareWNDCLASS(TWndClassPB* record, const char16_t* className, HINSTANCE instance) {
    if (!record) return;
    *record = TWndClassPB{};
    record->cbSize = sizeof(TWndClassPB);
    record->lpfnWndProc = nullptr;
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

CStr* StripEllipsis(CStr* text) {
    if (!text) return nullptr;
    const std::u16string w = text->ToUTF16();
    const size_t n = w.size();
    size_t keep = n;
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
    return CStr::Create(w.data(), static_cast<int32_t>(keep * 2), kStrEncodingUTF16);
}

int16_t ArcAngleOfPoint(const RECT& r, int32_t x, int32_t y) {
    const int32_t centreX = r.left + (r.right - r.left) / 2;
    const int32_t centreY = r.top + (r.bottom - r.top) / 2;
    const double dx = static_cast<double>(x) - centreX;
    const double dy = static_cast<double>(y) - centreY;
    constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
    return static_cast<int16_t>(std::trunc(std::atan2(dx, dy) * kDegreesPerRadian - 90.0));
}

ATOM RegisterFrameworkWindowClass(const char16_t* name, ATOM* kept, uint32_t background) {
    WNDCLASSEXW known;
    if (*kept && GetClassInfoExW(gActInstance, name, &known)) return *kept;
    TWndClassPB description;
    PrepareWNDCLASS(&description, nullptr, gActInstance);
    description.lpfnWndProc = &WinWindowProc;
    description.lpszClassName = name;
    if (background) description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{background + 1});
    *kept = RegisterClassExW(&description);
    return *kept;
}
