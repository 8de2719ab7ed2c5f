#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <algorithm>

// ---- CUndoSp

CUndoSp::CUndoSp(CSpContents* sheet_) : sheet(sheet_) {}

CUndoSp::~CUndoSp() = default;

bool CUndoSp::SaveCellData(int32_t, const TExtendedDataParams&, const T3DCoords*, uint32_t, bool,
                           bool* after) {
    if (after) *after = false;
    return false;
}

void CUndoSp::AfterCellData(int32_t) {}

void CUndoSp::RecordNewCell(int32_t, const T3DCoords&) {}

void CUndoSp::RecordCellDeletion(int32_t index, const T3DCoords& coords) {
    CCellDataList* cells = sheet ? sheet->ValueTree()->CellData() : nullptr;
    if (!cells || !cells->InUse(index)) return;
    TDeleted kept{index, coords, std::vector<uint8_t>(cells->ElementSize(index))};
    uint32_t size = 0;
    if (!kept.record.empty())
        cells->GetAt(index, kept.record.data(), static_cast<uint32_t>(kept.record.size()), &size);
    deleted.push_back(std::move(kept));
    cells->DeleteAt(index);
}

void CUndoSp::RecordMove(const T3DRange&, const T3DCoords&, int32_t) {}

// ---- CSpContents

CSpContents::CSpContents() = default;

CSpContents::~CSpContents() {
    if (tree) tree->Release();
}

CSpValueTree* CSpContents::ValueTree() {
    if (!tree) tree = new CSpValueTree(this, true);
    return tree;
}

void CSpContents::TriggerMaxUseSpreadsheet(uint32_t code, const T3DCoords& coords, bool extend) {
    static constexpr uint32_t kCodes[] = {kMaxUseContent, kMaxUseValue, kMaxUseShown};
    bool recompute = false;
    for (uint32_t part : kCodes) {
        if (!(code & part)) continue;
        const auto flags = static_cast<int32_t>(part | kMaxUseArea);
        const TFlag3DCoords* entry = maxUsed.Find(flags);
        T3DCoords m = entry ? static_cast<const T3DCoords&>(*entry) : T3DCoords();
        if (extend) {
            m.col = std::max(m.col, coords.col);
            m.row = std::max(m.row, coords.row);
            m.plane = std::max(m.plane, coords.plane);
            maxUsed.SetCoordsForFlags(flags, m);
        } else if (coords.col >= m.col || coords.row >= m.row || coords.plane >= m.plane) {
            // A cell on the edge of the area: the area is measured again.
            recompute = true;
        }
    }
    if (recompute) ValueTree()->CollectMaxUsed(&maxUsed, true);
}

void CSpContents::CheckBorderMarkOfCell(const T3DCoords&, TExtendedDataParams*) {}

bool CSpContents::IsValueShownInPrint(const TCellDataSp& record) {
    const uint16_t kind = record.flags & kCellKindMask;
    if (kind == kCellKindNone) return false;
    if (kind == kCellKindFixed) return record.value1 != 0;
    if (kind == kCellKindDouble || kind == kCellKindTime)
        return record.value1 != 0 || (record.value2 & 0x7FFFFFFFu) != 0;
    return true;
}

void CSpContents::CollectUnionRanges(TRangeList*) {}

bool CSpContents::CoordsOfIndex(int32_t index, T3DCoords* coords) {
    return ValueTree()->IndexToCoords(index, coords) == 0;
}
