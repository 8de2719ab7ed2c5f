// Components placed in cells: the sheet's tenant list, a cell as a component's container (the
// component installed, taken out, shown by a view of its own inside the cell's rectangle, and
// sizing its cell), placing a component in a cell and changing the component type of cells.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/component_list/component_list.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory_manager.h"
#include "core/kernel/message.h"
#include "core/kernel/value_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kSpTenantDataBytes = 4;
// A component asked to take another type or other contents in place.
constexpr uint32_t kPropTenantChangesType = 0x0145181A;
constexpr uint32_t kPropTenantTakesContents = 0x0007D0CA;
// Edit rights of a type change: with and without the style's protection relief.
constexpr uint32_t kSpRightTenantRelieved = 0x280;
constexpr uint32_t kSpRightTenant = 0x380;
// More cells than this changing their component type are cautioned first.
constexpr int64_t kTenantTypeCautionCells = 250;
// More cells than this are refused a component type at once.
constexpr int64_t kMostCellsOfOneType = int64_t{1} << 16;
// A size request of a component that the sheet took (or that names no cell of it).
constexpr int32_t kStatusExtentTaken = 0x01451828;
// The size a pasted component is offered for its cell, and the bounds its answer is kept in.
constexpr Fixed kOfferedTenantSide = 100 << 16;
constexpr Fixed kSmallestTenantSide = 10 << 16;
constexpr Fixed kLargestTenantSide = 2000 << 16;

uint32_t KindOfRecord(const TCellDataSp& record) {
    return record.flags & kCellKindMask;
}

// The component a container slot belongs to (the head of the slot list's cluster), or null.
CMivoComponent* ComponentOfSlot(const TAddress& slot) {
    CObject* object = TenantObjectOf(slot);
    CObject* head = object ? object->ClusterHead() : nullptr;
    if (!head) head = object;
    return CObject::IsA(head, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(head)
                                                       : nullptr;
}

// The component a value names as a whole: a token of a component without part.
CMivoComponent* ComponentOfToken(const TValue* value) {
    if (!value || !TToken::IsToken(value)) return nullptr;
    const auto* token = static_cast<const TToken*>(value);
    if (token->PartCode()) return nullptr;
    CObject* object = token->Object();
    return CObject::IsA(object, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(object)
                                                         : nullptr;
}

// The cells of a proper range, counted; an improper one counts none.
int64_t CellsOf(const T3DRange& given) {
    T3DRange r = given;
    if (!r.MakeProperRange()) return 0;
    return static_cast<int64_t>(r.Width(kSpColumns)) * r.Width(kSpRows) * r.Width(kSpPlanes);
}

// The first failure wins: a later status replaces the result only while that is no failure.
int32_t Combined(int32_t result, int32_t status) {
    return result < 0 ? result : status;
}

} // namespace

CTenants* CSpContents::Tenants(bool create) {
    if (!tenants && create) {
        tenants = new CTenants(this, kSpTenantDataBytes, kTypeSpTenantEntry, 0);
        SetClusterDirty();
    }
    return CObject::IsA(tenants, kCTenantsClassTag) ? static_cast<CTenants*>(tenants) : nullptr;
}

bool CSpContents::TenantEntryNames(int32_t entry, int32_t valueIndex) {
    CTenants* list = Tenants(false);
    if (!list || valueIndex <= 0 || entry < 1 || entry > list->Count() ||
        !list->ElementValid(entry) || !AlienListIndexValid(kCellKindTenant, entry))
        return false;
    uint32_t named = 0;
    list->GetAt(entry, &named);
    return named == static_cast<uint32_t>(valueIndex);
}

int32_t CSpContents::TenantEntryOf(int32_t valueIndex, const TCellDataSp& record) {
    if (KindOfRecord(record) != kCellKindTenant) return 0;
    const auto entry = static_cast<int32_t>(record.value1);
    return TenantEntryNames(entry, valueIndex) ? entry : 0;
}

// The entry of the tenant list that the cell of the value index holds (0 for none) and the
// cell's record.
static int32_t TenantEntryOfIndex(CSpContents* sheet, int32_t valueIndex, TCellDataSp* out) {
    CSpValueTree* tree = sheet->Tree();
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!sheet->Tenants(false) || !cells || valueIndex <= 0 || !cells->InUse(valueIndex)) return 0;
    TCellDataSp record;
    cells->GetCellData(valueIndex, &record);
    if (out) *out = record;
    return sheet->TenantEntryOf(valueIndex, record);
}

