// The formatting matrices of a sheet: the cell-style matrix gives every cell a TCellStyle, the
// background matrix a fill style. The cell-style matrix keeps its styled ranges in memory and is
// stored in the three-level run-length form of the sheet's matrices (bands of planes, lines of
// rows, entries of columns), with its default record as extra data; the background matrix keeps
// its filled ranges the same way.
#pragma once

#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <utility>
#include <functional>
#include <vector>

class CSpContents;
struct TSpSelPropCache;
struct TStyleIndexList;

// The parts of `box` outside `hole`, at most six ranges without overlaps, appended to `out`.
void SpCutOutRange(const T3DRange& box, const T3DRange& hole, std::vector<T3DRange>* out);

// The styled ranges of a cell-style matrix, later ones standing over earlier ones.
class CDrawStyleList;

using TCellStylePatches = std::vector<std::pair<T3DRange, TCellStyle>>;

// A background record: the patch id that ties the cells of one gradient together (0: the cell
// is drawn on its own) and the fill style of the document's draw styles.
#pragma pack(push, 2)
struct TBackgroundRecord {
    int16_t patch = 0;
    int16_t fill = 0;
    bool operator==(const TBackgroundRecord&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TBackgroundRecord) == 4, "a background record is stored in 4 bytes");
// The filled ranges of a background matrix, later ones standing over earlier ones.
using TBackgroundPatches = std::vector<std::pair<T3DRange, TBackgroundRecord>>;

constexpr uint32_t kCSpMatrixCellStyleListClassTag = 0x01674042;
constexpr uint32_t kCSpMatrixBgStyleListClassTag = 0x01673842;

// The stored form of a matrix: a line is {row count, entry count, entries}, an entry
// {column count, data record}; a band element holds its plane count in the high half and its
// line count in the low one.
constexpr int16_t kCellStyleEntrySize = 10;
constexpr int16_t kBgEntrySize = 6;
constexpr int16_t kMatrixRowMaximum = 16000;
constexpr int32_t kMatrixLineHeader = 4;
constexpr uint32_t kEntryMatrixDefaultData = 0x01671817;
constexpr uint32_t kFieldMatrixBands = 0x01671845;

class CSpMatrixCellStyleList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixCellStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size);
    // Before the list is written its styled ranges become the stored lines and bands; once read
    // back, the lines become styled ranges again (a malformed matrix throws kStatusBadCluster).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    void SetDefault(const TCellStyle& style) { defaultStyle = style; }
    const TCellStyle& Default() const { return defaultStyle; }
    // The style of a cell.
    TCellStyle CellStyleAt(const T3DCoords& cell) const;
    // Gives the cells of the range the style (the last style given to a cell stands). Run time
    // only in this form: the stored matrix of styles comes with the formatting matrices.
    void SetRangeStyle(const T3DRange& range, const TCellStyle& style);
    // The first column from `col` on (backwards: down to `col`) of the row in first..end-1
    // whose style lacks the flags, or 0 when none.
    int16_t FindColumnWithout(uint32_t flags, int16_t row, int16_t plane, int16_t first,
                              int16_t end, bool forwards) const;
    // Each style that a cell of the ranges has goes into the cache once.
    void CollectProps(const std::vector<T3DRange>& ranges, TSpSelPropCache* cache) const;
    // Whether some cell of the range has a style with one of the flags.
    bool AnyWithFlags(const T3DRange& range, uint32_t flags) const;
    // The parts of the range (without overlaps) whose cells' styles `pick` chooses, appended to
    // `parts`.
    void StyledParts(const T3DRange& range, const std::function<bool(const TCellStyle&)>& pick,
                     std::vector<T3DRange>* parts) const;
    // The parts of the range (without overlaps) whose styles refuse the changes `what`
    // (protection bits, TCellStyle::CheckProtection), and the refusal of the first of them: 0
    // when every cell may change.
    int32_t ProtectedParts(const T3DRange& range, uint32_t what,
                           std::vector<T3DRange>* parts) const;
    // The styles of the cells of the block follow them when the block moves by the offset.
    void ShiftLines(const T3DRange& moved, const T3DCoords& offset);
    // The styles of removed lines (or a removed block) go.
    void DeleteLines(const T3DRange& removed, int axis);
    // Sets a cell-style property on every cell of the range, each cell keeping the rest of its
    // own style: kStatusCellStyleChanged when a style changed, 0 when none did, or the refusal
    // of the first cell style that refuses (nothing is changed then).
    int32_t SetRangeProperty(const T3DRange& range, uint32_t tag, const TValue* value);
    // The same for any change of a cell style: `change` answers kStatusCellStyleChanged when
    // it changed the style, 0 when not, or a refusal.
    int32_t ChangeRangeStyles(const T3DRange& range,
                              const std::function<int32_t(TCellStyle*)>& change);
    // Every styled range as it is, and all of them put back (an edit's undo exchanges them).
    const TCellStylePatches& Patches() const { return patches; }
    void PutPatches(TCellStylePatches given) { patches = std::move(given); }
    // The stored form, as the last write left it or a read brought it (for tests).
    CList32& Bands() { return bands; }
    bool IsAllDefault() const { return allDefault; }

