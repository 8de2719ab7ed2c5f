// A sheet flowing through a text-flow chain: the cells each element shows, the layout again
// after edits (once, at the end of the reflow lock), the chain asked to grow towards new cells
// and told of elements left empty, the walk through the chain, and the edited cell's selection
// following the cell into the view that shows it.
#include "extensions/tests/Spreadsheet/sheet_chain_fixture.h"

#include "components/kernel/containers.h"
#include "components/kernel/contents_token.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class SpChainTest : public SheetChainTest {};

T2DRange Cells2D(int16_t colStart, int16_t rowStart, int16_t colEnd, int16_t rowEnd) {
    T2DRange r;
    r.colStart = colStart;
    r.rowStart = rowStart;
    r.colEnd = colEnd;
    r.rowEnd = rowEnd;
    return r;
}

// Elements 200 points high over rows of 20: below one another each shows the next ten rows (nine
// under one title row), the last one stays open; side by side, 120 points wide over columns of
// 50, each shows two columns and the last one is open.
TEST_F(SpChainTest, EachElementShowsTheCellsThatFitItBelowOrBesideItsPredecessor) {
    struct Case {
        const char* name;
        bool across;
        int16_t titleRows;
        T2DRange expected[3];
    } const cases[] = {
        {"below",
         false,
         0,
         {Cells2D(1, 1, kSpEndLine, 11), Cells2D(1, 11, kSpEndLine, 21),
          Cells2D(1, 21, kSpEndLine, kSpEndLine)}},
        {"below, one title row",
         false,
         1,
         {Cells2D(1, 2, kSpEndLine, 11), Cells2D(1, 11, kSpEndLine, 20),
          Cells2D(1, 20, kSpEndLine, kSpEndLine)}},
        {"across",
         true,
         0,
         {Cells2D(1, 1, 3, kSpEndLine), Cells2D(3, 1, 5, kSpEndLine),
          Cells2D(5, 1, kSpEndLine, kSpEndLine)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet->CreateTitleRowCol(c.titleRows, 1, true, true);
        const std::vector<TLink> below = {{2, 0}, {3, 0}, {0, 0}};
        const std::vector<TLink> across = {{0, 2}, {0, 3}, {0, 0}};
        CPipeline* chain =
            MakeChain({{120, 200}, {120, 200}, {120, 200}}, c.across ? across : below);
        const int16_t slot = Install(chain);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(sheet->ChainOfSlot(slot), chain);
        EXPECT_FALSE(sheet->SpreadsheetFlags() & kSpFlagNoPipelineCheck);
        for (int16_t e = 1; e <= 3; ++e)
            EXPECT_EQ(Cells(chain, e), c.expected[e - 1]) << e;
        // What the sheet answers for an element is the same.
        EXPECT_EQ(sheet->ContainerBounds(TPipeContRef{slot, 2}), c.expected[1]);
    }
}

// A taller first row while the reflow lock is held only lowers where the layout starts; the chain
// is laid out at the end of the lock, once.
TEST_F(SpChainTest, AReflowUnderTheLockWaitsForItsEndAndLaysTheChainOutOnce) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 0}, {3, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(Cells(chain, 2), Cells2D(1, 11, kSpEndLine, 21));
    {
        TSpReflowLock lock(sheet);
        TColRowForm form;
        sheet->GetColRowForm(3, true, &form, false);
        form.size = IntToFixed(60); // rows 1..8 now fill the first element
        sheet->SetColRowForm(3, 4, true, form);
        sheet->ReflowOnePipeline(chain, slot, 2, nullptr, 0);
        EXPECT_EQ(sheet->ReflowStart(), (T2DCoords{1, 2}));
        EXPECT_EQ(Cells(chain, 2), Cells2D(1, 11, kSpEndLine, 21));
    }
    EXPECT_EQ(sheet->ReflowStart(), (T2DCoords{kSpEndLine, kSpEndLine}));
    EXPECT_EQ(Cells(chain, 1), Cells2D(1, 1, kSpEndLine, 9));
    EXPECT_EQ(Cells(chain, 2), Cells2D(1, 9, kSpEndLine, 19));
    EXPECT_EQ(Cells(chain, 3).rowStart, 19);
}

// A value beyond the last element asks the chain for a new element below it; one inside the
// chain does not, nor does any while extensions are suppressed.
TEST_F(SpChainTest, AValueBeyondTheLastElementAsksTheChainToGrow) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}}, {{2, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    chain->AddPending(false, 2, 1);
    ASSERT_TRUE(chain->MayExtend(2, false));
    Set({1, 5, 1}, 1);
    Set({1, 15, 1}, 2);
    EXPECT_FALSE(Flags(chain, 2) & kPipeEleExtendNext);
    sheet->SuppressExtension(true);
    Set({1, 40, 1}, 3);
    EXPECT_FALSE(Flags(chain, 2) & kPipeEleExtendNext);
    sheet->SuppressExtension(false);
    Set({1, 41, 1}, 4);
    EXPECT_TRUE(Flags(chain, 2) & kPipeEleExtendNext);
    // On another plane the chain has nothing to show.
    TPipeElement e;
    chain->GetAt(2, nullptr, &e, true);
    e.flags = static_cast<uint16_t>(e.flags & ~kPipeEleExtendNext);
    chain->PutAt(2, e);
    Set({1, 60, 2}, 5);
    EXPECT_FALSE(Flags(chain, 2) & kPipeEleExtendNext);
}

// The cursor moved down or right past the last element asks the chain to grow; moved up or left
// it does not.
TEST_F(SpChainTest, TheCursorMovedPastTheLastElementAsksTheChainToGrow) {
    struct Case {
        uint32_t move;
        bool grows;
    } const cases[] = {
        {kSpMoveDown, true}, {kSpMoveRight, true}, {kSpMoveUp, false}, {kSpMoveLeft, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.move);
        CPipeline* chain = MakeChain({{120, 200}, {120, 200}}, {{2, 0}, {0, 0}});
        const int16_t slot = Install(chain);
        ASSERT_GT(slot, 0);
        chain->AddPending(false, 2, 1);
        CSpSelection* s = NewSelection(slot, nullptr);
        sheet->CheckPipelineAndEditCell(s, TPipeContRef{slot, 2}, {1, 21, 1}, c.move);
        EXPECT_EQ((Flags(chain, 2) & kPipeEleExtendNext) != 0, c.grows);
    }
}

// In a chain that follows a master, a trailing element without a shown value is marked empty:
// zeros that the cell style leaves empty count as nothing; the first element, and one whose
// cell is being edited, stay filled.
TEST_F(SpChainTest, ATrailingElementWithoutShownValuesIsMarkedEmpty) {
    TCellStyle zeros;
    zeros.flags = kStyleZeroAsEmpty;
    sheet->CreateCellStyleMatrixList(&zeros);
    sheet->CellStyleMatrixList()->SetDefault(zeros);
    ASSERT_TRUE(sheet->CellStyleOf({1, 21, 1}).flags & kStyleZeroAsEmpty);
    CPipeline* master = MakeChain({}, {});
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 0}, {3, 0}, {0, 0}});
    chain->SetReferences(master->ClusterItem(), master->ClusterItem());
    ASSERT_TRUE(chain->IsSlave());
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    chain->AddPending(false, 3, 1);
    struct Case {
        const char* name;
        double value; // in the third element's first row (21)
        bool editing;
        bool filled;
    } const cases[] = {
        {"a value", 7, false, true},
        {"a zero left empty", 0, false, false},
        {"a zero being edited", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set({1, 3, 1}, 1);
        Set({1, 21, 1}, c.value);
        CSpSelection* s = NewSelection(slot, nullptr);
        if (c.editing) s->SetEditCellCoords({1, 22, 1});
        sheet->ReflowOnePipeline(chain, slot, 0, nullptr, 0);
        EXPECT_TRUE(Flags(chain, 1) & kPipeElementFilled);
        EXPECT_TRUE(Flags(chain, 2) & kPipeElementFilled);
        EXPECT_EQ((Flags(chain, 3) & kPipeElementFilled) != 0, c.filled);
        s->SetEditCellCoords({});
    }
}

