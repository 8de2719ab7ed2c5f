// The pages selection: pages in page order, each held by a reference that follows its page, or
// one insertion mark; every reference goes back when the selection lets it go.
#include "components/commands/mouse_command.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "components/component_list/component_list.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages_selection.h"
#include "layout/tests/layout_fixture.h"
#include "runtime/hooks/selection_export.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PagesSelectionTest = LayoutTest;

// The uses of every valid reference of the layout, summed.
int32_t Uses(CPages* pages) {
    // Only reference numbers 1 to 199 are looked at. The tests compare the sum before and after,
    // so uses held by others do not matter as long as they stay the same.
    int32_t uses = 0;
    for (int16_t ref = 1; ref < 200; ++ref)
        if (pages->PageRefValid(ref)) uses += pages->PageRefUses(ref);
    return uses;
}

TEST_F(PagesSelectionTest, PagesStayInPageOrderAndFollowInsertion) {
    Grow(layout, 4);
    const int32_t before = Uses(layout);
    {
        // The block ends the selection's life before the last count, which is what shows that its
        // references are given back.
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        EXPECT_EQ(selection->Pages(), layout);
        CPage* third = layout->PageAt(3);
        CPage* first = layout->PageAt(1);
        // Added as 3, 1, 3: the selection ends as pages 1 and 3, and the repeated page must not
        // take a second use of its reference.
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
        // The new page takes place 1, so the selected pages go from places 1 and 3 to 2 and 4. A
        // selection that kept plain places would now name the new page.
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
        // From here the deleted page must not be reached through the selection. With nothing left,
        // asking for place 1 gives null rather than an error.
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
        // Pages and a mark exclude each other: setting the mark empties the page list, and adding
        // a page further down sets the mark back to 0.
        selection->SetInsertMark(layout->PageAt(2), kPageRefAfter);
        EXPECT_EQ(selection->Count(), 0);
        uint16_t flags = 0;
        EXPECT_EQ(selection->InsertMarkPage(&flags), layout->PageAt(2));
        EXPECT_EQ(flags, kPageRefAfter);
        const int16_t mark = selection->InsertMark();
        selection->SetInsertMark(layout->PageAt(2), kPageRefAfter);
        // The number of the reference is compared, not only the page, so that setting the same
        // mark again is seen to make no new reference.
        EXPECT_EQ(selection->InsertMark(), mark) << "the same mark is kept";
        // With neither flag the call changes nothing: the mark stays at page 2 instead of moving
        // to page 3 or being cleared.
        selection->SetInsertMark(layout->PageAt(3), 0);
        EXPECT_EQ(selection->InsertMark(), mark) << "a mark needs before or after";
        selection->AddPage(layout->PageAt(3));
        EXPECT_EQ(selection->InsertMark(), 0);
        EXPECT_EQ(selection->InsertMarkPage(nullptr), nullptr);
        EXPECT_EQ(selection->Count(), 1);
        selection->Clear(false);
        EXPECT_EQ(selection->Count(), 0);
        // Left in place on purpose, so that the end of the selection has a mark to give back, not
        // only pages.
        selection->SetInsertMark(layout->PageAt(1), kPageRefBefore);
    }
    EXPECT_EQ(Uses(layout), before) << "the mark was given back too";
}

// The document's cloning as a behaviour: the pieces it was asked to copy.
class CPieceWitness : public CDocuBehavior {
public:
    bool ClonePiece(const TToken* piece, TToken*, CObject*, const TValue*,
                    int32_t* index) override {
        // Kept by value, because the test reads the piece after the call that passed it has
        // returned.
        pieces.push_back(*piece);
        *index = static_cast<int32_t>(pieces.size());
        // True tells the document that the copy is dealt with. No object is made here, only the
        // number of the piece is answered.
        return true;
    }
    std::vector<TToken> pieces;
};

