// Undo records of page changes, deleting pages by message, and copies of pages by the
// document's cloning.
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "core/tests/exception_expect.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_undoer.h"
#include "layout/tests/layout_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using PagesUndoTest = LayoutTest;
using Steps = std::vector<std::pair<int, int>>;

// A page token of the layout (the token keeps the reference's use).
TToken* PageToken(CPages* pages, CPage* page) {
    // The caller owns the returned token and must release it, as TokensOf does below.
    auto* token = new TToken;
    pages->MakeToken(token, page);
    return token;
}

// A list of page tokens of the pages at the indices.
TValueList* TokensOf(CPages* pages, const std::vector<int32_t>& indices) {
    // Indices count from 1, as PageAt does, and the tokens keep the order given, which decides the
    // order of the pages after a move. The caller releases the list.
    auto* list = new TValueList(static_cast<int>(indices.size()), false);
    for (int32_t i : indices) {
        TToken* token = PageToken(pages, pages->PageAt(i));
        list->AddElement(token, false);
        token->Release();
    }
    return list;
}

std::vector<CPage*> PagesOf(CPages* pages) {
    std::vector<CPage*> out;
    // Hidden pages are listed too, since PageCount still counts them. A deletion that only hides
    // therefore leaves this result unchanged, and a shorter result means pages have really left
    // the layout.
    for (int32_t i = 1; i <= pages->PageCount(); ++i)
        out.push_back(pages->PageAt(i));
    return out;
}

TEST_F(PagesUndoTest, DeletedPagesAreHiddenUntilTheRecordGoes) {
    Grow(layout, 4);
    // The pointers identify the pages once indices and numbers shift. The vector counts from 0, so
    // before[1] is the page at index 2.
    const std::vector<CPage*> before = PagesOf(layout);
    // The record starts without pages; DeletePages adds the ones it hides.
    auto* record = new CPagesUndoer(layout, kMsgDelete, kMsgDelete);
    TValueList* target = TokensOf(layout, {2, 3});
    layout->DeletePages(target, record);
    target->Release();
    // With a record the deletion only hides: 4 pages remain, 2 of them visible, and the fourth
    // page becomes the second visible one.
    EXPECT_EQ(layout->PageCount(), 4);
    EXPECT_TRUE(before[1]->Hidden());
    EXPECT_TRUE(before[2]->Hidden());
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_EQ(layout->GetVisiblePage(2), before[3]);
    EXPECT_EQ(record->HiddenPages().size(), 2u);
    // Undo shows them with their numbers, redo hides them again.
    record->UndoRedo();
    EXPECT_FALSE(record->InEffect());
    EXPECT_EQ(layout->VisiblePageCount(), 4);
    EXPECT_EQ(before[2]->PageNumber(), 3);
    EXPECT_EQ(before[3]->PageNumber(), 4);
    record->UndoRedo();
    EXPECT_TRUE(record->InEffect());
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    // Discarded: both go, exactly once.
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    // Flattening while the deletion is in effect takes the hidden pages out of the layout, so only
    // before[0] and before[3] are used from here on.
    EXPECT_EQ(PagesOf(layout), (std::vector<CPage*>{before[0], before[3]}));
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(layout->PageCount(), 2);
    record->Release();
    // Numbers close up over the removed pages: the former page 4 is now page 2.
    EXPECT_EQ(before[3]->PageNumber(), 2);
}

TEST_F(PagesUndoTest, AnUndoneDeletionKeepsItsPagesWhenTheRecordGoes) {
    Grow(layout, 3);
    auto* record = new CPagesUndoer(layout, kMsgDelete, kMsgDelete);
    TValueList* target = TokensOf(layout, {1});
    layout->DeletePages(target, record);
    target->Release();
    // A single call takes the deletion out of effect. The flattening below gets the same arguments
    // as in the test above, so the record's state alone decides that the page stays.
    record->UndoRedo();
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    EXPECT_EQ(layout->PageCount(), 3);
    EXPECT_EQ(layout->VisiblePageCount(), 3);
}

