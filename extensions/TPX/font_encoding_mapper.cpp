/*
 * Keeps a table from one-byte codes to glyphs and answers character mapping from it, with the
 * codes as characters. Add fills the table, MapCharacters reads it through a small lookup adapter,
 * and the reverse mapping is built from the same table when asked for.
 */
#include "extensions/TPX/font_encoding_mapper.h"

#include "core/kernel/temp_ref.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"

namespace TPX {

XFontEncodingMapper::XFontEncodingMapper(IFontHandler* h, int32_t f) : handler(h), flags(f) {
    if (handler) handler->AddRef();
}

XFontEncodingMapper::~XFontEncodingMapper() {
    if (inverse) inverse->Release();
    if (handler) handler->Release();
}

// An earlier glyph is replaced without counting twice: code 65 given glyph 7, then 9, is one
// entry. A reverse mapping already built is dropped, or it would still answer with the old table.
void XFontEncodingMapper::Add(uint8_t code, uint16_t glyph) {
    if (!glyph) return;
    if (!glyphs[code]) ++entries;
    glyphs[code] = glyph;
    if (inverse) {
        inverse->Release();
        inverse = nullptr;
    }
}

IVLUnknown* XFontEncodingMapper::AcquireInverse(const TGUID& iid) {
    if (!inverse) {
        inverse = new XInverseBMPMapping;
        for (int32_t code = 0; code < kEncodingCodeCount; ++code)
            if (glyphs[size_t(code)]) inverse->Add(glyphs[size_t(code)], uint16_t(code));
    }
    return inverse->AcquireInterface(iid);
}

uint16_t XFontEncodingMapper::NarrowCodePoint(int32_t, int32_t codePoint) {
    return static_cast<uint16_t>(codePoint);
}

namespace {

struct TCodeTable final : TCodeLookup {
    explicit TCodeTable(const std::array<uint16_t, kEncodingCodeCount>& g) : glyphs(g) {}
    uint16_t GlyphOf(uint32_t code) const override {
        return code < kEncodingCodeCount ? glyphs[code] : 0;
    }
    // A reference, not a copy: the adapter must not outlive the mapper.
    const std::array<uint16_t, kEncodingCodeCount>& glyphs;
};

} // namespace

uint16_t XFontEncodingMapper::MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* out,
                                            uint16_t* positions, int16_t* missing) {
    return MapCodesByRule(TCodeTable(glyphs), chars, 2, count, out, 1, positions, 1, missing);
}

void XFontEncodingMapper::GetUnicodeRanges(uint32_t ranges[4]) {
    for (int i = 0; i < 4; ++i)
        ranges[i] = 0;
}

} // namespace TPX
