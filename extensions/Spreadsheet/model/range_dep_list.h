// CRangeDepList: for every value cell inside a referenced range, the dependency indexes of all
// the ranges that contain it, so that a change of one cell reaches the formulas that read it
// through a range. Kept only while the document is open: it is built from the reference list
// on first use and again whenever a range dependency changed.
#pragma once

#include "core/kernel/object.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <map>
#include <vector>

class CSpContents;

constexpr uint32_t kCRangeDepListClassTag = 0x01650842;

class CRangeDepList : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CRangeDepList(CSpContents* contents);

    void MarkDirty() { dirty = true; }
    bool Dirty() const { return dirty; }
    // Builds the map again when it is marked.
    void Build();
    // A value cell was made: the ranges with a dependency that contain it list it.
    void AddCell(int32_t index, const T3DCoords& cell);
    bool HasEntries(int32_t index);
    // A new array (the caller frees it with std::free) of the cell's dependency indexes and
    // their count; null and 0 for none.
    int32_t Dependencies(int32_t index, int32_t** out);

private:
    CSpContents* contents; // not counted: the contents owns the list
    bool dirty = true;
    std::map<int32_t, std::vector<int32_t>> cells;
};
