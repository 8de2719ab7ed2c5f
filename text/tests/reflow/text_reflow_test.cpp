// Text reflows: a new reflow and its area, the entry for changed ranges, the share of each
// container of a chain, what happens at the chain's end, shrinking a container, a layout that
// is given up and deleting a reflow that is in use.
#include "text/tests/reflow/flow_test.h"

#include "core/kernel/class_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using reflow_test::kSlot;
using reflow_test::Pt;
using reflow_test::TFlowPlace;
using reflow_test::TFlowText;

// 20 characters of 6 points fit a line of a container 120 points wide; a line is 12 high.
constexpr Fixed kWidth = Pt(120);
// With Pt(36) of height a container takes 3 lines of 20 characters, so share n of a chain starts
// at position 60 * (n - 1) as long as the text has only full lines. The positions 60 and 120
// expected below rest on this.
constexpr Fixed kThreeLines = 3 * kComposedLineHeight;
// One paragraph of `lines` full lines (19 letters and a space each, the last ending in 13).
std::u16string Paragraph(int32_t lines, char16_t letter = u'a') {
    std::u16string s;
    for (int32_t i = 0; i < lines; ++i)
        s += std::u16string(19, static_cast<char16_t>(letter + i % 26)) + u' ';
    s.back() = u'\r';
    return s;
}
// The same as the last paragraph of a text, which the text's own final 13 ends.
std::u16string Body(const std::u16string& paragraphs) {
    return paragraphs.substr(0, paragraphs.size() - 1);
}

class TextReflowTest : public reflow_test::FlowTextTest {
protected:
    // The chain of `count` containers, each three lines high, with the text laid out.
    void Chain(int32_t count, const std::u16string& chars) {
        text->Insert(0, chars);
        text->MakeChain(count, TPoint(kWidth, kThreeLines));
        text->MakeReflows();
        text->Reflow(1)->ReflowAll();
    }
};

TEST_F(TextReflowTest, ANewReflowStartsCompleteInTheFlowWithNothingToRedraw) {
    auto* reflow = new CTextReflow(text, 0, 0);
    EXPECT_EQ(reflow->Flags(), 0x12);
    EXPECT_EQ(reflow->SizeState(), -1);
    // The empty rectangle is inside out: left and top hold the largest value, right and bottom the
    // smallest. Uniting it with a first rectangle by minimum and maximum gives exactly that
    // rectangle, with no special case for empty.
    const TRect& r = reflow->InvalidRect();
    EXPECT_EQ(static_cast<uint32_t>(r.left), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(r.top), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(r.right), 0x80000000u);
    EXPECT_EQ(static_cast<uint32_t>(r.bottom), 0x80000000u);
    EXPECT_FALSE(reflow->IsActive());
    // As a signed 16-bit number this is -32768, the value the first element of a chain has too;
    // the order alone doesn't tell whether a reflow is in a pipeline.
    EXPECT_EQ(reflow->ChainOrder(), static_cast<int16_t>(0x8000)) << "outside a pipeline";
    // Without a rectangle the area is 768 by 1024 points and the extent flag goes.
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    reflow->SetArea(nullptr);
    EXPECT_EQ(reflow->Area().right, Pt(768));
    EXPECT_EQ(reflow->Area().bottom, Pt(1024));
    EXPECT_EQ(reflow->CurrentArea().bottom, Pt(1024));
    EXPECT_FALSE(reflow->Flags() & kReflowAreaSet);
    reflow->Release();
}