// Moving through a chain whose first element continues below into the second and to the right
// into the third.
TEST_F(SpChainTest, TheWalkThroughTheChainWrapsAtTheEndOfARun) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 3}, {0, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    struct Case {
        int16_t from;
        bool vertical, backwards;
        bool moved, wrapped;
        int16_t to;
    } const cases[] = {
        {1, true, false, true, false, 2}, {1, false, false, true, false, 3},
        {2, true, false, true, true, 1},  {2, true, true, true, false, 1},
        {3, true, true, true, true, 3},   {3, false, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.vertical ? " down" : " right")
                                        << (c.backwards ? " back" : ""));
        bool wrapped = false;
        TPipeContRef to;
        T2DRange range;
        const bool moved = sheet->NextContainer(TPipeContRef{slot, c.from}, c.vertical, c.backwards,
                                                &wrapped, &range, &to);
        EXPECT_EQ(to.element, c.to);
        EXPECT_EQ(wrapped, c.wrapped);
        EXPECT_EQ(moved, c.moved && !(c.wrapped && c.to == c.from));
        EXPECT_EQ(range, Cells(chain, c.to));
    }
    TPipeContRef to;
    EXPECT_TRUE(sheet->AnotherContainer(TPipeContRef{slot, 2}, true, true, nullptr, &to));
    EXPECT_EQ(to.element, 1);
    EXPECT_FALSE(sheet->AnotherContainer(TPipeContRef{slot, 3}, true, true, nullptr, &to));
    EXPECT_FALSE(sheet->AnotherContainer(TPipeContRef{slot, 2}, true, false, nullptr, &to));
    // A plain slot and element 0 are no places in a chain.
    bool wrapped = false;
    EXPECT_FALSE(sheet->NextContainer(TPipeContRef{slot, 0}, true, false, &wrapped, nullptr, &to));
}

