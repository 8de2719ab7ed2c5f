// Page iterators: the empty position of facing layouts, side filters, backward walks, a page
// list that dies during a walk, master-page parts in view order, and the contents tokens.
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "layout/pages/page_iterator.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PageIteratorTest = LayoutTest;

// The page indexes a walk yields (0 for the empty position).
std::vector<int32_t> Walk(TPageIterator* walk) {
    std::vector<int32_t> out;
    CPage* page = nullptr;
    // The return value ends the walk, not the pointer: a step that returns true with a null page
    // is the empty position and is recorded as 0.
    while (walk->PlusPlus(&page))
        out.push_back(page ? page->PageIndex() : 0);
    // The caller's reference is used up here, so an iterator handed to Walk must not be touched
    // afterwards.
    walk->Release();
    return out;
}

TEST_F(PageIteratorTest, SpreadModeStartsWithAnEmptyPositionOnlyForEvenOffsets) {
    Grow(layout, 3);
    layout->SetPagesFlags(kPagesFacing);
    EXPECT_EQ(Walk(layout->PageIterator(kPageWalkSpread, false)),
              (std::vector<int32_t>{0, 1, 2, 3}));
    // Only the numbering changes. PageIndex still counts from 1 by place in the list, so the
    // result is 1, 2, 3 without the leading 0.
    layout->SetFirstPageNumber(2);
    EXPECT_EQ(Walk(layout->PageIterator(kPageWalkSpread, false)), (std::vector<int32_t>{1, 2, 3}));
    // The first number goes back to 1, the value that gave the empty position above, so its
    // absence now comes from the cleared facing flag alone.
    layout->SetPagesFlags(0);
    layout->SetFirstPageNumber(1);
    EXPECT_EQ(Walk(layout->PageIterator(kPageWalkSpread, false)), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PageIteratorTest, SideFiltersApplyToFacingPagesOnly) {
    Grow(layout, 6);
    // The cast gives both entries one type, which a braced list in a range-for needs.
    for (uint16_t facing : {kPagesFacing, uint16_t(0)}) {
        layout->SetPagesFlags(facing);
        TPageIterator* odd = layout->PageIterator(kPageWalkVisible, false);
        odd->SetSideFilter(kPageSideOdd);
        TPageIterator* even = layout->PageIterator(kPageWalkVisible, false);
        even->SetSideFilter(kPageSideEven);
        if (facing) {
            EXPECT_EQ(Walk(odd), (std::vector<int32_t>{1, 3, 5}));
            EXPECT_EQ(Walk(even), (std::vector<int32_t>{2, 4, 6}));
        } else {
            EXPECT_EQ(Walk(odd), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
            EXPECT_EQ(Walk(even), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        }
    }
}

TEST_F(PageIteratorTest, HiddenPagesOnlyInModeThreeAndBackwardsFromTheEnd) {
    Grow(layout, 5);
    layout->ShowHidePage(layout->PageAt(2), false);
    EXPECT_EQ(Walk(layout->PageIterator(kPageWalkVisible, false)),
              (std::vector<int32_t>{1, 3, 4, 5}));
    EXPECT_EQ(Walk(layout->PageIterator(kPageWalkAll, false)),
              (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // The walk starts at page 4 rather than at the last page, 5, and goes down. Hidden page 2 is
    // skipped, which leaves 4, 3, 1.
    EXPECT_EQ(Walk(layout->PageIterator(1, 4, true)), (std::vector<int32_t>{4, 3, 1}));
}

TEST_F(PageIteratorTest, ResetAndCurrentPosition) {
    Grow(layout, 3);
    TempRef<TPageIterator> walk;
    walk.Attach(layout->PageIterator(kPageWalkVisible, false));
    CPage* page = nullptr;
    ASSERT_TRUE(walk.Get()->PlusPlus(&page));
    ASSERT_TRUE(walk.Get()->PlusPlus(&page));
    // Two steps have been taken, so the current position is page 2, the page last yielded and not
    // the one to come.
    CPage* again = nullptr;
    EXPECT_TRUE(walk.Get()->UCurrentPos(&again));
    EXPECT_EQ(again, layout->PageAt(2));
    // Reset goes back to before the first page, so one more step is needed to reach page 1.
    walk.Get()->Reset();
    ASSERT_TRUE(walk.Get()->PlusPlus(&page));
    EXPECT_EQ(page, layout->PageAt(1));
}

TEST_F(PageIteratorTest, AWalkEndsWhenThePageListDies) {
    // A list of its own can be destroyed here while the fixture's layout stays intact.
    auto* apart = new CPages(document, CPages::TApart{0});
    Grow(apart, 3);
    TPageIterator* walk = apart->PageIterator(kPageWalkVisible, false);
    CPage* page = nullptr;
    ASSERT_TRUE(walk->PlusPlus(&page));
    // Pages hold their list: they go first, then the list's last reference.
    // (the last visible page goes only once it is hidden)
    while (apart->PageCount() > 0) {
        CPage* last = apart->PageAt(apart->PageCount());
        if (apart->PageCount() == 1) apart->ShowHidePage(last, false);
        apart->DeletePage(last);
    }
    // The walk object outlives the list through the test's own reference. Both calls below must
    // then return false, although the walk had stopped after page 1 of 3.
    apart->Release();
    EXPECT_FALSE(walk->PlusPlus(&page));
    CPage* at = nullptr;
    EXPECT_FALSE(walk->UCurrentPos(&at));
    walk->Release();
}

// A master page of test kind: one or two parts.
class CTestMasterPage : public CPage, public IMasterParts {
public:
    // The parts are built on the same list but not inserted into it, so the master alone keeps
    // them. With one part, right stays null, which RightPart returns and the destructor checks
    // for.
    CTestMasterPage(CPages* list, bool twoParts) : CPage(list) {
        left = new CPage(list);
        if (twoParts) right = new CPage(list);
    }
    ~CTestMasterPage() override {
        left->Release();
        if (right) right->Release();
    }
    CPage* LeftPart() override { return left; }
    CPage* RightPart() override { return right; }
    CPage* left = nullptr;
    CPage* right = nullptr;
};

TEST_F(PageIteratorTest, MasterPartsInViewOrder) {
    auto* masters = new CPages(document, CPages::TApart{0});
    auto* a = new CTestMasterPage(masters, false);
    auto* b = new CTestMasterPage(masters, true);
    {
        // The inner block closes the bracket before any walk over the masters begins.
        TPagesBracket bracket(masters);
        masters->InsertPage(a, kNoPageIndex);
        masters->InsertPage(b, kNoPageIndex);
    }
    for (int mode : {kPageWalkViewOrder, kPageWalkSpread}) {
        // This iterator lives on the stack and needs no Release; it is gone before the list is
        // torn down below.
        TMasterPartsIterator walk(masters, mode, false);
        std::vector<CPage*> parts;
        CPage* part = nullptr;
        while (walk.PlusPlus(&part))
            parts.push_back(part);
        // In spread mode a null follows the single part of a, so b's pair starts at the third
        // position: four positions for three parts. View order yields just the three parts.
        if (mode == kPageWalkSpread) {
            EXPECT_EQ(parts, (std::vector<CPage*>{a->left, nullptr, b->left, b->right}));
        } else {
            EXPECT_EQ(parts, (std::vector<CPage*>{a->left, b->left, b->right}));
        }
        walk.Reset();
        ASSERT_TRUE(walk.PlusPlus(&part));
        EXPECT_EQ(part, a->left);
        CPage* again = nullptr;
        EXPECT_TRUE(walk.UCurrentPos(&again));
        EXPECT_EQ(again, a->left);
    }
    // These drop the references from new. The list must hold its own by now, since a and b are
    // still used below.
    a->Release();
    b->Release();
    masters->DeletePage(b);
    // With b deleted, a is the last visible page and has to be hidden before it can go.
    masters->ShowHidePage(a, false);
    masters->DeletePage(a);
    masters->Release();
}

TEST_F(PageIteratorTest, TokenWalkYieldsEachPagesContents) {
    Grow(layout, 3);
    TPageIterator* pages = layout->PageIterator(kPageWalkVisible, false);
    TPageTIterator* walk = layout->PageTIterator(pages);
    pages->Release(); // the token walk holds it
    std::vector<CObject*> seen;
    TToken token;
    while (walk->UPlusPlus(&token))
        seen.push_back(*token);
    walk->Release();
    // A fatal check, because the loop below reads seen[0] to seen[2] and must not run on a shorter
    // result.
    ASSERT_EQ(seen.size(), 3u);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i - 1)], layout->PageAt(i)->Contents());
}

} // namespace
