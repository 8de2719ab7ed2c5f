// A page: its identification text, its place among facing pages, its description as a token,
// a refused deletion of a part, and the base-line grid.
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "layout/module/layout_module_document.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

namespace {

using PageTest = LayoutTest;

TEST_F(PageTest, IdentificationTextWithAndWithoutName) {
    // Grow takes the total wanted, not the number to add: a new layout already has one page, so
    // this adds page 2.
    Grow(layout, 2);
    CPage* page = layout->PageAt(2);
    // Given null, PageIdText hands back a string that the caller must release; below it is given
    // one to fill, and nothing is released.
    CStr* plain = page->PageIdText(nullptr);
    EXPECT_EQ(plain->ToUTF8(), "Page 2");
    plain->Release();
    const int16_t reference = page->MakePageRef(0);
    // The name is filed under the page's reference, not its index, and the text shows it once
    // kPageNamed is also set on the page.
    layout->AddName(CStr(u"Cover"), static_cast<uint32_t>(reference));
    page->SetPageFlags(static_cast<uint16_t>(page->PageFlags() | kPageNamed));
    CStr named;
    EXPECT_EQ(page->PageIdText(&named)->ToUTF8(), "Page 2: Cover");
}

// With facing pages and offset 0, page 2 moves to view index 3; an offset of 1 cancels that shift
// and it is back at 2.
TEST_F(PageTest, FacingPagesWithAnEvenOffsetShiftTheViewIndex) {
    Grow(layout, 3);
    CPage* page = layout->PageAt(2);
    EXPECT_EQ(page->ViewPageIndex(), 2);
    layout->SetPagesFlags(kPagesFacing);
    EXPECT_EQ(page->ViewPageIndex(), 3);
    layout->SetFirstPageNumber(2); // offset 1
    EXPECT_EQ(page->ViewPageIndex(), 2);
}

TEST_F(PageTest, DescribedByItsIndex) {
    Grow(layout, 3);
    TValue key;
    TTokDescribeParams describe{};
    // The accessor writes the key through this pointer, so it has to be set before the call.
    describe.keyData = &key;
    EXPECT_EQ(layout->PageAt(3)->HandleTokenAccessor(kTokRequestDescribe, &describe), 0);
    EXPECT_EQ(describe.elementClass, kCPageClassTag);
    EXPECT_EQ(describe.keyForm, 0x696E6478u); // 'indx'
    EXPECT_EQ(key.typeId, kTypeIndex);
    EXPECT_EQ(key.payload, 3u);
}

TEST_F(PageTest, DeletingAPartOfThePageIsRefused) {
    Grow(layout, 2);
    CPage* page = layout->PageAt(2);
    auto* part = new TValue(kTypeInt32, 1u);
    TToken target(page, part);
    // This gives up the reference that came with new; target is still used below, so it must not
    // depend on this one.
    part->Release();
    TMessage request(kMsgDeleteNoUndo, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    // The refusal arrives as a thrown error, not a return value. The same message with a null part
    // names the whole page and deletes it.
    EXPECT_ERROR_STATUS(page->Message(&request), static_cast<int32_t>(0x8007D048));
    EXPECT_EQ(layout->PageCount(), 2);
    TToken whole(page, nullptr);
    TMessage remove(kMsgDeleteNoUndo, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &whole);
    EXPECT_EQ(page->Message(&remove), 0);
    EXPECT_EQ(layout->PageCount(), 1);
}

// Its token names the page in its layout, as its drawing asks for it to be found where the page
// is shown; a hidden page is shown nowhere.
TEST_F(PageTest, APageAnswersATokenOfItselfInItsLayoutUnlessItIsHidden) {
    Grow(layout, 3);
    CPage* page = layout->PageAt(2);
    TValue answer;
    ASSERT_EQ(page->GetProperty(kPropPageToken, &answer, nullptr, false), 0);
    ASSERT_TRUE(TToken::IsToken(&answer));
    const auto* token = TToken::Verify(&answer);
    EXPECT_EQ(**token, static_cast<CObject*>(layout));
    ASSERT_NE(token->PartCode(), nullptr);
    EXPECT_EQ(token->PartCode()->typeId, kPageRefValueType);
    // The payload is a page reference, not an index, so it has to be resolved through the layout.
    EXPECT_EQ(layout->ResolvePageRef(static_cast<int16_t>(token->PartCode()->payload)), page);

    layout->ShowHidePage(page, false);
    TValue hidden;
    EXPECT_EQ(page->GetProperty(kPropPageToken, &hidden, nullptr, false),
              static_cast<int32_t>(0x8003B038));
    EXPECT_TRUE(hidden.IsEmpty());
}

TEST_F(PageTest, BaseLineGridGivesTheDistanceToTheNextLine) {
    CPage* page = layout->PageAt(1);
    CLayoutModuleDocument* module = layout->ModuleDocument();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->BaselineGridStart(), 0);
    EXPECT_EQ(module->BaselineGridStep(), 12 << 16);
    // False means nothing changed, as the step is already 12; setting 0 below answers true.
    EXPECT_FALSE(module->SetBaseLineGridDist(12 << 16));
    // The offset is the distance up to the next multiple of 12: from 30 it is 36 - 30 = 6, from 1
    // it is 11, and on a line, as at 24, it is 0.
    const struct {
        Fixed y, offset;
    } cases[] = {{30 << 16, 6 << 16}, {24 << 16, 0}, {0, 0}, {1 << 16, 11 << 16}};
    for (const auto& c : cases) {
        // Starting at -1 shows that both results are really written, since 0 is a valid offset.
        Fixed offset = -1, step = -1;
        page->BaselineGridInfo(c.y, &offset, &step);
        EXPECT_EQ(offset, c.offset) << c.y;
        EXPECT_EQ(step, 12 << 16);
    }
    // A grid without a positive step ends at once.
    EXPECT_TRUE(module->SetBaseLineGridDist(0));
    Fixed offset = 0, step = 1;
    page->BaselineGridInfo(30 << 16, &offset, &step);
    EXPECT_EQ(step, 0);
}

} // namespace
