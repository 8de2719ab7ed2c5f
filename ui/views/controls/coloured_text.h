// The value of a text with its colour (type 0x1CA040): what a command answers when a label
// should show its value in a colour of its own. The payload is a small block holding the string
// and the ink record, each counted: copying a value adds a use to both, disposing drops both.
// Converted to a string the value is its text. The block holds addresses, so the value has no
// stored form.
#pragma once

#include <cstdint>

class CStr;
class RInk;
class TValue;

constexpr uint32_t kTypeColouredText = 0x1CA040;

// Makes `into` a coloured text of the string (null: an empty text) and the ink.
void SetColouredText(TValue* into, const CStr* text, const RInk& ink);
// The text (one reference, or null) and the ink of a coloured text; false for any other value.
bool GetColouredText(const TValue& value, CStr** text, RInk* ink);

uint32_t ColouredTextTypeManager(int32_t operation, void* block);
