// The lookup tables of the Apple layout tables: small published layouts that map a glyph to a
// class or to a replacement glyph (formats 0, 2, 6 and 8), and the byte class table of the old
// 'mort' state tables. Each reads its table in place over bytes that outlive it; every array is
// checked against the bytes the table really has when it is made, so a lookup never reads past
// them.
#pragma once

#include "extensions/TPX/layouttables/ot_common.h"

#include <cstdint>
#include <memory>

namespace TPX {

// What a substitution or justification lookup answers for a glyph it has no value for.
constexpr uint16_t kNoLookupValue = 0xFFFE;
// The class of a glyph outside a state table's class table.
constexpr uint16_t kClassOutOfBounds = 1;

template <class T>
class TTTLookupTable {
public:
    virtual ~TTTLookupTable() = default;
    virtual T Lookup(uint16_t glyph) const = 0;
};

// The lookup that starts with the 16-bit format at `offset` of `bytes` (its table runs to the end
// of `bytes`). Formats 0, 2, 6 and 8; any other, or arrays longer than the bytes, throw
// 0x8313A018. `defaultValue` answers for glyphs the table does not cover.
std::unique_ptr<TTTLookupTable<uint16_t>> MakeLookupTable(const TOTBytes& bytes, uint32_t offset,
                                                          uint16_t defaultValue);

// The class table of a 'mort' state table: first glyph, glyph count, one class byte per glyph.
// A count past the bytes throws 0x8313A018.
class TTTmortClassTable final : public TTTLookupTable<uint16_t> {
public:
    TTTmortClassTable(const TOTBytes& bytes, uint32_t offset);
    uint16_t Lookup(uint16_t glyph) const override;

private:
    const uint8_t* classes;
    uint16_t firstGlyph;
    uint16_t nGlyphs;
};

} // namespace TPX
