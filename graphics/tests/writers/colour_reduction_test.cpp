// The offscreen iterator over bitmaps, the colour cube and the colour reduction.
#include "graphics/writers/colour_reduction.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/shapes/bitmap_service.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/tests/status_of.h"
#include "graphics/tests/writers/test_pixels.h"
#include "graphics/writers/bitmap_iterator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace Sorvex {
namespace {

using writer_test::TPixels;

// The literal is too large for int32_t, so it is cast to the negative status that StatusOf
// answers.
constexpr int32_t kPaletteRefused = static_cast<int32_t>(0x8003B018);

// The cube takes the largest number of levels whose third power fits the count: 6 for 256, since
// 216 fits and 343 does not. The step is 255 / 5 = 51.
TEST(QuickCLUT, TheCubeHasTheLevelsTheColourCountAllows) {
    XQuickCLUT cube(256);
    EXPECT_EQ(cube.Levels(), 6);
    EXPECT_EQ(cube.Count(), 216);
    EXPECT_FLOAT_EQ(cube.Step(), 51.0f);
    EXPECT_EQ(cube.ColorAt(0), 0xFF000000u);
    EXPECT_EQ(cube.ColorAt(215), 0xFFFFFFFFu);
    // Each channel goes to the nearest level: 128 / 51 is about 2.5, which gives level 3. The
    // index is 3 * 36 + 3 * 6 + 3 = 129, and the entry there has channels of 3 * 51 = 0x99.
    EXPECT_EQ(cube.IndexOf(0xFF808080u), 129);
    EXPECT_EQ(cube.ColorAt(129), 0xFF999999u);
    EXPECT_EQ(cube.IndexOf(0x00808080u), 129) << "alpha is ignored";
    for (int32_t i = 0; i < cube.Count(); ++i)
        ASSERT_EQ(cube.IndexOf(cube.ColorAt(i)), i);

    // Two levels would need 8 entries, so 7 leaves a single level. That is one black entry, and
    // every colour must map to it.
    XQuickCLUT seven(7);
    EXPECT_EQ(seven.Count(), 1);
    EXPECT_EQ(seven.ColorAt(0), 0xFF000000u);
    for (uint32_t c : {0xFF000000u, 0xFFFFFFFFu, 0x80123456u})
        EXPECT_EQ(seven.IndexOf(c), 0);

    // The smallest count with two levels: the entries are the eight corners of the cube, black to
    // white.
    XQuickCLUT eight(8);
    EXPECT_EQ(eight.Levels(), 2);
    EXPECT_FLOAT_EQ(eight.Step(), 255.0f);
    EXPECT_EQ(eight.ColorAt(7), 0xFFFFFFFFu);

    // Outside the entries: a clear error, never a colour from beyond them.
    EXPECT_EQ(StatusOf([&] { cube.ColorAt(216); }), kPaletteRefused);
    EXPECT_EQ(StatusOf([&] { cube.ColorAt(-1); }), kPaletteRefused);
    XQuickCLUT none(0);
    EXPECT_EQ(none.Count(), 0);
    // The answer 0 names no entry here, so a caller has to look at Count() before using it.
    EXPECT_EQ(none.IndexOf(0xFFFFFFFFu), 0);
}

TEST(ColorReduction, FewColoursGiveTheExactPaletteInAscendingOrder) {
    std::vector<uint32_t> pixels;
    std::set<uint32_t> distinct;
    for (uint32_t i = 0; i < 200; ++i) {
        // The largest product, 199 * 0x010305, stays below 0x1000000, so it can't spill into the
        // alpha byte and all 200 colours differ.
        const uint32_t c = (i % 3 == 0 ? 0x80000000u : 0xFF000000u) | (i * 0x010305u);
        pixels.push_back(c);
        pixels.push_back(c); // every colour twice, in runs
        distinct.insert(c);
    }
    // Turned round so that the ascending order of the palette can't simply come from the order of
    // the pixels.
    std::reverse(pixels.begin(), pixels.end());
    // 200 colours, twice each, fill the 20 by 20 picture exactly.
    TPixels picture(20, 20, pixels);
    XColorReduction palette(&picture, 256);
    EXPECT_TRUE(palette.Exact());
    ASSERT_EQ(palette.Count(), 200);
    std::vector<uint32_t> entries;
    for (int32_t i = 0; i < palette.Count(); ++i)
        entries.push_back(palette.ColorAt(i));
    // The set sorts by the whole ARGB value, so colours with alpha 0x80 stand before the opaque
    // ones.
    EXPECT_EQ(entries, std::vector<uint32_t>(distinct.begin(), distinct.end()));
    for (uint32_t c : pixels)
        EXPECT_EQ(palette.ColorAt(palette.IndexOf(c)), c);
    EXPECT_EQ(picture.next, 400u) << "the reduction reads every pixel";
    // A colour of another picture is answered with an entry, never beyond them.
    const int32_t foreign = palette.IndexOf(0x12345678u);
    EXPECT_GE(foreign, 0);
    EXPECT_LT(foreign, palette.Count());
    // The count is 200, so this is the first index past the end.
    EXPECT_EQ(StatusOf([&] { palette.ColorAt(200); }), kPaletteRefused);
}

TEST(ColorReduction, EachAlphaClassKeepsAnEntry) {
    TPixels picture(4, 1, {0x00000000u, 0x00FF0000u, 0xFF00FF00u, 0xFF0000FFu});
    // Only one entry is asked for, but two come back: one for the colours with some transparency
    // and one for the opaque ones. A caller must size its table by Count(), not by the number it
    // asked for.
    XColorReduction palette(&picture, 1);
    EXPECT_FALSE(palette.Exact());
    ASSERT_EQ(palette.Count(), 2);
    EXPECT_LT(palette.ColorAt(0) >> 24, 255u) << "transparent entries come first";
    EXPECT_EQ(palette.ColorAt(1) >> 24, 255u);
    EXPECT_EQ(palette.IndexOf(0x00FF0000u), 0);
    EXPECT_EQ(palette.IndexOf(0xFF0000FFu), 1);
}

TEST(ColorReduction, BoxesSplitInTheChannelOfTheLargestRangeAtItsMean) {
    XColorReduction::TBox equal;
    equal.Add(0xFF000000u);
    equal.Add(0xFF404000u);
    // Both ranges are 0x40 and blue's is 0. The channels are numbered in ARGB order, so red is 1
    // and blue 3, and the lower number wins a tie.
    EXPECT_EQ(equal.SplitChannel(), 1) << "red and green tie: red";

    XColorReduction::TBox blue;
    blue.Add(0xFF000000u);
    blue.Add(0xFF0000FFu);
    EXPECT_EQ(blue.SplitChannel(), 3);
    XColorReduction::TBox upper, lower;
    // Blue runs from 0 to 255 with a mean of 127.5, so 255 goes to the upper box and 0 to the
    // lower. Each box then holds one colour, which is also its average.
    XColorReduction::Split(blue, &upper, &lower);
    EXPECT_EQ(upper.colours, std::vector<uint32_t>{0xFF0000FFu});
    EXPECT_EQ(lower.colours, std::vector<uint32_t>{0xFF000000u});
    EXPECT_EQ(upper.Average(), 0xFF0000FFu);
    EXPECT_EQ(lower.Average(), 0xFF000000u);
}

TEST(ColorReduction, ManyColoursAreReducedToBoxesThatHoldThem) {
    // The multiplier is odd, so the low 24 bits differ for each i. With the extra colour below
    // that makes 3001 distinct colours, far more than 256 entries can hold exactly.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 3000; ++i)
        pixels.push_back(0xFF000000u | (i * 2654435761u & 0xFFFFFF));
    // The one colour that is not opaque. It has its alpha class to itself, so it survives
    // unchanged, and its smaller alpha sorts it to the front.
    pixels.push_back(0x40102030u);
    TPixels picture(3001, 1, pixels);
    XColorReduction palette(&picture, 256);
    EXPECT_FALSE(palette.Exact());
    EXPECT_EQ(palette.Count(), 256);
    // Equal neighbours are allowed, as two boxes can have the same average.
    for (int32_t i = 1; i < palette.Count(); ++i)
        EXPECT_LE(palette.ColorAt(i - 1), palette.ColorAt(i));
    EXPECT_EQ(palette.ColorAt(0), 0x40102030u);
    for (uint32_t c : pixels) {
        const int32_t index = palette.IndexOf(c);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, palette.Count());
        // Boxes and entries share their order, so an index into the palette also finds the box
        // that the entry stands for.
        EXPECT_TRUE(palette.Boxes()[size_t(index)].Contains(c));
    }
}

