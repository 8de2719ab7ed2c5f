// Inserting, deleting and moving pages: references follow their pages, the last visible page
// stays, and pages are created by message at the position a token names.
#include "core/kernel/data_exchange.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "layout/pages/page.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PageEditsTest = LayoutTest;

// A reference to each page of the layout, in page order.
std::vector<int16_t> RefsOfAll(CPages* pages) {
    // Entry i belongs to the page that stood at place i + 1 when the list was taken. After edits,
    // refs[3] therefore still means the page that was fourth, wherever it stands now.
    std::vector<int16_t> refs;
    for (int32_t i = 1; i <= pages->PageCount(); ++i)
        refs.push_back(pages->PageAt(i)->MakePageRef(0));
    return refs;
}

// The place, from 1, that the layout gives a reference now. A failed lookup is reported as an
// expectation, so the helper still returns and the caller's comparison runs as well.
int16_t IndexOf(CPages* pages, int16_t ref) {
    TPageRefData data;
    EXPECT_TRUE(pages->GetPageRef(ref, &data));
    return static_cast<int16_t>(data.index);
}

TEST_F(PageEditsTest, TheLastVisiblePageStaysAndAHiddenOneAlwaysGoes) {
    CPage* only = layout->PageAt(1);
    // The request is dropped without an error while this is the last visible page; only the count
    // shows it. Once the page is hidden, the same call removes it and the layout may end with no
    // pages at all.
    layout->DeletePage(only);
    EXPECT_EQ(layout->PageCount(), 1);
    layout->ShowHidePage(only, false);
    ASSERT_TRUE(only->Hidden());
    layout->DeletePage(only);
    EXPECT_EQ(layout->PageCount(), 0);
}

TEST_F(PageEditsTest, ReferencesFollowInsertionAndDeletion) {
    Grow(layout, 5);
    const std::vector<int16_t> refs = RefsOfAll(layout);
    auto* fresh = new CPage(layout);
    // The new page takes place 2, so old pages 2 to 5 move up by one: the fourth goes to 5 while
    // the first stays at 1.
    layout->InsertPage(fresh, 2);
    fresh->Release();
    EXPECT_EQ(IndexOf(layout, refs[3]), 5);
    EXPECT_EQ(IndexOf(layout, refs[0]), 1);
    layout->DeletePage(layout->PageAt(5));
    // The reference names nothing from now on.
    TPageRefData gone;
    // Both answers are accepted for a dead reference: a failed lookup, or a successful one with
    // index 0.
    if (layout->GetPageRef(refs[3], &gone)) {
        EXPECT_EQ(gone.index, 0);
    }
    EXPECT_EQ(layout->ResolvePageRef(refs[3]), nullptr);
    // The old fifth page went to 6 with the insertion and comes back to 5 with the deletion in
    // front of it.
    EXPECT_EQ(IndexOf(layout, refs[4]), 5);
}

TEST_F(PageEditsTest, MovingAPageShiftsTheReferencesBetween) {
    Grow(layout, 6);
    const std::vector<int16_t> refs = RefsOfAll(layout);
    // Page 2 goes to place 5 and pages 3, 4 and 5 close the gap as 2, 3 and 4. Pages 1 and 6 lie
    // outside the range and keep their places.
    layout->MovePage(2, 5);
    const std::vector<int16_t> expected = {1, 5, 2, 3, 4, 6};
    for (size_t i = 0; i < refs.size(); ++i)
        EXPECT_EQ(IndexOf(layout, refs[i]), expected[i]) << "page " << i + 1;
    // A move past the end goes to the last place.
    layout->MovePage(1, 40);
    EXPECT_EQ(IndexOf(layout, refs[0]), 6);
}

TEST_F(PageEditsTest, CreatingAPageByMessage) {
    Grow(layout, 5);
    const std::vector<int16_t> refs = RefsOfAll(layout);
    CPage* third = layout->PageAt(3);
    // Sends a create request for one element of the given class and returns the layout's status.
    // Without a position the container element is left out altogether rather than sent empty.
    auto create = [&](uint32_t cls, const TValue* position) {
        TValue classValue(kTypeTag, cls);
        TMessage message(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy,
                         &classValue);
        if (position) message.AddElement(kElemContainer, const_cast<TValue*>(position), true);
        return layout->Message(&message);
    };
    // After page 3: a reference with the after flag.
    const int16_t after = layout->MakePageRef(TPageRefData{kPageRefAfter, 3});
    auto* part = new TValue(kPageRefValueType, static_cast<uint32_t>(after));
    TToken position;
    position.SetToken(kPageTokenType, layout, part);
    part->Release();
    EXPECT_EQ(create(kCPageClassTag, &position), 0);
    EXPECT_EQ(layout->PageCount(), 6);
    EXPECT_EQ(layout->PageAt(3), third);
    EXPECT_NE(layout->PageAt(4), third);
    // The old fourth page made room for the new one.
    EXPECT_EQ(IndexOf(layout, refs[3]), 5);
    // Without position the page is appended.
    EXPECT_EQ(create(kCPageClassTag, nullptr), 0);
    EXPECT_EQ(layout->PageCount(), 7);
    // Only pages are made here.
    EXPECT_ERROR_STATUS(create(0x0146C042, nullptr), static_cast<int32_t>(0x8007D058));
    EXPECT_EQ(layout->PageCount(), 7);
}

TEST_F(PageEditsTest, ALayoutDroppedOnItselfIsRefused) {
    TToken self(layout, nullptr);
    TMessage drop(kMsgSetDataFromToken, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &self,
                  kElemSourceToken, kEncodeCopy, &self);
    EXPECT_ERROR_STATUS(layout->Message(&drop), static_cast<int32_t>(0x8007D0E8));
}

TEST_F(PageEditsTest, EditedPagesSurviveSaveAndReopen) {
    Grow(layout, 6);
    // Taken before the move and looked up in the reopened layout, so the reference number itself
    // must survive the save along with the page's new place.
    const int16_t ref = layout->PageAt(2)->MakePageRef(0);
    layout->MovePage(2, 5);
    CPages* back = SaveAndReopen();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PageCount(), 6);
    TPageRefData data;
    ASSERT_TRUE(back->GetPageRef(ref, &data));
    EXPECT_EQ(data.index, 5);
}

} // namespace
