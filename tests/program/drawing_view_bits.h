// What the program's tests pass over when they compare a clean drawing's cluster with the bytes
// it holds: a drawing's flag word is stored as it was at the write, with the bits of the views
// it had then, which reading clears.
#pragma once

#include "draw/drawings/draw_contents.h"
#include "storage/testing/clean_clusters_check.h"

namespace program_testing {

// A drawing's cluster that differs from its stored bytes in those bits alone.
inline bool OnlyViewBitsOfADrawing(const clean_clusters_check::TUnmarked& unmarked) {
    return unmarked.headClass == kCDrawContentsClassTag && unmarked.onlyByteBits != 0 &&
           (unmarked.onlyByteBits & ~kDrawingRunTimeFlags) == 0;
}

} // namespace program_testing
