/*
 * Translates between glyph indices and string ids (SIDs) for a CFF font, in both directions.
 * MakeCFFCharset picks the representation from the charset offset, and the constructors copy the
 * table into `sids` or `ranges`, so later lookups no longer read the font data. Glyph 0 pairs with
 * SID 0 throughout. A glyph beyond the table throws, while an SID that is not found gives 0.
 */
#include "extensions/TPX/cff/cff_charset.h"

#include "core/kernel/exception.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

uint16_t XCFFISOAdobeCharset::SIDForGlyph(uint16_t glyph) {
    if (glyph > kCFFISOAdobeLastSID) ThrowError(kStatusGlyphOutOfRange);
    return glyph;
}

uint16_t XCFFISOAdobeCharset::GlyphForSID(uint16_t sid) {
    return sid <= kCFFISOAdobeLastSID ? sid : 0;
}

uint16_t XCFFSIDListCharset::SIDForGlyph(uint16_t glyph) {
    if (glyph == 0) return 0;
    // Glyph 0 has no stored entry, so glyph 1 is at position 0; the early return above keeps the
    // subtraction from wrapping.
    if (size_t(glyph) - 1 >= sids.size()) ThrowError(kStatusGlyphOutOfRange);
    return sids[size_t(glyph) - 1];
}

uint16_t XCFFSIDListCharset::GlyphForSID(uint16_t sid) {
    if (sid == 0) return 0;
    // When an SID occurs twice, the lowest glyph wins.
    for (size_t i = 0; i < sids.size(); ++i)
        if (sids[i] == sid) return uint16_t(i + 1);
    return 0;
}

XCFFPredefinedCharset::XCFFPredefinedCharset(uint32_t charsetOffset, CDomain* domain) {
    const std::vector<uint8_t> resource = EncodingResource(
        domain ? domain : ModuleDomain(), int16_t(kCFFPredefinedCharsetBase + charsetOffset));
    if (resource.size() < 2) ThrowError(Sfnt::kStatusUnsupported);
    // Count and SIDs in the machine's byte order, as the resource compiler stores them.
    const uint16_t count = static_cast<uint16_t>(resource[0] | (resource[1] << 8));
    // A count larger than the resource is cut to the whole entries present: 7 bytes with a count
    // of 5 give 2.
    const size_t n = std::min<size_t>(count, (resource.size() - 2) / 2);
    sids.reserve(n);
    for (size_t i = 0; i < n; ++i)
        sids.push_back(static_cast<uint16_t>(resource[2 + 2 * i] | (resource[3 + 2 * i] << 8)));
}

XCFFCharset0::XCFFCharset0(const uint8_t* data, uint32_t available, uint32_t glyphCount) {
    const uint32_t n = glyphCount ? glyphCount - 1 : 0;
    // The product is taken in 64 bits so that a large glyph count cannot wrap past the check.
    if (uint64_t(n) * 2 > available) ThrowError(kStatusCFFMalformed);
    sids.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        sids.push_back(Sfnt::U16(data + 2 * i));
}

XCFFCharset1Or2::XCFFCharset1Or2(uint8_t format, const uint8_t* data, uint32_t available,
                                 uint32_t glyphCount) {
    // The data leaves out glyph 0, so it gets its own range, and `wanted` excludes it.
    ranges.emplace_back(0, 1);
    const uint32_t recordSize = format == 1 ? 3 : 4;
    const uint64_t wanted = glyphCount ? glyphCount - 1 : 0;
    uint64_t covered = 0;
    uint32_t at = 0;
    // There is no record count: reading stops once the glyphs are covered, and each record covers
    // at least one.
    while (covered < wanted) {
        if (uint64_t(at) + recordSize > available) ThrowError(kStatusCFFMalformed);
        const uint32_t first = Sfnt::U16(data + at);
        const uint32_t left = format == 1 ? data[at + 2] : Sfnt::U16(data + at + 2);
        ranges.emplace_back(first, left + 1);
        covered += left + 1;
        at += recordSize;
    }
}

uint16_t XCFFCharset1Or2::SIDForGlyph(uint16_t glyph) {
    uint32_t g = glyph;
    // With a record of first SID 100 and 4 left, glyph 3 passes the glyph 0 range with g = 2 and
    // gives SID 102.
    for (const auto& [first, count] : ranges) {
        if (g < count) return static_cast<uint16_t>(first + g);
        g -= count;
    }
    ThrowError(kStatusGlyphOutOfRange);
}

uint16_t XCFFCharset1Or2::GlyphForSID(uint16_t sid) {
    uint64_t base = 0;
    for (const auto& [first, count] : ranges) {
        if (first <= sid && sid < uint64_t(first) + count) {
            // `base` counts the glyphs in earlier ranges: SID 102 in that example gives 1 + 102 -
            // 100 = 3.
            const uint64_t glyph = base + sid - first;
            return glyph <= 0xFFFF ? uint16_t(glyph) : 0;
        }
        base += count;
    }
    return 0;
}

ICFFCharset* MakeCFFCharset(uint32_t charsetOffset, const uint8_t* data, uint32_t length,
                            uint32_t glyphCount, CDomain* domain) {
    if (charsetOffset == kCFFCharsetISOAdobe) return new XCFFISOAdobeCharset;
    // Values this small are identifiers of predefined charsets, not positions in the data.
    if (charsetOffset <= kCFFCharsetExpertSubset)
        return new XCFFPredefinedCharset(charsetOffset, domain);
    // This guarantees the format byte exists, so `available` cannot wrap, though it may be 0.
    if (charsetOffset >= length) ThrowError(kStatusCFFMalformed);
    const uint8_t format = data[charsetOffset];
    const uint8_t* after = data + charsetOffset + 1;
    const uint32_t available = length - charsetOffset - 1;
    switch (format) {
    case 0:
        return new XCFFCharset0(after, available, glyphCount);
    case 1:
    case 2:
        return new XCFFCharset1Or2(format, after, available, glyphCount);
    default:
        ThrowError(kStatusCFFMalformed);
    }
}

} // namespace TPX
