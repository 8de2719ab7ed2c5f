// Copies of a layout: some of its pages as a new layout or into one at a place, the whole
// layout with the master-page list it follows, and the copies that are refused.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/tests/layout_fixture.h"
#include "components/component_list/component_list.h"
#include "components/tests/failing_copy_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The document's cloning as a behaviour: the page each copy was made of, in order.
class CPageCopyWitness : public CDocuBehavior {
public:
    bool CloneControl(int, int, TMessage*, bool* result) override {
        *result = true;
        return true;
    }
    bool ClonePiece(const TToken* piece, TToken*, CObject* clone, const TValue*,
                    int32_t* index) override {
        // As a page whose drawing meets a damaged cluster of its own would.
        if (failAt != 0 && copies.size() + 1 == failAt) ThrowError(kStatusMissing);
        CObject* object = piece ? piece->Object() : nullptr;
        const TValue* part = piece ? piece->PartCode() : nullptr;
        CPage* page = nullptr;
        if (CObject::IsA(object, kCPagesClassTag) && part)
            page = static_cast<CPages*>(object)->ResolvePageRef(
                static_cast<int16_t>(static_cast<uint16_t>(part->payload)));
        copiedFrom.push_back(page);
        copies.push_back(clone);
        *index = static_cast<int32_t>(copies.size());
        return true;
    }
    std::vector<CPage*> copiedFrom;
    std::vector<CObject*> copies;
    size_t failAt = 0; // the copy that fails (its number, from 1), or none
};

class PagesCloneTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        witness = new CPageCopyWitness;
        document->AttachBehavior(witness);
    }
    void TearDown() override {
        document->DetachBehavior(witness);
        witness->Release();
        for (CObject* made : kept)
            made->Release();
        LayoutTest::TearDown();
    }
    // A list of tokens of the page objects at the indices (as a page selection names them).
    static TValueList* PieceOf(CPages* pages, const std::vector<int32_t>& indices) {
        auto* list = new TValueList(static_cast<int>(indices.size()), false);
        for (const int32_t i : indices) {
            TToken token(pages->PageAt(i), nullptr);
            list->AddElement(&token, true);
        }
        return list;
    }
    // The two passes of a copy; the copy is kept until the test ends.
    CPages* Copy(TClonePB* make) {
        CObject* made = layout->Clone(make);
        if (!CObject::IsA(made, kCPagesClassTag)) return nullptr;
        TClonePB transfer;
        transfer.kind = make->kind;
        transfer.phase = kClonePassTransfer;
        transfer.value1 = make->value1;
        transfer.element = make->element;
        transfer.destination = layout;
        transfer.result = made;
        made->Clone(&transfer);
        if (made != given) kept.push_back(made);
        return static_cast<CPages*>(made);
    }
    int32_t Components() {
        return static_cast<CComponentList*>(document->ComponentList())->Count();
    }

    CPageCopyWitness* witness = nullptr;
    CObject* given = nullptr;
    std::vector<CObject*> kept;
};

TEST_F(PagesCloneTest, APieceOfPagesTwoAndFourBecomesALayoutOfTwoPages) {
    Grow(layout, 4);
    layout->SetDefaultPageSize(TPoint(500 << 16, 700 << 16));
    layout->SetFirstPageNumber(10);
    const int32_t before = Components();
    TempRef<TValueList> piece(PieceOf(layout, {2, 4}));
    TClonePB make;
    make.kind = kCloneKindPieceCopy;
    make.value1 = kClonePurposePiece;
    make.destination = document;
    make.element = piece.Get();
    CPages* copy = Copy(&make);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, layout);
    EXPECT_EQ(make.result, copy);
    EXPECT_EQ(Components(), before + 1);
    ASSERT_EQ(copy->PageCount(), 2);
    EXPECT_EQ(witness->copiedFrom, (std::vector<CPage*>{layout->PageAt(2), layout->PageAt(4)}));
    EXPECT_EQ(witness->copies, (std::vector<CObject*>{copy->PageAt(1), copy->PageAt(2)}));
    EXPECT_EQ(copy->DefaultPageSize().x, 500 << 16);
    // Numbered from the source's first page number.
    EXPECT_EQ(copy->PageAt(1)->PageNumber(), 10);
    EXPECT_EQ(copy->PageAt(2)->PageNumber(), 11);
    EXPECT_EQ(layout->PageCount(), 4);
}

