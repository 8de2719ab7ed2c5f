#include "extensions/TPX/sfnt/inverse_mapping.h"

#include <algorithm>

namespace TPX {

namespace {

bool GlyphBefore(const std::pair<uint16_t, uint16_t>& a, const std::pair<uint16_t, uint16_t>& b) {
    return a.first < b.first;
}

} // namespace

void XInverseBMPMapping::Add(uint16_t glyph, uint16_t character) {
    if (!pairs.empty() && glyph < pairs.back().first) sorted = false;
    pairs.emplace_back(glyph, character);
}

std::pair<std::vector<XInverseBMPMapping::TPair>::const_iterator,
          std::vector<XInverseBMPMapping::TPair>::const_iterator>
XInverseBMPMapping::PairsOf(uint16_t glyph) {
    if (!sorted) {
        std::stable_sort(pairs.begin(), pairs.end(), GlyphBefore);
        sorted = true;
    }
    const TPair key(glyph, 0);
    return std::equal_range(pairs.cbegin(), pairs.cend(), key, GlyphBefore);
}

int32_t XInverseBMPMapping::CountCharacters(uint16_t glyph) {
    const auto [first, last] = PairsOf(glyph);
    return static_cast<int32_t>(last - first);
}

int32_t XInverseBMPMapping::GetCharacters(uint16_t glyph, uint32_t* out, int32_t max) {
    if (!out || max <= 0) return 0;
    const auto [first, last] = PairsOf(glyph);
    int32_t n = 0;
    for (auto it = first; it != last && n < max; ++it)
        out[n++] = it->second;
    return n;
}

} // namespace TPX