bool CSpContents::TenantEntryCell(int32_t entry, T3DCoords* cell, int32_t* valueIndex) {
    CSpContents* sheet = this;
    CTenants* list = Tenants(false);
    if (!list || entry < 1 || entry > list->Count() || !list->ElementValid(entry)) return false;
    uint32_t index = 0;
    list->GetAt(entry, &index);
    const auto at = static_cast<int32_t>(index);
    if (TenantEntryOfIndex(sheet, at, nullptr) != entry || !sheet->TenantCellOfIndex(at, cell))
        return false;
    if (valueIndex) *valueIndex = at;
    return true;
}

bool CSpContents::TenantCellOfIndex(int32_t valueIndex, T3DCoords* cell) {
    TCellDataSp record;
    if (!TenantEntryOfIndex(this, valueIndex, &record)) return false;
    // A record kept only for undo stands in no cell.
    if (record.flags & kCellTransient) return false;
    T3DCoords at;
    if (ResolveIndex(valueIndex, &at) != kRefKindCell) return false;
    if (cell) *cell = at;
    return true;
}

int32_t CSpContents::GetTenantAddress(int32_t valueIndex, TAddress* out) {
    const int32_t entry = TenantEntryOfIndex(this, valueIndex, nullptr);
    if (entry && out) *out = Tenants(false)->AddressAt(entry);
    return entry;
}

CMivoComponent* CSpContents::CellComponent(int32_t valueIndex) {
    TAddress slot;
    if (!GetTenantAddress(valueIndex, &slot) || !TenantCellOfIndex(valueIndex, nullptr))
        return nullptr;
    return ComponentOfSlot(slot);
}

// ---- installing and removing ----

int32_t CSpContents::InstallTenant(const TValue* cellToken, const TAddress* slot,
                                   TAddress* tenantAddress) {
    if (!slot || !tenantAddress) return kStatusBadParameter;
    CMivoComponent* component = ComponentOfSlot(*slot);
    if (component && component->SearchInTenantTree(this)) return kStatusSpCircularTenant;
    // The cell: stored address data of a cell, or a one-cell reference.
    const TValue* part =
        TToken::IsToken(cellToken) ? static_cast<const TToken*>(cellToken)->PartCode() : nullptr;
    T3DCoords cell;
    if (part && part->Type() == kTypeAddressPart &&
        (static_cast<uint32_t>(part->payload) & kAddrAsIs)) {
        TRefRange ref;
        const int32_t kind = ResolveAddressData(static_cast<uint32_t>(part->payload), &ref);
        // A hidden component's reference to its cell is a range of that one cell.
        const bool oneCell =
            kind == kRefKindCell || (kind == kRefKindRange && CellsOf(ref.range) == 1);
        if (!oneCell) return kStatusSpNotMine;
        cell = T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart);
    } else if (part && part->Type() == kTypeSpCellPart && part->payload &&
               part->size >= static_cast<int16_t>(sizeof(T3DRange))) {
        T3DRange r;
        std::memcpy(static_cast<void*>(&r), reinterpret_cast<const void*>(part->payload), sizeof r);
        cell = T3DCoords(r.colStart, r.rowStart, r.planeStart);
    } else {
        return kStatusSpNotMine;
    }
    if (cell.col < kSpFirstLine || cell.col >= kSpEndLine || cell.row < kSpFirstLine ||
        cell.row >= kSpEndLine || cell.plane < kSpFirstLine || cell.plane >= kSpEndLine)
        return kStatusSpNotMine;

    const int32_t index = CreateIndex(cell);
    if (index <= 0 || static_cast<uint32_t>(index) > kAddrIndexMask - 1)
        ThrowError(kStatusSpTooManyIndexes);
    const uint16_t options = 0;
    // A component the cell held before leaves it first.
    TCellDataSp before;
    tree->CellData()->GetCellData(index, &before);
    if (KindOfRecord(before) == kCellKindTenant) {
        TExtendedDataParams empty;
        TUpdACellUpdParams params;
        params.record = &empty;
        SetSpCell(index, &cell, &params, 0, 0, options, nullptr);
    }
    CTenants* list = Tenants(true);
    const auto data = static_cast<uint32_t>(index);
    const int32_t entry = list->NewTenant(slot, &data, tenantAddress);
    try {
        TExtendedDataParams record;
        record.flags = kCellKindTenant;
        record.value1 = static_cast<uint32_t>(entry);
        TUpdACellUpdParams params;
        params.record = &record;
        SetSpCell(index, &cell, &params, 0, 0, options, nullptr);
    } catch (...) {
        if (list->ElementValid(entry)) list->DeleteAt(entry);
        *tenantAddress = TAddress();
        throw;
    }
    RemoveInvalidAlienListIndex(tenants, entry);
    // The reference by which a hidden component came back is no longer needed.
    if (part && part->Type() == kTypeAddressPart && cellToken &&
        static_cast<const TToken*>(cellToken)->Object() == this)
        UseFreeAddressData(static_cast<uint32_t>(part->payload), false);
    SetClusterDirty();
    return 0;
}

