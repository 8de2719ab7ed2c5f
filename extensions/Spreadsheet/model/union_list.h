// The merged cells of a sheet: a reference list whose entries are the unions' ranges, so that
// they move with insertions and removals like every other reference. An entry's first cell (the
// anchor) shows the merged cell; a freed entry has invalid coordinates and is no union. The list
// answers the union queries of the sheet and moves its unions with moved cells.
#pragma once

#include <vector>

#include "core/lists/list_iterator.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"

class CUnionList;

constexpr uint32_t kCUnionListClassTag = 0x0164E042;

// How often the search for a free cell starts over after a jump past a merged cell.
constexpr int32_t kUnionMaxRestarts = 16000;

// Walks the unions of a list in number order, skipping freed entries and those whose range
// is no longer in the sheet.
class TSpUnionListIterator : public TListIterator {
public:
    explicit TSpUnionListIterator(CUnionList* list, bool backwards = false);
    ~TSpUnionListIterator() override;
    bool PlusPlus(int32_t* index);
    bool UPlusPlus(void* out) override { return PlusPlus(static_cast<int32_t*>(out)); }

private:
    CUnionList* unions;
};

class CUnionList : public CSpReferenceList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CUnionList(const CObject* owner, CSpContents* contents);
    CUnionList(const RItem& item, TClassInstanceSize size);

    // A copy keeps only the unions that are still in the sheet.
    CObject* Clone(TClonePB* pb) override;
    // Adds every union's range to the list in the mode of AddWithMode, then unmarks the list.
    void CollectUnionsInto(TRangeList* list, int mode);
    // Widens the range so that the unions that start inside it and stick out of its bottom
    // (right) edge are taken in whole, when together they cover its whole width (height).
    // `mode` (null or 1) allows both directions; with `uniform` the unions sticking out of an
    // edge must all stick out equally far.
    void IntersectUnions(T3DRange* range, const int* mode = nullptr, bool uniform = false);
    // Whether the unions that meet the range cover it in full-width bands (byRows) or
    // full-height bands (byColumns).
    void TilesRange(const T3DRange& range, bool* byRows, bool* byColumns);
    // The number of cells in which unions meet the range; `count` (when given) receives the
    // number of unions that meet it (with `all`), else of those whose anchor lies in it. Both
    // are wide enough for a whole sheet of merged cells.
    int64_t CountUnionCells(const T3DRange& range, int32_t* count, bool all);
    // A merged cell is protected when its first cell is, in a master-locked document: then
    // no edit may dissolve, cut or move it apart.
    static bool UnionProtected(const T3DRange& range, const CSpContents* sheet);
    // The unions of the moved ranges go with them by the offset: the area moved is the ranges,
    // widened (unless `exact`) by the unions that start in them. A union the area holds whole
    // moves; one that a moved range cuts or lands on is dissolved, unless `keep`. The unions as
    // they were go into the sheet's open undo record.
    void MoveUnions(const TRangeList& moved, const T3DCoords& offset, bool exact, bool keep);
    void MoveUnionsInRange(const T3DRange& moved, const T3DCoords& offset, bool exact, bool keep);
    // Before such a move: the unions it would dissolve. A protected one throws
    // kStatusSpProtectedCell; else the user is cautioned with their count (a
    // decline throws the cancellation). Answers the count.
    int32_t WarnBrokenUnions(const TRangeList& moved, const T3DCoords& offset, bool exact);
    int32_t WarnBrokenUnions(const T3DRange& moved, const T3DCoords& offset, bool exact);
    // Counts the unions that meet the ranges (whose anchor they hold, with `anchorsOnly`),
    // without those they hold whole when `notInside`, and cautions the user when there are
    // any. Answers the count.
    int32_t WarnUnionsInRanges(const TRangeList& ranges, bool anchorsOnly, bool notInside);
    // Moves the position (its start when outside) through the range, row by row, past cells
    // that unions cover; with `stopAtAnchor` a union's anchor is a stop. False, with the
    // position cleared, when no free cell is left; `unionIndex` (when given) receives the
    // union of the anchor stopped at, else 0.
    bool NextFreeCell(const T3DRange& range, T3DCoords* position, bool stopAtAnchor,
                      int32_t* unionIndex);
    // The caution of the module's list with a count as its parameter.
    static void CautionCount(CSpContents* sheet, int32_t item, int64_t count);

    // Before the block moves by the offset (an insertion when `insert`): a union that the move
    // would cut answers kStatusSpProtectedCell when it is protected; otherwise the number of unions
    // it cuts. With the `removed` cells of a removal, unions wholly among them are not counted and
    // those they cut into are.
    int32_t CheckShift(const T3DRange& moved, const T3DCoords& offset, bool insert,
                       CSpContents* sheet, const T3DRange* removed = nullptr);
    // Before a paste: whether the destinations cut into a protected union (those wholly inside
    // them go, and the pasted cells bring their own).
    bool CutsProtectedUnion(const TRangeList& destinations, CSpContents* sheet);
    // Moves the unions inside the block by the offset; unions the move cuts go.
    void Shift(const T3DRange& moved, const T3DCoords& offset, bool insert);
    // The unions that meet the range go.
    void DestroyIn(const T3DRange& range);
    // The range grown until every merged cell it touches lies wholly inside it.
    T3DRange WidenedOver(const T3DRange& range);
    // Every entry as it is, and all of them put back (entries made since stay, emptied).
    std::vector<TRefRange> Entries();
    void PutEntries(const std::vector<TRefRange>& entries);

private:
    // The area that a move takes: the ranges, widened by the unions that start in them.
    void MovedArea(const TRangeList& moved, bool exact, TRangeList* area);
    bool CoveredBy(const TRangeList& area, const T3DRange& u, bool exact) const;
};