TEST_F(PagesCloneTest, PagesCopiedIntoALayoutGoWhereThePositionSays) {
    Grow(layout, 3);
    CPages* into = NewLayout(document);
    Grow(into, 2);
    CPage* first = into->PageAt(1);
    CPage* second = into->PageAt(2);
    struct TCase {
        uint16_t flags;
        int16_t index; // where the first copy lands
    };
    for (const TCase c : {TCase{kPageRefAfter, 2}, TCase{kPageRefBefore, 1}}) {
        witness->copies.clear();
        TempRef<TValueList> piece(PieceOf(layout, {1, 3}));
        TClonePB make;
        make.kind = kCloneKindPieceCopy;
        make.value1 = kClonePurposePiece;
        make.destination = document;
        make.element = piece.Get();
        make.result = given = into;
        TToken position;
        const int16_t ref = first->MakePageRef(c.flags);
        auto* part =
            new TValue(kPageRefValueType, static_cast<uint32_t>(static_cast<uint16_t>(ref)));
        position.SetToken(kPageTokenType, into, part);
        part->Release();
        const int32_t count = into->PageCount();
        ASSERT_EQ(layout->ClonePages(&make, &position), into);
        ASSERT_EQ(into->PageCount(), count + 2);
        ASSERT_EQ(witness->copies.size(), 2u);
        EXPECT_EQ(witness->copies[0], into->PageAt(c.index)) << c.flags;
        EXPECT_EQ(witness->copies[1], into->PageAt(c.index + 1)) << c.flags;
        EXPECT_EQ(into->PageAt(c.flags == kPageRefAfter ? 1 : 3), first);
    }
    EXPECT_EQ(into->PageAt(into->PageCount()), second);
    // A position that names no page reference is refused.
    TempRef<TValueList> piece(PieceOf(layout, {2}));
    TClonePB make;
    make.value1 = kClonePurposePiece;
    make.destination = document;
    make.element = piece.Get();
    make.result = into;
    TToken nowhere(into, nullptr);
    const int32_t count = into->PageCount();
    EXPECT_ERROR_STATUS(layout->ClonePages(&make, &nowhere), kStatusNotAToken);
    EXPECT_EQ(into->PageCount(), count);
}

TEST_F(PagesCloneTest, OtherCopiesThanWholeLayoutsAndPiecesAreRefused) {
    const int32_t before = Components();
    for (const uint32_t purpose : {kClonePurposeAddress, 0x12345u}) {
        SCOPED_TRACE(purpose);
        TClonePB make;
        make.value1 = purpose;
        make.destination = document;
        EXPECT_ERROR_STATUS(layout->Clone(&make), kStatusCloneRequestRefused);
        EXPECT_EQ(make.result, nullptr);
    }
    // A piece that names no pages is no piece of pages.
    TClonePB make;
    make.value1 = kClonePurposePiece;
    make.destination = document;
    EXPECT_ERROR_STATUS(layout->ClonePages(&make, nullptr), kStatusCloneRequestRefused);
    EXPECT_EQ(Components(), before);
}

