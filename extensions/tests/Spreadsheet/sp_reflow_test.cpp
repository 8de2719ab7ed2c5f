// The reflow of a sheet: marks of cell sizes and text overflows kept while the reflow lock is
// held and worked off once at its end, the edge cells of a changed range, and what follows
// cells that a structural edit moves (the formulas that depend on them).
#include "components/kernel/containers.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Notes the cells whose dependents the sheet would recalculate.
class TTriggerRoute final : public ISpFormulaRoute {
public:
    bool DeleteFormula(CSpContents*, uint32_t) override { return false; }
    void TriggerRecalc(CSpContents*, int32_t index, uint32_t dependency) override {
        triggered.emplace_back(index, dependency);
    }
    std::vector<std::pair<int32_t, uint32_t>> triggered;
};

class SpReflowTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        before = sheet->SetFormulaRoute(&route);
    }
    void TearDown() override {
        sheet->SetFormulaRoute(before);
        SheetDispatchTest::TearDown();
    }
    // Gives the cell a dependency word, as a formula that reads it would.
    int32_t Depend(const T3DCoords& cell, uint32_t word) {
        const int32_t index = sheet->GetValueIndex(cell);
        sheet->Tree()->CellData()->SetDependency(index, word);
        return index;
    }
    bool HasMark(const T3DRange& range, uint32_t flags) {
        const auto& marks = sheet->ReflowMarks();
        return std::any_of(marks.begin(), marks.end(), [&](const TSpReflowMark& m) {
            return m.range == range && m.flags == flags;
        });
    }

    TTriggerRoute route;
    ISpFormulaRoute* before = nullptr;
};

TEST_F(SpReflowTest, CellSizesAreMarkedUnderTheLockAndWorkedOffOnceAtItsEnd) {
    const T3DRange a = T3DRange::Of(2, 2, 1, 4, 5, 2);
    const T3DRange b = T3DRange::Of(10, 1, 1, 11, 2, 2);
    const int32_t worked = sheet->ReflowWorkedOff();
    {
        TSpReflowLock outer(sheet);
        {
            TSpReflowLock inner(sheet);
            EXPECT_EQ(sheet->RecalcCellSizes(a, 0), 0);
            EXPECT_EQ(sheet->RecalcCellSizes(b, kSpReflowHeights), 0);
            // An empty range marks nothing.
            EXPECT_EQ(sheet->RecalcCellSizes(T3DRange::Of(3, 3, 1, 3, 4, 2), 0), 0);
            // A range inside a mark of the same work adds nothing.
            EXPECT_EQ(sheet->RecalcCellSizes(T3DRange::Of(2, 2, 1, 3, 3, 2), kSpReflowWidths), 0);
        }
        // The inner lock's end is not the outermost one: the marks wait.
        EXPECT_EQ(sheet->ReflowWorkedOff(), worked);
        ASSERT_EQ(sheet->ReflowMarks().size(), 2u);
        EXPECT_TRUE(HasMark(a, kSpReflowAutoSize | kSpReflowSizes));
        EXPECT_TRUE(HasMark(b, kSpReflowAutoSize | kSpReflowHeights));
    }
    EXPECT_EQ(sheet->ReflowWorkedOff(), worked + 1);
    EXPECT_TRUE(sheet->ReflowMarks().empty());
    EXPECT_EQ(sheet->LastChangedArea(), T3DRange::Of(2, 1, 1, 11, 5, 2));
    // Without a lock the sizes are worked off at once; whole rows read as every column.
    sheet->RecalcCellSizes(T3DRange::Of(kSpWholeStart, 7, 1, kSpWholeEnd, 8, 2), 0);
    EXPECT_EQ(sheet->ReflowWorkedOff(), worked + 2);
    EXPECT_EQ(sheet->LastChangedArea(), T3DRange::Of(1, 7, 1, kSpEndLine, 8, 2));
}

TEST_F(SpReflowTest, OverlapsAreWidenedWithinTheSheetOrMarkedAlongTheEdges) {
    TSpReflowLock lock(sheet);
    struct Case {
        T3DRange range;
        bool widen;
        uint32_t flags;
        T3DRange marked;
        uint32_t markFlags;
    };
    const Case cases[] = {
        {T3DRange::Of(3, 3, 1, 5, 6, 2), false, 0, T3DRange::Of(3, 3, 1, 5, 6, 2),
         kSpReflowOverlaps | kSpReflowSizes},
        {T3DRange::Of(1, 1, 2, 5, 6, 3), true, kSpReflowWidths, T3DRange::Of(1, 1, 2, 6, 7, 3),
         kSpReflowOverlaps | kSpReflowWidths},
        {T3DRange::Of(15990, 15999, 1, kSpEndLine, kSpEndLine, 2), true, 0,
         T3DRange::Of(15989, 15998, 1, kSpEndLine, kSpEndLine, 2),
         kSpReflowOverlaps | kSpReflowSizes},
    };
    for (const Case& c : cases) {
        sheet->RecalcCellOverlaps(c.range, c.widen, c.flags, false);
        EXPECT_TRUE(HasMark(c.marked, c.markFlags)) << c.range.colStart;
    }
    const size_t before = sheet->ReflowMarks().size();
    sheet->RecalcCellOverlaps(T3DRange::Of(20, 20, 1, 30, 40, 2), false, 0, true);
    ASSERT_EQ(sheet->ReflowMarks().size(), before + 4);
    const uint32_t all = kSpReflowOverlaps | kSpReflowSizes;
    EXPECT_TRUE(HasMark(T3DRange::Of(19, 20, 1, 22, 40, 2), all));
    EXPECT_TRUE(HasMark(T3DRange::Of(28, 20, 1, 31, 40, 2), all));
    EXPECT_TRUE(HasMark(T3DRange::Of(20, 19, 1, 30, 22, 2), all));
    EXPECT_TRUE(HasMark(T3DRange::Of(20, 38, 1, 30, 41, 2), all));
}

