// Selected cells dragged by their frame: the sheet view under the pointer names where they would
// land (the place of the grabbed cell, or room made before a column or row), the drop hands the
// selection to the sheet there, and the cells move (or are copied) as one undo step.
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "desktop/drag_drop/dragger.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "ui/views/view_hit_test.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

T3DRange Cells(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
    return T3DRange::Of(cs, rs, 1, ce, re, 2);
}

class SpCellDragTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        view = new TNotingSpView(document, sheet, nullptr, nullptr, TRect(0, 0, Pt(600), Pt(300)),
                                 0, false);
        view->focus = new TSheetFocus;
        cells = new CSpSelection(sheet, 0, nullptr, 0);
        dispatcher->Start();
    }
    void TearDown() override {
        cells->Release();
        view->Release();
        SheetDispatchTest::TearDown();
    }
    // The middle of the cell in the view, or the point `dx` points right of its left edge.
    TPoint At(int16_t col, int16_t row, Fixed dx = -1) {
        TRect r;
        view->RangeToRect(Cells(col, row, col + 1, row + 1), &r);
        return TPoint(dx < 0 ? (r.left + r.right) / 2 : r.left + dx, (r.top + r.bottom) / 2);
    }
    // Drags the selection, grabbed at `grabbed`, to the point and lets it go there.
    void DragTo(const T3DCoords& grabbed, const TPoint& to, uint32_t effect) {
        TempRef<CDragger> drag(new CDragger(nullptr));
        TValue grab;
        cells->GrabbedCellValue(grabbed, &grab);
        drag->SetDragSelection(cells, nullptr, &grab);
        drag->PrepareDrag(false);
        TViewHitTest test;
        TValue hit;
        test.point = to;
        test.message = kHitTestDrag;
        test.dragger = drag.Get();
        test.result = &hit;
        bool taken = false, goOn = true;
        view->DoHitTest(&test, &taken, &goOn);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(test.dropHit) << "the sheet view takes the drop";
        EXPECT_TRUE(drag->CanDrop());
        TToken target;
        view->GetHitToken(&target, hit);
        ASSERT_EQ(*target, sheet);
        cells->DropAt(&target, effect, drag.Get());
        ASSERT_TRUE(Settle());
    }
    // The numbers of the cells in the block, row by row (-1 for none).
    std::vector<double> Numbers(const T3DRange& block) {
        std::vector<double> out;
        for (int16_t r = block.rowStart; r < block.rowEnd; ++r)
            for (int16_t c = block.colStart; c < block.colEnd; ++c)
                out.push_back(Number(T3DCoords(c, r, 1)));
        return out;
    }

    TNotingSpView* view = nullptr;
    CSpSelection* cells = nullptr;
};

