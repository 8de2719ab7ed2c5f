// The layout rules and the pass over a chain of containers: break codes, the keep rules,
// balanced columns, sections that merge again, valid lines that need no work, the foreground's
// one line and the background's convergence after many edits.
#include "text/tests/reflow/flow_test.h"

#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using reflow_test::Pt;

constexpr Fixed kRulesColumn = Pt(120);
constexpr Fixed kRulesLine = kComposedLineHeight;

// Lines of 19 letters and a space each; the paragraph ends behind the last.
std::u16string RulesLines(int32_t count, char16_t letter) {
    std::u16string s;
    for (int32_t i = 0; i < count; ++i)
        s += std::u16string(19, letter) + u' ';
    s.back() = u'\r';
    return s;
}

int32_t gComposed = 0;
void CountComposed(int32_t) {
    ++gComposed;
}

class ReflowRulesTest : public reflow_test::FlowTextTest {
protected:
    void TearDown() override {
        TLineComposer::SetComposeHook(nullptr);
        FlowTextTest::TearDown();
    }
    // The paragraphs (of `lines[i]` lines each) in a chain of `count` containers of `height`
    // lines; `props` for paragraph i where given.
    void Chain(int32_t count, int32_t height, const std::vector<int32_t>& lines,
               const std::vector<std::pair<int32_t, TRParaProp>>& props = {}) {
        std::u16string chars;
        for (size_t i = 0; i < lines.size(); ++i) {
            starts.push_back(static_cast<int32_t>(chars.size()));
            chars += RulesLines(lines[i], static_cast<char16_t>(u'a' + i));
        }
        chars.pop_back(); // the text's own 13 ends the last
        for (const auto& [paragraph, para] : props)
            text->paragraphs.emplace_back(starts[static_cast<size_t>(paragraph)], para);
        text->Insert(0, chars);
        text->MakeChain(count, TPoint(kRulesColumn, height * kRulesLine));
        text->MakeReflows();
        text->Reflow(1)->ReflowAll();
    }
    void EditAndCompare(uint32_t seed, int32_t workEvery);
    void Changed(CTextReflow* reflow, int32_t from, int32_t to, bool shown) {
        TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        reflow->DoReflow(0, &range, shown);
        blocks->DisposeTP(&range.start);
        blocks->DisposeTP(&range.end);
    }
    std::vector<int32_t> starts;
};

TEST_F(ReflowRulesTest, ANextPageBreakOnTheLastPageAsksForAContainerAndWaitsInTheNext) {
    TRParaProp breaks;
    breaks.breakBefore = kBreakNextPage;
    Chain(2, 3, {1, 1}, {{1, breaks}});
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    EXPECT_EQ(first->LineCount(), 1) << "the container ends before the paragraph";
    EXPECT_EQ(Pos(second->FirstTP()), starts[1]);
    EXPECT_EQ(second->LineCount(), 1);
    ASSERT_FALSE(text->extendedAfter.empty()) << "a container for the page was asked for";
    EXPECT_EQ(text->extendedAfter.back(), 2);
    // "----" is no break.
    text->paragraphs.clear();
    first->DoReflow(1, nullptr);
    first->ReflowAll();
    EXPECT_EQ(first->LineCount(), 2);
}

