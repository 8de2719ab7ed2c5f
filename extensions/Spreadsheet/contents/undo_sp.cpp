#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/union_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/lists/range_fixed_list.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "word/small_text.h"

#include <algorithm>
#include <memory>

namespace {

// The record bytes of a cell in use, empty for none.
std::vector<uint8_t> RecordBytes(CCellDataList* cells, int32_t index) {
    std::vector<uint8_t> bytes;
    if (!cells || !cells->InUse(index)) return bytes;
    bytes.resize(cells->ElementSize(index));
    uint32_t size = 0;
    if (!bytes.empty())
        cells->GetAt(index, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    return bytes;
}

// The styled text a cell's record names (kinds 8 and 9), 0 for none.
uint32_t TextPartOf(CCellDataList* cells, int32_t index) {
    if (!cells || !cells->InUse(index)) return 0;
    const uint16_t kind = cells->FlagsAt(index) & kCellKindMask;
    if (kind != kCellKindSmallText && kind != kCellKindSmallText2) return 0;
    TExtendedDataParams record;
    cells->GetExtendedCellData(index, &record);
    const uint32_t part = record.value1;
    FreeExtendedData(&record);
    return part;
}

// The component a cell's record places in the cell (kind 10): its tenant entry when that
// entry names the cell back, 0 for none.
int32_t TenantOf(CSpContents* sheet, CCellDataList* cells, int32_t index) {
    if (!sheet || !cells || !cells->InUse(index)) return 0;
    TCellDataSp record;
    cells->GetCellData(index, &record);
    return sheet->TenantEntryOf(index, record);
}

// A deleted cell's record stays, marked transient, so that its index is not used again; its
// styled text and its component are hidden with it, as ones that no cell names.
void HideDeleted(CSpContents* sheet, CCellDataList* cells, int32_t index) {
    cells->ChangeFlags(index, kCellTransient, kCellTransient, nullptr, nullptr);
    sheet->HideTextPart(TextPartOf(cells, index), true);
    sheet->HideTenant(TenantOf(sheet, cells, index), true);
}

// The record of a cell that comes back, its styled text and its component.
void ShowRestored(CSpContents* sheet, CCellDataList* cells, int32_t index) {
    cells->ChangeFlags(index, 0, kCellTransient, nullptr, nullptr);
    sheet->HideTextPart(TextPartOf(cells, index), false);
    sheet->HideTenant(TenantOf(sheet, cells, index), false);
}

std::u16string FormulaTextOf(CSpContents* sheet, const T3DCoords& cell) {
    if (!sheet->GetValueIndex(cell)) return {};
    TValue text;
    if (sheet->GetFormulaText(cell, &text, 0) != 0 || text.Type() != kTypeCStr || !text.payload)
        return {};
    return reinterpret_cast<CStr*>(text.payload)->ToUTF16();
}

// Compiles the formula text into the cell again; a text that no longer compiles is dropped.
void SetFormulaTextOf(CSpContents* sheet, const T3DCoords& cell, const std::u16string& text) {
    CStr* s = new CStr(text.c_str());
    TValue value;
    value.Set(s, kTypeCStr);
    s->Release();
    try {
        sheet->SetFormulaText(cell, &value, 0);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

TClass CUndoSp::sClass(kCUndoSpClassTag, kCUndoerClassTag, 0, &CUndoSp::RegisterClass);

void CUndoSp::RegisterClass() {
    // Kept only while the document is open: no stored form.
    gClassList->RegisterClass(&sClass, 0, sizeof(CUndoSp), nullptr);
}

CUndoSp::CUndoSp(const CObject* home, CSpContents* sheet_, int32_t, uint32_t action)
    : CUndoer(home, action, true, nullptr, 0), sheet(sheet_) {
    // The history may keep the record after the sheet's object went from memory: it finds the
    // sheet again through its storage item.
    if (Sorvex::IItemRecord* item = sheet ? sheet->ClusterItem() : nullptr) {
        item->AddRef();
        sheetItem = RClusterItem(RItem(item));
    }
}

CSpContents* CUndoSp::LiveSheet() {
    if (!sheetItem.Item().Record()) return sheet;
    CObject* head = nullptr;
    try {
        head = *sheetItem;
    } catch (CException* e) {
        e->Release(); // a cluster that cannot be read holds no sheet
    }
    sheet = CObject::IsA(head, kCSpContentsClassTag) ? static_cast<CSpContents*>(head) : nullptr;
    return sheet;
}

CUndoSp::~CUndoSp() {
    delete maxUsed;
    if (colRowFormChanges) colRowFormChanges->Release();
    delete select.ranges;
    delete reselect.ranges;
}

CUndoSp::TSaved* CUndoSp::Find(int32_t index) {
    for (TSaved& s : saved)
        if (s.index == index) return &s;
    return nullptr;
}

bool CUndoSp::SaveCellData(int32_t index, const TExtendedDataParams&, const T3DCoords* coords,
                           uint32_t, bool, bool* after) {
    if (after) *after = false;
    if (!sheet || Find(index)) return false;
    CCellDataList* cells = sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
    TSaved s{index, coords ? *coords : T3DCoords(), true, RecordBytes(cells, index),
             TextPartOf(cells, index)};
    s.tenant = TenantOf(sheet, cells, index);
    if (!coords) sheet->CoordsOfIndex(index, &s.coords);
    saved.push_back(std::move(s));
    return false;
}

// The writers call this when SaveCellData asked them to. The record copies the cell's record
// and takes nothing out of the cell that would have to be written back, so it never asks.
void CUndoSp::AfterCellData(int32_t) {}

void CUndoSp::SaveMaxUsed(int32_t code, const T3DCoords& old) {
    if (!maxUsed) maxUsed = new TFlag3DCoordsList;
    if (!maxUsed->Find(code)) maxUsed->AddCoordsWithFlags(code, old);
}

namespace {

// Runs the step with the record as the sheet's current one (unless an edit's is): what changes
// meanwhile is recorded there and becomes the other step.
template <class TStep>
void InRecord(CSpContents* sheet, CUndoSp* record, const TStep& step) {
    if (sheet->UndoGroup()) return step();
    TSafeSpUndoGroup scope(sheet, 0);
    scope.Begin(0, record);
    step();
}

} // namespace

TFlag3DCoordsList* CUndoSp::TakeMaxUsed() {
    if (!sheet) return nullptr;
    // A cache that work outside any record left stale is measured before this step moves
    // anything.
    sheet->SettleUsedArea();
    TFlag3DCoordsList* back = maxUsed;
    maxUsed = nullptr;
    return back;
}

void CUndoSp::RestoreMaxUsed(const TFlag3DCoordsList* back) {
    if (!sheet || !back) return;
    // The entries they replace, as the cells left them, are saved for the other step (also
    // those equal to what comes back).
    const TFlag3DCoordsList& now = sheet->MaxUsed();
    for (int16_t i = 0; i < back->Count(); ++i)
        if (const TFlag3DCoords* entry = now.Find(back->At(i).flags))
            SaveMaxUsed(entry->flags, *entry);
    InRecord(sheet, this, [&] { sheet->RestoreMaxUsed(back); });
}

void CUndoSp::KeepUsedArea(CCellDataList* cells) {
    // The saved entries are back: the cells linked, unlinked and moved since are covered by them.
    sheet->UsedAreaPutBack();
    // The cells put back or taken away keep the area cell by cell, as the writers do: a value
    // written outside any record (a formula's result) may have raised it past what was saved.
    std::vector<T3DCoords> touched;
    for (const TSaved& s : saved)
        touched.push_back(s.coords);
    for (const TCreated& c : created)
        touched.push_back(c.coords);
    for (const TDeleted& d : deleted)
        touched.push_back(d.coords);
    InRecord(sheet, this, [&] {
        TSpReflowLock lock(sheet);
        for (const T3DCoords& c : touched) {
            const int32_t index = sheet->GetValueIndex(c);
            TCellDataSp record;
            if (index > 0 && cells->InUse(index)) cells->GetCellData(index, &record);
            if (record.flags & kCellKindMask) {
                sheet->TriggerMaxUseSpreadsheet(kMaxUseAll, c, true, &record);
            } else if (record.flags & kCellHasFormula) {
                sheet->TriggerMaxUseSpreadsheet(kMaxUseContent | kMaxUseArea, c, true);
                sheet->TriggerMaxUseSpreadsheet(kMaxUseValueAndShown, c, false);
            } else {
                sheet->TriggerMaxUseSpreadsheet(kMaxUseAll, c, false);
            }
        }
    });
}

void CUndoSp::RecordNewCell(int32_t index, const T3DCoords& coords) {
    if (Find(index)) return;
    // A new cell had no contents before: undo empties its record and takes the cell away; the
    // record keeps its index, so that address data of the cell stay valid.
    saved.push_back({index, coords, false, {}});
    created.push_back({index, coords});
}

void CUndoSp::RecordCellDeletion(int32_t index, const T3DCoords& coords) {
    CCellDataList* cells = sheet && sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
    if (!cells || !cells->InUse(index)) return;
    deleted.push_back({index, coords});
    HideDeleted(sheet, cells, index);
    // The formulas that read the cell meet the invalid reference from now on.
    TCellDataSp record;
    cells->GetCellData(index, &record);
    if (record.dependency) sheet->TriggerRecalc(index, record.dependency, 0);
}

void CUndoSp::RecordMove(const T3DRange& range, const T3DCoords& offset, int32_t code) {
    if (code != kUndoMoveCells || offset.IsNull()) return;
    moves.push_back({range, offset});
}

void CUndoSp::SaveFormulaText(const T3DCoords& cell) {
    if (!sheet) return;
    for (const TFormulaText& f : formulaTexts)
        if (f.coords == cell) return;
    formulaTexts.push_back({cell, FormulaTextOf(sheet, cell), {}});
}

void CUndoSp::SaveUnions() {
    if (haveUnions || !sheet) return;
    haveUnions = true;
    if (CUnionList* list = sheet->Unions()) unions = list->Entries();
}

void CUndoSp::SaveCellStyles() {
    if (haveCellStyles || !sheet) return;
    haveCellStyles = true;
    // The kept formatting holds uses of the styles it names, so that no style it names is
    // changed in place or freed while undo may bring it back. (A record dropped from the
    // history keeps them: its styles stay.)
    if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList()) {
        cellStyles = styles->Patches();
        styles->UsePatches(cellStyles, true);
    }
    if (CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList()) {
        backgrounds = fills->Patches();
        backgroundDefault = fills->Default();
        fills->UsePatches(backgrounds, backgroundDefault, true);
    }
    if (CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr()) {
        if (CSpMatrixBorderList* v = borders->FirstBorderList()) {
            borderLines[0] = v->NonDefaultBoxes();
            v->UseBoxes(borderLines[0], true);
        }
        if (CSpMatrixBorderList* h = borders->SecondBorderList()) {
            borderLines[1] = h->NonDefaultBoxes();
            h->UseBoxes(borderLines[1], true);
        }
    }
}

void CUndoSp::SaveStylesFor(const TRangeList& ranges) {
    SaveCellStyles();
    TRangeList select;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        select.Add(ranges.At(i));
    AddChangedRanges(&select, 0, 0, true);
}

void CUndoSp::EditEnded() {
    CCellDataList* cells = sheet && sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
    for (TSaved& s : saved) {
        s.otherPart = TextPartOf(cells, s.index);
        s.otherTenant = TenantOf(sheet, cells, s.index);
        s.sidesKnown = true;
    }
}

void CUndoSp::NoteFormulaFormatChange(const T3DRange& range) {
    if (std::find(formulaFormatRanges.begin(), formulaFormatRanges.end(), range) ==
        formulaFormatRanges.end())
        formulaFormatRanges.push_back(range);
}

void CUndoSp::RecordLastPlane(int16_t plane) {
    if (haveLastPlane) return;
    lastPlane = plane;
    haveLastPlane = true;
}

void CUndoSp::RecordTitles(int dimension, int16_t count) {
    int16_t& kept = titles[dimension ? 1 : 0];
    if (kept < 0) kept = count;
}

namespace {

// A hidden entry: all six coordinates negated (a negated entry is no valid range).
void NegateRange(T3DRange* r) {
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        r->SetLeft(-r->Start(d), d);
        r->SetRight(-r->End(d), d);
    }
}

bool Hidden(const T3DRange& r) {
    return r.colStart < 0 || r.rowStart < 0 || r.planeStart < 0;
}

} // namespace

bool CUndoSp::ReferenceState(int32_t index, TReference* out) {
    CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr;
    if (!list || !list->GetAt(index, &out->entry)) return false;
    out->index = index;
    out->uses = list->UseCountAt(index);
    out->live = !Hidden(out->entry.range);
    if (!out->live) NegateRange(&out->entry.range);
    return true;
}

bool CUndoSp::SaveReferenceChange(int32_t index, uint32_t change, const TRefRange*) {
    CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr;
    TReference now;
    if (!list || !ReferenceState(index, &now)) return false;
    if (index < 1) return false;
    if (savedReferences.size() <= static_cast<size_t>(index))
        savedReferences.resize(static_cast<size_t>(index) + 1);
    if (!savedReferences[static_cast<size_t>(index)]) {
        savedReferences[static_cast<size_t>(index)] = true;
        // An entry the edit made was not in force before it.
        if (change == kUndoRefNew) now.live = false;
        references.push_back(now);
    }
    const bool remove = change == kUndoRefFreedAnchor ||
                        (change == kUndoRefReleaseSection && list->UseCountAt(index) <= 1);
    if (!remove || !now.live) return remove;
    TRefRange hidden = now.entry;
    NegateRange(&hidden.range);
    list->CUseFixedList::ReplaceAt(index, &hidden);
    sheet->SetClusterDirty();
    return true;
}

void CUndoSp::RestoreReferences() {
    CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr;
    if (!list) return;
    for (auto r = references.rbegin(); r != references.rend(); ++r) {
        TReference now;
        if (!ReferenceState(r->index, &now)) continue;
        TRefRange back = r->entry;
        if (!r->live) NegateRange(&back.range);
        // The readers of an entry that turns invalid are reached while it still names them.
        if (back.RefKind() == kRefKindInvalid && now.entry.RefKind() != kRefKindInvalid)
            sheet->ReferenceChanged(r->index);
        list->CUseFixedList::ReplaceAt(r->index, &back);
        // The uses as they were (an entry keeps at least its one use while the record holds
        // it).
        for (int32_t uses = now.uses; uses < r->uses; ++uses)
            list->UseAt(r->index);
        for (int32_t uses = now.uses; uses > r->uses && uses > 1; --uses)
            list->CUseFixedList::DeleteAt(r->index);
        *r = now;
        if (sheet->Tree() || back.DependencyIndex() != 0) sheet->MarkRangeDependencies();
        sheet->SetClusterDirty();
        // The formulas that read the entry read it as it is again.
        sheet->ReferenceChanged(r->index);
    }
}

void CUndoSp::ReleaseHiddenReferences() {
    // An entry hidden while the record goes is in force nowhere: all its uses go.
    CSpReferenceList* list = references.empty() || !LiveSheet() ? nullptr : sheet->ReferenceList();
    if (!list) return;
    for (const TReference& r : references) {
        TReference now;
        if (!ReferenceState(r.index, &now) || now.live) continue;
        for (int32_t uses = now.uses; uses > 0 && list->ElementValid(r.index); --uses)
            list->CUseFixedList::DeleteAt(r.index);
        sheet->SetClusterDirty();
    }
    references.clear();
    savedReferences.clear();
}

void CUndoSp::AddChangedRanges(const TRangeList* ranges, int16_t separator, int16_t kind,
                               bool before) {
    TSelection& s = before ? select : reselect;
    if (ranges && !s.ranges) {
        s.ranges = new TRangeList;
        s.ranges->AddList(*ranges);
    }
    if (separator != 0 && !s.haveSeparator) {
        s.separator = separator;
        s.kind = kind;
        s.haveSeparator = true;
    }
}

void CUndoSp::CountStoredChange() {
    if (countedChange || !sheet) return;
    countedChange = true;
    sheet->IncDirty();
}

void CUndoSp::RestoreColRowForms() {
    CRangeFixedList* forms = sheet->ColRowForms();
    if (!forms || !colRowFormChanges) return;
    // The changes made before go out of the record; putting them back records their inverse
    // into it.
    CObject* taken = colRowFormChanges;
    colRowFormChanges = nullptr;
    int32_t first = 0, last = 0;
    forms->SetRecording(ColRowFormSlot());
    try {
        forms->UndoChanges(static_cast<CFixedList*>(taken), &first, &last);
    } catch (...) {
        forms->SetRecording(nullptr);
        taken->Release();
        throw;
    }
    forms->SetRecording(nullptr);
    taken->Release();
    if (first <= 0) return;
    // Form lines up to 16000 are columns, the ones above rows.
    if (first <= kSpLastLine) sheet->ColRowSizeChanged(static_cast<int16_t>(first), false);
    if (last > kSpLastLine)
        sheet->ColRowSizeChanged(
            static_cast<int16_t>(std::max(first, static_cast<int32_t>(kSpFirstRowForm)) -
                                 kSpLastLine),
            true);
}

void CUndoSp::UndoRedo() {
    LiveSheet();
    // The saved used area is taken out with the rest and goes back once the cells are in
    // place.
    const std::unique_ptr<TFlag3DCoordsList> usedBack(TakeMaxUsed());
    CSpValueTree* tree = sheet ? sheet->Tree() : nullptr;
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (cells) {
        C3DimTree::InvalidateCache();
        // Undo moves the moved cells back before the cells deleted at their destination come
        // back; redo takes those away again before it moves the cells once more.
        if (!undone) {
            for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
                const T3DCoords back(static_cast<int16_t>(-m->offset.col),
                                     static_cast<int16_t>(-m->offset.row),
                                     static_cast<int16_t>(-m->offset.plane));
                tree->MoveCells(m->range + m->offset, back);
            }
        }
        // The formulas in force now go; the ones in force before come back below, once the
        // cells are in place.
        for (TFormulaText& f : formulaTexts) {
            std::u16string now = FormulaTextOf(sheet, f.coords);
            if (!now.empty()) sheet->DeleteFormulaOnly(f.coords);
            std::swap(now, f.text);
            f.restore = std::move(now);
        }
        // Undo takes the cells the edit made away before the cells deleted at their places come
        // back; redo puts them back after those went again.
        if (!undone) TakeAwayCreated(tree, cells, true);
        for (auto d = deleted.rbegin(); d != deleted.rend(); ++d) {
            if (!cells->InUse(d->index)) continue;
            if (!undone) {
                ShowRestored(sheet, cells, d->index);
                tree->SetCellIndex(d->coords, d->index);
            } else {
                tree->UnlinkCell(d->coords, d->index);
                HideDeleted(sheet, cells, d->index);
            }
            sheet->SetClusterDirty();
        }
        if (undone) {
            TakeAwayCreated(tree, cells, false);
            for (const TMove& m : moves)
                tree->MoveCells(m.range, m.offset);
        }
    }
    RestoreReferences();
    // The places of the merged cells on both sides of the exchange: their styled texts are laid
    // out again below, in the cells they have now.
    std::vector<T3DRange> unionPlaces;
    if (sheet && haveUnions) {
        CUnionList* list = sheet->CreateUnionList();
        std::vector<TRefRange> now = list->Entries();
        list->PutEntries(unions);
        for (const std::vector<TRefRange>* side : {&now, &unions})
            for (const TRefRange& u : *side)
                if (u.range.IsNotEmpty()) unionPlaces.push_back(u.range);
        unions = std::move(now);
    }
    if (sheet && haveCellStyles)
        if (CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList()) {
            TCellStylePatches now = styles->Patches();
            styles->UsePatches(now, true);
            styles->PutPatches(cellStyles);
            styles->UsePatches(cellStyles, false);
            cellStyles = std::move(now);
            for (const T3DRange& r : formulaFormatRanges)
                sheet->TellFormulasTheirFormats(r);
        }
    if (sheet && haveCellStyles)
        if (CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList()) {
            TBackgroundPatches now = fills->Patches();
            // The patch counter stays: a patch id once given out is not given again.
            const int16_t fill = fills->Default();
            fills->UsePatches(now, fill, true);
            fills->SetDefault(backgroundDefault);
            fills->PutPatches(backgrounds);
            fills->UsePatches(backgrounds, backgroundDefault, false);
            backgrounds = std::move(now);
            backgroundDefault = fill;
        }
    if (sheet && haveCellStyles)
        if (CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr()) {
            CSpMatrixBorderList* lists[2] = {borders->FirstBorderList(),
                                             borders->SecondBorderList()};
            for (int i = 0; i < 2; ++i) {
                if (!lists[i]) continue;
                TMatrixBoxes now = lists[i]->NonDefaultBoxes();
                lists[i]->UseBoxes(now, true);
                lists[i]->PutBoxes(borderLines[i]);
                lists[i]->UseBoxes(borderLines[i], false);
                borderLines[i] = std::move(now);
            }
        }
    if (sheet) RestoreColRowForms();
    if (!cells) {
        RestoreMaxUsed(usedBack.get());
        return Finish();
    }
    for (auto s = saved.rbegin(); s != saved.rend(); ++s) {
        if (!cells->InUse(s->index)) continue;
        std::vector<uint8_t> now = RecordBytes(cells, s->index);
        const uint32_t nowPart = TextPartOf(cells, s->index);
        const int32_t nowTenant = TenantOf(sheet, cells, s->index);
        // Whether the record is hidden belongs to the cell's state now, not to what comes back.
        const uint16_t hidden = cells->FlagsAt(s->index) & kCellTransient;
        TExtendedDataParams before;
        if (s->present && !s->record.empty()) {
            cells->ReplaceAt(s->index, s->record.data(), static_cast<uint32_t>(s->record.size()));
        } else {
            // Back to an empty record that keeps the cell's flags but for its kind.
            cells->GetExtendedCellData(s->index, &before);
            FreeExtendedData(&before);
            TExtendedDataParams empty;
            empty.flags = static_cast<uint16_t>(before.flags & ~kCellKindMask & ~kCellHasFormula);
            empty.dependency = before.dependency;
            empty.unionIndex = before.unionIndex;
            if (before.dependency) empty.flags |= kCellHasDependency;
            cells->ReplaceCellData(s->index, &empty);
        }
        if ((cells->FlagsAt(s->index) & kCellTransient) != hidden)
            cells->ChangeFlags(s->index, hidden, kCellTransient, nullptr, nullptr);
        // The styled text the cell named goes into hiding with the record; the one it names
        // again comes back (a taken-away cell's stays hidden).
        const uint32_t backPart = TextPartOf(cells, s->index);
        if (nowPart && nowPart != backPart) sheet->HideTextPart(nowPart, true);
        if (backPart && backPart != nowPart) sheet->HideTextPart(backPart, hidden != 0);
        // So does the component the cell held, and the one it holds again.
        const int32_t backTenant = TenantOf(sheet, cells, s->index);
        if (nowTenant && nowTenant != backTenant) sheet->HideTenant(nowTenant, true);
        if (backTenant && backTenant != nowTenant) sheet->HideTenant(backTenant, hidden != 0);
        s->record = std::move(now);
        s->otherPart = s->textPart;
        s->textPart = nowPart;
        s->otherTenant = s->tenant;
        s->tenant = nowTenant;
        s->sidesKnown = true;
        s->present = true;
        sheet->SetClusterDirty();
        TCellDataSp after;
        cells->GetCellData(s->index, &after);
        sheet->TriggerRecalc(s->index, after.dependency, 0);
    }
    // The formulas as they were, compiled again from their texts; a record put back above may
    // still name a formula that is gone.
    for (TFormulaText& f : formulaTexts) {
        const int32_t index = sheet->GetValueIndex(f.coords);
        if (index && cells->InUse(index) && (cells->FlagsAt(index) & kCellHasFormula))
            cells->SetFormula(index, 0, nullptr, nullptr);
        if (!f.restore.empty()) SetFormulaTextOf(sheet, f.coords, f.restore);
        f.restore.clear();
    }
    // The dependents of cells that came back or went again.
    for (const TDeleted& d : deleted) {
        if (!cells->InUse(d.index)) continue;
        TCellDataSp now;
        cells->GetCellData(d.index, &now);
        sheet->TriggerRecalc(d.index, now.dependency, 0);
    }
    // A text of several lines that a merged cell showed (or shows again) wraps to the cell it
    // has now, the rows' heights as they came back.
    for (const T3DRange& place : unionPlaces)
        sheet->SetCellContainerExtend(place);
    // The views lay out again which cells the merged cells cover (their grid lines, the
    // cursor's frame over them).
    if (!unionPlaces.empty())
        for (CSpView* view : sheet->Views()) {
            view->ClearLayoutFlags();
            view->ForgetSelectionShapes();
            view->InvalidateView(nullptr);
        }
    RestoreMaxUsed(usedBack.get());
    KeepUsedArea(cells);
    Finish();
}

void CUndoSp::Finish() {
    if (haveLastPlane && sheet) {
        const int16_t now = sheet->PlaneCount();
        sheet->SetLastPlane(lastPlane, true);
        lastPlane = now;
        // Views and selections on a plane that is gone go to the last plane left.
        const int16_t last = sheet->PlaneCount();
        for (int16_t gone = static_cast<int16_t>(last + 1); gone <= now; ++gone)
            sheet->ShowPlaneInViews(last, gone);
        for (CMivoSel* s = sheet->Selections(); s && last < now; s = s->NextSelection())
            if (CObject::IsA(s, kCSpSelectionClassTag)) {
                auto* selection = static_cast<CSpSelection*>(s);
                if (selection->EditCell().plane > last) selection->SelectPlane(last);
            }
    }
    for (int d = 0; d < 2; ++d) {
        if (titles[d] < 0 || !sheet) continue;
        const int16_t now = d ? sheet->GetMaxTitleRows() : sheet->GetMaxTitleColumns();
        sheet->CreateTitleRowCol(titles[d], d, true, true);
        titles[d] = now;
    }
    // A counted edit undone is no change left to save; redone, it is one again.
    if (countedChange && sheet) {
        if (undone)
            sheet->IncDirty();
        else
            sheet->DecDirty();
    }
    undone = !undone;
    Reselect();
    // The selections read their cells again: the formula line shows what came back.
    if (sheet)
        for (CMivoSel* s = sheet->Selections(); s; s = s->NextSelection())
            if (CObject::IsA(s, kCSpSelectionClassTag))
                static_cast<CSpSelection*>(s)->RangesChanged(0, nullptr, true, true);
    // What came back may lie anywhere that the edit shifted: the sheet's views draw again.
    if (sheet)
        for (CSpView* view : sheet->Views())
            view->InvalidateView(nullptr);
}

void CUndoSp::Reselect() {
    // Undo selects what was recorded before the edit, redo what was recorded after it: the
    // two change places at each turn.
    if (sheet && select.ranges) sheet->Select(select.ranges);
    if (sheet && select.haveSeparator) sheet->SelectSeparator(select.separator, select.kind);
    std::swap(select, reselect);
}

void CUndoSp::TakeAwayCreated(CSpValueTree* tree, CCellDataList* cells, bool away) {
    if (away) {
        for (auto c = created.rbegin(); c != created.rend(); ++c) {
            c->takenAway = false;
            if (!cells->InUse(c->index) || tree->FindCellIndex(c->coords) != c->index) continue;
            TCellDataSp data;
            cells->GetCellData(c->index, &data);
            if (data.dependency) continue; // still named by a formula: it stays
            tree->UnlinkCell(c->coords, c->index);
            HideDeleted(sheet, cells, c->index);
            c->takenAway = true;
            sheet->SetClusterDirty();
        }
        return;
    }
    for (TCreated& c : created) {
        if (!c.takenAway || !cells->InUse(c.index)) continue;
        ShowRestored(sheet, cells, c.index);
        tree->SetCellIndex(c.coords, c.index);
        c.takenAway = false;
        sheet->SetClusterDirty();
    }
}

void CUndoSp::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) ReleaseHiddenReferences();
    if (phase == kFlattenTakenOut && !saved.empty() && LiveSheet() && sheet->Tenants(false)) {
        // So do the components that only this record still places in a cell.
        CCellDataList* cells = sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
        for (TSaved& s : saved) {
            if (s.tenant && s.sidesKnown && s.tenant != s.otherTenant &&
                TenantOf(sheet, cells, s.index) != s.tenant &&
                sheet->TenantEntryNames(s.tenant, s.index))
                sheet->DropHiddenTenant(s.tenant);
            s.tenant = 0;
        }
    }
    if (phase == kFlattenTakenOut && !saved.empty() && LiveSheet() && sheet->RichTextServer()) {
        // The styled texts that only this record still names, as the cells were on the other
        // side of the edit, go with it.
        CCellDataList* cells = sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
        for (TSaved& s : saved) {
            if (s.textPart && s.sidesKnown && s.textPart != s.otherPart &&
                TextPartOf(cells, s.index) != s.textPart)
                sheet->RichTextServer()->DeletePart(s.textPart);
            s.textPart = 0;
        }
    }
    if (phase == kFlattenTakenOut) {
        // The records hidden while the record is dropped are in no cell any more.
        CCellDataList* cells = nullptr;
        if ((!undone && !deleted.empty()) || (undone && !created.empty()))
            cells = LiveSheet() && sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
        CSmallText* texts = cells ? sheet->RichTextServer() : nullptr;
        CSpContents* owner = sheet;
        const auto dropHidden = [cells, texts, owner](int32_t index) {
            if (cells && cells->InUse(index) && (cells->FlagsAt(index) & kCellTransient)) {
                if (const uint32_t part = TextPartOf(cells, index); part && texts)
                    texts->DeletePart(part);
                if (const int32_t tenant = TenantOf(owner, cells, index))
                    owner->DropHiddenTenant(tenant);
                cells->DeleteAt(index);
            }
        };
        if (!undone) {
            for (const TDeleted& d : deleted)
                dropHidden(d.index);
            deleted.clear();
        } else {
            for (const TCreated& c : created)
                if (c.takenAway) dropHidden(c.index);
            created.clear();
        }
    }
    CUndoer::FlattenExtra(phase, parameterBlock);
}
