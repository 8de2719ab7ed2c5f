// The formatting matrices of a sheet: records over ranges, the canonical run-length form,
// structure edits, the walk, and the border matrices with their shared edges.
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include "core/kernel/value.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TCellStyle Style(uint32_t flags) {
    TCellStyle s;
    s.flags = flags;
    return s;
}

T3DRange Box(int16_t c, int16_t r, int16_t p, int16_t ce, int16_t re, int16_t pe) {
    return T3DRange::Of(c, r, p, ce, re, pe);
}

// The runs of one line as "columns:flags" pieces.
std::string LineOf(const CSpMatrixCellStyleList* list, int16_t row, int16_t plane = 1) {
    std::string out;
    TSpNewMatrixIterator walk(list, Box(1, row, plane, kSpEndLine, static_cast<int16_t>(row + 1),
                                        static_cast<int16_t>(plane + 1)));
    TCellStyle s;
    T3DRange box;
    while (walk.PlusPlus(&s, &box))
        out += std::to_string(box.colStart) + "-" + std::to_string(box.colEnd - 1) + ":" +
               std::to_string(s.flags) + " ";
    return out;
}

class MatrixListTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        list = new CSpMatrixCellStyleList(sheet, sheet);
    }
    void TearDown() override {
        list->Release();
        SheetTest::TearDown();
    }
    CSpMatrixCellStyleList* list = nullptr;
};

TEST_F(MatrixListTest, ANewListIsOneDefaultBox) {
    EXPECT_TRUE(list->IsAllDefault());
    TCellStyle s = Style(9);
    T2DRange run;
    ASSERT_TRUE(list->LookupAt({7, 9, 3}, &s, &run));
    EXPECT_EQ(s, TCellStyle());
    EXPECT_EQ(run.colStart, 1);
    EXPECT_EQ(run.colEnd, kSpEndLine);
    EXPECT_EQ(run.rowEnd, kSpEndLine);
    TSpNewMatrixIterator walk(list, gMaxRangeSp);
    T3DRange box;
    ASSERT_TRUE(walk.PlusPlus(&s, &box));
    EXPECT_EQ(box, gMaxRangeSp);
    EXPECT_FALSE(walk.PlusPlus(&s, &box));
}

// One cell set cuts the sheet into the bands, lines and entries around it; set back, the
// matrix folds into one box again.
TEST_F(MatrixListTest, OneCellSetAndSetBackFoldsTheMatrix) {
    const TCellStyle a = Style(1);
    EXPECT_EQ(list->SetRangeData(Box(5, 7, 1, 6, 8, 2), &a), kStatusMatrixChanged);
    ASSERT_EQ(list->Levels().size(), 2u);
    EXPECT_EQ(list->Levels()[0].planes, 1);
    EXPECT_EQ(list->Levels()[1].planes, 15999);
    const auto& lines = list->Levels()[0].lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rows, 6);
    EXPECT_EQ(lines[1].rows, 1);
    EXPECT_EQ(lines[2].rows, 15993);
    EXPECT_EQ(lines[1].entries.size(), 3u);
    EXPECT_EQ(LineOf(list, 7), "1-4:0 5-5:1 6-16000:0 ");
    T2DRange run;
    TCellStyle got;
    list->LookupAt({5, 7, 1}, &got, &run);
    EXPECT_EQ(got, a);
    EXPECT_EQ(run.colStart, 5);
    EXPECT_EQ(run.rowEnd, 8);
    // Nothing changes: 0, and the structure stays as it is.
    EXPECT_EQ(list->SetRangeData(Box(5, 7, 1, 6, 8, 2), &a), 0);
    const TCellStyle none;
    EXPECT_EQ(list->SetRangeData(Box(5, 7, 1, 6, 8, 2), &none), kStatusMatrixChanged);
    EXPECT_TRUE(list->IsAllDefault());
    EXPECT_EQ(list->Levels().size(), 1u);
}