TEST_F(ReflowRulesTest, APageBreakSendsTheParagraphToTheFirstContainerOfTheRightPage) {
    // Four containers of three lines; a one-line paragraph, then one with the break code.
    // Where the break is at the share's first line the paragraph before fills container 1.
    struct TCase {
        uint32_t code;
        std::vector<int16_t> pages;
        int32_t before; // lines of the paragraph before
        int32_t target; // the container the paragraph begins in
    } cases[] = {
        {kBreakNextPage, {1, 1, 2, 3}, 1, 3},
        {kBreakNextOdd, {1, 1, 2, 3}, 1, 4},
        {kBreakNextEven, {1, 1, 2, 3}, 1, 3},
        {kBreakNextEven, {1, 2, 3, 4}, 1, 2},
        // At the first line of a container: on the right page it stays, else it moves on.
        {kBreakNextEven, {1, 2, 3, 4}, 3, 2},
        {kBreakNextOdd, {1, 2, 3, 4}, 3, 3},
        {kBreakNextPage, {1, 1, 2, 2}, 3, 3},
        {kBreakNextPage, {1, 2, 3, 4}, 3, 2},
    };
    for (const TCase& c : cases) {
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        const std::u16string first = RulesLines(c.before, u'a');
        std::u16string chars = first + RulesLines(1, u'b');
        chars.pop_back();
        TRParaProp breaks;
        breaks.breakBefore = c.code;
        t->paragraphs = {{static_cast<int32_t>(first.size()), breaks}};
        t->Insert(0, chars);
        t->MakeChain(4, TPoint(kRulesColumn, 3 * kRulesLine));
        t->SetPages(c.pages);
        t->MakeReflows();
        t->Reflow(1)->ReflowAll();
        const auto trace = ::testing::Message()
                           << std::hex << c.code << std::dec << " pages " << c.pages[1]
                           << c.pages[2] << " before " << c.before;
        EXPECT_EQ(t->Reflow(1)->LineCount(), c.before) << trace;
        // The container where the break is found keeps its place in the flow; the ones the
        // break passes over hold nothing.
        const int32_t breaking = c.before == 3 ? 2 : 1;
        for (int32_t e = 2; e < c.target; ++e) {
            EXPECT_EQ(t->Reflow(e)->LineCount(), 0) << trace << " container " << e;
            if (e > breaking) {
                EXPECT_TRUE(t->Reflow(e)->IsEmptyReflow()) << trace << " container " << e;
            }
        }
        CTextReflow* target = t->Reflow(c.target);
        EXPECT_EQ(place.Blocks()->PosOfTP(target->FirstTP()), static_cast<int32_t>(first.size()))
            << trace;
        EXPECT_EQ(target->LineCount(), 1) << trace;
        EXPECT_TRUE(t->extendedAfter.empty()) << trace << ": the page exists";
    }
}

TEST_F(ReflowRulesTest, AParagraphWithTooFewLinesAtTheContainerEndMovesWhole) {
    TRParaProp two;
    two.linesAtEnd = 2;
    Chain(2, 3, {2, 2}, {{1, two}});
    EXPECT_EQ(text->Reflow(1)->LineCount(), 2);
    EXPECT_EQ(Pos(text->Reflow(2)->FirstTP()), starts[1]);
    EXPECT_EQ(text->Reflow(2)->LineCount(), 2);
}

TEST_F(ReflowRulesTest, TooFewLinesAtAParagraphsEndPullTheContainersLastLineOver) {
    TRParaProp two;
    two.linesCarried = 2;
    two.linesAtEnd = 1;
    Chain(2, 3, {1, 3}, {{1, two}});
    EXPECT_EQ(text->Reflow(1)->LineCount(), 2);
    EXPECT_EQ(Pos(text->Reflow(2)->FirstTP()), starts[1] + 20);
    EXPECT_EQ(text->Reflow(2)->LineCount(), 2);
}

TEST_F(ReflowRulesTest, KeepWithNextTakesTheLastParagraphAlong) {
    TRParaProp keep;
    keep.keepWithNext = 1;
    Chain(2, 3, {2, 1, 1}, {{1, keep}, {2, TRParaProp{}}});
    EXPECT_EQ(text->Reflow(1)->LineCount(), 2);
    EXPECT_EQ(Pos(text->Reflow(2)->FirstTP()), starts[1]);
    EXPECT_EQ(text->Reflow(2)->LineCount(), 2);
}

