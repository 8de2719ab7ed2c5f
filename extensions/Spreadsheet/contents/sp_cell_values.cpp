// Values into and out of the cells of a sheet: the cell writer, the data messages and the
// formulas, which go to the formula service.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/tenants.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "word/small_text.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/parser/parser.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/collections/property_dict.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_dep_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "runtime/application/threads/thread.h"
#include "storage/item_addresses/address.h"
#include "transfer/channels/transfer_channels.h"
#include "text/text_access/text_access.h"
#include "ui/component_views/mivo_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Value types GetData can answer in.
constexpr uint32_t kGetDataTypes[] = {kTypeFixed, kTypeDouble, kKindText, kTypeCStr};
constexpr uint32_t kTypePartRange = kTypeT3DRange;
constexpr uint32_t kTypePartCell = 0x01653840;
constexpr uint32_t kTypePartCoords = kTypeT3DCoords;
// The two view properties that ask for the change from a view (kChangeFromView) as well.
constexpr uint32_t kPropViewColumnWidths = 0x0146089A;
constexpr uint32_t kPropViewRowHeights = 0x014608AA;
// The kinds of data a sheet takes from a token, in the order it prefers them: cells of a
// clipboard sheet, of a selection, a cell or a range, then field texts, page references and
// components, and text last.
constexpr uint32_t kPropAcceptedKinds = 0x0007D15A;
constexpr uint32_t kAcceptedKinds[] = {
    0x0164E842, 0x0164C042, 0x01653840, 0x01659840, 0x0166E840,
    0x014AF040, 0x014AF840, 0x01499000, 0x01454842, 0x00070042,
};

// The formula service's route: formulas are deleted by their message and dependents
// recalculated through the service.
class TServiceRoute final : public ISpFormulaRoute {
public:
    bool DeleteFormula(CSpContents* sheet, uint32_t formula) override {
        CFormulaService* service = sheet->FormulaService();
        if (!service) return false;
        // The formula word is the formula's number in the sheet's formula list.
        CCalcSpInterface* calc = sheet->CalcInterface();
        if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
            calc->MakeFormulaList(0);
        CFormulaList* list = calc->FormulaListField();
        if (!list || list == CCalcInterface::kFormulaListNotLookedUp) return false;
        TValue address;
        TAddress(list, formula).ToValue(&address);
        TMessage m(kMsgDeleteFormula, nullptr);
        m.AppendMessage(1, kElemDirectObject, kEncodeCopy, &address);
        try {
            if (service->Message(&m) < 0) return false;
        } catch (CException* e) {
            e->Release();
            return false;
        }
        return true;
    }
    void TriggerRecalc(CSpContents* sheet, int32_t index, uint32_t dependency) override {
        CFormulaService* service = sheet->FormulaService();
        // A cell inside a referenced range reaches the formulas of the range as well.
        CRangeDepList* ranges = sheet->ReferenceList() ? sheet->RangeDependencies(true) : nullptr;
        if (!service || (dependency == 0 && !(ranges && ranges->HasEntries(index)))) return;
        service->RecalcDependee(TAddress(sheet, kAddrCell | static_cast<uint32_t>(index)), true);
    }
};

TServiceRoute gServiceRoute;

} // namespace

void ISpFormulaRoute::ReferenceChanged(CSpContents* sheet, int32_t reference) {
    CFormulaService* service = sheet->FormulaService();
    if (!service) return;
    const uint32_t part = reference >= 1 && static_cast<uint32_t>(reference) <= kAddrIndexMask
                              ? static_cast<uint32_t>(reference) | kAddrReference
                              : 0;
    TAddress changed(sheet, part);
    service->RecalcAllDependees(&changed, true);
}

void CSpContents::ReferenceChanged(int32_t reference) {
    ISpFormulaRoute* route = formulaRoute ? formulaRoute : &gServiceRoute;
    route->ReferenceChanged(this, reference);
}

