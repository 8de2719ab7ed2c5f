// The decoder of packed text values: LZW with its code widths and clears, the delta modes, the
// byte order that the characters show, the mapping of the program's control characters, and the
// values that fail.
#include "host/kernel/task_memory.h"
#include "indexfilter/packed_text.h"
#include "indexfilter/tests/filter_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace filter_testing;

struct TMemoryValue {
    const std::vector<uint8_t>* bytes;
    uint32_t reads = 0;
    uint32_t furthest = 0; // the end of the furthest byte read
};

uint32_t ReadMemory(void* state, void* buffer, uint32_t offset, uint32_t length) {
    auto* v = static_cast<TMemoryValue*>(state);
    ++v->reads;
    if (offset >= v->bytes->size()) return 0;
    const uint32_t n = std::min<uint32_t>(length, uint32_t(v->bytes->size()) - offset);
    std::memcpy(buffer, v->bytes->data() + offset, n);
    v->furthest = std::max(v->furthest, offset + n);
    return n;
}

class PackedTextTest : public ::testing::Test {
protected:
    PackedTextTest() : table(kLzwTableEntries), input(kLzwInputBufferSize) {
        decoder.table = table.data();
        decoder.input = input.data();
    }
    // The decoded text, or "<none>" when the value gives nothing.
    std::u16string Decode(const std::vector<uint8_t>& value, bool preferHighFirst = false) {
        TMemoryValue v{&value};
        uint32_t bytes = 99;
        char16_t* text = DecodePackedText(&ReadMemory, &v, uint32_t(value.size()), preferHighFirst,
                                          &decoder, &bytes);
        last = v;
        if (!text) {
            EXPECT_EQ(bytes, 0u);
            return u"<none>";
        }
        std::u16string out(text, bytes / 2);
        EXPECT_EQ(text[bytes / 2], 0) << "the text ends with a zero character";
        TaskMemFree(text);
        return out;
    }
    // The bytes LZWExpand gives for a value's codes, or empty when it fails.
    std::vector<uint8_t> Expand(const std::vector<uint8_t>& value, uint32_t length) {
        std::vector<uint8_t> out(length, 0xEE);
        TMemoryValue v{&value};
        if (!LZWExpand(out.data(), &ReadMemory, &v, uint32_t(value.size()) - 4, length, &decoder))
            return {};
        return out;
    }

    std::vector<TLzwEntry> table;
    std::vector<uint8_t> input;
    TPackedTextDecoder decoder;
    TMemoryValue last{nullptr};
};

TEST_F(PackedTextTest, TheDeltaModesAreUndoneAndModeZeroIsNone) {
    const std::u16string text = u"Delta coded text, long enough to repeat: text text text.";
    for (uint32_t mode : {0u, 1u, 2u, 6u, 5u})
        EXPECT_EQ(Decode(PackedValue(CharBytes(text, false), mode)), text) << "mode " << mode;
    // Mode 0 is mode 6: the bytes are taken as they are, not delta-decoded.
    const std::vector<uint8_t> plain = CharBytes(u"ab", false);
    EXPECT_EQ(Decode(PackedValueOf(0, 4, LzwCode(plain))), u"ab");
}

TEST_F(PackedTextTest, ModeTwoRestoresWholeGroupsOfThreeOnly) {
    // Seven bytes: bytes 3-5 get bytes 0-2 added, byte 6 stays as it was unpacked.
    const std::vector<uint8_t> stored = {1, 2, 3, 10, 20, 30, 7};
    const std::vector<uint8_t> value = PackedValueOf(2, 7, LzwCode(stored));
    std::vector<uint8_t> out = Expand(value, 7);
    ASSERT_EQ(out, stored);
    // Through the whole decoder: the units of {1,2,3,10,20,30} as restored, low byte first
    // (no zero bytes, no marks: the preferred order); the odd byte is not used.
    const std::u16string text = Decode(value);
    EXPECT_EQ(text, (std::u16string{char16_t(0x0201), char16_t(0x0B03), char16_t(0x2116)}))
        << "bytes 1 2 3 11 22 33";
}

TEST_F(PackedTextTest, AClosingParagraphEndShowsTheByteOrderUnderEitherType) {
    const std::u16string text = u"Hello\u00e9\u4e2d\ue835after";
    for (bool highFirst : {false, true})
        for (bool prefer : {false, true})
            EXPECT_EQ(Decode(PackedValue(CharBytes(text, highFirst)), prefer),
                      u"Hello\u00e9\u4e2d\r\r")
                << "stored high first " << highFirst << ", type high first " << prefer;
}

