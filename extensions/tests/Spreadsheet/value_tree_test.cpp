// The value tree: growth, lookups, deletion, moves, the ordered search, iteration and the stored
// form with a million cells.
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/ind_to_coord_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using ValueTreeTest = SheetTest;

// The dimensions tested down the 0-children from the root.
std::vector<int> ZeroChain(C3DimTree* tree) {
    std::vector<int> out;
    int32_t n = tree->Root();
    // Node numbers start at 1 and 0 means no node, so an empty tree gives an empty chain.
    while (n != 0) {
        const TTreeNode node = tree->NodeAt(n);
        out.push_back(node.Dimension());
        // Below a leaf side stands a cell index, not a node number. Following it would read an
        // unrelated node, so the walk ends here, after the dimension has been noted.
        if (node.IsLeaf(0)) break;
        n = static_cast<int32_t>(node.Child(0));
    }
    return out;
}

// The byte order is set before anything is written, and the stream is flushed before its bytes are
// taken, so the result is the whole stored form in one order.
std::vector<uint8_t> Saved(C3DimTree* tree, bool highByteFirst) {
    TVectorStream out;
    out.SetSex(highByteFirst);
    tree->WriteContents(out);
    out.Flush();
    return out.bytes;
}

// Returns 0 when the tree was read, or else the status of the error raised, so tests can expect a
// refusal without catching it themselves. The order given must be the one the bytes were saved
// with.
int32_t Reopen(CSpValueTree* tree, const std::vector<uint8_t>& bytes, bool highByteFirst) {
    TVectorStream in(0, false);
    in.bytes = bytes;
    in.SetSex(highByteFirst);
    return ErrorStatusOf([&] { tree->ReadContents(in); });
}

} // namespace

TEST_F(ValueTreeTest, AFirstCellGrowsTheTreeInOrderWithPlanesOnTop) {
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(5, 3, 2)), 0);
    EXPECT_EQ(Tree()->NodeCount(), 0) << "a lookup builds nothing";
    TExtendedDataParams p = Number(7.0);
    const int32_t index = Tree()->NewCell(T3DCoords(5, 3, 2), &p);
    // A capacity is the smallest power of two above the largest coordinate, since coordinate 0
    // takes a place too: 5 needs 8, 3 needs 4, and 2 needs 4 because a capacity of 2 holds only 0
    // and 1. Each doubling adds a level on top, so the chain from the root lists the growth
    // backwards: grown 0, 0, 1, 0, 1, 2, 2, read 2, 2, 1, 0, 1, 0, 0.
    EXPECT_EQ(Tree()->Capacity(kSpColumns), 8);
    EXPECT_EQ(Tree()->Capacity(kSpRows), 4);
    EXPECT_EQ(Tree()->Capacity(kSpPlanes), 4);
    // Grown: columns to 2 and 4, rows to 2, columns to 8, rows to 4, planes to 2 and 4; each
    // level stands above the ones before.
    EXPECT_EQ(ZeroChain(Tree()), (std::vector<int>{2, 2, 1, 0, 1, 0, 0}));
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(5, 3, 2)), index);
    const int32_t nodes = Tree()->NodeCount();
    // Two kinds of miss: column 100 is beyond the capacity of 8, while plane 3 fits in the
    // capacity of 4 and is missed only on the way down. Neither may add a node.
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(100, 1, 1)), 0);
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(5, 3, 3)), 0);
    EXPECT_EQ(Tree()->NodeCount(), nodes);
    // The sheet hears of its used area once, for the new cell; the lookups before and after it
    // report nothing.
    ASSERT_EQ(sheet->calls.size(), 1u);
    EXPECT_EQ(sheet->calls[0], (TMaxUseCall{kMaxUseAll, T3DCoords(5, 3, 2), true}));
}

TEST_F(ValueTreeTest, NodesAreARecordTypeOfEightBytes) {
    const TStruct* node = TStruct::FindClassInfo(kTreeNodeRecordType);
    ASSERT_NE(node, nullptr);
    ASSERT_GT(node->classIndex, 0);
    // The tests of the stored form step from node to node by kTreeNodeBytes, so their offsets hold
    // only while the registered record has this size.
    EXPECT_EQ(gClassList->InstanceSize(node->classIndex), kTreeNodeBytes);
}

TEST_F(ValueTreeTest, ADimensionGrowsOnlyWhenTheCoordinateReachesItsCapacity) {
    TExtendedDataParams p = Number(1.0);
    Tree()->NewCell(T3DCoords(3, 1, 1), &p);
    EXPECT_EQ(Tree()->Capacity(kSpColumns), 4) << "3 fits in a capacity of 4";
    EXPECT_EQ(Tree()->Capacity(kSpRows), 2);
    // 8192 is too small for 16000, so each dimension ends at 16384, the next power of two. That is
    // larger than the sheet itself.
    Tree()->NewCell(T3DCoords(16000, 16000, 16000), &p);
    EXPECT_EQ(Tree()->Capacity(kSpPlanes), 16384);
    EXPECT_NE(Tree()->FindCellIndex(T3DCoords(16000, 16000, 16000)), 0);
    // Coordinates run from 1 to 16000. Since 16001 is below the capacity of 16384, the capacity
    // alone would let it through; the limit of the sheet has to be checked as well. Coordinate 0
    // is refused at the other end.
    Tree()->SetCellIndexAt(16001, 1, 1, 0);
    Tree()->SetCellIndexAt(0, 1, 1, 0);
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(16001, 1, 1)), 0) << "outside the sheet: ignored";
}