bool CSpContents::RangeOfPartCode(const TValue* part, T3DRange* out) {
    if (!part || !part->payload) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(part->payload);
    if (part->Type() == kTypePartRange || part->Type() == kTypePartCell) {
        if (part->size < static_cast<int16_t>(sizeof(T3DRange))) return false;
        std::memcpy(static_cast<void*>(out), bytes, sizeof(T3DRange));
        return true;
    }
    if (part->Type() == kTypePartCoords && part->size >= static_cast<int16_t>(sizeof(T3DCoords))) {
        T3DCoords c;
        std::memcpy(static_cast<void*>(&c), bytes, sizeof c);
        *out = c;
        return true;
    }
    return false;
}

bool CSpContents::TextPartOfTarget(const TValue* target, T3DCoords* cell, int16_t* start,
                                   int16_t* length) {
    if (!target || target->Type() != kTargetTextPart || !target->payload ||
        target->size < static_cast<int16_t>(sizeof(T3DRange) + 4))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(target->payload);
    T3DRange one;
    int16_t at = -1, count = 0;
    std::memcpy(static_cast<void*>(&one), bytes, sizeof one);
    std::memcpy(&at, bytes + sizeof(T3DRange), 2);
    std::memcpy(&count, bytes + sizeof(T3DRange) + 2, 2);
    if (at < 0 || count <= 0) return false;
    if (!one.MakeProperRange() || one.Width(kSpColumns) != 1 || one.Width(kSpRows) != 1 ||
        one.Width(kSpPlanes) != 1)
        ThrowError(kStatusSpBadTarget);
    if (cell) *cell = T3DCoords(one.colStart, one.rowStart, one.planeStart);
    if (start) *start = at;
    if (length) *length = count;
    return true;
}

ISpFormulaRoute* CSpContents::SetFormulaRoute(ISpFormulaRoute* route) {
    ISpFormulaRoute* before = formulaRoute;
    formulaRoute = route;
    return before;
}

CCalcSpInterface* CSpContents::CalcInterface() {
    if (!calcInterface) calcInterface = new CCalcSpInterface(this);
    return calcInterface;
}

int32_t CSpContents::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The cells of the range the parameter names, for a chart.
    if (tag == kCCellDataInterfaceClassTag && out && parameter) {
        TRangeList ranges;
        if (ValueToRanges(parameter, &ranges) && ranges.Count() > 0) {
            auto* chart = new CSpToBGInterface(this, this);
            chart->SetRange(ranges.At(0));
            out->Set(chart, kCCellDataInterfaceClassTag);
            chart->Release(); // the value holds it
            return 0;
        }
    }
    if (tag == kPropTextAccess || tag == kCTextAccessClassTag)
        return GetTextAccessProperty(tag, out, parameter);
    if (tag == kPropAcceptedKinds && out) {
        for (const uint32_t kind : kAcceptedKinds)
            out->AddToList(kTypeTag, uintptr_t(kind), true);
        return 0;
    }
    if (tag != kPropCalcInterface || !out)
        return CMivoComponent::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeCalcInterface,
             reinterpret_cast<uintptr_t>(static_cast<CCalcInterface*>(CalcInterface())));
    return 0;
}

void CSpContents::GetCalcFormatInfo(int32_t index, TCalcValueInfo* info) {
    T3DCoords cell;
    if (!info || ResolveIndex(index, &cell) != kRefKindCell) return;
    const TCellStyle style = CellStyleOf(cell);
    info->styleIndex = style.charStyle;
    info->format2 = style.numberFormat;
    info->document = MivoDocument();
}

void CSpContents::ReleaseCalcItem(bool dependencies) {
    RClusterItem& item = dependencies ? dependencyItem : formulaItem;
    if (item.Item().IsEmpty()) return;
    item = RClusterItem();
    SetClusterDirty();
}

void CSpContents::AwaitCalculation() {
    if (contentsState & kSpStateAwaitsCalculation) return;
    CFormulaService* service = FormulaService();
    CThread* thread = service ? service->CurrentRecalcThread(false) : nullptr;
    if (!thread) return;
    thread->AddObserver(this);
    thread->AddRef();
    awaitedThread = thread;
    contentsState |= kSpStateAwaitsCalculation;
    ReflowLock();
    // A calculation that ended while the wait began sends no end any more.
    if (!service->CurrentRecalcThread(false)) EndCalculationWait(true);
}