TEST_F(PagesUndoTest, ACreatedPageUndoneGoesWithTheRecord) {
    Grow(layout, 2);
    auto* page = new CPage(layout);
    // The new page takes index 2 and pushes the old second page to index 3. Once the new page is
    // hidden it uses up no number, so the page at index 3 is numbered 2.
    layout->InsertPage(page, 2);
    page->Initialize(nullptr, nullptr);
    // Unlike a deletion's record, this one is given its page at construction, as an array of one,
    // after the page is in the layout.
    auto* record = new CPagesUndoer(layout, kMsgCreateElement, kMsgCreateElement, &page, 1, false);
    page->Release();
    record->UndoRedo();
    EXPECT_TRUE(page->Hidden());
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_EQ(layout->PageAt(3)->PageNumber(), 2);
    // For a creation the undone state is the one that loses the page: it is hidden now, so
    // flattening brings the count from 3 back to 2.
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(layout->PageCount(), 2);
    record->Release();
}

TEST_F(PagesUndoTest, MovedPagesGoBackToTheirSavedIndices) {
    Grow(layout, 6);
    const std::vector<CPage*> before = PagesOf(layout);
    auto* record = new CPagesUndoer(layout, kMsgSetDataFromToken, kOpMovePages);
    TValueList* moving = TokensOf(layout, {2, 3});
    // With kNoPageIndex the pages go to the end: 1 2 3 4 5 6 becomes 1 4 5 6 2 3.
    layout->MovePages(moving, kNoPageIndex, record);
    moving->Release();
    const std::vector<CPage*> moved = {before[0], before[3], before[4],
                                       before[5], before[1], before[2]};
    EXPECT_EQ(PagesOf(layout), moved);
    record->UndoRedo();
    EXPECT_EQ(PagesOf(layout), before);
    EXPECT_EQ(before[1]->PageNumber(), 2);
    record->UndoRedo();
    EXPECT_EQ(PagesOf(layout), moved);
    EXPECT_EQ(before[2]->PageNumber(), 6);
    // A discarded move deletes nothing, in effect or undone.
    record->UndoRedo();
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    EXPECT_EQ(PagesOf(layout), before);
}

TEST_F(PagesUndoTest, PagesMovedInFrontOfAPlace) {
    Grow(layout, 6);
    const std::vector<CPage*> before = PagesOf(layout);
    // The listed order counts, not the layout's: 5 and then 1, put in front of 3, give 2 5 1 3 4
    // 6. The target index means the page that stood there before the move, although taking page 1
    // out shifts it.
    TValueList* moving = TokensOf(layout, {5, 1});
    layout->MovePages(moving, 3, nullptr);
    moving->Release();
    EXPECT_EQ(PagesOf(layout), (std::vector<CPage*>{before[1], before[4], before[0], before[2],
                                                    before[3], before[5]}));
}

TEST_F(PagesUndoTest, DeletingByMessageWithoutUndoRemovesThePages) {
    Grow(layout, 4);
    const std::vector<CPage*> before = PagesOf(layout);
    TValueList* target = TokensOf(layout, {1, 4});
    TMessage message(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, target);
    // The list is released before the message is sent, so the message has to keep what it needs of
    // it.
    target->Release();
    EXPECT_EQ(layout->Message(&message), 0);
    // No record is involved here, so the pages leave the layout at once instead of being hidden.
    EXPECT_EQ(PagesOf(layout), (std::vector<CPage*>{before[1], before[2]}));
    EXPECT_EQ(layout->PageAt(1)->PageNumber(), 1);
    // A token part that names no page of the layout.
    auto* part = new TValue(kPageRefValueType, 99u);
    TToken bad;
    bad.SetToken(kPageTokenType, layout, part);
    part->Release();
    TMessage wrong(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &bad);
    EXPECT_ERROR_STATUS(layout->Message(&wrong), static_cast<int32_t>(0x8007D048));
    EXPECT_EQ(layout->PageCount(), 2);
    // Deleting every page keeps the last visible one.
    TValueList* all = TokensOf(layout, {1, 2});
    TMessage everything(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, all);
    all->Release();
    EXPECT_EQ(layout->Message(&everything), 0);
    // Of the two pages named, the first goes and the second, by then the last visible one,
    // survives; the message still returns 0.
    EXPECT_EQ(PagesOf(layout), (std::vector<CPage*>{before[2]}));
    EXPECT_FALSE(before[2]->Hidden());
}

