// What a reflow tells its pipeline (the element's reflow, its filled mark, a request for more
// containers), a change laid out only up to where the new lines meet unchanged ones, sections
// with other columns stacked in one container, and the stop pointer that keeps a container's
// share where it ended.
#include "text/tests/reflow/flow_test.h"

#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using reflow_test::kSlot;
using reflow_test::Pt;
using reflow_test::TFlowPlace;
using reflow_test::TFlowText;

// 20 characters of 6 points fill a line 120 points wide; a line is 12 points high.
constexpr Fixed kColumn = Pt(120);
constexpr Fixed kLine = kComposedLineHeight;

// `count` paragraphs of one full line each (19 letters and the paragraph end), the letters
// running from `letter` on; the text's own final 13 ends the last.
std::u16string OneLineParagraphs(int32_t count, char16_t letter = u'a') {
    std::u16string s;
    for (int32_t i = 0; i < count; ++i)
        s += std::u16string(19, static_cast<char16_t>(letter + i % 26)) + u'\r';
    s.pop_back();
    return s;
}

class ReflowChainTest : public reflow_test::FlowTextTest {
protected:
    void RunThread() {
        if (CReflowThread* thread = Thread()) thread->RunAll();
    }
    // A chain of `count` containers of `lines` lines each, the text laid out.
    void Chain(int32_t count, int32_t lines, const std::u16string& chars) {
        text->Insert(0, chars);
        text->MakeChain(count, TPoint(kColumn, lines * kLine));
        text->MakeReflows();
        text->Reflow(1)->ReflowAll();
    }
    // The line objects of the reflow's first column, in order.
    static std::vector<const TComposedLine*> LinesOf(CTextReflow* reflow) {
        std::vector<const TComposedLine*> out;
        for (int32_t i = 1; i <= reflow->Lines()->LineCount(1); ++i)
            out.push_back(reflow->LineAt(LinePosition(1, i)));
        return out;
    }
    // Tells the reflow, as the text store does, that the range changed.
    void Changed(CTextReflow* reflow, int32_t from, int32_t to, bool shown) {
        TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        reflow->DoReflow(0, &range, shown);
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
    }
    void Delete(int32_t from, int32_t to) {
        int32_t a = blocks->NewTPAt(from, kTPTemporary);
        int32_t b = blocks->NewTPAt(to, kTPTemporary);
        blocks->ReplaceRange(nullptr, 0, a, b);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
};

TEST_F(ReflowChainTest, TheElementsKnowTheirReflowsAndWhichOfThemTheTextFills) {
    // Seven lines over three containers of three lines: the third holds one line.
    text->Insert(0, OneLineParagraphs(7));
    text->MakeChain(3, TPoint(kColumn, 3 * kLine));
    CTextReflow::ReflowPipelineContainers(text, kSlot, true, false);
    for (int32_t e = 1; e <= 3; ++e) {
        ASSERT_NE(text->Reflow(e), nullptr) << e;
        EXPECT_EQ(text->Noted(e), text->Reflow(e)) << "the element names its reflow " << e;
        EXPECT_TRUE(text->Filled(e)) << e;
    }
    EXPECT_TRUE(text->extendedAfter.empty()) << "the text fits";
    // Shorter, the text leaves the last container: its mark goes.
    Delete(0, 100);
    text->Reflow(1)->DoReflow(1, nullptr);
    RunThread();
    EXPECT_EQ(text->Reflow(1)->LineCount(), 2);
    EXPECT_TRUE(text->Filled(1));
    EXPECT_FALSE(text->Filled(2));
    EXPECT_FALSE(text->Filled(3));
    EXPECT_TRUE(text->Reflow(2)->Flags() & kReflowEmpty);
}

TEST_F(ReflowChainTest, ATextThatRunsOutOfContainersAsksTheLayoutForAnother) {
    Chain(2, 3, OneLineParagraphs(8));
    EXPECT_EQ(text->Reflow(2)->LineCount(), 3);
    ASSERT_EQ(text->extendedAfter.size(), 1u);
    EXPECT_EQ(text->extendedAfter[0], 2) << "asked behind the last element";
    EXPECT_FALSE(text->Reflow(2)->Flags() & kReflowComplete);
    // The request itself, sent to a chain head with an element behind it, asks for nothing.
    text->extendedAfter.clear();
    TMessage request(kMsgExtendPipeline, nullptr);
    text->Reflow(1)->Message(&request);
    EXPECT_TRUE(text->extendedAfter.empty());
    text->Reflow(2)->Message(&request);
    EXPECT_EQ(text->extendedAfter, std::vector<int16_t>{2});
    // A reflow outside any pipeline has nobody to ask.
    text->extendedAfter.clear();
    auto* alone = new CTextReflow(text, 0, 0);
    const TRect area(0, 0, kColumn, 2 * kLine);
    alone->SetArea(&area);
    alone->ReflowAll();
    EXPECT_EQ(alone->LineCount(), 2);
    EXPECT_TRUE(text->extendedAfter.empty());
    alone->Release();
}

TEST_F(ReflowChainTest, AChangeIsLaidOutOnlyUntilTheLinesMeetUnchangedOnes) {
    // Five paragraphs of two lines in one tall container.
    std::u16string chars;
    for (int32_t p = 0; p < 5; ++p)
        chars += std::u16string(19, u'a' + p) + u' ' + std::u16string(19, u'k' + p) + u'\r';
    chars.pop_back();
    Chain(1, 40, chars);
    CTextReflow* reflow = text->Reflow(1);
    ASSERT_EQ(reflow->LineCount(), 10);
    const std::vector<const TComposedLine*> before = LinesOf(reflow);
    // A letter typed into the first line of the third paragraph (position 80).
    text->Insert(82, u"x");
    text->invalidated.clear();
    Changed(reflow, 82, 83, false);
    RunThread();
    const std::vector<const TComposedLine*> after = LinesOf(reflow);
    ASSERT_EQ(after.size(), 10u);
    for (int32_t i : {0, 1, 2, 6, 7, 8, 9})
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1 << " kept";
    EXPECT_NE(after[4], before[4]) << "the changed line is composed anew";
    EXPECT_EQ(after[4]->Length(), 21);
    EXPECT_EQ(Pos(after[6]->Run(0).start), 121) << "the kept lines follow the text";
    EXPECT_EQ(Pos(reflow->LastTP()), blocks->TextLength());
    EXPECT_FALSE(text->invalidated.empty()) << "the views take the damage at the end";
    // A longer change breaks the lines differently: everything from it on is composed anew.
    text->Insert(82, std::u16string(19, u'y') + u' ');
    Changed(reflow, 82, 102, false);
    RunThread();
    EXPECT_EQ(reflow->LineCount(), 11);
    const std::vector<const TComposedLine*> longer = LinesOf(reflow);
    EXPECT_EQ(longer[2], before[2]);
    EXPECT_EQ(Pos(longer[10]->Run(0).start), blocks->TextLength() - 20);
}

TEST_F(ReflowChainTest, TheUsersThreadComposesOneLineAndTheReflowThreadTheRest) {
    Chain(1, 40, OneLineParagraphs(6));
    CTextReflow* reflow = text->Reflow(1);
    const std::vector<const TComposedLine*> before = LinesOf(reflow);
    // The second line becomes two: composed at once up to the first line that moved (the
    // third), the rest queued.
    text->Insert(25, std::u16string(20, u'z'));
    Changed(reflow, 25, 45, true);
    EXPECT_NE(reflow->LineAt(0x10003), before[2]);
    EXPECT_EQ(Pos(reflow->LineAt(0x10003)->Run(0).start), 40);
    EXPECT_EQ(reflow->LineAt(0x10004), before[3]) << "not yet composed";
    ASSERT_NE(reflow->PendingRange(), nullptr);
    EXPECT_EQ(reflow->PendingRange()->start, 0x10004);
    ASSERT_NE(Thread(), nullptr);
    EXPECT_EQ(Thread()->QueuedEntries(), 1);
    RunThread();
    EXPECT_EQ(reflow->LineCount(), 7);
    EXPECT_EQ(reflow->PendingRange(), nullptr);
    EXPECT_EQ(Pos(reflow->LineAt(0x10007)->Run(0).start), 120) << "every line behind moved";
    // A change that leaves its line as it was needs no background work.
    Changed(reflow, 3, 4, true);
    EXPECT_EQ(Thread()->QueuedEntries(), 0);
    EXPECT_EQ(reflow->LineCount(), 7);
}

TEST_F(ReflowChainTest, AParagraphWithOtherColumnsGoesOnInASectionBelow) {
    // "abc" in the whole width, then two paragraphs in two columns of three lines.
    const std::u16string body = u"abc\r" + OneLineParagraphs(4, u'p');
    text->Insert(0, body);
    text->sections = {{0, 1, 0}, {4, 2, Pt(10)}};
    text->MakeChain(2, TPoint(2 * kColumn + Pt(10), 4 * kLine));
    text->MakeReflows();
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    EXPECT_EQ(head->LineCount(), 1);
    EXPECT_EQ(head->Lines()->ColumnCount(), 1);
    EXPECT_EQ(head->CurrentArea().bottom, kLine) << "the section ends with its text";
    CTextReflow* below = head->Next();
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->Previous(), head);
    EXPECT_FALSE(below->IsEmptyReflow());
    EXPECT_EQ(head->NextReflow(), below);
    EXPECT_EQ(below->PreviousReflow(), head);
    EXPECT_EQ(below->ChainHead(), head);
    EXPECT_EQ(below->ChainDepth(), 1);
    EXPECT_EQ(below->CurrentArea().top, kLine);
    EXPECT_EQ(below->Lines()->ColumnCount(), 2);
    EXPECT_EQ(below->Lines()->LineCount(1), 3);
    EXPECT_EQ(below->Lines()->LineCount(2), 1);
    EXPECT_EQ(below->Lines()->ColumnRectAt(2)->left, kColumn + Pt(10));
    EXPECT_EQ(Pos(below->FirstTP()), 4);
    EXPECT_EQ(blocks->TPList()->CompareTPs(head->LastTP(), below->FirstTP()), 1);
    EXPECT_EQ(Pos(below->LastTP()), blocks->TextLength());
    EXPECT_TRUE(text->Reflow(2)->Flags() & kReflowEmpty) << "nothing is left for the next";
    // One column for everything again: the section below has no share and is cleared.
    text->sections = {{0, 1, 0}};
    head->DoReflow(1, nullptr);
    RunThread();
    EXPECT_EQ(head->LineCount(), 4);
    EXPECT_EQ(head->Next(), below) << "kept for later use";
    EXPECT_TRUE(below->IsEmptyReflow());
    EXPECT_EQ(below->LineCount(), 0);
    EXPECT_EQ(head->NextReflow(), text->Reflow(2));
    EXPECT_EQ(text->Reflow(2)->LineCount(), 1) << "the last paragraph goes on to the next";
}