TEST_F(ValueTreeTest, NewCellsRecordUndoAndTakeTheirBorderMark) {
    // The undo object notes what the tree reports to it. It takes part only once the group has
    // begun with it, so this has to happen before the first cell is made.
    TNotingUndo undo(sheet);
    TSafeSpUndoGroup edit(sheet, 0);
    edit.Begin(0, &undo);
    // The fixture's sheet reports a border for column 2 only, so of the two cells below the one in
    // column 2 gets the mark and the one in column 3 does not.
    sheet->borderColumn = 2;
    TExtendedDataParams a = Number(1.0), b = Number(2.0);
    const int32_t marked = Tree()->NewCell(T3DCoords(2, 1, 1), &a);
    const int32_t plain = Tree()->NewCell(T3DCoords(3, 1, 1), &b);
    EXPECT_EQ(undo.newCells, (std::vector<int32_t>{marked, plain}));
    EXPECT_TRUE(Cells()->FlagsAt(marked) & kCellBorderMark);
    EXPECT_FALSE(Cells()->FlagsAt(plain) & kCellBorderMark);
    TExtendedDataParams c = Number(3.0);
    // Writing to an occupied place keeps its index. For undo it counts as a saved old record, not
    // as another new cell.
    EXPECT_EQ(Tree()->NewCell(T3DCoords(2, 1, 1), &c), marked) << "an existing cell is rewritten";
    ASSERT_EQ(undo.saved.size(), 1u);
    EXPECT_EQ(undo.saved[0].index, marked);
}

TEST_F(ValueTreeTest, ANewCellKeepsTheWordsItIsGiven) {
    // A formula, a dependency and a merged-cell index given with a new cell are written with
    // it, with or without its value type; a border mark or transience given is not.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed);
        TExtendedDataParams p = Number(1.0);
        // The bits 0x0020 lie within the value type mask and are kept only when storeValueType is
        // set. The transient flag is given on purpose, to show that it is dropped.
        p.flags = static_cast<uint16_t>(p.flags | kCellHasFormula | kCellHasDependency |
                                        kCellHasUnion | kCellTransient | 0x0020);
        p.formula = 5;
        p.dependency = 6;
        p.unionIndex = 7;
        p.storeValueType = typed;
        // Each pass uses its own row, so both passes make a new cell; the same place twice would
        // test the rewriting of an existing one.
        const T3DCoords at(7, typed ? 2 : 1, 1);
        const int32_t index = Tree()->NewCell(at, &p);
        TCellDataSp read;
        Cells()->GetCellData(index, &read);
        EXPECT_EQ(read.flags & kCellKindMask, kCellKindDouble);
        EXPECT_EQ(read.flags & (kCellHasFormula | kCellHasDependency | kCellHasUnion),
                  kCellHasFormula | kCellHasDependency | kCellHasUnion);
        EXPECT_EQ(read.formula, 5u);
        EXPECT_EQ(read.dependency, 6u);
        EXPECT_EQ(read.unionIndex, 7u);
        EXPECT_EQ(read.flags & kCellTransient, 0);
        // The same bits went in both times, so the difference in the result comes from
        // storeValueType alone.
        EXPECT_EQ(read.flags & kCellValueTypeMask, typed ? 0x0020 : 0);
        EXPECT_EQ(read.flags & kCellBorderMark, 0);
    }
    // A formula alone, without a value, makes a cell with its formula.
    TExtendedDataParams formulaOnly;
    // The default parameters carry no value, so the formula flag and its word are all that NewCell
    // has to go on.
    formulaOnly.flags = kCellHasFormula;
    formulaOnly.formula = 9;
    const int32_t index = Tree()->NewCell(T3DCoords(8, 1, 1), &formulaOnly);
    TCellDataSp read;
    Cells()->GetCellData(index, &read);
    EXPECT_EQ(read.formula, 9u);
}

TEST_F(ValueTreeTest, DeletionKeepsDependedCellsAndForgetsTheIndex) {
    TExtendedDataParams p = Number(1.0);
    const T3DCoords at(4, 4, 1);
    const int32_t index = Tree()->NewCell(at, &p);
    // A dependency makes an unforced deletion stop and report why the cell was kept.
    Cells()->SetDependency(index, 12);
    const int16_t coords[3] = {4, 4, 1};
    EXPECT_EQ(Tree()->DeleteCell(coords, 0, 0, false, false), kCellKeptDependency);
    Cells()->SetUnionIndex(index, 3, nullptr, nullptr);
    // The reasons add up: with both a dependency and a union index the result is the sum of the
    // two codes, so a caller can tell which of them held the cell.
    EXPECT_EQ(Tree()->DeleteCell(coords, 0, 0, false, false), kCellKeptDependency + kCellKeptUnion);
    // A refused deletion changes nothing: the place still names the index and the index still
    // names the place.
    EXPECT_EQ(Tree()->FindCellIndex(at), index);
    T3DCoords where;
    EXPECT_EQ(Tree()->IndexToCoords(index, &where), 0);
    EXPECT_EQ(where, at);
    // The fourth argument forces the deletion past both reasons. The cell, its record and its
    // entry in the index list all go, and nothing is reported as kept.
    EXPECT_EQ(Tree()->DeleteCell(coords, 0, 0, true, false), 0);
    EXPECT_EQ(Tree()->FindCellIndex(at), 0);
    EXPECT_FALSE(Cells()->InUse(index));
    EXPECT_EQ(Tree()->IndexToCoords(index, &where), kStatusUnknownCell);
    // An index that was never handed out gets the same answer as one whose cell was deleted.
    EXPECT_EQ(Tree()->IndexToCoords(500, &where), kStatusUnknownCell);
    const int16_t nowhere[3] = {9000, 1, 1};
    // Row and plane are valid but column 9000 is beyond the grown tree. Deleting there gives 0
    // too, so 0 means that nothing was kept back, not that a cell was removed.
    EXPECT_EQ(Tree()->DeleteCell(nowhere, 0, 0, true, false), 0);
}

