// CSortSpUnDoer: the sort of a sheet's range by its rows or columns (its lines), which is at the
// same time the undo record of that sort. The lines are put into groups, the groups ordered by
// the cells of up to three key lines, and a mapping of each line to its new place is built;
// the lines then move in place along the mapping, one cycle of the permutation at a time, with
// one line of value indices held aside. Undo and redo invert the mapping and move the lines
// again.
#pragma once

#include "extensions/Spreadsheet/contents/col_row_form.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CSpContents;
class TSpExchangeList;
class TValue;
struct TCellDataSp;

constexpr uint32_t kCSortSpUnDoerClassTag = 0x01668842;
// The kind of the undo record: the sort message's own tag.
constexpr uint32_t kSortUndoKind = 0x01668814;

// Sort directions and the descending order of a key.
constexpr uint32_t kSortRows = 0x726F7757;       // 'rowW': rows move, keys name columns
constexpr uint32_t kSortColumns = 0x636F6C57;    // 'colW': columns move, keys name rows
constexpr uint32_t kSortDescending = 0x73446573; // 'sDes'
// Grouping of the lines: a fixed number of lines, groups that start at a cell style, groups
// that start at a non-empty key cell.
constexpr uint32_t kSortGroupLines = 0x67724C6E; // 'grLn'
constexpr uint32_t kSortGroupStyle = 0x67725374; // 'grSt'
constexpr uint32_t kSortGroupEmpty = 0x6772456D; // 'grEm'

// Elements of the sort message: its key list and its direction.
constexpr uint32_t kElemSortKeys = 0x01668817;
// Whether the cell styles, the fills and the borders move with the values.
constexpr uint32_t kElemSortMovesStyles = 0x016688A7;
constexpr uint32_t kElemSortMovesBackgrounds = 0x016688C7;
constexpr uint32_t kElemSortMovesBorders = 0x016688D7;
constexpr uint32_t kElemSortDirection = 0x01668827;
// Elements of a key record: the key (a range, or a reference text) and its order.
constexpr uint32_t kElemSortKey = 0x01668887;
constexpr uint32_t kElemSortOrder = 0x01668897;

// The sort's errors.
constexpr int32_t kStatusSortBadRequest = static_cast<int32_t>(0x81668818);
constexpr int32_t kStatusSortBadKey1 = static_cast<int32_t>(0x81668828);
constexpr int32_t kStatusSortBadKey2 = static_cast<int32_t>(0x81668838);
constexpr int32_t kStatusSortBadKey3 = static_cast<int32_t>(0x81668848);
constexpr int32_t kStatusSortBadGroupSize = static_cast<int32_t>(0x81668868);
constexpr int32_t kStatusSortNoGroupStyle = static_cast<int32_t>(0x81668878);
constexpr int32_t kStatusSortUnions = static_cast<int32_t>(0x81668888);

// Order codes of comparisons.
constexpr uint16_t kSortLess = 2;
constexpr uint16_t kSortEqual = 1;
constexpr uint16_t kSortGreater = 4;

constexpr int kSortMaxKeys = 3;

class CSortSpUnDoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Checks the key list against the range and direction; throws the error of the first bad
    // key (kStatusSortBadKey1..3).
    static void CheckSortKeys(CSpContents* contents, uint32_t direction, const T3DRange& range,
                              const TValue* keys);
    // The line (column for rows, row for columns) that the first key of the list names; 0 when
    // it names none.
    static int16_t FirstKeyLine(uint32_t direction, const TValue* keys);

    // The range is clipped to the used area of the sheet; the keys are read from the list
    // (none: the first line across, ascending).
    CSortSpUnDoer(const CObject* owner, CSpContents* contents, uint32_t direction,
                  const T3DRange& range, const TValue* keys, int16_t linesPerGroup,
                  int16_t groupStyle, bool moveStyles, bool moveBackgrounds, bool referencesFollow,
                  bool moveBorders, bool wholeLines);
    ~CSortSpUnDoer() override;
    CSortSpUnDoer(const CSortSpUnDoer&) = delete;
    CSortSpUnDoer& operator=(const CSortSpUnDoer&) = delete;

    // Builds the groups of lines; false when there is nothing to sort (one group at most).
    // A merged cell that reaches into the range from outside or out of it throws
    // kStatusSortUnions.
    bool SetupGroupList();
    // Orders the groups by their first lines' key cells; equal groups keep their order.
    bool SortSp();
    // Turns the ordered groups into the mapping of each line to its new place.
    void SetupCRMapping();
    // Whether the mapping leaves every line in its place (the lines were in order already).
    bool MovesNoLine() const;
    // Replaces the mapping by its inverse over the lines already moved; false when no line
    // moved (the mapping is then gone).
    bool ReverseCRMapping();
    // Moves every line along the mapping.
    void ExchangeColsRows(bool mayYield, bool restoreValueTypes);
    // Formulas that name moved cells, and moved formulas, get their references renewed.
    void CleanUpReferences();
    // Tells the sheet that the range changed: sizes, overflow, views, sort functions.
    void NotifyChanged();
    void UndoRedo() override;

    // Compares two non-empty cells: kSortLess, kSortEqual or kSortGreater.
    uint16_t CompareCells(const TCellDataSp& a, const TCellDataSp& b, int32_t indexA,
                          int32_t indexB);

    const T3DRange& Range() const { return range; }
    bool Undone() const { return undone; }
    int16_t Key(int k) const { return keys[k]; }
    bool Descending(int k) const { return descending[k]; }
    // The mapping: entry k holds the destination of line (first line + k), negative once moved.
    const std::vector<int32_t>& Mapping() const { return mapping; }
    // What the request asked to move along with the values, and how lines are grouped.
    bool MovesStyles() const { return moveStyles; }
    bool MovesBackgrounds() const { return moveBackgrounds; }
    bool MovesBorders() const { return moveBorders; }
    bool WholeLines() const { return wholeLines; }
    int16_t LinesPerGroup() const { return linesPerGroup; }
    int16_t GroupStyle() const { return groupStyle; }

    // How the merged cells of the range take part: 0 undecided, 1 the user is asked, 2 they
    // move with their cells, 3 they stay in place (values move into them).
    int16_t UnionPolicy() const { return unionParams ? unionParams->policy : 0; }

    // The unions (merged cells) inside the range while it is sorted.
    struct TSortUnionParams {
        std::vector<T3DRange> unions; // by start along, then start across
        int16_t policy = 0;
        std::vector<T3DRange> mask; // the pattern of the first group with merged cells, relative
        int16_t maskSize = 0;       // that group's lines less its covered lines
        bool haveMask = false;
        std::vector<int16_t> covered; // runs [first, end) of covered lines
    };

