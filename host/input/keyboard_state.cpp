/*
 * Keeps two tables of one byte per virtual key, one following input as it arrives and one
 * following the messages taken from the queue. Key events go through NoteHostKeyInput, which picks
 * the table and keeps the shared modifier keys in step with their left and right ones. The queries
 * read a byte back and translate it into answer flags.
 */
#include "host/input/keyboard_state.h"

#include "host/input/virtual_keys.h"

#include <atomic>
#include <utility>

namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;
constexpr int kKeyCount = 256;

// Written by the event source and the queue's owner, read by any thread.
std::atomic<uint8_t> sTaken[kKeyCount];
std::atomic<uint8_t> sArrived[kKeyCount];

std::atomic<uint8_t>* Table(bool taken) {
    return taken ? sTaken : sArrived;
}

struct TSides {
    uint8_t shared, left, right;
};
// The order matters: ReleaseHostModifiersNotHeld picks rows by index, 0 for Shift, 1 for Control
// and 2 for Alt.
constexpr TSides kSidedKeys[] = {
    {kVKShift, kVKLShift, kVKRShift},
    {kVKControl, kVKLControl, kVKRControl},
    {kVKMenu, kVKLMenu, kVKRMenu},
};

// Only a change from up to down flips the toggle, so a repeated down leaves it alone: from 0x00,
// down gives 0x81, up 0x01 and the next down 0x80.
void SetDown(std::atomic<uint8_t>* table, uint8_t key, bool down) {
    uint8_t old = table[key].load(std::memory_order_relaxed);
    for (;;) {
        uint8_t now = down ? uint8_t(old | kDown) : uint8_t(old & ~kDown);
        if (down && !(old & kDown)) now ^= kToggled;
        // A failed exchange reloads `old`, and the new byte is worked out again from it, so
        // another thread's change is not lost.
        if (table[key].compare_exchange_weak(old, now, std::memory_order_acq_rel)) return;
    }
}

bool IsDown(const std::atomic<uint8_t>* table, uint8_t key) {
    return table[key].load(std::memory_order_acquire) & kDown;
}

} // namespace

void NoteHostKeyInput(uint8_t virtualKey, bool down, bool taken) {
    std::atomic<uint8_t>* table = Table(taken);
    for (const auto& sides : kSidedKeys) {
        if (virtualKey != sides.shared && virtualKey != sides.left && virtualKey != sides.right)
            continue;
        const uint8_t side = virtualKey == sides.shared ? sides.left : virtualKey;
        SetDown(table, side, down);
        // Worked out from both sides: with both Shifts down, releasing the left one leaves the
        // shared key down.
        SetDown(table, sides.shared, IsDown(table, sides.left) || IsDown(table, sides.right));
        return;
    }
    SetDown(table, virtualKey, down);
}

uint16_t HostKeyState(uint8_t virtualKey) {
    const uint8_t state = sTaken[virtualKey].load(std::memory_order_acquire);
    return static_cast<uint16_t>(((state & kDown) ? kKeyStateDown : 0) |
                                 ((state & kToggled) ? kKeyStateToggled : 0));
}

uint16_t HostAsyncKeyState(uint8_t virtualKey) {
    const uint8_t state = sArrived[virtualKey].load(std::memory_order_acquire);
    return (state & kDown) ? kKeyStateDown : 0;
}

uint8_t HostModifierKeys() {
    uint8_t keys = 0;
    if (HostKeyState(kVKMenu) & kKeyStateDown) keys |= kModifierAlt;
    if (HostKeyState(kVKShift) & kKeyStateDown) keys |= kModifierShift;
    if (HostKeyState(kVKCapital) & (kKeyStateDown | kKeyStateToggled)) keys |= kModifierCapsLock;
    if (HostKeyState(kVKControl) & kKeyStateDown) keys |= kModifierControl;
    return keys;
}

void SetHostModifierKeys(uint8_t keys) {
    for (bool taken : {false, true}) {
        NoteHostKeyInput(kVKMenu, keys & kModifierAlt, taken);
        NoteHostKeyInput(kVKShift, keys & kModifierShift, taken);
        NoteHostKeyInput(kVKControl, keys & kModifierControl, taken);
        std::atomic<uint8_t>& caps = Table(taken)[kVKCapital];
        // Stored outright, since a key down sent through SetDown would flip the toggle instead of
        // setting it; the down bit is cleared too.
        caps.store((keys & kModifierCapsLock) ? kToggled : 0, std::memory_order_release);
    }
}

void ReleaseHostModifiersNotHeld(uint8_t held) {
    constexpr std::pair<uint8_t, uint8_t> kModifiers[] = {
        {kModifierAlt, 2}, {kModifierShift, 0}, {kModifierControl, 1}};
    for (const auto& [modifier, side] : kModifiers) {
        if (held & modifier) continue;
        const TSides& keys = kSidedKeys[side];
        for (bool taken : {false, true}) {
            if (!IsDown(Table(taken), keys.shared)) continue;
            // Both sides go up, because the shared key stays down as long as either is.
            NoteHostKeyInput(keys.left, false, taken);
            NoteHostKeyInput(keys.right, false, taken);
        }
    }
}

void ResetHostKeyboardState() {
    for (int key = 0; key < kKeyCount; ++key) {
        sTaken[key].store(0, std::memory_order_release);
        sArrived[key].store(0, std::memory_order_release);
    }
}
