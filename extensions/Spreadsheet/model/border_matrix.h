// The borders of a sheet's cells, kept apart from the cells as line segments between them. The
// border manager holds two border matrices: the vertical lines between columns (the first list,
// laid out transposed: its rows are the sheet's columns and its columns the sheet's rows) and
// the horizontal lines between rows (the second list). Line r of the horizontal list lies along
// the top of sheet row r, line 16001 below row 16000. Each edge record holds the border that the
// cell before the line gives it (side A) and the one the cell after it gives (side B), and which
// of the two wins where both are set.
#pragma once

#include "core/kernel/object.h"
#include "extensions/Spreadsheet/model/matrix_data_object.h"
#include "extensions/Spreadsheet/model/new_matrix_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <vector>

class CDrawStyleList;
class CFixedList;
class CSpContents;
class TValue;

constexpr uint32_t kCSpMatrixBorderMgrClassTag = 0x01676842;
constexpr uint32_t kCSpMatrixBorderListClassTag = 0x01677042;
constexpr uint32_t kCSpMatrixBorderObjectClassTag = 0x01677842;

// Side sets of border properties.
constexpr uint32_t kBorderSideLeft = 0x016450B7;
constexpr uint32_t kBorderSideTop = 0x016450C7;
constexpr uint32_t kBorderSideRight = 0x016450D7;
constexpr uint32_t kBorderSideBottom = 0x016450E7;
constexpr uint32_t kBorderSideAll = 0x016450F7;
constexpr uint32_t kBorderSideInnerVertical = 0x01645107;
constexpr uint32_t kBorderSideInnerHorizontal = 0x01645117;
constexpr uint32_t kBorderSideOutline = 0x01645127;
constexpr uint32_t kBorderSideInnerLeft = 0x01645167;
constexpr uint32_t kBorderSideInnerTop = 0x01645177;
constexpr uint32_t kBorderSideInnerRight = 0x01645187;
constexpr uint32_t kBorderSideInnerBottom = 0x01645197;
constexpr uint32_t kBorderSideDefault = 0x016451F7;

// Border properties.
constexpr uint32_t kPropBorderOnOff = 0x0164530A;
constexpr uint32_t kPropBorderPartial = 0x0164526A;
constexpr uint32_t kPropBorderSuppressed = 0x0164533A;
constexpr uint32_t kPropBorderPresence = 0x016451EA;
constexpr uint32_t kPropBorderAccepted = 0x016450BA;
constexpr uint32_t kPropBorderLineStyle = 0x0146001A;
// The value type of a line style index.
constexpr uint32_t kTypeLineStyleIndex = 0x0147C080;
constexpr uint32_t kBorderOn = 0x626F4F6E;  // 'boOn'
constexpr uint32_t kBorderOff = 0x624F6666; // 'bOff'
// The partial length that the partial-line property gives.
constexpr uint16_t kBorderPartialShare = 67;
// Presence answers: no side has a border, all have, some have.
constexpr int32_t kBorderPresenceNone = 1;
constexpr int32_t kBorderPresenceAll = 2;
constexpr int32_t kBorderPresenceMixed = 3;
// Edge flags: the winner, and the marks of a line inside a merged cell.
constexpr uint32_t kBorderWinnerMask = 0x0F;
constexpr uint32_t kBorderWinnerA = 1;
constexpr uint32_t kBorderWinnerB = 2;
constexpr uint32_t kBorderMarks = 0x300;

#pragma pack(push, 2)
// One side of a border line: its line style (0: none) and the share of the segment it leaves
// out (bits 0-6, percent; bit 7: the part left out lies at the far end).
struct TSpBorderSide {
    int16_t style = 0;
    uint16_t partial = 0;
    bool operator==(const TSpBorderSide&) const = default;
};
// A border edge: side A from the cell before the line, side B from the cell after it.
struct TSpBorderEdge {
    TSpBorderSide a;
    TSpBorderSide b;
    uint32_t flags = 0;
    bool operator==(const TSpBorderEdge&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TSpBorderSide) == 4, "a border side is stored in 4 bytes");
static_assert(sizeof(TSpBorderEdge) == 12, "a border edge is stored in 12 bytes");

// The borders of a cell: its left, right, top and bottom sides.
struct TSpAllBorders {
    TSpBorderSide left;
    TSpBorderSide right;
    TSpBorderSide top;
    TSpBorderSide bottom;
    bool operator==(const TSpAllBorders&) const = default;
};
static_assert(sizeof(TSpAllBorders) == 16, "the borders of a cell are four sides");