// Records over ranges, later ones over earlier ones, read back cell by cell.
TEST_F(MatrixListTest, RangesSetReadBackCellByCell) {
    struct TCase {
        T3DRange range;
        uint32_t flags;
    };
    const TCase sets[] = {{Box(2, 2, 1, 6, 6, 2), 1},
                          {Box(4, 4, 1, 9, 9, 3), 2},
                          {Box(1, 5, 1, kSpEndLine, 6, 2), 4},
                          {Box(kSpWholeStart, 20, 1, kSpWholeEnd, 21, 2), 8}};
    for (const TCase& c : sets) {
        const TCellStyle s = Style(c.flags);
        list->SetRangeData(c.range, &s);
    }
    struct TProbe {
        T3DCoords cell;
        uint32_t flags;
    };
    const TProbe probes[] = {{{2, 2, 1}, 1}, {{5, 3, 1}, 1},  {{4, 4, 1}, 2},      {{8, 8, 2}, 2},
                             {{8, 8, 3}, 0}, {{3, 5, 1}, 4},  {{16000, 5, 1}, 4},  {{3, 4, 1}, 1},
                             {{9, 9, 1}, 0}, {{1, 20, 1}, 8}, {{16000, 20, 1}, 8}, {{1, 20, 2}, 0}};
    for (const TProbe& p : probes)
        EXPECT_EQ(list->CellStyleAt(p.cell).flags, p.flags)
            << p.cell.col << "," << p.cell.row << "," << p.cell.plane;
}

// The whole sheet as the range changes the default record too.
TEST_F(MatrixListTest, TheWholeSheetChangesTheDefault) {
    const TCellStyle s = Style(0x4000);
    EXPECT_EQ(list->SetDefaultData(gSelAllRangeSp, &s), kStatusMatrixChanged);
    EXPECT_EQ(list->Default(), s);
    EXPECT_TRUE(list->IsAllDefault());
}

// Columns removed or inserted in a line [1..10 A][11..16000 B].
TEST_F(MatrixListTest, ColumnsRemovedAndInsertedShiftTheLine) {
    struct TCase {
        bool insert;
        bool fill;
        int16_t at;
        int16_t width;
        const char* line;
    };
    const TCase cases[] = {
        {false, true, 3, 2, "1-8:1 9-15998:2 15999-16000:0 "},
        {true, true, 5, 2, "1-12:1 13-16000:2 "},
        {true, false, 5, 2, "1-4:1 5-6:0 7-12:1 13-16000:2 "},
        // At the border between the runs the left one goes on.
        {true, true, 11, 3, "1-13:1 14-16000:2 "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.line);
        const TCellStyle a = Style(1), b = Style(2);
        list->SetRangeData(Box(1, 1, 1, 11, kSpEndLine, 2), &a);
        list->SetRangeData(Box(11, 1, 1, kSpEndLine, kSpEndLine, 2), &b);
        list->SetOptions(c.fill ? kMatrixOptionsSet | kMatrixFillFromNeighbours
                                : kMatrixOptionsSet);
        const T3DRange columns =
            Box(c.at, kSpWholeStart, 1, static_cast<int16_t>(c.at + c.width), kSpWholeEnd, 2);
        T3DRange changed;
        if (c.insert)
            list->InsertRange(columns, kSpDirRight, &changed);
        else
            list->RemoveRange(columns, kSpDirLeft, &changed);
        EXPECT_EQ(LineOf(list, 300), c.line);
        EXPECT_EQ(changed.colEnd, kSpEndLine);
        list->PutPatches({});
    }
}