// The container is 100 by 300 points. Vertical text gets 300 by 100, while a reflow with its own
// window ignores both the container and the vertical flag and has the default 768 by 1024.
TEST_F(TextReflowTest, AReflowOfVerticalTextTurnsItsContainerUnlessItHasAWindowOfItsOwn) {
    text->MakeChain(1, TPoint(Pt(100), Pt(300)));
    struct TCase {
        uint32_t textFlags;
        uint16_t pipe;
        Fixed width, height;
        bool vertical;
    } cases[] = {
        {0, 1, Pt(100), Pt(300), false},
        {kTextFlagVertical, 1, Pt(300), Pt(100), true},
        {kTextFlagVertical, kPipeOwnWindow, Pt(768), Pt(1024), false},
    };
    for (const TCase& c : cases) {
        // The second argument is the mask, so each case sets or clears just the vertical bit. It
        // must come before the constructor, which takes direction and area from the text.
        text->SetTextFlags(c.textFlags, kTextFlagVertical);
        auto* reflow = new CTextReflow(text, kSlot, c.pipe);
        EXPECT_EQ((reflow->Flags() & kReflowVertical) != 0, c.vertical) << c.pipe;
        EXPECT_EQ(reflow->Area().right, c.width) << c.pipe;
        EXPECT_EQ(reflow->Area().bottom, c.height) << c.pipe;
        if (c.pipe == kPipeOwnWindow) {
            EXPECT_TRUE(reflow->Flags() & kReflowOwnWindow);
            EXPECT_EQ(reflow->PipeIndex(), 0) << "stored as no pipeline element";
        }
        reflow->Release();
    }
}

TEST_F(TextReflowTest, AChangeToAReflowNotLaidOutSchedulesItsWholeShare) {
    text->Insert(0, Body(Paragraph(2)));
    auto* reflow = new CTextReflow(text, 0, 0);
    const TRect area(0, 0, kWidth, Pt(500));
    reflow->SetArea(&area);
    // Text positions made by NewTPAt belong to the caller: DoReflow leaves them usable for the
    // second call, and they are disposed of at the end.
    TTextRange range{blocks->NewTPAt(3, 0), blocks->NewTPAt(4, 0), 0};
    EXPECT_TRUE(reflow->DoReflow(0, &range));
    EXPECT_EQ(reflow->LineCount(), 0);
    ASSERT_NE(reflow->PendingRange(), nullptr);
    EXPECT_EQ(reflow->PendingRange()->start, 0x10001);
    ASSERT_NE(Thread(), nullptr);
    EXPECT_EQ(Thread()->QueuedEntries(), 1);
    EXPECT_TRUE(reflow->Flags() & kReflowQueued);
    // The same again widens nothing and queues nothing more.
    EXPECT_TRUE(reflow->DoReflow(0, &range));
    EXPECT_EQ(Thread()->QueuedEntries(), 1);
    // Paused, the thread waits; then it lays the share out.
    Thread()->Pause();
    // RunAll returns although the entry can't be worked off; the pause holds for a direct call as
    // well, and the entry stays queued for the next one.
    Thread()->RunAll();
    EXPECT_EQ(reflow->LineCount(), 0);
    Thread()->Resume();
    Thread()->RunAll();
    EXPECT_EQ(reflow->LineCount(), 2);
    EXPECT_TRUE(reflow->IsActive());
    // A finished pass clears the pending range and the queued flag together. If either stayed, a
    // later change could be taken for one that is already scheduled.
    EXPECT_EQ(reflow->PendingRange(), nullptr);
    EXPECT_FALSE(reflow->Flags() & kReflowQueued);
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    reflow->Release();
}

