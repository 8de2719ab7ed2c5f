// Components placed in cells go with their cells: a pasted or copied cell holds a copy of its
// own of the component (within a sheet, into another sheet, through the clipboard's document),
// undo takes the copy away and brings back what the cell held, a whole sheet's copy takes its
// components along, and sorted lines take theirs.
#include "components/kernel/containers.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/services/service_registry.h"
#include "desktop/services/scrap_service.h"
#include "extensions/Spreadsheet/contents/sort_sp_undoer.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/clipboard_scope.h"
#include "extensions/tests/Spreadsheet/placed_tenant.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using placed_tenant::CPlacedTenant;
using tenant_host::TComponentStore;

const T3DCoords kB2(2, 2, 1);
const T3DCoords kD4(4, 4, 1);

T3DRange OneCell(const T3DCoords& c) {
    return T3DRange::Of(c.col, c.row, c.plane, static_cast<int16_t>(c.col + 1),
                        static_cast<int16_t>(c.row + 1), static_cast<int16_t>(c.plane + 1));
}

// The component the cell holds, or null.
CPlacedTenant* ComponentIn(CSpContents* sheet, const T3DCoords& cell) {
    TAddress slot;
    if (!sheet->GetTenantAddress(sheet->GetValueIndex(cell), &slot)) return nullptr;
    T3DCoords at;
    if (!sheet->TenantCellOfIndex(sheet->GetValueIndex(cell), &at) || !(at == cell)) return nullptr;
    CObject* object = TenantObjectOf(slot);
    CObject* head = object ? object->ClusterHead() : nullptr;
    return CObject::IsA(head, placed_tenant::kCPlacedTenantClassTag)
               ? static_cast<CPlacedTenant*>(head)
               : nullptr;
}

// The containers in which the component is shown.
int32_t ShownSlots(CMivoComponent* component) {
    CContainers* slots = component ? component->Containers() : nullptr;
    int32_t n = 0;
    for (int32_t i = 1; slots && i <= slots->Count(); ++i)
        if (slots->ElementValid(i) && !CContainers::ReadContFlag(slots, i, kContHidden)) ++n;
    return n;
}

class SpCellComponentsCopyTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        placed_tenant::gTestStores = {{document, store}};
        clipboard.emplace();
        other = NewSheetCluster(store, &otherCluster);
    }
    void TearDown() override {
        clipboard.reset();
        otherCluster.DisposeClusterObjects();
        otherCluster = RClusterItem();
        for (RClusterItem& c : clusters)
            c.DisposeClusterObjects();
        clusters.clear();
        placed_tenant::gTestStores.clear();
        SheetDispatchTest::TearDown();
    }
    // A new component of the document placed in the sheet's cell.
    CPlacedTenant* PlaceNew(CSpContents* into, const T3DCoords& cell, const char* name) {
        auto* made = TComponentStore::MakeIn<CPlacedTenant>(store, &clusters, name);
        TToken token(made, nullptr);
        EXPECT_EQ(into->InstallComponentInCell(cell, &token, false, false), kStatusSpRepaired);
        return made;
    }
    static int32_t Command(CSelection* s, uint32_t tag) {
        TMessage m(tag, nullptr);
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] { status = s->Message(&m); });
        return thrown ? thrown : status;
    }
    // The cell copied with Edit > Copy and pasted with Edit > Paste at the target.
    void CopyAndPaste(CSpContents* from, const T3DCoords& cell, CSpContents* into,
                      const T3DCoords& target, uint32_t command = kMsgSelCopy) {
        TempRef<CSpSelection> source(new CSpSelection(from, 0, nullptr, 0));
        source->AddRange(OneCell(cell));
        ASSERT_EQ(Command(source.Get(), command), 0);
        TempRef<CSpSelection> destination(new CSpSelection(into, 0, nullptr, 0));
        destination->AddRange(OneCell(target));
        ASSERT_EQ(Command(destination.Get(), kMsgSelPaste), 0);
    }
    // The clipboard sheet the clipboard holds, or null.
    CSpScrap* Held() {
        TValue data;
        if (clipboard->service->GetData(&data) != 0 || !TToken::IsToken(&data)) return nullptr;
        CObject* object = static_cast<TToken&>(data).Object();
        return CObject::IsA(object, kCSpScrapClassTag) ? static_cast<CSpScrap*>(object) : nullptr;
    }
    // The copy in the target cell is the component's own, shown there, and the original
    // stays in its cell.
    void ExpectOwnCopy(CSpContents* into, const T3DCoords& target, CPlacedTenant* original,
                       bool cut = false) {
        CPlacedTenant* copy = ComponentIn(into, target);
        ASSERT_NE(copy, nullptr) << "the cell holds a component";
        EXPECT_NE(copy, original) << "a copy of its own";
        EXPECT_EQ(copy->Document(), into->Document());
        EXPECT_EQ(ShownSlots(copy), 1);
        // A cut cell's component is only hidden, for undo.
        EXPECT_EQ(ComponentIn(sheet, kB2), cut ? nullptr : original);
        EXPECT_EQ(ShownSlots(original), cut ? 0 : 1);
    }

    std::optional<TClipboardScope> clipboard;
    RClusterItem otherCluster;
    CSpContents* other = nullptr; // its cluster holds it
    std::vector<RClusterItem> clusters;
};

