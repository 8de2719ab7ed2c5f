// The static-text wrapper: breaks a label's text into lines at a width in its text style,
// measures the lines and makes the shape a label draws.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class RShape;
struct TShapeData;
struct TStyleData;

namespace Sorvex {

// Wrap kinds: 0 and 1 take each paragraph as one line (1 also narrows to the width when it is
// given and larger than 0), 2 wraps at the width, 4 wraps at the width and keeps the lines'
// own width as the result.
constexpr int32_t kWrapFree = 0;
constexpr int32_t kWrapOneLine = 1;
constexpr int32_t kWrapAtWidth = 2;
constexpr int32_t kWrapAtWidthNarrow = 4;
// Metrics the wrapper takes without a style that measures: the average character width, the
// line height and the ascent, in 16.16 points.
constexpr Fixed kWrapFallbackCharWidth = 6 << 16;
constexpr Fixed kWrapFallbackLineHeight = 12 << 16;
constexpr Fixed kWrapFallbackAscent = 9 << 16;
// The most lines a wrap makes: a longer text is cut there.
constexpr int32_t kWrapMostLines = 10000;

class TStaticTextWrap {
public:
    // The style (not counted) measures; null measures with the fallback metrics.
    TStaticTextWrap(const CStr& text, TStyleData* style, bool flag, int16_t justification);
    ~TStaticTextWrap();
    TStaticTextWrap(const TStaticTextWrap&) = delete;
    TStaticTextWrap& operator=(const TStaticTextWrap&) = delete;

    // Breaks the text into lines: `inset` is taken off the width on both sides.
    void Wrap(Fixed inset, int32_t kind, Fixed width);
    // The shape of the wrapped lines within `width`: a picture of one text shape a line, each
    // on its base line and placed by the justification (0 left, 1 centred, -1 right), in the
    // wrapper's style. Answers the number of lines placed.
    int32_t CreateShape(Fixed width, int32_t kind);
    // The shape CreateShape made (empty before).
    RShape Shape() const;

    Fixed Width() const { return width; }
    Fixed Height() const { return height; }
    Fixed Baseline() const { return baseline; }
    Fixed LineHeight() const { return lineHeight; }
    int32_t LineCount() const { return static_cast<int32_t>(lines.size()); }
    const std::vector<std::u16string>& Lines() const { return lines; }
    // The width of one line of text in the wrapper's style.
    Fixed Measure(const std::u16string& line) const;

private:
    std::u16string text;
    TStyleData* style;
    int16_t justification;
    std::vector<std::u16string> lines;
    Fixed width = 0;
    Fixed height = 0;
    Fixed baseline = 0;
    Fixed lineHeight = kWrapFallbackLineHeight;
    Fixed ascent = kWrapFallbackAscent;
    TShapeData* shape = nullptr; // counted
};

} // namespace Sorvex
