/*
 * Checks pixel luminance and the split of RGB into CMYK inks, first on known colours, then by
 * adding the inks back up over a grid of colours, and last by watching the bytes around the
 * buffers.
 */
#include "core/numeric/pixel.h"

#include <gtest/gtest.h>

namespace {

struct PixelCase {
    uint8_t r, g, b;
    uint8_t luminance;
    uint8_t c, m, y, k;
};

TEST(Pixel, LuminanceAndInks) {
    // For 100, 150, 200 black is 255 - 200 = 55, and each ink is 255 less its channel less 55:
    // 100, 50 and 0. Pure red, green and blue have luminances adding to 254, yet white gives 255,
    // so fractions must survive until the channels are summed.
    const PixelCase cases[] = {
        {255, 255, 255, 255, 0, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 255},
        {255, 0, 0, 76, 0, 255, 255, 0},    {0, 255, 0, 150, 255, 0, 255, 0},
        {0, 0, 255, 28, 255, 255, 0, 0},    {100, 150, 200, 141, 100, 50, 0, 55},
        {200, 200, 10, 179, 0, 0, 190, 55},
    };
    for (const auto& p : cases) {
        EXPECT_EQ(PixelLuminance(p.r, p.g, p.b), p.luminance);
        const uint8_t src[3] = {p.r, p.g, p.b};
        uint8_t dst[4];
        PixelRGBToCMYK(src, dst);
        EXPECT_EQ(dst[0], p.c);
        EXPECT_EQ(dst[1], p.m);
        EXPECT_EQ(dst[2], p.y);
        EXPECT_EQ(dst[3], p.k);
    }
}

TEST(Pixel, GreysKeepTheirValueAndInksGiveThePixelBack) {
    for (int v = 0; v < 256; ++v) {
        const auto u = static_cast<uint8_t>(v);
        EXPECT_EQ(PixelLuminance(u, u, u), u);
        const uint8_t src[3] = {u, u, u};
        uint8_t dst[4];
        PixelRGBToCMYK(src, dst);
        EXPECT_EQ(dst[0] + dst[1] + dst[2], 0);
        EXPECT_EQ(dst[3], 255 - v);
    }
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 51) {
                // The steps 17, 15 and 51 all divide 255, so both ends of every channel are
                // reached.
                const uint8_t src[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
                uint8_t dst[4];
                PixelRGBToCMYK(src, dst);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(dst[i] + dst[3], 255 - src[i]);
            }
}

TEST(Pixel, TouchesOnlyItsOwnBytes) {
    const uint8_t src[4] = {10, 20, 30, 0xAA};
    uint8_t dst[5] = {1, 2, 3, 4, 0x5C};
    PixelRGBToCMYK(src, dst);
    EXPECT_EQ(dst[4], 0x5C);
    // 225 is 255 - 30. Had the fourth source byte counted, black would be 85.
    EXPECT_EQ(dst[3], 225);
}

} // namespace
