// The glyph names of a CFF font as the outlines handler hands them to PostScript output and the
// text services: through the charset (name-keyed fonts), or from the characters of each glyph
// (CID-keyed fonts, whose charset holds CIDs).
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"

#include <cstdint>

namespace TPX {

class ICFFCharset;
class XCFFAccess;

class XCFFGlyphNames final : public Sorvex::XBase<Sorvex::TInterfaceList<IGlyphNames>> {
public:
    // Keeps the access and its charset.
    explicit XCFFGlyphNames(XCFFAccess* access);
    // The charset's string, made a valid PostScript name; 0 past the String INDEX.
    uint32_t GetGlyphName(uint16_t glyph) override;
    // The access finds no SID by name: 0.
    uint16_t GetGlyphByName(uint32_t name) override;

private:
    ~XCFFGlyphNames() override;
    XCFFAccess* access;
    ICFFCharset* charset;
};

class XCFFCIDNames final : public Sorvex::XBase<Sorvex::TInterfaceList<IGlyphNames>> {
public:
    // `font` answers the font's IUnicodeMapping, whose inverse is kept (0x80041018 without).
    XCFFCIDNames(IVLUnknown* font, XCFFAccess* access);
    // Glyph 0 is ".notdef"; otherwise the name of the glyph's best character, or "cid<n>".
    uint32_t GetGlyphName(uint16_t glyph) override;
    uint16_t GetGlyphByName(uint32_t) override { return 0; }

private:
    ~XCFFCIDNames() override;
    XCFFAccess* access;
    ICFFCharset* charset;
    IInverseUnicodeMapping* inverse = nullptr;
};

} // namespace TPX
