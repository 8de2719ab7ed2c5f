/*
 * Maps a Word colour index to an RGB colour through a fixed table of 16-bit components.
 */
#include "extensions/wordio95/word6_colours.h"

#include <cstdint>

namespace Word6 {

namespace {

constexpr uint16_t kFull = 0xFFFF;
constexpr uint16_t kHalf = 0x7FFF;
constexpr uint16_t kLight = 0xBFFF;

struct TRgb {
    uint16_t red, green, blue;
};

// The index is used as it stands, without subtracting one, so entry 0 repeats the black of entry 1
// and the sixteen colours fill entries 1 to 16.
constexpr TRgb kPalette[17] = {{0, 0, 0},
                               {0, 0, 0},
                               {0, 0, kFull},
                               {0, kFull, kFull},
                               {0, kFull, 0},
                               {kFull, 0, kFull},
                               {kFull, 0, 0},
                               {kFull, kFull, 0},
                               {kFull, kFull, kFull},
                               {0, 0, kHalf},
                               {0, kHalf, kHalf},
                               {0, kHalf, 0},
                               {kHalf, 0, kHalf},
                               {kHalf, 0, 0},
                               {kHalf, kHalf, 0},
                               {kHalf, kHalf, kHalf},
                               {kLight, kLight, kLight}};

} // namespace

TDirectColor Word6ColorFromIndex(int ico) {
    // Higher bits are dropped before the lookup: 0x106 becomes 6, which is red. The mask also
    // makes a negative index non-negative, so the one upper bound that follows is enough.
    const int index = ico & 0xFF;
    const TRgb c = index < 17 ? kPalette[index] : kPalette[0];
    return TDirectColor(kColorRGB, c.red, c.green, c.blue);
}

} // namespace Word6
