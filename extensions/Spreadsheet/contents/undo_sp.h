// The undo record of one spreadsheet edit: the data model hands it each cell record before the
// record changes, each new cell and each removed record. Undo puts the records back as they
// were before the edit and keeps the records of the edit, so that a second call redoes it.
// The edit's undo scope (TSafeSpUndoGroup) hands it to the document's undo behaviour.
#pragma once

#include "core/persistence/cluster_item.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "runtime/application/undo/undoer.h"

#include <cstdint>
#include <string>
#include <vector>

class CCellDataList;
class CSpContents;
class CSpValueTree;
class TRangeList;
struct TExtendedDataParams;

constexpr uint32_t kCUndoSpClassTag = 0x01649842;

class CUndoSp : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A record of the edit `action` of the sheet, owned by `home` (the document's runtime-only
    // home: the record is never stored).
    CUndoSp(const CObject* home, CSpContents* sheet, int32_t, uint32_t action);
    // A record without home or action, for an edit that its caller undoes itself.
    explicit CUndoSp(CSpContents* sheet) : CUndoSp(nullptr, sheet, 0, 0) {}
    CUndoSp(const CUndoSp&) = delete;
    CUndoSp& operator=(const CUndoSp&) = delete;
    ~CUndoSp() override;

    // A record before it changes; true when the record list may have moved meanwhile. `flag`
    // tells that the write may follow without a layout change; `after` asks the writer to call
    // AfterCellData once it has written.
    virtual bool SaveCellData(int32_t index, const TExtendedDataParams& copy,
                              const T3DCoords* coords, uint32_t parts, bool flag, bool* after);
    virtual void AfterCellData(int32_t index);
    // A cell the edit made: undo takes it away (its record hidden, its index kept), redo puts it
    // back.
    virtual void RecordNewCell(int32_t index, const T3DCoords& coords);
    // Takes the cell's record over so that undo can restore it: the record leaves the list.
    virtual void RecordCellDeletion(int32_t index, const T3DCoords& coords);
    // Cells of the range moved by the offset (code kUndoMoveCells); undo moves them back.
    virtual void RecordMove(const T3DRange& range, const T3DCoords& offset, int32_t code);
    // The formula text of a cell before the edit sets or removes its formula (empty: none);
    // undo compiles it again, or removes the formula the edit set.
    void SaveFormulaText(const T3DCoords& cell);
    // The last plane before the edit changed it.
    virtual void RecordLastPlane(int16_t plane);
    // The number of title columns (dimension 0) or rows (1) before the edit changed it.
    void RecordTitles(int dimension, int16_t count);
    // The sheet's merged cells before the edit changed them (kept from the first call); undo
    // and redo exchange them with the ones in force.
    void SaveUnions();
    // The styled ranges of the sheet's cell-style matrix and the filled ranges of its
    // background matrix before the edit moved them (kept from the first call); undo and redo
    // exchange them with the ones in force.
    void SaveCellStyles();
    // The cell styles (with the fills and borders) and the ranges a formatting change touches.
    void SaveStylesFor(const TRangeList& ranges);
    // The edit is done: the cells as they are now are the other side of what the record keeps.
    void EditEnded();
    // The edit switched formats for formulas over the range: after undo and redo have put the
    // cell styles back, the range's formulas hear their cells' formats again.
    void NoteFormulaFormatChange(const T3DRange& range);
    // A change of reference entry `index` (one of the kUndoRef codes; the new state, when
    // given, is the caller's to write): the entry's state before the edit is kept once. True
    // when the record took the change over itself: a removal (and the release of a section
    // reference's last use) hides the entry by negating its coordinates, so that its number
    // stays its own until undo brings it back or the record is dropped.
    virtual bool SaveReferenceChange(int32_t index, uint32_t change, const TRefRange* newState);
    // The value a used-area entry of the sheet held before the edit changed it; only the first
    // value of each code is kept. Undo and redo put them back.
    void SaveMaxUsed(int32_t code, const T3DCoords& old);
    // The ranges (and separator) to select after undo (before) or after redo (!before); each
    // kept from its first call.
    void AddChangedRanges(const TRangeList* ranges, int16_t separator, int16_t kind, bool before);

    // Exchanges every recorded record with the cell's present one (undo, and again redo), moves
    // moved cells back (and again), brings deleted cells back (and takes them away again), takes
    // the cells the edit made away (and brings them back) and gives cells their formulas as they
    // were; the cells' dependents are recalculated.
    void UndoRedo() override;
    // Dropped while its deletions are in force: the deleted cells' records go for good; dropped
    // while undone: the records of the cells the edit made go for good.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // Where the sheet's column and row forms record their changes while this record is
    // current.
    CObject** ColRowFormSlot() { return &colRowFormChanges; }
    // The edit changed what the sheet stores: the document counts it once for the record,
    // undo takes that back and redo counts it again.
    void CountStoredChange();

    CSpContents* Sheet() const { return sheet; }
    const TRangeList* SelectRanges() const { return select.ranges; }
    const TRangeList* ReselectRanges() const { return reselect.ranges; }
    int32_t DeletedRecords() const { return static_cast<int32_t>(deleted.size()); }
    int32_t SavedRecords() const { return static_cast<int32_t>(saved.size()); }
    // The used-area entries the next undo or redo puts back (null: none).
    const TFlag3DCoordsList* SavedMaxUsed() const { return maxUsed; }

protected:
    // The sheet, read again from its storage item when its object went meanwhile; null when
    // the sheet is gone.
    CSpContents* LiveSheet();
    CSpContents* sheet;

private:
    struct TSaved {
        int32_t index;
        T3DCoords coords;
        bool present; // the cell had a record (a new cell had none)
        std::vector<uint8_t> record;
        uint32_t textPart = 0; // the styled text the record names, kept while it is held here
        // The styled text of the cell on the other side of the edit, once known (at the end of
        // the edit, or after undo or redo).
        uint32_t otherPart = 0;
        // The same for the component the record places in the cell (its tenant entry).
        int32_t tenant = 0;
        int32_t otherTenant = 0;
        bool sidesKnown = false;
    };
    // A deleted cell: its record stays in the list, hidden (transient) while the deletion is in
    // force, so that its index is not reused and undo can link it in again.
    struct TDeleted {
        int32_t index;
        T3DCoords coords;
    };
    // A cell the edit made; while undone its record is hidden like a deleted one's, unless a
    // dependency still names the cell (it then stays, empty).
    struct TCreated {
        int32_t index;
        T3DCoords coords;
        bool takenAway = false;
    };
    struct TMove {
        T3DRange range;
        T3DCoords offset;
    };
    struct TFormulaText {
        T3DCoords coords;
        std::u16string text;    // empty: no formula
        std::u16string restore; // while UndoRedo runs: the text to compile again
    };
    TSaved* Find(int32_t index);
    // Takes the cells the edit made away (their records hidden), or puts back those taken.
    void TakeAwayCreated(CSpValueTree* tree, CCellDataList* cells, bool away);
    // A reference entry as it is to be put back: its entry, its uses and whether it is in
    // force (an entry the edit made is not; it stays hidden, coordinates negated).
    struct TReference {
        int32_t index;
        TRefRange entry;
        int32_t uses;
        bool live;
    };
    struct TSelection {
        TRangeList* ranges = nullptr;
        int16_t separator = 0;
        int16_t kind = 0;
        bool haveSeparator = false;
    };
    void RestoreReferences();
    void ReleaseHiddenReferences();
    void Reselect();
    // The last plane, the direction and the selection, at the end of each UndoRedo.
    void Finish();
    void RestoreColRowForms();
    // The saved used-area entries taken out of the record; owned by the caller.
    TFlag3DCoordsList* TakeMaxUsed();
    // The entries taken out back into the sheet, once the cells are in place; the sheet's
    // entries of those kinds at that moment saved for the other step.
    void RestoreMaxUsed(const TFlag3DCoordsList* back);
    // After the cells changed places: the cells this record touched keep the used area.
    void KeepUsedArea(CCellDataList* cells);
    // The entry's state now (live unless hidden).
    bool ReferenceState(int32_t index, TReference* out);
    TSelection select;
    TSelection reselect;
    std::vector<TSaved> saved;
    std::vector<TDeleted> deleted;
    std::vector<TCreated> created;
    std::vector<TMove> moves;
    std::vector<TFormulaText> formulaTexts;
    bool undone = false; // UndoRedo was called an odd number of times
    std::vector<TReference> references;
    std::vector<bool> savedReferences; // by entry index: the entry is in `references`
    int16_t lastPlane = 0;
    bool haveLastPlane = false;
    // Title counts before the edit (columns, rows); -1 none recorded.
    int16_t titles[2] = {-1, -1};
    std::vector<TRefRange> unions;
    bool haveUnions = false;
    TCellStylePatches cellStyles;
    TBackgroundPatches backgrounds;
    // The boxes of the vertical and the horizontal border lines.
    TMatrixBoxes borderLines[2];
    int16_t backgroundDefault = 0;
    bool haveCellStyles = false;
    std::vector<T3DRange> formulaFormatRanges;
    TFlag3DCoordsList* maxUsed = nullptr; // saved used-area entries, made on first need
    CObject* colRowFormChanges = nullptr; // made by the form list; one reference
    bool countedChange = false;           // the document counts the edit (CountStoredChange)
    RClusterItem sheetItem;               // the sheet's storage, when it has one
};

// Changes of reference entries: a new entry, a changed one, a freed section anchor, and a use
// taken and given back of a section reference.
constexpr uint32_t kUndoRefNew = 0x10000000;
constexpr uint32_t kUndoRefChanged = 0x20000000;
constexpr uint32_t kUndoRefMoved = 0x30000000;
constexpr uint32_t kUndoRefFreedAnchor = 0x40000000;
constexpr uint32_t kUndoRefUseSection = 0x50000000;
constexpr uint32_t kUndoRefReleaseSection = 0x60000000;

constexpr int32_t kUndoMoveCells = 1;
constexpr int32_t kUndoMoveUnions = 128;
