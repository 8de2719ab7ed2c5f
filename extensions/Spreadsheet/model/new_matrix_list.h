// A formatting matrix of a sheet: one data record for every cell of the whole sheet space, in
// three nested run-length levels: bands of planes, lines of rows within a band (all planes of a
// band share its lines), entries of columns within a line. Cells nobody formatted hold the
// default record; there are no holes. After every change equal neighbours are joined again, so
// that the memory follows the number of distinct runs, not of cells.
//
// The list keeps its levels in memory and writes them as its stored form: one byte record per
// line {16-bit row count, 16-bit entry count, entries of {16-bit column count, data record}},
// the band list of 32-bit elements (plane count in the high half, line count in the low one)
// and the default record as extra data.
#pragma once

#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

// Options of UsedExtent (the variant bits of a used-area request).
constexpr uint32_t kMatrixExtentCountAll = 0x00010000;
constexpr uint32_t kMatrixExtentPrinted = 0x00040000;
constexpr uint32_t kMatrixExtentVariants = 0x00070000;

class CSpContents;
class CSpMatrixDataObject;

constexpr uint32_t kCSpNewMatrixListClassTag = 0x01671842;

// Every dimension covers cells 1..16000; a range's end is one past its last cell.
constexpr int16_t kMatrixCells = 16000;
// The largest data record that a matrix keeps (the border edge).
constexpr int kMatrixRecordMax = 12;
// The stored line header: row count and entry count.
constexpr int32_t kMatrixLineHeader = 4;
constexpr uint32_t kEntryMatrixDefaultData = 0x01671817;
constexpr uint32_t kFieldMatrixEntrySize = 0x01671825;
constexpr uint32_t kFieldMatrixRowMaximum = 0x01671835;
constexpr uint32_t kFieldMatrixBands = 0x01671845;
constexpr uint32_t kFieldMatrixAllDefault = 0x01671855;

// The kinds of a normalised range.
constexpr int kMatrixRangeBlock = -1;
constexpr int kMatrixRangeColumns = 0;
constexpr int kMatrixRangeRows = 1;
constexpr int kMatrixRangePlanes = 3;

// The option bits of a list.
constexpr uint8_t kMatrixOptionsSet = 0x01;
constexpr uint8_t kMatrixFillFromNeighbours = 0x02;

using TMatrixRecord = std::array<uint8_t, kMatrixRecordMax>;

struct TMatrixEntry {
    int16_t columns = 0;
    TMatrixRecord data{};
};
struct TMatrixLine {
    int16_t rows = 0;
    std::vector<TMatrixEntry> entries;
};
struct TMatrixBand {
    int16_t planes = 0;
    std::vector<TMatrixLine> lines;
};
// Boxes of cells with their records.
using TMatrixBoxes = std::vector<std::pair<T3DRange, TMatrixRecord>>;

// A copy of the lines of one band over a block: `block` is the cells it was taken from (the
// band's planes within the block), each line cut to the block's columns and rows.
struct TMatrixCopy {
    T3DRange block;
    std::vector<TMatrixLine> lines;
};
using TMatrixCopies = std::vector<TMatrixCopy>;

// How copies are pasted: moved by `offset`, repeated `across`, `down` and `back` times one
// `step` apart (a step of 0 in a dimension: the copies' own extent there); cells outside `clip`
// (normalised first; none: the whole sheet) keep their records.
struct TMatrixPaste {
    T3DCoords offset;
    int16_t across = 1;
    int16_t down = 1;
    int16_t back = 1;
    T3DCoords step;
    const T3DRange* clip = nullptr;
    // Long pastes give other threads their turn between repetitions.
    bool yield = false;
};

// What the cells that a move vacates receive: the default record, their own records with the
// marks that must not travel cleared, or the record that surrounds the block.
constexpr int kMatrixFillDefault = 0;
constexpr int kMatrixFillKeep = 1;
constexpr int kMatrixFillSurrounding = 4;

