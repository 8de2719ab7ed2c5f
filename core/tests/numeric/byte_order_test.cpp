/*
 * Checks byte reversal of 16- and 32-bit values, reversal of a buffer in place and the exchange of
 * two buffers, including lengths of zero and below, which must change nothing.
 */
#include "core/numeric/byte_order.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, ReversesValues) {
    EXPECT_EQ(ChangeSex16(0x1234), 0x3412);
    EXPECT_EQ(static_cast<uint16_t>(ChangeSex16(static_cast<int16_t>(0xFF00))), 0x00FF);
    EXPECT_EQ(ChangeSex32(0x12345678), 0x78563412);
    EXPECT_EQ(static_cast<uint32_t>(ChangeSex32(static_cast<int32_t>(0x80000001))), 0x01000080u);
}

TEST(ByteOrder, ReversesBlocksInPlace) {
    struct Case {
        int32_t n;
        const char* expected;
    };
    const Case cases[] = {{0, "abcde"}, {1, "abcde"}, {-3, "abcde"}, {3, "cbade"}, {5, "edcba"}};
    for (const auto& c : cases) {
        char text[] = "abcde";
        ChangeSex(text, c.n);
        EXPECT_STREQ(text, c.expected) << c.n;
    }
}

TEST(ByteOrder, SwapsBlocks) {
    char a[] = "12345", b[] = "abcde";
    SwapBlocks(a, b, 3);
    EXPECT_STREQ(a, "abc45");
    EXPECT_STREQ(b, "123de");
    SwapBlocks(a, b, 0);
    SwapBlocks(a, b, -1);
    EXPECT_STREQ(a, "abc45");
    // Swapping a block with itself must leave it whole; an exclusive-or exchange would zero it
    // here.
    SwapBlocks(a, a, 5);
    EXPECT_STREQ(a, "abc45");
}

} // namespace
