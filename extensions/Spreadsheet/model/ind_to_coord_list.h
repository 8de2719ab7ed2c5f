// The reverse map of a sheet's value tree: element i holds the coordinates of the cell whose
// record has index i, all zero when unknown. The tree makes it on first need and keeps it up
// to date as cells come and go; it lives in memory only and is never stored.
#pragma once

#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>

class CSpValueTree;

constexpr uint32_t kCIndToCoordListClassTag = 0x01651042;

class VL_SP_EXPORT CIndToCoordList : public CFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The list of the tree (not counted), without a home: it is never written.
    explicit CIndToCoordList(CSpValueTree* tree);

    // Makes the list again from the tree's cells (indexes naming no record are left out).
    void Rebuild();
    // Enters the coordinates of the index, growing the list to it first.
    void SetAt(int32_t index, const T3DCoords& coords);
    // Forgets the coordinates of the index.
    void ClearAt(int32_t index);
    // The coordinates of the index; false when they are unknown (beyond the list or zero).
    bool CoordsAt(int32_t index, T3DCoords* out);
    // Whether the index stands for these coordinates.
    bool Holds(int32_t index, const T3DCoords& coords);

private:
    CSpValueTree* tree;
};
