#include "extensions/TPX/sfnt/inverse_mapping.h"

namespace TPX {

void XInverseBMPMapping::Add(uint16_t glyph, uint16_t character) {
    characters[glyph].push_back(character);
}

int32_t XInverseBMPMapping::CountCharacters(uint16_t glyph) {
    auto found = characters.find(glyph);
    return found == characters.end() ? 0 : static_cast<int32_t>(found->second.size());
}

int32_t XInverseBMPMapping::GetCharacters(uint16_t glyph, uint32_t* out, int32_t max) {
    auto found = characters.find(glyph);
    if (found == characters.end() || !out || max <= 0) return 0;
    int32_t n = 0;
    for (uint16_t c : found->second) {
        if (n == max) break;
        out[n++] = c;
    }
    return n;
}

} // namespace TPX