TEST_F(ReflowChainTest, AContainerThatStopsKeepsItsShareUntilItsTextEndsHigher) {
    // Seven one-line paragraphs over two containers of five lines.
    Chain(2, 5, OneLineParagraphs(7));
    CTextReflow* head = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    ASSERT_EQ(head->LineCount(), 5);
    ASSERT_EQ(second->LineCount(), 2);
    // The share ends at position 100 and must not grow past it.
    head->SetStopTP(blocks->NewTPAt(100, 0));
    EXPECT_EQ(head->StopBottom(), 5 * kLine);
    EXPECT_TRUE(head->Flags() & kReflowDeriveStop);
    // A line deleted from the container: it ends higher, the stop is released and the text
    // of the next container comes back.
    Delete(0, 20);
    Changed(head, 0, 0, false);
    RunThread();
    EXPECT_EQ(head->StopBottom(), -1);
    EXPECT_FALSE(head->Flags() & kReflowDeriveStop);
    EXPECT_EQ(head->LineCount(), 5);
    EXPECT_EQ(second->LineCount(), 1);
    EXPECT_EQ(Pos(second->FirstTP()), 100);
}

TEST_F(ReflowChainTest, TheStopCheckDeletesTheLinesThatReachTheStop) {
    Chain(2, 5, OneLineParagraphs(7));
    CTextReflow* head = text->Reflow(1);
    head->SetStopTP(blocks->NewTPAt(60, 0));
    // Lines 4 and 5 start at or behind the stop.
    EXPECT_FALSE(head->CheckStopTP(0x10004, false));
    EXPECT_EQ(head->LineCount(), 3);
    EXPECT_EQ(head->StopBottom(), 3 * kLine) << "the stop's bottom taken again";
    // Behind the last line, with the bottom where the stop has it: nothing to do.
    EXPECT_FALSE(head->CheckStopTP(0x10009, false));
    // The lines end higher than the stop's bottom: the stop goes and the caller lays out.
    int32_t freed = 0;
    head->Lines()->DeleteLinesAfter(1, 2, false, &freed);
    EXPECT_TRUE(head->CheckStopTP(0x10009, false));
    EXPECT_EQ(head->StopBottom(), -1);
    // Without a following reflow there is nothing to keep the text from.
    TFlowPlace other;
    other.Text()->Insert(0, OneLineParagraphs(3));
    auto* alone = new CTextReflow(other.Text(), 0, 0);
    alone->ReflowAll();
    alone->SetStopTP(other.Blocks()->NewTPAt(20, 0));
    EXPECT_FALSE(alone->CheckStopTP(0x10002, false));
    EXPECT_EQ(alone->LineCount(), 3);
    alone->Release();
}

