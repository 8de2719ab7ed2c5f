#include "extensions/Spreadsheet/model/union_list.h"

#include "core/kernel/class_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"

TClass CUnionList::sClass(kCUnionListClassTag, kCSpReferenceListClassTag, 0,
                          &CUnionList::RegisterClass);

namespace {

CObject* MakeStoredUnionList(const RItem& item, TClassInstanceSize size) {
    return new CUnionList(item, size);
}

// Whether the merged cell holds protected cells of a master-locked document.
bool UnionProtected(const T3DRange& range, CSpContents* sheet) {
    if (!sheet || !sheet->MasterLocked()) return false;
    T3DRange cells = range;
    if (!cells.MakeProperRange()) return false;
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    return styles && styles->AnyWithFlags(cells, kStyleContentsProtected);
}

} // namespace

void CUnionList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CUnionList), &MakeStoredUnionList);
}

CUnionList::CUnionList(const CObject* owner, CSpContents* contents)
    : CSpReferenceList(owner, contents) {}

CUnionList::CUnionList(const RItem& item, TClassInstanceSize size) : CSpReferenceList(item, size) {}

int32_t CUnionList::CheckShift(const T3DRange& moved, const T3DCoords& offset, bool,
                               CSpContents* sheet, const T3DRange* removed) {
    int32_t cut = 0;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetRefAt(i, &u)) continue;
        // Removed cells take a merged cell that lies wholly among them along, whole; one that
        // they only cut into is dissolved with them.
        if (removed && u.range.IsNotEmpty() && removed->EqualContains(u.range)) continue;
        const bool cutByRemoval = removed && u.range.IsNotEmpty() && removed->Intersects(u.range);
        T3DRange r = u.range;
        if (!cutByRemoval && CheckRangeForMove(&r, moved, offset) != kRefMoveBroken) continue;
        if (UnionProtected(u.range, sheet)) return kStatusSpProtectedCell;
        ++cut;
    }
    return cut;
}

int32_t CUnionList::CheckUnions(const TRangeList& destinations, CSpContents* sheet) {
    int32_t cut = 0;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetRefAt(i, &u) || !u.range.IsNotEmpty()) continue;
        bool meets = false, inside = false;
        for (int32_t d = 0; d < destinations.Count() && !inside; ++d) {
            T3DRange to = destinations.At(d);
            if (!to.MakeProperRange() || !to.Intersects(u.range)) continue;
            meets = true;
            inside = to.EqualContains(u.range);
        }
        if (!meets || inside) continue;
        if (UnionProtected(u.range, sheet)) return kStatusSpProtectedCell;
        ++cut;
    }
    return cut;
}

void CUnionList::Shift(const T3DRange& moved, const T3DCoords& offset, bool) {
    const int32_t n = Count();
    bool changed = false;
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetRefAt(i, &u)) continue;
        T3DRange r = u.range;
        const int result = CheckRangeForMove(&r, moved, offset);
        if (result == kRefMoveUnaffected) continue;
        // A union the move cuts apart is no longer one merged cell.
        if (result == kRefMoveBroken) r = T3DRange();
        u.range = r;
        ReplaceAt(i, u);
        changed = true;
    }
    if (changed) SetClusterDirty();
}

void CUnionList::DestroyIn(const T3DRange& rangeIn) {
    T3DRange range = rangeIn;
    if (!range.MakeProperRange()) return;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetRefAt(i, &u) || !u.range.Intersects(range)) continue;
        u.range = T3DRange();
        ReplaceAt(i, u);
        SetClusterDirty();
    }
}

std::vector<TRefRange> CUnionList::Entries() {
    std::vector<TRefRange> out;
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (!GetAt(i, &u)) {
            u = TRefRange();
            u.range = T3DRange();
        }
        out.push_back(u);
    }
    return out;
}

void CUnionList::PutEntries(const std::vector<TRefRange>& entries) {
    const int32_t n = Count();
    for (int32_t i = 1; i <= n; ++i) {
        TRefRange u;
        if (static_cast<size_t>(i) <= entries.size()) {
            u = entries[static_cast<size_t>(i - 1)];
        } else {
            u.range = T3DRange();
        }
        ReplaceAt(i, u);
    }
    SetClusterDirty();
}

T3DRange CUnionList::WidenedOver(const T3DRange& given) {
    T3DRange r = given;
    for (bool grown = true; grown;) {
        grown = false;
        const int32_t n = Count();
        for (int32_t i = 1; i <= n; ++i) {
            TRefRange u;
            if (!GetRefAt(i, &u)) continue;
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