int32_t CSpContents::DeInstallTenant(const TAddress* address, TAddress* hidden) {
    if (!address || address->IsEmpty()) return 0;
    const uint32_t part = address->Part();
    CTenants* list = Tenants(false);
    if ((part & kTenantPartKindMask) != kTenantPart) {
        // A cell's address that a hidden component kept: its use goes back.
        if (address->Object() == this) UseFreeAddressData(part, false);
        return 0;
    }
    const int32_t entry = CTenants::ResolveAddr(list, address);
    if (entry <= 0 || !tree) return 0;
    uint32_t valueIndex = 0;
    list->GetAt(entry, &valueIndex);
    const auto index = static_cast<int32_t>(valueIndex);
    TCellDataSp record;
    const bool holds =
        TenantEntryOfIndex(this, index, &record) == entry && !(record.flags & kCellTransient);
    // A hidden component comes back into its cell by a reference to the cell, which follows
    // the cell when lines move and keeps it from being given to another cell meanwhile.
    if (hidden) {
        *hidden = TAddress();
        T3DCoords cell;
        if (holds && ResolveIndex(index, &cell) == kRefKindCell) {
            TRefRange ref;
            ref.InitFrom(T3DRange::Of(
                cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1)));
            const int32_t number = CreateReferenceList()->AddReference(ref);
            if (number >= 1 && static_cast<uint32_t>(number) <= kAddrIndexMask)
                *hidden =
                    TAddress(this, static_cast<uint32_t>(number) | kAddrReference | kAddrAsIs);
            else if (number >= 1)
                CreateReferenceList()->UseFreeReference(number, false);
        }
    }
    RemoveAllViewsOfTenant(index, true);
    // The entry stays, emptied, while undo records may still name it, so that no other
    // component is given its number; it goes when the sheet is next read.
    list->ClearAt(entry);
    if (holds) {
        TExtendedDataParams empty;
        TUpdACellUpdParams params;
        params.record = &empty;
        SetSpCell(index, nullptr, &params, 0, 0, 0, nullptr);
    }
    SetClusterDirty();
    return 0;
}

int32_t CSpContents::GetTenant(const TAddress* address, TAddress* slot) {
    const int32_t entry = CTenants::ResolveAddr(Tenants(false), address);
    if (entry > 0 && slot) *slot = Tenants(false)->AddressAt(entry);
    return 0;
}

void CSpContents::CheckTenantsBeforeDeinstall(const TRangeList& ranges) {
    CTenants* list = Tenants(false);
    if (!list || !tree) return;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        if (!r.MakeProperRange()) continue;
        TSPVRIterator walk(tree, &r);
        int32_t index = 0;
        TCellDataSp record;
        while (walk.PlusPlus(index, &record)) {
            const int32_t entry = TenantEntryOfIndex(this, index, nullptr);
            if (entry) list->DeInstallCaution(entry, nullptr);
        }
    }
}

bool CSpContents::SearchInTenantTree(CMivoComponent* other) {
    if (CMivoComponent::SearchInTenantTree(other)) return true;
    CTenants* list = Tenants(false);
    if (!list) return false;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (!list->ElementValid(i)) continue;
        CMivoComponent* placed = ComponentOfSlot(list->AddressAt(i));
        if (placed && placed != this && placed->SearchInTenantTree(other)) return true;
    }
    return false;
}

