/*
 * Keeps a short, mutex-guarded list that pairs key down messages with the text committed for them,
 * oldest first. Two readers consume it, and a note goes to whichever asks first. TakeHostKeyText
 * compares nearly the whole message, while HostKeyToUnicode knows only the key and its key data
 * and falls back to the keyboard layout.
 */
#include "host/messages/key_text.h"

#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_queue.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>

namespace {

struct TNote {
    THostMessage key;
    std::u16string text;
};

std::mutex sLock;
std::deque<TNote> sNotes;

// The pointer position is left out. The time distinguishes two presses of one key whose key data
// are equal.
bool Same(const THostMessage& a, const THostMessage& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam && a.time == b.time;
}

} // namespace

void NoteHostKeyText(const THostMessage& keyDown, std::u16string text) {
    std::lock_guard<std::mutex> hold(sLock);
    // Dropping from the front loses the oldest note: the 65th pushes out the first, and that key
    // is then translated by the layout.
    if (sNotes.size() >= kHostMaxKeyTexts) sNotes.pop_front();
    sNotes.push_back({keyDown, std::move(text)});
}

bool TakeHostKeyText(const THostMessage& keyDown, std::u16string* text) {
    std::lock_guard<std::mutex> hold(sLock);
    // The router may have named the window since the note: a note of no window matches any.
    const auto at = std::find_if(sNotes.begin(), sNotes.end(), [&](const TNote& note) {
        THostMessage key = keyDown;
        if (note.key.window == 0) key.window = 0;
        return Same(note.key, key);
    });
    if (at == sNotes.end()) return false;
    if (text) *text = std::move(at->text);
    sNotes.erase(at);
    return true;
}

int32_t HostKeyToUnicode(uint32_t virtualKey, intptr_t keyData, char16_t* out, int32_t capacity) {
    std::u16string text;
    bool noted = false;
    {
        std::lock_guard<std::mutex> hold(sLock);
        for (auto at = sNotes.rbegin(); at != sNotes.rend(); ++at) {
            if (at->key.wParam != virtualKey || at->key.lParam != keyData) continue;
            text = std::move(at->text);
            // base() of a reverse iterator points one element past it, so the step to next(at) is
            // what makes the forward iterator name this very note.
            sNotes.erase(std::next(at).base());
            noted = true;
            break;
        }
    }
    // An empty note still counts as noted, so a key that the input method kept answers 0 here and
    // does not reach the layout.
    if (!noted) {
        THostKeyModifiers modifiers;
        modifiers.shift = HostKeyState(kVKShift) & kKeyStateDown;
        modifiers.control = HostKeyState(kVKControl) & kKeyStateDown;
        modifiers.alt = HostKeyState(kVKMenu) & kKeyStateDown;
        modifiers.capsLock = HostKeyState(kVKCapital) & kKeyStateToggled;
        modifiers.numLock = HostKeyState(kVKNumLock) & kKeyStateToggled;
        if (const char16_t c = HostKeyCharacter(static_cast<uint8_t>(virtualKey), modifiers))
            text = c;
    }
    // With three units noted and a capacity of 2, two are written and 2 is answered. The note is
    // already erased, so the third is not given later.
    const int32_t count = std::min<int32_t>(static_cast<int32_t>(text.size()), capacity);
    for (int32_t i = 0; i < count; ++i)
        out[i] = text[static_cast<size_t>(i)];
    return count;
}

void ClearHostKeyTexts() {
    std::lock_guard<std::mutex> hold(sLock);
    sNotes.clear();
}
