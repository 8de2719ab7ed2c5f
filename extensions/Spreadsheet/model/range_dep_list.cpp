/*
 * Maps the index of a value cell to the dependency indexes of the referenced ranges that contain
 * it. Build fills the whole map from the reference list and the value tree while it is marked
 * dirty; both queries call it first, so they do not answer from a marked map. AddCell keeps a
 * built map current for a single new cell.
 */
#include "extensions/Spreadsheet/model/range_dep_list.h"

#include "core/kernel/class_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include <cstdlib>
#include <cstring>
#include <new>

TClass CRangeDepList::sClass(kCRangeDepListClassTag, kCObjectClassTag, 0,
                             &CRangeDepList::RegisterClass);

void CRangeDepList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CRangeDepList), nullptr);
}

CRangeDepList::CRangeDepList(CSpContents* contents_) : contents(contents_) {}

void CRangeDepList::Build() {
    if (!dirty) return;
    cells.clear();
    CSpReferenceList* list = contents ? contents->ReferenceList() : nullptr;
    CSpValueTree* tree = contents ? contents->Tree() : nullptr;
    if (list && tree) {
        for (int32_t n = 1; n <= list->Count(); ++n) {
            TRefRange ref;
            if (!list->GetRefAt(n, &ref, true)) continue;
            T3DRange r = ref.range;
            r.ValidateColRow();
            TSPVRIterator walk(tree, &r);
            int32_t index = 0;
            while (walk.PlusPlus(index))
                cells[index].push_back(static_cast<int32_t>(ref.DependencyIndex()));
        }
    }
    // Also cleared when there is no contents, list or tree: the empty map then stands until
    // MarkDirty is called.
    dirty = false;
}

void CRangeDepList::AddCell(int32_t index, const T3DCoords& cell) {
    CSpReferenceList* list = contents ? contents->ReferenceList() : nullptr;
    if (index == 0 || !list || dirty) return; // a marked list takes the cell when it is built
    for (int32_t n = 1; n <= list->Count(); ++n) {
        TRefRange ref;
        if (!list->GetRefAt(n, &ref, true)) continue;
        T3DRange r = ref.range;
        r.ValidateColRow();
        if (r.Contains(cell)) cells[index].push_back(static_cast<int32_t>(ref.DependencyIndex()));
    }
}

bool CRangeDepList::HasEntries(int32_t index) {
    Build();
    // A key is created only together with its first dependency index, so its presence means at
    // least one.
    return cells.count(index) != 0;
}

int32_t CRangeDepList::Dependencies(int32_t index, int32_t** out) {
    *out = nullptr;
    Build();
    const auto found = cells.find(index);
    if (found == cells.end() || found->second.empty()) return 0;
    const size_t n = found->second.size();
    // Taken from malloc because the caller frees it with std::free; being a copy, it outlasts the
    // next Build.
    auto* array = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    if (!array) throw std::bad_alloc();
    std::memcpy(array, found->second.data(), n * sizeof(int32_t));
    *out = array;
    return static_cast<int32_t>(n);
}
