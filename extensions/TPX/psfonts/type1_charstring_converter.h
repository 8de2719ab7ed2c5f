// Type 2 (CFF) charstrings re-encoded as Type 1 charstrings for a Type 1 font being written: the
// decoder reports widths, stems, hint masks, segments, flexes and accent compositions, and the
// converter writes Type 1 operators for them. Coordinates keep a fixed sub-unit precision, and
// every distance is measured from where the numbers already written add up to, so that rounding
// never accumulates along a path. Hint masks become hint replacement subroutines of the font;
// flexes that qualify use the Type 1 flex subroutines.
#pragma once

#include "extensions/TPX/psfonts/charstring_decoder.h"

#include <cstdint>
#include <vector>

namespace TPX {

class TType1Font;

// The precision divisor of a download: 0.2 font units.
constexpr int32_t kConverterDivisor = 5;
constexpr int32_t kLargestConverterDivisor = 107;
// A flex whose joint lies farther than this from the line of its ends is written as two curves.
constexpr float kLargestFlexHeight = 20.0f;

// How a number is written and which coordinate it moves.
enum class TNumberMode { AbsoluteX, AbsoluteY, RelativeX, RelativeY, Plain };

// A plain Type 1 charstring being written, with the exact point the path has reached and the
// point the written numbers add up to.
class TType1CharstringBuilder {
public:
    // A divisor outside 1 to 107 becomes 5.
    explicit TType1CharstringBuilder(int32_t divisor);

    void Clear();
    void WriteNumber(float value, TNumberMode mode);
    // Codes of 32 and more are escaped operators (12, code - 32).
    void WriteOperator(int32_t code);
    // Writes the shortest move from the emitted point to `point` (closepath first when asked);
    // nothing when the move rounds to nothing after drawing, unless `force`.
    void MoveTo(TCharPoint point, bool closeFirst, bool force = false);
    void AppendBytes(const std::vector<uint8_t>& more);
    // Puts the exact point back where the source's path is, so that the rounding of the sums
    // of relative distances does not drift from it.
    void SetCurrent(TCharPoint point) { current = point; }

    const std::vector<uint8_t>& Bytes() const { return bytes; }
    TCharPoint Current() const { return current; }
    TCharPoint Emitted() const { return emitted; }
    int32_t Divisor() const { return divisor; }

private:
    // The value scaled by the divisor and rounded (bounded to 32 bits; not finite gives 0).
    int32_t Scaled(float value) const;
    // Writes the scaled value as an integer, or as "s divisor div".
    void WriteScaled(int32_t scaled);

    std::vector<uint8_t> bytes;
    int32_t divisor;
    float divisorAsFloat;
    TCharPoint current;
    TCharPoint emitted;
    bool drawn = false;
};

class TType1CharstringConverter final : public TCharStringDecoder {
public:
    // Decodes glyphs of `access` into `font` (neither owned) at the precision of `divisor`.
    TType1CharstringConverter(TCharstringAccess* access, TType1Font* font,
                              int32_t divisor = kConverterDivisor);

    // Converts the glyph and adds it to the font under the glyph-name atom. A failing source
    // charstring throws its MiniPS::PSException and adds nothing.
    void ConvertGlyph(uint16_t glyph, uint32_t nameId);

    void Width(int32_t op, TCharPoint vector) override;
    void Seac(int32_t op, float asb, float adx, float ady, int32_t bchar, int32_t achar) override;
    void LineTo(int32_t op, TCharPoint from, TCharPoint to) override;
    void CurveTo(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3) override;
    void ClosePath(int32_t op) override;
    void Flex(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3, TCharPoint p4,
              TCharPoint p5, TCharPoint p6, float depth) override;
    void HStem(int32_t op, float y, float dy) override;
    void VStem(int32_t op, float x, float dx) override;
    void HintMask(int32_t op, const uint8_t* mask, int32_t stemCount) override;

    // The plain bytes of the last glyph converted.
    const std::vector<uint8_t>& GlyphBytes() const { return glyphBuilder.Bytes(); }
    // The glyphs that accented characters converted since construction are built from (base
    // and accent; 0 where the source has no glyph of the part's name), in the order written. A
    // Type 1 accented character needs both in its font.
    const std::vector<uint16_t>& PartGlyphs() const { return partGlyphs; }

private:
    struct TStem {
        float position;
        float width;
        bool horizontal;
    };
    enum TState { kNothingWritten = 0, kSubpathOpen = 1, kWritten = 2, kAccentWritten = 3 };

    void StartGlyph(bool force);
    // What every drawing operation does first: the side bearing, pending hints, the move.
    void BeginSegment(int32_t op, TCharPoint start);
    void AddStem(float position, float width, bool horizontal);
    void WriteCurve(TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3);
    // What every drawing operation does last: the exact end of the segment.
    void EndSegment(TCharPoint end);

    TType1Font* font;
    TType1CharstringBuilder glyphBuilder;
    TType1CharstringBuilder hintBuilder;
    TCharPoint width;
    TCharPoint segmentEnd;
    int32_t state = kNothingWritten;
    std::vector<TStem> stems;
    std::vector<uint8_t> lastHintSet;
    bool hintsPending = false;
    std::vector<uint16_t> partGlyphs;
};

} // namespace TPX
