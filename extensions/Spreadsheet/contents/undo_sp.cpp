#include "extensions/Spreadsheet/contents/undo_sp.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>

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
    if (colRowFormChanges) colRowFormChanges->Release();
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
    TSaved s{index, coords ? *coords : T3DCoords(), true, RecordBytes(cells, index)};
    if (!coords) sheet->CoordsOfIndex(index, &s.coords);
    saved.push_back(std::move(s));
    return false;
}

void CUndoSp::AfterCellData(int32_t) {}

void CUndoSp::RecordNewCell(int32_t index, const T3DCoords& coords) {
    if (Find(index)) return;
    // A new cell had no contents before: undo leaves its record empty and its index in place,
    // so that address data of the cell stay valid.
    saved.push_back({index, coords, false, {}});
}

void CUndoSp::RecordCellDeletion(int32_t index, const T3DCoords& coords) {
    CCellDataList* cells = sheet && sheet->Tree() ? sheet->Tree()->CellData() : nullptr;
    if (!cells || !cells->InUse(index)) return;
    deleted.push_back({index, coords, RecordBytes(cells, index)});
    cells->DeleteAt(index);
}

void CUndoSp::RecordMove(const T3DRange&, const T3DCoords&, int32_t) {}

void CUndoSp::RecordLastPlane(int16_t plane) {
    if (haveLastPlane) return;
    lastPlane = plane;
    haveLastPlane = true;
}

bool CUndoSp::ChangeReference(int32_t index, uint32_t code, const TRefRange& entry) {
    // Only changed entries are taken over; the other changes are made by the sheet.
    CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr;
    TRefRange before;
    if (code != kUndoRefChanged || !list || !list->GetAt(index, &before)) return false;
    const bool known = std::any_of(references.begin(), references.end(),
                                   [index](const TReference& r) { return r.index == index; });
    if (!known) references.push_back({index, before});
    list->ReplaceAt(index, entry);
    sheet->SetClusterDirty();
    return true;
}

void CUndoSp::UndoRedo() {
    LiveSheet();
    if (CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr) {
        for (auto r = references.rbegin(); r != references.rend(); ++r) {
            TRefRange now;
            if (!list->GetAt(r->index, &now)) continue;
            list->ReplaceAt(r->index, r->entry);
            r->entry = now;
        }
    }
    if (!sheet || !sheet->Tree()) return;
    CCellDataList* cells = sheet->Tree()->CellData();
    if (!cells) return;
    C3DimTree::InvalidateCache();
    for (auto s = saved.rbegin(); s != saved.rend(); ++s) {
        if (!cells->InUse(s->index)) continue;
        std::vector<uint8_t> now = RecordBytes(cells, s->index);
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
        s->record = std::move(now);
        s->present = true;
        sheet->SetClusterDirty();
        TCellDataSp after;
        cells->GetCellData(s->index, &after);
        sheet->TriggerRecalc(s->index, after.dependency, 0);
    }
    if (haveLastPlane) {
        const int16_t now = sheet->PlaneCount();
        sheet->SetLastPlane(lastPlane, true);
        lastPlane = now;
    }
}