// Rows removed and inserted: the records move with their rows.
TEST_F(MatrixListTest, RowsRemovedAndInsertedMoveTheRecords) {
    const TCellStyle a = Style(1);
    list->SetRangeData(Box(2, 5, 1, 3, 6, 2), &a); // B5
    list->InsertRange(Box(kSpWholeStart, 2, 1, kSpWholeEnd, 4, 2), kSpDirBottom);
    EXPECT_EQ(list->CellStyleAt({2, 5, 1}).flags, 0u);
    EXPECT_EQ(list->CellStyleAt({2, 7, 1}).flags, 1u);
    // Only the rows of a block's columns move down.
    list->InsertRange(Box(2, 1, 1, 3, 2, 2), kSpDirBottom);
    EXPECT_EQ(list->CellStyleAt({2, 8, 1}).flags, 1u);
    list->RemoveRange(Box(kSpWholeStart, 1, 1, kSpWholeEnd, 8, 2), kSpDirTop);
    EXPECT_EQ(list->CellStyleAt({2, 1, 1}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({2, 2, 1}).flags, 0u);
    list->RemoveRange(Box(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2), kSpDirTop);
    EXPECT_TRUE(list->IsAllDefault());
}

// Inserting at row 1 where rows 1 and 2 share a line continues that line downwards.
TEST_F(MatrixListTest, RowsInsertedAtTheTopTakeTheLineBelow) {
    const TCellStyle a = Style(1);
    list->SetRangeData(Box(1, 1, 1, 4, 3, 2), &a);
    list->InsertRange(Box(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2), kSpDirBottom);
    for (int16_t row = 1; row <= 3; ++row)
        EXPECT_EQ(list->CellStyleAt({2, row, 1}).flags, 1u) << row;
    EXPECT_EQ(list->CellStyleAt({2, 4, 1}).flags, 0u);
}

// A merged-cell mark never travels into new cells.
TEST_F(MatrixListTest, TheMergedCellMarkStaysBehind) {
    const TCellStyle merged = Style(0x8 | 1);
    list->SetRangeData(Box(1, 1, 1, 4, 3, 2), &merged);
    list->InsertRange(Box(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2), kSpDirBottom);
    EXPECT_EQ(list->CellStyleAt({2, 3, 1}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({2, 2, 1}).flags, 9u);
}

TEST_F(MatrixListTest, PlanesRemovedOnlyToTheFront) {
    const TCellStyle a = Style(1);
    list->SetRangeData(Box(1, 1, 3, 2, 2, 4), &a);
    list->RemoveRange(Box(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2), kSpDirTop);
    EXPECT_EQ(list->CellStyleAt({1, 1, 3}).flags, 1u);
    list->RemoveRange(Box(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2),
                      kSpDirFront);
    EXPECT_EQ(list->CellStyleAt({1, 1, 2}).flags, 1u);
    EXPECT_EQ(list->CellStyleAt({1, 1, 3}).flags, 0u);
}

TEST_F(MatrixListTest, AMoveInsideOneRecordChangesNothing) {
    const TCellStyle a = Style(1);
    list->SetRangeData(Box(1, 1, 1, 20, 20, 2), &a);
    list->MoveLines(Box(3, 3, 1, 5, 5, 2), T3DCoords(2, 2, 0), false);
    for (int16_t c = 1; c < 20; ++c)
        EXPECT_EQ(list->CellStyleAt({c, 4, 1}).flags, 1u) << c;
    // Without neighbours to continue, the vacated cells take the default.
    list->SetOptions(kMatrixOptionsSet);
    list->MoveLines(Box(3, 3, 1, 5, 5, 2), T3DCoords(2, 2, 0), false);
    EXPECT_EQ(list->CellStyleAt({3, 3, 1}).flags, 0u);
    EXPECT_EQ(list->CellStyleAt({5, 5, 1}).flags, 1u);
}

// The walk yields the same boxes backward as forward, in the reverse order.
TEST_F(MatrixListTest, TheWalkBackwardIsTheForwardWalkReversed) {
    const TCellStyle a = Style(1), b = Style(2);
    list->SetRangeData(Box(2, 2, 1, 5, 5, 3), &a);
    list->SetRangeData(Box(4, 3, 2, 8, 4, 4), &b);
    const T3DRange r = Box(1, 1, 1, 10, 10, 5);
    std::vector<std::pair<T3DRange, uint32_t>> forward, backward;
    TSpNewMatrixIterator walk(list, r);
    TCellStyle s;
    T3DRange box;
    while (walk.PlusPlus(&s, &box))
        forward.emplace_back(box, s.flags);
    walk.SetIterDirection(true); // no change: no reset
    EXPECT_FALSE(walk.PlusPlus(&s, &box));
    walk.SetIterDirection(false);
    while (walk.PlusPlus(&s, &box))
        backward.emplace_back(box, s.flags);
    ASSERT_FALSE(forward.empty());
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    int32_t cells = 0;
    for (const auto& [b2, f] : forward)
        cells += b2.Width(kSpColumns) * b2.Width(kSpRows) * b2.Width(kSpPlanes);
    EXPECT_EQ(cells, 9 * 9 * 4);
}

TEST_F(MatrixListTest, TheUsedExtentReachesTheLastFormattedCell) {
    T3DCoords last(1, 1, 1);
    list->UsedExtent(&last, 0);
    EXPECT_EQ(last, T3DCoords(1, 1, 1));
    const TCellStyle a = Style(1);
    list->SetRangeData(Box(10, 20, 3, 11, 21, 4), &a);
    list->UsedExtent(&last, 0);
    EXPECT_EQ(last, T3DCoords(10, 20, 3));
    // A long run counts with its first column, unless everything counts.
    list->SetRangeData(Box(11, 30, 1, 9001, 31, 2), &a);
    T3DCoords counted(1, 1, 1);
    list->UsedExtent(&counted, 0);
    EXPECT_EQ(counted.col, 11);
    list->UsedExtent(&counted, kMatrixExtentCountAll);
    EXPECT_EQ(counted.col, 9000);
}

// ---- borders ----

class BorderMatrixTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        borders = new CSpMatrixBorderMgr(sheet, sheet);
        borders->SetDefaultBorderStyle(kStyle);
    }
    void TearDown() override {
        borders->Release();
        SheetTest::TearDown();
    }
    int32_t On(uint32_t sideSet, const T3DRange& range) {
        TValue on(kTypeEnumeration, kBorderOn);
        return borders->ApplyBorders(kPropBorderOnOff, {range}, &on, sideSet, 0, true, nullptr);
    }
    static constexpr int16_t kStyle = 7;
    CSpMatrixBorderMgr* borders = nullptr;
};