TEST_F(ReflowRulesTest, ThreeColumnsBalanceAndTenAreNeverBalanced) {
    struct TCase {
        int32_t columns;
        int32_t first; // lines of column 1 afterwards
    } cases[] = {{3, 4}, {10, 10}};
    for (const TCase& c : cases) {
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        std::u16string chars;
        for (int i = 0; i < 12; ++i)
            chars += u"aaaaa\r";
        chars.pop_back();
        t->Insert(0, chars);
        t->sections = {{0, c.columns, 0}};
        t->SetTextFlags(kTextFlagBalanceColumns, kTextFlagBalanceColumns);
        t->MakeChain(1, TPoint(Pt(360), 10 * kRulesLine));
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        reflow->ReflowAll();
        TReflowLines* lines = reflow->Lines();
        EXPECT_EQ(lines->LineCount(1), c.first) << c.columns;
        if (c.columns != 3) continue;
        Fixed low = lines->BoxBottom(1);
        Fixed high = low;
        for (int32_t box = 2; box <= 3; ++box) {
            low = std::min(low, lines->BoxBottom(box));
            high = std::max(high, lines->BoxBottom(box));
        }
        EXPECT_LE(high - low, kRulesLine) << "equal bottoms within one line";
        EXPECT_LE(reflow->FullAttempts(), kMaxReflowAttempts);
    }
}

TEST_F(ReflowRulesTest, ASectionWithTheColumnsAboveAndNoBreakMergesBack) {
    std::u16string chars = RulesLines(1, u'a') + RulesLines(2, u'b');
    chars.pop_back();
    text->Insert(0, chars);
    text->sections = {{0, 1, 0}, {20, 2, 0}};
    text->MakeChain(1, TPoint(kRulesColumn, 10 * kRulesLine));
    text->MakeReflows();
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    CTextReflow* below = head->Next();
    ASSERT_NE(below, nullptr);
    EXPECT_FALSE(below->CheckSectionMerge()) << "other columns stay apart";
    // The section above takes the same columns: the two merge.
    head->Lines()->SetColumns(1, below->Lines()->ColumnCount());
    TRParaProp breaks;
    breaks.breakBefore = kBreakNextContainer;
    text->paragraphs = {{20, breaks}};
    EXPECT_FALSE(below->CheckSectionMerge()) << "a break keeps them apart";
    text->paragraphs.clear();
    EXPECT_TRUE(below->CheckSectionMerge());
    ASSERT_NE(Thread(), nullptr);
    EXPECT_TRUE(Thread()->HasEntry(head, kReflowWorkRestart));
    Thread()->RemoveEntries(text, nullptr);
}

TEST_F(ReflowRulesTest, ASectionChangeWhereTheRangeBeginsIsAChangeWithoutProgress) {
    // One line, then a paragraph that takes two columns once laid out: the section change
    // lies behind line 1.
    struct TCase {
        int32_t start;
        bool noProgress;
    } cases[] = {{kFirstLinePosition, false}, {kFirstLinePosition + 1, true}};
    for (const TCase& c : cases) {
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        std::u16string chars = RulesLines(1, u'a') + RulesLines(2, u'b');
        chars.pop_back();
        t->Insert(0, chars);
        t->sections = {{0, 1, 0}};
        t->MakeChain(1, TPoint(kRulesColumn, 10 * kRulesLine));
        t->MakeReflows();
        CTextReflow* head = t->Reflow(1);
        head->ReflowAll();
        ASSERT_EQ(head->LineCount(), 3);
        t->sections.push_back({20, 2, 0});
        head->InvalidateLines(kFirstLinePosition, kFirstLinePosition + 2);
        TPendingLines range{c.start, c.start};
        const int32_t result = head->ReflowLines(&range, kPassForeground);
        EXPECT_TRUE(result & kPassSectionChange) << c.start;
        EXPECT_EQ((result & kPassSectionNoProgress) != 0, c.noProgress) << c.start;
        EXPECT_FALSE(result & kPassMoreToDo) << c.start;
        EXPECT_EQ(range.start, 0) << "the section below takes the rest";
        EXPECT_EQ(head->LineCount(), 1);
        ASSERT_NE(head->Next(), nullptr);
        EXPECT_EQ(place.Blocks()->PosOfTP(head->Next()->FirstTP()), 20);
    }
}

