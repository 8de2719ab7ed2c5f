// Text that an input method committed for a key: the display back end notes it with the key
// down message it posts, and the translation of that message gives the text as its characters
// in place of the keyboard layout's. A key down noted with no text gives no characters (the
// input method kept the key, or the key gives none). Only the latest notes are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct THostMessage;

constexpr size_t kHostMaxKeyTexts = 64;

// Notes the text of a key down message as it is posted (any thread).
void NoteHostKeyText(const THostMessage& keyDown, std::u16string text);
// Takes the note of a key down message: false when the message has none.
bool TakeHostKeyText(const THostMessage& keyDown, std::u16string* text);
// The characters a key down gives, as the keyboard translates it for a keyboard hook: the text
// noted for the latest key down of that key and key data (taken, so that it is given once),
// else the layout's character for the key with the keys as they are down now. Up to `capacity`
// units go to `out`; answers their count, 0 for a key that gives no character.
int32_t HostKeyToUnicode(uint32_t virtualKey, intptr_t keyData, char16_t* out, int32_t capacity);
// Forgets every note (tests).
void ClearHostKeyTexts();
