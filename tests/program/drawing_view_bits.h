// What the program's tests pass over when they compare a clean drawing's cluster with the bytes
// it holds: a drawing's flag word is stored as it was at the write, with the bits of the views
// it had then, which reading clears.
#pragma once

#include "draw/drawings/draw_contents.h"
#include "storage/testing/clean_clusters_check.h"

namespace program_testing {

// A drawing's cluster that differs from its stored bytes in those bits alone, in the low byte
// of its flag word: the byte that differs is where the four bytes of the drawing's flags, as
// it flattens now, lie (in either byte order). The same bits of any other byte (a coordinate,
// an object's flags) are a change.
inline bool OnlyViewBitsOfADrawing(const clean_clusters_check::TUnmarked& unmarked) {
    if (unmarked.headClass != kCDrawContentsClassTag || !unmarked.head ||
        unmarked.onlyByteBits == 0 || (unmarked.onlyByteBits & ~kDrawingRunTimeFlags) != 0)
        return false;
    const uint32_t flags = static_cast<const CDrawContents*>(unmarked.head)->DrawingFlags();
    const auto word = [&](size_t from, bool lowFirst) {
        if (from + 4 > unmarked.now.size()) return false;
        for (size_t k = 0; k < 4; ++k) {
            const unsigned shift = 8 * static_cast<unsigned>(lowFirst ? k : 3 - k);
            if (unmarked.now[from + k] != static_cast<uint8_t>(flags >> shift)) return false;
        }
        return true;
    };
    return word(unmarked.at, true) || (unmarked.at >= 3 && word(unmarked.at - 3, false));
}

} // namespace program_testing