TEST_F(ReflowChainTest, ADropCapSpansItsLinesAndTheCaretInItTakesItsHeight) {
    // A paragraph with a drop cap of two lines, then one whose drop cap spans three. Each drop
    // cap is a line of its own in a style that grows with its lines (6 points a line here);
    // the lines of its paragraph beside it start right of it.
    text->Insert(0, u"A" + std::u16string(18, u'a') + u' ' + std::u16string(17, u'b') + u' ' +
                        std::u16string(19, u'c') + u'\r' + std::u16string(15, u'd'));
    text->dropCaps = {{0, 2}, {58, 3}};
    Chain(1, 40, u"");
    CTextReflow* reflow = text->Reflow(1);
    ASSERT_EQ(reflow->LineCount(), 6);
    const struct {
        uint8_t flags;
        int32_t start;
        Fixed left;
        Fixed top;
    } expected[] = {
        {kLineDropCap, 0, 0, 0},
        {kLineBesideDropCap, 1, Pt(12), 0},
        {kLineBesideDropCap, 20, Pt(12), kLine},
        {0, 38, 0, 2 * kLine}, // below the drop cap
        {kLineDropCap, 58, 0, 3 * kLine},
        {kLineBesideDropCap, 59, Pt(18), 3 * kLine},
    };
    for (int32_t i = 0; i < 6; ++i) {
        const TComposedLine* line = reflow->LineAt(LinePosition(1, i + 1));
        EXPECT_EQ(line->flags & (kLineDropCap | kLineBesideDropCap), expected[i].flags)
            << "line " << i + 1;
        EXPECT_EQ(Pos(line->Run(0).start), expected[i].start) << "line " << i + 1;
        EXPECT_EQ(line->bounds.left, expected[i].left) << "line " << i + 1;
        EXPECT_EQ(line->bounds.top, expected[i].top) << "line " << i + 1;
    }
    const TComposedLine* first = reflow->LineAt(0x10001);
    EXPECT_EQ(first->Length(), 1) << "the drop cap's characters alone";
    Fixed width = 0;
    Fixed height = 0;
    Fixed adjustment = 9;
    ASSERT_TRUE(first->DropCapInfo(reflow, &width, &height, &adjustment));
    EXPECT_EQ(width, Pt(12));
    EXPECT_EQ(height, 2 * kLine);
    EXPECT_EQ(adjustment, 0);
    EXPECT_FALSE(reflow->LineAt(0x10002)->DropCapInfo(reflow, &width, &height, nullptr));
    // The caret in the drop cap's line spans the drop cap.
    TDropCapRecord record;
    TRect shape;
    int32_t at = blocks->NewTPAt(0, 0);
    EXPECT_EQ(
        first->PositionShape(false, nullptr, nullptr, reflow, blocks, at, 0, &shape, &record) &
            0xFF,
        kCaretFound);
    blocks->DisposeTP(&at);
    EXPECT_EQ(record.inDropCap, 1);
    EXPECT_EQ(record.height, 2 * kLine);
    EXPECT_EQ(record.width, Pt(12));
    EXPECT_EQ(record.caretX, 0);
    EXPECT_EQ(record.baselineY, kComposedLineAscent);
    EXPECT_EQ(shape.top, 0);
    EXPECT_EQ(shape.bottom, 2 * kLine);
    // A column that ends in a drop-cap line ends at the drop cap's bottom; one that ends
    // beside a drop cap, where its line ends.
    EXPECT_EQ(reflow->Lines()->BoxBottom(1), 3 * kLine + 3 * kLine);
    // A change beside the drop cap lays the line out beside it again.
    text->Insert(25, u"b");
    TTextRange range{blocks->NewTPAt(25, 0), blocks->NewTPAt(26, 0), 0};
    reflow->DoReflow(0, &range, false);
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    reflow->WaitForReflow();
    const TComposedLine* third = reflow->LineAt(LinePosition(1, 3));
    EXPECT_EQ(third->flags & kLineBesideDropCap, kLineBesideDropCap);
    EXPECT_EQ(third->bounds.left, Pt(12));
    EXPECT_EQ(third->bounds.top, kLine);
    int32_t freed = 0;
    reflow->Lines()->DeleteLinesAfter(1, 2, false, &freed);
    EXPECT_EQ(reflow->Lines()->BoxBottom(1), 2 * kLine);
}

