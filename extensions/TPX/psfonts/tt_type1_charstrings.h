// TrueType outlines as Type 1 charstrings (plain, before any encryption): the quadratic
// contours of a glyph, composite glyphs flattened, turned into hsbw, moves, lines, curves and
// closepath with the side bearing and advance of 'hmtx'.
#pragma once

#include <cstdint>
#include <vector>

namespace TPX {

class ITPXTTGlyphOutline;
class ITPXTTMetric;

// Composite glyphs nest at most this deep in a conversion.
constexpr int32_t kLargestCharstringDepth = 20;

// The Type 1 number encoding and commands: a command of 1000 or more is 12 and (command - 1000).
void AppendCharstringNumber(std::vector<uint8_t>* out, int32_t value);
void AppendCharstringCommand(std::vector<uint8_t>* out, int32_t command);

// The charstring of the glyph. Malformed glyph data throws 0x8313A018; flags repeating past
// the points and composites nested too deep 0x80238018. A glyph without data gives hsbw and
// endchar.
std::vector<uint8_t> TrueTypeGlyphCharstring(ITPXTTGlyphOutline* outlines, ITPXTTMetric* metrics,
                                             uint16_t glyphCount, uint16_t glyph);

// The number of contours of the glyph as stored (0 for an empty glyph).
int32_t TrueTypeContourCount(ITPXTTGlyphOutline* outlines, uint16_t glyph);

} // namespace TPX