int32_t CSpContents::CountComponentCells(const T3DRange& given, int32_t most) {
    if (!tree || !Tenants(false) || most < 1) return 0;
    T3DRange r = given;
    const T3DCoords used = MaxUsedSpreadsheet(kMaxUseContentArea, false);
    const int16_t ends[] = {used.col, used.row, used.plane};
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        if (r.Start(d) < 1) r.SetLeft(1, d);
        if (r.End(d) < 1) r.SetRight(static_cast<int16_t>(ends[d - kSpColumns] + 1), d);
    }
    if (!r.MakeProperRange()) return 0;
    TSPVRIterator walk(tree, &r);
    int32_t index = 0;
    TCellDataSp record;
    int32_t found = 0;
    while (found < most && walk.PlusPlus(index, &record))
        if (KindOfRecord(record) == kCellKindTenant) ++found;
    return found;
}

bool CSpContents::ComponentsContained(const T3DRange& given) {
    return CountComponentCells(given, 1) > 0;
}

// ---- placing components and changing the type of cells ----

int32_t CSpContents::InstallComponentInCell(const T3DCoords& cell, const TValue* component,
                                            bool replaceInPlace, bool skipProtection) {
    CMivoComponent* given = ComponentOfToken(component);
    if (!given) return kStatusSpBadAddress;
    if (!skipProtection) {
        const bool relieved = CellStyleOf(cell).flags & kStyleKeepFormula;
        CellChangeAllowed(cell, relieved ? kSpRightTenantRelieved : kSpRightTenant);
    }
    const int32_t index = GetValueIndex(cell);
    if (const int32_t entry = TenantEntryOfIndex(this, index, nullptr)) {
        const TAddress slot = Tenants(false)->AddressAt(entry);
        CMivoComponent* tenant = ComponentOfSlot(slot);
        if (tenant == given) return kStatusSpRepaired;
        if (replaceInPlace && tenant) {
            TValue own(kTypeAddressPart, static_cast<uintptr_t>(slot.Part()));
            if (tenant->SetProperty(kPropTenantTakesContents, component, &own) >= 0)
                return kStatusSpRepaired;
        }
    }
    {
        TSpReflowLock lock(this);
        TToken tenant(given, nullptr);
        const T3DRange one =
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
        // Copies of the token share its part code, and the component's notices of its new
        // container outlive this call: the part is a counted value of its own.
        TempRef<TValue> where(
            new TValue(kTypeSpCellPart, &one, static_cast<int16_t>(sizeof one), false));
        TToken container(this, where.Get());
        TMessage install(kMsgSpInstallInContainer, nullptr);
        install.SetElement(kElemContTarget, &tenant, true);
        install.SetElement(kElemSpInstallContainer, &container, true);
        const int32_t status = given->Message(&install);
        if (status < 0) ThrowError(status);
        const T3DRange changed = one;
        RangeChanged(&changed, 0);
    }
    return kStatusSpRepaired;
}

int32_t CSpContents::PlaceCopyOfComponent(CMivoComponent* original, const TValue* part,
                                          const T3DCoords& cell) {
    CMivoDocument* into = MivoDocument();
    if (!original || !into) return kStatusSpNotHandled;
    // The original is held while it is copied: the cell it stands in may be written meanwhile.
    original->AddRef();
    TempRef<CMivoComponent> held(original);
    // The copy goes again unless a cell shows it, also when the placing fails after showing it.
    TPastedCopy copy(into, kCloneKindPieceCopy, original);
    TToken token(copy.Get(), nullptr);
    const int32_t status = part ? SetProperty(kPropSpPlaceComponent, &token, part)
                                : InstallComponentInCell(cell, &token, false, true);
    if (copy.Placed()) copy.Keep();
    return status;
}

bool CSpContents::PlaceCopyOfTenant(CSpContents* source, int32_t sourceIndex,
                                    const T3DCoords& cell) {
    CMivoComponent* original = source ? source->TenantOfIndex(sourceIndex) : nullptr;
    if (!original) return false;
    int32_t status = kStatusSpNotHandled;
    try {
        status = PlaceCopyOfComponent(original, nullptr, cell);
        if (status >= 0 && TenantOfIndex(GetValueIndex(cell))) return true;
        if (status >= 0) status = kStatusSpNotHandled;
    } catch (CException* e) {
        if (dynamic_cast<CCancelException*>(e)) throw;
        status = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                  : kStatusSpNotHandled;
        if (status >= 0) status = kStatusSpNotHandled;
        e->Release();
    }
    // A component that cannot be copied leaves its copied cell empty; the rest of the cells
    // still arrive, and the operation collecting notes counts the refusal.
    if (TNoteAlert* note = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr)
        note->CountNote(status, 1);
    return false;
}

