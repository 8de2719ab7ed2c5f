/*
 * Keeps three 16-bit numbers per record index, counted from 1, with three zeros standing for an
 * unknown cell. Rebuild fills the array in one walk over the tree; SetAt and ClearAt then change
 * single elements, and Holds reads through CoordsAt, so both share one test for unknown.
 */
#include "extensions/Spreadsheet/model/ind_to_coord_list.h"

#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"

#include "core/kernel/class_list.h"

#include <cstring>

namespace {

// One element: column, row and plane, 16 bits each.
constexpr int16_t kCoordsBytes = 6;

} // namespace

TClass CIndToCoordList::sClass(kCIndToCoordListClassTag, kCFixedListClassTag, 0,
                               &CIndToCoordList::RegisterClass);

void CIndToCoordList::RegisterClass() {
    // Never stored, so never read back: no creator.
    gClassList->RegisterClass(&sClass, 0, sizeof(CIndToCoordList), nullptr);
}

CIndToCoordList::CIndToCoordList(CSpValueTree* tree)
    : CFixedList(nullptr, kCoordsBytes, 0, 0, 0, 0), tree(tree) {}

void CIndToCoordList::Rebuild() {
    CCellDataList* cells = tree ? tree->CellData() : nullptr;
    // Emptying the list before sizing it drops the old elements, so a cell that has left the tree
    // does not keep its coordinates here.
    SetArrayCount(0, 0);
    SetArrayCount(cells ? cells->Count() : 0, 0);
    if (!tree || tree->IsEmpty()) return;
    TSPVRIterator walk(tree, &gMaxRangeSp);
    int32_t index = 0;
    T3DCoords c;
    // A stored leaf may name a record beyond the list: it has no coordinates to keep.
    while (walk.PlusPlus(index, nullptr, &c))
        if (!cells || index <= cells->Count()) SetAt(index, c);
}

void CIndToCoordList::SetAt(int32_t index, const T3DCoords& coords) {
    if (index < 1) return;
    // With 4 elements and index 7 the list grows to 7 first, so that ReplaceAt meets an element
    // that exists.
    if (index > Count()) SetArrayCount(index, 0);
    const int16_t bytes[3] = {coords.col, coords.row, coords.plane};
    ReplaceAt(index, bytes);
}

void CIndToCoordList::ClearAt(int32_t index) {
    if (index < 1 || index > Count()) return;
    const int16_t none[3] = {0, 0, 0};
    ReplaceAt(index, none);
}

bool CIndToCoordList::CoordsAt(int32_t index, T3DCoords* out) {
    if (index < 1 || index > Count()) return false;
    int16_t bytes[3] = {0, 0, 0};
    GetAt(index, bytes);
    const T3DCoords c(bytes[0], bytes[1], bytes[2]);
    if (!c.AreCoordsSet()) return false;
    if (out) *out = c;
    return true;
}

// An unknown index holds nothing, not even all-zero coordinates, because CoordsAt answers false
// before the comparison.
bool CIndToCoordList::Holds(int32_t index, const T3DCoords& coords) {
    T3DCoords c;
    return CoordsAt(index, &c) && c == coords;
}
