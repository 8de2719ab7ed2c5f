// Text that an input method committed for a key: the display back end notes it with the key
// down message it posts, and the translation of that message gives the text as its characters
// in place of the keyboard layout's. A key down noted with no text gives no characters (the
// input method kept the key, or the key gives none). Only the latest notes are kept.
#pragma once

#include <cstddef>
#include <string>

struct THostMessage;

constexpr size_t kHostMaxKeyTexts = 64;

// Notes the text of a key down message as it is posted (any thread).
void NoteHostKeyText(const THostMessage& keyDown, std::u16string text);
// Takes the note of a key down message: false when the message has none.
bool TakeHostKeyText(const THostMessage& keyDown, std::u16string* text);
// Forgets every note (tests).
void ClearHostKeyTexts();