// A left border is side B of the vertical lines along the range's left edge only: the cells
// left of it keep no right border, and no winner is noted.
TEST_F(BorderMatrixTest, ALeftBorderIsSideBOfTheLeftEdge) {
    EXPECT_EQ(On(kBorderSideLeft, Box(3, 2, 1, 5, 4, 2)), kStatusMatrixChanged);
    for (int16_t row = 2; row < 4; ++row) {
        const TSpBorderEdge e = borders->FirstBorderList()->EdgeAt(row, 3, 1, nullptr);
        EXPECT_EQ(e.b.style, kStyle);
        EXPECT_EQ(e.a.style, 0);
        EXPECT_EQ(e.flags & kBorderWinnerMask, 0u);
    }
    EXPECT_EQ(borders->BordersOfCell({3, 2, 1}).left.style, kStyle);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, 0);
    EXPECT_EQ(borders->BordersOfCell({4, 2, 1}).left.style, 0);
    EXPECT_EQ(borders->BordersOfCell({3, 4, 1}).left.style, 0);
    EXPECT_TRUE(borders->SecondBorderList()->IsAllDefault());
}

// The sides each side set gives, read back cell by cell over B2:C3.
TEST_F(BorderMatrixTest, SideSetsGiveTheirSides) {
    struct TCase {
        uint32_t sideSet;
        // left, right, top and bottom of B2, then of C3
        int16_t b2[4];
        int16_t c3[4];
    };
    const int16_t s = kStyle;
    const TCase cases[] = {
        {kBorderSideOutline, {s, 0, s, 0}, {0, s, 0, s}},
        {kBorderSideAll, {s, s, s, s}, {s, s, s, s}},
        {kBorderSideInnerVertical, {0, s, 0, 0}, {s, 0, 0, 0}},
        {kBorderSideInnerHorizontal, {0, 0, 0, s}, {0, 0, s, 0}},
        {kBorderSideBottom, {0, 0, 0, 0}, {0, 0, 0, s}},
        {kBorderSideInnerRight, {0, s, 0, 0}, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sideSet);
        TValue off(kTypeEnumeration, kBorderOff);
        borders->ApplyBorders(kPropBorderOnOff, {gMaxRangeSp}, &off, kBorderSideAll, 0, true,
                              nullptr);
        On(c.sideSet, Box(2, 2, 1, 4, 4, 2));
        const auto sides = [](const TSpAllBorders& a) {
            return std::vector<int16_t>{a.left.style, a.right.style, a.top.style, a.bottom.style};
        };
        EXPECT_EQ(sides(borders->BordersOfCell({2, 2, 1})), std::vector<int16_t>(c.b2, c.b2 + 4));
        EXPECT_EQ(sides(borders->BordersOfCell({3, 3, 1})), std::vector<int16_t>(c.c3, c.c3 + 4));
    }
}

