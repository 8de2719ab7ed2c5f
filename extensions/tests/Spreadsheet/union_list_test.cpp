// The merged cells of a sheet: the walk over the union list, its queries (widening, tiling,
// counting, the next free cell), the union queries of the contents, and moved cells that take
// their merged cells along or cut them apart, with the caution before and undo after.
#include "core/kernel/exception.h"
#include "core/tests/test_domain_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "host/alerts/alert_log.h"
#include "runtime/application/undo/undo_behavior.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Named, as the unity batches join this file with others that have helpers of these names.
namespace union_list_test {
namespace {

// Columns c..c+w-1, rows r..r+h-1 of plane 1.
T3DRange Block(int16_t c, int16_t r, int16_t w, int16_t h) {
    // The ranges are half-open: the last three arguments are the first column, row and plane past
    // the block. Block(1, 1, 2, 2) is thus Of(1, 1, 1, 3, 3, 2), the cells A1:B2. The sums are
    // computed as int, hence the casts back to 16 bits.
    return T3DRange::Of(c, r, 1, static_cast<int16_t>(c + w), static_cast<int16_t>(r + h), 2);
}

// True only when f throws a cancel exception. A normal return and any other CException both give
// false, so a false result does not prove that f succeeded; StatusOf tells those two apart. The
// class is read before Release, as the exception must not be touched after it.
bool Cancelled(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const bool cancel = e->IsA(kCCancelExceptionClassTag);
        e->Release();
        return cancel;
    }
    return false;
}

// Gives 0 when f returns, the error code when it throws an error exception, and -1 for any other
// CException, a cancel among them. A declined question therefore cannot pass for success. The cast
// to CErrorException is valid only because the class tag is tested first.
int32_t StatusOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t s =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return s;
    }
    return 0;
}

// The texts of the message boxes logged so far, oldest first. The log grows until
// ClearHostAlertLog, so a test that asks twice without clearing sees two entries, and "no further
// question" shows as an unchanged size.
std::vector<std::string> AskedBoxes() {
    std::vector<std::string> texts;
    for (const THostAlertEntry& e : HostAlertLog())
        if (e.kind == THostAlertKind::kMessageBox) texts.push_back(e.text);
    return texts;
}

// Adds short forms for merging and looking up unions to the sheet fixture. The tests reach the
// list through CreateUnionList each time and count on getting the same list back, so a union
// merged by one helper is seen by the next.
class UnionListTest : public SheetDispatchTest {
protected:
    // The union's number.
    int32_t Merge(const T3DRange& r) {
        // The range goes straight into the union list, not through sheet->CreateUnion, which the
        // tests with undo use instead.
        TRefRange u;
        u.InitFrom(r);
        return sheet->CreateUnionList()->AddReference(u);
    }
    void MergeAll(const std::vector<T3DRange>& ranges) {
        for (const T3DRange& r : ranges)
            Merge(r);
    }
    // Asks at the first cell of r and then compares the whole range, so a union that merely covers
    // that cell, or is larger or smaller than r, does not count.
    bool IsMerged(const T3DRange& r) {
        T3DRange got;
        return sheet->IsCellInUnion(T3DCoords(r.colStart, r.rowStart, r.planeStart), &got) &&
               got == r;
    }
    // The walk starts from 0 and PlusPlus writes the number of the next live union into i until it
    // returns false. Union numbers start at 1, so 0 is free to mean "before the first".
    std::vector<int32_t> Walked() {
        std::vector<int32_t> seen;
        TSpUnionListIterator walk(sheet->CreateUnionList());
        int32_t i = 0;
        while (walk.PlusPlus(&i))
            seen.push_back(i);
        return seen;
    }
    CUnionList* List() { return sheet->CreateUnionList(); }
};

