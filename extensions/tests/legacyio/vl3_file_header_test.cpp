// The version-3 file header read from files the writer makes byte by byte: the versions and
// flags it accepts, the fields the import takes from it, and files that are refused before
// anything is made.
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The status the header reader threw, 0 when it read the header.
int32_t ReadStatus(const std::vector<uint8_t>& file, TVL3FileHeader* header) {
    TPtrStream stream(file.data(), static_cast<int32_t>(file.size()));
    try {
        ReadVL3FileHeader(&stream, header);
    } catch (CException* e) {
        // A CException without an error code is reported as -1, so it can't pass for the 0 of a
        // successful read.
        auto* error = dynamic_cast<CErrorException*>(e);
        // The code is copied out before Release, since the exception object may not outlive that
        // call.
        const int32_t status = error ? error->ErrorCode() : -1;
        e->Release();
        return status;
    }
    return 0;
}

// Both edges are tested from both sides, 299 against 300 and 499 against 500. Zero and a negative
// version must be refused with the same status.
TEST(VL3FileHeader, AcceptsOnlyVersionsThreeHundredToFourNinetyNine) {
    const struct {
        int16_t version;
        int32_t status;
    } cases[] = {{299, kStatusVL3Unreadable},
                 {300, 0},
                 {399, 0},
                 {499, 0},
                 {500, kStatusVL3Unreadable},
                 {-1, kStatusVL3Unreadable},
                 {0, kStatusVL3Unreadable}};
    for (const auto& c : cases) {
        TVL3FileWriter file;
        file.Put16(kVL3HdrVersion, c.version);
        TVL3FileHeader header;
        EXPECT_EQ(ReadStatus(file.Bytes(), &header), c.status) << c.version;
        // The version is compared only after a successful read, because a refused file promises
        // nothing about the header's fields.
        if (c.status == 0) {
            EXPECT_EQ(header.Version(), c.version);
        }
    }
}

// The flag patterns isolate bit 31: 0x7FFFFFFF sets every other bit and version 399 still counts
// as older, while 0x80000000 alone ends that. Version 400 is not older even with all flags clear.
TEST(VL3FileHeader, OlderFileFlagNeedsAnOldVersionAndBit31Clear) {
    const struct {
        int16_t version;
        uint32_t flags;
        bool older;
    } cases[] = {{300, 0, true},
                 {399, 0x7FFFFFFF, true},
                 {399, 0x80000000u, false},
                 {400, 0, false},
                 {499, 0, false}};
    for (const auto& c : cases) {
        TVL3FileWriter file;
        file.Put16(kVL3HdrVersion, c.version);
        // This replaces the whole flag word, including the new-layout flag that the writer's
        // constructor sets.
        file.Put32(kVL3HdrFlags, static_cast<int32_t>(c.flags));
        TVL3FileHeader header;
        ASSERT_EQ(ReadStatus(file.Bytes(), &header), 0);
        EXPECT_EQ(header.OlderFile(), c.older) << c.version << " " << c.flags;
        EXPECT_EQ(header.Flags(), c.flags);
    }
}

// Index 8 is the last one kept. A larger one, 9 or 255, doesn't refuse the file: the read succeeds
// and the index becomes 0.
TEST(VL3FileHeader, RulerTableIndexPastTheTableCountsAsZero) {
    const struct {
        uint8_t stored;
        uint8_t read;
    } cases[] = {{0, 0}, {5, 5}, {8, 8}, {9, 0}, {255, 0}};
    for (const auto& c : cases) {
        TVL3FileWriter file;
        file.Put8(kVL3HdrRulerTable, c.stored);
        TVL3FileHeader header;
        ASSERT_EQ(ReadStatus(file.Bytes(), &header), 0);
        // The cast makes a failure print the index as a number, where a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(header.RulerTable(), c.read) << int(c.stored);
    }
}