TEST_F(ReflowRulesTest, CentredLinesOfACommonLineWidthCentreWithinTheWidestLine) {
    // Paragraphs of 10, 16 and 6 letters (6 points each) centred in 200 points.
    text->Insert(0, std::u16string(10, u'a') + u'\r' + std::u16string(16, u'b') + u'\r' +
                        std::u16string(6, u'c'));
    TRParaProp centred;
    centred.alignment = 1;
    text->paragraph = centred;
    text->MakeChain(1, TPoint(Pt(200), 10 * kRulesLine));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    auto shifts = [&] {
        std::vector<Fixed> x;
        for (int32_t i = 1; i <= reflow->LineCount(); ++i)
            x.push_back(reflow->LineAt(LinePosition(1, i))->Run(0).x);
        return x;
    };
    reflow->ReflowAll();
    EXPECT_EQ(shifts(), (std::vector<Fixed>{Pt(70), Pt(52), Pt(82)})) << "within the column";
    EXPECT_LT(reflow->CommonLineWidth(), 0) << "none kept";
    // Kept from the first line on, a full layout widens it line by line; the composer's job
    // aligns every line within the widest.
    reflow->SetCommonLineWidth(0);
    reflow->DoReflow(1, nullptr);
    reflow->ReflowAll();
    EXPECT_EQ(reflow->CommonLineWidth(), Pt(96));
    CTextReflow::AlignToCommonWidth(reflow);
    EXPECT_EQ(reflow->CommonLineWidth(), Pt(96));
    EXPECT_EQ(shifts(), (std::vector<Fixed>{Pt(18), 0, Pt(30)}));
    // A second line that grows beyond it in the background has the job posted.
    text->Insert(12, std::u16string(6, u'b'));
    Changed(reflow, 12, 18, false);
    EXPECT_TRUE(reflow->WaitForReflow());
    EXPECT_EQ(reflow->CommonLineWidth(), Pt(132));
    EXPECT_EQ(shifts(), (std::vector<Fixed>{Pt(36), 0, Pt(48)}));
}

TEST_F(ReflowRulesTest, ALineWhereNothingFitsMovesDownInStepsOfFourPoints) {
    const struct {
        Fixed freeFrom;
        Fixed top;
    } cases[] = {{0, 0}, {Pt(1), Pt(4)}, {Pt(10), Pt(12)}, {Pt(12), Pt(12)}, {Pt(13), Pt(16)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "free from " << (c.freeFrom >> 16));
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        t->freeFrom = c.freeFrom;
        std::u16string lines = RulesLines(3, u'a');
        lines.pop_back(); // the text's own 13 ends it
        t->Insert(0, lines);
        t->MakeChain(1, TPoint(kRulesColumn, 10 * kRulesLine));
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
        reflow->ReflowAll();
        EXPECT_NE(reflow->Flags() & kReflowAreaSet, 0);
        ASSERT_EQ(reflow->Lines()->LineCount(1), 3);
        EXPECT_EQ(reflow->LineAt(kFirstLinePosition)->bounds.top, c.top);
        EXPECT_EQ(reflow->LineAt(0x10002)->bounds.top, c.top + kRulesLine);
    }
}

// At the narrow top of an outline the first line moves down, in steps of four points, to the
// first band that holds its first word whole: no word is cut there.
TEST_F(ReflowRulesTest, TheFirstLineUnderANarrowTopMovesDownToWhereItsWordFits) {
    const std::u16string words = u"Typing into an oval";
    const struct {
        const char* name;
        Fixed right; // the narrow span runs from 50 points to here
        Fixed top;
        int32_t characters;
    } cases[] = {
        {"a span narrower than the word", Pt(70), Pt(12), 20}, // the whole text, its end too
        {"a span as wide as the word", Pt(86), 0, 7},          // "Typing "
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        t->narrowUntil = Pt(10);
        t->narrowTop = {Pt(50), c.right};
        t->Insert(0, words);
        t->MakeChain(1, TPoint(kRulesColumn, 10 * kRulesLine));
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
        reflow->ReflowAll();
        const TComposedLine* first = reflow->LineAt(kFirstLinePosition);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->bounds.top, c.top);
        EXPECT_EQ(first->Length(), c.characters);
    }
}