TEST_F(ValueTreeTest, DeletionWithUndoHandsTheRecordOver) {
    TNotingUndo undo(sheet);
    TSafeSpUndoGroup edit(sheet, 0);
    edit.Begin(0, &undo);
    TExtendedDataParams p = Number(1.0);
    const int32_t index = Tree()->NewCell(T3DCoords(1, 2, 1), &p);
    const int16_t coords[3] = {1, 2, 1};
    // The fifth argument asks for undo. The record then goes to the undo object instead of being
    // freed at once.
    EXPECT_EQ(Tree()->DeleteCell(coords, 0, 0, false, true), 0);
    EXPECT_EQ(undo.DeletedRecords(), 1);
    // The cell is gone; its record stays hidden for undo, its index not given to another.
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(1, 2, 1)), 0);
    ASSERT_TRUE(Cells()->InUse(index));
    EXPECT_TRUE(Cells()->FlagsAt(index) & kCellTransient);
    TExtendedDataParams other = Number(2.0);
    // Were the index given out again, the new cell would take over the record that undo needs to
    // bring the old cell back.
    EXPECT_NE(Tree()->NewCell(T3DCoords(1, 3, 1), &other), index);
}

// The source covers columns 2 to 5 and the target columns 3 to 6, so three columns belong to both.
// Moving upwards from column 2 would overwrite column 3 before it had moved; the test shows that
// the move copes with such an overlap.
TEST_F(ValueTreeTest, MovingABlockOneColumnOntoItself) {
    std::map<std::tuple<int, int>, int32_t> indexes;
    for (int16_t c = 2; c <= 5; ++c)
        for (int16_t r = 1; r <= 3; ++r) {
            TExtendedDataParams p = Number(c * 10 + r);
            indexes[{c, r}] = Tree()->NewCell(T3DCoords(c, r, 1), &p);
        }
    TExtendedDataParams lost = Number(99.0);
    // This cell lies in the target but outside the source, so it is overwritten and not moved.
    const int32_t doomed = Tree()->NewCell(T3DCoords(6, 2, 1), &lost);
    TNotingUndo undo(sheet);
    TSafeSpUndoGroup edit(sheet, 0);
    edit.Begin(0, &undo);
    // The ends of a range are exclusive: 6, 4, 2 closes columns 2 to 5, rows 1 to 3 and plane 1.
    // The second argument is a distance, not a place.
    Tree()->MoveCells(T3DRange::Of(2, 1, 1, 6, 4, 2), T3DCoords(1, 0, 0));
    for (int16_t r = 1; r <= 3; ++r)
        EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(2, r, 1)), 0);
    // A move carries the index along and does not copy the record. The cell made at (4, 2) with
    // value 42 must be found at (5, 2) under its old index, and the index must name the new place.
    for (const auto& [cell, index] : indexes) {
        const auto [c, r] = cell;
        const T3DCoords to(static_cast<int16_t>(c + 1), static_cast<int16_t>(r), 1);
        EXPECT_EQ(Tree()->FindCellIndex(to), index) << c << "," << r;
        T3DCoords where;
        EXPECT_EQ(Tree()->IndexToCoords(index, &where), 0);
        EXPECT_EQ(where, to);
    }
    EXPECT_NE(Tree()->FindCellIndex(T3DCoords(6, 2, 1)), doomed)
        << "the destination is emptied first";
    EXPECT_TRUE(Cells()->FlagsAt(doomed) & kCellTransient) << "its record kept hidden for undo";
    // The whole block is noted as a single move, not as one entry for each cell.
    ASSERT_EQ(undo.moves.size(), 1u);
    EXPECT_EQ(undo.moves[0].code, kUndoMoveCells);
}

