// Composed lines: their allocation, a new line, filling runs (trailing characters, tab leaders,
// inline objects), comparing and disposing (while drawn too), hit tests and caret shapes.
#include "text/tests/reflow/flow_text.h"

#include "core/kernel/class_list.h"
#include "core/tests/exception_expect.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflow_test::Pt;
using reflow_test::TFlowPlace;

// Lines are built straight from runs, without the line composer, over a text whose positions the
// tests use as numbers: "Hello" and its paragraph end at 0 to 5, "ab" at 6, two spaces at 8, "cd"
// at 10, the tab at 12 and "ef" at 13. Runs hold their start as a text position (TP) of the block
// list, so a line has to be disposed with that list while it still exists. Lines put in `made` are
// disposed by TearDown.
class ComposedLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        place = new TFlowPlace;
        blocks = place->Blocks();
        place->Text()->Insert(0, u"Hello\rab  cd\tef");
        // Slot 0 is not the flow text's pipeline slot, so the text answers this reflow with no
        // extent and no neighbours.
        reflow = new CTextReflow(place->Text(), 0, 0);
    }
    void TearDown() override {
        // The order counts: the lines free their TPs in the block list and the reflow refers to
        // the text, so both go before the place, and the class list is shut down last.
        for (TComposedLine* line : made)
            TComposedLine::Dispose(line, blocks);
        reflow->Release();
        delete place;
        CClassList::ShutDown();
    }
    // A line of runs over the text: each run from its position with its count, at its x.
    TComposedLine* Line(std::initializer_list<std::tuple<int32_t, int32_t, Fixed>> runs,
                        TRect bounds = TRect(0, 0, Pt(200), Pt(12))) {
        TComposedLine* line =
            TComposedLine::Allocate(kComposedLineHeaderSize, static_cast<int32_t>(runs.size()));
        line->Init(nullptr, static_cast<int32_t>(runs.size()));
        line->bounds = bounds;
        const std::u16string all = blocks->Text();
        // SetRun counts runs from 1 while Run() counts from 0. The last argument marks the final
        // run, for which trailing characters are counted.
        int32_t index = 1;
        for (const auto& [at, count, x] : runs) {
            TLinePiece piece;
            piece.position = at;
            piece.x = x;
            piece.count = count;
            piece.chars = all.data() + at;
            line->SetRun(piece, blocks, index, index == static_cast<int32_t>(runs.size()));
            ++index;
        }
        made.push_back(line);
        return line;
    }
    int32_t Pos(int32_t tp) { return blocks->PosOfTP(tp); }
    bool Live(int32_t tp) { return blocks->TPList()->GetTP(tp).IsLive(); }

    TFlowPlace* place = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextReflow* reflow = nullptr;
    // A test that disposes one of its lines itself must keep it out of this list or take it out
    // again, or TearDown would dispose it twice.
    std::vector<TComposedLine*> made;
};

// The 44 bytes already hold the first run, so five runs need 44 + 22 * 4 = 132. A line takes from
// 1 to 255 runs, and 0 and 256 are refused with an error.
TEST_F(ComposedLineTest, ALineAsksForItsHeaderAndTwentyTwoBytesForEveryFurtherRun) {
    for (const int32_t n : {1, 2, 5, 255})
        EXPECT_EQ(TComposedLine::AllocationBytes(kComposedLineHeaderSize, n), 44 + 22 * (n - 1));
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 3);
    EXPECT_EQ(line->runCapacity, 3);
    TComposedLine::Dispose(line, blocks);
    EXPECT_ERROR_STATUS(TComposedLine::Allocate(kComposedLineHeaderSize, 0), kStatusBadParameter);
    EXPECT_ERROR_STATUS(TComposedLine::Allocate(kComposedLineHeaderSize, 256), kStatusBadParameter);
    // The stored header record: 44 bytes with its four fields where they stand.
    const int32_t c = gClassList->IndexOf(kRecComposedLine);
    ASSERT_GT(c, 0);
    EXPECT_EQ(gClassList->InstanceSize(c), 44);
    const std::vector<TFieldRecord>& fields = gClassList->ChainFields(c);
    // The loop below indexes four fields, so a different count has to stop the test here.
    ASSERT_EQ(fields.size(), 4u);
    const std::pair<uint32_t, int16_t> expected[] = {
        {kFldLineBounds, 0}, {kFldLineAscent, 16}, {kFldLineFlags, 20}, {kFldLineRunCount, 21}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fields[i].fieldTag, expected[i].first);
        EXPECT_EQ(fields[i].offset, expected[i].second);
    }
}