TEST_F(ReflowRulesTest, AnObstacleOverTheWholeContainerLeavesItWithoutLines) {
    text->freeFrom = Pt(30000);
    std::u16string lines = RulesLines(2, u'a');
    lines.pop_back();
    text->Insert(0, lines);
    text->MakeChain(1, TPoint(kRulesColumn, 4 * kRulesLine));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->SetFlags(kReflowAreaSet, kReflowAreaSet);
    reflow->ReflowAll();
    EXPECT_EQ(reflow->LineCount(), 0) << "no line at any height";
}

// Justified paragraphs of two-letter words. In 135 points 7 words fit at the normal spacing
// (120 points used, their spaces stretched by 42 %); at 87.5 % 8 fit (stretched by 20 %), at
// 50 % 9 (12 %). In 120 points 7 fill the line exactly: 8 at 50 % would stretch by 14 %.
TEST_F(ReflowRulesTest, AJustifiedLineTakesTheLeastWordSpacingWhenItHoldsMoreAndStretchesLess) {
    std::u16string chars;
    for (int i = 0; i < 24; ++i)
        chars += u"ab ";
    chars.back() = u'x';
    constexpr uint8_t kJustified = 3;
    const struct {
        Fixed width;
        Fixed least;
        int32_t firstLength;
    } cases[] = {{Pt(135), 0x10000, 21},
                 {Pt(135), 0xE000, 24},
                 {Pt(135), 0x8000, 27},
                 {Pt(120), 0x8000, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << (c.width >> 16) << ", least " << c.least);
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        TRParaProp para;
        para.alignment = kJustified;
        para.justMin = c.least;
        para.justDesired = 0x10000;
        para.justMax = 0x20000;
        t->paragraph = para;
        t->Insert(0, chars);
        t->MakeChain(1, TPoint(c.width, Pt(300)));
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        reflow->ReflowAll();
        ASSERT_TRUE(reflow->LineAt(kFirstLinePosition));
        EXPECT_EQ(reflow->LineAt(kFirstLinePosition)->Length(), c.firstLength);
    }
}

TEST_F(ReflowRulesTest, TheSpaceStretchOfALineIsTheMeanOverItsRuns) {
    Chain(1, 10, {1});
    CTextReflow* reflow = text->Reflow(1);
    const TComposedLine* line = reflow->LineAt(kFirstLinePosition);
    ASSERT_TRUE(line);
    EXPECT_EQ(CTextReflow::SpaceStretchRatio(line, reflow, 0x10000), 0x10000)
        << "no stretched spaces";
    EXPECT_EQ(CTextReflow::SpaceStretchRatio(nullptr, reflow, 0x10000), 0x10000);
}

TEST_F(ReflowRulesTest, ThePassDamagesTheLinesItLaidOutAndTheStripItVacated) {
    Chain(1, 300, {100, 1});
    CTextReflow* reflow = text->Reflow(1);
    const Fixed oldBottom = reflow->Lines()->BoxBottom(1);
    // A word typed into line 50 pushes that paragraph's lines on by one word each.
    text->invalidated.clear();
    text->Insert(starts[0] + 20 * 49 + 3, u"zzzz ");
    Changed(reflow, starts[0] + 20 * 49 + 3, starts[0] + 20 * 49 + 8, true);
    Thread()->RunAll();
    ASSERT_FALSE(text->invalidated.empty());
    TRect damage = text->invalidated.back();
    EXPECT_GE(damage.top, 48 * kRulesLine) << "nothing above the line before the change";
    EXPECT_LE(damage.top, 49 * kRulesLine);
    EXPECT_GT(damage.bottom, 49 * kRulesLine);
    // The last paragraph goes: the strip its line filled is damaged too.
    const int32_t length = blocks->TextLength();
    int32_t a = blocks->NewTPAt(starts[1] - 1, kTPTemporary);
    int32_t b = blocks->NewTPAt(length, kTPTemporary);
    blocks->ReplaceRange(nullptr, 0, a, b);
    blocks->FreeTP(a);
    blocks->FreeTP(b);
    text->invalidated.clear();
    Changed(reflow, starts[1] - 1, starts[1] - 1, true);
    Thread()->RunAll();
    ASSERT_FALSE(text->invalidated.empty());
    const Fixed newBottom = reflow->Lines()->BoxBottom(1);
    EXPECT_LT(newBottom, oldBottom + kRulesLine);
    bool strip = false;
    for (const TRect& r : text->invalidated)
        strip |= r.bottom >= oldBottom + kRulesLine - 1 && r.top <= newBottom;
    EXPECT_TRUE(strip) << "the vacated strip is redrawn";
}

