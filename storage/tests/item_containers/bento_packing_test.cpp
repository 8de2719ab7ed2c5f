/*
 * Exercises PackItemData and UnpackItemData with generated and hand-made byte vectors. A packed
 * value is a four-byte header, high byte first, followed by the coded bytes; the header's top
 * three bits name the method and its low 29 bits give the unpacked size. Sample supplies the
 * input, while HeaderOf and Unpack take a packed value apart again. The refusal tests start from
 * one good value and spoil a single aspect of it, or supply a header that promises too much.
 */
#include "storage/item_containers/bento_packing.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "core/tests/exception_expect.h"

namespace {

// A value holds for seven bytes and then rises by one, wrapping after 255. About one byte in four
// draws noise of 0 to 2. The same seed gives the same bytes, so a failure can be repeated.
std::vector<uint8_t> Sample(size_t size, unsigned seed) {
    // Slowly changing bytes, as pictures and tables give, with some noise.
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(i / 7 + (random() % 4 == 0 ? random() % 3 : 0));
    return out;
}

// Needs at least four bytes. Five bytes packed with method 6 start with C0 00 00 05, read here as
// 0xC0000005.
uint32_t HeaderOf(const std::vector<uint8_t>& packed) {
    return uint32_t(packed[0]) << 24 | uint32_t(packed[1]) << 16 | uint32_t(packed[2]) << 8 |
           packed[3];
}

// The block belongs to the caller and comes from the C heap, so it is copied and then released
// with std::free.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed, uint8_t* method = nullptr) {
    int32_t size = -1;
    uint8_t m = 0;
    void* block = UnpackItemData(packed.data(), int64_t(packed.size()), &size, &m);
    std::vector<uint8_t> out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    std::free(block);
    if (method) *method = m;
    return out;
}

TEST(BentoPacking, EveryMethodRoundTripsAndNamesItselfInTheHeader) {
    ASSERT_NE(ItemDataCoder(), nullptr); // the picture formats install the LZW coder
    struct Case {
        uint8_t method;
        uint8_t written;
    };
    // Pairs of method asked for and method written: 0 and 9 both fall back to 6.
    const Case cases[] = {{0, 6}, {6, 6}, {1, 1}, {2, 2}, {9, 6}};
    for (const Case& c : cases) {
        // The small sizes fall on and beside the groups of three that method 2 works in: 7 is two
        // groups and one byte over.
        for (size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 1000u, 70001u}) {
            SCOPED_TRACE(testing::Message() << "method " << int(c.method) << ", " << size);
            std::vector<uint8_t> data = Sample(size, unsigned(size));
            const std::vector<uint8_t> before = data;
            const std::vector<uint8_t> packed = PackItemData(data.data(), int32_t(size), c.method);
            EXPECT_EQ(data, before); // the delta is undone
            // Method 1 with 1000 bytes gives 1000 | 1 << 29, which is 0x200003E8.
            EXPECT_EQ(HeaderOf(packed), uint32_t(size) | uint32_t(c.written) << 29);
            uint8_t method = 0;
            EXPECT_EQ(Unpack(packed, &method), before);
            EXPECT_EQ(method, c.written);
        }
    }
}

TEST(BentoPacking, TheDeltaMethodsCodeTheDifferences) {
    // Method 1: each byte less the one before; method 2: less the one three before, over whole
    // groups of three only. Their LZW must equal the plain LZW of those differences.
    const std::vector<uint8_t> data = {10, 20, 25, 7, 7, 9, 200, 1};
    // Differences wrap at 256, so 7 - 25 is stored as 238. Eight bytes hold two whole groups of
    // three, so the last two, 200 and 1, stay as they are under method 2.
    const std::vector<std::vector<uint8_t>> differences = {
        {10, 10, 5, uint8_t(7 - 25), 0, 2, uint8_t(200 - 9), uint8_t(1 - 200)},
        {10, 20, 25, uint8_t(7 - 10), uint8_t(7 - 20), uint8_t(9 - 25), 200, 1},
    };
    for (uint8_t method : {uint8_t(1), uint8_t(2)}) {
        std::vector<uint8_t> copy = data;
        std::vector<uint8_t> manual = differences[method - 1];
        std::vector<uint8_t> packed = PackItemData(copy.data(), int32_t(copy.size()), method);
        std::vector<uint8_t> plain = PackItemData(manual.data(), int32_t(manual.size()), 6);
        // The headers differ in their method bits, so the comparison starts after them.
        EXPECT_TRUE(std::equal(packed.begin() + 4, packed.end(), plain.begin() + 4, plain.end()))
            << int(method);
    }
}

