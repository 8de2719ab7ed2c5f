// Cursors: standard ones by number, made ones from AND and XOR planes with their bounds.
#include <gtest/gtest.h>

#include "host/window/window_cursors.h"

namespace {

// Checks that cursor handles found by number are shared and survive destruction, and that handles
// made from bit planes are separate and can be destroyed once. The tests read a handle back
// through HostCursorShape, which gives either the standard number or the pixels made from the
// planes. This helper puts a number in a pointer's value, the form LoadCursorW takes in place of a
// name, so the result must not be dereferenced.
const char16_t* Number(uint16_t number) {
    return reinterpret_cast<const char16_t*>(uintptr_t{number});
}

TEST(WindowCursors, StandardCursorsByNumber) {
    HCURSOR arrow = LoadCursorW(nullptr, Number(kIDCArrow));
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, Number(kIDCArrow)), arrow);
    EXPECT_NE(LoadCursorW(nullptr, Number(kIDCIBeam)), arrow);
    THostCursorShape shape;
    ASSERT_TRUE(HostCursorShape(arrow, &shape));
    EXPECT_EQ(shape.standard, kIDCArrow);
    EXPECT_EQ(LoadCursorW(nullptr, Number(1)), nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, u"arrow"), nullptr);
    // The call reports success yet leaves the handle valid, as the next line shows.
    EXPECT_TRUE(DestroyCursor(arrow)); // a standard cursor stays
    EXPECT_TRUE(HostCursorShape(arrow, nullptr));
}

TEST(WindowCursors, PlanesBecomePixels) {
    // 3 pixels a row, rows padded to 16 bits: clear, black, white, and one "inverting" pixel.
    const uint8_t andPlane[] = {0b10000000, 0, 0b00100000, 0};
    // Bits pair up as AND, XOR: 1,0 is clear, 0,0 black, 0,1 white. In the second row the third
    // pixel is 1,1, which would invert the screen and becomes opaque black here.
    const uint8_t xorPlane[] = {0b00100000, 0, 0b01100000, 0};
    HCURSOR cursor = CreateCursor(nullptr, 1, 1, 3, 2, andPlane, xorPlane);
    ASSERT_NE(cursor, nullptr);
    THostCursorShape shape;
    ASSERT_TRUE(HostCursorShape(cursor, &shape));
    EXPECT_EQ(shape.standard, 0);
    EXPECT_EQ(shape.argb, (std::vector<uint32_t>{0x00000000, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
                                                 0xFFFFFFFF, 0xFF000000}));
    HCURSOR other = CreateCursor(nullptr, 0, 0, 3, 2, andPlane, xorPlane);
    THostCursorShape second;
    ASSERT_TRUE(HostCursorShape(other, &second));
    // The same planes still give a new serial, so it tells two cursors apart.
    EXPECT_NE(second.serial, shape.serial);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(HostCursorShape(cursor, nullptr));
    EXPECT_FALSE(DestroyCursor(cursor));
    EXPECT_TRUE(DestroyCursor(other));
}

TEST(WindowCursors, BadPlanesAndSizesAreRefused) {
    // A row 256 pixels wide takes 32 bytes, so 256 rows need 8192 bytes and this buffer covers the
    // largest size twice.
    const uint8_t planes[2 * 256 * 32] = {};
    // The hot spot must lie inside the cursor: for a width of 16, x may be 0 to 15, so 16 is
    // refused.
    struct {
        int32_t x, y, width, height;
        bool missing;
    } const cases[] = {
        {0, 0, 0, 16, false},   {0, 0, 16, 0, false},   {0, 0, 257, 16, false},
        {16, 0, 16, 16, false}, {0, -1, 16, 16, false}, {0, 0, 16, 16, true},
    };
    for (const auto& each : cases)
        EXPECT_EQ(CreateCursor(nullptr, each.x, each.y, each.width, each.height,
                               each.missing ? nullptr : planes, planes),
                  nullptr);
    HCURSOR largest = CreateCursor(nullptr, 0, 0, 256, 256, planes, planes);
    EXPECT_NE(largest, nullptr);
    DestroyCursor(largest);
}

} // namespace