// An element whose cells were never laid out (a new one the chain added) is laid out before
// its range is read.
TEST_F(SpChainTest, AnElementIsLaidOutBeforeItsCellsAreRead) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}}, {{2, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    TSpPipePart empty;
    chain->SetContentsDataAt(2, &empty.cells);
    T2DRange range;
    sheet->GetContainerRange(slot, 2, &range);
    EXPECT_EQ(range, Cells2D(1, 11, kSpEndLine, kSpEndLine));
    // Element 0 is the open range from the slot's start cell.
    sheet->GetContainerRange(slot, 0, &range);
    EXPECT_EQ(range, Cells2D(1, 1, kSpEndLine, kSpEndLine));
}

// An element leaving the chain: the chain is laid out again without it, and the selections
// shown in it go; without an element the whole chain and then the slot go.
TEST_F(SpChainTest, AnElementLeavingTheChainIsLaidOutAroundAndTheWholeChainLeavesLast) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 0}, {3, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    ASSERT_EQ(Cells(chain, 3).rowStart, 21);
    const TAddress at = chain->ContentsAddress();
    ASSERT_EQ(CContainers::ResolveAddr(sheet->Containers(), &at), slot);
    CSpSelection* s = NewSelection(slot, nullptr);
    s->SetContainerNumber(slot, 2);
    // The chain links the first element to the third, then tells the sheet.
    TPipeElement e;
    chain->GetAt(1, nullptr, &e, true);
    e.next = 3;
    chain->PutAt(1, e);
    chain->GetAt(3, nullptr, &e, true);
    e.prev = 1;
    chain->PutAt(3, e);
    TAddress target = at;
    TValue where = CPipeline::AddressPointer(&target);
    TMessage gone(kMsgDeInstallFromContainer, chain, 0, 2, kElemContTarget, kEncodeCopy, &where,
                  kElemElementIndex, kEncode32, kTypeInt16, 2u);
    EXPECT_EQ(SpThrownStatus([&] { EXPECT_EQ(sheet->Message(&gone), 0); }), 0);
    EXPECT_EQ(Cells(chain, 3).rowStart, 11);
    // The selection shown in the element has no window to leave: it stays, the slot too.
    EXPECT_EQ(sheet->ChainOfSlot(slot), chain);
    // No address of the sheet's.
    EXPECT_EQ(sheet->DeInstallFromContainer(nullptr, 1), kStatusSpNoSuchSlot);
    // The whole chain.
    EXPECT_EQ(SpThrownStatus([&] { EXPECT_EQ(sheet->DeInstallFromContainer(&at, 0), 0); }), 0);
    EXPECT_EQ(sheet->ChainOfSlot(slot), nullptr);
}

