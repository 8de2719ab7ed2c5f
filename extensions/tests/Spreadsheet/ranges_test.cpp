// Coordinates and ranges of the sheet: construction, the whole-dimension mark, intersections,
// bounding boxes and validation.
#include "extensions/Spreadsheet/model/ranges.h"
#include "components/tests/styles/style_cluster_fixture.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes the three starts and then the three ends, each as column, row, plane. Ends are exclusive,
// so R(1, 1, 1, 5, 6, 7) covers columns 1 to 4, rows 1 to 5 and planes 1 to 6.
T3DRange R(int16_t cs, int16_t rs, int16_t ps, int16_t ce, int16_t re, int16_t pe) {
    return T3DRange::Of(cs, rs, ps, ce, re, pe);
}

} // namespace

// Pins the memory order, which differs from the argument order of R: column end, row end, column
// start, row start, plane start, plane end. The first four words are the 8-byte T2DRange base and
// the plane pair follows it, so moving a field would change every stored range.
TEST(SpRanges, StoredLayoutPutsTheEndsOfTheColumnsAndRowsFirst) {
    const T3DRange r = R(1, 2, 3, 4, 5, 6);
    int16_t words[6];
    std::memcpy(words, &r, sizeof words);
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[1], 5);
    EXPECT_EQ(words[2], 1);
    EXPECT_EQ(words[3], 2);
    EXPECT_EQ(words[4], 3);
    EXPECT_EQ(words[5], 6);
}

TEST(SpRanges, SettingRowsAndColumns) {
    struct Case {
        int16_t first, end;
        int16_t rowStart, rowEnd;
    };
    // An end of 0 means just the first row, giving 5..6. An end before the start is raised to the
    // start, so 5, 3 becomes the empty 5..5. A later end is taken as given.
    for (const Case& c : {Case{5, 0, 5, 6}, Case{5, 3, 5, 5}, Case{5, 9, 5, 9}}) {
        T2DRange r;
        r.SetRows(c.first, c.end);
        EXPECT_EQ(r.colStart, kSpWholeStart);
        EXPECT_EQ(r.colEnd, kSpWholeEnd);
        EXPECT_EQ(r.rowStart, c.rowStart) << c.first << "," << c.end;
        EXPECT_EQ(r.rowEnd, c.rowEnd) << c.first << "," << c.end;
    }
    T3DRange r;
    // The plane end of 1 lies before the plane start of 3 and is raised to it, as with the row
    // ends above. The rows get the whole mark because entire columns are being set.
    r.SetColumns(2, 4, 3, 1);
    EXPECT_EQ(r.colStart, 2);
    EXPECT_EQ(r.colEnd, 4);
    EXPECT_EQ(r.rowStart, kSpWholeStart);
    EXPECT_EQ(r.planeStart, 3);
    EXPECT_EQ(r.planeEnd, 3);
}

TEST(SpRanges, MeasuresAndHalves) {
    // The whole mark measures as the full sheet, 16000 cells, not as the difference of the two
    // mark values. An ordinary width is end minus start, here 7 - 3 = 4.
    EXPECT_EQ(gSelAllRangeSp.Width(kSpColumns), 16000);
    EXPECT_EQ(gSelAllRangeSp.Width(kSpPlanes), 16000);
    EXPECT_EQ(R(3, 1, 1, 7, 2, 2).Width(kSpColumns), 4);
    EXPECT_EQ(gSelAllRangeSp.Size(), T3DCoords(16000, 16000, 16000));
    struct Case {
        int16_t start, end;
        bool left;
        int16_t wantStart, wantEnd;
    };
    // Both halves split at (start + end) / 2 rounded down: 1..4 splits at 2 and 2..5 at 3. The
    // left half ends at that row and the right half starts there, so with exclusive ends they
    // share no row and leave none out.
    for (const Case& c : {Case{1, 4, true, 1, 2}, Case{1, 4, false, 2, 4}, Case{2, 5, false, 3, 5},
                          Case{2, 5, true, 2, 3}}) {
        T3DRange r = R(1, c.start, 1, 2, c.end, 2);
        c.left ? r.LeftHalf(kSpRows) : r.RightHalf(kSpRows);
        EXPECT_EQ(r.rowStart, c.wantStart) << c.start << ".." << c.end << " " << c.left;
        EXPECT_EQ(r.rowEnd, c.wantEnd) << c.start << ".." << c.end << " " << c.left;
    }
    T3DCoords last;
    // The last cell is one below the exclusive end on each axis: 5, 6, 7 gives 4, 5, 6.
    R(1, 1, 1, 5, 6, 7).LastCell(&last);
    EXPECT_EQ(last, T3DCoords(4, 5, 6));
}