TEST_F(SpReflowTest, ManyMarksJoinIntoTheirBoundingRange) {
    TSpReflowLock lock(sheet);
    for (int16_t i = 0; i < static_cast<int16_t>(kSpMaxReflowMarks) + 5; ++i)
        sheet->RecalcCellSizes(T3DRange::Of(1 + 2 * i, 1, 1, 2 + 2 * i, 2, 2), 0);
    EXPECT_LE(sheet->ReflowMarks().size(), kSpMaxReflowMarks);
    T3DRange all = sheet->ReflowMarks().front().range;
    for (const TSpReflowMark& m : sheet->ReflowMarks())
        all |= m.range;
    EXPECT_EQ(all, T3DRange::Of(1, 1, 1, 2 + 2 * (kSpMaxReflowMarks + 4), 2, 2));
}

TEST_F(SpReflowTest, EdgeCellsAreTheUsedLinesJustOutsideTheRange) {
    Set({6, 6, 1}, 1); // the used area ends at F6
    const uint32_t overflow = kSpReflowOverlaps | kSpReflowSizes;
    {
        TSpReflowLock lock(sheet);
        sheet->RefreshEdgeCells(T3DRange::Of(2, 2, 1, 4, 4, 2));
        EXPECT_TRUE(HasMark(T3DRange::Of(2, 1, 1, 4, 2, 2), overflow)); // row 1
        EXPECT_TRUE(HasMark(T3DRange::Of(2, 4, 1, 4, 5, 2), overflow)); // row 4
        EXPECT_TRUE(HasMark(T3DRange::Of(1, 2, 1, 2, 4, 2), overflow)); // column A
        EXPECT_TRUE(HasMark(T3DRange::Of(4, 2, 1, 5, 4, 2), overflow)); // column D
        EXPECT_EQ(sheet->ReflowMarks().size(), 4u);
    }
    EXPECT_EQ(sheet->LastChangedArea(), T3DRange::Of(1, 1, 1, 5, 5, 2));
    {
        // Whole rows at the used end: the row before only, cut to the used columns.
        TSpReflowLock lock(sheet);
        sheet->RefreshEdgeCells(T3DRange::Of(kSpWholeStart, 6, 1, kSpWholeEnd, 9, 2));
        ASSERT_EQ(sheet->ReflowMarks().size(), 1u);
        EXPECT_TRUE(HasMark(T3DRange::Of(1, 5, 1, 7, 6, 2), overflow));
    }
}

TEST_F(SpReflowTest, CellsThatAnEditMovesTellTheirDependentsOnce) {
    Set({1, 1, 1}, 1);
    Set({1, 5, 1}, 5);
    Set({2, 8, 1}, 8);
    const int32_t moved = Depend({1, 5, 1}, 77);
    const int32_t stays = Depend({1, 1, 1}, 11);
    const int32_t worked = sheet->ReflowWorkedOff();
    route.triggered.clear();
    T3DRange range = T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 5, 2);
    uint32_t direction = 0;
    ASSERT_EQ(sheet->InsertRange(range, direction, false, nullptr), 0);
    EXPECT_EQ(Number({1, 7, 1}), 5);
    // The moved cell with dependents is told, with its dependency; a cell before is not.
    EXPECT_NE(std::find(route.triggered.begin(), route.triggered.end(),
                        std::make_pair(moved, uint32_t{77})),
              route.triggered.end());
    for (const auto& t : route.triggered)
        EXPECT_NE(t.first, stays);
    // One working off for the whole edit, with nothing left waiting.
    EXPECT_EQ(sheet->ReflowWorkedOff(), worked + 1);
    EXPECT_TRUE(sheet->ReflowMarks().empty());
    EXPECT_FALSE(sheet->ReflowLocked());

    route.triggered.clear();
    const T3DRange rows = T3DRange::Of(kSpWholeStart, 2, 1, kSpWholeEnd, 4, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &rows, 0, false), 0);
    EXPECT_EQ(Number({1, 5, 1}), 5);
    EXPECT_EQ(route.triggered.size(), 1u);
    EXPECT_EQ(sheet->ReflowWorkedOff(), worked + 2);
}