// The chain's notice that it changed from an element on, as the chain sends it at once (the
// address by pointer) or posts it (a copy of the address): the sheet lays the chain out again.
TEST_F(SpChainTest, TheChainsChangeNoticeLaysItOutAgain) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}}, {{2, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    for (const bool posted : {false, true}) {
        SCOPED_TRACE(posted ? "posted" : "at once");
        TPipeElement e;
        chain->GetAt(1, nullptr, &e, true);
        e.extent.y = IntToFixed(posted ? 100 : 300);
        chain->PutAt(1, e);
        TAddress target = chain->ContentsAddress();
        TValue where;
        if (posted)
            target.ToValue(&where);
        else
            where = CPipeline::AddressPointer(&target);
        TMessage changed(kMsgPipelineChanged, chain, 0, 2, kElemContTarget, kEncodeCopy, &where,
                         kElemElementIndex, kEncode32, kTypeInt16, 1u);
        EXPECT_EQ(SpThrownStatus([&] { EXPECT_EQ(sheet->Message(&changed), 0); }), 0);
        EXPECT_EQ(Cells(chain, 2).rowStart, posted ? 6 : 16);
    }
}

TEST_F(SpChainTest, ChainsSynchronisedMoreThanTenDeepThrow) {
    MakeChain({{120, 200}}, {{0, 0}});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(SpThrownStatus([&] { sheet->SynchronizePipelines(true); }), 0) << i;
    EXPECT_EQ(SpThrownStatus([&] { sheet->SynchronizePipelines(true); }), kStatusSpChainsTooDeep);
    // The depth starts again after the failure and after a reset.
    EXPECT_EQ(SpThrownStatus([&] { sheet->SynchronizePipelines(true); }), 0);
    EXPECT_TRUE(sheet->SynchronizePipelines(false));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(SpThrownStatus([&] { sheet->SynchronizePipelines(true); }), 0) << i;
}

// The edited cell moves on into the next element when rows above it grow: its selection goes to
// the view of that element, and with no view showing it the selection's cell stays at the
// view's edge.
TEST_F(SpChainTest, TheEditedCellsSelectionFollowsTheCellIntoTheElementThatShowsIt) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 0}, {3, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    CSpView* first = ElementView(slot, 1, IntToFixed(120), IntToFixed(200));
    CSpView* second = ElementView(slot, 2, IntToFixed(120), IntToFixed(200));
    sheet->FixViewRanges(slot);
    ASSERT_EQ(first->VisibleRange().rowEnd, 11);
    CSpSelection* s = NewSelection(slot, first);
    s->SetEditCellCoords({1, 9, 1});
    // Row 2 grows by 60 points: row 9 now lies in the second element.
    TColRowForm form;
    sheet->GetColRowForm(2, true, &form, false);
    form.size = IntToFixed(80);
    sheet->SetColRowForm(2, 3, true, form);
    EXPECT_EQ(Cells(chain, 1), Cells2D(1, 1, kSpEndLine, 8));
    EXPECT_EQ(first->VisibleRange().rowEnd, 8);
    EXPECT_EQ(s->FocusView(), second);
    EXPECT_EQ(s->ChainPosition(), 2);
    // Row 8 grows to 190 points: the second element shows rows 8 and 9 no more than row 8,
    // the cell moves into the third element, which no view shows; the selection keeps its
    // view and its cell goes to that view's last row.
    sheet->GetColRowForm(8, true, &form, false);
    form.size = IntToFixed(190);
    sheet->SetColRowForm(8, 9, true, form);
    ASSERT_EQ(Cells(chain, 2), Cells2D(1, 8, kSpEndLine, 9));
    EXPECT_EQ(s->FocusView(), second);
    EXPECT_EQ(s->EditCell(), (T3DCoords{1, 8, 1}));
}

