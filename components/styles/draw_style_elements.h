// Helpers the draw styles share for their tagged elements.
#pragma once

#include "core/kernel/value.h"

#include <cstdint>

class CStyle;
namespace Sorvex {
class ITaggedAccess;
}

// The bytes of the element when it has exactly `n` of them; false otherwise (also absent).
bool ReadDrawElement(Sorvex::ITaggedAccess* data, uint32_t tag, void* out, int32_t n);
// Removes the own element when the value equals the parent's (the parent's shows through):
// kStatusStyleChanged when one was removed, else 0; else stores it.
int32_t StoreDrawElement(CStyle* style, uint32_t tag, uint32_t type, const void* bytes, int32_t n,
                         bool equalsParent, Sorvex::ITaggedAccess* data);
// The single value a property was given as, its own reference taken.
TValue SingleValue(const TValue* value);
// The {property, inherit flag} pairs of the two kinds.
const uint32_t* FillStyleProperties();
const uint32_t* LineStyleProperties();
// Names a new unnamed style with the text of the style texts' list (numbered while another
// style of its kind has that name).
void NameNewStyle(CStyle* style, int32_t text);