TEST_F(UnionListTest, TheWalkSkipsFreedAndEmptiedUnions) {
    MergeAll({Block(1, 1, 2, 2), Block(4, 1, 2, 2), Block(7, 1, 2, 2), Block(10, 1, 2, 2)});
    // The two ways a union goes: number 2 is freed by its number, number 4 by a range that touches
    // only its first cell, J1, which is enough to remove it whole. The others keep their numbers,
    // so the walk gives 1 and 3, not 1 and 2.
    List()->UseFreeReference(2, false);
    List()->DestroyIn(Block(10, 1, 1, 1));
    EXPECT_EQ(Walked(), (std::vector<int32_t>{1, 3}));
    // The queries of the sheet see the same unions.
    EXPECT_FALSE(sheet->IntersectsUnion(Block(4, 1, 2, 2)));
    EXPECT_FALSE(sheet->IntersectsUnion(Block(10, 1, 1, 1)));
    // Columns 8 to 12, rows 2 to 6 share just the cell (8, 2) with the third union, which covers
    // columns 7 to 8, rows 1 to 2. One common cell is enough.
    EXPECT_TRUE(sheet->IntersectsUnion(Block(8, 2, 5, 5)));
    // For the union A1:B2, B2 is covered, A1 is the anchor and C1 lies just outside, so only the
    // first of the three is inside a union without being its anchor.
    EXPECT_TRUE(sheet->IsInsideUnionNotAnchor({2, 2, 1}));
    EXPECT_FALSE(sheet->IsInsideUnionNotAnchor({1, 1, 1}));
    EXPECT_FALSE(sheet->IsInsideUnionNotAnchor({3, 1, 1}));
}

TEST_F(UnionListTest, IncludeUnionBoundsTakesInTheUnionsThatStartInTheRange) {
    struct TCase {
        const char* name;
        T3DRange merged;
        T3DRange given;
        T3DRange expected;
    };
    // What decides is where the union starts, not whether it overlaps. A1:B3 overlaps A2:A3 but
    // starts above it, so the range stays; A2:C4 starts on the range's first cell, so the range
    // grows to A2:C4.
    const TCase cases[] = {
        {"anchor outside", Block(1, 1, 2, 3), Block(1, 2, 1, 2), Block(1, 2, 1, 2)},
        {"anchor inside", Block(1, 2, 3, 3), Block(1, 2, 1, 2), Block(1, 2, 3, 3)},
        {"no union met", Block(5, 5, 2, 2), Block(1, 2, 1, 2), Block(1, 2, 1, 2)},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        // The sheet is shared by all cases of the loop, so the unions of the previous case are
        // removed first. The area is far larger than any case uses.
        List()->DestroyIn(Block(1, 1, 100, 100));
        Merge(t.merged);
        T3DRange r = t.given;
        sheet->IncludeUnionBounds(&r);
        EXPECT_EQ(r, t.expected);
    }
}

TEST_F(UnionListTest, IntersectUnionsWidensOnlyWhenTheUnionsCoverTheWholeEdge) {
    struct TCase {
        const char* name;
        std::vector<T3DRange> unions;
        T3DRange given;
        bool uniform;
        T3DRange expected;
    };
    // The range grows past an edge only if unions anchored in it cross that edge along its full
    // length, and then only as far as the shortest of them. With A2:A3 and B2:B4 under A1:B2 the
    // overhangs are one and two rows, so the result ends at row 3, cutting B2:B4. In uniform mode
    // these unequal overhangs leave the range as it was.
    const TCase cases[] = {
        {"one union as wide as the range",
         {Block(1, 2, 2, 3)},
         Block(1, 1, 2, 2),
         false,
         Block(1, 1, 2, 4)},
        {"two side by side cover the width",
         {Block(1, 2, 1, 2), Block(2, 2, 1, 3)},
         Block(1, 1, 2, 2),
         false,
         Block(1, 1, 2, 3)},
        {"uniform refuses unequal overhangs",
         {Block(1, 2, 1, 2), Block(2, 2, 1, 3)},
         Block(1, 1, 2, 2),
         true,
         Block(1, 1, 2, 2)},
        {"half the width is not enough",
         {Block(1, 2, 1, 3)},
         Block(1, 1, 2, 2),
         false,
         Block(1, 1, 2, 2)},
        {"a union to the right as high as the range",
         {Block(2, 1, 3, 2)},
         Block(1, 1, 2, 2),
         false,
         Block(1, 1, 4, 2)},
        {"a union whose anchor is outside stays out",
         {Block(1, 1, 2, 4)},
         Block(1, 2, 2, 2),
         false,
         Block(1, 2, 2, 2)},
        {"a union inside changes nothing",
         {Block(1, 1, 2, 1)},
         Block(1, 1, 2, 2),
         false,
         Block(1, 1, 2, 2)},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        List()->DestroyIn(Block(1, 1, 100, 100));
        MergeAll(t.unions);
        T3DRange r = t.given;
        // The null mode widens like mode 1 of the next test, so these cases depend only on the
        // unions and on the uniform flag.
        List()->IntersectUnions(&r, nullptr, t.uniform);
        EXPECT_EQ(r, t.expected);
    }
}

