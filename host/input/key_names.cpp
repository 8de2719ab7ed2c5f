/*
 * Turns the scan code and extended bit of a key message into a readable key name. HostKeyNameText
 * unpacks the two, KeyOfScanCode finds a virtual key by searching the keyboard layout, and NameOf
 * looks up or builds the text. The extended bit is used twice, first to choose the key and then to
 * choose between names of the same key.
 */
#include "host/input/key_names.h"

#include "host/input/keyboard_layout.h"
#include "host/input/virtual_keys.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct TNamedKey {
    uint8_t key;
    bool extended;
    const char* name;
};

// The US layout's names of the keys that do not stand for their own character.
constexpr TNamedKey kNamedKeys[] = {
    {kVKBack, false, "Backspace"},
    {kVKTab, false, "Tab"},
    {kVKReturn, false, "Enter"},
    {kVKReturn, true, "Num Enter"},
    {kVKShift, false, "Shift"},
    {kVKControl, false, "Ctrl"},
    {kVKControl, true, "Right Ctrl"},
    {kVKMenu, false, "Alt"},
    {kVKMenu, true, "Right Alt"},
    {kVKPause, false, "Pause"},
    {kVKCapital, false, "Caps Lock"},
    {kVKEscape, false, "Esc"},
    {kVKSpace, false, "Space"},
    {kVKPrior, true, "Page Up"},
    {kVKNext, true, "Page Down"},
    {kVKEnd, true, "End"},
    {kVKHome, true, "Home"},
    {kVKLeft, true, "Left"},
    {kVKUp, true, "Up"},
    {kVKRight, true, "Right"},
    {kVKDown, true, "Down"},
    {kVKInsert, true, "Insert"},
    {kVKDelete, true, "Delete"},
    {kVKSnapshot, true, "Prnt Scrn"},
    {kVKMultiply, false, "Num *"},
    {kVKAdd, false, "Num +"},
    {kVKSubtract, false, "Num -"},
    {kVKDecimal, false, "Num Del"},
    {kVKDivide, true, "Num /"},
    {kVKNumLock, true, "Num Lock"},
    {kVKScroll, false, "Scroll Lock"},
    {kVKLShift, false, "Shift"},
    {kVKRShift, false, "Right Shift"},
    {kVKLControl, false, "Ctrl"},
    {kVKRControl, true, "Right Ctrl"},
    {kVKLMenu, false, "Alt"},
    {kVKRMenu, true, "Right Alt"},
};

// The numeric pad's keys without Num Lock: their names when the key is not extended.
constexpr const char* kPadNames[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                     "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};

// The key of the scan code: the first virtual key the layout gives that scan code with the same
// extended state.
uint8_t KeyOfScanCode(uint8_t scan, bool extended) {
    // Searches the layout backwards by trying every key. The keypad's Enter (0x1C, extended) finds
    // no match here, as the layout has Return only as plain; the second loop finds Return, and
    // NameOf still says "Num Enter" from the extended bit.
    for (int vk = 1; vk < 0xFF; ++vk) {
        bool ext = false;
        if (HostScanCodeOfKey(static_cast<uint8_t>(vk), &ext) == scan && ext == extended)
            return static_cast<uint8_t>(vk);
    }
    // An extended key the table keeps as plain (the arrows beside the pad): same key.
    for (int vk = 1; vk < 0xFF; ++vk)
        if (HostScanCodeOfKey(static_cast<uint8_t>(vk), nullptr) == scan)
            return static_cast<uint8_t>(vk);
    return 0;
}

// The named table goes first, so Esc or Tab never reach the last step, where their control
// character would become the name.
std::u16string NameOf(uint8_t vk, bool extended) {
    for (const TNamedKey& k : kNamedKeys)
        if (k.key == vk && k.extended == extended)
            return {k.name, k.name + std::char_traits<char>::length(k.name)};
    // Without an entry for this extended state, any entry of the key will do: an extended Space is
    // still "Space".
    for (const TNamedKey& k : kNamedKeys)
        if (k.key == vk) return {k.name, k.name + std::char_traits<char>::length(k.name)};
    if (vk >= kVKNumpad0 && vk <= kVKNumpad0 + 9) {
        const char* n = kPadNames[vk - kVKNumpad0];
        return {n, n + std::char_traits<char>::length(n)};
    }
    if (vk >= kVKF1 && vk <= kVKF1 + 23) {
        // Room for the longest name, "F24", and its terminator.
        char n[4];
        std::snprintf(n, sizeof n, "F%d", vk - kVKF1 + 1);
        return {n, n + std::char_traits<char>::length(n)};
    }
    // Letters, digits and punctuation are named by their unshifted character; letters come back as
    // capitals.
    if (const uint32_t ch = HostMapVirtualKey(vk, kMapVKToChar))
        return std::u16string(1, static_cast<char16_t>(ch));
    return {};
}

} // namespace

int32_t HostKeyNameText(int32_t keyParam, char16_t* buffer, int32_t maximum) {
    if (!buffer || maximum < 1) return 0;
    // Terminated before the lookup, so an unknown key leaves an empty string.
    buffer[0] = 0;
    const auto scan = static_cast<uint8_t>((keyParam >> 16) & 0xFF);
    const bool extended = (keyParam & (1 << 24)) != 0;
    const uint8_t vk = KeyOfScanCode(scan, extended);
    if (!vk) return 0;
    const std::u16string name = NameOf(vk, extended);
    // Cuts the name to leave room for the terminator: "Shift" with a maximum of 4 gives "Shi" and
    // answers 3.
    const auto n =
        static_cast<int32_t>(std::min<size_t>(name.size(), static_cast<size_t>(maximum - 1)));
    std::copy_n(name.begin(), n, buffer);
    buffer[n] = 0;
    return n;
}
