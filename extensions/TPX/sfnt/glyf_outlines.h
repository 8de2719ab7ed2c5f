// TrueType glyph outlines: the 'glyf' table found through 'loca', and the decoding of simple
// and compound glyphs into contours of on- and off-curve points that an outline sink receives
// as moves, lines, quadratic curves and closes, in font units.
//
// Glyph data is outside data: every field inside a glyph is checked against the glyph's
// length, and compound glyphs are bounded in depth, in components and in points.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <vector>

namespace TPX {

class ITPXTTMetric;

// Compound glyphs nest at most this deep; a glyph that contains itself is refused too.
constexpr int32_t kMaxComponentDepth = 16;
// Components one outline may load in all (nested ones counted), and points in all.
constexpr int32_t kMaxComponentLoads = 4096;
constexpr int32_t kMaxGlyphPoints = 65535;
// A flag repeat running past the glyph's points.
constexpr int32_t kStatusFlagRepeatOverrun = static_cast<int32_t>(0x80238018);

// The 'glyf' table through its 'loca' offsets.
class XglyfOutlineTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTTGlyphOutline>> {
public:
    // A loca format other than 0 and 1 throws 0x8313A018, a missing 'loca' or 'glyf'
    // 0x80041018.
    XglyfOutlineTable(uint16_t numGlyphs, uint8_t locaFormat, ITTTableDataAccess* tables);

    // Null with length 0 for an empty glyph; an index not below the glyph count throws
    // 0x800CE018, an odd or negative length or data past the table 0x8313A018. The last glyph
    // may lack the padding to 4 bytes: it is answered with zeros in its place.
    const uint8_t* GetGlyphData(uint16_t glyph, int32_t* length) override;
    // The glyph header's box; 0 for an empty glyph. Each output optional.
    void GlyphBounds(uint16_t glyph, int16_t* xMin, int16_t* xMax, int16_t* yMin,
                     int16_t* yMax) override;
    // The 'loca' end of the last glyph.
    uint32_t GlyfLength() override;
    // The sfnt checksum of the 'glyf' bytes up to GlyfLength.
    uint32_t GlyfChecksum() override;
    uint16_t GlyphCount() const { return numGlyphs; }

private:
    ~XglyfOutlineTable() override;
    uint32_t LocaEntry(uint32_t index);

    uint16_t numGlyphs;
    uint8_t locaFormat;
    ITTTableData* loca = nullptr;
    const uint8_t* offsets = nullptr;
    uint32_t locaLength = 0;
    ITTTableData* glyf = nullptr;
    const uint8_t* glyfData = nullptr;
    uint32_t glyfLength = 0;
    std::vector<uint8_t> cutGlyph;
};

// Decodes the glyph into the sink (font units). `lsbOf` gives a glyph's left side bearing
// from 'hmtx' (null: the glyph's own xMin, so x values stay as stored). Throws 0x8313A018 for
// malformed glyph data, 0x80238018 for a flag repeat beyond the points.
void DecodeTrueTypeGlyph(XglyfOutlineTable* table, ITPXTTMetric* metrics, uint16_t glyph,
                         IGlyphOutlineSink* sink);

} // namespace TPX
