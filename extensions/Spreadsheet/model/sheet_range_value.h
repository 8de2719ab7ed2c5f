// A whole range of cells of a sheet carried as one calculation value: the value owns its
// record, and copies of the value copy the record with its list of merged ranges. Its elements
// are the range's cells, columns fastest, then rows, then planes; calculation functions read
// them through the generic element access of value lists or through the two iterators here:
// TOrderedRangeIterator over every cell, TRandomRangeIterator over the cells that hold values.
#pragma once

#include "core/kernel/iterator.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>

class CSpContents;
class TSPVRIterator;
class TValue;

constexpr uint32_t kTypeSheetRangeValue = 0x0165E040;
// What the manager answers for the kind of the value: a value list.
constexpr uint32_t kSheetRangeValueKind = 0x0004B040;

// Iterator flags: value cells only (else every cell), clipped to the used area first, numbers
// only (value cells) or with format information (every cell).
constexpr uint16_t kRangeIterValueCells = 0x2000;
constexpr uint16_t kRangeIterClip = 0x4000;
constexpr uint16_t kRangeIterNumbers = 0x8000;
constexpr uint16_t kRangeIterFlags = kRangeIterValueCells | kRangeIterClip | kRangeIterNumbers;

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
    CSpContents* contents = nullptr; // counted
    int32_t count = 0;               // elements for the current way of walking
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

// Makes *out a sheet range value of the range of the sheet (every cell counted).
void SetSheetRangeValue(CSpContents* sheet, const T3DRange& range, TValue* out);
// Counts the elements anew for the way of walking the flags give.
void CountSheetRange(TSheetRangeValue* record, uint16_t flags);
// The value of element n (1-based) of the record into *out; false past the last element.
bool SheetRangeElement(TSheetRangeValue* record, int32_t n, TValue* out);

// Both iterators fill a TVListIterData: the wanted type in (0: as stored), the element's index
// and value out; the value is held by the iterator until the next step.
class VL_SP_EXPORT TOrderedRangeIterator : public TIndexIterator {
public:
    TOrderedRangeIterator(const TValue* value, uint16_t flags);
    ~TOrderedRangeIterator() override;
    bool UPlusPlus(void* out) override;

private:
    TValue* value;             // a copy of the range, ours
    TValue* current = nullptr; // the element handed out last
    uint16_t flags;
};

class VL_SP_EXPORT TRandomRangeIterator : public TIndexIterator {
public:
    TRandomRangeIterator(const TValue* value, uint16_t flags);
    ~TRandomRangeIterator() override;
    bool UPlusPlus(void* out) override;

private:
    TValue* value;
    TValue* current = nullptr;
    TSPVRIterator* walk = nullptr;
    int32_t delivered = 0;
    uint16_t flags;
};