TEST_F(PagesSelectionTest, ACopyOfTheSelectionIsOnePieceOfThePageListWithItsPages) {
    Grow(layout, 3);
    auto* witness = new CPieceWitness;
    document->AttachBehavior(witness);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(layout->PageAt(3));
        selection->AddPage(layout->PageAt(1));
        TClonePB pb;
        pb.value1 = kClonePurposePiece;
        pb.destination = document;
        // Null although a piece was copied: the selection makes no object of its own but passes
        // the work to the document's cloning, where the witness takes it.
        EXPECT_EQ(selection->Clone(&pb), nullptr);
        ASSERT_EQ(witness->pieces.size(), 1u);
        const TToken& piece = witness->pieces[0];
        EXPECT_EQ(piece.Object(), layout);
        std::vector<CObject*> named;
        // The piece is the page list as object, with a list of page tokens as its part. Walking
        // that part gives the pages in page order, 1 and 3, though 3 was added first.
        TTokenIterator it(piece.PartCode(), kTokenIteratePieces);
        TToken* token = nullptr;
        while (it.PlusPlus(&token))
            named.push_back(token->Object());
        EXPECT_EQ(named, (std::vector<CObject*>{layout->PageAt(1), layout->PageAt(3)}));
        // Only whole copies and pieces are made, a piece of the selection never, and only in
        // the pass that makes the copy.
        TClonePB address;
        address.value1 = kClonePurposeAddress;
        address.destination = document;
        EXPECT_ERROR_STATUS(selection->Clone(&address), kStatusCloneRequestRefused);
        TValue part(kTypeInt16, 1u);
        TClonePB partial;
        partial.value1 = kClonePurposePiece;
        partial.destination = document;
        partial.element = &part;
        // The purpose is a permitted one here; it is the element, naming a part of the selection,
        // that is refused, hence a status other than the one above.
        EXPECT_ERROR_STATUS(selection->Clone(&partial), kStatusNotAToken);
        TClonePB later;
        later.phase = kClonePassTransfer;
        later.destination = document;
        EXPECT_EQ(selection->Clone(&later), nullptr);
        // Neither the two refused requests nor the transfer pass reached the document: the count
        // is still that of the first copy.
        EXPECT_EQ(witness->pieces.size(), 1u);
    }
    // The kept tokens go while the layout they name still exists, and the witness is detached
    // before the test gives up its own use of it.
    witness->pieces.clear();
    document->DetachBehavior(witness);
    witness->Release();
}

TEST_F(PagesSelectionTest, TheCurrentSelectionKeepsCtrlAndEmptiesWhenItsComponentGoes) {
    Grow(layout, 2);
    // The modifiers are a static member shared by the whole program, so the value found is put
    // back at the end for the tests that follow.
    const uint8_t kept = CMouseCommand::sReservedMods;
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(2));
    selection->Notify(0, 0x02, 0, nullptr);
    EXPECT_EQ(CMouseCommand::sReservedMods, 0x10);
    // The same second argument with 2 in place of 0 takes the 0x10 away again. The selected page
    // is untouched by both calls.
    selection->Notify(2, 0x02, 0, nullptr);
    EXPECT_EQ(CMouseCommand::sReservedMods, 0);
    EXPECT_EQ(selection->Count(), 1);
    TempRef<CPagesSelection> other;
    other.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    // Here the second argument is 0x01 and another selection is passed. Unlike the 0x02 notices,
    // this one empties the selection.
    selection->Notify(2, 0x01, 0, other.Get());
    EXPECT_EQ(selection->Count(), 0);
    CMouseCommand::sReservedMods = kept;
}

TEST_F(PagesSelectionTest, AskedForThePageListsClassTheSelectionNamesThePageList) {
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(1));
    TToken out;
    TTokPieceParams params{nullptr, kCPagesClassTag, &out};
    ASSERT_EQ(selection->TokenAccessor(kTokRequestPiece, &params), 0);
    EXPECT_EQ(out.Object(), layout);
    // No part is named even though a page is selected: the answer is the page list as a whole.
    EXPECT_EQ(out.PartCode(), nullptr);
}

