// The merged cells of a sheet: a reference list whose entries are the unions' ranges. This form
// is made, stored and read back; its merging comes with the unions' own work.
#pragma once

#include <vector>

#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"

constexpr uint32_t kCUnionListClassTag = 0x0164E042;

class CUnionList : public CSpReferenceList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUnionList(const CObject* owner, CSpContents* contents);
    CUnionList(const RItem& item, TClassInstanceSize size);

    // Before the block moves by the offset (an insertion when `insert`): a union that the move
    // would cut answers kStatusSpProtectedCell when it holds protected cells of a master-locked
    // document; otherwise the number of unions it cuts. With the `removed` cells of a removal,
    // unions wholly among them are not counted and those they cut into are.
    int32_t CheckShift(const T3DRange& moved, const T3DCoords& offset, bool insert,
                       CSpContents* sheet, const T3DRange* removed = nullptr);
    // Before a paste: the number of unions that the destinations cut into (those wholly inside
    // them go, and the pasted cells bring their own); kStatusSpProtectedCell as above.
    int32_t CheckUnions(const TRangeList& destinations, CSpContents* sheet);
    // Moves the unions inside the block by the offset; unions the move cuts go.
    void Shift(const T3DRange& moved, const T3DCoords& offset, bool insert);
    // The unions that meet the range go.
    void DestroyIn(const T3DRange& range);
    // The range grown until every merged cell it touches lies wholly inside it.
    T3DRange WidenedOver(const T3DRange& range);
    // Every entry as it is, and all of them put back (entries made since stay, emptied).
    std::vector<TRefRange> Entries();
    void PutEntries(const std::vector<TRefRange>& entries);
};