void CSpContents::EndCalculationWait(bool unlock) {
    if (!(contentsState & kSpStateAwaitsCalculation)) return;
    if (CThread* thread = awaitedThread) {
        awaitedThread = nullptr;
        thread->RemoveObserver(this);
        thread->Release();
    }
    contentsState &= static_cast<uint16_t>(~kSpStateAwaitsCalculation);
    if (unlock) ReflowUnlock();
}

CFormulaService* CSpContents::FormulaService() {
    if (!formulaService) formulaService = CFormulaService::Service();
    return formulaService;
}

// ---- reading

int32_t CSpContents::GetValueIndex(const T3DCoords& cell) const {
    return tree ? tree->FindCellIndex(cell) : 0;
}

void CSpContents::GetCellViaIndex(int32_t index, TExtendedDataParams* out) {
    out->flags = 0;
    out->payloadLength = 0;
    out->payload = nullptr;
    if (index != 0 && tree && tree->CellData() && tree->CellData()->InUse(index))
        tree->CellData()->GetExtendedCellData(index, out);
}

void CSpContents::GetCellViaIndex(int32_t index, TValue* out) {
    TExtendedDataParams record;
    GetCellViaIndex(index, &record);
    Data2Value(&record, out, false);
    FreeExtendedData(&record);
}

void CSpContents::GetCell(const T3DCoords& cell, TValue* out) {
    GetCellViaIndex(GetValueIndex(cell), out);
}

bool CSpContents::CellIsEmpty(const T3DCoords& cell) {
    const int32_t index = GetValueIndex(cell);
    if (!index) return true;
    TCellDataSp r;
    tree->CellData()->GetCellData(index, &r);
    const uint16_t kind = r.flags & kCellKindMask;
    return kind == kCellKindNone || kind == kCellKindCovered;
}

bool CSpContents::CellIsSumable(const T3DCoords& cell) {
    const int32_t index = GetValueIndex(cell);
    if (!index) return false;
    TCellDataSp r;
    tree->CellData()->GetCellData(index, &r);
    const uint16_t kind = r.flags & kCellKindMask;
    return kind == kCellKindFixed || kind == kCellKindDouble || kind == kCellKindTime;
}

// ---- writing