// The cells an element shows, and a subset of elements, as a token of the sheet; a resized
// element lays the chain out again from the element before it.
TEST_F(SpChainTest, ElementsGiveTheirCellsAsTokensAndAResizeLaysTheChainOut) {
    CPipeline* chain = MakeChain({{120, 200}, {120, 200}, {120, 200}}, {{2, 0}, {3, 0}, {0, 0}});
    const int16_t slot = Install(chain);
    ASSERT_GT(slot, 0);
    const auto rangeOf = [](const TToken& token, uint32_t type) {
        T3DRange r;
        const TValue* part = token.PartCode();
        if (part && part->typeId == type && part->size == static_cast<int16_t>(sizeof r))
            std::memcpy(&r, reinterpret_cast<const void*>(part->payload), sizeof r);
        return r;
    };
    {
        TAddress target = chain->ContentsAddress();
        TValue where = CPipeline::AddressPointer(&target);
        TToken out;
        TValue into(0x64050, reinterpret_cast<uintptr_t>(&out));
        TMessage ask(0x1451A24, chain, 0, 3, kElemContTarget, kEncodeCopy, &where, 0x1451907,
                     kEncode32, 0x45080, 2u, 0x1451B87, kEncodeCopy, &into);
        EXPECT_EQ(SpThrownStatus([&] { EXPECT_EQ(sheet->Message(&ask), 0); }), 0);
        EXPECT_EQ(**TToken::Verify(&out), sheet);
        EXPECT_EQ(rangeOf(out, kTypeT3DRange), T3DRange::Of(1, 11, 1, kSpEndLine, 21, 2));
    }
    // A subset is read from its last element to its first and joined; one of no element is
    // refused.
    const struct {
        std::vector<int16_t> elements;
        int32_t answer;
        T3DRange range;
    } cases[] = {{{3, 1}, 0, T3DRange::Of(1, 1, 1, kSpEndLine, kSpEndLine, 2)},
                 {{2}, 0, T3DRange::Of(1, 11, 1, kSpEndLine, 21, 2)},
                 {{9}, kStatusSpNotHandled, T3DRange()},
                 {{}, kStatusSpNotHandled, T3DRange()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elements.size());
        TAddress target = chain->ContentsAddress();
        TValue subset(0x1490840, c.elements.data(),
                      static_cast<int16_t>(c.elements.size() * sizeof(int16_t)), false);
        TToken out;
        EXPECT_EQ(sheet->SubsetToToken(&target, &subset, &out), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(rangeOf(out, 0x164F040), c.range);
        }
    }
    TAddress none;
    TToken out;
    EXPECT_EQ(sheet->ContentsToToken(&none, 1, &out), kStatusSpNotHandled);
    // Asked as the exports ask, without a token to fill, the component answers for the sheet.
    {
        TValue token;
        EXPECT_TRUE(ContentsTokenOf(chain->ContentsAddress(), &token));
        EXPECT_EQ(**TToken::Verify(&token), sheet);
    }
    // The first element grows; told of the second's resize the chain flows from the first on.
    TPipeElement e;
    chain->GetAt(1, nullptr, &e, true);
    e.extent.y = IntToFixed(300);
    chain->PutAt(1, e);
    TAddress target = chain->ContentsAddress();
    TValue where = CPipeline::AddressPointer(&target);
    TPoint size(IntToFixed(120), IntToFixed(200));
    TValue extent(0x74050, reinterpret_cast<uintptr_t>(&size));
    TMessage resized(0x1451874, chain, 0, 3, kElemContTarget, kEncodeCopy, &where, 0x1451907,
                     kEncode32, 0x45080, 2u, 0x1451867, kEncodeCopy, &extent);
    EXPECT_EQ(SpThrownStatus([&] { EXPECT_EQ(sheet->Message(&resized), 0); }), 0);
    EXPECT_EQ(Cells(chain, 2).rowStart, 16);
}

} // namespace
