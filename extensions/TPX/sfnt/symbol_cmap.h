// The Unicode mapping of a symbol font (its platform 3, encoding 0 'cmap' subtable): every code
// of the subtable maps to its glyph, and a glyph at a private-use code (U+E000 to U+F8FF) is
// also reached by the Unicode value that the Adobe Glyph List gives its glyph name, so that
// plain text finds the symbols a font names by standard glyph names.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"

#include <cstdint>
#include <map>

namespace TPX {

class TGlyphNameRegistry;

constexpr uint16_t kPrivateUseFirst = 0xE000;
constexpr uint16_t kPrivateUseLast = 0xF8FF;

class XWinSymbolCMap final : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeMapping>> {
public:
    // Over the subtable (its ITPXCMap; missing: missing-interface error) and the font's glyph
    // names; the glyph-name registry gives the Adobe Glyph List (the process-wide one when
    // null). A null argument throws 0x80041018.
    XWinSymbolCMap(IVLUnknown* symbolSubtable, IGlyphNames* names,
                   TGlyphNameRegistry* registry = nullptr);
    ~XWinSymbolCMap() override;

    uint16_t NarrowCodePoint(int32_t reserved, int32_t codePoint) override;
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                           uint16_t* positions, int16_t* missing) override;
    // The Unicode blocks of the mapped characters (the service's range bits; 127 for a block
    // without one). Without the Unicode service: 0x80041018.
    void GetUnicodeRanges(uint32_t ranges[4]) override;
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override;

    // The number of codes mapped (the subtable's and the added ones).
    size_t CodeCount() const { return glyphs.size(); }

private:
    std::map<uint16_t, uint16_t> glyphs; // character -> glyph
};

} // namespace TPX
