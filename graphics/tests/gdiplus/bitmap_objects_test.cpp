// Bitmap objects on the drawing focus: a bitmap centred on a point at one pixel per unit and
// stretched into a rectangle, read from a memory bitmap in either byte order.
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/shapes/memory_bitmap.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace bitmap_objects_test {

using namespace Sorvex;

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

// A bitmap of 4 × 2 pixels, its left half red and its right half blue, in the byte order the
// code names ("bgr" or "argb").
IBitmap* RedBlue(const char* name) {
    auto* bitmap = new XMemoryBitmap();
    CStr code(name);
    const bool argb = std::string(name) == "argb";
    TPixelFormat format{kBitmapRGB, argb ? 1 : 0, 8, argb ? 32 : 24, &code};
    const int32_t bytes = argb ? 4 : 3;
    auto* pixels = static_cast<uint8_t*>(bitmap->Allocate(4, 2, &format, 4 * bytes));
    for (int32_t y = 0; y < 2; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t* p = pixels + (y * 4 + x) * bytes;
            const bool red = x < 2;
            if (argb) {
                const uint8_t v[4] = {0xFF, uint8_t(red ? 0xFF : 0), 0, uint8_t(red ? 0 : 0xFF)};
                std::memcpy(p, v, 4);
            } else {
                const uint8_t v[3] = {uint8_t(red ? 0 : 0xFF), 0, uint8_t(red ? 0xFF : 0)};
                std::memcpy(p, v, 3);
            }
        }
    }
    return bitmap;
}

class BitmapObjectTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BitmapObjectTest, ABitmapAtAPointIsCentredOnItAtItsPixelSize) {
    TOffscreenFocus target(20, 20, kWhite);
    TempRef<IBitmap> bitmap;
    bitmap.Attach(RedBlue(GetParam()));
    const TPoint centre(10 << 16, 10 << 16);
    RShape shape(bitmap.Get(), &centre);
    target.focus->DrawShape(shape);
    EXPECT_EQ(target.Pixel(8, 9), kRed);
    EXPECT_EQ(target.Pixel(9, 10), kRed);
    EXPECT_EQ(target.Pixel(10, 9), kBlue);
    EXPECT_EQ(target.Pixel(11, 10), kBlue);
    for (const auto& [x, y] : {std::pair{7, 9}, {12, 10}, {9, 8}, {10, 11}})
        EXPECT_EQ(target.Pixel(x, y), kWhite) << x << "," << y;
}

TEST_P(BitmapObjectTest, ABitmapInARectangleIsStretchedIntoIt) {
    TOffscreenFocus target(20, 20, kWhite);
    TempRef<IBitmap> bitmap;
    bitmap.Attach(RedBlue(GetParam()));
    RShape shape(bitmap.Get(), TRect(0, 0, 20 << 16, 10 << 16));
    target.focus->DrawShape(shape);
    EXPECT_EQ(target.Pixel(2, 5), kRed);
    EXPECT_EQ(target.Pixel(17, 5), kBlue);
    EXPECT_EQ(target.Pixel(10, 15), kWhite);
    // Under a matrix of the focus the bitmap follows the world.
    TOffscreenFocus scaled(20, 20, kWhite);
    scaled.focus->ConcatMatrix(Matrix(0.5, 0, 0, 0.5, 0, 0));
    scaled.focus->DrawShape(shape);
    EXPECT_EQ(scaled.Pixel(2, 2), kRed);
    EXPECT_EQ(scaled.Pixel(8, 2), kBlue);
    EXPECT_EQ(scaled.Pixel(15, 2), kWhite);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, BitmapObjectTest, ::testing::Values("bgr", "argb"));

} // namespace bitmap_objects_test