int32_t CSpContents::SetSpCell(int32_t index, const T3DCoords* coords, TUpdACellUpdParams* params,
                               int32_t charStyle, int32_t numberFormat, uint16_t options,
                               CObject* view) {
    (void)charStyle;
    (void)numberFormat;
    TExtendedDataParams* rec = params->record;
    T3DCoords cell = coords ? *coords : params->coords;
    if (index == 0 && (coords || params->coords.col != 0)) index = GetValueIndex(cell);
    if (!coords && params->coords.col == 0 && index != 0 && !CoordsOfIndex(index, &cell)) return 0;
    params->coords = cell;
    if (!params->changed.IsNotEmpty()) params->changed = cell;

    // The old record and the cell's value type.
    TCellDataSp old;
    uint32_t typeBits = 0;
    const bool exists = index != 0 && tree && tree->CellData()->InUse(index);
    if (exists) {
        tree->CellData()->GetCellData(index, &old);
        typeBits = old.flags & kCellValueTypeMask;
        if ((options & kSetCellTypeWins) && (rec->flags & kCellValueTypeMask) != typeBits) {
            tree->CellData()->ChangeFlags(index, rec->flags & kCellValueTypeMask,
                                          kCellValueTypeMask, Undoer(), &cell);
            typeBits = rec->flags & kCellValueTypeMask;
        }
        rec->flags = static_cast<uint16_t>((old.flags & ~kCellKindMask) | rec->Kind());
        rec->formula = old.formula;
        rec->dependency = old.dependency;
        rec->unionIndex = old.unionIndex;
    } else {
        params->style = CellStyleOf(cell);
        params->state |= kUpdStyleLooked;
        typeBits = (options & kSetCellTypeWins) ? (rec->flags & kCellValueTypeMask)
                                                : params->style.ValueTypeBits();
    }
    const uint16_t oldKind = exists ? (old.flags & kCellKindMask) : kCellKindNone;

    // Dates outside the calendar become errors.
    if (rec->Kind() == kCellKindDate) {
        const double d = rec->Double();
        if (!(d >= kSpFirstDay && d <= kSpLastDay)) {
            rec->flags = static_cast<uint16_t>((rec->flags & ~kCellKindMask) | kCellKindError);
            rec->value1 = kCalcErrorBadDate;
            rec->value2 = 0;
        }
    }
    if (typeBits >= kStyleValueTypeText || (options & kSetCellApplyType)) {
        const uint16_t kind = ApplyCellValueType(index, params, rec->Kind(), typeBits, options);
        rec->flags = static_cast<uint16_t>((rec->flags & ~kCellKindMask) | kind);
    }
    if (rec->Kind() == kCellKindText && rec->payloadLength == 0)
        rec->flags = static_cast<uint16_t>(rec->flags & ~kCellKindMask);

    // Write. The writer reports a change of value or kind in the changed flag; an unchanged
    // value leaves it as it is here.
    rec->changed = 0;
    if (exists) {
        tree->SetCellData(index, rec, &cell, !(options & kSetCellKeepPart));
    } else {
        if (rec->Kind() == kCellKindNone) return 0;
        rec->flags = static_cast<uint16_t>((rec->flags & ~kCellValueTypeMask) | typeBits);
        rec->storeValueType = true;
        index = ValueTree()->NewCell(cell, rec);
        if (rangeDeps) rangeDeps->AddCell(index, cell);
        rec->changed = 1;
    }
    params->state |= kUpdWritten;
    params->index = index;

    // The old part or component goes once the new value is in (an undo record keeps it).
    if (exists && oldKind >= kCellKindSmallText && !(options & kSetCellKeepPart))
        DeleteCellValue(index, &old, Undoer() != nullptr);

    // A value in a formula cell deletes the formula unless the style keeps it.
    const bool hadFormula =
        exists && (old.flags & kCellHasFormula) && old.formula != 0 && old.formula != 0xFFFFFFFFu;
    bool formulaKept = false, formulaGone = false;
    if (hadFormula && !(options & kSetCellKeepFormula)) {
        if (!(CellStyleOf(cell).flags & kStyleKeepFormula))
            formulaGone = DeleteFormulaOnly(cell);
        else
            formulaKept = true;
    }

    // A new text of several lines wraps to its cell's width, and an automatic row takes the
    // height of its lines (or gives it back when the text goes).
    const bool newLines = rec->Kind() == kCellKindSmallText2 &&
                          (!exists || oldKind != kCellKindSmallText2 || old.value1 != rec->value1);
    if (newLines) {
        T3DRange one;
        one = cell;
        SetCellContainerExtend(one);
    }
    if (newLines || (oldKind == kCellKindSmallText2 && rec->Kind() != kCellKindSmallText2))
        RecalcRowHeights(cell.row, static_cast<int16_t>(cell.row + 1));
    // A cell that may widen its column is measured once the calculation under way has
    // written its results; a new text of several lines only grows its row.
    if (!newLines) AwaitCalculation();
    // An automatic column takes the width of its widest text, once the edit's lock ends.
    {
        TColRowForm column;
        GetColRowForm(cell.col, false, &column, false);
        if ((column.flags & kColRowAutomatic) &&
            !(column.flags & (kColRowFixedAuto | kColRowHidden))) {
            T3DRange one;
            one = cell;
            RecalcCellSizes(one, kSpReflowWidths);
        }
    }
    // The cell's text may run on into its neighbours, or stop another one's.
    UpdateOverflowAfterWrite(params, exists ? &old : nullptr);
    if (tree->CellData()->InUse(index))
        rec->flags = static_cast<uint16_t>((rec->flags & ~kCellKeptBitsMask) |
                                           (tree->CellData()->FlagsAt(index) & kCellKeptBitsMask));
    const bool changed = rec->changed != 0 || (params->state & kUpdCoveredChanged);
    // A value like the formula's result typed over it still takes the formula away.
    if ((changed || formulaGone) && (options & kSetCellCountChange)) CountStoredChange();
    if (!(sheetFlags & kSpFlagRecalcSuspended) && changed) {
        TCellDataSp now;
        tree->CellData()->GetCellData(index, &now);
        TriggerRecalc(index, (old.flags & kCellHasDependency) ? old.dependency : now.dependency, 0);
        // A kept formula is calculated again for the cell it sits in, so that its result
        // replaces the value typed over it.
        if (formulaKept)
            if (CFormulaList* list = FormulaListFound())
                FormulaService()->TriggerSelfForNoSelfDep(list, static_cast<int32_t>(old.formula));
    }
    if (!changed) return index;
    SetClusterDirty();
    if (cell.plane > planes.LastPlane()) SetLastPlane(cell.plane, false);
    // A chain the sheet flows through grows towards a new visible cell beyond it, or lets an
    // emptied last element go.
    CheckAllPipelinesForCell(cell, 0);
    // A value written by a formula or a command reaches the views as a typed one does.
    // The view it was typed in redraws the cell itself, but not the neighbours its text now
    // covers or lets go.
    if (!(options & kSetCellNoDraw))
        DrawSimpleCellInAllViews(params, (params->state & kUpdCoveredChanged) ? nullptr : view);
    return index;
}