// The same union and range as the first case of the previous test, A2:B4 under A1:B2: mode 1 grows
// the range to A1:B4, while mode 2 leaves it alone.
TEST_F(UnionListTest, IntersectUnionsWidensOnlyInThePlainMode) {
    Merge(Block(1, 2, 2, 3));
    const struct {
        int mode;
        T3DRange expected;
    } cases[] = {{1, Block(1, 1, 2, 4)}, {2, Block(1, 1, 2, 2)}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.mode);
        T3DRange r = Block(1, 1, 2, 2);
        List()->IntersectUnions(&r, &t.mode);
        EXPECT_EQ(r, t.expected);
    }
}

TEST_F(UnionListTest, TilesAndCountsOfTheUnionsThatMeetARange) {
    // The field cells is the number of cells of the range that unions cover, all the number of
    // unions that meet the range, and anchored the number of those whose first cell lies in it.
    struct TCase {
        const char* name;
        std::vector<T3DRange> unions;
        bool byRows, byColumns;
        int32_t cells;
        int16_t all, anchored;
    };
    // The range is B2:D4 (three by three).
    const T3DRange range = Block(2, 2, 3, 3);
    // Unions are clipped to the range before their cells are counted. C1:D5 adds only C2:D4, six
    // cells, to the three of B2:B4, which makes 9; it starts in row 1, above the range, so only
    // one of the two is anchored. A1:E5 covers all nine cells, tiles both ways and has no anchor
    // inside.
    const TCase cases[] = {
        {"three full-width bands", {Block(2, 2, 3, 1), Block(2, 3, 3, 2)}, true, false, 9, 2, 2},
        {"three full-height bands", {Block(2, 2, 1, 3), Block(3, 1, 2, 5)}, false, true, 9, 2, 1},
        {"one union over all", {Block(1, 1, 5, 5)}, true, true, 9, 1, 0},
        {"a gap", {Block(2, 2, 3, 1)}, false, false, 3, 1, 1},
        {"none", {Block(10, 10, 2, 2)}, false, false, 0, 0, 0},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        List()->DestroyIn(Block(1, 1, 100, 100));
        MergeAll(t.unions);
        // Both flags start as the opposite of what is expected, so the test fails if TilesRange
        // leaves either one unwritten.
        bool byRows = !t.byRows, byColumns = !t.byColumns;
        List()->TilesRange(range, &byRows, &byColumns);
        EXPECT_EQ(byRows, t.byRows);
        EXPECT_EQ(byColumns, t.byColumns);
        int32_t count = -1;
        // The last argument chooses what goes into count: true counts every union that meets the
        // range, false only those anchored in it.
        EXPECT_EQ(List()->CountUnionCells(range, &count, true), t.cells);
        EXPECT_EQ(count, t.all);
        List()->CountUnionCells(range, &count, false);
        EXPECT_EQ(count, t.anchored);
    }
}