// One element of a border change.
struct TSpBorderChange {
    uint32_t tag = 0;
    const TValue* value = nullptr;
    uint32_t sideSet = 0;
    // 1: only sides that have a border, 2: only sides that have none, else all.
    int32_t fillMode = 0;
};

// A list of border changes as the border panel sends it to a selection: a fixed list of
// TSpBorderChange elements whose values each hold one reference. The elements as they stand,
// and the references given back (the list emptied) once the changes are applied.
std::vector<TSpBorderChange> SpBorderChangesOf(CFixedList* list);
void SpReleaseBorderChanges(CFixedList* list);

// The records of a border matrix: border edges, each side naming a line style of the
// document's draw styles and each entry holding one use of both sides' styles. The marks of
// a line inside a merged cell are the cell's own: they never travel into new cells.
class VL_SP_EXPORT CSpMatrixBorderObject : public CSpMatrixDataObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpMatrixBorderObject(const CObject* owner) : CSpMatrixDataObject(owner) {}

    void SwapDataBytes(uint8_t* record) const override;
    int16_t EntrySize() const override { return static_cast<int16_t>(2 + sizeof(TSpBorderEdge)); }
    void UseData(const uint8_t* record, bool use, const CObject* in = nullptr) override;
    void SuspendUseCounts() override;
    void ResumeUseCounts() override;
    void ImportData(uint8_t* record, CSpMatrixDataObject* source, TStyleRemapCache* cache) override;
    void ReleaseImported(TStyleRemapCache* cache) override;
    bool EntriesMayExtend(const TMatrixEntry* entries, int32_t count) const override;
    void ClearLocalFlags(uint8_t* record) const override;
    bool HasNonPrintingData(const TMatrixEntry* entries, int32_t count) const override;

    // The draw styles of the list's document (or of `in`'s).
    CDrawStyleList* LineStyles(const CObject* in = nullptr) const;
};

class VL_SP_EXPORT CSpMatrixBorderList : public CSpNewMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpMatrixBorderList(const CObject* owner);
    CSpMatrixBorderList(const RItem& item, TClassInstanceSize size);

    TSpBorderEdge EdgeAt(int16_t column, int16_t row, int16_t plane, T2DRange* run) const;
};

// The borders of one line of cells (a row or a column, over part of the other dimension and of
// the planes), in the coordinates of the two lists: what a sort moves with the cells. The lines
// between the line's cells go whole; of the lines at its ends and along it, only the sides that
// belong to its cells.
struct TSpBorderCellLine {
    TMatrixCopies inner;
    TMatrixBoxes first;  // side B of the crossing line before the first cell
    TMatrixBoxes last;   // side A of the crossing line after the last cell
    TMatrixBoxes before; // side B of the line along the cells' start (their tops or lefts)
    TMatrixBoxes after;  // side A of the line along their end
};

