// What the symbol palette asks of fonts and of the Unicode service: whether a font has a glyph
// for a character, the ink extent of a glyph, the font's line metrics, a fallback font for a
// character, the characters a font's glyphs stand for, and the grid of the Unicode blocks.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IVLUnknown;
namespace Sorvex {
class IUnicodeService;
}

constexpr uint16_t kNoSymbol = 0xFFFF;
// The private-use area: a character there stands for a glyph of one font only.
constexpr uint16_t kPrivateUseFirst = 0xE000;
constexpr uint16_t kPrivateUseLast = 0xF8FF;
// Blocks with these flags are not shown (surrogates, private planes).
constexpr uint16_t kBlockHiddenFlags = 0x2 | 0x8;
// The last code point a block may start at to be shown.
constexpr int32_t kLastShownBlockStart = 0xFFEF;

inline bool IsPrivateUse(uint16_t ch) {
    return ch >= kPrivateUseFirst && ch <= kPrivateUseLast;
}

// Whether the Unicode service calls the character printable (without the service: neither a
// control character nor 0xFFFF).
bool IsPrintableSymbol(uint16_t ch);
// The Unicode name of the character (empty when it has none or there is no service).
std::u16string SymbolName(uint16_t ch);

// Whether the font maps the character to a glyph; the control characters, U+FFF0 on and the
// program's own marks never count. `glyph` (when given) receives the glyph.
bool HasGlyph(IVLUnknown* font, uint16_t ch, uint16_t* glyph);
// The glyph's ink width and offset at `size` (16.16); false (the results untouched) when the
// font cannot tell.
bool GlyphExtent(IVLUnknown* font, Fixed size, uint16_t glyph, Fixed* width, Fixed* left);
// The glyph's advance, left and right side bearings and ink bounds (x0, y0, x1, y1), per em;
// false when the font cannot tell.
bool GlyphMetricsPerEm(IVLUnknown* font, uint16_t glyph, float* advance, float* leftBearing,
                       float* rightBearing, float bounds[4]);
// The font's name as the font service gives it; empty when it has none.
std::u16string FontName(IVLUnknown* font);

struct TSymbolLineMetrics {
    Fixed lineHeight = 0;  // ascent, descent and line gap
    Fixed lowerMargin = 0; // descent and half the line gap
    Fixed descent = 0;
};
// The font's line metrics at `size` (16.16 points); zeros when it cannot measure.
TSymbolLineMetrics SymbolLineMetrics(IVLUnknown* font, Fixed size);
// A font instance that covers the character where `font` lacks it (one reference), or null.
IVLUnknown* AcquireFallbackFont(IVLUnknown* font, uint16_t ch);
// The font of user-interface text style 3 (one reference), or null.
IVLUnknown* AcquireInterfaceFont();

// Of the code points of one glyph (in their order) the one its cell shows: 0xFFFF and what is
// not printable are skipped; a later one replaces a private-use choice, and U+0020 replaces
// any; kNoSymbol when none is left.
uint16_t ChooseGlyphCharacter(const uint32_t* codePoints, int32_t count,
                              const std::function<bool(uint16_t)>& printable);
// The characters of a font's glyphs in glyph order, glyphs 0 to 2 left out: `codePoints`
// answers up to `room` code points of a glyph; a choice the font has no glyph for is dropped.
std::vector<uint16_t> GlyphCharacters(
    int32_t glyphCount, const std::function<int32_t(uint16_t, uint32_t*, int32_t)>& codePoints,
    const std::function<bool(uint16_t)>& printable, const std::function<bool(uint16_t)>& hasGlyph);
// The same for a font through its font handler; empty without a font or a mapping.
std::vector<uint16_t> FontCharacters(IVLUnknown* font);

// The grid of the Unicode blocks in `columns` columns: every shown block widened to whole rows,
// its first row (1-based) and its name.
struct TSymbolBlocks {
    std::vector<uint16_t> characters;
    std::vector<int32_t> startRows;
    std::vector<std::u16string> names;
};
TSymbolBlocks BuildSymbolBlocks(Sorvex::IUnicodeService* service, int32_t columns);
