// The charsets of CFF fonts: glyph index <-> string identifier (SID; a CID in CID-keyed fonts).
// The predefined ISOAdobe charset is the identity up to SID 228; Expert and Expert Subset come
// from the module's resources; formats 0, 1 and 2 are read in place from the font data, each
// checked against the bytes the font has.
#pragma once

#include "core/kernel/interface_impl.h"

#include <cstdint>
#include <utility>
#include <vector>

class CDomain;

namespace TPX {

// {6F1C2A40-0E5B-4C8E-9E41-53D7C0A4B102}
inline constexpr TGUID IID_ICFFCharset = {
    0x6F1C2A40, 0x0E5B, 0x4C8E, {0x9E, 0x41, 0x53, 0xD7, 0xC0, 0xA4, 0xB1, 0x02}};

class ICFFCharset : public IVLUnknown {
public:
    // Throws 0x800CE018 for a glyph the charset does not cover.
    virtual uint16_t SIDForGlyph(uint16_t glyph) = 0;
    // 0 when no glyph has the SID.
    virtual uint16_t GlyphForSID(uint16_t sid) = 0;

protected:
    ~ICFFCharset() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ICFFCharset>) {
    return TPX::IID_ICFFCharset;
}

namespace TPX {

constexpr int32_t kStatusGlyphOutOfRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusCFFMalformed = static_cast<int32_t>(0x8313A018);
// The charset offsets that name the predefined charsets.
constexpr uint32_t kCFFCharsetISOAdobe = 0;
constexpr uint32_t kCFFCharsetExpert = 1;
constexpr uint32_t kCFFCharsetExpertSubset = 2;
constexpr uint16_t kCFFISOAdobeLastSID = 228;
// 'PsNa' resource of a predefined charset: this plus its charset offset.
constexpr int16_t kCFFPredefinedCharsetBase = 21560;

using TCFFCharsetBase = Sorvex::XBase<Sorvex::TInterfaceList<ICFFCharset>>;

class XCFFISOAdobeCharset final : public TCFFCharsetBase {
public:
    uint16_t SIDForGlyph(uint16_t glyph) override;
    uint16_t GlyphForSID(uint16_t sid) override;
};

// A list of the SIDs of glyphs 1 to n (glyph 0 is .notdef, SID 0).
class XCFFSIDListCharset : public TCFFCharsetBase {
public:
    uint16_t SIDForGlyph(uint16_t glyph) override;
    uint16_t GlyphForSID(uint16_t sid) override;

protected:
    std::vector<uint16_t> sids;
};

// Expert (charset offset 1) or Expert Subset (2), from the module's resource; a missing
// resource throws 0x8003B018.
class XCFFPredefinedCharset final : public XCFFSIDListCharset {
public:
    // From the domain's resources (the module's when null).
    XCFFPredefinedCharset(uint32_t charsetOffset, CDomain* domain = nullptr);
};

// Format 0 at `data` (after the format byte) with `available` bytes there: one SID per glyph
// after .notdef. An array cut off by the end of the font throws 0x8313A018.
class XCFFCharset0 final : public XCFFSIDListCharset {
public:
    XCFFCharset0(const uint8_t* data, uint32_t available, uint32_t glyphCount);
};

// Formats 1 and 2: ranges of consecutive SIDs; the first range is (0, 1) for .notdef. Counts
// are kept in 32 bits, so that a format 2 range of nLeft 65535 covers its 65536 glyphs.
class XCFFCharset1Or2 final : public TCFFCharsetBase {
public:
    XCFFCharset1Or2(uint8_t format, const uint8_t* data, uint32_t available, uint32_t glyphCount);
    uint16_t SIDForGlyph(uint16_t glyph) override;
    uint16_t GlyphForSID(uint16_t sid) override;

private:
    std::vector<std::pair<uint32_t, uint32_t>> ranges; // first SID, glyph count
};

// The charset of a font: a predefined one for offsets 0 to 2, else the one in the data at that
// offset (format above 2 or an offset past the data: 0x8313A018). One reference.
ICFFCharset* MakeCFFCharset(uint32_t charsetOffset, const uint8_t* data, uint32_t length,
                            uint32_t glyphCount, CDomain* domain = nullptr);

} // namespace TPX
