// CSpScrap: the clipboard sheet. Copied cells travel as a complete sheet that also remembers
// the ranges that were copied (as they lie in it), their bounding range and the sheet they came
// from. Pasting lays those ranges out in tiles over the destination. A clipboard sheet read
// back from the clipboard or from a stored document is outside data: its ranges are checked
// against the sheet and against their bounding range each time they are used, and a clipboard
// sheet whose ranges do not hold together refuses to paste.
#pragma once

#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/range_list.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCSpScrapClassTag = 0x0164E842;
// Persistent fields: the copied ranges (one range value, or a list of them) and their
// bounding range.
constexpr uint32_t kFieldScrapRanges = 0x0164E815;
constexpr uint32_t kFieldScrapBounds = 0x0164E825;
// The sheet flag every clipboard sheet carries: its formulas are not recalculated.
constexpr uint32_t kSpFlagScrap = 0x00000010;
// The most ranges a clipboard sheet holds (a range list's count is 16-bit).
constexpr int32_t kScrapMaxRanges = 32767;
// The option of a destination list that says the clipboard sheet holds one range.
constexpr uint8_t kRangeListSingleSource = kRangeListReported;
// The most destination ranges one paste lays out: what a range list holds. A layout of more
// (a small block over the whole sheet) is refused with kStatusOutOfMemory.
constexpr int64_t kScrapMaxDestinations = kRangeListMaxCount;

class CSpScrap : public CSpContents {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpScrap(const CObject* owner, int32_t parameter);
    CSpScrap(const RItem& item, TClassInstanceSize size);
    ~CSpScrap() override;

    // Hands out the cell data of the copied ranges for the business chart; the rest goes to
    // the sheet.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The copied ranges become those of the list; the bounding range joins them (all zero for
    // an empty list).
    void SetRanges(const TRangeList& ranges);
    // The copied ranges, checked: false (and `out` empty) when the stored ranges are not
    // a list of ranges of the sheet that the bounding range bounds.
    bool Ranges(std::vector<T3DRange>* out) const;
    const T3DRange& Bounds() const { return bounds; }
    // The sheet the cells were copied from: held so that it can be asked whether it still
    // exists. Null drops the hold.
    void SetSource(CObject* object);
    // The source while it exists, else null.
    CObject* Source() const;
    // The destination ranges of a paste at `destination`: the copied ranges moved into every
    // tile. Answers the number of tiles. kStatusSpRangeOutside for an improper bounding range,
    // kStatusSpNoTileFits when the block does not fit the sheet at the destination,
    // kStatusOutOfMemory for more destination ranges than a list holds,
    // kStatusSpImproperSource for stored ranges that do not hold together (thrown).
    int32_t DestinationRanges(const T3DRange& destination, TRangeList* out) const;

    // The copied ranges as they are stored, for tests and readers of the stored form.
    const TValue& StoredRanges() const { return rangesValue; }

private:
    TValue rangesValue;
    T3DRange bounds;
    CObject* source = nullptr; // zombie-held
};