// A plain set of the used places serves as the reference. For each random query the test searches
// that set from end to end and compares the result with the tree's ordered search.
TEST_F(ValueTreeTest, GetNextInRangeAgreesWithABruteForceOrder) {
    std::mt19937 random(16103);
    std::set<std::tuple<int, int, int>> used; // plane, row, column
    std::uniform_int_distribution<int> coord(1, 40), plane(1, 3);
    for (int i = 0; i < 400; ++i) {
        const int c = coord(random), r = coord(random), p = plane(random);
        TExtendedDataParams v = Number(i);
        Tree()->NewCell(
            T3DCoords(static_cast<int16_t>(c), static_cast<int16_t>(r), static_cast<int16_t>(p)),
            &v);
        // Places may be drawn twice. NewCell then rewrites the cell and the set ignores the
        // repeat, so the two stay in step.
        used.insert({p, r, c});
    }
    for (int query = 0; query < 300; ++query) {
        const int order = query % 2;
        auto s = [&] { return static_cast<int16_t>(coord(random)); };
        int16_t c1 = s(), c2 = s(), r1 = s(), r2 = s();
        // Range needs its start at or before its end, so the drawn bounds are put in order. The
        // ends are exclusive, hence the + 1 below, which also leaves one column or row when both
        // bounds are equal. Plane end 4 covers all three planes.
        if (c1 > c2) std::swap(c1, c2);
        if (r1 > r2) std::swap(r1, r2);
        const T3DRange range =
            T3DRange::Of(c1, r1, 1, static_cast<int16_t>(c2 + 1), static_cast<int16_t>(r2 + 1), 4);
        // The start is drawn apart from the range and may lie outside it, so the search also has
        // to find its way in from before and give up from behind.
        const T3DCoords from(s(), s(), static_cast<int16_t>(plane(random)));
        // The first used cell in range at or after `from`, planes first.
        auto key = [&](int c, int r, int p) {
            // Tuples compare from left to right, so the plane decides first, then the row or the
            // column by the order asked for.
            return order == kNextByRows ? std::make_tuple(p, r, c) : std::make_tuple(p, c, r);
        };
        std::tuple<int, int, int> best{99, 99, 99};
        bool found = false;
        for (const auto& [p, r, c] : used) {
            if (!range.Contains(T3DCoords(static_cast<int16_t>(c), static_cast<int16_t>(r),
                                          static_cast<int16_t>(p))))
                continue;
            const auto k = key(c, r, p);
            // By rows, a start at column 10, row 5, plane 1 has the key (1, 5, 10). A cell at
            // column 3, row 6 has (1, 6, 3) and counts as later although its column is smaller. An
            // equal key is not skipped, so a cell at the start itself is a valid answer.
            if (k < key(from.col, from.row, from.plane) || (found && k >= best)) continue;
            best = k;
            found = true;
        }
        // GetNextInRange takes the start in position and puts the place it found there, so it
        // works on a copy and from stays for the comparison.
        T3DCoords position = from;
        const int32_t index = Tree()->GetNextInRange(position, &range, order);
        if (!found) {
            EXPECT_EQ(index, 0) << query;
            // When nothing is found the position must be left as it was.
            EXPECT_EQ(position, from);
            continue;
        }
        ASSERT_NE(index, 0) << query;
        EXPECT_EQ(key(position.col, position.row, position.plane), best) << query;
        EXPECT_EQ(Tree()->FindCellIndex(position), index);
    }
    T3DCoords position(1, 1, 1);
    EXPECT_EQ(Tree()->GetNextInRange(position, nullptr, 2), 0) << "no such order";
}

TEST_F(ValueTreeTest, IteratorVisitsTheCellsOfItsFilterOnly) {
    std::set<std::tuple<int, int, int>> expected;
    for (int16_t c = 1; c <= 9; ++c)
        for (int16_t r = 1; r <= 9; r = static_cast<int16_t>(r + 2)) {
            TExtendedDataParams p = Number(c);
            Tree()->NewCell(T3DCoords(c, r, 1), &p);
            // Rows are 1, 3, 5, 7 and 9, of which the filter keeps 3, 5 and 7. With columns 3 to 5
            // that makes nine cells. The test repeats the half-open bounds of the filter by hand.
            if (c >= 3 && c < 6 && r >= 2 && r < 8) expected.insert({c, r, 1});
        }
    Cells()->SetUnionIndex(Tree()->FindCellIndex(T3DCoords(3, 3, 1)), 5, nullptr, nullptr);
    const T3DRange filter = T3DRange::Of(3, 2, 1, 6, 8, 2);
    TSPVRIterator it(Tree(), &filter);
    std::set<std::tuple<int, int, int>> seen;
    // The union index starts at -1, so the 0 expected for cells without one must have been written
    // by the iterator.
    int32_t index = 0, unionIndex = -1;
    T3DCoords at;
    TCellDataSp record;
    while (it.PlusPlus(index, &record, &at, &unionIndex)) {
        seen.insert({at.col, at.row, at.plane});
        EXPECT_EQ(Tree()->FindCellIndex(at), index);
        EXPECT_EQ(unionIndex, at == T3DCoords(3, 3, 1) ? 5 : 0);
    }
    EXPECT_EQ(seen, expected);
    // Column 16002 is outside the sheet, so this filter holds no place and the first step already
    // ends.
    const T3DRange improper = T3DRange::Of(16002, 1, 1, 16005, 5, 2);
    TSPVRIterator none(Tree(), &improper);
    EXPECT_FALSE(none.PlusPlus(index));
    // A null filter means no cells to this iterator. T3DTreeIterator treats null as the whole
    // sheet, so the two cannot be exchanged without a look at the filter.
    TSPVRIterator nothing(Tree(), nullptr);
    EXPECT_FALSE(nothing.PlusPlus(index));
}

