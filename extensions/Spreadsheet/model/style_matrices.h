// The formatting matrices of a sheet: the cell-style matrix gives every cell a TCellStyle, the
// background matrix a fill style. Both are run-length matrix lists over the whole sheet space
// (bands of planes, lines of rows, entries of columns) with their default record.
#pragma once

#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/matrix_data_object.h"
#include "extensions/Spreadsheet/model/new_matrix_list.h"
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

class CDrawStyleList;

// The boxes of a matrix whose records differ from its default, without overlaps.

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
// The boxes of a background matrix whose records differ from its default.
using TBackgroundPatches = std::vector<std::pair<T3DRange, TBackgroundRecord>>;

constexpr uint32_t kCSpMatrixCellStyleListClassTag = 0x01674042;
constexpr uint32_t kCSpMatrixBgStyleListClassTag = 0x01673842;

constexpr uint32_t kCSpMatrixCellStyleObjectClassTag = 0x01674842;
constexpr uint32_t kCSpMatrixBgStyleObjectClassTag = 0x01676042;

constexpr int16_t kCellStyleEntrySize = 10;
constexpr int16_t kBgEntrySize = 6;
constexpr int16_t kMatrixRowMaximum = 16000;

// The records of a cell-style matrix: a TCellStyle names a character style of the document's
// text styles and a format of its format list, each entry holding one use of both. The
// merged-cell mark is the cell's own: it never travels into new cells and does not count when
// records are compared for the fill rules.
class VL_SP_EXPORT CSpMatrixCellStyleObject : public CSpMatrixDataObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpMatrixCellStyleObject(const CObject* owner) : CSpMatrixDataObject(owner) {}

    void SwapDataBytes(uint8_t* record) const override;
    int16_t EntrySize() const override { return kCellStyleEntrySize; }
    // Cell-style properties change the flag word; any other tag the character style, through
    // the text styles (the entry's use moving to the variant).
    int32_t SetPropertyOnEntries(TMatrixEntry* entries, int32_t first, int32_t count, uint32_t tag,
                                 const TValue* value, TStyleRemapCache* cache,
                                 void* extra) override;
    int32_t SetPropertyOnData(uint8_t* record, uint32_t tag, const TValue* value,
                              TStyleRemapCache* cache) override;
    void UseData(const uint8_t* record, bool use, const CObject* in = nullptr) override;
    void SuspendUseCounts() override;
    void ResumeUseCounts() override;
    void ImportData(uint8_t* record, CSpMatrixDataObject* source, TStyleRemapCache* cache) override;
    void ReleaseImported(TStyleRemapCache* cache) override;
    bool EntriesMayExtend(const TMatrixEntry* entries, int32_t count) const override;
    bool EntryDataEquals(const uint8_t* a, const uint8_t* b, uint8_t* out) const override;
    void ClearLocalFlags(uint8_t* record) const override;
};

// The records of a background matrix: a patch id and a fill style of the document's draw
// styles, each entry holding one use of the fill.
class VL_SP_EXPORT CSpMatrixBgStyleObject : public CSpMatrixDataObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpMatrixBgStyleObject(const CObject* owner) : CSpMatrixDataObject(owner) {}

    void SwapDataBytes(uint8_t* record) const override;
    int16_t EntrySize() const override { return kBgEntrySize; }
    // Sets a fill property on each entry's fill; `extra` is a TBgPatchUse: a cell whose fill is
    // then a gradient joins its patch.
    int32_t SetPropertyOnEntries(TMatrixEntry* entries, int32_t first, int32_t count, uint32_t tag,
                                 const TValue* value, TStyleRemapCache* cache,
                                 void* extra) override;
    int32_t SetPropertyOnData(uint8_t* record, uint32_t tag, const TValue* value,
                              TStyleRemapCache* cache) override;
    void UseData(const uint8_t* record, bool use, const CObject* in = nullptr) override;
    void SuspendUseCounts() override;
    void ResumeUseCounts() override;
    void ImportData(uint8_t* record, CSpMatrixDataObject* source, TStyleRemapCache* cache) override;
    void ReleaseImported(TStyleRemapCache* cache) override;
    // The fill style only.
    void GetEntryData(const TMatrixEntry& entry, void* out) const override;
    bool HasNonPrintingData(const TMatrixEntry* entries, int32_t count) const override;

