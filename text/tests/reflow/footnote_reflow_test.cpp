// The footnotes of a container: the window of numbers a footnote reflow shows, the search for
// the top of their area, what moves on when they do not fit, and what a new reference before
// them does to later containers.
#include "text/tests/reflow/flow_test.h"

#include "text/reflow/composed_line.h"
#include "text/reflow/line_composer.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"

namespace footnote_reflow_test {

using reflow_test::kSlot;
using reflow_test::Pt;

constexpr Fixed kColumn = Pt(120);
constexpr Fixed kLine = kComposedLineHeight;

// `count` paragraphs of one full line each.
std::u16string Paragraphs(int32_t count, char16_t letter = u'a') {
    std::u16string s;
    for (int32_t i = 0; i < count; ++i)
        s += std::u16string(19, static_cast<char16_t>(letter + i % 26)) + u'\r';
    return s;
}

class FootnoteReflowTest : public reflow_test::FlowTextTest {
protected:
    // A chain of containers `lines` lines high; the text laid out in the first.
    void Chain(int32_t count, int32_t lines, const std::u16string& chars) {
        text->Insert(0, chars);
        text->MakeChain(count, TPoint(kColumn, lines * kLine));
        text->MakeReflows();
    }
    CFootnoteReflow* Notes(CTextReflow* head, int32_t first, int32_t count) {
        auto* notes = new CFootnoteReflow(text, kSlot, head);
        head->SetFootnoteReflow(notes);
        notes->SetWindow(first, count);
        return notes;
    }
    // The head's lines (column 1, in order) hold the references of the footnotes numbered in
    // `refs`: each such line is marked, and the flow places them at its first characters
    // (the flow numbers its references in the order it keeps them).
    void References(CTextReflow* head, const std::vector<std::vector<int32_t>>& refs) {
        text->footnoteAt.assign(64, -1000);
        for (size_t k = 0; k < text->footnoteAt.size(); ++k)
            text->footnoteAt[k] = -1000 - static_cast<int32_t>(k);
        for (size_t i = 0; i < refs.size(); ++i) {
            TComposedLine* line = head->LineAt(LinePosition(1, static_cast<int32_t>(i + 1)));
            ASSERT_NE(line, nullptr);
            if (refs[i].empty()) continue;
            line->flags |= kLineFootnoteRefs;
            const int32_t start = blocks->PosOfTP(line->Run(0).start);
            for (size_t k = 0; k < refs[i].size(); ++k)
                text->footnoteAt[static_cast<size_t>(refs[i][k] - 1)] =
                    start + static_cast<int32_t>(k);
        }
    }
};

TEST_F(FootnoteReflowTest, ComposedLinesWithReferencesAreMarkedAndTheirFootnotesGoToTheFoot) {
    // References in the first and third paragraphs; the footnotes' own text follows.
    std::u16string chars = Paragraphs(5);
    chars[3] = 0xE824;
    chars[45] = 0xE824;
    Chain(1, 20, chars);
    text->footnoteAt = {3, 45};
    text->footnoteTexts = {{60, 79}, {80, 99}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    std::vector<bool> marked;
    for (int32_t i = 1; i <= 3; ++i) {
        const TComposedLine* line = head->LineAt(LinePosition(1, i));
        ASSERT_NE(line, nullptr);
        marked.push_back((line->flags & kLineFootnoteRefs) != 0);
    }
    EXPECT_EQ(marked, (std::vector<bool>{true, false, true}));
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr) << "the first reference brought the foot into use";
    EXPECT_EQ(notes->FirstNumber(), 1);
    EXPECT_EQ(notes->NumberCount(), 2);
    TRect rect;
    int32_t first = 0;
    ASSERT_TRUE(head->FootnoteRefRect(2, &rect, &first));
    EXPECT_EQ(rect, head->LineAt(LinePosition(1, 3))->bounds);
    EXPECT_EQ(first, 2);
}

TEST_F(FootnoteReflowTest, WithoutFootnotesOrInAFootnoteReflowNoLineIsMarked) {
    std::u16string chars = Paragraphs(3);
    chars[3] = 0xE824;
    Chain(1, 20, chars);
    text->footnoteAt = {3};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    EXPECT_FALSE(head->LineAt(LinePosition(1, 1))->flags & kLineFootnoteRefs)
        << "a text without footnotes";
    EXPECT_EQ(head->FootnoteReflow(), nullptr);
}

TEST_F(FootnoteReflowTest, TheWindowShrinksFromEitherEndAndAnEmptyOneHasNoFirstFootnote) {
    Chain(1, 4, Paragraphs(2));
    CFootnoteReflow* notes = Notes(text->Reflow(1), 3, 4); // 3..6
    EXPECT_TRUE(notes->Contains(3));
    EXPECT_TRUE(notes->Contains(6));
    EXPECT_FALSE(notes->Contains(7));
    EXPECT_FALSE(notes->Contains(2));
    EXPECT_TRUE(notes->DropUpTo(4));
    EXPECT_EQ(notes->FirstNumber(), 5);
    EXPECT_EQ(notes->NumberCount(), 2);
    EXPECT_FALSE(notes->DropUpTo(4)) << "nothing left to drop";
    EXPECT_TRUE(notes->DropFrom(6));
    EXPECT_EQ(notes->NumberCount(), 1);
    EXPECT_TRUE(notes->Renumber(2));
    EXPECT_EQ(notes->FirstNumber(), 7);
    EXPECT_TRUE(notes->DropUpTo(100));
    EXPECT_EQ(notes->NumberCount(), 0);
    EXPECT_EQ(notes->FirstNumber(), 0);
    EXPECT_FALSE(notes->Renumber(3)) << "no footnotes, no renumbering";
    EXPECT_FALSE(notes->Contains(0));
    // Dropping from the end to nothing also clears the first.
    notes->SetWindow(2, 2);
    EXPECT_TRUE(notes->DropFrom(1));
    EXPECT_EQ(notes->FirstNumber(), 0);
}

TEST_F(FootnoteReflowTest, ANewReflowStartsWithItsSizingStateUnset) {
    Chain(1, 4, Paragraphs(2));
    CFootnoteReflow* notes = Notes(text->Reflow(1), 1, 1);
    EXPECT_EQ(notes->LastGoodTop(), kSizingUnset);
    EXPECT_EQ(notes->LastGoodHeight(), kSizingUnset);
    EXPECT_EQ(notes->TrialTop(), kSizingUnset);
    EXPECT_EQ(notes->Target(), kSizingUnset);
    EXPECT_EQ(notes->PartFlags(), kFootnotePartFlags);
    EXPECT_TRUE(notes->IsA(kCFootnoteReflowClassTag));
}

TEST_F(FootnoteReflowTest, AnAreaWithRoomToSpareMovesItsTopDownByTheFreeRoomInOneStep) {
    // Main text, then the footnote's own text: one paragraph.
    Chain(1, 20, Paragraphs(3));
    text->footnoteTexts = {{40, 59}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    CFootnoteReflow* notes = Notes(head, 1, 1);
    const Fixed bottom = head->Area().bottom;
    notes->SetSizing(kSizingUnset, kSizingUnset, Pt(100), bottom);
    notes->ReflowAll();
    ASSERT_TRUE(notes->Flags() & kReflowComplete) << "all footnotes were placed";
    const TRect used = notes->UsedBounds();
    const Fixed height = used.bottom - used.top;
    ASSERT_GT(height, 0);
    EXPECT_EQ(notes->CurrentArea().top, Pt(100));
    EXPECT_TRUE(notes->SizeStep());
    const Fixed free = bottom - Pt(100) - height;
    EXPECT_EQ(notes->TrialTop(), Pt(100) + (free & ~0xFFFF)) << "the free room in one step";
    EXPECT_EQ(notes->CurrentArea().top, notes->TrialTop());
    // Without the extent flag the new top is the last good size and the search ends.
    EXPECT_EQ(notes->LastGoodTop(), notes->TrialTop());
    notes->ClearLines();
    notes->ReflowAll();
    EXPECT_FALSE(notes->SizeStep());
}

TEST_F(FootnoteReflowTest, AJumpToTheFootThatDoesNotHoldTheFootnotesGoesBackTowardsTheTopThatDid) {
    Chain(1, 20, Paragraphs(3));
    text->footnoteTexts = {{40, 59}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    CFootnoteReflow* notes = Notes(head, 1, 1);
    const Fixed bottom = head->Area().bottom;
    notes->SetSizing(kSizingUnset, kSizingUnset, Pt(100), bottom);
    notes->ReflowAll();
    ASSERT_TRUE(notes->Flags() & kReflowComplete);
    // Without the extent flag the jump to the foot takes its own top as the last good one.
    ASSERT_TRUE(notes->SizeStep());
    const Fixed jumped = notes->TrialTop();
    ASSERT_GT(jumped, Pt(100));
    ASSERT_EQ(notes->LastGoodTop(), jumped);
    // There the footnotes do not all fit (a line a little taller than the room measured):
    // the search halves its way back to 100, where they did, instead of starting again at
    // 100 and jumping to the same place for ever.
    notes->SetFlags(0, kReflowComplete);
    EXPECT_TRUE(notes->SizeStep());
    EXPECT_EQ(notes->LastGoodTop(), Pt(100));
    EXPECT_EQ(notes->Target(), jumped);
    EXPECT_EQ(notes->TrialTop(), (Pt(100) + (jumped - Pt(100)) / 2) & ~0xFFFF);
}

TEST_F(FootnoteReflowTest, FootnotesThatDoNotFitHalveTheirWayBackToTheLastGoodTop) {
    Chain(1, 20, Paragraphs(3));
    text->footnoteTexts = {{40, 59}};
    CTextReflow* head = text->Reflow(1);
    CFootnoteReflow* notes = Notes(head, 1, 1);
    notes->SetFlags(0, kReflowComplete);
    // Not all placed at 200 after all placed at 100: the next trial lies half way.
    notes->SetSizing(Pt(100), Pt(30), Pt(200), head->Area().bottom);
    EXPECT_TRUE(notes->SizeStep());
    EXPECT_EQ(notes->Target(), Pt(200));
    EXPECT_EQ(notes->TrialTop(), Pt(150));
    // At or above the last good top the search starts again.
    notes->SetSizing(Pt(100), Pt(30), Pt(90), Pt(200));
    EXPECT_TRUE(notes->SizeStep());
    EXPECT_EQ(notes->TrialTop(), kSizingUnset);
    EXPECT_EQ(notes->LastGoodTop(), kSizingUnset);
    // Without a last good size there is nothing to go back to.
    EXPECT_FALSE(notes->SizeStep());
}

TEST_F(FootnoteReflowTest, ASingleFootnoteThatNeverFitsIsDroppedWithinTheBoundOfAttempts) {
    // A container of four lines and a footnote of thirty.
    Chain(1, 4, Paragraphs(4) + Paragraphs(30, u'n'));
    text->footnoteTexts = {{80, 80 + 30 * 20 - 1}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    References(head, {{}, {1}});
    CFootnoteReflow* notes = Notes(head, 1, 1);
    notes->TakeIntoUse(head);
    notes->SetWindow(1, 1);
    head->SetFootnoteLimit(Pt(30));
    head->SetFootnoteEnd(2);
    TRect line;
    int32_t firstOnLine = 0;
    ASSERT_TRUE(head->FootnoteRefRect(1, &line, &firstOnLine));
    EXPECT_EQ(notes->Layout(), 2) << "the footnote does not fit";
    notes->LayoutFootnotes();
    EXPECT_LE(notes->SizingAttempts(), kMaxSizingAttempts);
    EXPECT_EQ(notes->FirstNumber(), 0);
    EXPECT_EQ(notes->NumberCount(), 0);
    EXPECT_EQ(head->FootnoteLimit(), 0);
    EXPECT_EQ(head->FootnoteEnd(), 0);
}

TEST_F(FootnoteReflowTest, WithSeveralTheFootnotesFromTheLineOfTheLastReferenceMoveOn) {
    Chain(1, 6, Paragraphs(6));
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    // Line 2 references footnote 1, line 4 footnotes 2 and 3.
    References(head, {{}, {1}, {}, {2, 3}});
    CFootnoteReflow* notes = Notes(head, 1, 3);
    notes->SetSizing(Pt(40), Pt(10), Pt(50), Pt(60));
    notes->TrimToFit();
    EXPECT_EQ(notes->FirstNumber(), 1);
    EXPECT_EQ(notes->NumberCount(), 1) << "2 and 3 move on with their line";
    EXPECT_EQ(head->FootnoteLimit(), head->LineAt(LinePosition(1, 4))->bounds.top)
        << "the main text ends above that line";
    EXPECT_EQ(head->FootnoteEnd(), 2);
    EXPECT_EQ(notes->TrialTop(), kSizingUnset) << "sized again";
}

TEST_F(FootnoteReflowTest, TheLineOfAReferenceIsFoundOrTheRoomBelowTheText) {
    Chain(1, 6, Paragraphs(3));
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    References(head, {{}, {4, 5}});
    TRect rect;
    int32_t first = 0;
    EXPECT_TRUE(head->FootnoteRefRect(5, &rect, &first));
    EXPECT_EQ(first, 4);
    EXPECT_EQ(rect, head->LineAt(LinePosition(1, 2))->bounds);
    EXPECT_FALSE(head->FootnoteRefRect(9, &rect, &first));
    EXPECT_EQ(first, 9);
    EXPECT_EQ(rect.top, head->UsedBottom());
    EXPECT_EQ(rect.bottom, head->Area().bottom);
}

TEST_F(FootnoteReflowTest, AReferenceBeforeAContainersFirstFootnoteWidensItAndLaterOnesLetGo) {
    Chain(2, 6, Paragraphs(6));
    CTextReflow* first = text->Reflow(1);
    CTextReflow* second = text->Reflow(2);
    CFootnoteReflow* here = Notes(first, 3, 1);
    here->TakeIntoUse(first);
    here->SetWindow(3, 1);
    CFootnoteReflow* later = Notes(second, 2, 3); // 2..4
    later->TakeIntoUse(second);
    later->SetWindow(2, 3);
    const int32_t resets = second->ChainResets();
    first->AddFootnotes(2, 2);
    EXPECT_EQ(here->FirstNumber(), 2);
    EXPECT_EQ(here->NumberCount(), 2) << "2..3";
    EXPECT_EQ(later->NumberCount(), 0) << "the later container lets 2 on go";
    EXPECT_EQ(later->FirstNumber(), 0);
    EXPECT_EQ(second->ChainResets(), resets + 1);
    ASSERT_NE(Thread(), nullptr);
    EXPECT_TRUE(Thread()->HasEntry(second, kReflowWorkRestart));
    EXPECT_TRUE(Thread()->HasEntry(here, kReflowWorkFootnotes));
    // Only the end growing leaves later containers alone.
    later->SetWindow(5, 1);
    first->AddFootnotes(4, 4);
    EXPECT_EQ(here->NumberCount(), 3);
    EXPECT_EQ(later->NumberCount(), 1);
}

TEST_F(FootnoteReflowTest, AChainHeadWithoutFootnotesGetsAFootnoteReflowForItsFirstReference) {
    Chain(1, 6, Paragraphs(2));
    CTextReflow* head = text->Reflow(1);
    ASSERT_EQ(head->FootnoteReflow(), nullptr);
    head->AddFootnotes(1, 2);
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->InUse());
    EXPECT_EQ(notes->FirstNumber(), 1);
    EXPECT_EQ(notes->NumberCount(), 2);
    EXPECT_FALSE(head->HasFootnoteArea()) << "not laid out yet";
    // Nonsense ranges add nothing.
    head->AddFootnotes(3, 1);
    head->AddFootnotes(0, 4);
    EXPECT_EQ(notes->NumberCount(), 2);
}

// Footnotes in use whose window was emptied (every footnote dropped) take a new reference's
// footnotes alone: the window does not reach back to the empty one's first number, 0.
TEST_F(FootnoteReflowTest, AnEmptiedWindowTakesTheNewFootnotesAlone) {
    Chain(1, 6, Paragraphs(2));
    CTextReflow* head = text->Reflow(1);
    head->AddFootnotes(2, 3);
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(notes->DropFrom(1));
    ASSERT_TRUE(notes->InUse());
    ASSERT_EQ(notes->NumberCount(), 0);
    head->AddFootnotes(4, 5);
    EXPECT_EQ(notes->FirstNumber(), 4);
    EXPECT_EQ(notes->NumberCount(), 2);
    EXPECT_FALSE(notes->Contains(0));
}

// A text's own window with more footnotes than a window of them holds: once it holds the most
// it can, a later pass of the text's lines leaves it as it is instead of widening it again,
// which would clear the notes' lines and lay them all out again on every pass.
TEST_F(FootnoteReflowTest, AWindowHoldingTheMostFootnotesIsNotWidenedOnEveryPass) {
    Chain(1, 6, Paragraphs(2));
    text->footnoteTexts.assign(static_cast<size_t>(kMaxFootnoteWindow) + 100, {0, 0});
    CTextReflow* head = text->Reflow(1);
    head->NotesFollowText();
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->FirstNumber(), 1);
    ASSERT_EQ(notes->NumberCount(), kMaxFootnoteWindow);
    // As a layout of the notes leaves it.
    head->SetFootnoteEnd(kMaxFootnoteWindow + 1);
    head->NotesFollowText();
    EXPECT_EQ(head->FootnoteEnd(), kMaxFootnoteWindow + 1);
    EXPECT_EQ(notes->NumberCount(), kMaxFootnoteWindow);
}

// A text's own window whose text lost a footnote: the next pass of its lines takes the window
// of notes down to the footnotes left, so no note stays for a footnote that is gone.
TEST_F(FootnoteReflowTest, AWindowFollowingTheTextShrinksWhenAFootnoteGoes) {
    Chain(1, 6, Paragraphs(2));
    text->footnoteTexts = {{0, 0}, {0, 0}};
    CTextReflow* head = text->Reflow(1);
    head->NotesFollowText();
    CFootnoteReflow* notes = head->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->NumberCount(), 2);
    ASSERT_TRUE(notes->RemoveQueued(kReflowWorkFootnotes));
    text->footnoteTexts.pop_back();
    head->NotesFollowText();
    EXPECT_EQ(notes->FirstNumber(), 1);
    EXPECT_EQ(notes->NumberCount(), 1);
    EXPECT_TRUE(notes->RemoveQueued(kReflowWorkFootnotes)) << "laid out again";
}

TEST_F(FootnoteReflowTest, AChangeBeforeTheLastFootnotesReferenceLaysTheContainerOutAgain) {
    Chain(2, 20, Paragraphs(3));
    text->footnoteTexts = {{40, 59}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    ASSERT_GT(head->LineCount(), 0);
    // A container without lines lets its stops go and is affected.
    EXPECT_TRUE(text->Reflow(2)->NoteTextChange(10, false));
    const struct {
        int32_t end;
        int32_t position;
        bool cleared;
    } cases[] = {
        {1, 10, true},  // before the footnote's text, in the share
        {1, 40, true},  // at its start
        {1, 50, false}, // behind its start
        {5, 50, true},  // a footnote the text no longer has
    };
    for (const auto& c : cases) {
        head->SetFootnoteEnd(c.end);
        head->SetFootnoteLimit(Pt(50));
        head->RemoveQueued(kReflowWorkRestart);
        EXPECT_FALSE(head->NoteTextChange(c.position, false)) << c.position;
        EXPECT_EQ(head->FootnoteLimit() == 0, c.cleared) << c.end << " " << c.position;
        EXPECT_EQ(head->RemoveQueued(kReflowWorkRestart), c.cleared) << c.end << " " << c.position;
    }
}

TEST_F(FootnoteReflowTest, AFootnoteAreaThatNoLongerReachesTheFootIsSizedAgain) {
    Chain(1, 20, Paragraphs(3));
    text->footnoteTexts = {{40, 59}};
    CTextReflow* head = text->Reflow(1);
    head->ReflowAll();
    CFootnoteReflow* notes = Notes(head, 1, 1);
    const Fixed bottom = head->Area().bottom;
    notes->SetSizing(kSizingUnset, kSizingUnset, Pt(100), Pt(120));
    notes->ReflowAll();
    ASSERT_TRUE(notes->IsActive() && notes->InUse());
    ASSERT_GT(bottom - notes->UsedBounds().bottom, Pt(1));
    notes->RemoveQueued(kReflowWorkFootnotes);
    EXPECT_FALSE(notes->NoteTextChange(45, true));
    EXPECT_EQ(notes->Target(), bottom) << "aimed at the foot again";
    EXPECT_TRUE(notes->RemoveQueued(kReflowWorkFootnotes));
}

} // namespace footnote_reflow_test