// Two cells share the line between them: the right border of one and the left of the other are
// the two sides of one edge, and the one set last wins.
TEST_F(BorderMatrixTest, NeighboursShareTheirEdge) {
    On(kBorderSideRight, Box(2, 2, 1, 3, 3, 2)); // B2's right: side A of line C
    TValue other(kTypeLineStyleIndex, 9);
    borders->ApplyBorders(kPropBorderLineStyle, {Box(3, 2, 1, 4, 3, 2)}, &other, kBorderSideLeft, 0,
                          true, nullptr);
    // Without a draw-style list the index is not known: C2's left stays empty.
    EXPECT_EQ(borders->BordersOfCell({3, 2, 1}).left.style, 0);
    On(kBorderSideLeft, Box(3, 2, 1, 4, 3, 2));
    const TSpBorderEdge e = borders->FirstBorderList()->EdgeAt(2, 3, 1, nullptr);
    EXPECT_EQ(e.a.style, kStyle);
    EXPECT_EQ(e.b.style, kStyle);
    EXPECT_EQ(e.flags & kBorderWinnerMask, kBorderWinnerB);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, kStyle);
}

TEST_F(BorderMatrixTest, TheBottomOfTheLastRowIsTheLastLine) {
    On(kBorderSideBottom, Box(1, 16000, 1, 2, kSpEndLine, 2));
    EXPECT_EQ(borders->SecondBorderList()->EdgeAt(1, kSpEndLine, 1, nullptr).a.style, kStyle);
    EXPECT_EQ(borders->BordersOfCell({1, 16000, 1}).bottom.style, kStyle);
}

TEST_F(BorderMatrixTest, ValuesOfARange) {
    TValue answer;
    EXPECT_EQ(borders->BorderValueForRange(kPropBorderPresence, Box(2, 2, 1, 3, 5, 2), &answer,
                                           kBorderSideInnerVertical),
              kStatusRefused);
    EXPECT_EQ(borders->BorderValueForRange(kPropBorderPartial, Box(2, 2, 1, 3, 5, 2), &answer,
                                           kBorderSideTop),
              kStatusRefused);
    On(kBorderSideTop, Box(2, 2, 1, 3, 3, 2));
    const struct {
        T3DRange range;
        int32_t presence;
    } cases[] = {{Box(2, 2, 1, 3, 3, 2), kBorderPresenceAll},
                 {Box(2, 2, 1, 4, 3, 2), kBorderPresenceMixed},
                 {Box(5, 5, 1, 6, 6, 2), kBorderPresenceNone}};
    for (const auto& c : cases) {
        ASSERT_EQ(
            borders->BorderValueForRange(kPropBorderPresence, c.range, &answer, kBorderSideTop), 0);
        EXPECT_EQ(static_cast<int32_t>(answer.payload), c.presence);
    }
    // 'boOn' on a side that has a border keeps its style.
    TValue on(kTypeEnumeration, kBorderOn);
    borders->SetDefaultBorderStyle(3);
    EXPECT_EQ(borders->ApplyBorders(kPropBorderOnOff, {Box(2, 2, 1, 3, 3, 2)}, &on, kBorderSideTop,
                                    0, true, nullptr),
              0);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).top.style, kStyle);
}