int32_t CSpContents::SetCellValue(const T3DCoords& cell, const TValue* value, uint16_t options) {
    TExtendedDataParams record;
    Value2Data(value, &record);
    TUpdACellUpdParams params;
    params.record = &record;
    int32_t index = 0;
    try {
        index = SetSpCell(0, &cell, &params, 0, 0, options, nullptr);
    } catch (...) {
        FreeExtendedData(&record);
        throw;
    }
    FreeExtendedData(&record);
    return index;
}

void CSpContents::DeleteCellValue(int32_t index, const TCellDataSp* old, bool keptForUndo) {
    // A styled text that the cell no longer names goes from the small text, and a component
    // that it no longer holds from the cell.
    const uint16_t kind = old ? (old->flags & kCellKindMask) : kCellKindNone;
    if (kind == kCellKindTenant) {
        CCellDataList* data = tree ? tree->CellData() : nullptr;
        // Only the component whose entry names this cell back is this cell's.
        const int32_t entry = TenantEntryOf(index, *old);
        if (!entry) return;
        if (data && data->InUse(index) &&
            (data->FlagsAt(index) & kCellKindMask) == kCellKindTenant) {
            TCellDataSp record;
            data->GetCellData(index, &record);
            if (record.value1 == old->value1) return;
        }
        RemoveAllViewsOfTenant(index, true);
        if (keptForUndo)
            HideTenant(entry, true);
        else
            DropHiddenTenant(entry);
        return;
    }
    if (kind != kCellKindSmallText && kind != kCellKindSmallText2) return;
    CSmallText* const richText = RichTextServer();
    if (!richText) return;
    CCellDataList* data = tree ? tree->CellData() : nullptr;
    if (data && data->InUse(index)) {
        const uint16_t now = data->FlagsAt(index) & kCellKindMask;
        if (now == kCellKindSmallText || now == kCellKindSmallText2) {
            TCellDataSp record;
            data->GetCellData(index, &record);
            if (record.value1 == old->value1) return;
        }
    }
    if (keptForUndo)
        richText->ShowHidePart(old->value1, false);
    else
        richText->DeletePart(old->value1);
}

void CSpContents::HideTenant(int32_t entry, bool hide) {
    CTenants* list = Tenants(false);
    if (entry <= 0 || !list || entry > list->Count() || !list->ElementValid(entry)) return;
    try {
        list->HideForUndo(entry, !hide);
    } catch (CException* e) {
        e->Release(); // a component that cannot hide or show keeps its state; the cell changes
    }
}

