/*
 * Builds glyph lookups over table bytes that stay where they are. The factory reads the format,
 * checks that the whole array lies in the bytes, and returns an object that holds a bare pointer,
 * a count and the default value; the lookups themselves then test only the glyph against that
 * count. The bytes must therefore outlive the object. The 'mort' class table works the same way,
 * but with one-byte values and a fixed answer for glyphs outside it.
 */
#include "extensions/TPX/layouttables/aat_lookup.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"

namespace TPX {

namespace {

constexpr uint16_t kFormatSimpleArray = 0;
constexpr uint16_t kFormatSegmentSingle = 2;
constexpr uint16_t kFormatSingleTable = 6;
constexpr uint16_t kFormatTrimmedArray = 8;
// The binary-search header after the format: unit size, unit count, search range, entry selector,
// range shift. The unit size is not trusted: segments are 6 bytes and entries 4.
constexpr uint32_t kSearchHeaderSize = 10;
constexpr uint32_t kSegmentSize = 6;
constexpr uint32_t kEntrySize = 4;

// Table numbers are stored high byte first: the bytes 0x01 0x02 give 0x0102.
uint16_t At16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Format 0: one value per glyph, as many as the bytes hold (a glyph past them has the default).
class TTTLookupTable0 final : public TTTLookupTable<uint16_t> {
public:
    TTTLookupTable0(const uint8_t* v, uint32_t n, uint16_t d) : values(v), count(n), fallback(d) {}
    uint16_t Lookup(uint16_t glyph) const override {
        return glyph < count ? At16(values + 2 * uint32_t(glyph)) : fallback;
    }

private:
    const uint8_t* values;
    // Wider than a glyph number, since the count comes from the bytes left in the table and may
    // exceed 65535.
    uint32_t count;
    uint16_t fallback;
};

// Formats 2 and 6: a binary search over sorted units (segments of lastGlyph, firstGlyph, value;
// entries of glyph, value).
class TTTSearchLookup final : public TTTLookupTable<uint16_t> {
public:
    TTTSearchLookup(const uint8_t* u, uint16_t n, bool seg, uint16_t d)
        : units(u), nUnits(n), segments(seg), fallback(d) {}
    // Units must ascend by their first field. With segments 10 to 20 and 30 to 40, glyph 25 passes
    // the first (20 < 25), lies below the start of the second, and the search ends with the
    // fallback; glyph 35 gets the second segment's value. For single entries that first field is
    // the glyph itself, so only an equal one matches.
    uint16_t Lookup(uint16_t glyph) const override {
        int32_t lo = 0;
        int32_t hi = int32_t(nUnits) - 1;
        const uint32_t size = segments ? kSegmentSize : kEntrySize;
        while (lo <= hi) {
            const int32_t mid = (lo + hi) / 2;
            const uint8_t* unit = units + uint32_t(mid) * size;
            const uint16_t last = At16(unit);
            if (last < glyph)
                lo = mid + 1;
            else if (segments ? glyph >= At16(unit + 2) : glyph == last)
                return At16(unit + (segments ? 4 : 2));
            else
                hi = mid - 1;
        }
        return fallback;
    }

private:
    const uint8_t* units;
    uint16_t nUnits;
    bool segments;
    uint16_t fallback;
};

// Format 8: values for a run of glyphs from the first.
class TTTLookupTable8 final : public TTTLookupTable<uint16_t> {
public:
    TTTLookupTable8(const uint8_t* v, uint16_t first, uint16_t n, uint16_t d)
        : values(v), firstGlyph(first), glyphCount(n), fallback(d) {}
    uint16_t Lookup(uint16_t glyph) const override {
        // Signed, so that a glyph before the run gives a negative index: with first glyph 100 and
        // 5 values, 99 gives -1 and 105 gives 5, and both get the fallback.
        const int32_t i = int32_t(glyph) - firstGlyph;
        return i >= 0 && i < glyphCount ? At16(values + 2 * uint32_t(i)) : fallback;
    }

private:
    const uint8_t* values;
    uint16_t firstGlyph;
    uint16_t glyphCount;
    uint16_t fallback;
};

} // namespace

std::unique_ptr<TTTLookupTable<uint16_t>> MakeLookupTable(const TOTBytes& bytes, uint32_t offset,
                                                          uint16_t defaultValue) {
    const uint16_t format = bytes.U16(offset);
    // Kept in 64 bits so that an offset near the 32-bit limit does not wrap before the checks.
    const uint64_t body = uint64_t(offset) + 2;
    switch (format) {
    case kFormatSimpleArray: {
        // Makes sure the body starts within the bytes; otherwise the subtraction below would wrap
        // to a huge count. An odd last byte is dropped: 7 bytes give 3 values.
        bytes.Need(body, 0);
        const uint32_t count = uint32_t((bytes.length - body) / 2);
        return std::make_unique<TTTLookupTable0>(bytes.data + body, count, defaultValue);
    }
    case kFormatSegmentSingle:
    case kFormatSingleTable: {
        const bool segments = format == kFormatSegmentSingle;
        // Skips the unit size, the first field of the search header. For a lookup at offset 0 the
        // count is at 4 and the units start at 12; 3 segments then need 18 bytes, 3 single entries
        // 12.
        const uint16_t nUnits = bytes.U16(body + 2);
        const uint64_t first = body + kSearchHeaderSize;
        bytes.Need(first, uint64_t(nUnits) * (segments ? kSegmentSize : kEntrySize));
        return std::make_unique<TTTSearchLookup>(bytes.data + first, nUnits, segments,
                                                 defaultValue);
    }
    case kFormatTrimmedArray: {
        const uint16_t firstGlyph = bytes.U16(body);
        const uint16_t glyphCount = bytes.U16(body + 2);
        // The values follow the first glyph and the count, two bytes each.
        bytes.Need(body + 4, 2 * uint64_t(glyphCount));
        return std::make_unique<TTTLookupTable8>(bytes.data + body + 4, firstGlyph, glyphCount,
                                                 defaultValue);
    }
    default:
        ThrowError(kStatusFontTableMalformed);
    }
}

TTTmortClassTable::TTTmortClassTable(const TOTBytes& bytes, uint32_t offset)
    : firstGlyph(bytes.U16(offset)), nGlyphs(bytes.U16(uint64_t(offset) + 2)) {
    // The class bytes follow a 4-byte header. The pointer is set only after this check, which is
    // what lets Lookup index by the glyph count alone.
    bytes.Need(uint64_t(offset) + 4, nGlyphs);
    classes = bytes.data + offset + 4;
}

uint16_t TTTmortClassTable::Lookup(uint16_t glyph) const {
    const int32_t i = int32_t(glyph) - firstGlyph;
    return i >= 0 && i < nGlyphs ? classes[i] : kClassOutOfBounds;
}

} // namespace TPX