TEST_F(ValueTreeTest, TreeWalksGoEitherWayAndStayInTheTreesChainWhileTheyLive) {
    for (int16_t c : {1, 7, 40, 3})
        for (int16_t r : {2, 9})
            for (int16_t p : {1, 3}) {
                TExtendedDataParams v = Number(c);
                Tree()->NewCell(T3DCoords(c, r, p), &v);
            }
    // Collects one whole walk, checking on the way that each index belongs to the place given with
    // it. The iterator is local, so it has left the tree's chain by the time the lambda returns.
    auto walk = [&](bool descending, const T3DRange* filter) {
        T3DTreeIterator it(Tree(), filter, descending);
        std::vector<std::pair<int32_t, T3DCoords>> cells;
        int32_t index = 0;
        T3DCoords at;
        while (it.Next(index, &at)) {
            EXPECT_EQ(Tree()->FindCellIndex(at), index);
            cells.emplace_back(index, at);
        }
        EXPECT_FALSE(it.More());
        return cells;
    };
    // Four columns, two rows and two planes give the 16 cells.
    const auto up = walk(false, nullptr);
    auto down = walk(true, nullptr);
    EXPECT_EQ(up.size(), 16u) << "the whole sheet by default";
    // A descending walk must be the exact mirror of an ascending one, not just visit the same
    // cells, so it is reversed before the comparison.
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
    const T3DRange filter = T3DRange::Of(2, 1, 1, 10, 10, 2);
    EXPECT_EQ(walk(false, &filter).size(), 4u); // columns 3 and 7, both rows, plane 1

    // The walks above have ended, and their iterators have taken themselves out of the chain.
    EXPECT_EQ(Tree()->Iterators(), nullptr);
    {
        T3DTreeIterator first(Tree());
        {
            TSPVRIterator second(Tree(), &filter);
            // The newest iterator stands at the head of the chain. When it goes out of scope the
            // head falls back to the one made before it.
            EXPECT_EQ(Tree()->Iterators(), &second);
        }
        EXPECT_EQ(Tree()->Iterators(), &first);
    }
    EXPECT_EQ(Tree()->Iterators(), nullptr);
}

TEST_F(ValueTreeTest, UsedAreaCollectsTheMaxima) {
    TExtendedDataParams empty, number = Number(0.0), shown = Number(2.0);
    const int32_t e = Tree()->NewCell(T3DCoords(9, 1, 1), &empty);
    // The cell at column 9 now has a formula but no value, so it counts as content and not as a
    // value.
    Cells()->SetFormula(e, 4, nullptr, nullptr);
    Tree()->NewCell(T3DCoords(2, 7, 1), &number);
    Tree()->NewCell(T3DCoords(1, 3, 2), &shown);
    TFlag3DCoordsList list;
    // The maxima are taken for each dimension apart, so they need not be the place of a cell.
    // Content reaches column 9 from the first cell, row 7 from the second and plane 2 from the
    // third. Without the formula cell the values reach only column 2.
    Tree()->CollectMaxUsed(&list, true);
    EXPECT_EQ(static_cast<const T3DCoords&>(*list.Find(kMaxUseContent | kMaxUseArea)),
              T3DCoords(9, 7, 2));
    EXPECT_EQ(static_cast<const T3DCoords&>(*list.Find(kMaxUseValue | kMaxUseArea)),
              T3DCoords(2, 7, 2));
    // A zero prints unless its style leaves zeros empty.
    EXPECT_EQ(static_cast<const T3DCoords&>(*list.Find(kMaxUseShown | kMaxUseArea)),
              T3DCoords(2, 7, 2));
    TFlag3DCoordsList some;
    // With false the shown area is not collected, and Find answers null for an entry that is not
    // there.
    Tree()->CollectMaxUsed(&some, false);
    EXPECT_EQ(some.Find(kMaxUseShown | kMaxUseArea), nullptr);
}

TEST_F(ValueTreeTest, StoredTreesAreReadInBothByteOrdersAndCheckedFirst) {
    // The columns 1, 4, 7 and so on up to 28 make ten cells, each in a row twice its column, so
    // swapped columns and rows would be noticed.
    for (int16_t c = 1; c <= 30; c = static_cast<int16_t>(c + 3)) {
        TExtendedDataParams p = Number(c);
        Tree()->NewCell(T3DCoords(c, static_cast<int16_t>(c * 2), 2), &p);
    }
    for (const bool highByteFirst : {false, true}) {
        const std::vector<uint8_t> bytes = Saved(Tree(), highByteFirst);
        CSpValueTree* back = new CSpValueTree(nullptr, true);
        ASSERT_EQ(Reopen(back, bytes, highByteFirst), 0);
        for (int16_t c = 1; c <= 30; c = static_cast<int16_t>(c + 3)) {
            const T3DCoords at(c, static_cast<int16_t>(c * 2), 2);
            const int32_t index = back->FindCellIndex(at);
            ASSERT_NE(index, 0);
            TCellDataSp record;
            back->CellData()->GetCellData(index, &record);
            TExtendedDataParams want = Number(c);
            EXPECT_EQ(record.value1, want.value1);
            EXPECT_EQ(record.value2, want.value2);
        }
        // Saving the tree that was read gives the same bytes, so reading lost nothing that the
        // stored form holds.
        EXPECT_EQ(Saved(back, highByteFirst), bytes);
        back->Release();
        // Every shortened form fails and leaves the tree as it was.
        for (size_t cut = 0; cut < bytes.size(); cut += 7) {
            CSpValueTree* partial = new CSpValueTree(nullptr, true);
            const std::vector<uint8_t> shorter(bytes.begin(),
                                               bytes.begin() + static_cast<long>(cut));
            EXPECT_NE(Reopen(partial, shorter, highByteFirst), 0) << cut;
            EXPECT_TRUE(partial->IsEmpty());
            partial->Release();
        }
    }
    // A stored node that points back at the root, tests no dimension, has unknown leaf flags
    // or names a cell beyond the records is refused.
    const std::vector<uint8_t> bytes = Saved(Tree(), false);
    // Root, dimension count, shifts, capacities; the node list's count (packed), data type and
    // element size; then the nodes.
    size_t first = 4 + 2 + 6 + 6;
    // A packed count takes one byte below 0x80 and two bytes here otherwise. The head before it
    // has a fixed 18 bytes.
    first += bytes[first] < 0x80 ? 1 : 2;
    first += 4 + 2;
    const auto root = static_cast<size_t>(Tree()->Root());
    // The patch below writes the root's number as a single byte followed by 0, so the number has
    // to be below 256.
    ASSERT_LT(root, 256u);
    // Nodes are numbered from 1 and stored in that order without gaps: node 3 starts 16 bytes
    // after the first. The bytes were saved low byte first, so the top byte of a node's first word
    // is at offset 3 and that of the second at offset 7.
    const size_t rootAt = first + (root - 1) * kTreeNodeBytes;
    struct Patch {
        size_t offset;
        std::vector<uint8_t> values;
    };
    const Patch patches[] = {
        {rootAt, {static_cast<uint8_t>(root), 0}}, // the root's 0-child is the root
        {first + 3, {7}},                          // the first node tests dimension 7
        {first + 7, {0x33}},                       // leaf flags 0x33
        {first, {0xFF, 0xFF}},                     // a cell index beyond the records
    };
    for (const Patch& patch : patches) {
        // Each patch goes into a fresh copy, so a refusal can come only from that one change.
        std::vector<uint8_t> bad = bytes;
        for (size_t i = 0; i < patch.values.size(); ++i)
            bad[patch.offset + i] = patch.values[i];
        CSpValueTree* tree = new CSpValueTree(nullptr, true);
        EXPECT_EQ(Reopen(tree, bad, false), kStatusBadCluster) << patch.offset;
        tree->Release();
    }
}

