// The line tables of reflows: storing and deleting lines by position, the columns and their
// rules, the column under a point and the limit of nine boxes.
#include "text/tests/reflow/flow_text.h"

#include "core/kernel/class_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"

#include <gtest/gtest.h>

namespace {

using reflow_test::Pt;
using reflow_test::TFlowPlace;

// Tests of a table that files composed lines under a box and a line number, both counted from 1.
// The fixture lays a 27-character text under a reflow with a 200 by 300 point area and binds the
// table to that reflow. NewLine builds the lines to store, and Live tells from a run's text
// pointer whether its line has been disposed. Lines need the text's block list and the table needs
// the reflow, so setting up and taking down run in opposite orders.
class ReflowLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TFlowPlace;
        place->Text()->Insert(0, u"one two three four five six");
        reflow = new CTextReflow(place->Text(), 0, 0);
        const TRect area(0, 0, Pt(200), Pt(300));
        reflow->SetArea(&area);
        table.Init(reflow);
    }
    void TearDown() override {
        // The lines hold text pointers in the place's block list, so they go while the place still
        // exists.
        table.Clear();
        // The table is a member and outlives TearDown, so it must let go of the reflow before the
        // release.
        table.ForgetOwner();
        reflow->Release();
        delete place;
        CClassList::ShutDown();
    }
    // Makes a line of one run over `count` characters from offset `at`; the range must stay within
    // the 27 characters of the text. The line belongs to the caller until it is stored in the
    // table.
    TComposedLine* NewLine(int32_t at, int32_t count) {
        TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
        line->Init(nullptr, 1);
        const std::u16string all = place->Blocks()->Text();
        TLinePiece piece;
        piece.position = at;
        piece.count = count;
        // Points into the local copy `all`, so the piece is good only until this function returns.
        piece.chars = all.data() + at;
        line->SetRun(piece, place->Blocks(), 1, true);
        return line;
    }
    bool Live(int32_t tp) { return place->Blocks()->TPList()->GetTP(tp).IsLive(); }

    TFlowPlace* place = nullptr;
    CTextReflow* reflow = nullptr;
    TReflowLines table;
};

TEST_F(ReflowLinesTest, StoringBehindTheLastLineAppends) {
    EXPECT_TRUE(table.HasBox(1));
    EXPECT_TRUE(table.IsEmpty());
    TComposedLine* line = NewLine(0, 4);
    EXPECT_EQ(table.StoreLine(LinePosition(1, 3), line, false), kLinesMissingChange);
    EXPECT_EQ(table.LineCount(1), 1);
    EXPECT_EQ(table.LineAt(LinePosition(1, 3)), nullptr);
    EXPECT_EQ(table.LineAt(LinePosition(1, 1)), line);
    EXPECT_EQ(table.LineAt(LinePosition(1, 0)), nullptr) << "line 0 names nothing";
    EXPECT_EQ(table.LineAt(LinePosition(0, 1)), nullptr) << "box 0 names nothing";
    EXPECT_FALSE(table.IsEmpty());
    // Storing line 1 made the reflow forget its share's start: it is made again at the line.
    EXPECT_EQ(place->Blocks()->PosOfTP(reflow->FirstTP()), 0);
}

TEST_F(ReflowLinesTest, StoringNullDeletesTheSlotUnlessTheOldLineIsKept) {
    TComposedLine* a = NewLine(0, 4);
    TComposedLine* b = NewLine(4, 4);
    table.StoreLine(LinePosition(1, 1), a, false);
    table.StoreLine(LinePosition(1, 2), b, false);
    // Read now, because the line itself can no longer be asked once it is disposed.
    const int32_t aStart = a->Run(0).start;
    // Kept: a null slot and the line alive.
    table.StoreLine(LinePosition(1, 1), nullptr, true);
    EXPECT_EQ(table.LineCount(1), 2);
    EXPECT_EQ(table.LineAt(LinePosition(1, 1)), nullptr);
    EXPECT_TRUE(Live(aStart));
    EXPECT_EQ(a->Length(), 4);
    // Not kept: the slot goes and the line is disposed.
    table.StoreLine(LinePosition(1, 1), a, true);
    const int32_t changes = table.StoreLine(LinePosition(1, 1), nullptr, false);
    EXPECT_EQ(changes, kLinesMissingChange);
    EXPECT_EQ(table.LineCount(1), 1);
    EXPECT_EQ(table.LineAt(LinePosition(1, 1)), b);
    EXPECT_FALSE(Live(aStart));
    // Replacing compares with the line replaced.
    TComposedLine* c = b->Copy(place->Blocks());
    // The copy matches the line it replaces, so no change is reported.
    EXPECT_EQ(table.StoreLine(LinePosition(1, 1), c, false), 0);
    int32_t freed = 0;
    EXPECT_TRUE(table.DeleteLinesAfter(1, 0, false, &freed));
    EXPECT_EQ(freed, 44 + 2 * 4);
    EXPECT_EQ(table.LineCount(1), 0);
    EXPECT_FALSE(table.DeleteLinesAfter(1, 0, false, &freed));
    EXPECT_FALSE(table.DeleteLinesAfter(5, 0, false, &freed)) << "a box without list";
}