TEST_F(PagesSelectionTest, PropertiesGoToTheSelectedPagesAndThenToThePageList) {
    Grow(layout, 2);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    CObject* masters = *item;
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    // No page takes the master-page list: the page list does, with pages selected or not.
    for (const bool withPages : {true, false}) {
        SCOPED_TRACE(withPages);
        if (withPages)
            selection->AddPage(layout->PageAt(2));
        else
            selection->Clear(false);
        // Taken off before each round; otherwise the second round would find the list set by the
        // first and pass without any work done.
        ASSERT_GE(layout->SetMasterPages(nullptr), 0);
        const TToken token(masters, nullptr);
        // Zero and positive statuses both count as success, so only a negative one fails the
        // check.
        EXPECT_GE(selection->SetProperty(kPropMasterPages, &token, nullptr), 0);
        EXPECT_EQ(static_cast<CObject*>(layout->MasterPageList()), masters);
    }
    const TValue on(kTypeBoolean, 1u);
    // The last round left no page selected, so this refusal is the answer of a selection with
    // nothing but its page list behind it.
    EXPECT_EQ(selection->SetProperty(0x0146085A, &on, nullptr), kStatusRefused);
}

// The tags of an offered-tags answer, in order (none when the object refuses the question).
std::vector<uint32_t> OfferedBy(CObject* object, uint32_t tag) {
    TValue answer;
    if (object->GetProperty(tag, &answer, nullptr, false) != 0) return {};
    std::vector<uint32_t> tags;
    const int32_t count = TValueList::CountOf(&answer);
    for (int32_t i = 1; i <= count; ++i) {
        // Elements count from 1, and the holder gives back the use that NthElement hands out.
        TempRef<TValue> element(static_cast<TValueList&>(answer).NthElement(i));
        if (element) tags.push_back(static_cast<uint32_t>(element->payload));
    }
    return tags;
}

TEST_F(PagesSelectionTest, OnlyASingleSelectedPageOffersItsViewBeforeThePageListsTags) {
    Grow(layout, 3);
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    struct TCase {
        std::vector<int32_t> pages;
        bool view;
    };
    // No page, one page and two pages: only the middle case expects the additional tag.
    for (const TCase& c : {TCase{{}, false}, TCase{{2}, true}, TCase{{1, 3}, false}}) {
        selection->Clear(false);
        for (const int32_t i : c.pages)
            selection->AddPage(layout->PageAt(i));
        for (const uint32_t tag : {kPropOfferedTags1, kPropOfferedTags2}) {
            SCOPED_TRACE(testing::Message() << c.pages.size() << " pages, tag " << tag);
            // The expected tags are asked of the layout itself instead of being written out, so a
            // change in what the page list offers does not break this test; only the view tag in
            // front is fixed.
            std::vector<uint32_t> expected = OfferedBy(layout, tag);
            if (c.view) expected.insert(expected.begin(), kOfferedViewTag);
            TValue answer;
            // The status is checked apart from the tags, because OfferedBy turns a refusal into an
            // empty list, which would match a page list that offers nothing.
            EXPECT_EQ(selection->GetProperty(tag, &answer, nullptr, false), 0);
            EXPECT_EQ(OfferedBy(selection.Get(), tag), expected);
        }
    }
}

TEST_F(PagesSelectionTest, PastingWithoutAClipboardIsAMissingService) {
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(1));
    EXPECT_ERROR_STATUS(selection->Paste(nullptr), kStatusMissing);
}