TEST_F(TextReflowTest, AChangeAtAColumnsFirstLineStartsFromThePreviousColumnsLastLine) {
    // Two columns of three lines; the first paragraph runs on into the second column.
    text->Insert(0, Paragraph(4) + Body(Paragraph(1, u'x')));
    auto* reflow = new CTextReflow(text, 0, 0);
    // The width is two columns of 120 points and a gap of 10, so each column again takes 20
    // characters a line. The 100 characters make 5 lines: positions 0 to 59 in column 1, 60 to 99
    // in column 2.
    const TRect area(0, 0, 2 * kWidth + Pt(10), kThreeLines);
    reflow->SetArea(&area);
    reflow->SetColumnSettings(2, Pt(10));
    reflow->ReflowAll();
    ASSERT_EQ(reflow->Lines()->LineCount(1), 3);
    ASSERT_EQ(reflow->Lines()->LineCount(2), 2);
    // A change inside the first line of column 2 (position 61).
    TTextRange range{blocks->NewTPAt(61, 0), blocks->NewTPAt(61, 0), 0};
    EXPECT_EQ(reflow->FindLine(range.start, 0x10001, kModeLineAfter), 0x20001);
    EXPECT_FALSE(reflow->DoReflow(0, &range));
    ASSERT_NE(reflow->PendingRange(), nullptr);
    EXPECT_EQ(reflow->PendingRange()->start, 0x10003);
    EXPECT_FALSE(reflow->LineAt(0x10003)->flags & kLineValid) << "invalidated for the redraw";
    // A change inside the second paragraph starts from its own line.
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    range = {blocks->NewTPAt(85, 0), blocks->NewTPAt(86, 0), 0};
    EXPECT_FALSE(reflow->DoReflow(0, &range));
    // Position 85 is in 0x20002, behind the pending start. The earlier start has to survive, or
    // the line at 0x10003 would stay invalid.
    EXPECT_EQ(reflow->PendingRange()->start, 0x10003) << "the range widens what is still pending";
    Thread()->RunAll();
    EXPECT_EQ(reflow->LineCount(), 5);
    blocks->DisposeTP(&range.start);
    blocks->DisposeTP(&range.end);
    reflow->Release();
}

TEST_F(TextReflowTest, ATextOverThreeContainersFillsEachAndTheSharesMeet) {
    // 80 and 60 characters, the final 13 included, make 7 lines, shared out as 3, 3 and 1.
    Chain(3, Paragraph(4) + Body(Paragraph(3, u'k')));
    CTextReflow* r[] = {text->Reflow(1), text->Reflow(2), text->Reflow(3)};
    const int32_t lines[] = {3, 3, 1};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i]->LineCount(), lines[i]) << i;
        EXPECT_TRUE(r[i]->IsActive()) << i;
        EXPECT_TRUE(r[i]->Flags() & kReflowComplete) << i;
        EXPECT_EQ(r[i]->ChainOrder(), static_cast<int16_t>(0x8000 + i)) << i;
    }
    EXPECT_EQ(Pos(r[0]->FirstTP()), 0);
    for (int32_t i = 1; i < 3; ++i)
        EXPECT_EQ(blocks->TPList()->CompareTPs(r[i - 1]->LastTP(), r[i]->FirstTP()), 1) << i;
    EXPECT_EQ(Pos(r[1]->FirstTP()), 60);
    EXPECT_EQ(Pos(r[2]->FirstTP()), 120);
    EXPECT_EQ(Pos(r[2]->LastTP()), blocks->TextLength());
    EXPECT_EQ(r[0]->NextReflow(), r[1]);
    EXPECT_EQ(r[1]->NextReflow(), r[2]);
    EXPECT_EQ(r[2]->NextReflow(), nullptr);
    EXPECT_EQ(r[2]->PreviousReflow(), r[1]);
    EXPECT_EQ(r[1]->PreviousReflow(), r[0]);
    EXPECT_EQ(r[0]->PreviousReflow(), nullptr);
    // The line that holds a position of the third share, and the previous container's last.
    int32_t tp = blocks->NewTPAt(125, 0);
    EXPECT_EQ(r[2]->FindLine(tp, 0x10001, kModeLineAfter), 0x10001);
    EXPECT_EQ(r[1]->FindLine(tp, 0x10001, kModeLineAfter), 0) << "not in its share";
    blocks->DisposeTP(&tp);
    CTextReflow* before = nullptr;
    // The result is a line number of another reflow, so it means something only together with the
    // reflow handed back in `before`.
    EXPECT_EQ(r[2]->PreviousChainLastLine(&before), 0x10003);
    EXPECT_EQ(before, r[1]);
    // The text's end is not at a column's end.
    EXPECT_FALSE(r[2]->Flags() & kReflowEndsAtColumnEnd);
}

