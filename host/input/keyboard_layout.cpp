/*
 * Describes a fixed US keyboard and answers questions about it: key to scan code, scan code to
 * key, and key with modifiers to character. Letters are computed from their codes and
 * kLetterScans, all other keys come from kKeys. That table lists only the left and right forms of
 * Shift, Ctrl and Alt, so SidedKey and SharedVirtualKey translate between those and the shared
 * keys. Everything is constant; the modifier state comes from the caller.
 */
#include "host/input/keyboard_layout.h"

#include "host/text/code_page.h"
#include "host/input/virtual_keys.h"

namespace {

// One key of the layout. A scan code alone is not unique: 0x47 is both keypad 7 and Home, and only
// the extended flag separates them.
struct TKey {
    uint8_t virtualKey;
    uint8_t scan;
    bool extended;
    char16_t plain;   // unshifted character (0: none)
    char16_t shifted; // with Shift (0: none)
};

// Letters come from their own code; this table holds every other key of the US layout.
constexpr TKey kKeys[] = {
    {kVKEscape, 0x01, false, 0x1B, 0x1B},
    {'1', 0x02, false, '1', '!'},
    {'2', 0x03, false, '2', '@'},
    {'3', 0x04, false, '3', '#'},
    {'4', 0x05, false, '4', '$'},
    {'5', 0x06, false, '5', '%'},
    {'6', 0x07, false, '6', '^'},
    {'7', 0x08, false, '7', '&'},
    {'8', 0x09, false, '8', '*'},
    {'9', 0x0A, false, '9', '('},
    {'0', 0x0B, false, '0', ')'},
    {kVKOemMinus, 0x0C, false, '-', '_'},
    {kVKOemPlus, 0x0D, false, '=', '+'},
    {kVKBack, 0x0E, false, 0x08, 0x08},
    {kVKTab, 0x0F, false, 0x09, 0x09},
    {kVKOem4, 0x1A, false, '[', '{'},
    {kVKOem6, 0x1B, false, ']', '}'},
    {kVKReturn, 0x1C, false, 0x0D, 0x0D},
    {kVKLControl, 0x1D, false, 0, 0},
    {kVKOem1, 0x27, false, ';', ':'},
    {kVKOem7, 0x28, false, '\'', '"'},
    {kVKOem3, 0x29, false, '`', '~'},
    {kVKLShift, 0x2A, false, 0, 0},
    {kVKOem5, 0x2B, false, '\\', '|'},
    {kVKOemComma, 0x33, false, ',', '<'},
    {kVKOemPeriod, 0x34, false, '.', '>'},
    {kVKOem2, 0x35, false, '/', '?'},
    {kVKRShift, 0x36, false, 0, 0},
    {kVKMultiply, 0x37, false, '*', '*'},
    {kVKLMenu, 0x38, false, 0, 0},
    {kVKSpace, 0x39, false, ' ', ' '},
    {kVKCapital, 0x3A, false, 0, 0},
    {kVKF1, 0x3B, false, 0, 0},
    {kVKF1 + 1, 0x3C, false, 0, 0},
    {kVKF1 + 2, 0x3D, false, 0, 0},
    {kVKF1 + 3, 0x3E, false, 0, 0},
    {kVKF1 + 4, 0x3F, false, 0, 0},
    {kVKF1 + 5, 0x40, false, 0, 0},
    {kVKF1 + 6, 0x41, false, 0, 0},
    {kVKF1 + 7, 0x42, false, 0, 0},
    {kVKF1 + 8, 0x43, false, 0, 0},
    {kVKF10, 0x44, false, 0, 0},
    {kVKNumLock, 0x45, true, 0, 0},
    {kVKScroll, 0x46, false, 0, 0},
    {kVKNumpad0 + 7, 0x47, false, '7', 0},
    {kVKNumpad0 + 8, 0x48, false, '8', 0},
    {kVKNumpad0 + 9, 0x49, false, '9', 0},
    {kVKSubtract, 0x4A, false, '-', '-'},
    {kVKNumpad0 + 4, 0x4B, false, '4', 0},
    {kVKNumpad0 + 5, 0x4C, false, '5', 0},
    {kVKNumpad0 + 6, 0x4D, false, '6', 0},
    {kVKAdd, 0x4E, false, '+', '+'},
    {kVKNumpad0 + 1, 0x4F, false, '1', 0},
    {kVKNumpad0 + 2, 0x50, false, '2', 0},
    {kVKNumpad0 + 3, 0x51, false, '3', 0},
    {kVKNumpad0 + 0, 0x52, false, '0', 0},
    {kVKDecimal, 0x53, false, '.', 0},
    {kVKF1 + 10, 0x57, false, 0, 0}, // F11
    {kVKF1 + 11, 0x58, false, 0, 0}, // F12
    {kVKRControl, 0x1D, true, 0, 0},
    {kVKRMenu, 0x38, true, 0, 0},
    {kVKDivide, 0x35, true, '/', '/'},
    {kVKHome, 0x47, true, 0, 0},
    {kVKUp, 0x48, true, 0, 0},
    {kVKPrior, 0x49, true, 0, 0},
    {kVKLeft, 0x4B, true, 0, 0},
    {kVKRight, 0x4D, true, 0, 0},
    {kVKEnd, 0x4F, true, 0, 0},
    {kVKDown, 0x50, true, 0, 0},
    {kVKNext, 0x51, true, 0, 0},
    {kVKInsert, 0x52, true, 0, 0},
    {kVKDelete, 0x53, true, 0, 0},
    {kVKLWin, 0x5B, true, 0, 0},
    {kVKRWin, 0x5C, true, 0, 0},
    {kVKApps, 0x5D, true, 0, 0},
    {kVKPause, 0x45, false, 0, 0},
};

// Scan codes of the letters, from A.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Key codes of letters equal their capitals, which the arithmetic on 'A' elsewhere relies on.
bool IsLetter(uint32_t virtualKey) {
    return virtualKey >= 'A' && virtualKey <= 'Z';
}

// Answers null for letters and for the shared Shift, Ctrl and Alt, which have no row in the table;
// callers deal with these first or take null as no character.
const TKey* FindKey(uint32_t virtualKey) {
    for (const auto& key : kKeys)
        if (key.virtualKey == virtualKey) return &key;
    return nullptr;
}

// The shared key stands for the left one.
uint32_t SidedKey(uint32_t virtualKey) {
    switch (virtualKey) {
    case kVKShift:
        return kVKLShift;
    case kVKControl:
        return kVKLControl;
    case kVKMenu:
        return kVKLMenu;
    default:
        return virtualKey;
    }
}

// The key of a scan code without the extended prefix: the keypad's keys and the main ones.
uint32_t KeyOfScan(uint32_t scan) {
    // Position in the table gives the letter: 0x10 is at index 16, so it is 'Q'.
    for (int i = 0; i < 26; ++i)
        if (kLetterScans[i] == scan) return 'A' + i;
    // Skipping extended rows makes 0x47 answer keypad 7 rather than Home.
    for (const auto& key : kKeys)
        if (key.scan == scan && !key.extended && key.virtualKey != kVKPause) return key.virtualKey;
    return 0;
}

// Control characters of the punctuation keys.
char16_t ControlCharacter(uint8_t virtualKey, bool shift) {
    // The answer depends on Shift where the control character belongs to the shifted sign:
    // Ctrl+Shift+6 gives 0x1E, Ctrl+6 gives 0.
    switch (virtualKey) {
    case kVKOem4:
        return shift ? 0 : 0x1B;
    case kVKOem5:
        return shift ? 0 : 0x1C;
    case kVKOem6:
        return shift ? 0 : 0x1D;
    case '6':
        return shift ? 0x1E : 0;
    case kVKOemMinus:
        return shift ? 0x1F : 0;
    case kVKReturn:
        return 0x0A;
    case kVKBack:
        return 0x7F;
    case kVKSpace:
        return ' ';
    case kVKEscape:
        return 0x1B;
    default:
        return 0;
    }
}

} // namespace