int32_t CSpContents::SetTenantType(TRangeList* ranges, const TValue* type) {
    if (!ranges || !type) return kStatusSpBadRange;
    // Merged cells change whole.
    if (unions) {
        for (int32_t u = 1; u <= unions->Count(); ++u) {
            TRefRange merged;
            if (unions->GetRefAt(u, &merged)) ranges->AddWithMode(merged.range, 2);
        }
        ranges->Normalize();
    }
    int64_t count = 0;
    for (int32_t i = 0; i < ranges->Count(); ++i)
        count += CellsOf(ranges->At(i));
    // Each cell gets a component of its own: a request beyond a bounded count is refused
    // rather than filling memory.
    if (count > kMostCellsOfOneType) return kStatusSpBadRange;
    if (count > kTenantTypeCautionCells && gApplication) {
        TRecord record;
        TValue number(kTypeInt32, static_cast<uintptr_t>(
                                      static_cast<uint32_t>(std::min<int64_t>(count, INT32_MAX))));
        record.SetElement(kElemDirectObject, &number, true);
        gApplication->CautionUser(kSpCautionList, kSpCautionTypeCells, SpModuleDomain(), &record,
                                  this, nullptr);
    }
    CheckTenantsBeforeDeinstall(*ranges);
    TNoteAlert* note = gLoom ? gLoom->AcquireCurrentNoteAlert() : nullptr;

    // The type wanted: a component class value's class, or a tag.
    uint32_t wanted = kTypeNoComponent;
    CMivoDocument* document = MivoDocument();
    auto* components = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (type->Type() == kTypeTag) wanted = static_cast<uint32_t>(type->payload);

    TSafeSpUndoGroup group(this, 0);
    if (!Undoer()) group.Begin(kSpActionDelete, nullptr);
    if (CUndoSp* undo = Undoer()) undo->AddChangedRanges(ranges, 0, 0, true);
    TSpReflowLock lock(this);
    int32_t result = 0;
    bool changed = false; // some cell took the type (a refused or unchanged cell is no change)
    bool counted = false; // counted at the first cell that took it, which a later failure keeps
    for (int32_t i = 0; i < ranges->Count() && result >= 0; ++i) {
        T3DRange r = ranges->At(i);
        if (!r.MakeProperRange()) continue;
        for (int16_t p = r.planeStart; p < r.planeEnd; ++p)
            for (int16_t row = r.rowStart; row < r.rowEnd; ++row)
                for (int16_t col = r.colStart; col < r.colEnd; ++col) {
                    gMemManager.CheckMemoryReserve(0, 0, 0);
                    const T3DCoords cell(col, row, p);
                    const bool relieved = CellStyleOf(cell).flags & kStyleKeepFormula;
                    if (!CanChangeCell(cell, relieved ? kSpRightTenantRelieved : kSpRightTenant)) {
                        if (note) note->CountNote(kStatusSpProtectedCell, 1);
                        result = Combined(result, kStatusSpProtectedCell);
                        continue;
                    }
                    int32_t status = kStatusSpRepaired;
                    uint32_t current = kTypeNoComponent;
                    const int32_t index = GetValueIndex(cell);
                    const int32_t entry = TenantEntryOfIndex(this, index, nullptr);
                    CMivoComponent* tenant =
                        entry ? ComponentOfSlot(Tenants(false)->AddressAt(entry)) : nullptr;
                    bool done = false;
                    if (tenant) {
                        // The component may change its own type in its place.
                        const TAddress slot = Tenants(false)->AddressAt(entry);
                        TValue own(kTypeAddressPart, static_cast<uintptr_t>(slot.Part()));
                        if (tenant->SetProperty(kPropTenantChangesType, type, &own) >= 0) {
                            done = true;
                        } else {
                            TValue kind;
                            if (tenant->GetProperty(kPropClassTag, &kind, nullptr, false) >= 0)
                                current = static_cast<uint32_t>(kind.payload);
                        }
                    }
                    if (done) changed = true;
                    if (!done && current != wanted) {
                        if (wanted == kTypeNoComponent) {
                            if (index > 0) {
                                changed = true;
                                TExtendedDataParams empty;
                                TUpdACellUpdParams params;
                                params.record = &empty;
                                SetSpCell(index, &cell, &params, 0, 0, 0, nullptr);
                            }
                        } else {
                            if (!components) ThrowError(kStatusMissing);
                            RClusterItem made = components->CreateComponent(
                                document, *type, 0, nullptr, nullptr, nullptr);
                            CObject* object = *made;
                            if (!CObject::IsA(object, kCMivoComponentClassTag))
                                ThrowError(kStatusNotAComponentClass);
                            TToken token(object, nullptr);
                            const int32_t answer =
                                InstallComponentInCell(cell, &token, false, true);
                            status = answer == 0 ? kStatusSpRepaired : answer;
                            if (answer == 0) changed = true;
                        }
                    }
                    if (note) note->CountNote(status, 1);
                    result = Combined(result, status);
                    if (changed && !counted) {
                        CountStoredChange();
                        counted = true;
                    }
                    group.Detach();
                }
        RangeChanged(&r, 0);
    }
    group.Detach();
    SetClusterDirty();
    return result;
}

