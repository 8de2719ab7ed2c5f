/*
 * Copies a caller's colour entries into a palette and finds the closest one by a linear search.
 * The caller owns what CreatePalette gives and ends it with DeletePalette.
 */
#include "host/graphics/palette.h"

#include <cstddef>
#include <new>
#include <vector>

namespace HostPalette {

struct TPalette {
    std::vector<TPaletteEntry> entries;
};

TPalette* CreatePalette(const TPaletteEntry* entries, int32_t count) {
    if (!entries || count < 1 || count > kMostPaletteEntries) return nullptr;
    auto* palette = new (std::nothrow) TPalette;
    if (!palette) return nullptr;
    try {
        palette->entries.assign(entries, entries + count);
    } catch (const std::bad_alloc&) {
        delete palette;
        return nullptr;
    }
    return palette;
}

int32_t NearestPaletteIndex(const TPalette* palette, uint8_t red, uint8_t green, uint8_t blue) {
    if (!palette) return 0;
    int32_t best = 0;
    // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first entry is taken
    // whatever its colour.
    int32_t bestDistance = 0x7FFFFFFF;
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        const TPaletteEntry& e = palette->entries[i];
        const int32_t dr = int32_t(e.red) - red;
        const int32_t dg = int32_t(e.green) - green;
        const int32_t db = int32_t(e.blue) - blue;
        const int32_t d = dr * dr + dg * dg + db * db;
        // Strictly less, so the earlier of two equal entries stays; flags play no part in the
        // distance.
        if (d < bestDistance) {
            bestDistance = d;
            best = int32_t(i);
            if (d == 0) break;
        }
    }
    return best;
}

void DeletePalette(TPalette* palette) {
    delete palette;
}

} // namespace HostPalette