// The stored root and nodes are their words in the stream's byte order, the same bytes on any
// host: each node's two words read back from the bytes as that order gives them.
TEST_F(ValueTreeTest, StoredNodesAreTheirWordsInTheStreamsByteOrder) {
    for (int16_t c = 1; c <= 9; c = static_cast<int16_t>(c + 4)) {
        TExtendedDataParams p = Number(c);
        Tree()->NewCell(T3DCoords(c, 3, 1), &p);
    }
    // With a single node a wrong order or step between nodes would go unnoticed.
    ASSERT_GT(Tree()->NodeCount(), 1);
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? "high byte first" : "low byte first");
        const std::vector<uint8_t> bytes = Saved(Tree(), highByteFirst);
        // Puts a word together by shifts, so the result does not depend on the host's own byte
        // order. High byte first, the byte at i = 0 is shifted by 24 and the bytes 00 00 00 05
        // give 5; low byte first it is shifted by 0. The checked at() throws instead of reading
        // past the end.
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v |= uint32_t{bytes.at(at + i)} << (8 * (highByteFirst ? 3 - i : i));
            return v;
        };
        EXPECT_EQ(word(0), static_cast<uint32_t>(Tree()->Root()));
        // Past the head and the node list's count, data type and element size.
        size_t first = 4 + 2 + 6 + 6;
        first += bytes[first] < 0x80 ? 1 : 2;
        first += 4 + 2;
        for (int32_t n = 1; n <= Tree()->NodeCount(); ++n) {
            // The live node serves as the expected value, so the stored words must equal the ones
            // in memory, whichever order they were written in.
            const TTreeNode node = Tree()->NodeAt(n);
            const size_t at = first + static_cast<size_t>(n - 1) * kTreeNodeBytes;
            EXPECT_EQ(word(at), node.word0) << n;
            EXPECT_EQ(word(at + 4), node.word1) << n;
        }
    }
}

TEST_F(ValueTreeTest, AMillionCellsAreSavedReopenedAndFound) {
    constexpr int16_t kSide = 100;
    // The product is worked out in int, to which int16_t operands are promoted, so 1000000 does
    // not overflow.
    Tree()->Reserve(kSide * kSide * kSide);
    for (int16_t p = 1; p <= kSide; ++p)
        for (int16_t r = 1; r <= kSide; ++r)
            for (int16_t c = 1; c <= kSide; ++c) {
                TExtendedDataParams v;
                v.flags = kCellKindFixed;
                // The value spells out its place: plane 2, row 3, column 4 gives 2003004. Rows and
                // columns stay below 1000, so no two cells share a value, and a cell found under
                // the wrong place shows at once. The largest, 100100100, fits in 32 bits.
                v.value1 = static_cast<uint32_t>((p * 1000 + r) * 1000 + c);
                Tree()->NewCell(T3DCoords(c, r, p), &v);
            }
    EXPECT_EQ(Cells()->Count(), 1000000);
    const std::vector<uint8_t> bytes = Saved(Tree(), false);
    CSpValueTree* back = new CSpValueTree(nullptr, true);
    ASSERT_EQ(Reopen(back, bytes, false), 0);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> coord(1, kSide);
    // A random sample stands in for a check of the whole million; a place drawn twice does no
    // harm.
    for (int i = 0; i < 20000; ++i) {
        const auto c = static_cast<int16_t>(coord(random)), r = static_cast<int16_t>(coord(random)),
                   p = static_cast<int16_t>(coord(random));
        const int32_t index = back->FindCellIndex(T3DCoords(c, r, p));
        ASSERT_NE(index, 0);
        TCellDataSp record;
        back->CellData()->GetCellData(index, &record);
        ASSERT_EQ(record.value1, static_cast<uint32_t>((p * 1000 + r) * 1000 + c));
    }
    // Column 101 is still within the capacity of 128, so the lookup has to find out from the nodes
    // that no cell is there.
    EXPECT_EQ(back->FindCellIndex(T3DCoords(kSide + 1, 1, 1)), 0);
    back->Release();
}