TEST_F(PackedTextTest, WithoutMarksTheMajorityOfZeroBytesDecidesThenTheType) {
    struct {
        bool storedHighFirst;
        bool typeHighFirst;
        const char16_t* expected;
    } cases[] = {
        {true, true, u"abc"},
        {true, false, u"abc"},
        {false, false, u"abc"},
        // The majority rule never chooses low byte first: the type's order stands.
        {false, true, u"\u6100\u6200\u6300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(PackedValue(CharBytes(u"abc", c.storedHighFirst)), c.typeHighFirst),
                  c.expected)
            << c.storedHighFirst << c.typeHighFirst;
}

TEST_F(PackedTextTest, TheProgramsControlCharactersMapToPlainOnes) {
    struct {
        std::u16string stored;
        std::u16string expected;
    } cases[] = {
        {u"a\tb\r", u"a\tb\r"},
        {std::u16string(u"a\0b\r", 4), u"a b\r"},
        {u"a\vb\r", u"a\rb\r"},
        {u"a\x01\x1f\nb\r", u"ab\r"},
        {u"a\ue820\ue824\ue82fb\r", u"ab\r"},
        {u"a\ue830b\ue836c\ue837d\r", u"a\tb\tc\td\r"},
        {u"a\ue831b\ue832c\ue834d\r", u"a\nb\rc d\r"},
        {u"a\ue833\ufffd\ufffe\uffffb\r", u"a\ue833b\r"},
        {u"ende\ue835rest\r", u"ende\r\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(PackedValue(CharBytes(c.stored, false))), c.expected);
}

TEST_F(PackedTextTest, OnlyDroppedControlCharactersGiveAnEmptyText) {
    TMemoryValue v{nullptr};
    const std::vector<uint8_t> value = PackedValue(CharBytes(u"\x01\x02\x1b", false));
    v.bytes = &value;
    uint32_t bytes = 99;
    char16_t* text =
        DecodePackedText(&ReadMemory, &v, uint32_t(value.size()), false, &decoder, &bytes);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(text[0], 0);
    TaskMemFree(text);
}

TEST_F(PackedTextTest, ALongStreamWidensToTwelveBitsAndRestartsAfterAClear) {
    // Bytes that repeat little fill the table: the codes widen to 12 bits, and the coder clears
    // the full table, after which the decoder starts again at 9 bits with code 258.
    std::vector<uint8_t> bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 40000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes.push_back(uint8_t('a' + (x >> 16) % 20));
        bytes.push_back(0);
    }
    const std::vector<uint8_t> value = PackedValue(bytes);
    ASSERT_GT(value.size(), kLzwInputBufferSize * 2) << "read in several pieces";
    EXPECT_EQ(Expand(value, uint32_t(bytes.size())), bytes);
    EXPECT_LE(last.furthest, value.size());
    // The same stream without its clears fails once the table passes code 4094.
    std::vector<std::pair<uint32_t, int>> codes = {{256, 9}};
    int width = 9;
    uint32_t next = 258, limit = 511;
    for (int i = 0; i < 3900; ++i) {
        codes.emplace_back('a', width);
        if (i == 0) continue;
        if (++next == limit && width < 12) {
            ++width;
            limit = limit * 2 + 1;
        }
    }
    codes.emplace_back(257, width);
    EXPECT_TRUE(Expand(PackedValueOf(6, 3900, CodeBits(codes)), 3900).empty());
    codes.resize(3000);
    codes.emplace_back(257, width);
    EXPECT_EQ(Expand(PackedValueOf(6, 2999, CodeBits(codes)), 2999),
              std::vector<uint8_t>(2999, 'a'));
}

TEST_F(PackedTextTest, DamagedValuesGiveNothing) {
    const std::vector<uint8_t> good = PackedValue(CharBytes(u"some text", false));
    std::vector<uint8_t> noClear = PackedValueOf(6, 2, CodeBits({{'a', 9}, {'b', 9}, {257, 9}}));
    std::vector<uint8_t> noByteAfterClear =
        PackedValueOf(6, 2, CodeBits({{256, 9}, {300, 9}, {257, 9}}));
    std::vector<uint8_t> noEnd = PackedValueOf(6, 2, CodeBits({{256, 9}, {'a', 9}, {'b', 9}}));
    std::vector<uint8_t> tooLong = PackedValue(CharBytes(u"longer than said", false));
    tooLong[3] = 4; // the header says 4 bytes; the stream gives 32
    std::vector<uint8_t> cut(good.begin(), good.begin() + 9);
    std::vector<uint8_t> huge = good;
    huge[0] = 0x1F; // far more bytes than the codes can give
    const std::vector<uint8_t> cases[] = {
        {},
        {0, 0, 0, 2},
        PackedValueOf(6, 0, LzwCode({'a', 0})),
        noClear,
        noByteAfterClear,
        noEnd,
        tooLong,
        cut,
        huge,
    };
    int i = 0;
    for (const auto& value : cases) {
        EXPECT_EQ(Decode(value), u"<none>") << "case " << i;
        if (last.bytes) {
            EXPECT_LE(last.furthest, value.size()) << "case " << i;
        }
        ++i;
    }
    EXPECT_EQ(Decode(good), u"some text");
}

} // namespace