// A memory bitmap of the format with the given rows.
TempRef<IBitmap> Bitmap(int32_t kind, int32_t alpha, int32_t bits, int32_t pixelBits,
                        const char* name, int32_t width, int32_t height,
                        const std::vector<uint8_t>& rows, int32_t rowBytes = 0) {
    // The plain pointer is kept for Allocate, while Attach takes over the reference that new gave.
    // The bitmap is then released even if a later step throws.
    auto* made = new XMemoryBitmap;
    TempRef<IBitmap> b;
    b.Attach(made);
    CStr code(name);
    // The format only points at the name, so the name must live at least until Allocate returns.
    TPixelFormat format{kind, alpha, bits, pixelBits, &code};
    void* memory = made->Allocate(width, height, &format, rowBytes);
    // Copies the bytes as given, so padded rows must bring their padding with them. Two rows 8
    // bytes apart with 4 bytes of pixel each take 12 bytes, as the last row needs none.
    std::memcpy(memory, rows.data(), rows.size());
    return b;
}

std::vector<uint32_t> Walk(IOffscreenIterator* it) {
    std::vector<uint32_t> out;
    it->Reset();
    // NextPixel answers whether more pixels follow, so the last pixel arrives together with false
    // and must still be kept. A loop that stopped before storing it would lose one pixel.
    for (bool more = true; more;) {
        uint32_t c = 0;
        more = it->NextPixel(&c);
        out.push_back(c);
    }
    return out;
}