TEST_F(SpCellDragTest, DraggedCellsMoveOrAreCopiedWhereTheyAreLetGoAsOneUndoStep) {
    struct TCase {
        const char* what;
        std::vector<T3DRange> selected;
        T3DCoords grabbed;
        TPoint to;
        uint32_t effect;
        std::vector<std::pair<T3DCoords, double>> after;
        std::vector<T3DRange> landed; // the ranges selected afterwards
    };
    // B2 = 7, C3 = 8, D4 = 5, E2 = 9, B9 = 6; columns are 64 points wide.
    const TCase cases[] = {
        {"a block grabbed by its second cell",
         {Cells(2, 2, 4, 4)},
         T3DCoords(3, 2, 1),
         At(6, 5),
         0,
         {{{5, 5, 1}, 7}, {{6, 6, 1}, 8}, {{2, 2, 1}, -1}, {{3, 3, 1}, -1}, {{5, 2, 1}, 9}},
         {Cells(5, 5, 7, 7)}},
        {"a copy",
         {Cells(2, 2, 4, 4)},
         T3DCoords(2, 2, 1),
         At(5, 6),
         kSelDropEffectCopy,
         {{{5, 6, 1}, 7}, {{6, 7, 1}, 8}, {{2, 2, 1}, 7}, {{3, 3, 1}, 8}},
         {Cells(5, 6, 7, 8)}},
        {"two ranges keep their distance",
         {Cells(2, 2, 3, 3), Cells(4, 4, 5, 5)},
         T3DCoords(2, 2, 1),
         At(2, 7),
         0,
         {{{2, 7, 1}, 7}, {{4, 9, 1}, 5}, {{2, 2, 1}, -1}, {{4, 4, 1}, -1}},
         {Cells(2, 7, 3, 8), Cells(4, 9, 5, 10)}},
        {"two ranges grabbed by the second keep their distance in a copy",
         {Cells(2, 2, 3, 3), Cells(4, 4, 5, 5)},
         T3DCoords(4, 4, 1),
         At(6, 8),
         kSelDropEffectCopy,
         {{{4, 6, 1}, 7}, {{6, 8, 1}, 5}, {{2, 2, 1}, 7}, {{4, 4, 1}, 5}, {{5, 7, 1}, -1}},
         {Cells(4, 6, 7, 9)}}, // a copy selects the block it pasted
        {"a block let go at the left edge of column E goes in before it",
         {Cells(2, 2, 4, 4)},
         T3DCoords(2, 2, 1),
         At(5, 2, Pt(1)),
         0,
         {{{3, 2, 1}, 7}, {{4, 3, 1}, 8}, {{5, 2, 1}, 9}, {{2, 2, 1}, -1}, {{4, 4, 1}, 5}},
         {Cells(3, 2, 5, 4)}},
        {"whole columns let go at the left edge of column E go in before it",
         {T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2)},
         T3DCoords(2, 2, 1),
         At(5, 2, Pt(1)),
         0,
         {{{4, 2, 1}, 7}, {{2, 3, 1}, 8}, {{3, 4, 1}, 5}, {{5, 2, 1}, 9}},
         {T3DRange::Of(4, kSpFirstLine, 1, 5, kSpEndLine, 2)}},
        // Room there would cut into the block: it goes to the cell under the point.
        {"a block let go at an edge its room would cut it at",
         {Cells(2, 2, 4, 4)},
         T3DCoords(3, 2, 1),
         TPoint(At(4, 3).x, At(4, 3).y - Pt(7)),
         0,
         {{{3, 3, 1}, 7}, {{4, 4, 1}, 8}, {{2, 2, 1}, -1}, {{3, 2, 1}, -1}, {{5, 2, 1}, 9}},
         {Cells(3, 3, 5, 5)}},
        {"a copy let go at an edge its room would cut it at",
         {Cells(2, 2, 4, 4)},
         T3DCoords(3, 2, 1),
         TPoint(At(4, 3).x, At(4, 3).y - Pt(7)),
         kSelDropEffectCopy,
         {{{3, 3, 1}, 7}, {{4, 4, 1}, 8}, {{2, 2, 1}, 7}, {{5, 2, 1}, 9}},
         {Cells(3, 3, 5, 5)}},
        {"a copy let go at the top edge of row 6 goes in above it",
         {Cells(2, 2, 4, 4)},
         T3DCoords(2, 2, 1),
         TPoint(At(2, 6).x, At(2, 6).y - Pt(7)),
         kSelDropEffectCopy,
         {{{2, 6, 1}, 7},
          {{3, 7, 1}, 8},
          {{2, 2, 1}, 7},
          {{3, 3, 1}, 8},
          {{4, 4, 1}, 5},
          {{2, 11, 1}, 6},
          {{2, 9, 1}, -1},
          {{4, 6, 1}, -1}},
         {Cells(2, 6, 4, 8)}},
        // Cells after the edge: the room pushes them along before they move or are copied.
        {"a block right of the edge moved in before column B",
         {Cells(5, 2, 7, 4)},
         T3DCoords(5, 2, 1),
         At(2, 2, Pt(1)),
         0,
         {{{2, 2, 1}, 9}, {{4, 2, 1}, 7}, {{5, 3, 1}, 8}, {{7, 2, 1}, -1}, {{4, 4, 1}, 5}},
         {Cells(2, 2, 4, 4)}},
        {"a copy of a block right of the edge let go before column B",
         {Cells(5, 2, 7, 4)},
         T3DCoords(5, 2, 1),
         At(2, 2, Pt(1)),
         kSelDropEffectCopy,
         {{{2, 2, 1}, 9}, {{7, 2, 1}, 9}, {{4, 2, 1}, 7}, {{5, 3, 1}, 8}, {{2, 3, 1}, -1}},
         {Cells(2, 2, 4, 4)}},
        {"a block below the edge moved in above row 3",
         {Cells(2, 9, 4, 11)},
         T3DCoords(2, 9, 1),
         TPoint(At(2, 3).x, At(2, 3).y - Pt(7)),
         0,
         {{{2, 3, 1}, 6}, {{3, 5, 1}, 8}, {{2, 2, 1}, 7}, {{2, 9, 1}, -1}, {{2, 11, 1}, -1}},
         {Cells(2, 3, 4, 5)}},
        {"a copy of a block below the edge let go above row 3",
         {Cells(2, 9, 4, 11)},
         T3DCoords(2, 9, 1),
         TPoint(At(2, 3).x, At(2, 3).y - Pt(7)),
         kSelDropEffectCopy,
         {{{2, 3, 1}, 6}, {{2, 11, 1}, 6}, {{3, 5, 1}, 8}, {{2, 2, 1}, 7}, {{4, 4, 1}, 5}},
         {Cells(2, 3, 4, 5)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        Set(T3DCoords(2, 2, 1), 7);
        Set(T3DCoords(3, 3, 1), 8);
        Set(T3DCoords(4, 4, 1), 5);
        Set(T3DCoords(5, 2, 1), 9);
        Set(T3DCoords(2, 9, 1), 6);
        NextStep();
        const std::vector<double> before = Numbers(Cells(1, 1, 8, 13));
        cells->ClearRanges(1);
        for (const T3DRange& r : c.selected)
            cells->AddRange(r);
        EXPECT_NO_FATAL_FAILURE(DragTo(c.grabbed, c.to, c.effect));
        for (const auto& [cell, number] : c.after)
            EXPECT_EQ(Number(cell), number) << cell.col << "," << cell.row;
        // The cells stay selected where they landed.
        EXPECT_EQ(cells->RangeCount(), static_cast<int32_t>(c.landed.size()));
        for (int32_t i = 0; i < cells->RangeCount() && i < static_cast<int32_t>(c.landed.size());
             ++i)
            EXPECT_EQ(cells->Ranges().At(i), c.landed[static_cast<size_t>(i)]) << i;
        // One Undo takes the whole drop back: moved cells are selected where they came from,
        // copied ones where they had landed (now emptied again).
        undo->Undo();
        EXPECT_EQ(Numbers(Cells(1, 1, 8, 13)), before) << "Undo brings the sheet back";
        const bool copied = c.effect == kSelDropEffectCopy;
        const std::vector<T3DRange>& undone = copied ? c.landed : c.selected;
        EXPECT_EQ(cells->RangeCount(), static_cast<int32_t>(undone.size())) << "after undo";
        for (int32_t i = 0; i < cells->RangeCount() && i < static_cast<int32_t>(undone.size()); ++i)
            EXPECT_EQ(cells->Ranges().At(i), undone[static_cast<size_t>(i)]) << "after undo " << i;
        NextStep();
    }
}

} // namespace