TEST_F(ReflowChainTest, TheLineOfAPositionIsFoundInEveryColumn) {
    // 50 one-line paragraphs in three columns of 20 lines.
    text->Insert(0, OneLineParagraphs(50));
    auto* reflow = new CTextReflow(text, 0, 0);
    const TRect area(0, 0, 3 * kColumn + Pt(20), 20 * kLine);
    reflow->SetArea(&area);
    reflow->SetColumnSettings(3, Pt(10));
    reflow->ReflowAll();
    ASSERT_EQ(reflow->LineCount(), 50);
    const struct {
        int32_t position;
        int32_t from;
        int32_t line;
    } cases[] = {
        {0, 0x10001, 0x10001},   {19, 0x10001, 0x10001},  {20, 0x10001, 0x10002},
        {399, 0x10001, 0x10014}, {400, 0x10001, 0x20001}, {401, 0x10005, 0x20001},
        {820, 0x10001, 0x30002}, {999, 0x10001, 0x3000A}, {1000, 0x10001, 0x3000A},
        {420, 0x20002, 0x20002}, {20, 0x20001, 0},
    };
    for (const auto& c : cases) {
        int32_t tp = blocks->NewTPAt(c.position, 0);
        EXPECT_EQ(reflow->FindLine(tp, c.from, kModeLineAfter), c.line)
            << c.position << " from " << c.from;
        blocks->DisposeTP(&tp);
    }
    reflow->Release();
}

} // namespace
