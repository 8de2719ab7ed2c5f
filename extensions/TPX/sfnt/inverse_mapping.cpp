#include "extensions/TPX/sfnt/inverse_mapping.h"

#include <algorithm>

namespace TPX {

namespace {

bool GlyphBefore(const std::pair<uint16_t, uint16_t>& a, const std::pair<uint16_t, uint16_t>& b) {
    return a.first < b.first;
}

// The preference group of a character: the lower, the better.
int PreferenceOf(uint32_t c) {
    if (c == 0x0020) return 0;
    if (c < 0xE000 || c > 0xF8FF) return 1;
    if (c >= 0xF100) return 2;
    if (c >= 0xF000) return 3;
    return 4;
}

bool Precedes(uint32_t a, uint32_t b) {
    const int pa = PreferenceOf(a);
    const int pb = PreferenceOf(b);
    return pa != pb ? pa < pb : a < b;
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
    // Each character goes in before the first entry it precedes; when the list is full the
    // last one falls out. Nothing goes before a U+0020 already there.
    int32_t n = 0;
    for (auto it = first; it != last; ++it) {
        const uint32_t c = it->second;
        int32_t at = 0;
        while (at < n && !Precedes(c, out[at]))
            ++at;
        if (at >= max) continue;
        const int32_t kept = n < max ? n : max - 1;
        for (int32_t i = kept; i > at; --i)
            out[i] = out[i - 1];
        out[at] = c;
        if (n < max) ++n;
    }
    return n;
}

} // namespace TPX