// Folds left and right together, so the side is lost: right Shift becomes Shift, which SidedKey
// would turn into left Shift.
uint8_t SharedVirtualKey(uint8_t virtualKey) {
    switch (virtualKey) {
    case kVKLShift:
    case kVKRShift:
        return kVKShift;
    case kVKLControl:
    case kVKRControl:
        return kVKControl;
    case kVKLMenu:
    case kVKRMenu:
        return kVKMenu;
    default:
        return virtualKey;
    }
}

uint8_t HostScanCodeOfKey(uint8_t virtualKey, bool* extended) {
    // Set before any return, so the caller's flag is defined for letters and unknown keys too.
    if (extended) *extended = false;
    if (IsLetter(virtualKey)) return kLetterScans[virtualKey - 'A'];
    // The shared keys are replaced by their left form first, as FindKey would not find them: Ctrl
    // answers 0x1D, not extended.
    const TKey* key = FindKey(SidedKey(virtualKey));
    if (!key) return 0;
    if (extended) *extended = key->extended;
    return key->scan;
}

// An unknown map type, key or scan code answers 0.
uint32_t HostMapVirtualKey(uint32_t code, uint32_t mapType) {
    switch (mapType) {
    case kMapVKToScan:
        // The range is checked before narrowing; otherwise 0x141 would be cut to 0x41 and pass for
        // 'A'.
        return code > 0xFF ? 0 : HostScanCodeOfKey(static_cast<uint8_t>(code), nullptr);
    case kMapScanToVK:
        return SharedVirtualKey(static_cast<uint8_t>(KeyOfScan(code)));
    case kMapScanToVKEx:
        // Keeps the side that kMapScanToVK drops: scan code 0x36 gives right Shift here and plain
        // Shift there.
        return KeyOfScan(code);
    case kMapVKToChar: {
        if (IsLetter(code)) return code;
        const TKey* key = FindKey(code);
        return key ? key->plain : 0;
    }
    default:
        return 0;
    }
}

