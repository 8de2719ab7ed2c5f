// The runs and lines of a text whose style measures with its own metric table: the glyphs
// still come from the font, the widths and vertical metrics from the style's IStyleMetrics,
// and the lines place the glyphs at the style's cumulative widths.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/text_run.h"

#include <cstdint>
#include <vector>

namespace TPX {

class IFontHandler;

class XStyleMetricsRun final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTextRun>> {
public:
    // `handler` answers IFontHandler (null throws 0x80041018, without it the missing-interface
    // error); the style and its metrics are referenced.
    XStyleMetricsRun(IVLUnknown* handler, IBasicCharacterStyle* style, IStyleMetrics* metrics);

    // Keeps the glyph ids (not the character ends) and measures the characters.
    void SetGlyphs(const char16_t* text, uint16_t charCount, uint16_t glyphCount,
                   const uint16_t* glyphs, const uint16_t* charEnds) override;
    void SetText(const char16_t* text, uint16_t charCount) override;
    // width[end] - width[start]: no spacing, kerning or tables; the limits stay as they are.
    int32_t Measure(uint16_t start, uint16_t end, bool lastPiece, uint16_t previousGlyph,
                    uint16_t* lastGlyph) override;
    int32_t MeasureWithLimits(uint16_t start, uint16_t end, JustificationLimit*,
                              JustificationLimit*, bool lastPiece, uint16_t previousGlyph,
                              uint16_t* lastGlyph) override;
    int32_t GetAscent() override;
    int32_t GetDescent() override;
    int32_t GetLeading() override;
    IVLUnknown* CreateLine(uint16_t start, uint16_t end, double justification,
                           int32_t justificationPriority, const TGUID& iid, bool lastPiece,
                           uint16_t previousGlyph, uint16_t* lastGlyph,
                           int32_t* kerningWithPrevious) override;

private:
    ~XStyleMetricsRun() override;
    void MeasureCharacters(const char16_t* text, uint16_t charCount);
    int32_t WidthAt(uint16_t i) const;
    uint16_t GlyphBefore(uint16_t end) const;

    IBasicCharacterStyle* style;
    IFontHandler* handler = nullptr;
    IStyleMetrics* metrics;
    std::vector<uint16_t> glyphs;
    std::vector<int32_t> widths; // charCount + 1
};

class XStyleMetricsLine final : public Sorvex::XBase<Sorvex::TInterfaceList<ILine>> {
public:
    // The handler, style and metrics are referenced; `positions` holds one more value than
    // `glyphs`, the first the width at the line's start.
    XStyleMetricsLine(IFontHandler* handler, IBasicCharacterStyle* style, IStyleMetrics* metrics,
                      uint16_t start, std::vector<uint16_t> glyphs, std::vector<float> positions);

    float* GetTypographicBounds(float* bounds) override;
    float* GetInkBounds(float* bounds) override;
    float GetWidth() override;
    float GetAscent() override;
    float GetDescent() override;
    float GetLeading() override;
    void HitTest(float x, float y, uint16_t* index, void*, void*) override;
    int32_t GetCaret(uint16_t index, int32_t, TCaret* caret, void* check) override;
    void Draw(float x, float y, IVLUnknown* target) override;
    void ShiftGlyphs(float) override {}
    void ExtendEnd(float) override {}

    const std::vector<float>& Positions() const { return positions; }

private:
    ~XStyleMetricsLine() override;
    void Metrics(float* ascent, float* descent, float* lineHeight);

    IFontHandler* handler;
    IBasicCharacterStyle* style;
    IStyleMetrics* metrics;
    uint16_t start;
    std::vector<uint16_t> glyphs;
    std::vector<float> positions;
};

} // namespace TPX
