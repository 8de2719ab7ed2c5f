// The slot table over tables written byte by byte: records swapped by their kind's layout, the
// data lengths that the kind mask selects, 16- and 32-bit length fields, and tables, length
// fields and lengths that do not fit the file.
#include "extensions/legacyio/vl3_slot_array.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/tests/legacyio/vl3_file_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds small files in memory, some of them damaged on purpose, and checks how the slot table
// reads them. TSlotFile lays out a table with one data block for each slot, and the VL3SlotTable
// fixture holds the bytes, the stream over them and the table under test. A test calls Open, then
// Read or a table of its own, then compares records and totals. A table that does not fit the file
// must throw, while a single bad length only drops out of the sum.
int32_t StatusOf(CException* e) {
    auto* error = dynamic_cast<CErrorException*>(e);
    const int32_t status = error ? error->ErrorCode() : -1;
    // The code is copied out first, because the exception may be gone after Release; callers must
    // not touch it again.
    e->Release();
    return status;
}

// Slots are numbered from 1, so slot 1 starts exactly at kVL3SlotTablePosition.
size_t SlotAt(int index) {
    return kVL3SlotTablePosition + size_t(index - 1) * kVL3SlotRecordSize;
}

// A file of `kinds.size()` slots; each slot but kind 5 has a data block behind the directory
// whose length field is `lengths[i]` (16-bit unless `wide[i]`).
struct TSlotFile {
    TVL3FileWriter writer;
    // dataAt[i] is the file position of the length field of slot i + 1, not of the data behind it.
    std::vector<size_t> dataAt;

    TSlotFile(const std::vector<uint8_t>& kinds, const std::vector<int32_t>& lengths,
              const std::vector<bool>& wide, uint32_t flags = kVL3SlotHasData) {
        writer.SetSlots(int16_t(kinds.size()));
        for (size_t i = 0; i < kinds.size(); ++i) {
            const size_t slot = SlotAt(int(i) + 1);
            writer.Put8(slot, kinds[i]);
            const uint32_t f = flags | (wide[i] ? kVL3SlotLongLength : 0u);
            writer.Put32(slot + kVL3SlotFlagsOffset, int32_t(f));
            // Each block goes at the current end of the file, so SetSlots has to come first to lay
            // out the table. Position and length are written for every kind alike, kind 5
            // included.
            const size_t at = writer.Bytes().size();
            dataAt.push_back(at);
            writer.Put32(slot + kVL3SlotDataPositionOffset, int32_t(at));
            if (wide[i])
                writer.Put32(at, lengths[i]);
            else
                writer.Put16(at, lengths[i]);
            // A negative length counts as 0 here. A 16-bit length of 10 ends at `at` + 12, and
            // writing the byte at `at` + 11 grows the file until the whole block fits.
            const size_t end = at + (wide[i] ? 4 : 2) + size_t(lengths[i] > 0 ? lengths[i] : 0);
            if (writer.Bytes().size() < end) writer.Put8(end - 1, 0);
        }
    }
};

class VL3SlotTable : public ::testing::Test {
protected:
    void Open(const std::vector<uint8_t>& bytes) {
        // The old stream points into `file`, so it has to go before the bytes are replaced.
        Close();
        file = bytes;
        stream = std::make_unique<TPtrStream>(file.data(), int32_t(file.size()));
        stream->SetSex(true);
    }
    void Close() {
        if (slots) slots->Release();
        slots = nullptr;
        stream.reset();
    }
    void TearDown() override { Close(); }

    // Needs an Open before each call: `slots` is overwritten without a Release, and only Close
    // gives the earlier table back.
    int32_t Read(int32_t count, uint16_t mask, int32_t position = kVL3SlotTablePosition) {
        // Starts at -1, which no test expects as a sum, so a total that was never written shows.
        int32_t total = -1;
        slots = new CSlotArray(position, count, stream.get(), mask, &total);
        return total;
    }

    std::vector<uint8_t> file;
    std::unique_ptr<TPtrStream> stream;
    CSlotArray* slots = nullptr;
};

TEST_F(VL3SlotTable, KindMaskSelectsKindsTwoThreeSixFourAndNeverZeroOneFive) {
    // Kind k has a data block of 10 * (k + 1) bytes.
    const std::vector<uint8_t> kinds = {0, 1, 2, 3, 4, 5, 6};
    TSlotFile f(kinds, {10, 20, 30, 40, 50, 60, 70}, std::vector<bool>(7, false));
    struct TCase {
        uint16_t mask;
        int32_t total;
    } const cases[] = {
        {0, 0},
        {kVL3MaskKind2, 30},
        {kVL3MaskKind3, 40},
        {kVL3MaskKind6, 70},
        {kVL3MaskKind4, 50},
        {kVL3MaskAllKinds, 30 + 40 + 50 + 70},
        {0xFFFF, 30 + 40 + 50 + 70},
    };
    for (const TCase& c : cases) {
        Open(f.writer.Bytes());
        // Any position but the start would do: reading the table must put the stream back where it
        // was.
        stream->SetPos(17);
        EXPECT_EQ(Read(7, c.mask), c.total) << "mask " << c.mask;
        EXPECT_EQ(stream->GetPos(), 17);
        // The mask chooses what is summed, not what is read; the table keeps all seven records.
        // With 0xFFFF the sum is still 190, so the further bits add none of the 10, 20 and 60
        // bytes of kinds 0, 1 and 5.
        EXPECT_EQ(slots->Count(), 7);
    }
}