TEST_F(PagesCloneTest, AWholeLayoutCopiedInItsDocumentFollowsTheSameMasterPages) {
    Grow(layout, 3);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    TToken token(masters, nullptr);
    ASSERT_GE(layout->SetMasterPages(&token), 0);
    // A hidden page is a deleted one that waits for an undo: the copy has no use for it.
    CPage* gone = layout->PageAt(2);
    gone->SetPageFlags(static_cast<uint16_t>(gone->PageFlags() | kPageHidden));
    layout->ValidateMasterPages();
    TClonePB make;
    make.destination = document;
    CPages* copy = Copy(&make);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->PageCount(), layout->VisiblePageCount());
    EXPECT_EQ(copy->MasterPageList(), masters);
    const std::vector<CPages*>& dependents = masters->Dependents();
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), copy), dependents.end());
    EXPECT_EQ(copy->DefaultPageSize().x, layout->DefaultPageSize().x);
    // A layout given to take the copy (as a document copy makes one) gives up its own page.
    CPages* into = NewLayout(document);
    ASSERT_EQ(into->PageCount(), 1);
    CPage* own = into->PageAt(1);
    // Held, so that no copy can be made at the address of the page given up.
    own->AddRef();
    TempRef<CPage> ownHeld(own);
    TClonePB again;
    again.destination = document;
    again.result = given = into;
    ASSERT_EQ(Copy(&again), into);
    ASSERT_EQ(into->PageCount(), layout->VisiblePageCount());
    for (int32_t i = 1; i <= into->PageCount(); ++i)
        EXPECT_NE(into->PageAt(i), own);
    EXPECT_EQ(into->MasterPageList(), masters);
}

// A copy of a layout that fails half way (the copy of its second page fails), whole or a piece of
// its pages: the failure is passed on and the half copy leaves the document (no entry of the list
// names it); the source keeps its pages.
TEST_F(PagesCloneTest, ALayoutWhoseCopyFailsHalfWayLeavesNoHalfCopy) {
    Grow(layout, 3);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    const auto entries = [&] {
        std::vector<Sorvex::IItemRecord*> records;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i))
                records.push_back(list->ComponentItemAt(i).Item().Record());
        return records;
    };
    const std::vector<Sorvex::IItemRecord*> before = entries();
    std::vector<CPage*> pages;
    for (int32_t i = 1; i <= layout->PageCount(); ++i)
        pages.push_back(layout->PageAt(i));
    TempRef<TValueList> piece(PieceOf(layout, {1, 2, 3}));
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the whole layout" : "a piece of its pages");
        TClonePB make;
        make.destination = document;
        if (!whole) {
            make.kind = kCloneKindPieceCopy;
            make.value1 = kClonePurposePiece;
            make.element = piece.Get();
        }
        witness->copies.clear();
        witness->copiedFrom.clear();
        witness->failAt = 2;
        EXPECT_EQ(ErrorCodeOf([&] {
                      if (CObject* made = layout->Clone(&make)) made->Release();
                  }),
                  kStatusMissing);
        witness->failAt = 0;
        EXPECT_EQ(witness->copies.size(), 1u) << "the first page was copied";
        EXPECT_EQ(make.result, nullptr);
        EXPECT_EQ(entries(), before);
        ASSERT_EQ(layout->PageCount(), 3);
        for (int32_t i = 1; i <= 3; ++i)
            EXPECT_EQ(layout->PageAt(i), pages[size_t(i - 1)]);
    }
}

// A copy of a layout whose drop fails in its turn (the half copy's own lists cannot be taken
// out): the copy's own failure is the one passed on, and the block keeps no result.
TEST_F(PagesCloneTest, ALayoutCopyWhoseDropFailsPassesOnTheCopysOwnFailure) {
    using failing_copy_list::CFailingCopyList;
    Grow(layout, 2);
    auto* failing = new CFailingCopyList(layout);
    layout->AddPropertyList(failing);
    TempRef<TValueList> piece(PieceOf(layout, {1, 2}));
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "the whole layout" : "a piece of its pages");
        TClonePB make;
        make.destination = document;
        if (!whole) {
            make.kind = kCloneKindPieceCopy;
            make.value1 = kClonePurposePiece;
            make.element = piece.Get();
        }
        const CFailingCopyList::TCopiesFail fails;
        const CFailingCopyList::TDropsFail dropsFail;
        EXPECT_EQ(ErrorCodeOf([&] {
                      if (CObject* made = layout->Clone(&make)) made->Release();
                  }),
                  kStatusMissing)
            << "the drop's failure replaced the copy's";
        EXPECT_EQ(make.result, nullptr);
    }
    layout->RemovePropertyList(failing);
    EXPECT_EQ(layout->PageCount(), 2);
}

} // namespace