TEST(SpRanges, ContainmentAndIntersection) {
    // A whole range still has limits: 16000 is the last coordinate on an axis and 16001 is already
    // outside.
    EXPECT_TRUE(gSelAllRangeSp.Contains(T3DCoords(9999, 1, 16000)));
    EXPECT_FALSE(gSelAllRangeSp.Contains(T3DCoords(1, 1, 16001)));
    // Matching is narrower than containing: the range has to be exactly that one cell. Assigning
    // coordinates to a range, as below, makes such a one-cell range.
    EXPECT_FALSE(gSelAllRangeSp.Matches(T3DCoords(1, 1, 1)));
    T3DRange cell;
    cell = T3DCoords(4, 5, 6);
    EXPECT_TRUE(cell.Matches(T3DCoords(4, 5, 6)));

    // The column end of a and the column start of b are both 5. Since ends are exclusive, column 5
    // belongs to b alone and the intersection is null.
    const T3DRange a = R(1, 1, 1, 5, 5, 2), b = R(5, 1, 1, 9, 5, 2);
    EXPECT_TRUE((a & b).IsNull()) << "touching ranges do not intersect";
    EXPECT_FALSE(a.Intersects(b));
    EXPECT_TRUE(a.Intersects(R(4, 4, 1, 6, 6, 2)));
    // The intersection takes the larger start and the smaller end on each axis: columns max(1, 4)
    // = 4 to min(5, 6) = 5, and the same for the rows.
    EXPECT_EQ(a & R(4, 4, 1, 6, 6, 2), R(4, 4, 1, 5, 5, 2));
    EXPECT_TRUE(a.EqualContains(a));
    // Contains is strict and refuses an identical range, while EqualContains accepts it. Strict
    // does not mean smaller on each axis: the range in the next check shares both plane bounds
    // with a and still counts as contained.
    EXPECT_FALSE(a.Contains(a));
    EXPECT_TRUE(a.Contains(R(2, 2, 1, 3, 3, 2)));

    T3DRange kept = R(3, 4, 1, 8, 9, 2);
    // Intersecting with the fully marked range acts as a clamp to the sheet: bounds already inside
    // stay as they are, while below -5 rises to 1 and 20000 drops to 16001.
    kept &= gSelAllRangeSp;
    EXPECT_EQ(kept, R(3, 4, 1, 8, 9, 2));
    T3DRange wide = R(-5, 4, 1, 20000, 9, 2);
    wide &= gSelAllRangeSp;
    EXPECT_EQ(wide, R(1, 4, 1, 16001, 9, 2)) << "clamped to the sheet";
    // With the whole mark on the planes only, the mark is not widened to all planes during the
    // intersection. The result is null although the columns and rows agree, so callers must expand
    // such a range first if they want an overlap.
    T3DRange planesWhole = R(1, 1, kSpWholeStart, 2, 2, kSpWholeEnd);
    T3DRange lost = R(1, 1, 1, 2, 2, 2);
    lost &= planesWhole;
    EXPECT_TRUE(lost.IsNull());
}

TEST(SpRanges, BoundingBoxKeepsTheWholeMark) {
    // The whole mark wins over the ordinary columns 2..3 and is not mixed with them by minimum and
    // maximum. The unmarked axes combine as usual: rows 3..4 and 1..9 give 1..9.
    const T3DRange box = R(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2) | R(2, 1, 1, 3, 9, 5);
    EXPECT_EQ(box.colStart, kSpWholeStart);
    EXPECT_EQ(box.colEnd, kSpWholeEnd);
    EXPECT_EQ(box.rowStart, 1);
    EXPECT_EQ(box.rowEnd, 9);
    EXPECT_EQ(box.planeEnd, 5);
    T3DRange r = R(2, 2, 2, 3, 3, 3);
    // The coordinates join as a one-cell range, so column 6 moves the exclusive end to 7. Row 1
    // lowers the row start, and plane 2 is already covered.
    r |= T3DCoords(6, 1, 2);
    EXPECT_EQ(r, R(2, 1, 2, 7, 3, 3));
}

