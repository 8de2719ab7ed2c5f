/*
 * Tests THandle, a cursor made of a master pointer and an offset, and the integer formats read and
 * written through it. Reads and writes advance the offset, so the cases compare it with the number
 * of bytes expected. A cursor may follow a master pointer owned by the caller or be made from a
 * plain address, and the last two cases cover how each behaves when the block moves or the cursor
 * is copied.
 */
#include "core/kernel/handle.h"

#include <gtest/gtest.h>
#include <vector>

#include "core/tests/exception_expect.h"

namespace {

struct PackedCase {
    uint32_t value;
    std::vector<uint8_t> bytes;
};

TEST(Handle, PackedIntegersRoundTrip) {
    // The leading bits give the length: 0 for one byte, 10 for two, 11 for four, and a lone 0xFF
    // for 0xFFFFFFFF. So 0x3FFF is written as 0x3FFF | 0x8000 = 0xBFFF, and 0x3EFFFFFF as
    // 0xFEFFFFFF.
    const PackedCase cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x80}},
        {0x3FFF, {0xBF, 0xFF}},
        {0x4000, {0xC0, 0x00, 0x40, 0x00}},
        {0x3EFFFFFF, {0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF}},
    };
    for (const auto& c : cases) {
        uint8_t buffer[8] = {};
        THandle h(buffer);
        EXPECT_EQ(h.WritePackedUInt32(c.value), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(h.offset, static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(PackedUInt32Size(c.value), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + c.bytes.size()), c.bytes) << c.value;
        THandle r(buffer);
        EXPECT_EQ(r.ReadPackedUInt32(), c.value);
        EXPECT_EQ(r.offset, h.offset);
        void* cursor = buffer;
        EXPECT_EQ(ReadPackedUInt32(&cursor), c.value);
        EXPECT_EQ(static_cast<uint8_t*>(cursor), buffer + c.bytes.size());
    }
}

TEST(Handle, LongFormsOfSmallValuesRead) {
    // The reader accepts a form longer than the value needs, though WritePackedUInt32 picks the
    // one-byte form for a value this small.
    const uint8_t twoByteFive[] = {0x80, 0x05};
    const uint8_t fourByteFive[] = {0xC0, 0x00, 0x00, 0x05};
    void* cursor = const_cast<uint8_t*>(twoByteFive);
    EXPECT_EQ(ReadPackedUInt32(&cursor), 5u);
    cursor = const_cast<uint8_t*>(fourByteFive);
    EXPECT_EQ(ReadPackedUInt32(&cursor), 5u);
    uint8_t buffer[4];
    THandle h(buffer);
    // The pseudo-packed writer uses four bytes even for 5.
    EXPECT_EQ(h.WritePseudoPackedUInt32(5), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4),
              std::vector<uint8_t>(fourByteFive, fourByteFive + 4));
}

TEST(Handle, ValuesThePackedFormCannotCarryAreRefusedUnwritten) {
    // Such a value would start with 0xFF (which reads as 0xFFFFFFFF and one byte) or lose bits.
    for (uint32_t value : {0x3F000000u, 0x3FFFFFFFu, 0x40000005u, 0xFFFFFFFEu}) {
        // For example, 0x3F000000 with the two length bits set would begin with 0xFF, and
        // 0x40000005 would lose bit 30 and read back as 5. The buffer is filled beforehand so that
        // a stray write shows.
        uint8_t buffer[4] = {1, 2, 3, 4};
        THandle h(buffer);
        EXPECT_ERROR_STATUS(h.WritePackedUInt32(value), 0x8003B018u);
        EXPECT_EQ(h.offset, 0);
        EXPECT_EQ(buffer[0], 1);
        EXPECT_ERROR_STATUS(h.WritePseudoPackedUInt32(value), 0x8003B018u);
        EXPECT_EQ(buffer[0], 1);
        EXPECT_FALSE(IsPackable(value));
    }
}

TEST(Handle, FourByteIntegersAreMostSignificantFirst) {
    uint8_t buffer[8] = {};
    THandle h(buffer);
    h.WriteUInt32(0x12345678);
    h.WriteUInt32(0xFFFFFFFE);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[3], 0x78);
    EXPECT_EQ(h.offset, 8);
    THandle r(buffer);
    EXPECT_EQ(r.ReadUInt32(), 0x12345678u);
    EXPECT_EQ(r.ReadUInt32(), 0xFFFFFFFEu);
}

TEST(Handle, CursorArithmeticAndComparison) {
    char block[16] = "0123456789";
    void* master = block;
    // Given the address of a master pointer, the cursor looks the block up through it, so master
    // must outlive a and the cursors derived from it.
    THandle a(&master, 2);
    EXPECT_EQ(*a.Lock(), '2');
    const THandle b = a + 5;
    EXPECT_EQ(*b.Lock(), '7');
    EXPECT_EQ(b - a, 5);
    EXPECT_EQ((b - 3).offset, 4);
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == b - 5);
    // A relocatable block moves: the cursor follows its master pointer.
    char moved[16] = "abcdefghij";
    master = moved;
    // The offset is still 7, now counted from the new block, where it finds 'h'.
    EXPECT_EQ(*b.Lock(), 'h');
    EXPECT_TRUE(THandle().IsEmpty());
}

TEST(Handle, CopiesOfAPointerCursorStayValid) {
    char block[8] = "abcdefg";
    THandle copy;
    {
        THandle original(block);
        // A cursor made from a plain address has its own master slot. A copy that merely pointed
        // at the original's slot would dangle once this scope ends, so the copy needs a slot of
        // its own.
        copy = original + 2;
        EXPECT_TRUE(copy == original + 2);
        EXPECT_FALSE(copy == original);
    } // the original's master pointer slot is gone
    EXPECT_EQ(*copy.Lock(), 'c');
    const THandle again(copy);
    EXPECT_EQ(*again.Lock(), 'c');
    EXPECT_TRUE(again == copy);
}

} // namespace
