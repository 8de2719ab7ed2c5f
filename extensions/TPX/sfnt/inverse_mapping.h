// Glyph-to-characters mappings made from a character map: every character of a glyph, in the
// order they were added (the first added is the one preferred).
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/font_handler.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace TPX {

class XInverseBMPMapping final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IInverseUnicodeMapping>> {
public:
    XInverseBMPMapping() = default;

    void Add(uint16_t glyph, uint16_t character);

    int32_t CountCharacters(uint16_t glyph) override;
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
