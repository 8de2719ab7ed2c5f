// The page setup item converted from its big-endian form: which fields are swapped, the sizes an
// item must have for its format, and the property tables that say which bits become which
// page property.
#include "extensions/legacyio/vl3_page_setup.h"

#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Builds page setup items and property tables byte by byte and checks the three steps that use
// them: converting an item, reading a table, and making a page property's value from both. Put16,
// Put32 and MakeItem write the file's big-endian order for ConvertVL3PageSetup. Host16 and
// PropertyTable write the machine's own order, because the later steps work on converted data. The
// value tests fill a TVL3PageSetup directly and do not depend on the conversion.
void Put16(std::vector<uint8_t>* item, size_t at, int32_t v) {
    (*item)[at] = static_cast<uint8_t>(v >> 8);
    (*item)[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>* item, size_t at, int32_t v) {
    // The highest byte goes first, by shifts of 24, 16, 8 and 0. The cast to unsigned makes a
    // negative number shift as its bit pattern: -0x00120000 is written as FF EE 00 00.
    for (int i = 0; i < 4; ++i)
        (*item)[at + i] = static_cast<uint8_t>(uint32_t(v) >> (24 - 8 * i));
}

// The size must leave room for the format word, since Put16 writes without checking the vector's
// end.
std::vector<uint8_t> MakeItem(size_t size, int16_t format) {
    std::vector<uint8_t> item(size, 0);
    Put16(&item, kVL3PsFormat, format);
    return item;
}

TEST(VL3PageSetup, ConvertsThePageFieldsAndTheSwappedPrintRecordFields) {
    std::vector<uint8_t> item = MakeItem(kVL3PageSetupSize, 1);
    Put16(&item, kVL3PsVerticalResolution, 300);
    Put16(&item, kVL3PsHorizontalResolution, 600);
    Put16(&item, kVL3PsDevice, 0x0301);
    Put16(&item, kVL3PsPageRect, -18);
    Put16(&item, kVL3PsPageRect + 2, -18);
    Put16(&item, kVL3PsPageRect + 4, 824);
    Put16(&item, kVL3PsPageRect + 6, 577);
    Put32(&item, kVL3PsOriginVertical, 0x00120000);
    Put32(&item, kVL3PsOriginHorizontal, -0x00120000);
    Put32(&item, kVL3PsProperty144, 0x01020304);
    // Bytes 30, 31 and 56 ... 61 of the print record stay as they are.
    item[30] = 0xAB;
    item[31] = 0xCD;
    item[56] = 0x12;
    item[57] = 0x34;
    TVL3PageSetup setup;
    ASSERT_TRUE(ConvertVL3PageSetup(item.data(), static_cast<int32_t>(item.size()), &setup));
    EXPECT_EQ(setup.Format(), 1);
    EXPECT_EQ(setup.Int16At(kVL3PsVerticalResolution), 300);
    EXPECT_EQ(setup.Int16At(kVL3PsHorizontalResolution), 600);
    // The table's id comes from the device word's high byte: 0x0301 gives 3.
    EXPECT_EQ(setup.PropertyTableId(), 3);
    EXPECT_EQ(setup.PageTop(), -18);
    EXPECT_EQ(setup.PageLeft(), -18);
    EXPECT_EQ(setup.PageBottom(), 824);
    EXPECT_EQ(setup.PageRight(), 577);
    EXPECT_EQ(setup.OriginVertical(), 0x00120000);
    EXPECT_EQ(setup.OriginHorizontal(), -0x00120000);
    EXPECT_EQ(setup.Int32At(kVL3PsProperty144), 0x01020304);
    // Swapped as a 16-bit field, these two would have come out as CD AB.
    EXPECT_EQ(setup.bytes[30], 0xAB);
    EXPECT_EQ(setup.bytes[31], 0xCD);
    EXPECT_EQ(setup.bytes[56], 0x12);
    EXPECT_EQ(setup.bytes[57], 0x34);
    EXPECT_FALSE(setup.HasPercentages());
}

TEST(VL3PageSetup, ItemsTooShortForTheirFormatAreLeftAlone) {
    // The smaller size is enough for formats up to and including kVL3PageSetupExtendedFormat; the
    // next format already needs more. At either size one byte less is refused.
    const struct {
        size_t size;
        int16_t format;
        bool converted;
    } cases[] = {{0, 0, false},
                 {kVL3PageSetupSize - 1, 0, false},
                 {kVL3PageSetupSize, 0, true},
                 {kVL3PageSetupSize, kVL3PageSetupExtendedFormat, true},
                 {kVL3PageSetupSize, kVL3PageSetupExtendedFormat + 1, false},
                 {kVL3PageSetupExtendedSize - 1, kVL3PageSetupPercentFormat, false},
                 {kVL3PageSetupExtendedSize, kVL3PageSetupPercentFormat, true}};
    for (const auto& c : cases) {
        // The buffer has at least 130 bytes so that the format can be written even for the case of
        // size 0. The conversion is told c.size, not the buffer's real length.
        std::vector<uint8_t> item = MakeItem(c.size < 130 ? 130 : c.size, c.format);
        TVL3PageSetup setup;
        EXPECT_EQ(ConvertVL3PageSetup(item.data(), static_cast<int32_t>(c.size), &setup),
                  c.converted)
            << c.size << " " << c.format;
        // A refused item leaves the setup without bytes, so a caller cannot mistake it for a
        // converted one.
        EXPECT_EQ(setup.bytes.empty(), !c.converted);
    }
    TVL3PageSetup setup;
    // The size alone would do here; it is the null data that is refused.
    EXPECT_FALSE(ConvertVL3PageSetup(nullptr, kVL3PageSetupExtendedSize, &setup));
}

TEST(VL3PageSetup, TheExtendedFormatBringsItsPercentages) {
    std::vector<uint8_t> item = MakeItem(kVL3PageSetupExtendedSize, kVL3PageSetupPercentFormat);
    Put16(&item, kVL3PsPercent, 75);
    Put16(&item, kVL3PsSecondPercent, kVL3NoSecondPercent);
    // Shows that the field is swapped as one 32-bit number: on a little-endian machine, swapping
    // its halves separately would read back as 0x00020001.
    Put32(&item, 266, 0x00010002);
    TVL3PageSetup setup;
    ASSERT_TRUE(ConvertVL3PageSetup(item.data(), static_cast<int32_t>(item.size()), &setup));
    EXPECT_TRUE(setup.HasPercentages());
    EXPECT_EQ(setup.Int16At(kVL3PsPercent), 75);
    EXPECT_EQ(setup.Int16At(kVL3PsSecondPercent), kVL3NoSecondPercent);
    EXPECT_EQ(setup.Int32At(266), 0x00010002);
    // A field past the item reads as 0 instead of past the bytes.
    EXPECT_EQ(setup.Int32At(kVL3PageSetupExtendedSize - 2), 0);
}

// The announced count and the number of entries really present are separate, so that a table can
// claim more than it holds.
std::vector<uint8_t> PropertyTable(int16_t count, size_t entries) {
    std::vector<uint8_t> table(kVL3PropertyTableHeaderSize + entries * kVL3PropertyEntrySize, 0);
    std::memcpy(table.data() + 4, &count, 2);
    for (size_t i = 0; i < entries; ++i) {
        uint8_t* at = table.data() + kVL3PropertyTableHeaderSize + i * kVL3PropertyEntrySize;
        const uint32_t tag = 0x14B8000u + uint32_t(i);
        // Each entry gets its own numbers: entry 1 has the bit offset 16 and the default -2, which
        // shows that the reader steps by whole entries.
        const int16_t offset = int16_t(16 * i), bits = 16, value = int16_t(-1 - int(i));
        // Fields are copied bytewise because their places in the table need not suit their types'
        // alignment. An entry has the tag at 0, the filter at 4, the kind at 5, and then three
        // 16-bit numbers at 6, 8 and 10.
        std::memcpy(at, &tag, 4);
        at[4] = kVL3PropertyYieldsValue;
        at[5] = 2;
        std::memcpy(at + 6, &offset, 2);
        std::memcpy(at + 8, &bits, 2);
        std::memcpy(at + 10, &value, 2);
    }
    return table;
}

TEST(VL3PageSetup, PropertyTablesAreReadWithinTheirBytes) {
    std::vector<TVL3PageProperty> entries;
    std::vector<uint8_t> table = PropertyTable(2, 2);
    ASSERT_TRUE(ReadVL3PropertyTable(table.data(), int32_t(table.size()), &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].tag, 0x14B8001u);
    EXPECT_EQ(entries[1].filter, kVL3PropertyYieldsValue);
    EXPECT_EQ(entries[1].kind, 2);
    EXPECT_EQ(entries[1].bitOffset, 16);
    EXPECT_EQ(entries[1].bitCount, 16);
    EXPECT_EQ(entries[1].defaultValue, -2);

    // Refused are a count of more entries than the bytes hold, a negative count, and one above the
    // maximum even though all its entries are there.
    const struct {
        int16_t count;
        size_t entries;
    } refused[] = {{3, 2}, {-1, 2}, {kVL3MaxPropertyEntries + 1, kVL3MaxPropertyEntries + 1}};
    for (const auto& c : refused) {
        table = PropertyTable(c.count, c.entries);
        EXPECT_FALSE(ReadVL3PropertyTable(table.data(), int32_t(table.size()), &entries))
            << c.count;
        // The vector still held the two entries of the successful read before the first refusal,
        // so a refusal has to clear it.
        EXPECT_TRUE(entries.empty());
    }
    // One byte less than the header: the size passed decides, although the table behind it is
    // longer.
    EXPECT_FALSE(ReadVL3PropertyTable(table.data(), kVL3PropertyTableHeaderSize - 1, &entries));
}

// A converted page setup (host order) with a 16-bit field set.
void Host16(TVL3PageSetup* setup, int at, int16_t v) {
    // The setup's bytes must already be sized; this only overwrites two of them.
    std::memcpy(setup->bytes.data() + at, &v, 2);
}

TEST(VL3PageSetup, PropertyEntriesMakeTheirValuesByKind) {
    TVL3PageSetup setup;
    setup.bytes.assign(kVL3PageSetupSize, 0);
    // The two resolutions differ so that using the wrong one for a direction changes the result:
    // 144 units are 1 inch down but 2 inches across.
    Host16(&setup, kVL3PsVerticalResolution, 144);
    Host16(&setup, kVL3PsHorizontalResolution, 72);
    Host16(&setup, kVL3PsPaperTop, -10);
    Host16(&setup, kVL3PsPaperLeft, -20);
    setup.bytes[40] = 0x24; // bits 2 and 5 (from the top)
    Host16(&setup, 42, 75);
    Host16(&setup, 44, 100);
    Host16(&setup, 46, 50);  // a of the scaled point
    Host16(&setup, 48, -25); // b
    Host16(&setup, 50, 0);   // rectangle: top, left, bottom, right
    Host16(&setup, 52, 0);
    Host16(&setup, 54, 288);
    Host16(&setup, 56, 144);
    // Offsets are byte * 8 + bit, counted from the top bit. Kinds 1 and 2 read the same two clear
    // bits of byte 40 and give opposite answers. Kind 4 gives 75 as it stands, kind 5 as a
    // percentage: 75 * 65536 / 100 = 49152, or 0.75. Kind 3 and a field past the item make no
    // value.
    const struct {
        uint8_t kind;
        int16_t bitOffset;
        int16_t bitCount;
        uint32_t type;   // 0: no value
        int64_t payload; // for inline values
        TRect rect;      // for points (left, top) and rectangles
    } cases[] = {
        {1, 40 * 8 + 2, 1, kTypeBoolean, 1, {}},
        {1, 40 * 8 + 3, 2, kTypeBoolean, 0, {}},
        {2, 40 * 8 + 3, 2, kTypeBoolean, 1, {}},
        {1, 41 * 8, 8, kTypeBoolean, 0, {}},
        {4, 42 * 8, 16, kTypeInt16, 75, {}},
        {5, 42 * 8, 16, kTypeFixed, 75 * 0x10000 / 100, {}},
        {5, 44 * 8, 16, kTypeFixed, 0x10000, {}},
        // (b * 3 / 5, a * 3 / 5) by the factor 2^32 / 109227, a hair under three fifths: just
        // inside -15 and 30 points.
        {9, 46 * 8, 32, kTypePoint, 0, {-983037, 1966074, 0, 0}},
        // 144 across at 72 dpi, 288 down at 144 dpi: 144 by 144 points.
        {10, 50 * 8, 64, kTypePoint, 0, {144 * 0x10000, 144 * 0x10000, 0, 0}},
        // From the paper's corner (-20, -10): left 20, top 5, right 164, bottom 149.
        {11, 50 * 8, 64, kTypeRect, 0, {20 * 0x10000, 5 * 0x10000, 164 * 0x10000, 149 * 0x10000}},
        {3, 42 * 8, 16, 0, 0, {}},
        {4, kVL3PageSetupSize * 8, 16, 0, 0, {}}, // past the item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " at bit " << c.bitOffset);
        TVL3PageProperty entry;
        entry.tag = 0x1234;
        entry.filter = kVL3PropertyYieldsValue;
        entry.kind = c.kind;
        entry.bitOffset = c.bitOffset;
        entry.bitCount = c.bitCount;
        TValue value;
        const bool made = VL3PropertyValue(setup, entry, &value);
        // Asserted, so that a wrong answer ends the test before an unset value is looked into.
        ASSERT_EQ(made, c.type != 0);
        if (!made) continue;
        EXPECT_EQ(value.Type(), c.type);
        if (c.type == kTypePoint) {
            TPoint p;
            // The payload is an address for points and rectangles; the size is checked first so
            // that the copy stays within the value.
            ASSERT_GE(value.size, int16_t{sizeof p});
            std::memcpy(&p, reinterpret_cast<const void*>(value.payload), sizeof p);
            EXPECT_EQ(p, TPoint(c.rect.left, c.rect.top));
        } else if (c.type == kTypeRect) {
            TRect r;
            ASSERT_GE(value.size, int16_t{sizeof r});
            std::memcpy(&r, reinterpret_cast<const void*>(value.payload), sizeof r);
            EXPECT_EQ(r, c.rect);
        } else if (c.type == kTypeInt16) {
            EXPECT_EQ(int16_t(value.payload), c.payload);
        } else {
            // Only the payload's low 32 bits count, taken as a signed number.
            EXPECT_EQ(int32_t(uint32_t(value.payload)), c.payload);
        }
    }
}

TEST(VL3PageSetup, PercentagesBecomeFractionsRoundedAwayFromZero) {
    // The fraction is percent * 65536 / 100 in 16.16 form: 150 gives 98304, which is 0x18000.
    EXPECT_EQ(VL3PercentFraction(150), 0x18000);
    EXPECT_EQ(VL3PercentFraction(100), 0x10000);
    EXPECT_EQ(VL3PercentFraction(1), 655); // 655.36
    // Mirrors the result for 1; rounding down would have given -656.
    EXPECT_EQ(VL3PercentFraction(-1), -655);
    EXPECT_EQ(VL3PercentFraction(3), 1966); // 1966.08
    // Nothing is clamped: percentages beyond a whole, on either side, keep their size.
    EXPECT_EQ(VL3PercentFraction(-400), -4 * 0x10000);
}

} // namespace
