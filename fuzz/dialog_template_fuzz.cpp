// Feeds raw bytes as a dialog template in memory (either form, with or without a font): a template
// either makes a dialog whose controls all lie in the tree, with a tab order that stays among them,
// or is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"

#include "fuzz/leak_tracking.h"

namespace {

// The control class the seeds name.
constexpr char16_t kControlClass[] = u"F";
// Offsets of the width and height in the two forms of template, and the largest taken here: a
// dialog's pixels are its own (a huge one only costs memory, which the fuzzer would count as a
// leak of time).
constexpr size_t kSizeOffset = 14;
constexpr size_t kExtendedSizeOffset = 22;
constexpr int16_t kLargestUnits = 2000;
// The first words of an extended template, and where the style of each form lies: the dialogs
// are made hidden, so that a large font's large dialog costs no surface.
constexpr uint8_t kExtendedMark[] = {1, 0, 0xFF, 0xFF};
constexpr size_t kStyleOffset = 0;
constexpr size_t kExtendedStyleOffset = 12;
constexpr uint8_t kVisibleByte = 0x10; // kWSVisible in the style's highest byte

bool TooLarge(const uint8_t* data, size_t size, size_t offset) {
    if (size < offset + 4) return false;
    int16_t extent[2];
    std::memcpy(extent, data + offset, sizeof extent);
    return extent[0] > kLargestUnits || extent[1] > kLargestUnits;
}

intptr_t Procedure(HWND, uint32_t message, WPARAM, LPARAM) {
    return message == kWMInitDialog;
}

// A face that no machine has: fontconfig is asked for its substitute.
constexpr char16_t kMissingFace[] = u"Vorlano Fuzz Missing Face";

// Loads the machine's font configuration once, with leak tracking off: fontconfig keeps a few
// blocks of its own configuration unreachable for the process's life, which would otherwise be
// reported against the first template that names a face that is not installed.
void LoadFontConfiguration() {
    TUntrackedBlocks untracked;
    LOGFONTW font;
    std::memcpy(font.lfFaceName, kMissingFace, sizeof kMissingFace);
    if (HFONT made = CreateFontIndirectW(&font)) DeleteObject(made);
}

bool Registered() {
    static const bool registered = [] {
        LoadFontConfiguration();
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
    const bool extended = size >= 4 && std::memcmp(data, kExtendedMark, 4) == 0;
    if (TooLarge(data, size, extended ? kExtendedSizeOffset : kSizeOffset)) return 0;
    std::vector<uint8_t> copy(data, data + size);
    const size_t style = (extended ? kExtendedStyleOffset : kStyleOffset) + 3;
    if (style < size) copy[style] &= static_cast<uint8_t>(~kVisibleByte);
    data = copy.data();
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