TEST_F(PagesSelectionTest, TheInsertionTokenNamesTheMarkOrElseThePageList) {
    Grow(layout, 3);
    const int32_t before = Uses(layout);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        // The unmarked round has to come first, since both rounds share one selection and the mark
        // is not taken off again.
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked);
            if (marked) selection->SetInsertMark(layout->PageAt(2), kPageRefAfter);
            TValue out;
            ASSERT_EQ(selection->GetProperty(kPropInsertionToken, &out, nullptr, false), 0);
            TTokenIterator it(&out, kTokenIteratePieces);
            TToken* token = nullptr;
            ASSERT_TRUE(it.PlusPlus(&token));
            EXPECT_EQ(token->Object(), layout);
            const TValue* part = token->PartCode();
            // The part alone tells the two answers apart; the object is the page list in both.
            // Without a mark there is nothing more to check.
            ASSERT_EQ(part != nullptr, marked);
            if (!marked) continue;
            TPageRefData data;
            // The page reference sits in the low 16 bits of the payload, so it is narrowed as
            // unsigned before it becomes the signed number that the layout takes.
            ASSERT_TRUE(layout->GetPageRef(
                static_cast<int16_t>(static_cast<uint16_t>(part->payload)), &data));
            EXPECT_EQ(data.index, 2);
            // The other flag bits are masked out, so only the before or after choice is compared.
            EXPECT_EQ(data.flags & kPageRefInsertion, kPageRefAfter);
        }
    }
    // The token takes a use of the mark's reference beside the selection's own. Both must be gone
    // once the value and the selection have left their scopes.
    EXPECT_EQ(Uses(layout), before) << "the token gave its use back";
}

} // namespace

namespace {

// A drag that keeps what the dragged selection gives it.
class TRecordingDragger : public ISelectionDragger {
public:
    bool DoTargetDrop(uint32_t) override { return false; }
    CObject* DropView() override { return nullptr; }
    // Only the object is kept; a part named by the token would be lost here.
    void AddDragToken(const TToken& token) override { tokens.push_back(*token); }
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        outline.push_back({left, top, right, bottom});
    }
    const TValue* SourceRefCon() const override { return &refCon; }
    // The same field serves both ways: a test can fill it before the drag is prepared, and what
    // the selection stores replaces that value.
    void SetSourceRefCon(const TValue& value) override { refCon = value; }
    TValue refCon;
    std::vector<CObject*> tokens;
    std::vector<std::vector<int32_t>> outline;
};

// The drag of pages outlines a page with its tab about the mouse, a stack for more than one
// page, and carries a token of each selected page.
TEST_F(PagesSelectionTest, ADragOfPagesOutlinesAPageAndCarriesEachPage) {
    Grow(layout, 3);
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(3));
    // Coordinates carry 16 fraction bits, so -25 * pt is -1638400.
    const int32_t pt = 65536;
    TRecordingDragger one;
    selection->PrepareDrag(&one, false);
    // Each square is left, top, right, bottom around the mouse at 0, 0. The tab is 40 wide and 10
    // high and sits on the page's upper edge; the page below it is 50 wide and 60 high.
    EXPECT_EQ(one.outline, (std::vector<std::vector<int32_t>>{{-25 * pt, -10 * pt, 15 * pt, 0},
                                                              {-25 * pt, 0, 25 * pt, 60 * pt}}));
    EXPECT_TRUE(one.tokens.empty()) << "no data asked for";
    selection->AddPage(layout->PageAt(1));
    TRecordingDragger two;
    selection->PrepareDrag(&two, true);
    ASSERT_EQ(two.outline.size(), 3u);
    // The second page of the stack is the first one moved by 10 to the right and 10 down: -25, 0,
    // 25, 60 becomes -15, 10, 35, 70.
    EXPECT_EQ(two.outline[2], (std::vector<int32_t>{-15 * pt, 10 * pt, 35 * pt, 70 * pt}));
    // In page order, although page 3 was selected first. Tokens come only because the second
    // argument is true this time.
    EXPECT_EQ(two.tokens, (std::vector<CObject*>{layout->PageAt(1), layout->PageAt(3)}));
}