class VL_SP_EXPORT CSpMatrixBorderMgr : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixBorderMgr(const CObject* owner, CSpContents* contents);
    CSpMatrixBorderMgr(const RItem& item, TClassInstanceSize size);
    ~CSpMatrixBorderMgr() override;

    // The draw style a side that is switched on takes.
    void SetDefaultBorderStyle(int16_t style) { defaultBorder = style; }
    int16_t DefaultBorderStyle() const { return defaultBorder; }
    void SetDefault(int16_t style) { SetDefaultBorderStyle(style); }
    int16_t Default() const { return defaultBorder; }
    void SetContents(CSpContents* sheet) { contents = sheet; }
    // The sheet told of each change of either border list (null: nobody), also of a list
    // made later.
    void TellChangesTo(CSpContents* sheet);

    // The vertical-line list and the horizontal-line list; null while absent (or when what was
    // read is no border list).
    CSpMatrixBorderList* FirstBorderList() const;
    CSpMatrixBorderList* SecondBorderList() const;
    void CreateVerticalList();
    void CreateHorizontalList();
    bool HasNoBorders() const;

    // Sets a border property on the side set of every range: kStatusMatrixChanged when a side
    // changed, 0 when none did, or a refusal. Unless `skipProtection`, cells whose format is
    // protected are left out. `styles` is the document's draw-style list.
    int32_t ApplyBorders(uint32_t tag, const std::vector<T3DRange>& ranges, const TValue* value,
                         uint32_t sideSet, int32_t fillMode, bool skipProtection,
                         CDrawStyleList* styles, std::vector<T3DRange>* changed = nullptr);
    int32_t ApplyBorderChanges(const std::vector<TSpBorderChange>& changes,
                               const std::vector<T3DRange>& ranges, CDrawStyleList* styles,
                               std::vector<T3DRange>* changed = nullptr);
    // The changes of the border panel for the user's ranges: protected cells are left out,
    // the ranges are widened to whole merged cells, and the sheet becomes dirty when a side
    // changed.
    int32_t ApplyCheckedChanges(const std::vector<TSpBorderChange>& changes,
                                const std::vector<T3DRange>& ranges, CDrawStyleList* styles,
                                std::vector<T3DRange>* changed = nullptr);
    // What the sides of the side set over the range show: presence (kPropBorderPresence),
    // on or off (kPropBorderOnOff), partial lines, or the line style when it is one throughout
    // (kPropBorderLineStyle: 0 when mixed or none). kStatusSpRangeOutside for an improper
    // range; 0x8003C038 for inner lines of a range without two columns (rows).
    int32_t BorderValueForRange(uint32_t tag, const T3DRange& range, TValue* answer,
                                uint32_t sideSet) const;
    // The sides of the side set over the range: the line styles found, and presence bits (1 a
    // side without border, 2 one with), partial bits (1 a full line, 2 a partial one).
    void CollectBorders(const T3DRange& range, uint32_t sideSet, std::vector<int16_t>* styles,
                        uint16_t* presence, uint16_t* partial) const;
    static int32_t IsBorderProperty(uint32_t tag);
    // Whether some line inside the range is suppressed (an older document's merged cell).
    bool AnySuppressed(const T3DRange& range) const;

    // Structure edits of the sheet applied to both lists: the direction codes of the matrix
    // lists, for the sheet's range.
    void InsertRange(const T3DRange& range, uint32_t direction);
    void RemoveRange(const T3DRange& range, uint32_t direction);
    // Copies the borders of the source's range (with the lines around it) to the range moved by
    // the offset in this manager; line styles of another document's list are brought over.
    void CopyBorders(const CSpMatrixBorderMgr* source, const T3DRange& range,
                     const T3DCoords& offset, CDrawStyleList* from, CDrawStyleList* to);
    // The borders of row `line` (`rows`; else of column `line`) over the range's columns (rows)
    // and planes, and put back at another line.
    TSpBorderCellLine CopyCellLine(bool rows, int16_t line, const T3DRange& range) const;
    void PutCellLine(const TSpBorderCellLine& copy, bool rows, int16_t from, int16_t to,
                     const T3DRange& range);
    // The range grown by one line where borders exist, for redraws.
    void AffectedRange(const T3DRange& range, T3DRange* out) const;
    // Raises the triple to the last cell that has a border (the options as the matrix
    // list's UsedExtent takes them).
    void UsedExtent(T3DCoords* last, uint32_t options = 0) const;
    // The borders of a cell.
    TSpAllBorders BordersOfCell(const T3DCoords& cell) const;

    // Each box of the range's sides in the list of one orientation: the lines (sheet rows for
    // the horizontal list, columns for the vertical one) and their runs.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    // The proper ranges with the cells whose borders are protected cut out.
    std::vector<T3DRange> AllowedRanges(const std::vector<T3DRange>& ranges,
                                        bool skipProtection) const;
    int32_t ApplyOne(const TSpBorderChange& change, const std::vector<T3DRange>& ranges,
                     CDrawStyleList* styles, uint32_t* winnerOverride,
                     std::vector<T3DRange>* changed);
    // A change of the borders counts as a change of the document.
    void CountChange();

    CSpContents* contents = nullptr;       // not counted
    CSpContents* changeReceiver = nullptr; // not counted
    // Stored fields.
    CSpMatrixBorderList* vertical = nullptr;
    CSpMatrixBorderList* horizontal = nullptr;
    int16_t defaultBorder = 0;
};

// Walks the cells of a range row by row and yields runs of cells that share all four borders.
class VL_SP_EXPORT TSpNewMatrixBorderIterator {
public:
    TSpNewMatrixBorderIterator(const CSpMatrixBorderMgr* borders, const T3DRange& range);
    TSpNewMatrixBorderIterator(const TSpNewMatrixBorderIterator&) = delete;
    TSpNewMatrixBorderIterator& operator=(const TSpNewMatrixBorderIterator&) = delete;

    void Reset();
    bool PlusPlus(TSpAllBorders* borders, T3DRange* run);

private:
    const CSpMatrixBorderMgr* manager;
    T3DRange range;
    bool valid = false;
    int16_t row = 0;
    int16_t column = 0;
};
