// Feeds raw bytes as a dialog template in memory: a template either makes a dialog whose
// controls all lie in the tree, with a tab order that stays among them, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host/window/dialog_box.h"
#include "platform/host/window/window_calls.h"

namespace {

// The control class the seeds name.
constexpr char16_t kControlClass[] = u"F";
// Offsets of the template's width and height, and the largest taken here: a dialog's pixels
// are its own (a huge one only costs memory, which the fuzzer would count as a leak of time).
constexpr size_t kSizeOffset = 14;
constexpr int16_t kLargestUnits = 2000;

intptr_t Procedure(HWND, uint32_t message, WPARAM, LPARAM) {
    return message == kWMInitDialog;
}

bool Registered() {
    static const bool registered = [] {
        WNDCLASSEXW description;
        description.lpfnWndProc = DefWindowProcW;
        description.lpszClassName = kControlClass;
        return RegisterClassExW(&description) != 0;
    }();
    return registered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Registered()) __builtin_trap();
    if (size >= kSizeOffset + 4) {
        int16_t extent[2];
        std::memcpy(extent, data + kSizeOffset, sizeof extent);
        if (extent[0] > kLargestUnits || extent[1] > kLargestUnits) return 0;
    }
    SetLastError(0);
    HWND dialog = CreateDialogIndirectParamW(nullptr, data, size, nullptr, Procedure, 0);
    if (!dialog) {
        if (GetLastError() == 0) __builtin_trap();
        return 0;
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, 0);
    HWND at = first;
    for (size_t step = 0; at && step <= kMaxDialogItems; ++step) {
        if (!IsChild(dialog, at)) __builtin_trap();
        at = GetNextDlgTabItem(dialog, at, 0);
        if (at == first) break;
    }
    DestroyWindow(dialog);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
    }
    return 0;
}
