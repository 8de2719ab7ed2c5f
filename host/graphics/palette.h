// Logical colour palettes: a palette made from a list of RGB entries, and the entry nearest to a
// colour (the smallest squared distance in RGB, the first of equal ones), as the screen's
// palette search answers it.
#pragma once

#include <cstdint>

namespace HostPalette {

struct TPaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

struct TPalette;

// The largest palette.
constexpr int32_t kMostPaletteEntries = 65536;

// A new palette of the entries (1 to kMostPaletteEntries), or null.
TPalette* CreatePalette(const TPaletteEntry* entries, int32_t count);
// The index of the entry nearest to the colour; 0 for a null palette.
int32_t NearestPaletteIndex(const TPalette* palette, uint8_t red, uint8_t green, uint8_t blue);
void DeletePalette(TPalette* palette);

} // namespace HostPalette