TEST(SpRanges, Validation) {
    // Repairs happen in place: column start 0 rises to 1, column end 20000 drops to 16001, and the
    // reversed rows 5, 1 are exchanged to 1, 5.
    T3DRange r = R(0, 5, 3, 20000, 1, 4);
    EXPECT_TRUE(r.MakeProperRange());
    EXPECT_EQ(r, R(1, 1, 3, 16001, 5, 4));
    T3DRange whole = gSelAllRangeSp;
    EXPECT_TRUE(whole.MakeProperRange());
    EXPECT_EQ(whole, gMaxRangeSp);
    // Both column bounds lie past the exclusive limit of 16001, so no cell is left to repair and
    // the result is false.
    T3DRange hopeless = R(16002, 1, 1, 16003, 2, 2);
    EXPECT_FALSE(hopeless.MakeProperRange());

    // A start of 16001 equals the largest exclusive end, so the range holds no column of the
    // sheet. ValidateColRow reports this as an error status instead of a return value.
    T3DRange bad = R(16001, 1, 1, 16001, 2, 2);
    EXPECT_EQ(ErrorStatusOf([&] { bad.ValidateColRow(); }), kStatusSpRangeOutside);
    T3DRange rows;
    rows.SetRows(3, 5, 1, 2);
    // The return value tells which kind of whole range came in, and the range itself is rewritten
    // with explicit bounds: the marked columns become 1..16001. The caller has to keep the return
    // value, because the mark is gone afterwards.
    EXPECT_EQ(rows.ValidateColRow(), kSpEntireRows);
    EXPECT_EQ(rows, R(1, 3, 1, 16001, 5, 2));
    T3DRange planes = R(1, 1, kSpWholeStart, 2, 2, kSpWholeEnd);
    EXPECT_EQ(planes.ValidateColRow(), kSpEntirePlanes);

    EXPECT_TRUE(gMaxRangeSp.IsValidRange());
    // IsValidRange wants explicit bounds and rejects the whole mark, while ValidCoordinates
    // accepts it.
    EXPECT_FALSE(gSelAllRangeSp.IsValidRange());
    EXPECT_TRUE(gSelAllRangeSp.ValidCoordinates());
    EXPECT_FALSE(R(0, 1, 1, 2, 2, 2).ValidCoordinates());
    EXPECT_TRUE(rows.ValidColRowOrRange());
    T3DRange entireRows;
    entireRows.SetRows(2, 3, 1, 2);
    EXPECT_TRUE(entireRows.ValidColRowOrRange());
    // Row end 2 equals row start 2, so no row is left. The whole mark on the columns does not make
    // up for an empty row interval.
    entireRows.rowEnd = 2;
    EXPECT_FALSE(entireRows.ValidColRowOrRange());

    T3DRange swapped = R(5, 1, 1, 2, 3, 2);
    swapped.ValidateRange();
    EXPECT_EQ(swapped, R(2, 1, 1, 5, 3, 2));
}