void CSpContents::DropHiddenTenant(int32_t entry) {
    CTenants* list = Tenants(false);
    if (entry <= 0 || !list || entry > list->Count() || !list->ElementValid(entry)) return;
    // The component leaves its slot, which removes the entry through DeInstallTenant; one
    // that is gone or refuses only loses its entry.
    const TAddress slot = list->AddressAt(entry);
    // The entry's use may be the component's last: one more is held while the component takes
    // itself out, so that it is not deleted while it is still at work.
    CObject* tenant = TenantObjectOf(slot);
    Sorvex::IItemRecord* item = tenant ? tenant->ClusterItem() : nullptr;
    if (item) {
        item->AddRef();
        item->ChangeUseCount(true);
    }
    try {
        if (tenant) SendHideTenantForUndo(tenant, slot, kTenantRemove);
    } catch (CException* e) {
        e->Release();
    }
    if (list->ElementValid(entry)) list->DeleteAt(entry);
    if (item) {
        item->ChangeUseCount(false);
        item->Release();
    }
    SetClusterDirty();
}

void CSpContents::HideTextPart(uint32_t part, bool hide) {
    if (CSmallText* richText = part ? RichTextServer() : nullptr)
        richText->ShowHidePart(part, !hide);
}

void CSpContents::DropUndoLeftovers() {
    textLeftovers = !richTextItem.Item().IsEmpty();
    CCellDataList* data = tree ? tree->CellData() : nullptr;
    if (!data) return;
    bool changed = false;
    for (int32_t i = 1; i <= data->Count(); ++i) {
        if (!data->InUse(i)) continue;
        const uint16_t flags = data->FlagsAt(i);
        // A record that a formula still names keeps its index.
        if (!(flags & kCellTransient) || ((flags & kCellHasDependency) && data->GetDependency(i)))
            continue;
        data->DeleteAt(i);
        changed = true;
    }
    // Entries emptied while undo records could name them hold no component and name no cell.
    if (CTenants* list = Tenants(false))
        for (int32_t entry = 1; entry <= list->Count(); ++entry) {
            if (!list->ElementValid(entry)) continue;
            uint32_t cell = 0;
            list->GetAt(entry, &cell);
            if (cell != 0 || !list->AddressAt(entry).IsEmpty()) continue;
            list->DeleteAt(entry);
            changed = true;
        }
    if (changed) SetClusterDirty();
}

void CSpContents::DropHiddenTextParts(CSmallText* richText) {
    const std::vector<uint32_t> hidden =
        richText ? richText->HiddenParts() : std::vector<uint32_t>();
    if (hidden.empty()) return;
    std::vector<uint32_t> named;
    if (CCellDataList* data = tree ? tree->CellData() : nullptr)
        for (int32_t i = 1; i <= data->Count(); ++i) {
            if (!data->InUse(i) || (data->FlagsAt(i) & kCellTransient)) continue;
            const uint16_t kind = data->FlagsAt(i) & kCellKindMask;
            if (kind != kCellKindSmallText && kind != kCellKindSmallText2) continue;
            TCellDataSp record;
            data->GetCellData(i, &record);
            named.push_back(record.value1);
        }
    for (const uint32_t part : hidden)
        if (std::find(named.begin(), named.end(), part) == named.end()) richText->DeletePart(part);
}

void CSpContents::TriggerRecalc(int32_t index, uint32_t dependency, int32_t) {
    if (sheetFlags & kSpFlagRecalcSuspended) return;
    ISpFormulaRoute* route = formulaRoute ? formulaRoute : &gServiceRoute;
    route->TriggerRecalc(this, index, dependency);
}

// ---- formulas

bool CSpContents::SendDeleteFormula(uint32_t formula) {
    if (formula == 0 || formula == 0xFFFFFFFFu) return false;
    ISpFormulaRoute* route = formulaRoute ? formulaRoute : &gServiceRoute;
    if (!route->DeleteFormula(this, formula)) return false;
    Changed(kElemFormula, true);
    return true;
}

