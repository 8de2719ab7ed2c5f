// Components placed in cells of a sheet: the cell records its component, the component learns
// the cell's size, leaves the cell when the cell is emptied or takes another one, comes back
// after it was hidden, is hidden and shown again by undo, and sizes its cell; a component that
// holds the sheet is refused.
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/placed_tenant.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace sp_tenants_test {

using tenant_host::CTestTenant;
using tenant_host::TComponentStore;

// A sheet heading a cluster of the store's document.
class CTenantSheet final : public CSpContents {
public:
    CTenantSheet(const CObject* owner, const char*) : CSpContents(owner, 0) {}
};

const T3DCoords kB2(2, 2, 1);

using placed_tenant::CPlacedTenant;

class SpTenantsTest : public KernelTest {
public:
    void SetUp() override {
        KernelTest::SetUp();
        C3DimTree::InvalidateCache();
        tenant_host::gLog.clear();
        world.emplace();
        sheet = world->Make<CTenantSheet>("sheet");
    }
    void TearDown() override {
        world.reset();
        C3DimTree::InvalidateCache();
        tenant_host::gLog.clear();
        KernelTest::TearDown();
    }
    CPlacedTenant* NewTenant(const char* name = "picture") {
        return world->Make<CPlacedTenant>(name);
    }
    int32_t Place(CMivoComponent* component, const T3DCoords& cell = kB2) {
        TToken token(component, nullptr);
        return sheet->InstallComponentInCell(cell, &token, false, false);
    }
    // The cell's kind and the tenant entry it names.
    uint16_t KindOf(const T3DCoords& cell, int32_t* entry = nullptr) {
        const int32_t index = sheet->GetValueIndex(cell);
        if (!index || !sheet->Tree()->CellData()->InUse(index)) return kCellKindNone;
        TCellDataSp record;
        sheet->Tree()->CellData()->GetCellData(index, &record);
        if (entry) *entry = static_cast<int32_t>(record.value1);
        return record.flags & kCellKindMask;
    }
    // The visible container slots of the component.
    static int32_t ShownSlots(CMivoComponent* component) {
        CContainers* slots = component->Containers();
        int32_t n = 0;
        for (int32_t i = 1; slots && i <= slots->Count(); ++i)
            if (slots->ElementValid(i) && !CContainers::ReadContFlag(slots, i, kContHidden)) ++n;
        return n;
    }
    // The entries that hold a component (an entry emptied for undo holds none).
    int32_t Entries() {
        CTenants* list = sheet->Tenants(false);
        int32_t n = 0;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (list->ElementValid(i) && !list->AddressAt(i).IsEmpty()) ++n;
        return n;
    }
    // Places the component in B2 as one step of the undo record.
    void PlaceAsStep(CUndoSp* record, CMivoComponent* component) {
        TSafeSpUndoGroup edit(sheet, 0);
        edit.Begin(kSpActionDelete, record);
        ASSERT_EQ(Place(component), kStatusSpRepaired);
        edit.Detach();
    }
    // Makes the cell's record name another tenant entry, as a damaged file may.
    void NameEntry(const T3DCoords& cell, int32_t entry) {
        CCellDataList* cells = sheet->Tree()->CellData();
        const int32_t index = sheet->GetValueIndex(cell);
        TExtendedDataParams record;
        cells->GetExtendedCellData(index, &record);
        record.value1 = static_cast<uint32_t>(entry);
        cells->ReplaceCellData(index, &record);
        FreeExtendedData(&record);
    }
    void TypeNumber(const T3DCoords& cell) {
        const double five = 5;
        TValue number(kTypeDouble, &five, 8, false);
        EXPECT_GT(sheet->SetCellValue(cell, &number), 0);
    }
    // The extent the component's slot answers, as the component asks its host.
    TPoint SlotExtent(CMivoComponent* component) {
        TPoint size;
        bool flag = false;
        component->Containers()->GetContainerExtend(1, &size, &flag);
        return size;
    }
    TValue CellTarget(const T3DCoords& cell) {
        const T3DRange one =
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
        return TValue(kTypeSpCellPart, &one, static_cast<int16_t>(sizeof one), false);
    }

    std::optional<TComponentStore> world;
    CTenantSheet* sheet = nullptr;
};

TEST_F(SpTenantsTest, APlacedComponentIsTheCellsAndLearnsTheCellsSize) {
    CPlacedTenant* picture = NewTenant();
    EXPECT_EQ(Place(picture), kStatusSpRepaired);
    int32_t entry = 0;
    ASSERT_EQ(KindOf(kB2, &entry), kCellKindTenant);
    const int32_t index = sheet->GetValueIndex(kB2);
    T3DCoords at;
    ASSERT_TRUE(sheet->TenantCellOfIndex(index, &at));
    EXPECT_EQ(at, kB2);
    TAddress slot;
    EXPECT_EQ(sheet->GetTenantAddress(index, &slot), entry);
    EXPECT_EQ(slot, picture->Containers()->SlotAddress(1));
    EXPECT_EQ(ShownSlots(picture), 1);
    EXPECT_TRUE(sheet->ComponentsContained(T3DRange::Of(1, 1, 1, 3, 3, 2)));
    EXPECT_FALSE(sheet->ComponentsContained(T3DRange::Of(3, 3, 1, 5, 5, 2)));
    // The component asks its container's extent: the cell's.
    const TRect area = sheet->CellArea(kB2, nullptr);
    EXPECT_EQ(SlotExtent(picture), TPoint(area.right, area.bottom));
    // The same component placed again changes nothing.
    EXPECT_EQ(Place(picture), kStatusSpRepaired);
    EXPECT_EQ(Entries(), 1);
}

TEST_F(SpTenantsTest, AnEmptiedCellOrAnotherComponentTakesTheComponentOut) {
    struct TCase {
        const char* what;
        std::function<void(SpTenantsTest*)> change;
        bool cellHoldsOther;
    } cases[] = {
        {"another component placed",
         [](SpTenantsTest* t) { EXPECT_EQ(t->Place(t->NewTenant("chart")), kStatusSpRepaired); },
         true},
        {"the cell's contents emptied",
         [](SpTenantsTest* t) {
             TValue empty;
             TValue target = t->CellTarget(kB2);
             EXPECT_GE(t->sheet->SetProperty(0x7D0CA, &empty, &target), 0);
         },
         false},
        {"a number typed over it",
         [](SpTenantsTest* t) {
             const double five = 5;
             TValue number(kTypeDouble, &five, 8, false);
             EXPECT_GT(t->sheet->SetCellValue(kB2, &number), 0);
         },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        CPlacedTenant* picture = NewTenant();
        ASSERT_EQ(Place(picture), kStatusSpRepaired);
        c.change(this);
        EXPECT_EQ(ShownSlots(picture), 0) << "the first component left its cell";
        EXPECT_EQ(Entries(), c.cellHoldsOther ? 1 : 0);
        EXPECT_EQ(KindOf(kB2) == kCellKindTenant, c.cellHoldsOther);
    }
}

TEST_F(SpTenantsTest, TheCellPropertiesPlaceAComponentAndTakeItOutAgain) {
    CPlacedTenant* picture = NewTenant();
    TToken token(picture, nullptr);
    TValue target = CellTarget(kB2);
    EXPECT_GE(sheet->SetProperty(0x7D0CA, &token, &target), 0);
    EXPECT_EQ(KindOf(kB2), kCellKindTenant);
    EXPECT_EQ(ShownSlots(picture), 1);
    // A value that is no component of the document is refused and changes nothing.
    TValue number(kTypeInt32, 7u);
    EXPECT_LT(sheet->SetProperty(0x7D0CA, &number, &target), 0);
    EXPECT_EQ(KindOf(kB2), kCellKindTenant);
    // The component type "none" empties the cell.
    TValue none(kTypeTag, kTypeNoComponent);
    EXPECT_GE(sheet->SetProperty(0x145181A, &none, &target), 0);
    EXPECT_EQ(KindOf(kB2), kCellKindNone);
    EXPECT_EQ(ShownSlots(picture), 0);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(SpTenantsTest, AComponentLeavingByItselfEmptiesItsCell) {
    CPlacedTenant* picture = NewTenant();
    ASSERT_EQ(Place(picture), kStatusSpRepaired);
    picture->Containers()->DeInstallAll(false);
    EXPECT_EQ(KindOf(kB2), kCellKindNone);
    EXPECT_EQ(Entries(), 0);
    EXPECT_FALSE(sheet->ComponentsContained(T3DRange::Of(1, 1, 1, 3, 3, 2)));
}

TEST_F(SpTenantsTest, AHiddenComponentComesBackIntoItsCell) {
    CPlacedTenant* picture = NewTenant();
    ASSERT_EQ(Place(picture), kStatusSpRepaired);
    const TAddress slot = picture->Containers()->SlotAddress(1);
    picture->Containers()->ShowHide(&slot, kContHideDeInstall);
    EXPECT_EQ(KindOf(kB2), kCellKindNone);
    EXPECT_EQ(Entries(), 0);
    // The slot keeps the cell's address, by which it is installed again.
    TAddress kept;
    picture->Containers()->GetAt(1, &kept, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(kept.Object(), sheet);
    // The emptied cell's record goes, as one that nothing keeps, and the cells written
    // meanwhile may be given its number: they keep their numbers all the same.
    const int32_t index = sheet->GetValueIndex(kB2);
    if (index > 0) {
        sheet->Tree()->UnlinkCell(kB2, index);
        sheet->Tree()->CellData()->DeleteAt(index);
    }
    const T3DCoords c3(3, 3, 1), d4(4, 4, 1);
    TypeNumber(c3);
    TypeNumber(d4);
    const uint16_t number = KindOf(c3);
    ASSERT_NE(number, kCellKindTenant);
    picture->Containers()->ShowHide(&slot, kContShow);
    EXPECT_EQ(KindOf(kB2), kCellKindTenant);
    EXPECT_EQ(KindOf(c3), number) << "C3 keeps its number";
    EXPECT_EQ(KindOf(d4), number) << "D4 keeps its number";
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(ShownSlots(picture), 1);
    T3DCoords at;
    EXPECT_TRUE(sheet->TenantCellOfIndex(sheet->GetValueIndex(kB2), &at));
    EXPECT_EQ(at, kB2);
}

TEST_F(SpTenantsTest, UndoHidesThePlacedComponentAndRedoShowsItAgain) {
    CPlacedTenant* before = NewTenant("before");
    ASSERT_EQ(Place(before), kStatusSpRepaired);
    CPlacedTenant* after = NewTenant("after");
    CUndoSp* record = new CUndoSp(sheet);
    PlaceAsStep(record, after);
    // Replaced under undo, the first component is only hidden.
    EXPECT_EQ(ShownSlots(before), 0);
    EXPECT_EQ(ShownSlots(after), 1);
    EXPECT_EQ(Entries(), 2);
    record->UndoRedo();
    int32_t entry = 0;
    ASSERT_EQ(KindOf(kB2, &entry), kCellKindTenant);
    EXPECT_EQ(ShownSlots(before), 1);
    EXPECT_EQ(ShownSlots(after), 0);
    EXPECT_EQ(sheet->Tenants(false)->AddressAt(entry), before->Containers()->SlotAddress(1));
    record->UndoRedo();
    ASSERT_EQ(KindOf(kB2, &entry), kCellKindTenant);
    EXPECT_EQ(ShownSlots(before), 0);
    EXPECT_EQ(ShownSlots(after), 1);
    EXPECT_EQ(sheet->Tenants(false)->AddressAt(entry), after->Containers()->SlotAddress(1));
    // The record given up lets the hidden component go for good.
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    EXPECT_EQ(Entries(), 1);
    EXPECT_TRUE(!before->Containers() || before->Containers()->Count() == 0 ||
                !before->Containers()->ElementValid(1));
}

TEST_F(SpTenantsTest, AComponentThatHoldsTheSheetIsRefused) {
    CTenantSheet* other = world->Make<CTenantSheet>("other");
    // The sheet in a cell of its own, and a sheet that holds it placed in a cell of it.
    EXPECT_ERROR_STATUS(Place(sheet), kStatusSpCircularTenant);
    TToken inner(sheet, nullptr);
    ASSERT_EQ(other->InstallComponentInCell(kB2, &inner, false, false), kStatusSpRepaired);
    EXPECT_ERROR_STATUS(Place(other, T3DCoords(3, 3, 1)), kStatusSpCircularTenant);
    EXPECT_EQ(KindOf(T3DCoords(3, 3, 1)), kCellKindNone);
    EXPECT_EQ(Entries(), 0);
}

TEST_F(SpTenantsTest, TheComponentsSizeRequestSizesItsCell) {
    CPlacedTenant* picture = NewTenant();
    ASSERT_EQ(Place(picture), kStatusSpRepaired);
    int32_t entry = 0;
    KindOf(kB2, &entry);
    const TAddress container = sheet->Tenants(false)->TenantAddress(entry);
    TPoint wanted(150 << 16, 90 << 16);
    TValue extent(kTypeContPoint, reinterpret_cast<uintptr_t>(&wanted));
    EXPECT_EQ(sheet->ChangeContainerExtend(&container, &extent), 0x01451828);
    EXPECT_EQ(sheet->GetWidth(2, false), wanted.x);
    EXPECT_EQ(sheet->GetWidth(2, true), wanted.y);
    EXPECT_EQ(SlotExtent(picture), wanted);
    // A request without a size, or for no cell, changes nothing.
    TPoint none(0, 0);
    TValue nothing(kTypeContPoint, reinterpret_cast<uintptr_t>(&none));
    EXPECT_LT(sheet->ChangeContainerExtend(&container, &nothing), 0);
    // Nor does a rectangle wider than the coordinate range, which would wrap to a small width.
    const TRect pastRange(-0x7FFFFFFF, 0, 0x7FFFFFFF, 90 << 16);
    TValue wide(kTypeContRect, reinterpret_cast<uintptr_t>(&pastRange));
    EXPECT_LT(sheet->ChangeContainerExtend(&container, &wide), 0);
    EXPECT_EQ(sheet->GetWidth(2, false), wanted.x);
    const TAddress elsewhere = sheet->Tenants(false)->TenantAddress(entry + 1);
    TPoint other(40 << 16, 30 << 16);
    TValue otherExtent(kTypeContPoint, reinterpret_cast<uintptr_t>(&other));
    EXPECT_EQ(sheet->ChangeContainerExtend(&elsewhere, &otherExtent), 0x01451828);
    EXPECT_EQ(sheet->GetWidth(2, false), wanted.x);
    EXPECT_EQ(sheet->GetWidth(2, true), wanted.y);
}

TEST_F(SpTenantsTest, ATypeForMoreCellsThanABoundIsRefusedBeforeAnythingChanges) {
    CPlacedTenant* picture = NewTenant();
    ASSERT_EQ(Place(picture), kStatusSpRepaired);
    // One component for each cell: 300 by 300 cells would be 90000 of them.
    const T3DRange many = T3DRange::Of(1, 1, 1, 301, 301, 2);
    TValue target(kTypeT3DRange, &many, static_cast<int16_t>(sizeof many), false);
    TValue none(kTypeTag, kTypeNoComponent);
    EXPECT_EQ(sheet->SetProperty(0x145181A, &none, &target), kStatusSpBadRange);
    EXPECT_EQ(KindOf(kB2), kCellKindTenant);
    EXPECT_EQ(ShownSlots(picture), 1);
}

// An entry whose cell names another entry (a damaged file) stands in no cell.
TEST_F(SpTenantsTest, AnEntryAndACellThatDoNotNameEachOtherGiveNoCell) {
    CPlacedTenant* first = NewTenant("first");
    CPlacedTenant* second = NewTenant("second");
    ASSERT_EQ(Place(first), kStatusSpRepaired);
    ASSERT_EQ(Place(second, T3DCoords(4, 4, 1)), kStatusSpRepaired);
    int32_t firstEntry = 0;
    KindOf(kB2, &firstEntry);
    CTenants* list = sheet->Tenants(false);
    // The second entry now says it stands in the first one's cell.
    const auto b2 = static_cast<uint32_t>(sheet->GetValueIndex(kB2));
    const int32_t secondEntry = firstEntry == 1 ? 2 : 1;
    list->ReplaceAt(secondEntry, nullptr, &b2);
    T3DCoords cell;
    EXPECT_TRUE(sheet->TenantEntryCell(firstEntry, &cell));
    EXPECT_FALSE(sheet->TenantEntryCell(secondEntry, &cell));
    EXPECT_EQ(SlotExtent(second), TPoint(0, 0));
}

// A cell whose record names another cell's entry (a damaged file) neither shows that
// component nor removes or hides it when a number is typed over the cell.
TEST_F(SpTenantsTest, ACellNamingAnotherCellsEntryLeavesThatComponentAlone) {
    const T3DCoords d4(4, 4, 1);
    for (const bool underUndo : {false, true}) {
        SCOPED_TRACE(underUndo ? "typed under undo" : "typed");
        TearDown();
        SetUp();
        CPlacedTenant* first = NewTenant("first");
        ASSERT_EQ(Place(first), kStatusSpRepaired);
        ASSERT_EQ(Place(NewTenant("second"), d4), kStatusSpRepaired);
        int32_t firstEntry = 0;
        KindOf(kB2, &firstEntry);
        NameEntry(d4, firstEntry);
        const int32_t index = sheet->GetValueIndex(d4);
        EXPECT_FALSE(sheet->TenantCellOfIndex(index, nullptr));
        EXPECT_EQ(sheet->GetTenantAddress(index, nullptr), 0);
        CUndoSp* record = underUndo ? new CUndoSp(sheet) : nullptr;
        {
            TSafeSpUndoGroup edit(sheet, 0);
            if (record) edit.Begin(kSpActionDelete, record);
            TypeNumber(d4);
            edit.Detach();
        }
        EXPECT_EQ(ShownSlots(first), 1);
        if (record) {
            record->UndoRedo();
            EXPECT_EQ(ShownSlots(first), 1) << "undone";
            record->UndoRedo();
            record->FlattenExtra(kFlattenTakenOut, nullptr);
            record->Release();
        }
        EXPECT_EQ(ShownSlots(first), 1);
        ASSERT_EQ(KindOf(kB2), kCellKindTenant);
        EXPECT_TRUE(sheet->TenantCellOfIndex(sheet->GetValueIndex(kB2), nullptr));
    }
}

// A component that left its cell by itself keeps its entry from the next component while the
// step that placed it can still be undone and redone; the cell given back by redo holds
// nothing, and a number typed over it removes no other cell's component.
TEST_F(SpTenantsTest, AnEntryThatUndoCanNameIsNotGivenToANewComponent) {
    CPlacedTenant* first = NewTenant("first");
    CUndoSp* record = new CUndoSp(sheet);
    PlaceAsStep(record, first);
    int32_t firstEntry = 0;
    KindOf(kB2, &firstEntry);
    first->Containers()->DeInstallAll(false);
    EXPECT_EQ(KindOf(kB2), kCellKindNone);
    const T3DCoords d4(4, 4, 1);
    CPlacedTenant* second = NewTenant("second");
    ASSERT_EQ(Place(second, d4), kStatusSpRepaired);
    int32_t secondEntry = 0;
    KindOf(d4, &secondEntry);
    EXPECT_NE(secondEntry, firstEntry);
    record->UndoRedo();
    record->UndoRedo();
    EXPECT_FALSE(sheet->TenantCellOfIndex(sheet->GetValueIndex(kB2), nullptr));
    TypeNumber(kB2);
    EXPECT_EQ(ShownSlots(second), 1);
    record->FlattenExtra(kFlattenTakenOut, nullptr);
    record->Release();
    EXPECT_EQ(ShownSlots(second), 1);
    EXPECT_EQ(KindOf(d4), kCellKindTenant);
    EXPECT_EQ(Entries(), 1);
}

// A component that fails to go into its cell has its failure answered, not "not mine".
TEST_F(SpTenantsTest, AFailureToPlaceAComponentIsAnsweredAsItIs) {
    CPlacedTenant* picture = NewTenant();
    picture->refusal = kStatusMissing;
    TToken token(picture, nullptr);
    TValue target = CellTarget(kB2);
    EXPECT_EQ(sheet->SetProperty(0x7D0CA, &token, &target), kStatusMissing);
    EXPECT_EQ(KindOf(kB2), kCellKindNone);
}

// The corner of the cell a component in a turned cell starts from, and its turn.
TEST(SpTenantMapping, ARotatedCellTurnsItsComponentAboutTheRightCorner) {
    const TRect cell(10, 20, 110, 70);
    struct TCase {
        uint32_t rotation;
        int32_t angle;
        TPoint origin;
    } cases[] = {
        {0, 0, TPoint(10, 20)},
        {1, 0xC000, TPoint(10, 70)},
        {2, 0x8000, TPoint(110, 70)},
        {3, 0x4000, TPoint(110, 20)},
    };
    for (const TCase& c : cases) {
        TCellStyle style;
        style.flags = c.rotation << kStyleRotationShift;
        int32_t angle = -1;
        TPoint origin;
        CSpContents::GetMappingForTenant(style, cell, &angle, &origin);
        EXPECT_EQ(angle, c.angle) << c.rotation;
        EXPECT_EQ(origin, c.origin) << c.rotation;
    }
}

} // namespace sp_tenants_test
