// The kerning pairs of an sfnt 'kern' table: the horizontal kerning values of its format 0
// subtables, in the Microsoft layout (version 0) and the Apple one (version 1.0). Pairs that
// several subtables name are added up, unless a subtable overrides them; minimum, cross-stream
// and variation subtables are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/fonts/font_status.h"

namespace HostFonts {

struct TKernPair {
    uint16_t left = 0; // glyph indexes
    uint16_t right = 0;
    int32_t value = 0; // font units
};

// Reads the pairs of the table, sorted by left then right glyph.
TFontStatus ReadKernPairs(const uint8_t* data, size_t size, std::vector<TKernPair>* pairs);

} // namespace HostFonts
