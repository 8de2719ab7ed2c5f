#include "host/messages/key_text.h"

#include "host/messages/message_queue.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace {

struct TNote {
    THostMessage key;
    std::u16string text;
};

std::mutex sLock;
std::deque<TNote> sNotes;

bool Same(const THostMessage& a, const THostMessage& b) {
    return a.window == b.window && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam && a.time == b.time;
}

} // namespace

void NoteHostKeyText(const THostMessage& keyDown, std::u16string text) {
    std::lock_guard<std::mutex> hold(sLock);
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

void ClearHostKeyTexts() {
    std::lock_guard<std::mutex> hold(sLock);
    sNotes.clear();
}
