// TLineComposer: breaks the text of a reflow's share into lines. This is the least composer:
// it breaks a paragraph greedily at the column width, after the last space that fits (inside a
// word when no space does), and composes every line of one run of one height, the trailing
// spaces and the line or paragraph end hanging behind the width.
#pragma once

#include "core/numeric/fixed_geometry.h"

#include <cstdint>
#include <vector>

class CTextReflow;
class CTextBlockList;
struct TComposedLine;

// The height of a composed line and the baseline in it.
constexpr Fixed kComposedLineHeight = 12 << 16;
constexpr Fixed kComposedLineAscent = 9 << 16;
// Characters read and measured at a time while a line is broken.
constexpr int32_t kComposeChunk = 256;

class TLineComposer {
public:
    explicit TLineComposer(CTextReflow* reflow);

    // Composes the line that starts at `position` (before `limit`) into the column at `top`:
    // a new line (the caller stores it) and the position behind it in `behind`.
    TComposedLine* ComposeLine(int32_t position, int32_t limit, const TRect& column, Fixed top,
                               const TComposedLine* previous, int32_t* behind);
    // The number of characters of `chars` that the first line holds at `width`.
    static int32_t BreakAt(const char16_t* chars, int32_t count, const Fixed* boundaries,
                           Fixed width, bool* ended);

private:
    CTextReflow* reflow;
    CTextBlockList* blocks;
    std::vector<char16_t> chars;
    std::vector<Fixed> boundaries;
};