private:
    CDrawStyleList* Fills(const CObject* in = nullptr) const;
};

// The patch of one background change: the id its gradients take, and whether one took it.
struct TBgPatchUse {
    int16_t patch = 0;
    bool used = false;
};

// The kind of a style notice of the document's number formats.
constexpr uint32_t kFormatListNoticeKind = 0x0147B880;

class VL_SP_EXPORT CSpMatrixCellStyleList : public CSpNewMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixCellStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixCellStyleList(const RItem& item, TClassInstanceSize size);

    // The default style: the cells that held the old one take it.
    void SetDefault(const TCellStyle& style);
    TCellStyle Default() const;
    // The style of a cell.
    TCellStyle CellStyleAt(const T3DCoords& cell) const;
    // Gives the cells of the range the style.
    void SetRangeStyle(const T3DRange& range, const TCellStyle& style);
    // The first column from `col` on (backwards: down to `col`) of the row in first..end-1
    // whose style lacks the flags, or 0 when none.
    int16_t FindColumnWithout(uint32_t flags, int16_t row, int16_t plane, int16_t first,
                              int16_t end, bool forwards) const;
    // The largest of `start` and the stamps of the character styles the cells name, against
    // which the sheet decides whether a change of the document's styles touches it; for a
    // change of the format list (kind kFormatListNoticeKind) `start` + 1 when the cells have a
    // format list, so that such a change always counts. The styles are those of the document
    // of `in` (else of the list).
    uint16_t MaxCharStyleStamp(uint16_t start, uint32_t kind, const CObject* in = nullptr) const;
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
    // Sets a cell-style property on every cell of the range, each cell keeping the rest of its
    // own style: kStatusCellStyleChanged when a style changed, 0 when none did, or the refusal
    // of the first cell style that refuses (nothing is changed then).
    int32_t SetRangeProperty(const T3DRange& range, uint32_t tag, const TValue* value);
    // The same for any change of a cell style: `change` answers kStatusCellStyleChanged when
    // it changed the style, 0 when not, or a refusal.
    int32_t ChangeRangeStyles(const T3DRange& range,
                              const std::function<int32_t(TCellStyle*)>& change);
    // Every box whose style is not the default, and all of them put back over the default (an
    // edit's undo exchanges them).
    TCellStylePatches Patches() const;
    void PutPatches(const TCellStylePatches& given);
    // Adds or gives back the uses of the styles that kept boxes name (an undo record's).
    void UsePatches(const TCellStylePatches& kept, bool use);
    // Sets a property (a cell-style one or a character one) on every cell of the range
    // through the data object, one new style per distinct old one for the whole `cache`.
    int32_t SetStyleProperty(const T3DRange& range, uint32_t tag, const TValue* value,
                             TStyleRemapCache* cache);
};

class CSpMatrixBgStyleList : public CSpNewMatrixList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpMatrixBgStyleList(const CObject* owner, CSpContents* contents);
    CSpMatrixBgStyleList(const RItem& item, TClassInstanceSize size);

    // The default record: a zeroed 4-byte patch whose second half-word is the fill style; the
    // cells that held the old one take it.
    void SetDefault(int16_t background);
    int16_t Default() const;
    // Each fill style that a cell of the ranges has joins the list.
    void CollectFills(const std::vector<T3DRange>& ranges, TStyleIndexList* out) const;
    // The fill style of a cell.
    int16_t BackgroundAt(const T3DCoords& cell) const;
    // Gives the cells of the range the fill style, drawn cell by cell.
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
    // Every box whose record is not the default, and all of them put back over the default (an
    // edit's undo exchanges them).
    TBackgroundPatches Patches() const;
    void PutPatches(const TBackgroundPatches& given);
    // Adds or gives back the uses of the fills that kept boxes and a kept default name.
    void UsePatches(const TBackgroundPatches& kept, int16_t keptDefault, bool use);
    int16_t PatchCounter() const { return patchCounter; }

private:
    // Stored field.
    int16_t patchCounter = 0;
};