TEST_F(ReflowRulesTest, LinesOfAParagraphOnTheBaselineGridSitOnIt) {
    // Lines of 12 points with their baseline 9 points down, on a 10-point grid.
    const struct {
        uint8_t onGrid;
        Fixed tops[3];
    } cases[] = {{0, {0, Pt(12), Pt(24)}}, {1, {Pt(1), Pt(21), Pt(41)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "on the grid " << int(c.onGrid));
        reflow_test::TFlowPlace place;
        reflow_test::TFlowText* t = place.Text();
        TRParaProp para;
        para.alignToGrid = c.onGrid;
        t->paragraph = para;
        t->gridStep = Pt(10);
        std::u16string lines = RulesLines(3, u'a');
        lines.pop_back();
        t->Insert(0, lines);
        t->MakeChain(1, TPoint(kRulesColumn, 10 * kRulesLine));
        t->MakeReflows();
        CTextReflow* reflow = t->Reflow(1);
        reflow->ReflowAll();
        ASSERT_EQ(reflow->Lines()->LineCount(1), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(reflow->LineAt(LinePosition(1, i + 1))->bounds.top, c.tops[i]) << i;
    }
}

TEST_F(ReflowRulesTest, ARangeOfValidLinesEndsThePassWithoutComposing) {
    Chain(1, 10, {4});
    CTextReflow* reflow = text->Reflow(1);
    gComposed = 0;
    TLineComposer::SetComposeHook(&CountComposed);
    TPendingLines range{0x10001, 0x10004};
    EXPECT_EQ(reflow->RunPass(&range, kPassBackground), 0);
    EXPECT_EQ(gComposed, 0);
    EXPECT_EQ(range.start, 0);
}

TEST_F(ReflowRulesTest, TypingInALongTextComposesOneLineAtOnceAndTheRestInTheBackground) {
    std::u16string chars;
    for (int i = 0; i < 10000; ++i)
        chars += u"aaaa bbbb cccc ddd\r";
    chars.pop_back();
    text->Insert(0, chars);
    // Nine columns of 2,500 lines hold them.
    text->sections = {{0, 9, 0}};
    text->MakeChain(1, TPoint(9 * kRulesColumn, Pt(30000)));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    const int32_t lines = reflow->LineCount();
    ASSERT_EQ(lines, 10000);
    gComposed = 0;
    TLineComposer::SetComposeHook(&CountComposed);
    // A letter typed into a line in the middle, which still holds it.
    const int32_t middle = 19 * (lines / 2) + 15;
    text->Insert(middle, u"z");
    Changed(reflow, middle, middle + 1, true);
    // The line before the change (which might take a word back) and the changed line.
    EXPECT_LE(gComposed, 2) << "the user's thread composes up to the first changed line";
    Thread()->RunAll();
    EXPECT_GT(gComposed, 1);
    EXPECT_LT(gComposed, 10) << "the background stops where the lines meet the old ones";
}

// Lines laid out at once by the caller (a view revealing after a paste) leave the reflow thread
// no pending work of theirs: the queued entry goes with the range it stood for.
TEST_F(ReflowRulesTest, PendingLinesLaidOutAtOnceLeaveNoQueuedWork) {
    std::u16string chars;
    for (int i = 0; i < 400; ++i)
        chars += u"aaaa bbbb cccc ddd\r";
    chars.pop_back();
    text->Insert(0, chars);
    text->sections = {{0, 1, 0}};
    text->MakeChain(1, TPoint(kRulesColumn, Pt(30000)));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    text->Insert(19 * 20 + 5, u"zzzz zzzz zzzz zzzz zzzz ");
    Changed(reflow, 19 * 20 + 5, 19 * 20 + 30, true);
    ASSERT_NE(Thread(), nullptr);
    ASSERT_TRUE(Thread()->HasEntry(reflow, kReflowWorkPending)) << "the rest went to the thread";
    EXPECT_TRUE(reflow->LayOutPendingNow());
    EXPECT_FALSE(Thread()->HasEntry(reflow, kReflowWorkPending));
    EXPECT_FALSE(reflow->LayOutPendingNow()) << "nothing is left pending";
}

// 10^3 random edits, the reflow thread working them off after every `workEvery`-th; once its
// queue is empty every line equals a layout of the same text from scratch.
void ReflowRulesTest::EditAndCompare(uint32_t seed, int32_t workEvery) {
    SCOPED_TRACE(testing::Message() << "work off every " << workEvery << " edits");
    std::u16string chars;
    for (int i = 0; i < 60; ++i)
        chars += u"some words to\tbreak here and there\r";
    chars.pop_back();
    text->Insert(0, chars);
    text->MakeChain(1, TPoint(kRulesColumn, Pt(30000)));
    text->MakeReflows();
    CTextReflow* reflow = text->Reflow(1);
    reflow->ReflowAll();
    std::mt19937 random(seed);
    const char16_t alphabet[] = u"ab \r\tcd";
    for (int edit = 0; edit < 1000; ++edit) {
        const int32_t length = blocks->TextLength();
        const int32_t at = static_cast<int32_t>(random() % static_cast<uint32_t>(length));
        if (random() % 3 == 0 && length > 20) {
            int32_t a = blocks->NewTPAt(at, kTPTemporary);
            int32_t b = blocks->NewTPAt(
                std::min(at + 1 + static_cast<int32_t>(random() % 4), length - 1), kTPTemporary);
            blocks->ReplaceRange(nullptr, 0, a, b);
            blocks->FreeTP(a);
            blocks->FreeTP(b);
            Changed(reflow, at, at, true);
        } else {
            const char16_t c = alphabet[random() % 7];
            text->Insert(at, std::u16string(1 + random() % 3, c));
            Changed(reflow, at, at + 1, true);
        }
        // The reflow thread works the queued changes off, or they pile up.
        if ((edit + 1) % workEvery == 0) Thread()->RunAll();
    }
    Thread()->RunAll();
    // A layout from scratch of the same text.
    auto* fresh = new CTextReflow(text, 0, 0);
    const TRect area = reflow->Area();
    fresh->SetArea(&area);
    fresh->ReflowAll();
    ASSERT_EQ(reflow->LineCount(), fresh->LineCount());
    for (int32_t i = 1; i <= fresh->Lines()->LineCount(1); ++i) {
        const TComposedLine* a = reflow->LineAt(LinePosition(1, i));
        const TComposedLine* b = fresh->LineAt(LinePosition(1, i));
        ASSERT_TRUE(a && b) << i;
        EXPECT_EQ(Pos(a->Run(0).start), Pos(b->Run(0).start)) << i;
        EXPECT_EQ(a->Length(), b->Length()) << i;
        EXPECT_EQ(a->bounds.top, b->bounds.top) << i;
    }
    fresh->Release();
}

TEST_F(ReflowRulesTest, AfterManyRandomEditsTheBackgroundConvergesOnAFullLayout) {
    EditAndCompare(137, 1);
}

TEST_F(ReflowRulesTest, ManyQueuedEditsLeaveNoStaleLines) {
    // Several edits queued before the thread runs: their ranges merge while earlier passes
    // move the lines.
    for (const int32_t every : {7, 50}) {
        // Each round on a text of its own: a second chain of the same text would leave the
        // first round's reflow behind.
        TearDown();
        SetUp();
        EditAndCompare(static_cast<uint32_t>(137 + every), every);
    }
}

} // namespace