TEST_F(VL3SlotTable, KindFiveNeverCountsWhateverItsFlags) {
    TSlotFile f({5}, {1000}, {true}, kVL3SlotHasData | kVL3SlotLongLength);
    Open(f.writer.Bytes());
    EXPECT_EQ(Read(1, kVL3MaskAllKinds), 0);
    TVL3SlotRecord record;
    ASSERT_TRUE(slots->RecordAt(1, &record));
    // The file does store a position in this slot, so the 0 comes from how kind 5 is read.
    EXPECT_EQ(record.DataPosition(), 0);
}

TEST_F(VL3SlotTable, SixteenAndThirtyTwoBitLengthFieldsAndTheOwnDataFlag) {
    // A 16-bit field of 0x0123 followed by bytes that a 32-bit read would take in.
    TSlotFile f({2, 2, 3}, {0x0123, 0x00012345, 7}, {false, true, false});
    Open(f.writer.Bytes());
    // 291 + 74565 + 7 = 74863. Taken as 16 bits, the second field would give just its upper half,
    // 1.
    EXPECT_EQ(Read(3, kVL3MaskAllKinds), 0x0123 + 0x00012345 + 7);

    // Without the own-data flag nothing counts.
    TSlotFile bare({2, 3}, {5, 6}, {false, false}, 0);
    // Positions and length fields are still written in this file; the flag alone decides.
    Open(bare.writer.Bytes());
    EXPECT_EQ(Read(2, kVL3MaskAllKinds), 0);
}

TEST_F(VL3SlotTable, RecordsAreSwappedByTheirKindsLayout) {
    TVL3FileWriter w;
    w.SetSlots(3);
    // Kind 0: int32 at 40 and 46; kind 1: int16 at 34, bytes at 42 left alone, int16 at 46;
    // kind 5: bytes at 46 left alone, int16 at 52.
    w.Put8(SlotAt(1), 0);
    w.Put16(SlotAt(1) + 2, 0xABCD);
    w.Put32(SlotAt(1) + 8, 0x01020304);
    w.Put32(SlotAt(1) + 40, 0x11223344);
    w.Put32(SlotAt(1) + 46, 0x55667788);
    w.Put8(SlotAt(2), 1);
    w.Put16(SlotAt(2) + 34, 0x1234);
    w.Put8(SlotAt(2) + 42, 0xAA);
    w.Put8(SlotAt(2) + 43, 0xBB);
    w.Put16(SlotAt(2) + 46, 0x4321);
    w.Put8(SlotAt(3), 5);
    w.Put8(SlotAt(3) + 46, 0xCC);
    w.Put8(SlotAt(3) + 47, 0xDD);
    w.Put16(SlotAt(3) + 52, 0x7654);
    Open(w.Bytes());
    Read(3, kVL3MaskAllKinds);
    TVL3SlotRecord r;
    ASSERT_TRUE(slots->RecordAt(1, &r));
    // 0xABCD has its top bit set and is negative as an int16, hence the cast before comparing.
    EXPECT_EQ(uint16_t(r.Int16At(2)), 0xABCD);
    EXPECT_EQ(r.Int32At(8), 0x01020304);
    EXPECT_EQ(r.Int32At(40), 0x11223344);
    EXPECT_EQ(r.Int32At(46), 0x55667788);
    ASSERT_TRUE(slots->RecordAt(2, &r));
    EXPECT_EQ(r.Kind(), 1);
    EXPECT_EQ(r.Int16At(34), 0x1234);
    // The two bytes differ, so a swap of the pair would be noticed.
    EXPECT_EQ(r.bytes[42], 0xAA);
    EXPECT_EQ(r.bytes[43], 0xBB);
    EXPECT_EQ(r.Int16At(46), 0x4321);
    ASSERT_TRUE(slots->RecordAt(3, &r));
    EXPECT_EQ(r.bytes[46], 0xCC);
    EXPECT_EQ(r.bytes[47], 0xDD);
    EXPECT_EQ(r.Int16At(52), 0x7654);
    // With three slots these are the indexes just below, just above and far outside the range. The
    // record still holds slot 3 of kind 5 at first, so kind 0 shows that a refused index also
    // clears it.
    for (const int32_t outside : {0, -1, 4, 32767}) {
        EXPECT_FALSE(slots->RecordAt(outside, &r));
        EXPECT_EQ(r.Kind(), 0);
    }
}