// The drag tells its targets whether one master page's part is dragged alone: the page view
// names the object it drags, a part or its whole master page.
TEST_F(PagesSelectionTest, TheDragTellsWhetherASinglePartOfAMasterPageIsDragged) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*item);
    ASSERT_NE(masters, nullptr);
    ASSERT_TRUE(CObject::IsA(masters->PageAt(1), kCMasterPageClassTag));
    auto* master = static_cast<CMasterPage*>(masters->PageAt(1));
    CPage* part = master->PartForSide(1);
    ASSERT_NE(part, nullptr);
    Grow(layout, 2);
    // The first two cases select the same part and differ only in the object named, so the
    // selection alone cannot decide the answer. The last two name a page of an ordinary layout,
    // which is never a single part.
    struct TCase {
        CPages* in;
        std::vector<CPage*> selected;
        CObject* named; // the object the drag names
        bool single;
    } const cases[] = {
        {masters, {part}, part, true},
        {masters, {part}, master, false},
        {layout, {layout->PageAt(1)}, layout->PageAt(1), false},
        {layout, {layout->PageAt(1), layout->PageAt(2)}, layout->PageAt(1), false},
    };
    // Taken by reference, because the case number in the message is worked out from the element's
    // address within the array.
    for (const TCase& c : cases) {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, c.in, nullptr, nullptr));
        for (CPage* page : c.selected)
            selection->AddPage(page);
        TRecordingDragger drag;
        // The drag starts with the address of the dragged object as its value. PrepareDrag reads
        // it and leaves a boolean in its place, so the type is checked before the payload.
        drag.refCon.Set(kTypeDraggedPage, reinterpret_cast<uintptr_t>(c.named));
        selection->PrepareDrag(&drag, false);
        EXPECT_EQ(drag.refCon.typeId, kTypeBoolean);
        EXPECT_EQ(drag.refCon.payload != 0, c.single) << "case " << &c - cases;
    }
}

// The selection's contextual menu is the page menu of the program's resources.
TEST_F(PagesSelectionTest, TheContextMenuIsThePageMenu) {
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    TValue menu;
    ASSERT_EQ(selection->GetProperty(kPropContextMenu, &menu, nullptr, false), 0);
    // The type comes first: the resource id read below means something only for a menu resource.
    EXPECT_EQ(menu.Type(), kTypeMenuResource);
    TResSpec spec;
    menu.GetResSpec(&spec);
    EXPECT_EQ(spec.id, kPagesContextMenu);
}

} // namespace

namespace {

// Kept at file level because the installed export is a plain function and cannot carry state of
// its own.
struct TExported {
    CObject* object = nullptr;
    std::vector<CObject*> pages;
    CObject* parent = nullptr;
    int32_t calls = 0;
} sExported;

void RecordExport(const TToken* source, CObject* parent, TMessage*) {
    ++sExported.calls;
    // The first star gives the token, the second the object it names.
    sExported.object = **source;
    sExported.parent = parent;
    // Pages are those of the latest call only, while calls goes on counting, so a second export
    // would show in the count.
    sExported.pages.clear();
    TTokenIterator walk(source->PartCode(), kTokenIterateAsStored);
    TToken* token = nullptr;
    while (walk.PlusPlus(&token))
        sExported.pages.push_back(**token);
}

// The export of the selection hands the piece {page list, the selected pages} to the export
// the transfer area installs; without one it is a missing service.
TEST_F(PagesSelectionTest, ExportingHandsThePageListWithTheSelectedPagesToTheExport) {
    Grow(layout, 3);
    TempRef<CPagesSelection> selection;
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    selection->AddPage(layout->PageAt(2));
    selection->AddPage(layout->PageAt(3));
    // The installed export is shared by the program. It is remembered here and put back at the
    // end; the checks between are expectations, so a failed one does not skip that step.
    const TExportSelection before = SelectionExport();
    SetSelectionExport(&RecordExport);
    sExported = {};
    TMessage message(kMsgExportSelection, nullptr);
    EXPECT_EQ(selection->Message(&message), 0);
    SetSelectionExport(nullptr);
    EXPECT_EQ(sExported.calls, 1);
    EXPECT_EQ(sExported.object, layout);
    // The selection passes itself as the parent, not the layout or the document.
    EXPECT_EQ(sExported.parent, selection.Get());
    EXPECT_EQ(sExported.pages, (std::vector<CObject*>{layout->PageAt(2), layout->PageAt(3)}));
    TMessage again(kMsgExportSelection, nullptr);
    // Setting null above removed the export, so the same request that just succeeded now throws
    // instead of returning a status.
    EXPECT_ERROR_STATUS(selection->Message(&again), kStatusMissing);
    SetSelectionExport(before);
}

} // namespace
