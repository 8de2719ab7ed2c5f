/*
 * Checks how TBuffer and TTextBuffer hold, grow, copy, join and compare their bytes. A text buffer
 * starts on its own store of 32 bytes and moves to a heap block when it needs more; a negative
 * Capacity() marks such a block, so -33 is an owned block of 33 bytes. Fill writes 1, 2, 3 and so
 * on, which lets a test tell kept content from fresh memory. Two tests lower the global allocation
 * limit and must raise it again before they end.
 */
#include "core/kernel/buffer.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/strings/str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tests/exception_expect.h"

namespace {

void Fill(TBuffer* b, int32_t size) {
    b->SetSize(size);
    for (int32_t i = 0; i < size; ++i)
        b->Data()[i] = static_cast<uint8_t>(i + 1);
}

TEST(Buffers, TextBufferGrowsExactlyPastItsOwnStore) {
    TTextBuffer t;
    EXPECT_TRUE(t.UsesOwnStore());
    EXPECT_EQ(t.Capacity(), 32);
    EXPECT_EQ(t.Encoding(), 0);
    Fill(&t, 32);
    EXPECT_TRUE(t.UsesOwnStore());
    Fill(&t, 33);
    EXPECT_FALSE(t.UsesOwnStore());
    EXPECT_EQ(t.Capacity(), -33);
    for (int32_t i = 0; i < 33; ++i)
        EXPECT_EQ(t.Data()[i], i + 1);
}

TEST(Buffers, GrowthFromLentMemoryKeepsTheContent) {
    TTextBuffer t;
    t.SetText("abc", 3, kEncodingWinLatin1);
    t.SetSize(40);
    EXPECT_EQ(t.Capacity(), -40);
    EXPECT_EQ(std::memcmp(t.Data(), "abc", 3), 0);
}

TEST(Buffers, SetSizeZeroKeepsTheBlockAndRegrowthAllocatesNothing) {
    TBuffer b;
    Fill(&b, 100);
    uint8_t* block = b.Data();
    b.SetSize(0);
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(b.Capacity(), -100);
    // Growth within the capacity must not allocate, even when the heap refuses everything.
    SetAllocationLimitForTesting(0);
    b.SetSize(100);
    SetAllocationLimitForTesting(UINT64_MAX);
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(b.Data()[99], 100); // not cleared
}

TEST(Buffers, FailedGrowthThrowsAndLeavesTheBuffer) {
    TBuffer b;
    Fill(&b, 10);
    SetAllocationLimitForTesting(64);
    // 1000 bytes are over the limit of 64, so the growth throws. Size and content must survive,
    // which means the old block may be given up only once the new one exists.
    EXPECT_MEMORY_EXCEPTION(b.SetSize(1000));
    SetAllocationLimitForTesting(UINT64_MAX);
    EXPECT_EQ(b.Size(), 10);
    EXPECT_EQ(b.Data()[9], 10);
}

TEST(Buffers, CopiesUseTheirOwnStore) {
    TTextBuffer small;
    small.SetText(u"short");
    const TTextBuffer copy(small);
    EXPECT_TRUE(copy.UsesOwnStore());
    EXPECT_NE(copy.Data(), small.Data());
    EXPECT_EQ(copy.Encoding(), kEncodingUnicode);
    EXPECT_EQ(copy.Units(), u"short");

    TTextBuffer big;
    big.SetText(u"a name longer than sixteen units");
    const TTextBuffer bigCopy(big);
    EXPECT_NE(bigCopy.Data(), big.Data());
    // The text has more than 16 units, thus more than 32 bytes, so the copy needs a heap block,
    // made to fit the text exactly.
    EXPECT_EQ(bigCopy.Capacity(), -bigCopy.Size());
    EXPECT_EQ(bigCopy.Units(), big.Units());

    TBuffer owned;
    Fill(&owned, 50);
    owned.SetSize(20);
    const TBuffer ownedCopy(owned);
    // The source block has room for 50 bytes with 20 in use. A copy allocates by size and not by
    // the source's capacity, hence -20.
    EXPECT_EQ(ownedCopy.Capacity(), -20);
    EXPECT_NE(ownedCopy.Data(), owned.Data());
    // Compare answers 1 for equal bytes and 0 for different ones; it gives no order.
    EXPECT_EQ(Compare(owned, ownedCopy), 1);

    TTextBuffer assigned;
    assigned = big;
    EXPECT_EQ(assigned.Units(), big.Units());
    assigned = small;
    EXPECT_EQ(assigned.Units(), u"short");
}

TEST(Buffers, TerminateBufferGrowsByTheTerminatorOnly) {
    TTextBuffer t;
    t.SetText(u"0123456789abcdef"); // 32 bytes
    ASSERT_TRUE(t.UsesOwnStore());
    t.TerminateBuffer();
    EXPECT_FALSE(t.UsesOwnStore());
    // 32 bytes of text and a two-byte terminator make 34, while Size() goes on counting the text
    // alone.
    EXPECT_EQ(t.Capacity(), -34);
    EXPECT_EQ(t.Size(), 32);
    EXPECT_EQ(t.Data()[32], 0);
    EXPECT_EQ(t.Data()[33], 0);

    TTextBuffer latin;
    latin.SetText("abc", 3, kEncodingWinLatin1);
    // Planted so that the zero found below must have been written by TerminateBuffer. Latin text
    // needs just one byte of it.
    latin.Data()[3] = 'x';
    latin.TerminateBuffer();
    EXPECT_TRUE(latin.UsesOwnStore());
    EXPECT_EQ(latin.Data()[3], 0);
    EXPECT_EQ(latin.Size(), 3);
}

TEST(Buffers, CompareTable) {
    struct Case {
        std::string a, b;
        uint16_t equal;
    };
    const Case cases[] = {{"", "", 1}, {"abc", "abcd", 0}, {"abc", "abc", 1}, {"abc", "abd", 0}};
    for (const Case& c : cases) {
        TBuffer a, b;
        a.SetBytes(c.a.data(), static_cast<int32_t>(c.a.size()));
        b.SetBytes(c.b.data(), static_cast<int32_t>(c.b.size()));
        EXPECT_EQ(Compare(a, b), c.equal) << c.a << " / " << c.b;
    }
}

TEST(Buffers, ConcatTakesTheStringsEncodingWhenEmpty) {
    TTextBuffer t;
    const CStr wide(u"na\u00efve");
    t.Concat(wide);
    EXPECT_EQ(t.Encoding(), kEncodingUnicode);
    EXPECT_EQ(t.Units(), u"na\u00efve");
    t.Concat(CStr(".txt"));
    EXPECT_EQ(t.Units(), u"na\u00efve.txt");

    TTextBuffer latin;
    latin.SetText("x", 1, kEncodingWinLatin1);
    latin.Concat(wide);
    EXPECT_EQ(latin.Size(), 6);
    // The buffer already has text, so it keeps its one-byte encoding: x, n, a, and then the
    // accented letter as a single byte at index 3.
    EXPECT_EQ(latin.Data()[3], 0xEF);
}

TEST(Buffers, EqualWithOptions) {
    TTextBuffer a, b;
    a.SetText(u"Report.TXT");
    b.SetText("report.txt", 10, kEncodingWinLatin1);
    EXPECT_TRUE(a.Equal(b, kEqualRelaxed));
    EXPECT_FALSE(a.Equal(b, 0));
    b.SetText(u"Report.TXT");
    EXPECT_TRUE(a.Equal(b, 0));
}

} // namespace