TEST_F(TextReflowTest, ATextEndingWithTheLastColumnSaysSo) {
    struct TCase {
        int32_t lines;
        // Three lines fill the first container exactly. Two leave room for one more, and four put
        // the last line alone at the top of the second container.
        bool atEnd;
    } cases[] = {{3, true}, {2, false}, {4, false}};
    for (const TCase& c : cases) {
        // A place of its own for each case keeps the text and chain of the case before out of it.
        TFlowPlace other;
        TFlowText* t = other.Text();
        t->Insert(0, Body(Paragraph(c.lines)));
        t->MakeChain(2, TPoint(kWidth, kThreeLines));
        t->MakeReflows();
        t->Reflow(1)->ReflowAll();
        CTextReflow* last = c.lines > 3 ? t->Reflow(2) : t->Reflow(1);
        EXPECT_EQ((last->Flags() & kReflowEndsAtColumnEnd) != 0, c.atEnd) << c.lines;
        if (c.lines <= 3) {
            EXPECT_TRUE(t->Reflow(2)->Flags() & kReflowEmpty) << "the text ended before it";
            EXPECT_EQ(t->Reflow(2)->LineCount(), 0);
            EXPECT_EQ(t->Reflow(2)->StoredFirstTP(), 0);
        }
    }
}

TEST_F(TextReflowTest, AContainerWithoutHeightTakesNoLinesAndTheRestIsCleared) {
    text->Insert(0, Body(Paragraph(8)));
    text->MakeChain(3, TPoint(kWidth, kThreeLines));
    // Set before the reflows are made, so that the second one has no height from the start.
    text->SetExtent(2, TPoint(kWidth, 0));
    text->MakeReflows();
    text->Reflow(1)->ReflowAll();
    EXPECT_EQ(text->Reflow(1)->LineCount(), 3);
    EXPECT_EQ(text->Reflow(2)->LineCount(), 0);
    // The five lines left over don't skip the container without height to go into the third: the
    // layout stops there, and all later containers are marked empty.
    EXPECT_EQ(text->Reflow(3)->LineCount(), 0);
    EXPECT_TRUE(text->Reflow(3)->Flags() & kReflowEmpty);
}

TEST_F(TextReflowTest, TheShareEndingBehindAParagraphEndLetsTypedTextFollow) {
    // One line a container: "abc\r" | "def\r".
    text->Insert(0, u"abc\rdef");
    text->MakeChain(2, TPoint(kWidth, kComposedLineHeight));
    text->MakeReflows();
    text->Reflow(1)->ReflowAll();
    const int32_t last = text->Reflow(1)->LastTP();
    // "abc\r" is 4 characters, so the first share ends at 4, which is also where "def" starts. The
    // position is the same for both; the after flag is what differs from an end inside a
    // paragraph.
    EXPECT_EQ(Pos(last), 4);
    EXPECT_FALSE(blocks->TPList()->TPFlags(last) & kTPAfter);
    EXPECT_FALSE(blocks->TPList()->TPFlags(text->Reflow(2)->FirstTP()) & kTPAfter);
    // Inside a paragraph the end keeps its after flag.
    TFlowPlace other;
    other.Text()->Insert(0, Body(Paragraph(2)));
    other.Text()->MakeChain(2, TPoint(kWidth, kComposedLineHeight));
    other.Text()->MakeReflows();
    other.Text()->Reflow(1)->ReflowAll();
    CTextBlockList* b = other.Blocks();
    const int32_t mid = other.Text()->Reflow(1)->LastTP();
    // The position comes from the other place's block list, so that list has to resolve it. The
    // break after 20 characters falls inside the 40-character paragraph.
    EXPECT_EQ(b->PosOfTP(mid), 20);
    EXPECT_TRUE(b->TPList()->TPFlags(mid) & kTPAfter);
}

TEST_F(TextReflowTest, ShrinkingAContainerMovesItsTextOnToTheNext) {
    Chain(2, Body(Paragraph(5)));
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    ASSERT_EQ(first->LineCount(), 3);
    ASSERT_EQ(second->LineCount(), 2);
    const TPoint smaller(kWidth, 2 * kComposedLineHeight);
    first->SetContainerArea(&smaller, false, false);
    // The new area holds at once, but the lines move only when the thread runs: from 3 and 2 to 2
    // and 3, with the second share starting at 2 * 20 = 40.
    EXPECT_EQ(first->Area().bottom, 2 * kComposedLineHeight);
    Thread()->RunAll();
    EXPECT_EQ(first->LineCount(), 2);
    EXPECT_EQ(second->LineCount(), 3);
    EXPECT_EQ(Pos(second->FirstTP()), 40);
    EXPECT_EQ(blocks->TPList()->CompareTPs(first->LastTP(), second->FirstTP()), 1);
}