private:
    // The styled ranges as run-length lines and bands, merged where neighbours are equal.
    void StoreLines();
    // The lines read become styled ranges; the stored lines are dropped.
    void TakeStoredLines(bool swapped);

    // Stored fields.
    int16_t entrySize = kCellStyleEntrySize;
    int16_t rowMaximum = kMatrixRowMaximum;
    CList32 bands;
    bool allDefault = true;
    // Extra data.
    TCellStyle defaultStyle;
    // The memory form.
    TCellStylePatches patches;
};

class CSpMatrixBgStyleList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixBgStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size);

    // Before the list is written its filled ranges become the stored lines and bands; once
    // read back, the lines become filled ranges again (a malformed matrix throws
    // kStatusBadCluster).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The default record: a zeroed 4-byte patch whose second half-word is the fill style.
    void SetDefault(int16_t background) { defaultBackground = background; }
    int16_t Default() const { return defaultBackground; }
    // Each fill style that a cell of the ranges has joins the list.
    void CollectFills(const std::vector<T3DRange>& ranges, TStyleIndexList* out) const;
    // The fill style of a cell.
    int16_t BackgroundAt(const T3DCoords& cell) const;
    // Gives the cells of the range the fill style, drawn cell by cell (the last fill given to a
    // cell stands).
    void SetRangeBackground(const T3DRange& range, int16_t fill);
    // Gives the cells of the range the record as it stands: a copied cell keeps its place in a
    // gradient.
    void SetRangeRecord(const T3DRange& range, TBackgroundRecord record);
    // A patch id not given out before (the counter wraps past the last one).
    int16_t NewPatch();
    // Sets a fill property on the cells of each range through the document's draw styles,
    // each cell's fill changed into its variant (equal fills of one call sharing the change).
    // A cell whose fill is then a gradient joins the range's new patch, so that the gradient
    // runs across the range; other cells are drawn on their own. A range that covers the sheet
    // changes the default fill too. kStatusStyleChanged when a fill changed, 0 when none did,
    // or the first refusal of the draw styles (that cell keeps its fill). The holder's use of
    // a fill is taken before it changes: the matrix names its fills without counting, and a
    // fill it names is never freed.
    int32_t SetPropertyForRanges(const std::vector<T3DRange>& ranges, uint32_t tag,
                                 const TValue* value, CDrawStyleList* styles,
                                 std::vector<T3DRange>* changed);
    // The fills of the cells of the block follow them when the block moves by the offset.
    void ShiftLines(const T3DRange& moved, const T3DCoords& offset);
    // The fills of removed lines (or a removed block) go.
    void DeleteLines(const T3DRange& removed, int axis);
    // Every filled range as it is, and all of them put back (an edit's undo exchanges them).
    const TBackgroundPatches& Patches() const { return patches; }
    void PutPatches(TBackgroundPatches given) { patches = std::move(given); }
    int16_t PatchCounter() const { return patchCounter; }
    // The stored form, as the last write left it or a read brought it (for tests).
    CList32& Bands() { return bands; }
    bool IsAllDefault() const { return allDefault; }

private:
    // Stored fields.
    int16_t entrySize = kBgEntrySize;
    int16_t rowMaximum = kMatrixRowMaximum;
    CList32 bands;
    bool allDefault = true;
    int16_t patchCounter = 0;
    // Extra data.
    int16_t defaultBackground = 0;
    // The memory form.
    TBackgroundPatches patches;
};