TEST(SpRanges, ArithmeticShiftsAndInsets) {
    T3DRange r = R(2, 3, 4, 5, 6, 7);
    // Coordinates shift starts and ends alike, so the size stays the same. Adding two ranges
    // instead sums bound by bound, which doubles the size of r + r.
    EXPECT_EQ(r + T3DCoords(1, 2, 3), R(3, 5, 7, 6, 8, 10));
    EXPECT_EQ(r - T3DCoords(1, 1, 1), R(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(r + r, R(4, 6, 8, 10, 12, 14));
    // An inset moves each start up and each end down: columns 2..5 become 3..4, a single column.
    r.Inset(T3DCoords(1, 1, 1));
    EXPECT_EQ(r, R(3, 4, 5, 4, 5, 6));
    T3DRange k = R(2, 3, 4, 5, 6, 7);
    // The calls build on the same range. After 0 it reports entire columns, after 1 both columns
    // and rows as whole, and after 2 entire planes instead of both.
    k.MakeColRowPlane(0);
    EXPECT_EQ(k.IsColOrRow(), kSpEntireColumns);
    k.MakeColRowPlane(1);
    EXPECT_EQ(k.IsColOrRow(), kSpBothWhole);
    k.MakeColRowPlane(2);
    EXPECT_EQ(k.IsColOrRow(), kSpEntirePlanes);
}

TEST(SpRanges, FlaggedCoordinatesAreKeyedByTheirFlags) {
    TFlag3DCoordsList list;
    // The whole flags value is the key: 0x10001 and 0x20001 share their low word but make two
    // entries. The third call finds 0x10001 again and replaces its coordinates, so the count stays
    // 2.
    list.SetCoordsForFlags(0x10001, T3DCoords(1, 2, 3));
    list.SetCoordsForFlags(0x20001, T3DCoords(4, 5, 6));
    list.SetCoordsForFlags(0x10001, T3DCoords(7, 8, 9));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(static_cast<const T3DCoords&>(*list.Find(0x10001)), T3DCoords(7, 8, 9));
    // Adding does not look for an existing key, so the list now holds two entries with the flags
    // 0x10001.
    list.AddCoordsWithFlags(0x10001, T3DCoords(1, 1, 1));
    EXPECT_EQ(list.Count(), 3);
}

namespace {

class SpRangeRecords : public KernelTest {};

} // namespace

TEST_F(SpRangeRecords, RecordTypesDeclareTheirSizesAndBases) {
    struct Case {
        TStruct* record;
        TStruct* base;
        int16_t size;
    };
    // Each derived size is the base plus its own fields with no padding: 4 + 2 = 6, then 6 + 4 =
    // 10 for the flagged coordinates, and 8 + 4 = 12, then 12 + 4 = 16 for the ranges. The 4-byte
    // flags at offset 6 need packing to give 10 and not 12.
    const Case cases[] = {
        {&T2DCoords::sStruct, nullptr, 4},
        {&T3DCoords::sStruct, &T2DCoords::sStruct, 6},
        {&TFlag3DCoords::sStruct, &T3DCoords::sStruct, 10},
        {&T2DRange::sStruct, nullptr, 8},
        {&T3DRange::sStruct, &T2DRange::sStruct, 12},
        {&TFlagRange::sStruct, &T3DRange::sStruct, 16},
    };
    for (const Case& c : cases) {
        // An index above 0 shows that the record is registered. The check has to stop the test on
        // failure because the index is used for the size lookup below.
        ASSERT_GT(c.record->classIndex, 0) << std::hex << c.record->tag;
        EXPECT_EQ(c.record->base, c.base) << std::hex << c.record->tag;
        EXPECT_EQ(gClassList->InstanceSize(c.record->classIndex), c.size)
            << std::hex << c.record->tag;
        EXPECT_EQ(TStruct::FindClassInfo(c.record->tag), c.record);
    }
    const TStruct* selection = TStruct::FindClassInfo(kTypeExtendedSelectionRange);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(gClassList->InstanceSize(selection->classIndex), 46);
}

namespace {

// A record of the given field widths with distinct bytes, and the same record with every
// field's bytes reversed (the other byte order).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>>
RecordInBothOrders(const std::vector<int>& widths, int records) {
    std::vector<uint8_t> native, foreign;
    // The counter runs on across fields and records, so a swap over the wrong width or at the
    // wrong offset shows up. Widths {2, 4} give 1 2 3 4 5 6 natively and 2 1 6 5 4 3 in the other
    // order. The largest case here is 48 bytes, so the counter does not wrap.
    uint8_t next = 1;
    for (int r = 0; r < records; ++r) {
        for (int w : widths) {
            std::vector<uint8_t> field;
            for (int i = 0; i < w; ++i)
                field.push_back(next++);
            native.insert(native.end(), field.begin(), field.end());
            foreign.insert(foreign.end(), field.rbegin(), field.rend());
        }
    }
    return {native, foreign};
}

} // namespace

TEST_F(SpRangeRecords, ValuesOfTheRecordTypesSwapFieldByField) {
    struct Case {
        uint32_t type;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {kTypeT2DCoords, {2, 2}},
        {kTypeT3DCoords, {2, 2, 2}},
        {kTypeTFlag3DCoords, {2, 2, 2, 4}},
        {kTypeT2DRange, {2, 2, 2, 2}},
        {kTypeT3DRange, {2, 2, 2, 2, 2, 2}},
        {kTypeFlagRange, {2, 2, 2, 2, 2, 2, 4}},
        {kTreeNodeRecordType, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        const TTypeManager manager = TTypeRegistrator::LookupManager(c.type);
        // The default manager would mean that no field-wise swapping was registered for the type.
        ASSERT_NE(manager, &DefaultLargeTypeManager);
        // One record, behind two bytes of something else.
        auto [native, foreign] = RecordInBothOrders(c.widths, 1);
        std::vector<uint8_t> block = {0xAA, 0xBB};
        block.insert(block.end(), foreign.begin(), foreign.end());
        // The record starts at offset 2 and the size counts only the record, so the two leading
        // bytes must come through unchanged.
        TSwapBlock one{block.data(), 2, c.type, static_cast<int32_t>(foreign.size()), 0};
        EXPECT_EQ(manager(kOpSwapOne, &one), kManagerHandled);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 2, block.end()), native);
        EXPECT_EQ(block[0], 0xAA);
        // Three records and a stray byte: the whole records are swapped, the byte left alone.
        auto [natives, foreigns] = RecordInBothOrders(c.widths, 3);
        foreigns.push_back(0x5A);
        TSwapBlock array{foreigns.data(), 0, c.type, static_cast<int32_t>(foreigns.size()), 0};
        EXPECT_EQ(manager(kOpSwapArray, &array), kManagerHandled);
        EXPECT_EQ(std::vector<uint8_t>(foreigns.begin(), foreigns.end() - 1), natives);
        EXPECT_EQ(foreigns.back(), 0x5A);
        // A block shorter than one record is not touched.
        std::vector<uint8_t> shortBlock(native.begin(), native.end() - 1);
        const std::vector<uint8_t> before = shortBlock;
        TSwapBlock cut{shortBlock.data(), 0, c.type, static_cast<int32_t>(shortBlock.size()), 0};
        EXPECT_EQ(manager(kOpSwapOne, &cut), kManagerNotHandled);
        EXPECT_EQ(manager(kOpSwapArray, &cut), kManagerNotHandled);
        EXPECT_EQ(shortBlock, before);
        // Everything else is the plain bytes' default.
        EXPECT_EQ(TTypeRegistrator::TypeKind(c.type), [&] {
            uint32_t type = c.type;
            return DefaultLargeTypeManager(kOpKind, &type);
        }());
    }
}

TEST_F(SpRangeRecords, RangeValuesCompareByTheirTwelveBytes) {
    const T3DRange range = T3DRange::Of(2, 3, 4, 5, 6, 7);
    // Only the plane end differs, and it is stored last, so a comparison that stopped before the
    // final two bytes would call the values equal.
    const T3DRange other = T3DRange::Of(2, 3, 4, 5, 6, 8);
    TValue value(kTypeT3DRange, &range, sizeof range, false);
    TValue same(kTypeT3DRange, &range, sizeof range, false);
    TValue differs(kTypeT3DRange, &other, sizeof other, false);
    EXPECT_EQ(value.Type(), kTypeT3DRange);
    EXPECT_TRUE(value.Equal(same));
    EXPECT_FALSE(value.Equal(differs));
    TValue copy(value);
    EXPECT_TRUE(copy.Equal(value));
}

TEST(SpCoordsArray, EntriesAreAppendedAndDeletedInPlace) {
    T3DCoordsArray array(T3DCoords{1, 2, 3});
    EXPECT_EQ(array.Flags(), 0);
    ASSERT_EQ(array.Count(), 1);
    // Append returns the zero-based index of the new entry, which is the count before the call.
    EXPECT_EQ(array.Append(T3DCoords{4, 5, 6}), 1);
    EXPECT_EQ(array.Append(T3DCoords{7, 8, 9}), 2);
    // Deleting the middle entry moves the later one down, so 7, 8, 9 is found at index 1
    // afterwards. Indexes kept from before a deletion are therefore stale.
    array.DeleteAt(1);
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.At(0), (T3DCoords{1, 2, 3}));
    EXPECT_EQ(array.At(1), (T3DCoords{7, 8, 9}));
    array.DeleteAt(2);  // outside: nothing
    array.DeleteAt(-1); // outside: nothing
    EXPECT_EQ(array.Count(), 2);
    array.DeleteAt(1);
    array.DeleteAt(0);
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Append(T3DCoords{10, 11, 12}), 0) << "usable again after the last delete";
    array.Clear();
    EXPECT_EQ(array.Count(), 0);
    EXPECT_EQ(array.Append(T3DCoords{13, 14, 15}), 0) << "indexes start over after Clear";
    EXPECT_EQ(array.At(0), (T3DCoords{13, 14, 15}));
    static_assert(sizeof(T3DCoords) == 6, "entries are packed 6-byte records");
}