TEST(BentoPacking, EmptyValuesAndHeadersReadAsEmpty) {
    // In turn: no bytes at all, a header promising 5 bytes with nothing after it, and two headers
    // of size 0 with bytes following.
    const std::vector<std::vector<uint8_t>> empty = {
        {}, {0, 0, 0, 5}, {0xC0, 0, 0, 0, 0x80}, {0x20, 0, 0, 0, 1, 2, 3}};
    for (const auto& value : empty) {
        int32_t size = -1;
        uint8_t method = 0;
        EXPECT_EQ(UnpackItemData(value.data(), int64_t(value.size()), &size, &method), nullptr);
        EXPECT_EQ(size, 0);
    }
    // A header with method 0 means LZW.
    std::vector<uint8_t> one = {'A'};
    std::vector<uint8_t> packed = PackItemData(one.data(), 1, 6);
    // Clears the three method bits and keeps the size: 0xC0 becomes 0x00.
    packed[0] &= 0x1F;
    uint8_t method = 0;
    EXPECT_EQ(Unpack(packed, &method), one);
    EXPECT_EQ(method, 6);
}

TEST(BentoPacking, DamagedValuesAreRefusedBeforeAllocating) {
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("the quick brown fox "[i % 20]);
    const std::vector<uint8_t> good = PackItemData(text.data(), int32_t(text.size()), 6);
    // Replaces the header alone, so the coded bytes stay good and the header is the one cause of
    // refusal.
    auto withHeader = [&](uint32_t header) {
        std::vector<uint8_t> v = good;
        v[0] = uint8_t(header >> 24), v[1] = uint8_t(header >> 16), v[2] = uint8_t(header >> 8),
        v[3] = uint8_t(header);
        return v;
    };
    std::vector<std::vector<uint8_t>> bad;
    for (uint32_t method : {3u, 4u, 5u, 7u})
        bad.push_back(withHeader(5000u | method << 29));
    // Sizes the coded bytes cannot give: far beyond (no allocation of 512 MB is tried) and one
    // byte more or less than they hold.
    bad.push_back({0xDF, 0xFF, 0xFF, 0xFF, 0x80, 0x10, 0x60, 0x20});
    bad.push_back(withHeader(5001u | 6u << 29));
    bad.push_back(withHeader(4999u | 6u << 29));
    // Coded bytes cut before the end code, and a code beyond the next free entry.
    bad.push_back(std::vector<uint8_t>(good.begin(), good.begin() + long(good.size()) / 2));
    std::vector<uint8_t> wild = good;
    wild[6] = 0xFF, wild[7] = 0xFF;
    bad.push_back(wild);
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        int32_t size = -1;
        uint8_t method = 0;
        EXPECT_ERROR_STATUS(UnpackItemData(bad[i].data(), int64_t(bad[i].size()), &size, &method),
                            kStatusPackedDataCorrupt);
    }
}

TEST(BentoPacking, DataOfTwoToTheTwentyNinthBytesIsNeverPacked) {
    EXPECT_TRUE(MayPack(0));
    EXPECT_TRUE(MayPack(int64_t(kPackedSizeLimit) - 1));
    EXPECT_FALSE(MayPack(kPackedSizeLimit));
    EXPECT_FALSE(MayPack(int64_t(1) << 31));
    uint8_t byte = 0;
    // Just one byte stands behind the pointer, so the size has to be refused before the data are
    // read.
    EXPECT_ERROR_STATUS(PackItemData(&byte, int32_t(kPackedSizeLimit), 6), kStatusBadParameter);
}

} // namespace