bool CSpContents::DeleteFormulaOnly(const T3DCoords& cell) {
    const int32_t index = GetValueIndex(cell);
    if (!index) return false;
    TCellDataSp r;
    tree->CellData()->GetCellData(index, &r);
    if (!(r.flags & kCellHasFormula)) return false;
    // Undo compiles the formula again from its text: the formula itself goes now.
    if (CUndoSp* undo = Undoer()) undo->SaveFormulaText(cell);
    if (SendDeleteFormula(r.formula) || !formulaRoute)
        tree->CellData()->SetFormula(index, 0, this, &cell);
    return true;
}

int32_t CSpContents::GetFormulaText(const T3DCoords& cell, TValue* out, uint32_t tag) {
    if (cell.col == 0 && cell.row == 0 && cell.plane == 0) return kStatusPropertyRefused;
    if (!out) return 0;
    const int32_t index = GetValueIndex(cell);
    if (!index) return kStatusSpNoRecord;
    TCellDataSp r;
    tree->CellData()->GetCellData(index, &r);
    CFormulaService* service = FormulaService();
    if (!service || !(r.flags & kCellHasFormula) || r.formula == 0 || r.formula == 0xFFFFFFFFu)
        return 0;
    CStr* text = new CStr;
    TValue receiver;
    TAddress(this, CreateAddressData(cell)).ToValue(&receiver);
    TMessage m(kMsgGetFormulaText, nullptr);
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemFormulaText, kEncodeObject, static_cast<CObject*>(text), uint32_t{0});
    if (tag == kElemR1C1) m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, 1u);
    int32_t status = 0;
    try {
        status = service->Message(&m);
    } catch (...) {
        text->Release();
        throw;
    }
    if (status == 0) out->Set(text, kTypeCStr);
    text->Release();
    return status;
}

namespace {

// Whether a formula text (a string, or a text source that offers its characters) holds nothing.
bool FormulaTextIsEmpty(const TValue* text) {
    if (text->IsEmpty()) return true;
    if (CObject* object = text->ObjectPayload(); object && object->IsA(kCTransferClassTag)) {
        TXferRequest size;
        size.kind = kXferSize;
        size.type = kKindText;
        return static_cast<CTransfer*>(object)->Request(&size) == 0 && size.size <= 0;
    }
    TempRef<CStr> str(text->AcquireStr());
    return !str || str->ByteLength() == 0;
}

} // namespace

int32_t CSpContents::SetFormulaText(const T3DCoords& cell, const TValue* text, uint32_t tag,
                                    bool count) {
    if (cell.col == 0 && cell.row == 0 && cell.plane == 0) return 0;
    CFormulaService* service = FormulaService();
    if (!service || !text) return 0;
    const uint32_t address = CreateAddressData(cell);
    if (CUndoSp* undo = Undoer()) {
        TExtendedDataParams copy;
        undo->SaveCellData(address & kAddrIndexMask, copy, &cell, kUndoPartFormula, false, nullptr);
        // The formula in force before (or none), which undo puts back in place of this one.
        undo->SaveFormulaText(cell);
    }
    bool compiled = false;
    TValue compiledRef;
    compiledRef.Set(kTypeBooleanRef, reinterpret_cast<uintptr_t>(&compiled));
    TValue receiver;
    TAddress(this, address).ToValue(&receiver);
    TMessage m(kMsgCreateFormula, nullptr);
    m.AppendMessage(1, kElemDirectObject, kEncodeCopy, const_cast<TValue*>(text));
    m.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    m.AppendMessage(1, kElemCompiled, kEncodeCopy, &compiledRef);
    if (tag == kElemR1C1) m.AppendMessage(1, kElemR1C1, kEncode32, kTypeBoolean, 1u);
    // The cell's formula as it stands: a failure that came after the cell took another
    // formula (or lost its own) has changed it, one refused by the compiler has not.
    const auto formulaOf = [&]() -> uint32_t {
        const int32_t index = GetValueIndex(cell);
        if (!index || !tree->CellData()->InUse(index)) return 0;
        TCellDataSp r;
        tree->CellData()->GetCellData(index, &r);
        return (r.flags & kCellHasFormula) ? r.formula : 0;
    };
    const uint32_t formulaBefore = count ? formulaOf() : 0;
    try {
        service->Message(&m);
    } catch (...) {
        if (count && formulaOf() != formulaBefore) CountStoredChange();
        throw;
    }
    SetLastPlane(cell.plane, false);
    // A text that gave no formula is refused, so that an import can keep it as a text; an
    // empty text only clears the formula.
    const bool taken = compiled || FormulaTextIsEmpty(text);
    if (taken && count) CountStoredChange();
    return taken ? 0 : kStatusParseSyntax;
}

