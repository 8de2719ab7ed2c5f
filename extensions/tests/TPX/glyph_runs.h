// Runs of glyph records for the layout-table tests: one record a glyph, each its own cluster
// and half an em wide, with room behind for glyphs a table adds; and the glyphs read back.
#pragma once

#include "extensions/TPX/sfnt/kerning.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GlyphRunTest {

inline std::vector<TPX::GlyphRecord> RunOf(const std::vector<uint16_t>& glyphs) {
    std::vector<TPX::GlyphRecord> records;
    for (size_t i = 0; i < glyphs.size(); ++i)
        records.push_back({glyphs[i], uint16_t(i + 1), 0.5f, 0, 0});
    records.resize(2 * glyphs.size());
    return records;
}

inline std::vector<uint16_t> GlyphsOf(const std::vector<TPX::GlyphRecord>& records,
                                      size_t count) {
    std::vector<uint16_t> glyphs;
    for (size_t i = 0; i < count && i < records.size(); ++i)
        glyphs.push_back(records[i].glyph);
    return glyphs;
}

} // namespace GlyphRunTest