TEST_F(ComposedLineTest, ANewLineTakesThePreviousBoundsAndClearsItsRuns) {
    TComposedLine* before = Line({{0, 6, 0}}, TRect(Pt(1), Pt(2), Pt(3), Pt(4)));
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 2);
    made.push_back(line);
    // Dirties the second run, so that the zeros found later must come from Init.
    line->Run(1).storedCount = 9;
    line->Init(before, 2);
    EXPECT_EQ(line->flags, 0x0C);
    EXPECT_EQ(line->runCount, 2);
    EXPECT_EQ(line->bounds.top, Pt(2));
    EXPECT_EQ(line->bounds.bottom, Pt(4));
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(line->Run(i).start, 0);
        EXPECT_EQ(line->Run(i).storedCount, 0);
        EXPECT_EQ(line->Run(i).flags, 0);
    }
    // Without a previous line the bounds go back to zero, and those of the earlier Init do not
    // linger.
    line->Init(nullptr, 1);
    EXPECT_EQ(line->bounds.left, 0);
    EXPECT_EQ(line->bounds.bottom, 0);
}

TEST_F(ComposedLineTest, TrailingSpacesAreCountedAndTheLineEndsBehindTheVisibleText) {
    // "ab  ": two trailing spaces.
    TComposedLine* line = Line({{6, 4, Pt(10)}});
    EXPECT_EQ(line->Run(0).TrailingCount(), 2);
    TComposedLine* five = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
    made.push_back(five);
    five->Init(nullptr, 1);
    // These characters differ from the text at position 6, which reads "ab  c". The count of 2
    // therefore comes from the piece's own characters and not from the block list.
    const char16_t chars[] = u"abc  ";
    TLinePiece piece;
    piece.position = 6;
    piece.x = Pt(10);
    piece.count = 5;
    piece.chars = chars;
    five->SetRun(piece, blocks, 1, true);
    EXPECT_EQ(five->Run(0).TrailingCount(), 2);
    EXPECT_EQ(five->Length(), 5);
    // Each character is 6 points wide: behind the third.
    EXPECT_EQ(five->EndX(reflow), Pt(10) + 3 * kDefaultCharAdvance);
    // Not the last run: the count is not looked for.
    five->SetRun(piece, blocks, 1, false);
    // Filling the same run again also clears the count of 2 that it held before.
    EXPECT_EQ(five->Run(0).TrailingCount(), 0);
    // Forty trailing characters are stored as 31.
    const std::u16string spaces = u"x" + std::u16string(40, u' ');
    piece.count = static_cast<int32_t>(spaces.size());
    piece.chars = spaces.data();
    five->SetRun(piece, blocks, 1, true);
    // The count has five bits, from bit 8 up, so 31 is its largest value. An unclamped 40 << 8
    // would be 0x2800 and reach bit 13, outside the count.
    EXPECT_EQ(five->Run(0).TrailingCount(), 31);
    TComposedRun run;
    run.SetTrailingCount(40);
    EXPECT_EQ(run.flags, 31 << 8);
}

TEST_F(ComposedLineTest, ATabWithAVisibleLeaderKeepsTheLeaderAndWidthBehindTheCharacters) {
    struct TCase {
        char16_t leader;
        bool kept;
    } cases[] = {{u'.', true}, {u' ', false}, {0, false}};
    for (const TCase& c : cases) {
        TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
        made.push_back(line);
        line->Init(nullptr, 1);
        const char16_t chars[] = u"cd\t";
        TLinePiece piece;
        piece.position = 10;
        piece.count = 3;
        piece.chars = chars;
        piece.leader = c.leader;
        piece.tabWidth = Pt(36);
        line->SetRun(piece, blocks, 1, true);
        const TComposedRun& run = line->Run(0);
        EXPECT_EQ((run.flags & kRunLeader) != 0, c.kept) << int(c.leader);
        EXPECT_EQ(run.TrailingCount(), 1) << "the tab trails";
        // The leader and the width are stored behind the characters and must not disturb them.
        EXPECT_EQ(std::u16string(run.Chars(), 3), u"cd\t");
        EXPECT_EQ(run.Leader(), c.kept ? u'.' : 0);
        // The piece carries 36 points in all three cases; without a visible leader the run answers
        // 0.
        EXPECT_EQ(run.TabWidth(), c.kept ? Pt(36) : 0);
    }
}