class VL_SP_EXPORT CSpNewMatrixList : public CVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A list of `recordSize` bytes per record whose bands have lines over `rowMaximum` rows;
    // it holds the all-zero default record over the whole sheet.
    CSpNewMatrixList(const CObject* owner, int16_t recordSize, int16_t rowMaximum);
    CSpNewMatrixList(const RItem& item, TClassInstanceSize size);
    ~CSpNewMatrixList() override;

    // The data object that interprets the records (owned; none: records are plain bytes
    // that name no styles). Setting one binds it to the list.
    CSpMatrixDataObject* DataObject() const { return dataObject; }
    void SetDataObject(CSpMatrixDataObject* object);
    // The sheet told (with `tag`) each time the list changed, so that it drops what it knows
    // of the list's extent; null tells nobody. Not counted, never stored.
    void TellChangesTo(CSpContents* sheet, uint32_t tag) {
        changeReceiver = sheet;
        changeTag = tag;
    }
    // Every entry of every line holds one use of each style its record names, and so does the
    // default record; the list keeps them so after each change. Gives all of them back (the
    // list leaves its document, or its records are dropped unseen).
    void GiveBackUses();
    // Adds or gives back one use of the styles of each box's record: copies kept outside the
    // list (an undo record's) hold uses too.
    void UseBoxes(const TMatrixBoxes& boxes, bool use);

    // Before the list is written its levels become the stored lines and bands; once read back
    // the lines become the levels again (a malformed matrix throws kStatusBadCluster).
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The record becomes the default and the whole sheet holds it.
    void InitializeMatrix(const void* record);
    int16_t EntrySize() const { return entrySize; }
    int16_t RecordSize() const { return static_cast<int16_t>(entrySize - 2); }
    int16_t RowMaximum() const { return rowMaximum; }
    bool IsAllDefault() const { return allDefault; }
    void GetDefaultData(void* out) const;
    const TMatrixRecord& DefaultRecord() const { return defaultRecord; }
    uint8_t Options() const { return options; }
    void SetOptions(uint8_t bits) { options = bits; }

    // Normalises a range to this list (sentinels to whole dimensions, reversed pairs swapped,
    // clamped to the sheet): its kind, or kMatrixRangeBlock; false in `valid` when empty.
    int NormaliseRange(T3DRange* range, bool* valid) const;

    // The record at a cell and the 2-D range of cells around it that certainly share it (the
    // columns of its entry and the rows of its line).
    bool LookupAt(const T3DCoords& cell, void* record, T2DRange* run) const;
    // Writes the record over the range: kStatusMatrixChanged when a cell changed, else 0. The
    // changed cells join `changed` when given.
    int32_t SetRangeData(const T3DRange& range, const void* record, T3DRange* changed = nullptr);
    // Lets `change` rework the record of every run of the range (it answers whether it changed
    // the record): kStatusMatrixChanged when one changed, else 0.
    // With `changeMovesUses` the change moves each entry's uses itself (the data object's
    // property setters); else the list moves them from the old record to the new.
    int32_t ChangeRangeData(const T3DRange& range,
                            const std::function<bool(uint8_t* record)>& change,
                            T3DRange* changed = nullptr, bool changeMovesUses = false);
    // Sets a property on every run of the range through the data object (each entry moving
    // its own uses): kStatusMatrixChanged when a record changed, 0 when none did, else the
    // first failure of the data object.
    int32_t SetRangeProperty(const T3DRange& range, uint32_t tag, const TValue* value,
                             struct TStyleRemapCache* cache, void* extra,
                             T3DRange* changed = nullptr);
    // Writes the record over the range; for the whole sheet it becomes the default record too.
    int32_t SetDefaultData(const T3DRange& range, const void* record, T3DRange* changed = nullptr);

    // The record becomes the default without writing any cell; with `usesMoved` the caller
    // has moved the default's uses to it already.
    void SetDefaultRecordOnly(const void* record, bool usesMoved = false);

    // Structure edits: removes or inserts the cells of the range, shifting the others by the
    // direction code (whole columns, rows or planes by the range's kind; a block "left",
    // "top " or "frnt" on removal, "rigt", "bott" or "back" on insertion); cells pushed past
    // the end of the sheet are dropped and the opened ones take the default record (or continue
    // their neighbours, with kMatrixFillFromNeighbours). Other direction codes change nothing.
    void RemoveRange(const T3DRange& range, uint32_t direction, T3DRange* changed = nullptr);
    void InsertRange(const T3DRange& range, uint32_t direction, T3DRange* changed = nullptr);
    // Copies the records of the block by the offset (records moved past the sheet's edge are
    // dropped); unless keepSource the vacated cells are filled as AcquireFillForMove decides.
    // The block and its destination join `changed`.
    void MoveLines(const T3DRange& block, const T3DCoords& offset, bool keepSource,
                   T3DRange* changed = nullptr);
    // What the cells of the block receive when a move vacates them (kMatrixFill...), and the
    // record for kMatrixFillSurrounding; without kMatrixFillFromNeighbours the default.
    int AcquireFillForMove(const T3DRange& block, TMatrixRecord* record) const;
    // Copies of the lines over the block, one per band that its planes cross.
    TMatrixCopies AcquireMatrixLines(const T3DRange& block) const;
    // Writes copies (of this list or of another of the same record size) as the paste says;
    // the cells written join `changed`.
    void PasteLinesInBands(const TMatrixCopies& copies, const TMatrixPaste& paste,
                           T3DRange* changed = nullptr);
    // Copies the records of the source ranges of this list into each destination range of
    // `into` (this list or another of the same record size): the sources keep their places
    // relative to their bounding range, whose corner goes to the destination's, repeated to
    // fill the destination (cut at its end). `transfer`, when given, reworks each record copied
    // (another document's style indexes made this one's). The cells written join `changed`.
    // `importFrom`, when given, is the data object of the sheet of another document whose
    // records these are: their styles are brought into the document of `into` first.
    void CloneRanges(const std::vector<T3DRange>& sources,
                     const std::vector<T3DRange>& destinations, CSpNewMatrixList* into,
                     const std::function<void(uint8_t* record)>& transfer = nullptr,
                     T3DRange* changed = nullptr, CSpMatrixDataObject* importFrom = nullptr);
    // Raises the triple to the last column, row and plane that hold a record other than the
    // default. The options are a used-area variant: kMatrixExtentCountAll counts runs of 8003
    // or more units whole (else only with their first unit, as formatting of whole lines);
    // kMatrixExtentPrinted leaves out records whose data does not print.
    void UsedExtent(T3DCoords* last, uint32_t options) const;

    // Every box whose record is not the default, and all of them put back over the default (an
    // edit's undo exchanges them).
    TMatrixBoxes NonDefaultBoxes() const;
    void PutBoxes(const TMatrixBoxes& boxes);

    // Holds the use bookkeeping back over a run of writes, done once at its end.
    class TUseBatch {
    public:
        explicit TUseBatch(CSpNewMatrixList* list) : list(list) { ++list->useBatch; }
        ~TUseBatch();
        TUseBatch(const TUseBatch&) = delete;
        TUseBatch& operator=(const TUseBatch&) = delete;

    private:
        CSpNewMatrixList* list;
    };

    // The levels as they stand (for the walks and tests).
    const std::vector<TMatrixBand>& Levels() const { return levels; }
    // The stored band list as the last write left it or a read brought it (for tests).
    CList32& Bands() { return bands; }