TEST_F(SpCellComponentsCopyTest, ACopiedCellHoldsACopyOfItsOwnOfTheComponent) {
    struct TCase {
        const char* what;
        std::function<void()> copy;
        bool intoOther;
        bool cut = false;
    } cases[] = {
        {"pasted within the sheet",
         [this] {
             sheet->PasteCells(sheet, TRangeList(OneCell(kB2)), TRangeList(OneCell(kD4)),
                               kSpPasteAll, 0, true, nullptr, nullptr, false);
         },
         false},
        {"pasted into another sheet",
         [this] {
             other->PasteCells(sheet, TRangeList(OneCell(kB2)), TRangeList(OneCell(kD4)),
                               kSpPasteAll, 0, true, nullptr, nullptr, false);
         },
         true},
        {"copied and pasted within the sheet", [this] { CopyAndPaste(sheet, kB2, sheet, kD4); },
         false},
        {"copied and pasted into another sheet", [this] { CopyAndPaste(sheet, kB2, other, kD4); },
         true},
        {"cut and pasted within the sheet",
         [this] { CopyAndPaste(sheet, kB2, sheet, kD4, kMsgSelCut); }, false, true},
        {"cut and pasted into another sheet",
         [this] { CopyAndPaste(sheet, kB2, other, kD4, kMsgSelCut); }, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
        c.copy();
        ExpectOwnCopy(c.intoOther ? other : sheet, kD4, original, c.cut);
    }
}

// A component pasted into an empty cell is a change there: it counts, so that a close asks to
// save it, and it makes an undo step.
TEST_F(SpCellComponentsCopyTest, APastedComponentCountsAndMakesAnUndoStep) {
    PlaceNew(sheet, kB2, "picture");
    NextStep();
    document->DocuResetDirty();
    const int16_t step = undo->StepGroup();
    sheet->PasteCells(sheet, TRangeList(OneCell(kB2)), TRangeList(OneCell(kD4)), kSpPasteAll, 0,
                      true, nullptr, nullptr, false);
    ASSERT_NE(ComponentIn(sheet, kD4), nullptr);
    EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
    EXPECT_NE(undo->StepGroup(), step) << "an undo step";
}

// A component whose copy will not go into the pasted cell leaves that cell empty, and the
// refusal is counted for the note the operation collects.
TEST_F(SpCellComponentsCopyTest, AComponentThatCannotBePastedIsNoted) {
    CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
    original->refusal = kStatusMissing;
    TNoteCountRecord summary;
    TNoteAlert note(summary);
    TNoteAlert* previous = gLoom->SetCurrentNoteAlert(&note);
    other->PasteCells(sheet, TRangeList(OneCell(kB2)), TRangeList(OneCell(kD4)), kSpPasteAll, 0,
                      true, nullptr, nullptr, false);
    gLoom->SetCurrentNoteAlert(previous);
    EXPECT_EQ(ComponentIn(other, kD4), nullptr);
    EXPECT_EQ(note.CodeAt(0), kStatusMissing);
    EXPECT_EQ(note.CountAt(0), 1);
    EXPECT_EQ(ComponentIn(sheet, kB2), original) << "the original stays";
}

// The clipboard's sheet holds a copy in the clipboard's document, so that a paste after the
// original is gone still brings the component; each paste makes one more copy.
TEST_F(SpCellComponentsCopyTest, TheClipboardKeepsItsOwnCopyForEveryPaste) {
    CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
    CopyAndPaste(sheet, kB2, other, kD4);
    CSpScrap* clip = Held();
    ASSERT_NE(clip, nullptr);
    std::vector<T3DRange> ranges;
    ASSERT_TRUE(clip->Ranges(&ranges));
    ASSERT_EQ(ranges.size(), 1u);
    CPlacedTenant* kept =
        ComponentIn(clip, T3DCoords(ranges[0].colStart, ranges[0].rowStart, ranges[0].planeStart));
    ASSERT_NE(kept, nullptr) << "the clipboard sheet holds the component";
    EXPECT_NE(kept, original);
    EXPECT_EQ(kept->Document(), clip->Document());
    EXPECT_NE(kept->Document(), sheet->Document());
    // The original leaves its cell; the clipboard still pastes the component.
    TValue none(kTypeTag, kTypeNoComponent);
    const T3DRange b2 = OneCell(kB2);
    TValue target(kTypeT3DRange, &b2, static_cast<int16_t>(sizeof b2), false);
    EXPECT_GE(sheet->SetProperty(0x145181A, &none, &target), 0);
    EXPECT_EQ(ComponentIn(sheet, kB2), nullptr);
    TempRef<CSpSelection> destination(new CSpSelection(other, 0, nullptr, 0));
    destination->AddRange(OneCell(T3DCoords(6, 6, 1)));
    ASSERT_EQ(Command(destination.Get(), kMsgSelPaste), 0);
    CPlacedTenant* second = ComponentIn(other, T3DCoords(6, 6, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, ComponentIn(other, kD4));
    EXPECT_NE(second, kept);
    EXPECT_EQ(ShownSlots(kept), 1) << "the clipboard's copy stays in its cell";
}

// Undo takes the pasted copy away and gives the cell back the component it held; redo puts
// the copy back.
TEST_F(SpCellComponentsCopyTest, UndoOfAPasteBringsBackWhatTheCellHeld) {
    CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
    CPlacedTenant* before = PlaceNew(sheet, kD4, "chart");
    NextStep();
    CopyAndPaste(sheet, kB2, sheet, kD4);
    CPlacedTenant* copy = ComponentIn(sheet, kD4);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, before);
    EXPECT_EQ(ShownSlots(before), 0) << "the replaced component is hidden, not gone";
    undo->Undo();
    EXPECT_EQ(ComponentIn(sheet, kD4), before);
    EXPECT_EQ(ShownSlots(before), 1);
    EXPECT_EQ(ShownSlots(copy), 0);
    EXPECT_EQ(ComponentIn(sheet, kB2), original);
    undo->Redo();
    EXPECT_EQ(ComponentIn(sheet, kD4), copy);
    EXPECT_EQ(ShownSlots(copy), 1);
    EXPECT_EQ(ShownSlots(before), 0);
}

// A component pasted onto its own cell stays as it is.
TEST_F(SpCellComponentsCopyTest, ACellPastedOntoItselfKeepsItsComponent) {
    CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
    sheet->PasteCells(sheet, TRangeList(OneCell(kB2)), TRangeList(OneCell(kB2)), kSpPasteAll, 0,
                      true, nullptr, nullptr, false);
    EXPECT_EQ(ComponentIn(sheet, kB2), original);
    EXPECT_EQ(ShownSlots(original), 1);
}

// A copy of a whole sheet holds copies of the components of its cells.
TEST_F(SpCellComponentsCopyTest, AWholeSheetsCopyTakesItsComponentsAlong) {
    CPlacedTenant* original = PlaceNew(sheet, kB2, "picture");
    // The copy heads a cluster of the same store.
    CObject* placeholder = nullptr;
    RClusterItem copyCluster(store, &placeholder, kCSpContentsClassTag, 1);
    CSpContents* copy = sheet->CloneComplete(placeholder);
    copyCluster.SetClusterHead(copy, &placeholder);
    copy->Release();
    CPlacedTenant* inCopy = ComponentIn(copy, kB2);
    EXPECT_NE(inCopy, nullptr);
    EXPECT_NE(inCopy, original);
    EXPECT_EQ(ShownSlots(inCopy), 1);
    EXPECT_EQ(ComponentIn(sheet, kB2), original);
    copyCluster.DisposeClusterObjects();
}

// Sorted lines take the components of their cells along, and undo brings them back.
TEST_F(SpCellComponentsCopyTest, SortedRowsTakeTheirComponentsAlong) {
    // Column A is the key (3, 1, 2); column C holds a component in the first two rows.
    const double keys[] = {3, 1, 2};
    for (int16_t row = 1; row <= 3; ++row)
        Set(T3DCoords(1, row, 1), keys[row - 1]);
    CPlacedTenant* third = PlaceNew(sheet, T3DCoords(3, 1, 1), "third");
    CPlacedTenant* first = PlaceNew(sheet, T3DCoords(3, 2, 1), "first");
    NextStep();
    const T3DRange area = T3DRange::Of(1, 1, 1, 4, 4, 2);
    TValue target(kTypeT3DRange, &area, static_cast<int16_t>(sizeof area), false);
    ASSERT_EQ(sheet->SortArea(nullptr, &target, false, false, false, false, nullptr, kSortRows, 0,
                              1, nullptr),
              0);
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 1, 1)), first);
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 2, 1)), nullptr);
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 3, 1)), third);
    EXPECT_EQ(ShownSlots(first), 1);
    EXPECT_EQ(ShownSlots(third), 1);
    undo->Undo();
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 1, 1)), third);
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 2, 1)), first);
    EXPECT_EQ(ComponentIn(sheet, T3DCoords(3, 3, 1)), nullptr);
}