TEST_F(ValueTreeTest, RepairGivesSharedRecordsACopyAndDropsUnnamedOnes) {
    TExtendedDataParams a = Number(1.0), b = Number(2.0), c = Number(3.0), d = Number(4.0);
    const T3DCoords atA(1, 1, 1), atB(2, 1, 1), atC(3, 1, 1);
    const int32_t indexA = Tree()->NewCell(atA, &a);
    const int32_t indexB = Tree()->NewCell(atB, &b);
    const int32_t indexC = Tree()->NewCell(atC, &c);
    // The record goes straight into the list, so no cell of the tree names it.
    const int32_t unnamed = Cells()->AddCellData(&d);
    // Now four records are in use but only two are named: A's by two cells and C's by one. B's own
    // record and the added one are left over.
    Tree()->SetCellIndex(atB, indexA); // B now shares A's record; B's own is named by no cell
    ASSERT_EQ(Tree()->FindCellIndex(atB), indexA);

    EXPECT_TRUE(Tree()->Repair());
    const int32_t nowA = Tree()->FindCellIndex(atA);
    const int32_t nowB = Tree()->FindCellIndex(atB);
    ASSERT_NE(nowA, 0);
    ASSERT_NE(nowB, 0);
    EXPECT_NE(nowA, nowB) << "each cell has its own record";
    // Takes a record as raw bytes of its own size, so the comparison covers the whole record and
    // not just its value.
    auto bytes = [&](int32_t index) {
        std::vector<uint8_t> out(Cells()->ElementSize(index));
        Cells()->GetAt(index, out.data(), static_cast<uint32_t>(out.size()), nullptr);
        return out;
    };
    // B ends up with the content of A's record, 1.0. Its former value 2.0 went with the record
    // that no cell named.
    EXPECT_EQ(bytes(nowA), bytes(nowB)) << "the copy holds the shared record";
    EXPECT_EQ(Tree()->FindCellIndex(atC), indexC);
    EXPECT_EQ(Cells()->UsedCount(), 3) << "records of A, B and C only";
    // A freed slot may be reused for the copy, so the index may still be in use, but then it has
    // to belong to A or B. The same holds for B's old index below.
    EXPECT_TRUE(!Cells()->InUse(unnamed) || unnamed == nowA || unnamed == nowB);
    for (const T3DCoords& at : {atA, atB, atC}) {
        T3DCoords where;
        ASSERT_EQ(Tree()->IndexToCoords(Tree()->FindCellIndex(at), &where), 0);
        EXPECT_EQ(where, at);
    }
    EXPECT_TRUE(!Cells()->InUse(indexB) || indexB == nowA || indexB == nowB);
    // The result tells whether anything was changed, so a second run on a sound tree must answer
    // false.
    EXPECT_FALSE(Tree()->Repair()) << "nothing more to do";
}

TEST_F(ValueTreeTest, ACloneHoldsCopiesOfNodesAndCleanedRecords) {
    TExtendedDataParams transient = Number(1.0), kept = Number(2.0), plain = Number(3.0);
    const T3DCoords atTransient(1, 1, 1), atKept(5, 3, 2), atPlain(9, 2, 1);
    const int32_t transientIndex = Tree()->NewCell(atTransient, &transient);
    const int32_t keptIndex = Tree()->NewCell(atKept, &kept);
    const int32_t plainIndex = Tree()->NewCell(atPlain, &plain);
    // The flag is set directly on the record, since NewCell drops a transient flag it is given.
    ASSERT_TRUE(
        Cells()->ChangeFlags(transientIndex, kCellTransient, kCellTransient, nullptr, nullptr));
    Cells()->SetDependency(keptIndex, 44);
    ASSERT_TRUE(Cells()->FlagsAt(transientIndex) & kCellTransient);

    CObject* made = Tree()->SimpleClone(nullptr, 0, 0);
    auto* copy = dynamic_cast<CSpValueTree*>(made);
    ASSERT_NE(copy, nullptr);
    // The copy takes over root, shifts, capacities and nodes unchanged, so the same walk ends at
    // the same index.
    EXPECT_EQ(copy->Root(), Tree()->Root());
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(copy->Shift(d), Tree()->Shift(d));
        EXPECT_EQ(copy->Capacity(d), Tree()->Capacity(d));
    }
    ASSERT_NE(copy->CellData(), nullptr);
    EXPECT_NE(copy->CellData(), Cells()) << "the records are copied";
    EXPECT_EQ(copy->CellData()->Class(), &CCellDataList::sClass);
    EXPECT_EQ(copy->NodeCount(), Tree()->NodeCount());
    // The nodes hold plain indexes, so the copied records must keep their positions although one
    // of them has been taken out.
    EXPECT_EQ(copy->FindCellIndex(atKept), keptIndex);
    EXPECT_EQ(copy->FindCellIndex(atPlain), plainIndex);
    // The copy's records are cleaned: the transient one is gone, dependencies cleared.
    EXPECT_EQ(copy->CellData()->GetDependency(keptIndex), 0u);
    EXPECT_EQ(Cells()->GetDependency(keptIndex), 44u) << "the source keeps its own";
    EXPECT_EQ(copy->CellData()->UsedCount(), 2);
    // Its cell is gone with it: the copy's tree named the deleted record's free slot.
    EXPECT_EQ(copy->FindCellIndex(atTransient), 0);
    // Cleaning touches the copy only; the source still has its transient cell.
    EXPECT_EQ(Tree()->FindCellIndex(atTransient), transientIndex);
    // The two trees change apart.
    TExtendedDataParams more = Number(4.0);
    // The place is far beyond the present capacities, so the copy has to grow new levels. If the
    // two trees shared their nodes, the source would be disturbed by it.
    copy->NewCell(T3DCoords(300, 300, 3), &more);
    EXPECT_EQ(Tree()->FindCellIndex(T3DCoords(300, 300, 3)), 0);
    EXPECT_NE(copy->FindCellIndex(T3DCoords(300, 300, 3)), 0);
    EXPECT_EQ(Tree()->FindCellIndex(atPlain), plainIndex);
    made->Release();
}

