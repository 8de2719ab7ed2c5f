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
// {1F65213A-198C-11D7-9B4D-000A27E132D0}
inline constexpr TGUID IID_ILine = {
    0x1F65213A, 0x198C, 0x11D7, {0x9B, 0x4D, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {D75B2B56-7887-11D7-9535-000A27E132D0}
inline constexpr TGUID IID_ILineSegmentSink = {
    0xD75B2B56, 0x7887, 0x11D7, {0x95, 0x35, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {B285763E-A16A-11D7-B9AD-000393A14038}
inline constexpr TGUID kIID_IStyleMetrics = {
    0xB285763E, 0xA16A, 0x11D7, {0xB9, 0xAD, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {80317229-B9F1-11D8-AD90-000A95A27B30}
inline constexpr TGUID IID_IDrawGlyphs2 = {
    0x80317229, 0xB9F1, 0x11D8, {0xAD, 0x90, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// Kinds of the segments a text hands a line-segment sink.
constexpr int32_t kSegmentPrefix = 1;
constexpr int32_t kSegmentText = 2;
constexpr int32_t kSegmentSuffix = 3;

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

// A style that measures text with its own metric table rather than the font's.
class IStyleMetrics : public IVLUnknown {
public:
    // Ascent, descent (positive below the base line) and whole line height, 16.16 points.
    virtual void GetMetrics(int32_t* ascent, int32_t* descent, int32_t* lineHeight) = 0;
    // count + 1 cumulative widths of the characters, 16.16 points (the first is 0).
    virtual void MeasureText(const char16_t* text, uint32_t count, int32_t* widths) = 0;

protected:
    ~IStyleMetrics() = default;
};

// What draws positioned glyphs of a style's font: glyph i at (x + xPositions[i],
// y + yOffsets[i]) in points (no y offsets: on the base line).
class IDrawGlyphs2 : public IVLUnknown {
public:
    virtual void DrawGlyphs(IBasicCharacterStyle* style, float x, float y, int32_t count,
                            const uint16_t* glyphs, const float* xPositions, const float* yOffsets,
                            int32_t reserved) = 0;

protected:
    ~IDrawGlyphs2() = default;
};

// Where a caret stands in a line: x in points and the font's caret slope.
struct TCaret {
    float x = 0;
    int32_t reserved = 0;
    float slope = 0;
};

// The positioned glyphs of a range of text on one line, ready to be measured, hit and drawn.
// Bounds are {x0, y0, x1, y1} in points, y growing downwards from the line's top.
class ILine : public IVLUnknown {
public:
    virtual float* GetTypographicBounds(float* bounds) = 0;
    virtual float* GetInkBounds(float* bounds) = 0;
    virtual float GetWidth() = 0;
    virtual float GetAscent() = 0;
    virtual float GetDescent() = 0;
    virtual float GetLeading() = 0;
    // The character boundary nearest to x (from the line's start); a null index throws
    // 0x80041018.
    virtual void HitTest(float x, float y, uint16_t* index, void* reserved1, void* reserved2) = 0;
    // The caret before the character; a null caret or `check` throws 0x80041018. Answers 1
    // when written.
    virtual int32_t GetCaret(uint16_t index, int32_t reserved, TCaret* caret, void* check) = 0;
    // Draws at (x, y) in points through the target's IDrawGlyphs2; nothing without it.
    virtual void Draw(float x, float y, IVLUnknown* target) = 0;
    virtual void ShiftGlyphs(float dx) = 0;
    virtual void ExtendEnd(float dx) = 0;

protected:
    ~ILine() = default;
};

// Collects the segment lines of one text line (kSegment... kinds).
class ILineSegmentSink : public IVLUnknown {
public:
    virtual void AddSegment(IVLUnknown* line, float x, int32_t kind, uint16_t characterCount) = 0;

protected:
    ~ILineSegmentSink() = default;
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

    // The object's own buffer of `count` characters, made the text, for the caller to fill
    // before Layout.
    virtual char16_t* AllocateText(uint16_t count, IVLUnknown* style) {
        (void)count, (void)style;
        return nullptr;
    }
    // The characters start..end (end excluded) in another style; ranges do not overlap.
    virtual void SetStyleRange(uint16_t start, uint16_t end, IVLUnknown* style) {
        (void)start, (void)end, (void)style;
    }
    // The width of start..end; `*limit` gets how far it can shrink (targetWidth below the
    // width) or grow to reach targetWidth, 0 when only a weak priority allows it.
    virtual Fixed MeasureRangeWithLimits(uint16_t start, uint16_t end, int32_t targetWidth,
                                         int32_t* limit) {
        (void)targetWidth;
        if (limit) *limit = 0;
        return MeasureRange(start, end);
    }
    // The same with a prefix measured before and a suffix after the range (hyphen, ellipsis).
    virtual Fixed MeasureWithAffixes(uint16_t start, uint16_t end, const char16_t* prefix,
                                     uint16_t prefixLength, const char16_t* suffix,
                                     uint16_t suffixLength, int32_t targetWidth, int32_t* limit) {
        (void)prefix, (void)prefixLength, (void)suffix, (void)suffixLength;
        return MeasureRangeWithLimits(start, end, targetWidth, limit);
    }
    // The largest ascent, descent and leading of the range's runs (each may be null), 16.16;
    // answers their sum.
    virtual Fixed GetLineMetrics(uint16_t start, uint16_t end, Fixed* ascent, Fixed* descent,
                                 Fixed* leading) {
        (void)start, (void)end;
        if (ascent) *ascent = 0;
        if (descent) *descent = 0;
        if (leading) *leading = 0;
        return 0;
    }
    // Hands the sink one line per run of start..end, each at its x offset.
    virtual void BuildLineSegments(uint16_t start, uint16_t end, double justification,
                                   ILineSegmentSink* sink) {
        (void)start, (void)end, (void)justification, (void)sink;
    }
    virtual void BuildLineSegmentsWithAffixes(uint16_t start, uint16_t end, const char16_t* prefix,
                                              uint16_t prefixLength, const char16_t* suffix,
                                              uint16_t suffixLength, int32_t targetWidth,
                                              ILineSegmentSink* sink) {
        (void)prefix, (void)prefixLength, (void)suffix, (void)suffixLength, (void)targetWidth;
        BuildLineSegments(start, end, 0, sink);
    }
    // A line object (ILine) that shows start..end (end cut to the text), as `iid`.
    virtual IVLUnknown* CreateLine(uint16_t start, uint16_t end, double justification,
                                   const TGUID& iid) {
        (void)start, (void)end, (void)justification, (void)iid;
        return nullptr;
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
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ILine>) {
    return TPX::IID_ILine;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ILineSegmentSink>) {
    return TPX::IID_ILineSegmentSink;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IStyleMetrics>) {
    return TPX::kIID_IStyleMetrics;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IDrawGlyphs2>) {
    return TPX::IID_IDrawGlyphs2;
}