TEST_F(VL3SlotTable, TablesThatDoNotFitTheFileAreUnreadable) {
    TVL3FileWriter w;
    w.SetSlots(2);
    struct TCase {
        const char* what;
        int32_t count;
        int32_t position;
    } const cases[] = {
        {"no slots", 0, kVL3SlotTablePosition},
        {"a negative count", -1, kVL3SlotTablePosition},
        {"no position", 2, 0},
        {"a negative position", 2, -54},
        {"32767 slots in a short file", 32767, kVL3SlotTablePosition},
        {"a table running past the end", 2, int32_t(w.Bytes().size()) - 60},
    };
    for (const TCase& c : cases) {
        Open(w.Bytes());
        int32_t total = -1;
        try {
            // The constructor throws, so no table comes to exist and there is nothing to release.
            // The last case fails because a record reaches at least to offset 54, and two of them
            // need more than the 60 bytes left.
            CSlotArray table(c.position, c.count, stream.get(), kVL3MaskAllKinds, &total);
            ADD_FAILURE() << c.what << " was read";
        } catch (CException* e) {
            EXPECT_EQ(StatusOf(e), kStatusVL3Unreadable) << c.what;
        }
        // Expects 0 rather than the initial -1: the total is set even when the table is refused.
        EXPECT_EQ(total, 0) << c.what;
    }
}

TEST_F(VL3SlotTable, LengthsOutsideTheFileCountNothing) {
    TSlotFile f({2, 3, 4}, {9, 9, 9}, {false, false, false});
    std::vector<uint8_t> bytes = f.writer.Bytes();
    // Stores the highest byte first, the order of the file, since the writer's bytes are patched
    // here directly.
    auto put32 = [&](size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    };
    // Slot 1: its length field lies past the file; slot 2: its length runs past the file;
    // slot 3: a negative length.
    put32(SlotAt(1) + kVL3SlotDataPositionOffset, int32_t(bytes.size()) - 1);
    // Changes the upper byte of a length of 9: 0x7F09 is 32521, and 0xFF09 below is -247 as an
    // int16.
    bytes[f.dataAt[1]] = 0x7F;
    bytes[f.dataAt[2]] = 0xFF;
    Open(bytes);
    EXPECT_EQ(Read(3, kVL3MaskAllKinds), 0);
}

TEST_F(VL3SlotTable, ManagersMeasureSlotDataAndReadTheDirectoryBehindTheTable) {
    TSlotFile f({0, 2, 6}, {12, 0x10000, 3}, {false, true, false});
    Open(f.writer.Bytes());
    auto* managers = new CVL3Managers(stream.get(), true);
    int32_t total = 0;
    CSlotArray* table = managers->ReadSlotTable(kVL3SlotTablePosition, 3, kVL3MaskAllKinds, &total);
    EXPECT_EQ(total, 0x10000 + 3);
    EXPECT_EQ(managers->Slots(), table);
    EXPECT_EQ(managers->SlotTablePosition(), kVL3SlotTablePosition);
    // Comes after the table is read, as the directory base checked below lies behind its three
    // records.
    managers->Init();
    ASSERT_NE(managers->ItemHandler(), nullptr);
    EXPECT_EQ(managers->ItemHandler()->DirectoryBase(),
              kVL3SlotTablePosition + 3 * kVL3SlotRecordSize);

    TVL3SlotRecord r;
    int16_t width = -1;
    struct TCase {
        int index;
        int32_t length;
        int16_t width;
    } const cases[] = {{1, 12, 2}, {2, 0x10000, 4}, {3, 3, 2}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(table->RecordAt(c.index, &r));
        // Slot 1 is of kind 0 and was left out of the total above, yet its 12 bytes are measured:
        // no mask applies here.
        EXPECT_EQ(managers->SlotDataLength(r, &width), c.length) << c.index;
        EXPECT_EQ(width, c.width);
        // The stream is left just behind the length field, on the first byte of the data.
        EXPECT_EQ(stream->GetPos(), int32_t(f.dataAt[size_t(c.index - 1)]) + c.width);
    }
    // No data block: 0 with width 0.
    r = TVL3SlotRecord();
    EXPECT_EQ(managers->SlotDataLength(r, &width), 0);
    EXPECT_EQ(width, 0);
    // A data position or length outside the file.
    for (const int32_t position : {-4, int32_t(file.size()) - 1, int32_t(f.dataAt[0])}) {
        r = TVL3SlotRecord();
        r.bytes[0] = 2;
        // Copied in the machine's own byte order, as the fields of a record in memory are already
        // swapped.
        std::memcpy(r.bytes + kVL3SlotDataPositionOffset, &position, 4);
        if (position == int32_t(f.dataAt[0])) {
            // Pretend a 32-bit field: it reads 12 << 16 | ..., far past the file.
            const uint32_t flags = kVL3SlotHasData | kVL3SlotLongLength;
            std::memcpy(r.bytes + kVL3SlotFlagsOffset, &flags, 4);
        }
        try {
            managers->SlotDataLength(r, &width);
            ADD_FAILURE() << "position " << position << " was measured";
        } catch (CException* e) {
            EXPECT_EQ(StatusOf(e), kStatusVL3Unreadable);
        }
        // Holds for the third position too, where the 4-byte field itself can be read and only the
        // length, at least 786432, is refused.
        EXPECT_EQ(width, 0);
    }
    // The one release in this test; `table` is the pointer that Slots() returns and is not
    // released separately.
    managers->Release();
}

} // namespace