// A stored tree whose records were lost names indexes that no record answers: those cells go,
// so that a record made later is named by its own cell only.
TEST_F(ValueTreeTest, CellsWithoutRecordAreTakenOut) {
    const T3DCoords kept(1, 1, 1), lost(2, 1, 1), beyond(3, 5, 2), last(4, 4, 1);
    TExtendedDataParams p = Number(1.0);
    const int32_t first = Tree()->NewCell(kept, &p);
    const int32_t gone = Tree()->NewCell(lost, &p);
    const int32_t other = Tree()->NewCell(last, &p);
    // Two ways for a cell to lack its record: here an index far past the end of the list, and
    // below a record deleted from the list behind the tree's back.
    Tree()->SetCellIndex(beyond, 99);
    Cells()->DeleteAt(gone);
    // True says that cells were taken out. The second call further down finds none left and
    // answers false.
    EXPECT_TRUE(Tree()->UnlinkCellsWithoutRecord());
    EXPECT_EQ(Tree()->FindCellIndex(kept), first);
    EXPECT_EQ(Tree()->FindCellIndex(last), other);
    EXPECT_EQ(Tree()->FindCellIndex(lost), 0);
    EXPECT_EQ(Tree()->FindCellIndex(beyond), 0);
    T3DCoords where;
    EXPECT_EQ(Tree()->IndexToCoords(99, &where), kStatusUnknownCell);
    EXPECT_FALSE(Tree()->UnlinkCellsWithoutRecord());
    // The freed record goes to a new cell, which alone names it.
    const T3DCoords fresh(7, 7, 1);
    const int32_t made = Tree()->NewCell(fresh, &p);
    // Had the lost cell stayed in the tree, the reused index would belong to two places. It must
    // lead back to the fresh one alone.
    EXPECT_EQ(Tree()->IndexToCoords(made, &where), 0);
    EXPECT_EQ(where, fresh);
    EXPECT_EQ(Tree()->FindCellIndex(lost), 0);
}

// The index-to-coordinate list grows to an index it is told, forgets cleared ones, and rebuilt
// from its tree names every cell's place again (a cell whose record the list does not reach
// has none).
TEST_F(ValueTreeTest, TheIndexToCoordinateListFollowsItsTree) {
    // This list is separate from the one the tree keeps for itself, so changes to the tree do not
    // reach it until Rebuild. The holder owns it.
    TSafeObjPtr holder(new CIndToCoordList(Tree()));
    auto* list = static_cast<CIndToCoordList*>(holder.Get());
    T3DCoords where;
    EXPECT_FALSE(list->CoordsAt(1, &where));
    list->SetAt(5, T3DCoords(7, 8, 2));
    // Indexes start at 1, so setting index 5 in an empty list makes five entries, four of which
    // name no place.
    EXPECT_EQ(list->Count(), 5);
    ASSERT_TRUE(list->CoordsAt(5, &where));
    EXPECT_EQ(where, T3DCoords(7, 8, 2));
    EXPECT_FALSE(list->CoordsAt(4, &where)) << "the indexes it grew over are unknown";
    EXPECT_TRUE(list->Holds(5, T3DCoords(7, 8, 2)));
    list->ClearAt(5);
    EXPECT_FALSE(list->CoordsAt(5, &where));
    list->ClearAt(99); // beyond the list: nothing to forget
    // Index 0 stands for no cell, so nothing is stored and the count stays at 5.
    list->SetAt(0, T3DCoords(1, 1, 1));
    EXPECT_EQ(list->Count(), 5);

    std::vector<std::pair<T3DCoords, int32_t>> cells;
    for (const T3DCoords& at : {T3DCoords(1, 1, 1), T3DCoords(300, 2, 1), T3DCoords(4, 9000, 3)}) {
        TExtendedDataParams p = Number(1.0);
        cells.emplace_back(at, Tree()->NewCell(at, &p));
    }
    // The list was not told of the three new cells and still has five entries. Rebuilding must
    // find the cells through the tree and bring the count to that of the records.
    list->Rebuild();
    EXPECT_EQ(list->Count(), Cells()->Count());
    for (const auto& [at, index] : cells) {
        ASSERT_TRUE(list->CoordsAt(index, &where)) << index;
        EXPECT_EQ(where, at);
    }
    // The tree's own list forgets a deleted cell, and the index answers unknown.
    const int16_t doomed[3] = {300, 2, 1};
    // From here on the tree's own list is asked, through IndexToCoords. Only the deleted cell's
    // entry goes; the index of another cell still leads to its place.
    ASSERT_EQ(Tree()->DeleteCell(doomed, 0, 0, true, false), 0);
    EXPECT_EQ(Tree()->IndexToCoords(cells[1].second, &where), kStatusUnknownCell);
    EXPECT_EQ(Tree()->IndexToCoords(cells[2].second, &where), 0);
    EXPECT_EQ(where, cells[2].first);
}