// A reflow whose keep rule moves its text away every time: the layout is given up.
class TRestlessReflow : public CTextReflow {
public:
    using CTextReflow::CTextReflow;
    // Returning false asks for the layout to be done again. As the answer never changes, only the
    // limit on attempts ends the loop, and `asked` counts the rounds.
    bool KeepLines() override {
        ++asked;
        return false;
    }
    int32_t asked = 0;
};

TEST_F(TextReflowTest, AFullReflowGivesUpAfterFourteenAttempts) {
    text->Insert(0, Body(Paragraph(2)));
    auto* reflow = new TRestlessReflow(text, 0, 0);
    reflow->ReflowAll();
    EXPECT_EQ(reflow->asked, kMaxReflowAttempts);
    EXPECT_EQ(reflow->FullAttempts(), 14);
    EXPECT_FALSE(reflow->IsActive());
    EXPECT_EQ(reflow->LineCount(), 0);
    // The thread's restart does not try again; a change does.
    reflow->RestartReflow();
    // The restart need not have created a thread, so it is checked here. After DoReflow there is
    // work queued, and the thread must exist.
    if (Thread()) Thread()->RunAll();
    // Read after the restart has run, so that only the attempts caused by the change are counted.
    const int32_t before = reflow->asked;
    EXPECT_TRUE(reflow->DoReflow(1, nullptr));
    Thread()->RunAll();
    EXPECT_GT(reflow->asked, before);
    EXPECT_LE(reflow->asked - before, kMaxReflowAttempts) << "no endless restarts";
    reflow->Release();
}

TEST_F(TextReflowTest, DeletingAReflowWhileItIsBusyMarksItEmpty) {
    text->Insert(0, Body(Paragraph(2)));
    auto* reflow = new CTextReflow(text, 0, 0);
    const TRect area(0, 0, kWidth, Pt(500));
    reflow->SetArea(&area);
    reflow->ReflowAll();
    // The extra reference keeps the object alive through the successful DeleteReflow, so that its
    // line count and stored position can still be read; the Release at the end gives up the last
    // one.
    reflow->AddRef();
    reflow->Enter();
    // Between Enter and Leave someone may be using the lines, so the deletion is refused and only
    // leaves the empty mark. The caller has to ask again after Leave.
    EXPECT_FALSE(reflow->DeleteReflow());
    EXPECT_TRUE(reflow->Flags() & kReflowEmpty);
    EXPECT_EQ(reflow->LineCount(), 2) << "nothing freed";
    reflow->Leave();
    EXPECT_TRUE(reflow->DeleteReflow());
    EXPECT_EQ(reflow->LineCount(), 0);
    EXPECT_EQ(reflow->StoredFirstTP(), 0);
    reflow->Release();
}

TEST_F(TextReflowTest, APurgeGivesTheLinesBackAndTheShareIsKept) {
    Chain(1, Body(Paragraph(2)));
    CTextReflow* reflow = text->Reflow(1);
    // Read before the purge, which frees the lines. The expected sum is the two fixed parts, 44
    // bytes for each of the two lines and 2 bytes for each stored character.
    const int32_t chars =
        reflow->LineAt(0x10001)->Run(0).storedCount + reflow->LineAt(0x10002)->Run(0).storedCount;
    EXPECT_EQ(reflow->PurgeLines(), kReflowLinesOverhead + kLineListBytes + 2 * 44 + 2 * chars);
    EXPECT_EQ(reflow->Lines(), nullptr);
    EXPECT_EQ(Pos(reflow->StoredLastTP()), blocks->TextLength());
    // A second purge finds no lines and reports 0 bytes. The stored end of the share is enough for
    // ReflowNow to build both lines again.
    EXPECT_EQ(reflow->PurgeLines(), 0);
    EXPECT_FALSE(reflow->ReflowNow(false));
    EXPECT_EQ(reflow->LineCount(), 2);
}

