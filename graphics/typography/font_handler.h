// The font handler interfaces: the format-independent view of one font's data (glyph count,
// units per em, names, character mapping, glyph names, outlines, metrics, kerning and the
// PostScript font object used for printing). Text layout, the font service and the PostScript
// font manager reach every font only through these interfaces, found with AcquireInterface;
// the slot order of each is fixed, counting from IVLUnknown's three slots.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;

namespace TPX {

// {AAA9152A-C822-11D7-8321-000A958A2DE0}
inline constexpr TGUID IID_IFontHandler = {
    0xAAA9152A, 0xC822, 0x11D7, {0x83, 0x21, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {29E0BE7A-198C-11D7-8924-000A27E132D0}
inline constexpr TGUID IID_ITPXTrueTypeFont = {
    0x29E0BE7A, 0x198C, 0x11D7, {0x89, 0x24, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {0B340667-79DA-11D9-B250-000A95A27B30}
inline constexpr TGUID IID_IFontMetric = {
    0x0B340667, 0x79DA, 0x11D9, {0xB2, 0x50, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {A590F3BE-20C5-11D8-A75F-000A958A2DE0}
inline constexpr TGUID IID_IGlyphNames = {
    0xA590F3BE, 0x20C5, 0x11D8, {0xA7, 0x5F, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {A84917C6-737B-11D9-A198-000A95A27B30}
inline constexpr TGUID IID_IGlyphData = {
    0xA84917C6, 0x737B, 0x11D9, {0xA1, 0x98, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {AC88A5A0-EDCE-11D7-B615-000A958A2DE0}
inline constexpr TGUID IID_IUnicodeMapping = {
    0xAC88A5A0, 0xEDCE, 0x11D7, {0xB6, 0x15, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {84642A84-1100-11D8-9667-000A958A2DE0}
inline constexpr TGUID IID_IInverseUnicodeMapping = {
    0x84642A84, 0x1100, 0x11D8, {0x96, 0x67, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {320EFD53-198C-11D7-A08D-000A27E132D0}
inline constexpr TGUID IID_ITPXCMap = {
    0x320EFD53, 0x198C, 0x11D7, {0xA0, 0x8D, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {37AE7886-104C-11D8-BBA0-000A958A2DE0}
inline constexpr TGUID IID_ICMapsIterator = {
    0x37AE7886, 0x104C, 0x11D8, {0xBB, 0xA0, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {C46E719C-110B-11D8-8B18-000A958A2DE0}
inline constexpr TGUID IID_I1ByteCMapIterator = {
    0xC46E719C, 0x110B, 0x11D8, {0x8B, 0x18, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {F76C882E-1374-11D8-A575-000A958A2DE0}
inline constexpr TGUID IID_I2ByteCMapIterator = {
    0xF76C882E, 0x1374, 0x11D8, {0xA5, 0x75, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {3B5822D6-198C-11D7-9925-000A27E132D0}
inline constexpr TGUID IID_ITPXTTMetric = {
    0x3B5822D6, 0x198C, 0x11D7, {0x99, 0x25, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {55EE32A4-C978-11D7-8EC5-000A958A2DE0}
inline constexpr TGUID IID_ITTPost = {
    0x55EE32A4, 0xC978, 0x11D7, {0x8E, 0xC5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {94D6F408-1C2A-11D7-A5D3-000A27E132D0}
inline constexpr TGUID IID_ITPXTTNames = {
    0x94D6F408, 0x1C2A, 0x11D7, {0xA5, 0xD3, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {429F88F8-EF5D-11D7-9B2F-000A958A2DE0}
inline constexpr TGUID IID_ITTOS2Table = {
    0x429F88F8, 0xEF5D, 0x11D7, {0x9B, 0x2F, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {B0C2C8B8-85EB-11D7-8606-000393A14038}
inline constexpr TGUID IID_ITPXTTGlyphOutline = {
    0xB0C2C8B8, 0x85EB, 0x11D7, {0x86, 0x06, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// What a font is: its format and the kind of its outlines.
constexpr int32_t kFontFormatTrueType = 1;
constexpr int32_t kFontFormatOpenTypeCFF = 2; // sfnt version "OTTO"
constexpr int32_t kFontFormatType1 = 3;
constexpr int32_t kOutlinesQuadratic = 1; // glyf
constexpr int32_t kOutlinesCubic = 2;     // CFF and Type 1

struct TFontKind {
    int32_t format = 0;
    int32_t outlines = 0;
};

// A glyph's bounds in ems, y growing upwards.
struct TGlyphBounds {
    float left = 0;   // xMin
    float bottom = 0; // yMin
    float right = 0;  // xMax
    float top = 0;    // yMax
};

// Style bits of a handler or of a style request.
constexpr int32_t kStyleBitBold = 0x0001;
constexpr int32_t kStyleBitItalic = 0x0002;
constexpr int32_t kStyleBitOutline = 0x0008;
constexpr int32_t kStyleBitShadow = 0x0010;
constexpr int32_t kStyleBitCondensed = 0x0020;
constexpr int32_t kStyleBitExtended = 0x0040;
constexpr int32_t kStyleBitUnderline = 0x8000;

// Name kinds of IFontHandler::GetName.
constexpr int32_t kHandlerNameFull = 0;
constexpr int32_t kHandlerNameFamily = 1;
constexpr int32_t kHandlerNameStyle = 2;
constexpr int32_t kHandlerNamePostScript = 3;
constexpr int32_t kHandlerNameUnique = 4;

// Failures of the font formats.
constexpr int32_t kStatusFontTableMalformed = static_cast<int32_t>(0x8313A018);
constexpr int32_t kStatusFontTableMissing = static_cast<int32_t>(0x8313A058);
constexpr int32_t kStatusNoUnicodeMapping = static_cast<int32_t>(0x8313A088);
constexpr int32_t kStatusMultipleMasterType1 = static_cast<int32_t>(0x8313A818);

// Where IGlyphData::DecodeGlyph sends an outline, in ems (y upwards): each contour starts with
// MoveTo and ends with ClosePath.
class IGlyphOutlineSink {
public:
    virtual void MoveTo(float x, float y) = 0;
    virtual void LineTo(float x, float y) = 0;
    // A quadratic segment (TrueType outlines).
    virtual void QuadraticTo(float cx, float cy, float x, float y) = 0;
    // A cubic segment (CFF and Type 1 outlines).
    virtual void CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
    virtual void ClosePath() = 0;

protected:
    ~IGlyphOutlineSink() = default;
};

class IFontHandler : public IVLUnknown {
public:
    // Makes sure the handler has a Unicode mapping (0x8313A088 when there is none).
    virtual void Prepare() = 0;
    // `styleBits` 0: this handler's own `iid` interface (one more reference); otherwise a new
    // algorithmic-style handler over this one with those bits, as `iid`.
    virtual IVLUnknown* AcquireStyledHandler(int32_t styleBits, const TGUID& iid) = 0;
    // Fills and answers `out`.
    virtual TFontKind* GetFontKind(TFontKind* out) = 0;
    virtual uint16_t GetGlyphCount() = 0;
    // The style bits the font carries itself.
    virtual uint16_t GetMacStyle() = 0;
    // The table source the handler was made from (ITTTableDataAccess for sfnt fonts), as `iid`.
    virtual IVLUnknown* AcquireTableAccess(const TGUID& iid) = 0;
    // The Unicode-to-glyph mapping, made on first use (none: 0x80041018), as `iid`.
    virtual IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireGlyphNames(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireGlyphData(const TGUID& iid) = 0;
    // The name of that kind (kHandlerName...) into `out`; null when the font has none.
    virtual CStr* GetName(int32_t kind, int32_t reserved, CStr* out) = 0;
    // The PostScript name as a glyph-name-registry number, made once.
    virtual uint32_t GetPostScriptName() = 0;
    virtual uint16_t GetUnitsPerEm() = 0;
    // `pixelsPerEm` above 0: device metrics at that size; else ideal outline metrics.
    virtual IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) = 0;
    // The kerning object, or null when the font has none.
    virtual IVLUnknown* AcquireKerning(const TGUID& iid) = 0;
    // A new PostScript font object of this font for the PostScript font manager.
    virtual IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                                     bool subset, const TGUID& iid) = 0;

protected:
    ~IFontHandler() = default;
};

// What only sfnt fonts answer: their 'head' fields, names and character maps.
class ITPXTrueTypeFont : public IVLUnknown {
public:
    virtual int32_t GetFontRevision() = 0; // 16.16
    virtual uint16_t GetHeadFlags() = 0;
    virtual void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) = 0;
    virtual uint16_t GetLowestRecPPEM() = 0;
    virtual int32_t GetFontDirectionHint() = 0;
    virtual CStr* GetName(uint16_t nameID, CStr* out) = 0;
    virtual CStr* GetNameForLanguage(uint16_t nameID, uint16_t language, CStr* out) = 0;
    virtual IVLUnknown* AcquireNames(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireCMap(uint16_t platformID, uint16_t encodingID, uint16_t language,
                                    const TGUID& iid) = 0;
    // The 'cmap' encoding records that match the IDs (null: any).
    virtual IVLUnknown* AcquireCMapsIterator(const uint16_t* platformID, const uint16_t* encodingID,
                                             const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireTable(uint32_t tag, const TGUID& iid) = 0;

protected:
    ~ITPXTrueTypeFont() = default;
};

// The part of a handler that owns the outline format; never asked for by identifier.
class ITTOutlinesHandler : public IVLUnknown {
public:
    virtual void DetachFontHandler() = 0;
    virtual void PrepareMetrics() = 0;
    virtual uint16_t GetGlyphCount() = 0;
    virtual uint16_t GetUnitsPerEm() = 0;
    virtual TFontKind* GetOutlineKind(TFontKind* out) = 0;
    virtual uint16_t GetMacStyle() = 0;
    virtual int32_t GetFontRevision() = 0;
    virtual uint16_t GetHeadFlags() = 0;
    virtual void GetFontBounds(int16_t* xMin, int16_t* yMin, int16_t* xMax, int16_t* yMax) = 0;
    virtual uint16_t GetLowestRecPPEM() = 0;
    virtual int32_t GetFontDirectionHint() = 0;
    virtual IVLUnknown* AcquireGlyphNames(const TGUID& iid) = 0;
    virtual bool HasGlyphNames() = 0;
    virtual IVLUnknown* AcquireFontMetric(bool vertical, float pixelsPerEm, const TGUID& iid) = 0;
    virtual IVLUnknown* CreatePSFont(IVLUnknown* manager, uint32_t nameNumber, IVLUnknown* parent,
                                     bool subset, const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireTable(uint32_t tag, const TGUID& iid) = 0;

protected:
    ~ITTOutlinesHandler() = default;
};

// Metrics in ems (design units times the metric object's scale).
class IFontMetric : public IVLUnknown {
public:
    virtual bool IsVertical() = 0;
    // Null pointers are skipped.
    virtual void GetVerticalMetrics(float* ascent, float* descent, float* lineGap) = 0;
    virtual float GetCaretSlope() = 0;
    virtual bool IsFixedPitch() = 0;
    virtual float GetAdvance(uint16_t glyph) = 0;
    // Right bearing = advance - xMax of the glyph's bounds.
    virtual void GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                             float* rightBearing) = 0;
    // Nothing when `out` is null.
    virtual void GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) = 0;
    // The first glyph from which every advance is the same, with that advance; 0 (advance not
    // written) when there is none.
    virtual uint16_t GetLastLongMetric(float* advance) = 0;

protected:
    ~IFontMetric() = default;
};

// Glyph names as glyph-name-registry numbers (0: no name).
class IGlyphNames : public IVLUnknown {
public:
    virtual uint32_t GetGlyphName(uint16_t glyph) = 0;
    // 0 when no glyph has the name.
    virtual uint16_t GetGlyphByName(uint32_t name) = 0;

protected:
    ~IGlyphNames() = default;
};

class IGlyphData : public IVLUnknown {
public:
    // Sends the glyph's outline to the sink; nothing for an empty glyph.
    virtual void DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) = 0;

protected:
    ~IGlyphData() = default;
};

class IUnicodeMapping : public IVLUnknown {
public:
    // The code point cut to 16 bits.
    virtual uint16_t NarrowCodePoint(int32_t reserved, int32_t codePoint) = 0;
    // Maps `count` characters to glyphs by the mapping rule (MapCodesByRule).
    virtual uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                                   uint16_t* positions, int16_t* missing) = 0;
    // The 128-bit set of the Unicode blocks that have a mapped character.
    virtual void GetUnicodeRanges(uint32_t ranges[4]) = 0;
    virtual IVLUnknown* AcquireInverseMapping(const TGUID& iid) = 0;

protected:
    ~IUnicodeMapping() = default;
};

class IInverseUnicodeMapping : public IVLUnknown {
public:
    virtual int32_t CountCharacters(uint16_t glyph) = 0;
    // Up to `max` code points that map to the glyph, best first; answers how many.
    virtual int32_t GetCharacters(uint16_t glyph, uint32_t* out, int32_t max) = 0;

protected:
    ~IInverseUnicodeMapping() = default;
};

// One 'cmap' subtable.
class ITPXCMap : public IVLUnknown {
public:
    virtual uint16_t GetPlatformID() = 0;
    virtual uint16_t GetEncodingID() = 0;
    virtual uint32_t GetLanguage() = 0;
    virtual int32_t GetFormat() = 0; // 16.16: format 4 is 0x00040000
    virtual int32_t GetCodeSize() = 0;
    virtual bool GetCodeRange(int32_t* first, int32_t* last) = 0;
    virtual bool GetGlyphRange(uint32_t first, uint32_t last, uint16_t* glyphs) = 0;
    virtual uint16_t TranslateCode(uint16_t code) = 0;
    // Codes of GetCodeSize bytes; results every `glyphStep` and `positionStep` elements.
    virtual uint16_t MapCodes(const void* codes, uint16_t count, uint16_t* glyphs,
                              int32_t glyphStep, uint16_t* positions, int32_t positionStep,
                              int16_t* missing) = 0;
    virtual IVLUnknown* AcquireIterator(const TGUID& iid) = 0;

protected:
    ~ITPXCMap() = default;
};

class ICMapsIterator : public IVLUnknown {
public:
    virtual bool Next(uint16_t* platformID, uint16_t* encodingID) = 0;
    virtual IVLUnknown* AcquireCMap(const TGUID& iid) = 0;
    virtual void Reset() = 0;

protected:
    ~ICMapsIterator() = default;
};

class I1ByteCMapIterator : public IVLUnknown {
public:
    virtual bool Next(uint8_t* code, uint16_t* glyph) = 0;
    virtual void Reset() = 0;

protected:
    ~I1ByteCMapIterator() = default;
};

class I2ByteCMapIterator : public IVLUnknown {
public:
    virtual bool Next(uint16_t* code, uint16_t* glyph) = 0;
    virtual void Reset() = 0;

protected:
    ~I2ByteCMapIterator() = default;
};

// The 'glyf' table reader.
class ITPXTTGlyphOutline : public IVLUnknown {
public:
    // The glyph's data as stored in 'glyf' and its length; null for an empty glyph.
    virtual const uint8_t* GetGlyphData(uint16_t glyph, int32_t* length) = 0;
    // The glyph header's box; 0 for an empty glyph. Each output optional.
    virtual void GlyphBounds(uint16_t glyph, int16_t* xMin, int16_t* xMax, int16_t* yMin,
                             int16_t* yMax) = 0;
    // The length of the table as its 'loca' gives it, and the sfnt checksum of those bytes.
    virtual uint32_t GlyfLength() = 0;
    virtual uint32_t GlyfChecksum() = 0;

protected:
    ~ITPXTTGlyphOutline() = default;
};

// The glyph of one code, 0 when unmapped: what a mapping looks its codes up in.
class TCodeLookup {
public:
    virtual uint16_t GlyphOf(uint32_t code) const = 0;

protected:
    ~TCodeLookup() = default;
};

// The mapping rule of MapCharacters and MapCodes. Codes are taken in order (`codeSize` bytes
// each, native order); glyph 0 is unmapped. Without `missing`, mapping stops at the first
// unmapped code of 32 or above and the result is the number handled before it (unmapped
// control codes get glyph 0 and do not stop it); with `missing`, every code is handled,
// *missing receives the number unmapped and the result is `count`. Results are stored every
// `glyphStep` and `positionStep` elements; a position is the 1-based index of the code that
// gave the glyph.
uint16_t MapCodesByRule(const TCodeLookup& lookup, const void* codes, int32_t codeSize,
                        uint16_t count, uint16_t* glyphs, int32_t glyphStep, uint16_t* positions,
                        int32_t positionStep, int16_t* missing);

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontHandler>) {
    return TPX::IID_IFontHandler;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXTrueTypeFont>) {
    return TPX::IID_ITPXTrueTypeFont;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IFontMetric>) {
    return TPX::IID_IFontMetric;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IGlyphNames>) {
    return TPX::IID_IGlyphNames;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IGlyphData>) {
    return TPX::IID_IGlyphData;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IUnicodeMapping>) {
    return TPX::IID_IUnicodeMapping;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IInverseUnicodeMapping>) {
    return TPX::IID_IInverseUnicodeMapping;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXCMap>) {
    return TPX::IID_ITPXCMap;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ICMapsIterator>) {
    return TPX::IID_ICMapsIterator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::I1ByteCMapIterator>) {
    return TPX::IID_I1ByteCMapIterator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::I2ByteCMapIterator>) {
    return TPX::IID_I2ByteCMapIterator;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXTTGlyphOutline>) {
    return TPX::IID_ITPXTTGlyphOutline;
}