TEST_F(UnionListTest, NextFreeCellStepsPastCoveredCells) {
    // The field from is the cell where the search starts and at the cell it ends on. When nothing
    // is found, at is expected to be the default coordinates, not the starting cell.
    struct TCase {
        const char* name;
        std::vector<T3DRange> unions;
        T3DRange range;
        T3DCoords from;
        bool stopAtAnchor;
        bool found;
        T3DCoords at;
        int32_t unionIndex;
    };
    // The search goes along the row, then to the first column of the next row. From B2 under A1:C2
    // it lands on A3, as the union fills both rows across the range. With unions A1 and B1:B2 in
    // A1:B2 it passes A1, then B1, leaves the row and stops at A2. With stopAtAnchor the first
    // cell of a union is also a stop, but its other cells still are not.
    const TCase cases[] = {
        {"the range is one union",
         {Block(1, 1, 2, 2)},
         Block(1, 1, 2, 2),
         {1, 1, 1},
         false,
         false,
         T3DCoords(),
         0},
        {"the range is one union, anchors stop",
         {Block(1, 1, 2, 2)},
         Block(1, 1, 2, 2),
         {1, 1, 1},
         true,
         true,
         {1, 1, 1},
         0},
        {"a covered cell is no stop",
         {Block(1, 1, 2, 2)},
         Block(1, 1, 2, 2),
         {2, 2, 1},
         true,
         false,
         T3DCoords(),
         0},
        {"a free cell as it is",
         {Block(1, 1, 2, 2)},
         Block(1, 1, 3, 2),
         {3, 1, 1},
         false,
         true,
         {3, 1, 1},
         0},
        {"past the union on the row",
         {Block(1, 1, 2, 2)},
         Block(1, 1, 3, 2),
         {2, 1, 1},
         false,
         true,
         {3, 1, 1},
         0},
        {"past the union's rows when it holds the first column",
         {Block(1, 1, 3, 2)},
         Block(1, 1, 3, 3),
         {2, 2, 1},
         false,
         true,
         {1, 3, 1},
         0},
        {"outside the range: from its start",
         {Block(1, 1, 2, 1)},
         Block(1, 1, 2, 2),
         {9, 9, 1},
         false,
         true,
         {1, 2, 1},
         0},
        {"over two unions one after the other",
         {Block(1, 1, 1, 1), Block(2, 1, 1, 2)},
         Block(1, 1, 2, 2),
         {1, 1, 1},
         false,
         true,
         {1, 2, 1},
         0},
        {"past one union onto the anchor of the next",
         {Block(1, 1, 2, 1), Block(3, 1, 1, 2)},
         Block(1, 1, 3, 2),
         {2, 1, 1},
         true,
         true,
         {3, 1, 1},
         0},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        List()->DestroyIn(Block(1, 1, 100, 100));
        // The number a union gets depends on the numbers used in earlier cases, so the expected
        // one is taken from Merge. It applies only when the search may stop at an anchor and the
        // stop lies in that union; otherwise 0 is expected.
        int32_t expectedIndex = 0;
        for (const T3DRange& u : t.unions) {
            // A single cell is no merged cell of the sheet, but the list takes any range.
            const int32_t n = Merge(u);
            if (t.stopAtAnchor && u.Contains(t.at)) expectedIndex = n;
        }
        // The coordinates are both input and output. The index starts at -1, so an expected 0
        // shows that the call wrote it.
        T3DCoords at = t.from;
        int32_t index = -1;
        EXPECT_EQ(List()->NextFreeCell(t.range, &at, t.stopAtAnchor, &index), t.found);
        EXPECT_EQ(at, t.at);
        EXPECT_EQ(index, t.stopAtAnchor ? expectedIndex : t.unionIndex);
    }
}