TEST_F(ComposedLineTest, AnInlineObjectRunHoldsItsElementIndexAndNoBuffer) {
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 2);
    made.push_back(line);
    line->Init(nullptr, 2);
    TLinePiece piece;
    piece.position = 0;
    piece.count = 1;
    piece.objectIndex = 7;
    const char16_t anchor[] = u"\uE820";
    piece.chars = anchor;
    line->SetRun(piece, blocks, 1, false);
    const TComposedRun& run = line->Run(0);
    EXPECT_EQ(run.flags & 0x8008, 0x8008);
    EXPECT_EQ(run.ObjectIndex(), 7);
    // The object's index takes the place of the characters, so the anchor character passed in the
    // piece cannot be read back from the run.
    EXPECT_FALSE(run.HasBuffer());
    EXPECT_EQ(run.Chars(), nullptr);
    // Index 0 and 1 both fill the first run.
    piece.objectIndex = 9;
    line->SetRun(piece, blocks, 0, false);
    EXPECT_EQ(line->Run(0).ObjectIndex(), 9);
    // Still the 0 from Init: neither call wrote to the second run.
    EXPECT_EQ(line->Run(1).start, 0);
}

TEST_F(ComposedLineTest, ComparingAnswersWhatChangedAndAMissingLineCountsAsMoved) {
    TComposedLine* line = Line({{0, 6, 0}});
    TComposedLine* copy = line->Copy(blocks);
    made.push_back(copy);
    EXPECT_EQ(line->Compare(copy, blocks), 0);
    // Top and bottom move together, so the height stays 12 points and the top alone counts as
    // changed.
    copy->bounds.top += Pt(1);
    copy->bounds.bottom += Pt(1);
    EXPECT_EQ(line->Compare(copy, blocks), kLineTopChanged);
    // The answer depends on the side asked: seen from the moved copy, the other line lies above.
    EXPECT_EQ(copy->Compare(line, blocks), kLineTopChanged | kLineOtherAbove);
    copy->bounds.bottom += Pt(1);
    // Now the copy is 13 points high. Its top still differs as well, hence the mask.
    EXPECT_EQ(line->Compare(copy, blocks) & kLineHeightChanged, kLineHeightChanged);
    TComposedLine* other = Line({{6, 4, 0}});
    EXPECT_EQ(line->Compare(other, blocks) & (kLineLengthChanged | kLineStartMoved),
              kLineLengthChanged | kLineStartMoved);
    TComposedLine* marked = line->Copy(blocks);
    made.push_back(marked);
    marked->flags |= kLineFootnoteRefs;
    EXPECT_EQ(line->Compare(marked, blocks), kLineFootnotesChanged);
    TReflowLines table;
    // The answer is the same whichever of the two lines is missing.
    EXPECT_EQ(table.CompareLines(line, nullptr), 12);
    EXPECT_EQ(table.CompareLines(nullptr, line), 12);
    // The first line covers positions 0 to 5 and the other starts at 6, right behind it.
    EXPECT_TRUE(line->IsFollowedBy(blocks, other));
    EXPECT_FALSE(other->IsFollowedBy(blocks, line));
}

TEST_F(ComposedLineTest, ADisposeWhileDrawnWaitsUntilTheDrawingEnds) {
    // Not added to `made`, because this test disposes the line itself.
    TComposedLine* line = TComposedLine::Allocate(kComposedLineHeaderSize, 1);
    line->Init(nullptr, 1);
    TLinePiece piece;
    piece.position = 0;
    piece.count = 6;
    const std::u16string all = blocks->Text();
    piece.chars = all.data();
    line->SetRun(piece, blocks, 1, true);
    // Read now, since the line must not be touched once EndDrawing has let it go.
    const int32_t start = line->Run(0).start;
    // The answer tells whether a drawing was already under way, and it has to be handed back to
    // EndDrawing.
    const bool nested = line->BeginDrawing();
    EXPECT_FALSE(nested);
    // A postponed dispose reports the 44 bytes without the characters; the full one at the end of
    // this test reports 44 + 2 * 6 = 56.
    EXPECT_EQ(TComposedLine::Dispose(line, blocks), 44);
    EXPECT_TRUE(Live(start)) << "nothing freed yet";
    EXPECT_EQ(line->Length(), 6);
    EXPECT_TRUE(TComposedLine::EndDrawing(line, nested, blocks)) << "the line went";
    EXPECT_FALSE(Live(start));
    // A line drawn without a dispose stays, and the full dispose counts its characters.
    TComposedLine* kept = Line({{0, 6, 0}});
    EXPECT_FALSE(TComposedLine::EndDrawing(kept, kept->BeginDrawing(), blocks));
    // Takes `kept` out of TearDown's list; it is the last entry because Line has just added it.
    made.pop_back();
    EXPECT_EQ(TComposedLine::Dispose(kept, blocks), 44 + 2 * 6);
}

