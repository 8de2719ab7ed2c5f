// Glyph-to-characters mappings made from a character map: every character of a glyph, the best
// first: U+0020, then the characters outside the private-use area, then those of U+F100 to
// U+F8FF, U+F000 to U+F0FF and U+E000 to U+EFFF, each group ascending.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace TPX {

class XInverseBMPMapping final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IInverseUnicodeMapping>> {
public:
    XInverseBMPMapping() = default;

    void Add(uint16_t glyph, uint16_t character);

    // The number of characters mapped to the glyph (a pair added twice counts twice).
    int32_t CountCharacters(uint16_t glyph) override;
    // Up to `max` of the glyph's characters in the order of preference; answers how many.
    int32_t GetCharacters(uint16_t glyph, uint32_t* out, int32_t max) override;

private:
    using TPair = std::pair<uint16_t, uint16_t>; // glyph, character
    // The pairs of one glyph, in the order added.
    std::pair<std::vector<TPair>::const_iterator, std::vector<TPair>::const_iterator>
    PairsOf(uint16_t glyph);

    // Sorted by glyph (stably) on the first query after an Add.
    std::vector<TPair> pairs;
    bool sorted = true;
};

} // namespace TPX
