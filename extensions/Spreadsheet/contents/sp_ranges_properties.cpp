// The properties of the cells of ranges: the cell-style properties go into the cell-style
// matrix, one undo step, over the ranges widened by the merged cells they touch. Formats, text
// styles and backgrounds are not kept here: they answer kStatusSpNoCoordinates and go on to the
// base class.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"

#include <vector>

namespace {

constexpr uint32_t kPropCellProtection = 0x016450DA;
constexpr uint32_t kPropCellEntryKind = 0x016451CA;
constexpr int32_t kStatusSpBadEntryKind = static_cast<int32_t>(0x8007D118);

constexpr uint32_t kEntryKinds[] = {0x4175746F, 0x436F6E74, 0x54657874, 0x57547874}; // 'Auto' 'Cont' 'Text' 'WTxt'

// The range grown until every merged cell it touches lies wholly inside it.
T3DRange WidenedByUnions(CUnionList* unions, const T3DRange& given) {
    T3DRange r = given;
    if (!unions) return r;
    for (bool grown = true; grown;) {
        grown = false;
        const int32_t n = unions->Count();
        for (int32_t i = 1; i <= n; ++i) {
            TRefRange u;
            if (!unions->GetRefAt(i, &u)) continue;
            T3DRange m = u.range;
            if (!m.MakeProperRange() || !m.Intersects(r)) continue;
            const T3DRange joined = r | m;
            if (joined == r) continue;
            r = joined;
            grown = true;
        }
    }
    return r;
}

} // namespace

int32_t CSpContents::SetRangesProperty(const TRangeList& ranges, uint32_t tag, const TValue* value,
                                       uint32_t) {
    if (!TCellStyle::IsCellStyleProp(tag)) return kStatusSpNoCoordinates;
    if (tag == kPropCellProtection && MasterLocked()) return kStatusSpNoCoordinates;
    if (tag == kPropCellEntryKind) {
        const uint32_t kind = value ? static_cast<uint32_t>(value->payload) : 0;
        bool known = false;
        for (uint32_t k : kEntryKinds)
            known = known || k == kind;
        if (!known) ThrowError(kStatusSpBadEntryKind);
    }
    if (!cellStyles) return kStatusOutOfMemory;
    std::vector<T3DRange> widened;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        if (r.MakeProperRange()) widened.push_back(WidenedByUnions(Unions(), r));
    }
    CUndoSp* current = Undoer();
    TSafeSpUndoGroup group(this, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    if (CUndoSp* undo = Undoer()) {
        undo->SaveCellStyles();
        TRangeList select;
        for (int32_t i = 0; i < ranges.Count(); ++i)
            select.Add(ranges.At(i));
        undo->AddChangedRanges(&select, 0, 0, true);
    }
    int32_t result = 0;
    std::vector<T3DRange> changed;
    for (const T3DRange& r : widened) {
        const int32_t status = cellStyles->SetRangeProperty(r, tag, value);
        if (status < 0) {
            result = status;
            break;
        }
        if (status > 0) {
            result = status;
            changed.push_back(r);
        }
    }
    if (!changed.empty()) {
        WantChange(0, 0, nullptr);
        SetClusterDirty();
    }
    group.Detach();
    for (const T3DRange& r : changed) {
        RangeChanged(&r, tag);
        RecalcCellSizes(r, 0);
    }
    return result;
}