// ---- data messages

int32_t CSpContents::GetData(TMessage*, const TValue* token, const TValue* wanted, TValue* out) {
    if (!token || !out) return 0;
    if (TToken::IsToken(token) && static_cast<const TToken*>(token)->IsPropertyToken()) {
        const auto* t = static_cast<const TToken*>(token);
        const int32_t status = GetProperty(t->Property(), out, t->PartCode(), false);
        if (status < 0) ThrowError(status);
        return status;
    }
    if (wanted && !wanted->IsEmpty()) {
        bool fits = false;
        for (uint32_t type : kGetDataTypes)
            fits = fits || wanted->Type() == type;
        if (!fits) ThrowError(kStatusSpWantedTypes);
    }
    // One token, or a list of them: each contributes the cells of its range's first plane.
    std::vector<TempRef<TValue>> held;
    std::vector<const TValue*> tokens;
    if (token->Type() == kTypeValueList || token->Type() == kKindList) {
        const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(token));
        const int32_t n = TValueList::CountOf(token);
        for (int32_t i = 1; i <= n; ++i) {
            held.emplace_back(list->NthElement(i));
            if (held.back()) tokens.push_back(held.back().Get());
        }
    } else {
        tokens.push_back(token);
    }
    for (const TValue* t : tokens) {
        if (!TToken::IsToken(t)) continue;
        T3DRange range;
        if (!RangeOfPartCode(static_cast<const TToken*>(t)->PartCode(), &range)) continue;
        if (!range.MakeProperRange()) continue;
        const int16_t plane = range.planeStart;
        for (int16_t row = range.rowStart; row < range.rowEnd; ++row) {
            for (int16_t col = range.colStart; col < range.colEnd; ++col) {
                TValue v;
                GetCell(T3DCoords(col, row, plane), &v);
                out->AddToList(&v, true, true);
            }
        }
    }
    return 0;
}

int32_t CSpContents::SetData(TMessage* message, const TValue* token, CObject* view) {
    // A change a view of the sheet makes to the sheet's data is asked for first; the data
    // itself goes to the base class.
    if (CObject::IsA(view, kCMivoViewClassTag)) {
        const auto* t = TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
        const uint32_t property = t && t->IsPropertyToken() ? t->Property() : 0;
        if (!t || !t->IsPropertyToken() || property == 0 || property == kPropViewColumnWidths ||
            property == kPropViewRowHeights)
            WantChange(kChangeFromView, 0, nullptr);
    }
    // Plain text for cells (an AutoText entry, a script's text) is the sheet's to read, as
    // typed: the exchange of the base class would look for a translator that makes a text of
    // it and find none that reads a string.
    const auto* t = TToken::IsToken(token) ? static_cast<const TToken*>(token) : nullptr;
    TempRef<TValue> data(message && t && !t->IsPropertyToken() && t->Object() == this
                             ? message->LookupElement(kElemSetDataValue)
                             : nullptr);
    if (data && data->Type() == kTypeCStr) {
        TempRef<CTransfer> channel(new CValueTransfer(nullptr, data.Get(), true));
        return SetDataFromTransfer(message, kKindText, token, channel.Get(), nullptr, false, view,
                                   nullptr, false);
    }
    return kStatusSpNotMine;
}