protected:
    // The data object's answers (plain bytes without one).
    bool RecordMayExtend(const uint8_t* record) const;
    void ClearLocalFlags(uint8_t* record) const;
    bool RecordsAgree(const uint8_t* a, const uint8_t* b) const;
    void SwapRecord(uint8_t* record) const;
    // A list read back must have records of this size (or throws kStatusBadCluster).
    void SetExpectedRecordSize(int16_t size) { expectedRecordSize = size; }
    // Registers the stored fields of a matrix list on the class record `c`.
    static void AddMatrixFields(int32_t c);

private:
    friend class TSpNewMatrixIterator;

    // The records the entries and the default hold uses for, counted by entry.
    using TUseCounts = std::map<TMatrixRecord, int32_t>;
    TUseCounts CountUses() const;
    // Takes and gives back uses so that they follow the levels as they stand now (taken
    // before given back, so that a style moving between entries is never freed on the way);
    // nothing while a batch is open.
    void SyncUses(bool force = false);
    // The levels' uses as they stand are the ones held (the changes moved them themselves).
    void Rehold() { held = CountUses(); }
    void Reset();
    // Cuts the bands so that first..last (1-based planes) is a run of whole bands: the indexes
    // of its first and one past its last band.
    std::pair<size_t, size_t> SplitBands(int16_t first, int16_t last);
    // Cuts the lines of a band so that first..last rows is a run of whole lines.
    static std::pair<size_t, size_t> SplitLines(TMatrixBand& band, int16_t first, int16_t last);
    // Cuts the entries of a line at the column (1-based): the index of the entry from it on.
    static size_t SplitEntries(TMatrixLine& line, int16_t column);
    void MergeAll();
    // Joins the neighbouring entries of a line with equal records.
    void MergeEntries(TMatrixLine& line) const;
    // Removing and inserting share their walk over the bands and lines.
    void EditRange(const T3DRange& range, uint32_t direction, bool insert, T3DRange* changed);
    // Planes of a block shifted towards the first plane (removal) or the last one.
    void ShiftBlockPlanes(const T3DRange& block, bool insert);
    // Writes one copy moved by the offset, cut to `clip` (normalised); false when nothing of
    // it lies inside.
    bool PasteCopy(const TMatrixCopy& copy, int32_t dc, int32_t dr, int32_t dp,
                   const T3DRange& clip, T3DRange* written);
    void RebuildStored();
    void TakeStored(bool reversed);
    TMatrixLine DefaultLine(int16_t rows) const;
    TMatrixBand DefaultBand(int16_t planes) const;
    // The record at a column of a line.
    static const TMatrixEntry& EntryAt(const TMatrixLine& line, int16_t column, int16_t* first);
    // The line of a band that covers the row (1..row maximum).
    static const TMatrixLine& LineAt(const TMatrixBand& band, int16_t row, int16_t* first);
    // The columns first..end-1 of a line as a line of its own, and put back into a line.
    static TMatrixLine CutColumns(const TMatrixLine& line, int16_t first, int16_t end);
    static void PutColumns(TMatrixLine& line, int16_t first, const TMatrixLine& part);
    // The lines of a band restricted to the columns first..end-1, and put back.
    static std::vector<TMatrixLine> CutStrip(const TMatrixBand& band, int16_t first, int16_t end);
    static void PutStrip(TMatrixBand& band, int16_t first, int16_t end,
                         const std::vector<TMatrixLine>& strip);
    // Inserts `width` columns at the column into a line (the fill rule decides their record)
    // and cuts as many from its end.
    void InsertColumnsInLine(TMatrixLine& line, int16_t column, int16_t width) const;
    static void RemoveColumnsInLine(TMatrixLine& line, int16_t column, int16_t width,
                                    const TMatrixRecord& fill);
    // The same for rows of a run of lines covering the whole row space.
    void InsertRowsInLines(std::vector<TMatrixLine>& lines, int16_t row, int16_t height,
                           int16_t width) const;
    void RemoveRowsInLines(std::vector<TMatrixLine>& lines, int16_t row, int16_t height,
                           int16_t width) const;

    // Stored fields.
    int16_t entrySize = 0;
    int16_t rowMaximum = kMatrixCells;
    CList32 bands;
    bool allDefault = true;
    // Extra data.
    TMatrixRecord defaultRecord{};
    uint8_t options = 0;
    int16_t expectedRecordSize = 0;
    // The memory form.
    std::vector<TMatrixBand> levels;
    CSpMatrixDataObject* dataObject = nullptr;
    CSpContents* changeReceiver = nullptr;
    uint32_t changeTag = 0;
    TUseCounts held;
    int useBatch = 0;
};

// Done with a change.
constexpr int32_t kStatusMatrixChanged = 0x0003C028;

// Walks a matrix list over a range and yields the boxes of cells that share one record: the
// part of one entry within the range, with the rows of its line and the planes of its band
// clipped to the range. Forward: bands, lines and entries ascending; backward: descending.
class VL_SP_EXPORT TSpNewMatrixIterator {
public:
    TSpNewMatrixIterator(const CSpNewMatrixList* list, const T3DRange& range);
    TSpNewMatrixIterator(const TSpNewMatrixIterator&) = delete;
    TSpNewMatrixIterator& operator=(const TSpNewMatrixIterator&) = delete;

    void Reset();
    // Resets when the direction changes.
    void SetIterDirection(bool forward);
    // The next box and its record (record size bytes); false when the walk is over.
    bool PlusPlus(void* data, T3DRange* box);

private:
    void Collect();
    const CSpNewMatrixList* list;
    T3DRange range;
    bool valid = false;
    bool forward = true;
    std::vector<std::pair<T3DRange, TMatrixRecord>> boxes;
    size_t next = 0;
};