TEST_F(ComposedLineTest, HitTestsFindThePositionUnderThePoint) {
    // "Hello\r" from x 0, 6 points a character.
    TComposedLine* line = Line({{0, 6, 0}});
    // The third cell runs from 12 to 18 points with its middle at 15. So 16 gives position 3 and
    // 14 gives position 2, while with leadingEdge 16 still gives 2. A point far to the right gives
    // 5 and not 6, which keeps the caret before the paragraph end.
    struct TCase {
        const char* what;
        Fixed x;
        bool leadingEdge;
        int32_t position;
        uint8_t side;
    } cases[] = {
        {"left of the first character", Pt(-5), false, 0, 0},
        {"past the end, before the paragraph end", Pt(150), false, 5, 1},
        {"beyond the middle of the third cell", Pt(16), false, 3, 1},
        {"not beyond its whole width", Pt(16), true, 2, 1},
        {"inside the first half of the third cell", Pt(14), false, 2, 1},
    };
    for (const TCase& c : cases) {
        int32_t at = 0;
        // A value that no case expects, so a side left unset would show.
        uint8_t side = 9;
        ASSERT_TRUE(
            line->HitTest(c.leadingEdge, reflow, blocks, TPoint(c.x, Pt(6)), &at, &side, false))
            << c.what;
        EXPECT_EQ(Pos(at), c.position) << c.what;
        EXPECT_EQ(side, c.side) << c.what;
        // A hit hands the caller a new TP, which the caller has to dispose.
        blocks->DisposeTP(&at);
    }
    int32_t at = 0;
    EXPECT_FALSE(line->HitTest(false, reflow, blocks, TPoint(Pt(5), Pt(20)), &at, nullptr, false))
        << "below the line";
    // With the last argument true the height of the point does not matter, and the side may be
    // null.
    EXPECT_TRUE(line->HitTest(false, reflow, blocks, TPoint(Pt(5), Pt(20)), &at, nullptr, true));
    blocks->DisposeTP(&at);
}

TEST_F(ComposedLineTest, TheCaretBetweenTwoRunsStandsAtTheLaterOneAndClampsIntoTheColumn) {
    // "ab" from 0 and "  cd" from 40 points.
    TComposedLine* line = Line({{6, 2, 0}, {8, 4, Pt(40)}});
    // Position 8 is both the end of the first run and the start of the second, so two places would
    // fit the caret.
    int32_t tp = blocks->NewTPAt(8, 0);
    TRect shape;
    EXPECT_EQ(line->PositionShape(false, nullptr, nullptr, reflow, blocks, tp, 0, &shape) & 0xFF,
              kCaretFound);
    EXPECT_EQ(shape.left, Pt(40)) << "the start of the later run";
    EXPECT_EQ(shape.right, shape.left);
    EXPECT_EQ(shape.top, 0);
    EXPECT_EQ(shape.bottom, Pt(12));
    // Asked for its side, the caret stays at the end of the first run.
    uint8_t side = 0;
    // Passing a side pointer changes the choice: the caret stands behind "ab", at 2 * 6 = 12
    // points.
    line->PositionShape(false, nullptr, &side, reflow, blocks, tp, 0, &shape);
    EXPECT_EQ(shape.left, Pt(12));
    EXPECT_EQ(side, 2);
    blocks->DisposeTP(&tp);
    // Outside the column it is pulled half a point inside.
    tp = blocks->NewTPAt(6, 0);
    // Position 6 stands at x 0, left of this column, so it moves to 20 + 0.5 points.
    const TRect column(Pt(20), 0, Pt(100), Pt(100));
    line->PositionShape(true, &column, nullptr, reflow, blocks, tp, 0, &shape);
    EXPECT_EQ(shape.left, Pt(20.5));
    TPoint point;
    line->CaretPoint(&column, tp, reflow, blocks, &point);
    EXPECT_EQ(point.x, Pt(20.5));
    EXPECT_EQ(point.y, 0);
    const TRect narrow(0, 0, Pt(30), Pt(100));
    blocks->DisposeTP(&tp);
    tp = blocks->NewTPAt(12, 0);
    // Position 12 is the end of the second run, at 40 + 4 * 6 = 64 points, and is pulled back to
    // 30 - 0.5.
    line->PositionShape(true, &narrow, nullptr, reflow, blocks, tp, 0, &shape);
    EXPECT_EQ(shape.left, Pt(29.5));
    blocks->DisposeTP(&tp);
    tp = blocks->NewTPAt(0, 0);
    // Position 0 comes before the line's first run, which starts at 6, so the answer is 0 and not
    // a nearby caret.
    EXPECT_EQ(line->PositionShape(false, nullptr, nullptr, reflow, blocks, tp, 0, &shape), 0)
        << "no run holds it";
    blocks->DisposeTP(&tp);
}

} // namespace
