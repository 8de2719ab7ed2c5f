// The runs and lines of the text object. A text run holds the glyphs of one stretch of text in
// one font and measures them with the font's metrics and, where the font has them, its
// metamorphosis (glyph substitution and positioning), kerning and justification. A run makes
// text lines: the positioned glyphs of a range of the run, ready to be measured, hit-tested and
// drawn. A composite line chains the lines of several runs.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/text_interfaces.h"

#include <cstdint>
#include <vector>

namespace TPX {

class IExtendedCharacterStyle;
class IFontHandler;
class IFontMetric;
class ITPXJustification;
class ITPXKerning;
class ITPXMetamorphosis;
struct GlyphRecord;

// {1582CE8E-198C-11D7-9E89-000A27E132D0}
inline constexpr TGUID IID_ITPXTextRun = {
    0x1582CE8E, 0x198C, 0x11D7, {0x9E, 0x89, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// How far a range may grow or shrink to meet a width: an amount (16.16 points,
// kLimitUnlimited for no limit) of a priority (smaller first, kLimitNoPriority
// for none).
constexpr int32_t kLimitUnlimited = 0x7FFFFFFF;
constexpr uint16_t kLimitNoPriority = 0xFFFF;
struct JustificationLimit {
    int32_t amount = 0;
    uint16_t priority = kLimitNoPriority;
};

// Merges a run's limit into the running one: a smaller priority replaces it, an equal one adds
// (unlimited stays unlimited).
void MergeJustificationLimit(JustificationLimit* into, int32_t amount, uint16_t priority);

// The records of a range set by the font's tables in place (`records` has room for twice
// their count): the metamorphosis, then the kerning. Answers the new count, or -1 when the
// metamorphosis failed (the records then as it left them, not kerned).
int32_t SetWithLayoutTables(ITPXMetamorphosis* morph, uint32_t chainFlags, int32_t chainIndex,
                            ITPXKerning* kerning, GlyphRecord* records, int32_t count,
                            int32_t options);

// The glyphs of one stretch of text in one font; positions are run-local character indices.
class ITPXTextRun : public IVLUnknown {
public:
    // The glyphs the text was mapped to: glyph i shows the characters up to charEnds[i].
    virtual void SetGlyphs(const char16_t* text, uint16_t charCount, uint16_t glyphCount,
                           const uint16_t* glyphs, const uint16_t* charEnds) = 0;
    // Maps the characters with the font's own character map (no substitution).
    virtual void SetText(const char16_t* text, uint16_t charCount) = 0;
    // The width of the characters start..end, 16.16 points; the last glyph of the range goes
    // to `lastGlyph` (may be null); `previousGlyph` (0: none) kerns with the first.
    virtual int32_t Measure(uint16_t start, uint16_t end, bool lastPiece, uint16_t previousGlyph,
                            uint16_t* lastGlyph) = 0;
    // The same, merging the range's justification limits into `grow` and `shrink`.
    virtual int32_t MeasureWithLimits(uint16_t start, uint16_t end, JustificationLimit* grow,
                                      JustificationLimit* shrink, bool lastPiece,
                                      uint16_t previousGlyph, uint16_t* lastGlyph) = 0;
    virtual int32_t GetAscent() = 0;
    // Positive below the base line.
    virtual int32_t GetDescent() = 0;
    virtual int32_t GetLeading() = 0;
    // A new line of the characters start..end, as `iid`; `kerningWithPrevious` (may be null)
    // gets the 16.16 kerning of `previousGlyph` with the line's first glyph.
    virtual IVLUnknown* CreateLine(uint16_t start, uint16_t end, double justification,
                                   int32_t justificationPriority, const TGUID& iid, bool lastPiece,
                                   uint16_t previousGlyph, uint16_t* lastGlyph,
                                   int32_t* kerningWithPrevious) = 0;

protected:
    ~ITPXTextRun() = default;
};

class XTextRun final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTextRun>> {
public:
    // `handler` answers IFontHandler (null throws 0x80041018, without it the missing-interface
    // error); the style (IBasicCharacterStyle) and extended style (may be null) are referenced.
    XTextRun(IVLUnknown* handler, IBasicCharacterStyle* style, IExtendedCharacterStyle* extended);

    void SetGlyphs(const char16_t* text, uint16_t charCount, uint16_t glyphCount,
                   const uint16_t* glyphs, const uint16_t* charEnds) override;
    void SetText(const char16_t* text, uint16_t charCount) override;
    int32_t Measure(uint16_t start, uint16_t end, bool lastPiece, uint16_t previousGlyph,
                    uint16_t* lastGlyph) override;
    int32_t MeasureWithLimits(uint16_t start, uint16_t end, JustificationLimit* grow,
                              JustificationLimit* shrink, bool lastPiece, uint16_t previousGlyph,
                              uint16_t* lastGlyph) override;
    int32_t GetAscent() override;
    int32_t GetDescent() override;
    int32_t GetLeading() override;
    IVLUnknown* CreateLine(uint16_t start, uint16_t end, double justification,
                           int32_t justificationPriority, const TGUID& iid, bool lastPiece,
                           uint16_t previousGlyph, uint16_t* lastGlyph,
                           int32_t* kerningWithPrevious) override;

    int32_t GlyphCount() const { return int32_t(entries.size()); }
    bool HasLayoutTables() const { return morph || kerning; }
    double Size() const { return size; }
    float LetterSpacing() const { return letterSpacing; }

private:
    ~XTextRun() override;

    // One glyph of the run: its id, the run-local end of its characters and its advance in
    // ems, letter spacing included.
    struct TEntry {
        uint16_t glyph = 0;
        uint16_t characterEnd = 0;
        float advance = 0;
    };
    // The first entry of the range and the number of them.
    void RangeOf(uint16_t start, uint16_t end, size_t* first, size_t* count) const;
    float AdvanceOf(uint16_t glyph);
    // The advance sum of a pair of glyphs through the tables (previous glyph kerning).
    float PairAdvance(uint16_t previous, uint16_t first, int32_t options);
    int32_t Scaled(int32_t value, double factor) const;
    // The range's entries as glyph records (room for twice their count) set by the tables;
    // answers their count.
    int32_t SetRecords(size_t first, size_t count, std::vector<GlyphRecord>* records,
                       int32_t options);
    int32_t Measured(uint16_t start, uint16_t end, JustificationLimit* grow,
                     JustificationLimit* shrink, bool lastPiece, uint16_t previousGlyph,
                     uint16_t* lastGlyph);
    // Takes the handler's interfaces and the style's settings (the constructor's work).
    void Attach(IVLUnknown* handlerObject);
    // Lets go of every interface held.
    void ReleaseHeld();

    IBasicCharacterStyle* style = nullptr;
    IExtendedCharacterStyle* extended = nullptr;
    IFontHandler* handler = nullptr;
    IFontMetric* metric = nullptr;
    ITPXMetamorphosis* morph = nullptr;
    ITPXKerning* kerning = nullptr;
    ITPXJustification* justification = nullptr;
    uint32_t chainFlags = 0;
    int32_t chainIndex = 0;
    double size = 0;
    float caretSlope = 0;
    float letterSpacing = 0;
    double horizontalScale = 1.0;
    double verticalScale = 1.0;
    std::vector<TEntry> entries;
};

class XTextLine final : public Sorvex::XBase<Sorvex::TInterfaceList<ILine>> {
public:
    // The handler (IFontHandler), style and metric are referenced; `start` is the run-local
    // character where the line begins.
    XTextLine(IFontHandler* handler, IBasicCharacterStyle* style, IFontMetric* metric,
              float caretSlope, uint16_t start, float horizontalScale, float verticalScale);

    float* GetTypographicBounds(float* bounds) override;
    float* GetInkBounds(float* bounds) override;
    float GetWidth() override;
    float GetAscent() override;
    float GetDescent() override;
    float GetLeading() override;
    void HitTest(float x, float y, uint16_t* index, void*, void*) override;
    int32_t GetCaret(uint16_t index, int32_t, TCaret* caret, void* check) override;
    void Draw(float x, float y, IVLUnknown* target) override;
    void ShiftGlyphs(float dx) override;
    void ExtendEnd(float dx) override;

    // Building: a glyph at x (points, unscaled) ending at the line-relative character end, with
    // its y offset; then the end position.
    void AddGlyph(uint16_t glyph, uint16_t characterEnd, float x, float yOffset);
    void SetEnd(float x) { positions.push_back(x); }

    int32_t GlyphCount() const { return int32_t(glyphs.size()); }
    const std::vector<uint16_t>& Glyphs() const { return glyphs; }
    const std::vector<float>& Positions() const { return positions; }
    const std::vector<uint16_t>& CharacterEnds() const { return characterEnds; }

private:
    ~XTextLine() override;
    float Points() const;
    // The caret offset of ligature caret k of the glyph in points (unscaled), or false.
    bool LigatureCarets(uint16_t glyph, int32_t count, std::vector<float>* carets);

    uint16_t start;
    IFontHandler* handler;
    IBasicCharacterStyle* style;
    IFontMetric* metric;
    std::vector<uint16_t> glyphs;
    std::vector<uint16_t> characterEnds;
    std::vector<float> positions;
    std::vector<float> yOffsets; // empty unless some glyph has one
    float caretSlope;
    float h;
    float v;
};

class XCompositeLine final : public Sorvex::XBase<Sorvex::TInterfaceList<ILine, ILineSegmentSink>> {
public:
    float* GetTypographicBounds(float* bounds) override;
    float* GetInkBounds(float* bounds) override;
    float GetWidth() override;
    float GetAscent() override;
    float GetDescent() override;
    float GetLeading() override;
    void HitTest(float, float, uint16_t*, void*, void*) override {}
    int32_t GetCaret(uint16_t, int32_t, TCaret*, void*) override { return 1; }
    void Draw(float x, float y, IVLUnknown* target) override;
    void ShiftGlyphs(float) override {}
    void ExtendEnd(float) override {}

    // A null line throws 0x80041018, one without ILine the missing-interface error.
    void AddSegment(IVLUnknown* line, float x, int32_t kind, uint16_t characterCount) override;

    int32_t SegmentCount() const { return int32_t(segments.size()); }
    float SegmentX(int32_t i) const { return segments[size_t(i)].x; }

private:
    ~XCompositeLine() override;
    struct TSegment {
        ILine* line; // a reference
        float x;
        uint16_t characterCount;
    };
    float* Union(bool ink, float* bounds);
    std::vector<TSegment> segments;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXTextRun>) {
    return TPX::IID_ITPXTextRun;
}
