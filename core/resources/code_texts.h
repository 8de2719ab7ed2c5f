// The reader of resources that pair 32-bit codes with a level and a text ('ErrT' error texts,
// 'NoCT' note count texts, 'OleT' OLE result texts): encoding (signed 16), count (16), then
// count × {code (32), level (signed 8), the text as a flattened string}.
#pragma once

#include "core/kernel/resource_spec.h"

#include <cstdint>

class CStr;
class RItem;

// The texts of counted notes, laid out as the error texts are.
constexpr uint32_t kResTypeNoteCountTexts = ResType("NoCT");
// The texts of the standard OLE results, laid out as the error texts are.
constexpr uint32_t kResTypeOleResultTexts = ResType("OleT");

// Calls `enter` for each entry in order. The walk stops at the first entry that does not fit in
// the resource: a damaged resource gives the entries before the damage and nothing more.
using TCodeTextEntry = void (*)(void* context, uint32_t code, int8_t level, const CStr& text);
void ReadCodeTexts(const RItem& resource, TCodeTextEntry enter, void* context);