namespace {

class SpRangeRecordLists : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The cluster is opened after the kernel is set up and closed before it is torn down.
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        KernelTest::TearDown();
    }
};

} // namespace

// Records of the module's lists whose integers follow a 16-bit field with no gap (some inside
// an embedded record at 2): stored high byte first they read back as written.
TEST_F(SpRangeRecordLists, PackedRecordsStoredHighByteFirstReadTheSame) {
    struct TCase {
        uint32_t tag;
        int16_t size;
        std::vector<size_t> widths;
    } cases[] = {
        {0x1678840, 6, {2, 4}},              // matrix entry with a 32-bit value
        {0x167B840, 6, {2, 4}},              // reference administration entry
        {0x1679840, 14, {2, 2, 2, 2, 2, 4}}, // border matrix entry: a border pair at 2
        {0x1679040, 10, {2, 2, 2, 4}},       // cell-style matrix entry: a cell style at 2
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        std::vector<uint8_t> written;
        // The call fills `written` through the pointer. EXPECT_EQ holds its operands by reference
        // and compares them after both are evaluated, so the filled bytes are what is compared.
        EXPECT_EQ(RecordsReadHighByteFirst(c.tag, c.size, c.widths, &written), written);
        // Each record type gets a cluster of its own. The one reopened after the last case is
        // closed by TearDown.
        CloseCluster();
        OpenCluster();
    }
}

