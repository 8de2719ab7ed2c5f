// A whole range of cells of a sheet carried as one calculation value: the value owns its
// record, and copies of the value copy the record with its list of merged ranges.
#pragma once

#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;
class TSPVRIterator;

constexpr uint32_t kTypeSheetRangeValue = 0x0165E040;
// What the manager answers for the kind of the value: a value list.
constexpr uint32_t kSheetRangeValueKind = 0x0004B040;

#pragma pack(push, 2)
// A merged range of the value: a word, the range and the running count of elements up to it.
struct TSheetRangeMerged {
    uint32_t word = 0;
    T3DRange range;
    int32_t runningCount = 0;
};
#pragma pack(pop)
static_assert(sizeof(TSheetRangeMerged) == 20);

struct TSheetRangeValue {
    CSpContents* contents = nullptr;
    int32_t count = 0; // elements for the current way of walking
    bool valueCellsOnly = false;
    T3DRange range;    // proper
    int32_t width = 0; // columns
    int32_t planes = 0;
    int32_t height = 0;                  // rows
    TSheetRangeMerged* merged = nullptr; // owned, `mergedCount` entries
    int32_t mergedCount = 0;
    TSPVRIterator* valueIterator = nullptr; // owned; made by the walks over value cells
};

uint32_t SheetRangeValueManager(int32_t operation, void* block);