// A component dropped on a cell goes into it: one of the sheet's document itself, one of
// another document as a copy of its own in the sheet's; undo takes it out again.
TEST_F(SpCellComponentsCopyTest, ADroppedComponentGoesIntoTheCell) {
    for (const bool fromOther : {false, true}) {
        SCOPED_TRACE(fromOther ? "from another document" : "from the sheet's document");
        TearDown();
        SetUp();
        TComponentStore elsewhere;
        CPlacedTenant* dropped =
            fromOther ? elsewhere.Make<CPlacedTenant>("picture")
                      : TComponentStore::MakeIn<CPlacedTenant>(store, &clusters, "picture");
        NextStep();
        const T3DRange d4 = OneCell(kD4);
        TValue where(kTypeSpCellPart, &d4, static_cast<int16_t>(sizeof d4), false);
        TToken target(sheet, &where);
        TToken source(dropped, nullptr);
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] {
            status =
                sheet->SetDataFromToken(nullptr, &target, &source, kCMivoComponentClassTag, nullptr,
                                        false, nullptr, nullptr, kSpDirBottom, nullptr, false);
        });
        ASSERT_EQ(thrown, 0);
        EXPECT_GE(status, 0);
        CPlacedTenant* placed = ComponentIn(sheet, kD4);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed == dropped, !fromOther);
        EXPECT_EQ(placed->Document(), sheet->Document());
        EXPECT_EQ(ShownSlots(placed), 1);
        undo->Undo();
        EXPECT_EQ(ComponentIn(sheet, kD4), nullptr);
        EXPECT_EQ(ShownSlots(placed), 0);
        if (fromOther) {
            EXPECT_EQ(dropped->Document(), elsewhere.document);
        }
    }
}