// Flagged coordinates keep their flags straight after the plane (at 6): a list of them stored
// high byte first reads back as written, not shifted by an alignment gap.
TEST_F(SpRangeRecordLists, FlaggedCoordinatesStoredHighByteFirstReadTheSame) {
    CFixedList* list = NewHead<CFixedList>(0x73706663, [](CObject* placeholder) {
        return new CFixedList(placeholder, kTFlag3DCoordsBytes, 0, 0, 0, kTypeTFlag3DCoords);
    });
    TFlag3DCoords written[2];
    // The flags have four different bytes, so a shifted or half-swapped field cannot pass. The
    // second record adds negative values to cover the sign.
    written[0].col = 1, written[0].row = 2, written[0].plane = 3, written[0].flags = 0x01020304;
    written[1].col = -5, written[1].row = 0x1234, written[1].plane = 7, written[1].flags = -2;
    // List positions start at 1, unlike the indexes of the `written` array.
    list->InsertBefore(1, &written[0], true);
    list->InsertBefore(2, &written[1], true);
    CFixedList* back = ReadHighByteFirst(list, {2, 2, 2, 4});
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Count(), 2);
    // A positive index shows that the list read back is still tied to a registered record type.
    EXPECT_GT(back->StructureIndex(), 0);
    for (int32_t i = 1; i <= 2; ++i) {
        TFlag3DCoords got;
        back->GetAt(i, &got);
        // The cast compares the coordinates alone, so a damaged flags field is reported separately
        // below.
        EXPECT_EQ(static_cast<const T3DCoords&>(got), static_cast<const T3DCoords&>(written[i - 1]))
            << i;
        EXPECT_EQ(got.flags, written[i - 1].flags) << i;
    }
}