// ---- views of components in cells ----

void CSpContents::GetMappingForTenant(const TCellStyle& style, const TRect& rect, int32_t* angle,
                                      TPoint* origin) {
    if (!angle && !origin) return;
    int32_t turn = 0;
    TPoint at(rect.left, rect.top);
    switch (style.DisplayRotation(true)) {
    case 1:
        turn = 3 * kQuarterTurn;
        at = TPoint(rect.left, rect.bottom);
        break;
    case 2:
        turn = 2 * kQuarterTurn;
        at = TPoint(rect.right, rect.bottom);
        break;
    case 3:
        turn = kQuarterTurn;
        at = TPoint(rect.right, rect.top);
        break;
    default:
        break;
    }
    if (angle) *angle = turn;
    if (origin) *origin = at;
}

CView* CSpContents::CreateTenantViewOfCell(CSpView* view, const T3DCoords& cell,
                                           int32_t valueIndex) {
    const int32_t entry = TenantEntryOfIndex(this, valueIndex, nullptr);
    if (!entry || !view) return nullptr;
    CTenants* list = Tenants(false);
    // The area is the merged cell the cell anchors, or the cell.
    TRefRange merged;
    const int32_t unionIndex = view->UnionOfCell(cell, &merged);
    TRect r;
    view->TenantRect(unionIndex, cell, unionIndex > 0 ? &merged.range : nullptr, &r);
    const TCellStyle style = CellStyleOf(cell);
    TPoint size(r.right - r.left, r.bottom - r.top);
    if (style.DisplayRotation(true) & 1) std::swap(size.x, size.y);

    const TAddress container = list->TenantAddress(entry);
    TValue containerValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&container));
    TValue sizeValue(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
    CView* made = nullptr;
    TValue out(kTypeViewResult, reinterpret_cast<uintptr_t>(&made));
    CView* shownIn = view->Window();
    TValue windowValue(
        kTypeViewWindow,
        reinterpret_cast<uintptr_t>(CObject::IsA(shownIn, kCWindowClassTag) ? shownIn : nullptr));
    TMessage message(kMsgCreateView, this, 0, 5, kElemNewTenantAddress, kEncodeCopy,
                     &containerValue, kElemViewKind, kEncode32, kTypeTag, kViewKindContainer,
                     kElemContNewExtent, kEncodeCopy, &sizeValue, kElemViewWindow, kEncodeCopy,
                     &windowValue, kElemViewResult, kEncodeCopy, &out);
    const int32_t status = list->SendMsgToTenant(entry, &message);
    if (status < 0) {
        if (made) made->Release();
        if (status == kStatusNotHandled) return nullptr;
        ThrowError(status);
    }
    if (!made) return nullptr;
    int32_t angle = 0;
    TPoint origin;
    GetMappingForTenant(style, r, &angle, &origin);
    made->MoveTo(TPoint(r.left, r.top), 0);
    if (angle != 0 && CObject::IsA(made, kCMivoViewClassTag)) {
        // A turned cell shows its component turned about the cell's centre.
        TSMatrix turn;
        turn.Rotate(angle);
        static_cast<CMivoView*>(made)->SetMapping(
            turn, TPoint(r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2));
    }
    return made;
}