TEST_F(KernelTest, BitmapIteratorsReadEveryFormatAsARGB) {
    XBitmapService service;
    // The names give the byte order in memory and the results are ARGB: the bgra bytes 3, 2, 1,
    // 0x80 read as 0x80010203. Without alpha the top byte is 0xFF whatever the spare byte holds,
    // and CMYK with no ink is white.
    struct Case {
        const char* name;
        TempRef<IBitmap> bitmap;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"8-bit gray",
         Bitmap(3, 0, 8, 8, "g", 3, 1, {0, 0x80, 0xFF}),
         {0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}},
        {"argb as it is, rows padded",
         Bitmap(4, 1, 8, 32, "argb", 1, 2, {1, 2, 3, 4, 9, 9, 9, 9, 5, 6, 7, 8}, 8),
         {0x01020304u, 0x05060708u}},
        {"24-bit rgb is opaque",
         Bitmap(4, 0, 8, 24, "rgb", 2, 1, {1, 2, 3, 4, 5, 6}),
         {0xFF010203u, 0xFF040506u}},
        {"a spare byte is not alpha",
         Bitmap(4, 0, 8, 32, "bgrs", 1, 1, {3, 2, 1, 0}),
         {0xFF010203u}},
        {"bgra", Bitmap(4, 1, 8, 32, "bgra", 1, 1, {3, 2, 1, 0x80}), {0x80010203u}},
        {"CMYK white", Bitmap(5, 0, 8, 32, "cmyk", 1, 1, {0, 0, 0, 0}), {0xFFFFFFFFu}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<IOffscreenIterator> it(static_cast<IOffscreenIterator*>(
            service.AcquireBitmapIterator(c.bitmap.Get(), IID_IOffscreenIterator)));
        ASSERT_NE(it.Get(), nullptr);
        EXPECT_EQ(Walk(it.Get()), c.pixels);
        // Past the last pixel: false, and nothing is read.
        uint32_t past = 0x12345678u;
        EXPECT_FALSE(it->NextPixel(&past));
        EXPECT_FALSE(it->NextPixel(&past));
        EXPECT_EQ(Walk(it.Get()), c.pixels) << "Reset reads again from the first pixel";
    }
    TempRef<IBitmap> oneComponent = Bitmap(2, 0, 8, 8, "", 1, 1, {7});
    // The constructor itself refuses this format, so no iterator exists that could read wrong
    // pixels.
    EXPECT_EQ(StatusOf([&] { XBitmapOffscreenIterator it(oneComponent.Get()); }), kPaletteRefused);
}

TEST_F(KernelTest, BitmapIteratorsGiveBothPalettes) {
    TempRef<IBitmap> bitmap = Bitmap(3, 0, 8, 8, "g", 4, 1, {0, 0x80, 0x80, 0xFF});
    XBitmapOffscreenIterator it(bitmap.Get());
    // With true the palette comes from the picture: four pixels with three different grays give
    // three entries. With false it is the fixed cube of 216, whatever the pixels are.
    TempRef<IOffscreenCLUT> exact(it.AcquirePalette(256, true));
    EXPECT_EQ(exact->Count(), 3);
    EXPECT_EQ(exact->ColorAt(1), 0xFF808080u);
    TempRef<IOffscreenCLUT> cube(it.AcquirePalette(256, false));
    EXPECT_EQ(cube->Count(), 216);
}

} // namespace
} // namespace Sorvex
