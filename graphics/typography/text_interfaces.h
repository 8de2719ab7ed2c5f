// The interfaces of the typography extension's text layout that the program calls: the
// service that makes text objects, the text object itself, and the character style the text
// object reads its font and size from. The extension implements the service and the text
// object; the program's styles implement the character style.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>
#include <memory>
#include <vector>

struct TCharStyleMetric;

namespace HostFonts {
class TFontFace;
}

namespace TPX {

// {026B5C54-198C-11D7-AE61-000A27E132D0}
inline constexpr TGUID IID_ITPXService = {
    0x026B5C54, 0x198C, 0x11D7, {0xAE, 0x61, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {0B5B1A88-198C-11D7-A4DC-000A27E132D0}
inline constexpr TGUID IID_IText = {
    0x0B5B1A88, 0x198C, 0x11D7, {0xA4, 0xDC, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IBasicCharacterStyle = {
    0xE555D706, 0x7BEB, 0x11D7, {0x9D, 0xF4, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ITPXService : public IVLUnknown {
public:
    // A new text object, as `iid`, or null.
    virtual IVLUnknown* CreateText(bool useStyleMetrics, const TGUID& iid) = 0;
    // A TrueType font handler over the source's tables, as `iid`; null when the source lacks
    // one of the nine tables a handler needs. A null source throws 0x80041018, a source
    // without table access the missing-interface error.
    virtual IVLUnknown* CreateTrueTypeFontHandler(IVLUnknown* tableSource, const TGUID& iid) = 0;
    // The glyph-name table as `iid`.
    virtual IVLUnknown* AcquireGlyphNameService(const TGUID& iid) = 0;
    // The glyph-name atoms of codes 32 to 255 of a charset into `table` (224 entries).
    virtual void GetCharsetTable(int32_t charset, int32_t* table) = 0;
    // A new set of glyph names, as `iid`.
    virtual IVLUnknown* CreateCharset(int32_t kind, const TGUID& iid) = 0;
    // The replacement-character table, as `iid`.
    virtual IVLUnknown* AcquireReplacementCharacters(const TGUID& iid) = 0;

protected:
    ~ITPXService() = default;
};

class IBasicCharacterStyle : public IVLUnknown {
public:
    // Changes whenever the style is resolved anew; not validated.
    virtual int32_t GetGeneration() = 0;
    virtual IVLUnknown* AcquireStyleFontInstance(const TGUID& iid) = 0;
    virtual Fixed GetSize() = 0;
    virtual bool GetBold() = 0;
    virtual bool GetItalic() = 0;
    virtual bool GetSmallCaps() = 0;
    virtual bool GetUnderline() = 0;
    virtual bool GetKuro() = 0;
    // The text colour's interface, counted; null when there is none.
    virtual IVLUnknown* AcquireColor() = 0;

protected:
    ~IBasicCharacterStyle() = default;
};

// The glyphs that show a laid-out text on its base line: each glyph of the face at `emSize`
// (points) with its offset from the text's start along the line, in points.
struct TGlyphRun {
    std::shared_ptr<HostFonts::TFontFace> face;
    float emSize = 0;
    // The bold and italic the text asks (a HostGraphics font style): those a face lacks are
    // made up when it is drawn.
    int32_t style = 0;
    std::vector<uint32_t> glyphs;
    std::vector<float> offsets;
    // The face of each glyph when some come from another face than `face` (characters that
    // font lacks); empty when all are of `face`.
    std::vector<std::shared_ptr<HostFonts::TFontFace>> glyphFaces;
};

// One piece of UTF-16 text laid out on one line in the font of a character style.
class IText : public IVLUnknown {
public:
    // The text, `count` characters: kept in the caller's buffer unless `copy`. The style
    // answers `IBasicCharacterStyle`: a null style throws 0x80041018, one without it the
    // missing-interface error.
    virtual void SetText(const char16_t* text, uint16_t count, bool copy, IVLUnknown* style) = 0;
    // Maps the characters to glyphs of the style's font; once, after the text is set.
    virtual void Layout() = 0;
    // The advance width of the characters start..end (end excluded), 16.16 points.
    virtual Fixed MeasureRange(uint16_t start, uint16_t end) = 0;
    // The width before each character of start..end and after the last (end - start + 1
    // values, 16.16 points from the range's start), as the range is drawn: a glyph that shows
    // several characters counts with the first of them.
    virtual void MeasurePositions(uint16_t start, uint16_t end, Fixed* positions) {
        for (uint32_t k = start; k <= end; ++k)
            positions[k - start] = MeasureRange(start, static_cast<uint16_t>(k));
    }
    // The glyphs of the characters start..end, offsets counted from the range's start; false
    // when nothing is laid out.
    virtual bool GetGlyphRun(uint16_t start, uint16_t end, TGlyphRun* out) = 0;
    // The character metric of the face the text is laid out in, at its size (16.16 points):
    // ascent, descent, line height, depth below the base line, average and widest character.
    // False, with nothing written, when the text has no face.
    virtual bool GetCharStyleMetric(TCharStyleMetric* out) {
        (void)out;
        return false;
    }

protected:
    ~IText() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXService>) {
    return TPX::IID_ITPXService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IText>) {
    return TPX::IID_IText;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IBasicCharacterStyle>) {
    return TPX::kIID_IBasicCharacterStyle;
}
