// Pixels converted between every pair of bitmap formats, and locked rectangles.
#include <gtest/gtest.h>

#include <vector>

#include "host/graphics/graphics_bitmap.h"

using namespace HostGraphics;

namespace {

// Nine formats make 81 ordered pairs, each format paired with itself included. A new format joins
// the conversion test by being listed here, as long as it holds the chosen colours exactly.
const TPixelFormat kFormats[] = {
    kPixelFormat1bppIndexed, kPixelFormat4bppIndexed, kPixelFormat8bppIndexed,
    kPixelFormat16bppRGB555, kPixelFormat16bppRGB565, kPixelFormat24bppRGB,
    kPixelFormat32bppRGB,    kPixelFormat32bppARGB,   kPixelFormat32bppPARGB};

// Colours every format holds exactly: opaque, with components whose 5-bit (and 6-bit) forms
// widen back to themselves, and in the palette the indexed bitmaps get.
const uint32_t kExact[] = {0xFF000000u, 0xFFFFFFFFu};
// 0x84 becomes 16 in 5 bits and widens to 16 << 3 | 16 >> 2 = 0x84 again. 0x10 and 0x08 survive
// likewise, and green 0x10 also survives its 6 bits in 565.
const uint32_t kSixteenBit[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF8410FFu, 0xFF08FF84u};

// All the colours are opaque, so formats without alpha lose nothing and premultiplying changes
// nothing. A mismatch therefore points at the conversion and not at the colour chosen.
TEST(PixelFormat, ValuesConvertExactlyBetweenAllFormats) {
    for (const TPixelFormat from : kFormats) {
        for (const TPixelFormat to : kFormats) {
            const bool sixteen =
                (from == kPixelFormat16bppRGB555 || to == kPixelFormat16bppRGB555 ||
                 from == kPixelFormat16bppRGB565 || to == kPixelFormat16bppRGB565);
            const bool indexed = IsIndexedPixelFormat(from) || IsIndexedPixelFormat(to);
            std::vector<uint32_t> values(std::begin(kExact), std::end(kExact));
            // An indexed format on either side outranks a 16-bit one and keeps the set at black
            // and white, the only two colours a 1-bit bitmap has room for. Arbitrary components
            // are used only when both sides hold 8 bits.
            if (!indexed && sixteen) values.assign(std::begin(kSixteenBit), std::end(kSixteenBit));
            if (!indexed && !sixteen) values = {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFFFEDCBAu};
            TGraphicsStatus status = TGraphicsStatus::kOk;
            auto source = TBitmap::Create(static_cast<uint32_t>(values.size()), 1, from, &status);
            ASSERT_TRUE(source);
            for (size_t x = 0; x < values.size(); ++x)
                source->SetPixel(static_cast<int32_t>(x), 0, values[x]);
            auto there = source->Converted(to, &status);
            ASSERT_TRUE(there);
            auto back = there->Converted(from, &status);
            for (size_t x = 0; x < values.size(); ++x) {
                uint32_t seen = 0, returned = 0;
                there->GetPixel(static_cast<int32_t>(x), 0, &seen);
                back->GetPixel(static_cast<int32_t>(x), 0, &returned);
                // The middle bitmap is checked as well as the returned one, since two opposite
                // mistakes could cancel out on the way back.
                EXPECT_EQ(seen, values[x]) << std::hex << from << " to " << to;
                EXPECT_EQ(returned, values[x]) << std::hex << from << " and back from " << to;
            }
        }
    }
}

TEST(PixelFormat, PremultiplicationRoundsOneWay) {
    struct Case {
        uint32_t straight;
        uint32_t premultiplied;
    };
    // Products round to nearest: 0x64 at alpha 0x80 is 100 * 128 / 255 = 50.2, stored as 0x32.
    // Going back, 50 * 255 / 128 = 99.6 gives 100 again, where cutting off the fraction would give
    // 99.
    for (const Case c : {Case{0x80FF0000u, 0x80800000u}, Case{0x80640000u, 0x80320000u},
                         Case{0x00000000u, 0x00000000u}, Case{0xFF123456u, 0xFF123456u},
                         Case{0x01FF0000u, 0x01010000u}, Case{0xC0408020u, 0xC0306018u}}) {
        EXPECT_EQ(Premultiply(c.straight), c.premultiplied) << std::hex << c.straight;
        EXPECT_EQ(Unpremultiply(c.premultiplied), c.straight) << std::hex << c.premultiplied;
        uint8_t row[4];
        // WritePixel takes the straight colour and premultiplies it while storing, and ReadPixel
        // undoes that, so callers never handle premultiplied values.
        WritePixel(kPixelFormat32bppPARGB, row, 0, c.straight, {});
        EXPECT_EQ(ReadPixel(kPixelFormat32bppPARGB, row, 0, {}), c.straight);
    }
    // Colour above alpha is read as the alpha; transparent is all zero.
    const uint8_t invalid[4] = {0xFF, 0xFF, 0xFF, 0x40};
    EXPECT_EQ(ReadPixel(kPixelFormat32bppPARGB, invalid, 0, {}), 0x40FFFFFFu);
    // Alpha 0 has to be handled apart, as undoing the multiplication divides by alpha.
    EXPECT_EQ(Unpremultiply(0x00FF00FFu), 0u);
    // No colour may exceed its alpha after premultiplying. The steps of 5 and 3 both land on 255,
    // so the extremes are covered.
    for (uint32_t a = 0; a < 256; a += 5)
        for (uint32_t c = 0; c < 256; c += 3) {
            const uint32_t p = Premultiply((a << 24) | (c << 16));
            EXPECT_LE((p >> 16) & 0xFF, a);
        }
}

TEST(PixelFormat, FiveBitComponentsWidenByRepeatingTheirTopBits) {
    for (uint32_t c = 0; c < 32; ++c) {
        // 16-bit pixels are stored low byte first, with blue in the lowest five bits. 31 widens to
        // 248 | 7 = 255, so full intensity stays full.
        const uint8_t row[2] = {static_cast<uint8_t>(c), 0}; // blue only
        EXPECT_EQ(ReadPixel(kPixelFormat16bppRGB555, row, 0, {}),
                  0xFF000000u | ((c << 3) | (c >> 2)));
    }
    const uint8_t green[2] = {0xE0, 0x07}; // 565 green all ones
    EXPECT_EQ(ReadPixel(kPixelFormat16bppRGB565, green, 0, {}), 0xFF00FF00u);
}

TEST(PixelFormat, LockedRectanglesConvertBothWays) {
    TGraphicsStatus status = TGraphicsStatus::kOk;
    auto bitmap = TBitmap::Create(5, 4, kPixelFormat24bppRGB, &status);
    bitmap->SetPixel(2, 1, 0xFF102030u);
    TBitmapData data;
    // The rectangle is x, y, width, height. Locked row 0, column 1 is therefore bitmap pixel (2,
    // 1), and locked row 1, column 2 is pixel (3, 2).
    const TRect rect{1, 1, 3, 2};
    ASSERT_EQ(bitmap->LockBits(&rect, kLockRead | kLockWrite, kPixelFormat32bppARGB, &data),
              TGraphicsStatus::kOk);
    // A bitmap takes one lock at a time. The refused call is given the same data, so the checks
    // after it also show that the first lock's fields were left alone.
    EXPECT_EQ(bitmap->LockBits(nullptr, kLockRead, kPixelFormat24bppRGB, &data),
              TGraphicsStatus::kWrongState);
    EXPECT_EQ(data.width, 3u);
    EXPECT_EQ(data.stride, 12);
    EXPECT_EQ(ReadPixel(kPixelFormat32bppARGB, data.scan0, 1, {}), 0xFF102030u);
    WritePixel(kPixelFormat32bppARGB, data.scan0 + data.stride, 2, 0xFFABCDEFu, {});
    // The locked pixels are ARGB while the bitmap is 24-bit, so the write becomes visible in the
    // bitmap when unlocking converts it back.
    ASSERT_EQ(bitmap->UnlockBits(&data), TGraphicsStatus::kOk);
    uint32_t argb = 0;
    bitmap->GetPixel(3, 2, &argb);
    EXPECT_EQ(argb, 0xFFABCDEFu);
    // It starts inside the 5 × 4 bitmap but runs past its edges; such a rectangle is refused, not
    // clipped. The refusal must leave no lock behind, hence kWrongState from the unlock.
    const TRect outside{3, 3, 3, 3};
    EXPECT_EQ(bitmap->LockBits(&outside, kLockRead, kPixelFormat24bppRGB, &data),
              TGraphicsStatus::kInvalidParameter);
    EXPECT_EQ(bitmap->UnlockBits(&data), TGraphicsStatus::kWrongState);
}

TEST(PixelFormat, BitmapsOverCallerRowsAndLimits) {
    std::vector<uint8_t> rows(4 * 2 * 2, 0);
    TGraphicsStatus status = TGraphicsStatus::kOk;
    // Bottom-up rows: the first row is the last in memory.
    auto bitmap = TBitmap::OverRows(2, 2, -8, kPixelFormat32bppARGB, rows.data() + 8, &status);
    ASSERT_TRUE(bitmap);
    bitmap->SetPixel(0, 1, 0x11223344u);
    EXPECT_EQ(rows[0], 0x44);
    // Two 32-bit pixels need 8 bytes a row, so a stride of 4 would make rows overlap.
    EXPECT_FALSE(TBitmap::OverRows(2, 2, 4, kPixelFormat32bppARGB, rows.data(), &status));
    EXPECT_EQ(status, TGraphicsStatus::kInvalidParameter);
    EXPECT_FALSE(TBitmap::Create(kLargestBitmapSide + 1, 1, kPixelFormat24bppRGB, &status));
    EXPECT_EQ(status, TGraphicsStatus::kOutOfMemory);
    EXPECT_FALSE(TBitmap::Create(4, 4, 0x12345, &status));
    EXPECT_EQ(status, TGraphicsStatus::kInvalidParameter);
}

} // namespace
