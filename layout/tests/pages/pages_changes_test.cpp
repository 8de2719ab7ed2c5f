// The change bracket: nesting, the visible-page index, numbering from the lowest changed page,
// which part of the page grid is renewed, and the last visible page.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

namespace {

using PagesChangesTest = LayoutTest;

// A page that refuses its next new index once armed, as a failing renumbering would.
class CRefusingIndexPage : public CPage {
public:
    using CPage::CPage;
    void SetPageIndex(int16_t index) override {
        if (armed) {
            armed = false;
            ThrowError(kStatusNotAvailable);
        }
        CPage::SetPageIndex(index);
    }
    bool armed = false;
};

// The work of a bracket's end that fails goes up to its caller and leaves no bracket open: the
// next bracket does its work, what the failed one left undone too.
TEST_F(PagesChangesTest, ABracketWhoseWorkFailsLeavesTheNextOneWorking) {
    auto* page = new CRefusingIndexPage(layout);
    layout->InsertPage(page, 1);
    page->Release();
    page->armed = true;
    EXPECT_ERROR_STATUS(
        {
            TPagesBracket bracket(layout);
            layout->NoteChangedIndex(1);
        },
        kStatusNotAvailable);
    EXPECT_EQ(layout->ChangeDepth(), 0);
    const int32_t runs = layout->BracketRuns();
    Grow(layout, 3);
    EXPECT_GT(layout->BracketRuns(), runs) << "the next bracket did its work";
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(PagesChangesTest, ANewLayoutHasOneNumberedPage) {
    ASSERT_EQ(layout->PageCount(), 1);
    CPage* page = layout->PageAt(1);
    EXPECT_EQ(page->PageIndex(), 1);
    EXPECT_EQ(page->PageNumber(), 1);
    EXPECT_NE(page->Contents(), nullptr);
    EXPECT_EQ(layout->ChangeDepth(), 0);
}

TEST_F(PagesChangesTest, NestedBracketsDoTheWorkOnce) {
    const int32_t runs = layout->BracketRuns();
    {
        TPagesBracket a(layout);
        {
            TPagesBracket b(layout);
            {
                TPagesBracket c(layout);
                Grow(layout, 3);
            }
            EXPECT_EQ(layout->BracketRuns(), runs);
        }
        EXPECT_EQ(layout->BracketRuns(), runs);
        EXPECT_EQ(layout->ChangeDepth(), 1);
    }
    EXPECT_EQ(layout->BracketRuns(), runs + 1);
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(PagesChangesTest, HidingAPageMakesTheVisibleIndexAndShowingRemovesIt) {
    Grow(layout, 5);
    CPage* third = layout->PageAt(3);
    layout->ShowHidePage(third, false);
    EXPECT_EQ(VisibleIndex(layout), (std::vector<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(layout->VisiblePageCount(), 4);
    EXPECT_EQ(layout->GetVisiblePage(3), layout->PageAt(4));
    // The hidden page keeps its ordinal; those after it are numbered on.
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3, 3, 4}));
    layout->ShowHidePage(third, true);
    EXPECT_EQ(layout->VisibleIndex(), nullptr);
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{1, 2, 3, 4, 5}));
}

TEST_F(PagesChangesTest, DeletingTheFirstPageRenumbersFromIt) {
    for (int16_t first : {1, 5}) {
        Grow(layout, 4);
        layout->SetFirstPageNumber(first);
        CPage* second = layout->PageAt(2);
        layout->DeletePage(layout->PageAt(1));
        EXPECT_EQ(layout->PageAt(1), second);
        EXPECT_EQ(second->PageIndex(), 1);
        EXPECT_EQ(second->PageNumber(), first);
        EXPECT_EQ(layout->PageAt(3)->PageNumber(), first + 2);
    }
}

TEST_F(PagesChangesTest, OneTouchedPageRenewsItsGridSeveralTheWholeGrid) {
    Grow(layout, 8);
    // Ordinals spoilt on purpose: only what the bracket renumbers is put right.
    for (int32_t i = 1; i <= 8; ++i)
        layout->PageAt(i)->SetOrdinal(0);
    {
        TPagesBracket bracket(layout);
        layout->NoteChangedIndex(7);
    }
    EXPECT_EQ(layout->LastGridPage(), layout->PageAt(7));
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{0, 0, 0, 0, 0, 0, 1, 2}));
    {
        TPagesBracket bracket(layout);
        layout->NoteChangedIndex(7);
        layout->NoteChangedIndex(3);
        EXPECT_EQ(layout->LowestChanged(), 3);
    }
    EXPECT_EQ(layout->LastGridPage(), nullptr);
    EXPECT_EQ(Ordinals(layout), (std::vector<int16_t>{0, 0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(PagesChangesTest, RecordingChangedIndexes) {
    // 0x7FFF none, -i one page, else the lowest.
    EXPECT_EQ(layout->LowestChanged(), kNoPageIndex);
    TPagesBracket bracket(layout);
    layout->NoteChangedIndex(4);
    EXPECT_EQ(layout->LowestChanged(), -4);
    layout->NoteChangedIndex(4);
    EXPECT_EQ(layout->LowestChanged(), -4);
    layout->NoteChangedIndex(6);
    EXPECT_EQ(layout->LowestChanged(), 4);
    layout->NoteChangedIndex(2);
    EXPECT_EQ(layout->LowestChanged(), 2);
}

TEST_F(PagesChangesTest, TheLastVisiblePageSkipsHiddenLastPages) {
    Grow(layout, 5);
    EXPECT_EQ(layout->GetVisiblePage(kNoPageIndex), layout->PageAt(5));
    layout->ShowHidePage(layout->PageAt(5), false);
    layout->ShowHidePage(layout->PageAt(4), false);
    EXPECT_EQ(layout->GetVisiblePage(kNoPageIndex), layout->PageAt(3));
    EXPECT_EQ(layout->GetVisiblePage(4), nullptr);
    EXPECT_EQ(layout->GetVisiblePage(0), nullptr);
}

TEST_F(PagesChangesTest, HidingTheLayoutHidesEveryPagesContents) {
    Grow(layout, 3);
    layout->ShowHide(false);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(layout->PageAt(i)->Contents()->ComponentFlags() & kCompHidden) << i;
    layout->ShowHide(true);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_FALSE(layout->PageAt(i)->Contents()->ComponentFlags() & kCompHidden) << i;
}

} // namespace