// Each pasted component cell makes a copy: a paste that would make more than a bound is
// refused before anything is written.
TEST_F(SpCellComponentsCopyTest, APasteThatWouldCopyTooManyComponentsIsRefused) {
    PlaceNew(sheet, kB2, "picture");
    const double five = 5;
    TValue number(kTypeDouble, &five, 8, false);
    ASSERT_GT(other->SetCellValue(T3DCoords(1, 1, 1), &number), 0);
    // 300 by 300 cells: 90000 copies.
    const int32_t thrown = ErrorStatusOf([&] {
        other->PasteCells(sheet, TRangeList(OneCell(kB2)),
                          TRangeList(T3DRange::Of(1, 1, 1, 301, 301, 2)), kSpPasteAll, 0, true,
                          nullptr, nullptr, false);
    });
    EXPECT_EQ(thrown, kStatusSpBadRange);
    TValue got;
    other->GetCell(T3DCoords(1, 1, 1), &got);
    EXPECT_EQ(got.Type(), kTypeDouble) << "nothing was written";
    EXPECT_FALSE(other->ComponentsContained(T3DRange::Of(1, 1, 1, 301, 301, 2)));
    // Without the values the cells' formats are pasted all the same.
    EXPECT_EQ(ErrorStatusOf([&] {
                  other->PasteCells(sheet, TRangeList(OneCell(kB2)),
                                    TRangeList(T3DRange::Of(1, 1, 1, 301, 301, 2)),
                                    kSpPasteAll & ~kSpPasteValues, 0, true, nullptr, nullptr,
                                    false);
              }),
              0);
}

} // namespace