// The order of the tests sets the precedence: Ctrl with Alt gives nothing, Ctrl alone gives
// control characters, and only then do Shift and the locks count. Alt alone changes nothing.
char16_t HostKeyCharacter(uint8_t virtualKey, const THostKeyModifiers& modifiers) {
    if (modifiers.control && modifiers.alt) return 0;
    if (IsLetter(virtualKey)) {
        // Ctrl+A gives 1 and Ctrl+Z gives 26, whatever Shift and Caps Lock say.
        if (modifiers.control) return static_cast<char16_t>(virtualKey - 'A' + 1);
        // Shift and Caps Lock cancel each other: both together give a small letter.
        const bool upper = modifiers.shift != modifiers.capsLock;
        return static_cast<char16_t>(upper ? virtualKey : virtualKey - 'A' + 'a');
    }
    // Returns even without a control character, so Ctrl+1 gives 0 and not '1'.
    if (modifiers.control) return ControlCharacter(virtualKey, modifiers.shift);
    const TKey* key = FindKey(virtualKey);
    if (!key) return 0;
    const bool keypadDigit =
        (virtualKey >= kVKNumpad0 && virtualKey <= kVKNumpad0 + 9) || virtualKey == kVKDecimal;
    // Keypad digits and the point need Num Lock on and Shift up. The keypad's operators are not
    // part of this test and type their sign either way.
    if (keypadDigit) return modifiers.numLock && !modifiers.shift ? key->plain : 0;
    // Caps Lock has no say here: it affects letters only.
    return modifiers.shift ? key->shifted : key->plain;
}

uint16_t HostKeyboardCodePage() {
    return kWesternCodePage;
}

// States the code page of HostKeyboardCodePage as a bit mask, so the two have to change together.
uint32_t HostKeyboardCodePageBits() {
    // Bit 0 of the default code pages is the Western one.
    return 0x00000001;
}