TEST_F(PagesUndoTest, DeletedPagesStayGoneAfterSaveAndReopen) {
    Grow(layout, 3);
    TValueList* target = TokensOf(layout, {2});
    TMessage message(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, target);
    target->Release();
    ASSERT_EQ(layout->Message(&message), 0);
    CPages* back = SaveAndReopen();
    ASSERT_NE(back, nullptr);
    // Checking the full count beside the visible one shows that the deleted page was not saved as
    // a hidden page.
    EXPECT_EQ(back->PageCount(), 2);
    EXPECT_EQ(back->VisiblePageCount(), 2);
}

TEST_F(PagesUndoTest, AFailedCloneDeletesItsPageAndEndsTheRunAsFailed) {
    Grow(layout, 2);
    auto* witness = new CPageCloneWitness;
    document->AttachBehavior(witness);
    CPage* source = layout->PageAt(1);
    // The copy goes to index 2, and the caller gets a use of it that is released below.
    CPage* copy = layout->CloneOnePage(source, 22, nullptr, 2);
    EXPECT_EQ(layout->PageCount(), 3);
    EXPECT_EQ(layout->PageAt(2), copy);
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{copy}));
    EXPECT_EQ(witness->sources, (std::vector<bool>{true}));
    // A run that succeeds reports step 0 and then 1; the refused one below reports 0 and then 2.
    // The second number is the one passed to CloneOnePage.
    EXPECT_EQ(witness->steps, (Steps{{0, 22}, {1, 22}}));
    copy->Release();
    witness->steps.clear();
    witness->refuse = true;
    EXPECT_ERROR_STATUS(layout->CloneOnePage(source, 22, nullptr, 1), kStatusNotHandled);
    EXPECT_EQ(layout->PageCount(), 3);
    // The refused copy was meant for index 1, so finding the source there shows that nothing was
    // left in front of it.
    EXPECT_EQ(layout->PageAt(1), source);
    EXPECT_EQ(witness->steps, (Steps{{0, 22}, {2, 22}}));
    document->DetachBehavior(witness);
    witness->Release();
}

TEST_F(PagesUndoTest, ALayoutDroppedOnAnotherIsCopiedPageByPage) {
    Grow(layout, 2);
    CPages* other = NewLayout(document);
    Grow(other, 3);
    // The hidden page is not copied, so the drop adds two pages, not three.
    other->ShowHidePage(other->PageAt(2), false);
    auto* witness = new CPageCloneWitness;
    document->AttachBehavior(witness);
    const std::vector<CPage*> before = PagesOf(layout);
    // After page 1.
    const int16_t after = layout->MakePageRef(TPageRefData{kPageRefAfter, 1});
    auto* part = new TValue(kPageRefValueType, static_cast<uint32_t>(after));
    TToken target;
    target.SetToken(kPageTokenType, layout, part);
    part->Release();
    // A token without a part stands for the layout as a whole.
    TToken source(other, nullptr);
    int16_t cloning = 22;
    // The message carries the address of cloning, so that variable must outlive both sends of
    // drop.
    TValue mode(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&cloning));
    TMessage drop(kMsgSetDataFromToken, nullptr, 0, 3, kElemDirectObject, kEncodeCopy, &target,
                  kElemSourceToken, kEncodeCopy, &source, kElemModePointer, kEncodeCopy, &mode);
    EXPECT_EQ(layout->Message(&drop), 0);
    ASSERT_EQ(layout->PageCount(), 4) << "the two visible pages of the other layout";
    EXPECT_EQ(layout->PageAt(1), before[0]);
    // The copies took indices 2 and 3, right after page 1, which pushed the old second page to 4.
    EXPECT_EQ(layout->PageAt(4), before[1]);
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{layout->PageAt(2), layout->PageAt(3)}));
    // A failing copy ends the drop; the pages copied before it stay.
    witness->refuse = true;
    EXPECT_ERROR_STATUS(layout->Message(&drop), kStatusNotHandled);
    // The refusal already hits the first page of this second drop, so the count stays at the 4
    // left by the first.
    EXPECT_EQ(layout->PageCount(), 4);
    document->DetachBehavior(witness);
    witness->Release();
}

} // namespace