TEST_F(ReflowLinesTest, ColumnsShareTheAreaWidthLessTheGutters) {
    table.SetGutter(Pt(10));
    table.SetColumns(2, 2);
    ASSERT_EQ(table.ColumnCount(), 2);
    TRect r;
    ColumnRect(reflow->Area(), 1, Pt(10), 2, &r);
    // (200 - 10) / 2 = 95 points for each column, so the second starts at 95 + 10 = 105.
    EXPECT_EQ(r.right - r.left, Pt(95));
    ColumnRect(reflow->Area(), 2, Pt(10), 2, &r);
    EXPECT_EQ(r.left, Pt(105));
    EXPECT_EQ(r.right, Pt(200));
    EXPECT_EQ(table.ColumnRectAt(2)->left, Pt(105));
    EXPECT_EQ(table.ColumnRectAt(3), nullptr);
    TPoint from;
    TPoint to;
    // The rule stands in the middle of the gutter, 95 + 10 / 2 = 100, over the full height of the
    // area.
    table.ColumnRuleLine(1, &from, &to);
    EXPECT_EQ(from.x, Pt(100));
    EXPECT_EQ(to.x, Pt(100));
    EXPECT_EQ(from.y, 0);
    EXPECT_EQ(to.y, Pt(300));
    // The column under a point: half the gutter to the left of a column belongs to it.
    EXPECT_EQ(table.ColumnAt(TPoint(Pt(101), 0)), 2);
    EXPECT_EQ(table.ColumnAt(TPoint(Pt(99), 0)), 1);
    // A point left of the whole area still gets the first column, not 0.
    EXPECT_EQ(table.ColumnAt(TPoint(Pt(-50), 0)), 1);
    // Rules only with two columns, lines in the table and a rule style.
    EXPECT_EQ(table.ColumnRuleCount(3), 0) << "no lines yet";
    table.StoreLine(LinePosition(1, 1), NewLine(0, 4), false);
    EXPECT_EQ(table.ColumnRuleCount(3), 1);
    EXPECT_EQ(table.ColumnRuleCount(0), 0);
    table.SetColumns(1, 1);
    EXPECT_EQ(table.ColumnRuleCount(3), 0) << "one column draws no rule";
    ColumnRect(reflow->Area(), 1, Pt(10), 1, &r);
    EXPECT_EQ(r.right, Pt(200)) << "one column is the area";
}

TEST_F(ReflowLinesTest, TheTableKeepsNineBoxesAtMost) {
    table.SetColumns(1, 9);
    for (int32_t box = 1; box <= 9; ++box)
        table.StoreLine(LinePosition(box, 1), NewLine(box, 1), false);
    EXPECT_EQ(table.BoxCount(), 9);
    table.SetBoxCount(12);
    EXPECT_EQ(table.BoxCount(), 9);
    EXPECT_EQ(table.LineAt(0x0A0001), nullptr);
    EXPECT_EQ(table.LineCount(10), 0);
    // A store into box 10 lands in box 9.
    TComposedLine* line = NewLine(12, 2);
    table.StoreLine(0x0A0002, line, false);
    EXPECT_EQ(table.LineAt(LinePosition(9, 2)), line);
    table.SetBoxCount(3);
    EXPECT_EQ(table.BoxCount(), 3);
    EXPECT_FALSE(table.HasBox(4));
    // The three boxes left still hold a line each, so more is freed than their lists alone.
    EXPECT_GT(table.Clear(), 3 * kLineListBytes);
    EXPECT_EQ(table.BoxCount(), 0);
    EXPECT_EQ(table.ColumnCount(), 1);
}

TEST_F(ReflowLinesTest, TheExtentEndsAtTheLowestColumnBottomAndBoxesAreFoundByPosition) {
    table.SetColumns(1, 2);
    TComposedLine* a = NewLine(0, 8);
    // Nothing has composed these lines, so the test sets the bounds that the extent is worked out
    // from.
    a->bounds = TRect(0, 0, Pt(95), Pt(12));
    TComposedLine* b = NewLine(8, 6);
    b->bounds = TRect(Pt(105), 0, Pt(200), Pt(30));
    table.StoreLine(LinePosition(1, 1), a, false);
    table.StoreLine(LinePosition(2, 1), b, false);
    EXPECT_EQ(table.Extent().bottom, Pt(30));
    EXPECT_EQ(table.BoxBottom(1), Pt(12));
    EXPECT_EQ(table.LastLineRect(2).left, Pt(105));
    CTextBlockList* blocks = place->Blocks();
    int32_t tp = blocks->NewTPAt(10, 0);
    // Position 10 lies in the second line's range, 8 to 13, and position 3 in the first's, 0 to 7.
    EXPECT_EQ(table.BoxOfPosition(tp), 2);
    blocks->DisposeTP(&tp);
    tp = blocks->NewTPAt(3, 0);
    EXPECT_EQ(table.BoxOfPosition(tp), 1);
    blocks->DisposeTP(&tp);
}

} // namespace