TEST_F(TextReflowTest, AChangedPipelineGivesEveryElementItsReflowAndLaysTheTextOut) {
    text->Insert(0, Body(Paragraph(7)));
    // MakeReflows is left out on purpose here: the elements have no reflows until the call with
    // create set.
    text->MakeChain(3, TPoint(kWidth, kThreeLines));
    CTextReflow::ReflowPipelineContainers(text, kSlot, false, false);
    EXPECT_EQ(text->Reflow(1), nullptr) << "nothing made without create";
    CTextReflow::ReflowPipelineContainers(text, kSlot, true, false);
    for (int32_t e = 1; e <= 3; ++e) {
        ASSERT_NE(text->Reflow(e), nullptr) << e;
        EXPECT_EQ(text->Reflow(e)->PipeIndex(), e);
        EXPECT_EQ(text->Reflow(e)->ChainOrder(), static_cast<int16_t>(0x8000 + e - 1));
        EXPECT_EQ(text->Reflow(e)->LineCount(), e < 3 ? 3 : 1) << e;
    }
    // Scheduled with restart, the work waits for the thread.
    text->SetExtent(1, TPoint(kWidth, 2 * kComposedLineHeight));
    CTextReflow* first = text->Reflow(1);
    // The index is wiped so that the check for 1 proves that the call assigns it again to a reflow
    // that already exists.
    first->SetPipeIndex(0);
    CTextReflow::ReflowPipelineContainers(text, kSlot, true, true);
    EXPECT_EQ(first->PipeIndex(), 1);
    EXPECT_EQ(first->Area().bottom, 2 * kComposedLineHeight) << "the extent read again";
    EXPECT_TRUE(first->WaitForReflow());
    // The first container now holds 2 lines, the second still 3, and the third takes the remaining
    // 2 of the 7.
    EXPECT_EQ(first->LineCount(), 2);
    EXPECT_EQ(text->Reflow(2)->LineCount(), 3);
    EXPECT_EQ(text->Reflow(3)->LineCount(), 2);
    EXPECT_EQ(first->LinesBounds().bottom, 2 * kComposedLineHeight);
}

TEST_F(TextReflowTest, TheComposerBreaksAfterTheLastSpaceThatFits) {
    struct TCase {
        std::u16string chars;
        Fixed width;
        int32_t count;
        bool ended;
    } cases[] = {
        {u"aaa bbb ccc", Pt(40), 4, false}, // "aaa " fits, "aaa bbb" does not
        {u"aaa bbb ccc", Pt(42), 8, false}, // "aaa bbb" fits at 42: the space behind hangs
        {u"aaaaaaaaaa", Pt(30), 5, false},  // no space: inside the word
        {u"ab\rcd", Pt(300), 3, true},      // the paragraph end ends the line
        {u"ab", Pt(300), -1, false},        // everything fits
        {u"abc", Pt(1), 1, false},          // at least one character
    };
    for (const TCase& c : cases) {
        // One entry more than there are characters: n characters have n + 1 edges. At 6 points
        // each, "aaa bbb" ends at 42, which fits a width of 42 and not one of 40.
        std::vector<Fixed> b(c.chars.size() + 1, 0);
        TComposedLine::MeasureChars(nullptr, 0, c.chars.data(),
                                    static_cast<int32_t>(c.chars.size()), b.data());
        bool ended = false;
        // The result is the number of characters on the line. It is at least 1 even when none
        // fits, or composing would never get on, and -1 when the characters run out before the
        // line is full.
        EXPECT_EQ(TLineComposer::BreakAt(c.chars.data(), static_cast<int32_t>(c.chars.size()),
                                         b.data(), c.width, &ended),
                  c.count)
            << std::string(c.chars.begin(), c.chars.end());
        // Only the 13 reports an ended paragraph; running out of characters, as "ab" does, leaves
        // it false.
        EXPECT_EQ(ended, c.ended);
    }
}

} // namespace
