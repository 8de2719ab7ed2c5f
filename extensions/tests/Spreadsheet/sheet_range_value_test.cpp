// A range of cells carried as one value: copies own their record, disposing frees all of it.
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <gtest/gtest.h>

namespace {

// Checks the value manager of sheet ranges, both through the copying and destruction of values and
// by direct calls.
class SheetRangeValueTest : public KernelTest {};

TEST_F(SheetRangeValueTest, ACopyOwnsItsRecordAndMergedRangesButNotTheWalk) {
    auto* tree = new CSpValueTree(nullptr, true);
    auto* record = new TSheetRangeValue;
    // End coordinates are exclusive: columns 1 to 3, rows 1 to 5 and one plane give 3 * 5 * 1 = 15
    // cells, matching the fields below.
    record->range = T3DRange::Of(1, 1, 1, 4, 6, 2);
    record->width = 3;
    record->height = 5;
    record->planes = 1;
    record->count = 15;
    record->mergedCount = 2;
    record->merged = new TSheetRangeMerged[2];
    record->merged[0] = {7, T3DRange::Of(1, 1, 1, 2, 3, 2), 4};
    record->merged[1] = {9, T3DRange::Of(3, 4, 1, 4, 6, 2), 11};
    const T3DRange whole = record->range;
    // `whole` is declared outside the inner block, so the range pointer stays valid for as long as
    // the walk lives.
    record->valueIterator = new TSPVRIterator(tree, &whole);
    tree->Release(); // the walk holds it

    {
        // The inner block destroys both values, and with the original its walk, before the cache
        // is invalidated at the end.
        TValue original;
        original.Set(kTypeSheetRangeValue, reinterpret_cast<uintptr_t>(record));
        EXPECT_EQ(SheetRangeValueManager(kOpKind, nullptr), kSheetRangeValueKind);
        TValue copy;
        copy.Set(&original, true);
        ASSERT_EQ(copy.Type(), kTypeSheetRangeValue);
        const auto* copied = reinterpret_cast<const TSheetRangeValue*>(copy.payload);
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copied, record);
        EXPECT_EQ(copied->count, 15);
        EXPECT_EQ(copied->range, whole);
        // A copy carries the range and counts but no walk, so code given a copy must expect null
        // here.
        EXPECT_EQ(copied->valueIterator, nullptr);
        // Must stop the test on a mismatch, since entry 1 is read below.
        ASSERT_EQ(copied->mergedCount, 2);
        ASSERT_NE(copied->merged, record->merged);
        EXPECT_EQ(copied->merged[1].word, 9u);
        EXPECT_EQ(copied->merged[1].range, record->merged[1].range);
        EXPECT_EQ(copied->merged[1].runningCount, 11);
    } // both values go: each frees its own record (the sanitizer sees any leak or double free)
    C3DimTree::InvalidateCache();
}

// These operations pass no value, so the manager has to turn them down before touching its
// argument.
TEST_F(SheetRangeValueTest, OtherRequestsAreLeftToTheDefault) {
    for (int32_t operation : {kOpCompare, kOpFlattenSize, kOpListCount, kOpListIterator})
        EXPECT_EQ(SheetRangeValueManager(operation, nullptr), kManagerNotHandled) << operation;
}

} // namespace