TEST_F(SpReflowTest, AConnectedContainerGrowsAndShrinksWithTheLinesInsideIt) {
    CContainers* list = sheet->MakeContainers(kTypeSpContainerData);
    TSpContainerData record;
    record.flags = kSpContainerConnected;
    record.plane = 1;
    record.start = T2DCoords{2, 1};
    record.end = T3DCoords(6, 4, 0); // B1:E3
    uint8_t element[2 + sizeof record] = {};
    std::memcpy(element + 2, &record, sizeof record);
    ASSERT_EQ(list->InsertBefore(1, nullptr, element, sizeof element, true), 1);
    const auto end = [&] {
        TSpContainerData now;
        EXPECT_TRUE(sheet->ContainerRecord(1, &now));
        return now.end;
    };
    const auto insert = [&](T3DRange range, uint32_t direction) {
        ASSERT_EQ(sheet->InsertRange(range, direction, false, nullptr), 0);
    };
    const int16_t w = kSpWholeStart, e = kSpWholeEnd;
    insert(T3DRange::Of(3, w, 1, 5, e, 2), 0); // two columns inside
    EXPECT_EQ(end(), T3DCoords(8, 4, 0));
    insert(T3DRange::Of(w, 10, 1, e, 12, 2), 0); // rows below it
    EXPECT_EQ(end(), T3DCoords(8, 4, 0));
    insert(T3DRange::Of(w, 2, 1, e, 3, 2), 0); // a row inside
    EXPECT_EQ(end(), T3DCoords(8, 5, 0));
    insert(T3DRange::Of(3, 2, 1, 5, 3, 2), kSpDirBottom); // a block not across its columns
    EXPECT_EQ(end(), T3DCoords(8, 5, 0));
    const T3DRange removed = T3DRange::Of(2, w, 1, 4, e, 2);
    ASSERT_EQ(sheet->Remove1Range(nullptr, &removed, 0, false), 0);
    EXPECT_EQ(end(), T3DCoords(6, 5, 0));
    EXPECT_FALSE(sheet->ReflowLocked());
    // A container that is not connected keeps its cells.
    ASSERT_EQ(sheet->ConnectToContainer(1, false), kStatusSpRepaired);
    insert(T3DRange::Of(3, w, 1, 5, e, 2), 0);
    EXPECT_EQ(end(), T3DCoords());
}

} // namespace

namespace {

// A connected container that was resized hands its new extent to its columns and rows: each
// axis's change is shared by the lines of the range, in one step.
TEST_F(SpReflowTest, AResizeOfARangeSharesEachChangeAmongItsLines) {
    const Fixed columnsBefore = sheet->GetWidth(2, false) + sheet->GetWidth(3, false);
    const Fixed rowsBefore = sheet->GetWidth(4, true);
    const Fixed other = sheet->GetWidth(5, false);
    T2DRange range;
    range.colStart = 2;
    range.colEnd = 4;
    range.rowStart = 4;
    range.rowEnd = 5;
    sheet->SendResizeMsgForRange(range, TPoint(20 << 16, 6 << 16), true);
    EXPECT_EQ(sheet->GetWidth(2, false) + sheet->GetWidth(3, false), columnsBefore + (20 << 16));
    EXPECT_EQ(sheet->GetWidth(4, true), rowsBefore + (6 << 16));
    EXPECT_EQ(sheet->GetWidth(5, false), other);
    // No change sends nothing; an improper range is left alone.
    sheet->SendResizeMsgForRange(range, TPoint(0, 0), true);
    T2DRange improper = range;
    improper.colEnd = improper.colStart;
    sheet->SendResizeMsgForRange(improper, TPoint(8 << 16, 0), true);
    EXPECT_EQ(sheet->GetWidth(4, true), rowsBefore + (6 << 16));
    EXPECT_EQ(sheet->GetWidth(2, false) + sheet->GetWidth(3, false), columnsBefore + (20 << 16));
}

// In the running program the resize is posted, to run after the edit that asked for it: nothing
// changes until the dispatcher carries it out.
TEST_F(SpReflowTest, APostedResizeOfARangeChangesItsLinesWhenItRuns) {
    const Fixed columnsBefore = sheet->GetWidth(2, false) + sheet->GetWidth(3, false);
    const Fixed rowsBefore = sheet->GetWidth(4, true);
    T2DRange range;
    range.colStart = 2;
    range.colEnd = 4;
    range.rowStart = 4;
    range.rowEnd = 5;
    sheet->SendResizeMsgForRange(range, TPoint(20 << 16, 6 << 16), false);
    EXPECT_EQ(sheet->GetWidth(4, true), rowsBefore);
    dispatcher->Start();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sheet->GetWidth(2, false) + sheet->GetWidth(3, false), columnsBefore + (20 << 16));
    EXPECT_EQ(sheet->GetWidth(4, true), rowsBefore + (6 << 16));
}

} // namespace
