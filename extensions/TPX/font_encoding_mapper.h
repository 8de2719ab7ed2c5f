// The one-byte encoding of a font whose characters are not those of a standard encoding (a
// symbol font): each code 0 to 255 stands for one glyph of the font. Answers as a character
// mapping whose characters are the codes, and builds the glyph-to-code mapping on first use.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/font_handler.h"

#include <array>
#include <cstdint>

namespace TPX {

class XInverseBMPMapping;

// The number of one-byte codes.
constexpr int32_t kEncodingCodeCount = 256;

class XFontEncodingMapper final : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeMapping>> {
public:
    // Over the handler whose glyphs the codes name (a reference is kept); `flags` as the
    // encoder's callers give them.
    XFontEncodingMapper(IFontHandler* handler, int32_t flags);
    ~XFontEncodingMapper() override;

    // Enters one code; glyph 0 enters nothing.
    void Add(uint8_t code, uint16_t glyph);
    int32_t EntryCount() const { return entries; }
    int32_t Flags() const { return flags; }
    IFontHandler* Handler() const { return handler; }
    // The glyph-to-code mapping as `iid` (made on first use).
    IVLUnknown* AcquireInverse(const TGUID& iid);

    // IUnicodeMapping over the codes: a code past 255 or without a glyph maps to glyph 0.
    uint16_t NarrowCodePoint(int32_t reserved, int32_t codePoint) override;
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                           uint16_t* positions, int16_t* missing) override;
    // The codes belong to no Unicode block.
    void GetUnicodeRanges(uint32_t ranges[4]) override;
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override { return AcquireInverse(iid); }

private:
    IFontHandler* handler;
    int32_t flags;
    std::array<uint16_t, kEncodingCodeCount> glyphs{};
    int32_t entries = 0;
    XInverseBMPMapping* inverse = nullptr;
};

} // namespace TPX
