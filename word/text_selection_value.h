// The text selection value: a range of one text passed around as a value. It holds its text
// and an optional owner by zombie hold, a style use, and two text pointers of its own that
// follow the text through edits, so the value keeps designating the same characters.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CObject;
class CWordContents;

constexpr uint32_t kTypeTextSelection = 0x15E1840;
// The nominal sizes of the value's record: without and with the part field.
constexpr int16_t kTextSelectionSize = 26;
constexpr int16_t kTextSelectionPartSize = 30;
// Flags of the value.
// A character addressed by its index (an empty range before it), an insertion point.
constexpr uint16_t kSelectionCharacter = 0x1;
constexpr uint16_t kSelectionInsertionPoint = 0x2;
constexpr uint16_t kSelectionHasPart = 0x4;
constexpr uint16_t kSelectionColumnRule = 0x8;
constexpr uint16_t kSelectionFootnoteRule = 0x10;
constexpr uint16_t kSelectionNoPointers = kSelectionColumnRule | kSelectionFootnoteRule;
constexpr uint16_t kSelectionClearedInCopies = 0x20;
// The kinds of text at a range's ends.
constexpr uint32_t kSelectionKindChars = 0x15E4040;
constexpr uint32_t kSelectionKindWords = 0x15E2840;
constexpr uint32_t kSelectionKindParagraphs = 0x15E3040;
// A value that designates no text of the text.
constexpr int32_t kStatusNoTextRange = static_cast<int32_t>(0x8007D048);

struct TTextSelectionRecord {
    CWordContents* text = nullptr; // zombie-held
    CObject* owner = nullptr;      // zombie-held, may be null
    int32_t reserved = 0;
    int16_t style = 0;             // a style of the text's sheet whose use the value holds
    int32_t start = 0;
    int32_t end = 0;
    uint8_t startByte = 0;
    uint8_t endByte = 0;
    uint16_t flags = 0;
    int32_t part = 0;              // with kSelectionHasPart: the element code of the part
};

// The record of a text selection value, or null.
TTextSelectionRecord* TextSelectionRecord(const TSimpleValue* value);
uint32_t TextSelectionManager(int32_t operation, void* block);