void CSpContents::RemoveAllViewsOfTenant(int32_t valueIndex, bool invalidate) {
    if (valueIndex <= 0) return;
    const std::vector<CSpView*> shown = views;
    for (CSpView* view : shown) {
        if (!view->FindTenantView(valueIndex)) continue;
        view->RemoveTenantView(valueIndex);
        if (invalidate) view->InvalidateView(nullptr);
    }
}

int32_t CSpContents::RemoveAllTenantViewsMsg(const TAddress* address) {
    const int32_t entry = CTenants::ResolveAddr(Tenants(false), address);
    if (entry <= 0) return 0;
    uint32_t valueIndex = 0;
    Tenants(false)->GetAt(entry, &valueIndex);
    RemoveAllViewsOfTenant(static_cast<int32_t>(valueIndex), true);
    return 0;
}

// ---- the component's wishes for its cell's size ----

// The cell of the component an entry address names, and its merged cell (the cell alone when
// it is none); false for an address of no cell of this sheet.
static bool TenantArea(CSpContents* sheet, const TAddress* address, T3DCoords* cell,
                       T3DRange* area) {
    const int32_t entry = CTenants::ResolveAddr(sheet->Tenants(false), address);
    if (entry <= 0 || !sheet->TenantEntryCell(entry, cell)) return false;
    T3DRange merged;
    if (sheet->IsCellInUnion(*cell, &merged) > 0) {
        *area = merged;
    } else {
        *area = T3DRange::Of(cell->col, cell->row, cell->plane, static_cast<int16_t>(cell->col + 1),
                             static_cast<int16_t>(cell->row + 1),
                             static_cast<int16_t>(cell->plane + 1));
    }
    return true;
}

int32_t CSpContents::ChangeContainerLayout(const TAddress* address) {
    T3DCoords cell;
    T3DRange area;
    if (!TenantArea(this, address, &cell, &area)) return 0;
    bool automatic = false;
    for (int pass = 0; pass < 2 && !automatic; ++pass) {
        const bool rows = pass == 1;
        const int16_t first = rows ? area.rowStart : area.colStart;
        const int16_t end = rows ? area.rowEnd : area.colEnd;
        for (int16_t line = first; line < end && !automatic; ++line) {
            TColRowForm form;
            GetColRowForm(line, rows, &form, false);
            automatic = (form.flags & kColRowAutomatic) && !IsHiddenColRow(line, rows);
        }
    }
    if (automatic) RecalcCellSizes(area, 0);
    return 0;
}

int32_t CSpContents::ChangeContainerExtend(const TAddress* address, const TValue* extent) {
    T3DCoords cell;
    T3DRange area;
    if (!extent || !TenantArea(this, address, &cell, &area)) return kStatusExtentTaken;
    // A size or a rectangle with area, its width and height within the coordinate range; a
    // cell has no size to keep, so an all-zero rectangle is refused as a size of nothing.
    TAskedExtent asked;
    if (ReadAskedExtent(extent, &asked) != 0 || asked.noChange) return kStatusSpBadRange;
    return SizeAreaTo(area, asked.size);
}

