// The pages selection: pages in page order, each held by a reference that follows its page, or
// one insertion mark; every reference goes back when the selection lets it go.
#include "core/kernel/temp_ref.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

namespace {

using PagesSelectionTest = LayoutTest;

// The uses of every valid reference of the layout, summed.
int32_t Uses(CPages* pages) {
    int32_t uses = 0;
    for (int16_t ref = 1; ref < 200; ++ref)
        if (pages->PageRefValid(ref)) uses += pages->PageRefUses(ref);
    return uses;
}

TEST_F(PagesSelectionTest, PagesStayInPageOrderAndFollowInsertion) {
    Grow(layout, 4);
    const int32_t before = Uses(layout);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        EXPECT_EQ(selection->Pages(), layout);
        CPage* third = layout->PageAt(3);
        CPage* first = layout->PageAt(1);
        selection->AddPage(third);
        selection->AddPage(first);
        selection->AddPage(third);
        ASSERT_EQ(selection->Count(), 2) << "a selected page is not added twice";
        EXPECT_EQ(Uses(layout), before + 2) << "one use of each selected page";
        EXPECT_EQ(selection->PageAt(1), first);
        EXPECT_EQ(selection->PageAt(2), third);
        EXPECT_FALSE(selection->Contains(layout->PageAt(2)));
        // A page inserted in front moves the selected pages; the selection follows them.
        auto* fresh = new CPage(layout);
        layout->InsertPage(fresh, 1);
        fresh->Release();
        EXPECT_EQ(selection->PageAt(1), first);
        EXPECT_EQ(selection->PageAt(2), third);
        EXPECT_FALSE(selection->Contains(fresh));
        selection->RemovePage(first);
        EXPECT_EQ(selection->Count(), 1);
        EXPECT_EQ(selection->PageAt(1), third);
        // A deleted page leaves a dead reference, which goes.
        layout->DeletePage(third);
        selection->RemoveDeadRefs();
        EXPECT_EQ(selection->Count(), 0);
        EXPECT_EQ(selection->PageAt(1), nullptr);
    }
    EXPECT_EQ(Uses(layout), before) << "every reference was given back";
}

TEST_F(PagesSelectionTest, AnInsertionMarkReplacesTheSelectedPagesAndIsReplacedByOne) {
    Grow(layout, 3);
    const int32_t before = Uses(layout);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(layout->PageAt(1));
        selection->AddPage(layout->PageAt(2));
        selection->SetInsertMark(layout->PageAt(2), kPageRefAfter);
        EXPECT_EQ(selection->Count(), 0);
        uint16_t flags = 0;
        EXPECT_EQ(selection->InsertMarkPage(&flags), layout->PageAt(2));
        EXPECT_EQ(flags, kPageRefAfter);
        const int16_t mark = selection->InsertMark();
        selection->SetInsertMark(layout->PageAt(2), kPageRefAfter);
        EXPECT_EQ(selection->InsertMark(), mark) << "the same mark is kept";
        selection->SetInsertMark(layout->PageAt(3), 0);
        EXPECT_EQ(selection->InsertMark(), mark) << "a mark needs before or after";
        selection->AddPage(layout->PageAt(3));
        EXPECT_EQ(selection->InsertMark(), 0);
        EXPECT_EQ(selection->InsertMarkPage(nullptr), nullptr);
        EXPECT_EQ(selection->Count(), 1);
        selection->Clear(false);
        EXPECT_EQ(selection->Count(), 0);
        selection->SetInsertMark(layout->PageAt(1), kPageRefBefore);
    }
    EXPECT_EQ(Uses(layout), before) << "the mark was given back too";
}

} // namespace
