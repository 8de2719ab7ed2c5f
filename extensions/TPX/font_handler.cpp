/*
 * Maps a run of one-, two- or four-byte character codes to glyph indexes through a lookup the
 * caller supplies.
 */
#include "graphics/typography/font_handler.h"

#include <cstring>

namespace TPX {

namespace {

// Codes below this are control characters: unmapped, they never stop a mapping.
constexpr uint32_t kFirstPrintableCode = 32;

uint32_t CodeAt(const uint8_t* codes, int32_t codeSize, uint32_t i) {
    const uint8_t* at = codes + size_t(i) * size_t(codeSize);
    switch (codeSize) {
    case 1:
        return *at;
    case 2: {
        uint16_t v;
        // Copied rather than read through a cast, as the codes may lie at an unaligned address.
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    }
}

} // namespace

// With `missing` given, the run is mapped to its end and unmapped codes are counted. Without it,
// the run stops at the first unmapped code of 32 or more and answers that index: if the third of
// five codes fails, the answer is 2.
uint16_t MapCodesByRule(const TCodeLookup& lookup, const void* codes, int32_t codeSize,
                        uint16_t count, uint16_t* glyphs, int32_t glyphStep, uint16_t* positions,
                        int32_t positionStep, int16_t* missing) {
    if (count == 0) {
        if (missing) *missing = 0;
        return 0;
    }
    if (!codes || !glyphs || (codeSize != 1 && codeSize != 2 && codeSize != 4)) return 0;
    const auto* bytes = static_cast<const uint8_t*>(codes);
    int16_t unmapped = 0;
    uint16_t i = 0;
    for (; i < count; ++i) {
        const uint32_t code = CodeAt(bytes, codeSize, i);
        const uint16_t glyph = lookup.GlyphOf(code);
        if (glyph == 0) {
            if (!missing && code >= kFirstPrintableCode) break;
            ++unmapped;
        }
        glyphs[ptrdiff_t(i) * glyphStep] = glyph;
        if (positions) positions[ptrdiff_t(i) * positionStep] = static_cast<uint16_t>(i + 1);
    }
    if (missing) *missing = unmapped;
    return i;
}

} // namespace TPX