// Neighbouring fields get different values, so a getter that reads the wrong offset shows up.
TEST(VL3FileHeader, FieldsAreReadBigEndianAtTheirOffsets) {
    TVL3FileWriter file;
    file.Put32(kVL3HdrTextItem, 13);
    file.Put32(kVL3HdrSheetItem, 23);
    file.Put32(kVL3HdrPictureItem, 33);
    // Four different bytes expose any mistake in the byte order, which a small number could partly
    // hide.
    file.Put32(kVL3HdrChartItem, 0x01020304);
    // A negative value checks that the 16-bit field is sign-extended: the bytes FF FE must come
    // back as -2, not 65534.
    file.Put16(kVL3HdrFileLink, -2);
    file.Put32(kVL3HdrPageSetupItem, 43);
    file.Put16(kVL3HdrPageCount, 3);
    file.Put16(kVL3HdrFirstPageNumber, 7);
    file.Put16(kVL3HdrFirstPageSlot, 1);
    file.Put16(kVL3HdrWindowTop, 40);
    file.Put16(kVL3HdrWindowLeft, 20);
    file.Put16(kVL3HdrWindowBottom, 440);
    file.Put16(kVL3HdrWindowRight, 620);
    file.Put16(kVL3HdrPagesProperty, 0x7FFF);
    file.Put32(173, 0x04);
    TVL3FileHeader header;
    ASSERT_EQ(ReadStatus(file.Bytes(), &header), 0);
    EXPECT_EQ(header.TextItem(), 13);
    EXPECT_EQ(header.SheetItem(), 23);
    EXPECT_EQ(header.PictureItem(), 33);
    EXPECT_EQ(header.ChartItem(), 0x01020304);
    EXPECT_EQ(header.FileLink(), -2);
    EXPECT_EQ(header.PageSetupItem(), 43);
    // The count was not set above; it is the single slot of the writer's constructor. The
    // directory position checked at the end depends on it, being the header size plus one slot
    // record.
    EXPECT_EQ(header.SlotCount(), 1);
    EXPECT_EQ(header.PageCount(), 3);
    EXPECT_EQ(header.FirstPageNumber(), 7);
    EXPECT_EQ(header.FirstPageSlot(), 1);
    EXPECT_EQ(header.WindowTop(), 40);
    EXPECT_EQ(header.WindowLeft(), 20);
    EXPECT_EQ(header.WindowBottom(), 440);
    EXPECT_EQ(header.WindowRight(), 620);
    EXPECT_EQ(header.PagesProperty(), 0x7FFF);
    // The odd-placed 32-bit fields behind byte 142 are read where they stand.
    EXPECT_EQ(header.Int32At(173), 4);
    EXPECT_EQ(header.DirectoryPosition(), kVL3HeaderSize + kVL3SlotRecordSize);
}

TEST(VL3FileHeader, PageSizeCombinesTheFourWordsAsRead) {
    // Stored w0 ... w3 at 108 ... 115; x = w2 + 65536 * w3, y = w0 + 65536 * w1.
    TVL3FileWriter file;
    // Each word is big-endian in itself, but the low word of a pair comes first, so the pair can't
    // be read as one big-endian 32-bit number.
    file.Put16(kVL3HdrPageSize, 0x0000);
    file.Put16(kVL3HdrPageSize + 2, 842);
    // The low word has its top bit set to prove that it is added unsigned: x is 32768 + 38993920 =
    // 39026688, or 595.5 in units of 65536. Sign-extended, it would give 594.5.
    file.Put16(kVL3HdrPageSize + 4, 0x8000);
    file.Put16(kVL3HdrPageSize + 6, 595);
    TVL3FileHeader header;
    ASSERT_EQ(ReadStatus(file.Bytes(), &header), 0);
    EXPECT_EQ(header.PageSize().x, 0x8000 + 65536 * 595);
    EXPECT_EQ(header.PageSize().y, 65536 * 842);
}

TEST(VL3FileHeader, FilesThatDoNotHoldTheirSlotTableAreRefused) {
    struct TCase {
        const char* what;
        void (*make)(TVL3FileWriter*);
    };
    // SetSlots resizes the file along with the count, while the two Put16 cases change the count
    // alone and leave one record in place. The 53 bytes kept of the cut table end inside that
    // record, whose last field takes bytes 50 to 53.
    const TCase cases[] = {
        {"no slots", [](TVL3FileWriter* f) { f->SetSlots(0); }},
        {"a negative slot count", [](TVL3FileWriter* f) { f->Put16(kVL3HdrSlotCount, -1); }},
        {"32767 slots in a short file",
         [](TVL3FileWriter* f) { f->Put16(kVL3HdrSlotCount, 32767); }},
        {"the slot table cut short", [](TVL3FileWriter* f) { f->Truncate(kVL3HeaderSize + 53); }},
        {"a file shorter than the header", [](TVL3FileWriter* f) { f->Truncate(203); }},
        {"an empty file", [](TVL3FileWriter* f) { f->Truncate(0); }},
    };
    // A fresh writer for each case keeps the changes apart, so a refusal comes from that case's
    // change alone.
    for (const TCase& c : cases) {
        TVL3FileWriter file;
        c.make(&file);
        TVL3FileHeader header;
        EXPECT_EQ(ReadStatus(file.Bytes(), &header), kStatusVL3Unreadable) << c.what;
    }
}

// The accepted counterpart of the cut table above: the file ends exactly behind its third record.
TEST(VL3FileHeader, ASlotTableThatEndsAtTheFileEndIsRead) {
    TVL3FileWriter file;
    file.SetSlots(3);
    // SetSlots also wrote the directory's two-byte size field; cutting it off shows that reading
    // the header doesn't need the directory.
    file.Truncate(kVL3HeaderSize + 3 * kVL3SlotRecordSize);
    TVL3FileHeader header;
    EXPECT_EQ(ReadStatus(file.Bytes(), &header), 0);
    EXPECT_EQ(header.SlotCount(), 3);
}

} // namespace