// Lines inside a merged cell are suppressed: they keep no border and take none until released.
TEST_F(BorderMatrixTest, SuppressedLinesTakeNoBorders) {
    On(kBorderSideAll, Box(2, 2, 1, 4, 4, 2));
    TValue yes(kTypeBoolean, 1);
    borders->ApplyBorders(kPropBorderSuppressed, {Box(2, 2, 1, 4, 4, 2)}, &yes,
                          kBorderSideInnerVertical, 0, true, nullptr);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, 0);
    On(kBorderSideAll, Box(2, 2, 1, 4, 4, 2));
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, 0);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).left.style, kStyle);
    TValue no(kTypeBoolean, 0);
    borders->ApplyBorders(kPropBorderSuppressed, {Box(2, 2, 1, 4, 4, 2)}, &no,
                          kBorderSideInnerVertical, 0, true, nullptr);
    On(kBorderSideAll, Box(2, 2, 1, 4, 4, 2));
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).right.style, kStyle);
}

// Inserted and removed lines move the borders, the vertical list taking the transposed edit.
TEST_F(BorderMatrixTest, StructureEditsMoveTheBorders) {
    On(kBorderSideOutline, Box(3, 3, 1, 4, 4, 2)); // C3
    borders->InsertRange(Box(kSpWholeStart, 1, 1, kSpWholeEnd, 3, 2), kSpDirBottom);
    borders->InsertRange(Box(1, kSpWholeStart, 1, 2, kSpWholeEnd, 2), kSpDirRight);
    const TSpAllBorders moved = borders->BordersOfCell({4, 5, 1}); // D5
    EXPECT_EQ(moved.left.style, kStyle);
    EXPECT_EQ(moved.right.style, kStyle);
    EXPECT_EQ(moved.top.style, kStyle);
    EXPECT_EQ(moved.bottom.style, kStyle);
    EXPECT_EQ(borders->BordersOfCell({3, 3, 1}), TSpAllBorders());
    borders->RemoveRange(Box(1, kSpWholeStart, 1, 2, kSpWholeEnd, 2), kSpDirLeft);
    EXPECT_EQ(borders->BordersOfCell({3, 5, 1}).left.style, kStyle);
    // The walk yields C5 with its four sides and the cells around it without.
    TSpNewMatrixBorderIterator walk(borders, Box(1, 5, 1, 6, 6, 2));
    TSpAllBorders b;
    T3DRange run;
    std::vector<std::pair<int16_t, int16_t>> runs;
    while (walk.PlusPlus(&b, &run)) {
        runs.emplace_back(run.colStart, run.colEnd);
        if (run.colStart == 3) {
            EXPECT_EQ(b.bottom.style, kStyle);
        }
    }
    const std::vector<std::pair<int16_t, int16_t>> expected{{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    EXPECT_EQ(runs, expected);
}

// A row inserted between two boxed cells splits their shared line: the cell above keeps its
// bottom border, the cell below takes its top border along, and the new row has none; removing
// the row joins them again.
TEST_F(BorderMatrixTest, AnInsertedRowSplitsTheSharedLine) {
    On(kBorderSideOutline, Box(2, 2, 1, 3, 3, 2)); // B2
    On(kBorderSideOutline, Box(2, 3, 1, 3, 4, 2)); // B3
    const auto topBottom = [&](int16_t row) {
        const TSpAllBorders b = borders->BordersOfCell({2, row, 1});
        return std::make_pair(b.top.style, b.bottom.style);
    };
    borders->InsertRange(Box(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2), kSpDirBottom);
    EXPECT_EQ(topBottom(2), std::make_pair(kStyle, kStyle));
    EXPECT_EQ(topBottom(3), std::make_pair(int16_t{0}, int16_t{0}));
    EXPECT_EQ(topBottom(4), std::make_pair(kStyle, kStyle));
    // Columns inserted before B shift the vertical lines the same way.
    borders->InsertRange(Box(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2), kSpDirRight);
    EXPECT_EQ(borders->BordersOfCell({3, 2, 1}).left.style, kStyle);
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}), TSpAllBorders());
    EXPECT_EQ(borders->BordersOfCell({1, 2, 1}).right.style, 0);
    borders->RemoveRange(Box(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2), kSpDirLeft);
    borders->RemoveRange(Box(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2), kSpDirTop);
    EXPECT_EQ(topBottom(2), std::make_pair(kStyle, kStyle));
    EXPECT_EQ(topBottom(3), std::make_pair(kStyle, kStyle));
    EXPECT_EQ(borders->BordersOfCell({2, 2, 1}).left.style, kStyle);
}

} // namespace