int32_t CSpContents::SizeAreaTo(const T3DRange& area, const TPoint& wanted) {
    const bool merged = area.Width(kSpColumns) > 1 || area.Width(kSpRows) > 1;
    if (merged) {
        // The merged cell's columns, then its rows, share the difference.
        for (int pass = 0; pass < 2; ++pass) {
            const bool rows = pass == 1;
            const int16_t first = rows ? area.rowStart : area.colStart;
            const int16_t end = rows ? area.rowEnd : area.colEnd;
            const int64_t now = CellDistance(first, end, rows);
            const Fixed difference = static_cast<Fixed>((rows ? wanted.y : wanted.x) -
                                                        std::clamp<int64_t>(now, 0, 0x7FFFFFFF));
            if (difference == 0) continue;
            T3DRange lines = area;
            if (rows)
                lines.SetRows(area.rowStart, area.rowEnd, area.planeStart, area.planeEnd);
            else
                lines.SetColumns(area.colStart, area.colEnd, area.planeStart, area.planeEnd);
            TValue change(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(difference)));
            const int32_t status =
                ResizeCR(lines, static_cast<int16_t>(end - first), &change, true, true, false);
            if (status < 0) return status;
        }
        return kStatusExtentTaken;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = pass == 1;
        T3DRange lines = area;
        if (rows)
            lines.SetRows(area.rowStart, area.rowEnd, area.planeStart, area.planeEnd);
        else
            lines.SetColumns(area.colStart, area.colEnd, area.planeStart, area.planeEnd);
        TRangeList one(lines);
        // The line's size as a 16.16 length.
        TValue size(kTypeInt32,
                    static_cast<uintptr_t>(static_cast<uint32_t>(rows ? wanted.y : wanted.x)));
        const int32_t status = SetCRProperty(one, rows ? kPropRowHeight : kPropColumnWidth, &size);
        if (status < 0) ThrowError(status);
    }
    return kStatusExtentTaken;
}

TPoint CSpContents::TenantWantedSize(const T3DCoords& cell, CMivoComponent* component) {
    TLayoutPB layout;
    layout.query = 1;
    layout.desired = TPoint(kOfferedTenantSide, kOfferedTenantSide);
    layout.max = TPoint(kLargestTenantSide, kLargestTenantSide);
    if (component) {
        TValue block(kSpParamLayoutPtr, reinterpret_cast<uintptr_t>(&layout));
        TMessage query(kMsgSpDesiredSize | kMsgQueryBit, nullptr, 0, 1, kElemSpLayoutBlock,
                       kEncodeCopy, &block);
        try {
            component->Message(&query); // the answer is in the block
        } catch (CException* e) {
            e->Release(); // a component that cannot say keeps the size offered
        }
    }
    TPoint size(std::clamp(layout.desired.x, kSmallestTenantSide, kLargestTenantSide),
                std::clamp(layout.desired.y, kSmallestTenantSide, kLargestTenantSide));
    // A turned cell shows the component on its side.
    if (CellStyleOf(cell).DisplayRotation(true) & 1) std::swap(size.x, size.y);
    return size;
}

CMivoComponent* CSpContents::TenantOfIndex(int32_t valueIndex) {
    TAddress slot;
    return GetTenantAddress(valueIndex, &slot) ? ComponentOfSlot(slot) : nullptr;
}

bool CSpContents::FitCellToComponent(const T3DCoords& cell, CMivoComponent* component) {
    if (!component) return false;
    const TPoint size = TenantWantedSize(cell, component);
    T3DRange area;
    if (IsCellInUnion(cell, &area) <= 0)
        area =
            T3DRange::Of(cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                         static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
    const bool sized = SizeAreaTo(area, size) == kStatusExtentTaken;
    // The component's views in the cell are made again at the cell's new size.
    RemoveAllViewsOfTenant(GetValueIndex(cell), true);
    return sized;
}

void CSpContents::TellTenantsOfSize(int16_t line, bool rows) {
    CTenants* list = Tenants(false);
    if (!list) return;
    for (int32_t entry = 1; entry <= list->Count(); ++entry) {
        if (!list->ElementValid(entry)) continue;
        const TAddress container = list->TenantAddress(entry);
        T3DCoords cell;
        T3DRange area;
        if (!TenantArea(this, &container, &cell, &area)) continue;
        // A change reported from its first line may reach cells behind it.
        if ((rows ? area.rowEnd : area.colEnd) <= line) continue;
        // The component lays itself out in its cell's new size.
        TPoint size;
        CellContainerExtend(nullptr, &container, &size, nullptr);
        TAddress slot = list->AddressAt(entry);
        CObject* tenant = TenantObjectOf(slot);
        if (!tenant) continue;
        TValue target(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&slot));
        TValue extent(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
        TValue pending(kTypeBoolean, uintptr_t{0});
        TMessage changed(kMsgContainerExtendChanged, nullptr);
        changed.SetElement(kElemContTarget, &target, true);
        changed.SetElement(kElemContNewExtent, &extent, true);
        changed.SetElement(kElemContExtendPending, &pending, true);
        try {
            tenant->Message(&changed);
        } catch (CException* e) {
            e->Release(); // a component that cannot follow keeps its layout; the cell is sized
        }
    }
}
