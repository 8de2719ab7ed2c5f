// How far a cell's text reaches: a date, time or single-line text wider than its cell runs on
// into empty neighbours, which the sheet records as covered cells (kind 1) naming, on the axis
// of the overflow, the coordinate of the cell whose text covers them.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

namespace {

constexpr uint16_t kOverflowAxisRow = 0;    // into neighbour columns
constexpr uint16_t kOverflowAxisColumn = 1; // into neighbour rows

bool RunsOn(uint16_t kind) {
    return kind >= kCellKindDate && kind <= kCellKindSmallText;
}

} // namespace

void CSpContents::CalcTextDisplayRange(int32_t index, const T3DCoords* cell,
                                       const TCellDataSp* record, T3DRange* out) {
    if (!out) return;
    if (!cell) {
        *out = T3DRange();
        return;
    }
    *out = *cell;
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    if (!cells) return;
    TCellDataSp own;
    if (!record) {
        if (!index) index = GetValueIndex(*cell);
        if (!index || !cells->InUse(index)) return;
        cells->GetCellData(index, &own);
        record = &own;
    }
    const uint16_t flags = record->flags;
    if (!RunsOn(flags & kCellKindMask) || !(flags & (kCellOverflowBefore | kCellOverflowAfter)))
        return;
    const uint16_t axis = (flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift;
    if (axis != kOverflowAxisRow && axis != kOverflowAxisColumn) return;

    // The owner's coordinate on the axis, which each of its covered cells holds as its value.
    const int16_t owner = axis == kOverflowAxisRow ? cell->col : cell->row;
    auto coveredBy = [&](int16_t line) {
        T3DCoords at = *cell;
        (axis == kOverflowAxisRow ? at.col : at.row) = line;
        const int32_t atIndex = GetValueIndex(at);
        if (!atIndex || !cells->InUse(atIndex)) return false;
        TCellDataSp covered;
        cells->GetCellData(atIndex, &covered);
        return (covered.flags & kCellKindMask) == kCellKindCovered &&
               ((covered.flags & kCellOverflowAxisMask) >> kCellOverflowAxisShift) == axis &&
               static_cast<int16_t>(covered.value1) == owner;
    };
    int16_t first = owner, last = owner;
    if (flags & kCellOverflowBefore)
        while (first > 1 && coveredBy(static_cast<int16_t>(first - 1)))
            --first;
    if (flags & kCellOverflowAfter)
        while (last < kSpLastLine && coveredBy(static_cast<int16_t>(last + 1)))
            ++last;
    if (axis == kOverflowAxisRow) {
        out->colStart = first;
        out->colEnd = static_cast<int16_t>(last + 1);
    } else {
        out->rowStart = first;
        out->rowEnd = static_cast<int16_t>(last + 1);
    }
}