TEST_F(UnionListTest, AFillOfMergedCellsNeedsWholeCopiesOfItsSource) {
    struct TCase {
        const char* name;
        T3DRange merged;
        T3DRange area;
        int16_t count;
        bool fits;
    };
    // The source is the first count rows of the area, and the rows below it must hold whole
    // copies. A two-row source in five rows leaves three, which is no multiple of two; in six rows
    // it leaves four, two copies. The union A1:B3 widens a two-row source to three rows, leaving
    // three for one copy. A union that sticks out sideways fails, and one that starts below the
    // source has no say.
    const TCase cases[] = {
        {"three rows after a two-row union", Block(1, 1, 2, 2), Block(1, 1, 2, 5), 2, false},
        {"four rows after a two-row union", Block(1, 1, 2, 2), Block(1, 1, 2, 6), 2, true},
        {"the source widened to the union below it", Block(1, 1, 2, 3), Block(1, 1, 2, 6), 2, true},
        {"a union wider than the area", Block(1, 1, 2, 2), Block(1, 1, 1, 6), 2, false},
        {"a union that starts outside the source", Block(1, 4, 2, 2), Block(1, 1, 2, 5), 1, true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        List()->DestroyIn(Block(1, 1, 100, 100));
        Merge(t.merged);
        uint16_t options = 0x0100 | kSpPasteAll;
        sheet->FillDownWithUnionsCheck(&t.area, t.count, kSpRows, false, &options);
        // A failed check keeps the contents and the caller's high byte.
        EXPECT_EQ(options, t.fits ? 0x0100 | kSpPasteAll : 0x0100 | kSpPasteContents);
    }
}

TEST_F(UnionListTest, ACopyOfTheSheetKeepsOnlyItsUnions) {
    Merge(Block(1, 1, 2, 2));
    Merge(Block(4, 4, 2, 2));
    // Only the first cell of the second union is hit, yet the whole of D4:E5 is gone, so the copy
    // must hold one union and find nothing at D4.
    List()->DestroyIn(Block(4, 4, 1, 1));
    CObject* placeholder = nullptr;
    RClusterItem other(store, &placeholder, kCSpContentsClassTag, 1);
    CSpContents* copy = sheet->CloneComplete(placeholder);
    ASSERT_NE(copy, nullptr);
    // The copy heads the cluster it was made in, which lets go of the placeholder.
    other.SetClusterHead(copy, &placeholder);
    ASSERT_NE(copy->Unions(), nullptr);
    EXPECT_EQ(copy->Unions()->UsedCount(), 1);
    T3DRange got;
    // IsCellInUnion gives a positive number for a cell in a union and 0 for one in none, which is
    // why other tests can use it as a condition.
    EXPECT_GT(copy->IsCellInUnion({2, 2, 1}, &got), 0);
    EXPECT_EQ(got, Block(1, 1, 2, 2));
    EXPECT_EQ(copy->IsCellInUnion({4, 4, 1}, &got), 0);
    copy->Release();
    other.DisposeClusterObjects();
}

// The one-range and list forms of a move decide alike which unions go with the cells, which
// are cut apart and which stay.
TEST_F(UnionListTest, MovedCellsTakeWholeUnionsAndDissolveCutOnes) {
    // With exact the moved range is taken as given; without it, it first widens to the unions it
    // cuts at their anchor. With keep, a union that would be cut stays where it is. The field
    // broken is the count the warning gives.
    struct TCase {
        const char* name;
        T3DRange moved;
        T3DCoords offset;
        bool exact, keep;
        int32_t broken;
        T3DRange after; // empty: dissolved
    };
    const T3DRange merged = Block(3, 3, 2, 2);
    // For the union C3:D4: B2:E5 holds it whole, so it moves ten columns to M3:N4. C3:C4 holds
    // half of it and breaks it, unless widening takes all of it along. T20 moved by -17 both ways
    // lands on C3 and breaks it from the outside. The kept case still counts 1, as the warning is
    // not told about keep.
    const TCase cases[] = {
        {"held whole", Block(2, 2, 4, 4), {10, 0, 0}, true, false, 0, Block(13, 3, 2, 2)},
        {"cut exactly", Block(3, 3, 1, 2), {10, 0, 0}, true, false, 1, T3DRange()},
        {"cut, but kept", Block(3, 3, 1, 2), {10, 0, 0}, true, true, 1, merged},
        {"cut at its anchor, widened",
         Block(3, 3, 1, 2),
         {10, 0, 0},
         false,
         false,
         0,
         Block(13, 3, 2, 2)},
        {"landed on", Block(20, 20, 1, 1), {-17, -17, 0}, true, false, 1, T3DRange()},
        {"elsewhere", Block(20, 20, 2, 2), {5, 0, 0}, true, false, 0, merged},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        List()->DestroyIn(Block(1, 1, 100, 100));
        Merge(merged);
        TRangeList moved(t.moved);
        // The warning comes first because it judges the unions as they are before the move; after
        // MoveUnionsInRange there would be nothing left to count.
        EXPECT_EQ(List()->WarnBrokenUnions(moved, t.offset, t.exact), t.broken);
        List()->MoveUnionsInRange(t.moved, t.offset, t.exact, t.keep);
        if (t.after.IsNotEmpty()) {
            EXPECT_TRUE(IsMerged(t.after));
        } else {
            EXPECT_FALSE(sheet->IntersectsUnion(Block(1, 1, 100, 100)));
        }
    }
}

// A drag of cells that cuts a merged cell asks first with the count, dissolves it, and undo
// brings it back; cells holding a merged cell whole take it along.
TEST_F(UnionListTest, MovingCellsCautionsBeforeCuttingMergedCellsAndUndoRestoresThem) {
    // The question is compared with its English text below, so the language is fixed for the test
    // and released at the end.
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        // The module's earlier domain is kept so that it can be put back while the test's domain
        // list still exists.
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        ClearHostAlertLog();
        Set({1, 1, 1}, 11);
        sheet->CreateUnion(Block(1, 1, 2, 2), true);
        sheet->CreateUnion(Block(1, 5, 2, 1), true);
        ASSERT_TRUE(IsMerged(Block(1, 1, 2, 2)));
        // MoveCells takes the cell to move to, not an offset as the union list does: {6, 1, 1}
        // puts A1 on F1. It gets a pointer to the ranges, so each call builds its own list.
        const auto move = [&](const T3DRange& r, const T3DCoords& to) {
            TRangeList ranges(r);
            sheet->MoveCells(&ranges, to, false, 0, kSpPasteAll, 0, false, nullptr, nullptr);
        };

        // Column A of both merged cells: declined, nothing moves; taken, both go.
        const size_t steps = undo->Undoers().size();
        // The answers are used up in order: the first move is declined, the second accepted.
        // Column A down to row 5 cuts both A1:B2 and A5:B5, which gives the 2 in the text.
        ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
        EXPECT_TRUE(Cancelled([&] { move(Block(1, 1, 1, 5), {6, 1, 1}); }));
        EXPECT_TRUE(IsMerged(Block(1, 1, 2, 2)));
        // A declined move must leave no undo step behind, or the user could undo something that
        // never happened.
        EXPECT_EQ(undo->Undoers().size(), steps);
        ASSERT_EQ(AskedBoxes().size(), 1u);
        EXPECT_NE(AskedBoxes().back().find("2 merged cells are cut apart by this change."),
                  std::string::npos)
            << AskedBoxes().back();
        EXPECT_EQ(StatusOf([&] { move(Block(1, 1, 1, 5), {6, 1, 1}); }), 0);
        EXPECT_EQ(AskedBoxes().size(), 2u);
        EXPECT_FALSE(sheet->IntersectsUnion(Block(1, 1, 20, 20)));
        EXPECT_EQ(Number({6, 1, 1}), 11);
        // Moving the cells and dissolving the unions make one step together, so a single Undo
        // brings back the value and both merged cells.
        ASSERT_EQ(undo->Undoers().size(), steps + 1);
        undo->Undo();
        EXPECT_TRUE(IsMerged(Block(1, 1, 2, 2)));
        EXPECT_TRUE(IsMerged(Block(1, 5, 2, 1)));
        EXPECT_EQ(Number({1, 1, 1}), 11);
        T3DRange got;
        EXPECT_EQ(sheet->IsCellInUnion({6, 1, 1}, &got), 0);

        // A block that holds the merged cell whole takes it along without a question.
        NextStep();
        // A1:B2 moves to D8 with its union whole, so the number of boxes stays at the two asked
        // before.
        EXPECT_EQ(StatusOf([&] { move(Block(1, 1, 2, 2), {4, 8, 1}); }), 0);
        EXPECT_EQ(AskedBoxes().size(), 2u);
        EXPECT_TRUE(IsMerged(Block(4, 8, 2, 2)));
        EXPECT_EQ(Number({4, 8, 1}), 11);
        EXPECT_EQ(sheet->IsCellInUnion({1, 1, 1}, &got), 0);
        undo->Undo();
        EXPECT_TRUE(IsMerged(Block(1, 1, 2, 2)));
        EXPECT_EQ(sheet->IsCellInUnion({4, 8, 1}, &got), 0);
        // Clears the scripted answers so that none reach a later test.
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

// The count before an edit of ranges: the unions that meet each range (or whose anchor it
// holds), without those it holds whole when asked; a count of none asks nothing.
TEST_F(UnionListTest, WarnUnionsInRangesCountsTheUnionsEachRangeMeets) {
    struct TCase {
        const char* name;
        bool anchorsOnly;
        bool notInside;
        int32_t count;
    };
    // The ranges are A1:C2 and C5. All three unions meet them; B5:C5 starts outside C5, so it
    // drops out when only anchors count, and A1:B2 drops out when unions held whole are left out.
    // Both conditions together leave only C1:D1.
    const TCase cases[] = {
        {"every union met", false, false, 3},
        {"only those anchored in a range", true, false, 2},
        {"not those held whole", false, true, 2},
        {"anchored in a range and not held whole", true, true, 1},
    };
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        // A1:B2 inside the first range A1:C2, C1:D1 anchored in it, B5:C5 met by C5 alone.
        MergeAll({Block(1, 1, 2, 2), Block(3, 1, 2, 1), Block(2, 5, 2, 1)});
        TRangeList ranges(Block(1, 1, 3, 2));
        ranges.Add(Block(3, 5, 1, 1));
        for (const TCase& t : cases) {
            SCOPED_TRACE(t.name);
            ClearHostAlertLog();
            // The question is answered with yes so that the call returns its count. The log is
            // cleared for each case, so exactly one box is expected each time.
            ScriptHostMessageBoxAnswers({kIDYes});
            EXPECT_EQ(List()->WarnUnionsInRanges(ranges, t.anchorsOnly, t.notInside), t.count);
            EXPECT_EQ(AskedBoxes().size(), 1u);
        }
        ClearHostAlertLog();
        EXPECT_EQ(List()->WarnUnionsInRanges(TRangeList(Block(9, 9, 2, 2)), false, false), 0);
        EXPECT_TRUE(AskedBoxes().empty());
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

TEST_F(UnionListTest, AProtectedMergedCellOfALockedDocumentRefusesTheCut) {
    Merge(Block(1, 1, 2, 2));
    // The style list is created first, as the protected style is set through it just below.
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 2, 2), style);
    document->SetMasterLock(1);
    // A1:A2 is the left half of the union, so moving it would cut a protected merged cell. The
    // refusal comes as a thrown error whose code StatusOf returns.
    TRangeList moved(Block(1, 1, 1, 2));
    EXPECT_EQ(StatusOf([&] {
                  List()->WarnBrokenUnions(moved, {5, 0, 0}, true);
              }),
              kStatusSpProtectedCell);
    document->SetMasterLock(0);
}

// One rule for a shift, a paste and a move: a merged cell of a locked document is protected
// when its first cell is; protected cells it only covers do not hold it.
TEST_F(UnionListTest, AMergedCellIsProtectedByItsFirstCellForEveryEdit) {
    struct TCase {
        const char* name;
        T3DRange locked;
        bool refused;
    };
    // Only the style of A1 decides for the union A1:B2; locking B2 alone does not hold it.
    const TCase cases[] = {
        {"the first cell", Block(1, 1, 1, 1), true},
        {"a covered cell", Block(2, 2, 1, 1), false},
        {"no cell", T3DRange(), false},
    };
    PinUILanguage("EN");
    {
        TTestDomainList domains(TestBuildPath("program/Resources"));
        CDomain* const before = SpModuleDomain();
        __QuibExtInit(domains.Add("Spreadsheet"));
        sheet->CreateCellStyleMatrixList(nullptr);
        Merge(Block(1, 1, 2, 2)); // A1:B2
        for (const TCase& t : cases) {
            SCOPED_TRACE(t.name);
            // The union is merged once for all cases, as the calls below only check it, but the
            // styles change. Resetting A1:D4 removes the protection that the previous case left.
            sheet->CellStyleMatrixList()->SetRangeStyle(Block(1, 1, 4, 4), TCellStyle());
            if (t.locked.IsNotEmpty()) {
                TCellStyle style;
                style.flags = kStyleContentsProtected;
                sheet->CellStyleMatrixList()->SetRangeStyle(t.locked, style);
            }
            document->SetMasterLock(1);
            EXPECT_EQ(CUnionList::UnionProtected(Block(1, 1, 2, 2), sheet), t.refused);
            // Cells of row 1 from column B on shift right: the merged cell is cut.
            EXPECT_EQ(List()->CheckShift(Block(2, 1, 100, 1), {1, 0, 0}, true, sheet),
                      t.refused ? kStatusSpProtectedCell : 1);
            // B1 is only a covered cell of the union, but taking it alone still cuts the union, so
            // the protection of A1 applies. This check answers with a bool, CheckShift with a
            // status, and WarnBrokenUnions by throwing.
            EXPECT_EQ(List()->CutsProtectedUnion(TRangeList(Block(2, 1, 1, 1)), sheet), t.refused);
            ScriptHostMessageBoxAnswers({kIDYes});
            EXPECT_EQ(StatusOf([&] {
                          List()->WarnBrokenUnions(Block(1, 1, 1, 2), {5, 0, 0}, true);
                      }),
                      t.refused ? kStatusSpProtectedCell : 0);
            // Protection counts only while the document is locked: with the styles unchanged, the
            // same union is no longer protected. The next case also sets its styles on an unlocked
            // document.
            document->SetMasterLock(0);
            EXPECT_FALSE(CUnionList::UnionProtected(Block(1, 1, 2, 2), sheet));
        }
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        __QuibExtInit(before);
    }
    PinUILanguage("");
}

} // namespace
} // namespace union_list_test