private:
    struct TSortGroup {
        int16_t first;
        int16_t count;
    };
    // The merged cells that intersect the range; throws kStatusSortUnions for one that reaches
    // into the range from outside or out past its end with more than its first cell.
    void SetupUnionParams();
    // The runs of lines that merged cells begun on earlier lines cover all across the range.
    void CalcEmptyLines();
    // The number of covered lines within first..first+count-1.
    int16_t SumEmptyLines(int16_t first, int16_t count) const;
    bool IsCoveredLine(int16_t line) const;
    // Holds a group's merged cells against the first group's pattern and settles what the
    // merged cells must do (move or stay); throws kStatusSortUnions when they can do neither.
    void CompareMask(int16_t first, int16_t count);
    void CreateMask(int16_t first, int16_t count);
    void NeedPolicy(bool move, bool stay);
    // The merged cell as seen from a group: along from the group's first line, covered lines
    // not counted.
    T3DRange RelativeToGroup(const T3DRange& u, int16_t first) const;

    CSpContents* LiveContents() const;
    int16_t FirstLine() const;
    int16_t EndLine() const;
    int16_t AcrossStart() const;
    int16_t AcrossEnd() const;
    T3DCoords CellAt(int16_t line, int16_t across, int16_t plane) const;
    // A group starting at `first` with `count` lines, grown over the merged cells that start in
    // it and reach beyond it.
    int16_t AllowThisGroup(int16_t first, int16_t count) const;
    // Orders two groups by their first lines' key cells, then by their places.
    bool GroupLess(const TSortGroup& a, const TSortGroup& b);
    uint16_t CompareGroups(const TSortGroup& a, const TSortGroup& b);
    void ShiftColRowToCache(int16_t line);
    void ShiftOneColRow(int16_t from, int16_t to);
    void ShiftCacheToColRow(int16_t to);
    // Puts one line's value indices (the cache's when `fromCache`) into line `to`.
    void WriteLine(const std::vector<int32_t>& indices, int16_t from, int16_t to);
    // Merged cells whose first line moved go with it.
    void MoveUnions(const std::vector<int32_t>& destinations);
    // When cell styles stay, each moved value takes the value type (automatic, text, wrapped
    // text) of the style at its new place.
    void ShiftDefaultValueTypes(bool restore);
    // The formatting of one line over the range, of each matrix the request moves (cell
    // styles, backgrounds), and put back at another line.
    struct TLineFormats {
        std::vector<TMatrixCopies> matrices;
        TSpBorderCellLine borders;
        // The line's row height or column width, when whole lines move.
        TColRowForm form;
        bool hasForm = false;
    };
    TLineFormats CopyLineFormats(int16_t line) const;
    void PutLineFormats(const TLineFormats& formats, int16_t from, int16_t to);
    // The matrices that move with the values.
    std::vector<CSpNewMatrixList*> MovingMatrices() const;
    // The cells of one line of the range.
    T3DRange LineRange(int16_t line) const;

    CSpContents* contents;
    T3DRange range;
    std::vector<int32_t> mapping;
    int16_t cachedLine = 0;
    std::vector<int32_t> cache;
    TLineFormats cachedFormats;
    int16_t keys[kSortMaxKeys] = {0, 0, 0};
    bool descending[kSortMaxKeys] = {false, false, false};
    bool byRows = true;
    bool moveStyles = false;
    bool moveBackgrounds = false;
    bool moveBorders = false;
    bool referencesFollow = false;
    bool wholeLines = false;
    bool undone = false;
    int16_t linesPerGroup = 0;
    int16_t groupStyle = 0;
    std::vector<TSortGroup> groups;
    std::unique_ptr<TSpExchangeList> movedCells;
    std::unique_ptr<TSortUnionParams> unionParams;
};
