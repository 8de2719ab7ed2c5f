// Palettes: the entry nearest to a colour (the first of equal distances), and palettes that
// cannot be made.
#include <gtest/gtest.h>

#include "host/graphics/palette.h"

using namespace HostPalette;

namespace {

TEST(PaletteTest, TheNearestEntryAndTheFirstOfEqualOnes) {
    const TPaletteEntry entries[] = {
        {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}, {128, 128, 128, 0}};
    TPalette* palette = CreatePalette(entries, 5);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(NearestPaletteIndex(palette, 0, 0, 0), 0); // not the later black
    EXPECT_EQ(NearestPaletteIndex(palette, 250, 250, 240), 1);
    EXPECT_EQ(NearestPaletteIndex(palette, 200, 40, 30), 2);
    EXPECT_EQ(NearestPaletteIndex(palette, 120, 140, 128), 4);
    DeletePalette(palette);
}

TEST(PaletteTest, NoPaletteWithoutEntriesOrWithTooMany) {
    const TPaletteEntry one = {1, 2, 3, 0};
    EXPECT_EQ(CreatePalette(nullptr, 1), nullptr);
    EXPECT_EQ(CreatePalette(&one, 0), nullptr);
    EXPECT_EQ(CreatePalette(&one, kMostPaletteEntries + 1), nullptr);
    EXPECT_EQ(NearestPaletteIndex(nullptr, 1, 2, 3), 0);
    DeletePalette(nullptr);
}

} // namespace
