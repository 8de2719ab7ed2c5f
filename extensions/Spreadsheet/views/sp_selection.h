// CSpSelection: the selection of a sheet in one of its views: an ordered list of cell ranges, one
// of which is the current range, the edit cell that typing edits, or instead of ranges one whole
// title column or row. It keeps its ranges proper and widened over merged cells, tells the
// sheet's views what to hilite (once per hold while several changes run), and is stored with
// its persistent fields when a document keeps target states. A stored selection is outside
// data: ranges that leave the sheet are dropped as it is read.
#pragma once

#include "components/kernel/mivo_sel.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>

class CSpContents;
class CSpView;
class CView;

constexpr uint32_t kCSpSelectionClassTag = 0x0164C042;
// The milieu of a sheet selection: the class of the sheet view.
constexpr uint32_t kSpSelectionMilieu = 0x01646042;

// Persistent fields, in their registration order.
constexpr uint32_t kFieldSpSelEditCell = 0x0164C025;
constexpr uint32_t kFieldSpSelCurrentRange = 0x0164C035;
constexpr uint32_t kFieldSpSelMergedCell = 0x0164C065;
constexpr uint32_t kFieldSpSelEditTextPart = 0x0164C075;
constexpr uint32_t kFieldSpSelEntryTextPart = 0x0164C085;
constexpr uint32_t kFieldSpSelIdentifier = 0x0164C095;
constexpr uint32_t kFieldSpSelTemporaryPart = 0x0164C0A5;
constexpr uint32_t kFieldSpSelTitleLine = 0x0164C0C5;
constexpr uint32_t kFieldSpSelRanges = 0x0164C0B5;
// The additional data of a list of two or more ranges: the ranges, as 16-bit words.
constexpr uint32_t kEntrySpSelRanges = 0x0164C0B7;

// Change notices of a reference hilite: a range was added, a range was replaced.
constexpr uint32_t kSpNoticeRangeAdded = 0x01645017;
constexpr uint32_t kSpNoticeRangeReplaced = 0x01645027;

// The stored record of the range list: the bounding range (the one range of a list of one) at
// offset 4 of 30 bytes; a list of more ranges stores its entries as additional data.
#pragma pack(push, 2)
struct TSpStoredRangeList {
    uint8_t head[4] = {};
    T3DRange bounds;
    uint8_t tail[14] = {};
};
#pragma pack(pop)
static_assert(sizeof(TSpStoredRangeList) == kSelectionRangeBytes);

class CSpSelection : public CMivoSel {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A selection of `sheet` in container `containerIndex`, shown in `frameView` (the split
    // view of a pane, or the view itself), in pane `pane` (1..3 a title pane, 0 the body), the
    // selection of `target` when given; it lives in the cluster of `owner` (the sheet's when
    // none is given).
    CSpSelection(CSpContents* sheet, int16_t containerIndex, CView* frameView, int16_t pane,
                 CContextTarget* target = nullptr, const CObject* owner = nullptr);
    // A selection read from a document.
    CSpSelection(const RItem& item, TClassInstanceSize size);
    ~CSpSelection() override;

    CSpContents* Sheet() const;
    int16_t Pane() const { return pane; }

    // Ends the edit session on the cursor cell (none runs in this form): false when none ran.
    bool EndEditSession();
    bool EditSessionRuns() const { return editing; }
    // While an edit session runs, the selection becomes its context target's selection again.
    void UpdateTargetSelection();

    // The start offset of the text chain of the selected cell.
    void SetChainOffset(int16_t x, int16_t y, int16_t z);
    const int16_t* ChainOffset() const { return chainOffset; }

    // The first sheet selection in the sheet's list of selections, or null.
    static CSpSelection* SelectionOf(CSpContents* sheet);

    // ---- ranges (indexes 1-based) ----
    int32_t RangeCount() const { return titleLine ? 0 : ranges.Count(); }
    void GetRange(int32_t index, T3DRange* out) const;
    // Appends all ranges to the list and answers it.
    TRangeList* GetRanges(TRangeList* out) const;
    const TRangeList& Ranges() const { return ranges; }
    // For a title line the whole column or row in the edit cell's plane, else the bounding
    // range of the list, widened to whole merged cells when asked; always proper.
    void BoundingRange(T3DRange* out, bool includeMerged);
    int16_t TitleLine() const { return titleLine; }
    int32_t CurrentRangeIndex() const { return currentRange; }
    const T3DCoords& EditCell() const { return editCell; }
    int32_t MergedCellIndex() const { return mergedCell; }
    // The 1-based index of the first range that intersects, 0 when none.
    bool IndexIntersecting(const T3DRange& range, int32_t* index) const;
    bool RangeIndexContaining(const T3DCoords& cell) const;
    bool CurrentRangeContains(const T3DCoords& cell) const;
    // Appends a range and answers its index; the first range becomes current with its edit
    // cell.
    int32_t AddRange(const T3DRange& range, bool reference = false);
    // Widens the range over merged cells and stores it at the index.
    int32_t ReplaceRange(int32_t index, const T3DRange& range, bool reference = false);
    void RemoveRangeAt(int32_t index);
    // Empties the list; bit 0 of the flags keeps the change unannounced.
    void ClearRanges(uint16_t flags);
    void SelectTitleLine(int16_t value);
    // Drops improper ranges and widens the others after a structural edit of the sheet.
    void ValidateRanges(bool changed);
    // Widens the range over the merged cells it cuts; true when it changed.
    bool ExtendOverMergedCells(T3DRange* range) const;
    // The edit cell for a range (the given cell when the range holds it, else the range's
    // start), moved off merged cells; its merged-cell index into *merged.
    T3DCoords EditCellForRange(T3DRange* range, const T3DCoords& cell, int32_t* merged) const;
    void SetEditCellCoords(const T3DCoords& cell);
    // The cells the selection's container shows.
    void RefreshPaneRange();
    const T2DRange& PaneRange() const { return paneRange; }
    // The views of the sheet in the selection's container show the selection again.
    void UpdateViews();
    // The views of the sheet forget the selection's hilite.
    void InvalidateViews();

    // The identifier among the sheet's selections, given on first need.
    int32_t SelectionIdentifier();

    // ---- holds ----
    int8_t HoldCount() const { return holdCount; }
    void Hold() { ++holdCount; }
    // Lowers the hold count; at the last hold the selection announces its change.
    void Unhold();

    // Shows the selection again in its views after a change, unless a hold is taken.
    void Notify();
    bool OwnedBy(CObject* object) override;
    uint32_t NeededEvents() override;
    void SwitchNotifications(bool) override {}
    void SelectionChanged() override;
    void FlattenExtra(int16_t phase, void* parameter) override;
    using CMivoSel::Notify;

private:
    void StoreBounds();
    void ReadStoredRanges(TFEFlattenPB* pb);
    int32_t MergedCellOf(const T3DCoords& cell, T3DRange* merged) const;

    // Persistent fields, in their registration order.
    T3DCoords editCell;
    int32_t currentRange = 0;
    int32_t mergedCell = 0;
    int32_t editTextPart = 0;
    int32_t entryTextPart = 0;
    uint8_t identifier = 0;
    bool temporaryPart = false;
    int16_t titleLine = 0;
    TSpStoredRangeList storedRanges;

    // Run time only.
    TRangeList ranges;
    int8_t holdCount = 0;
    // The property cache and the entry-line overlay come with their own work.
    void* propertyCache = nullptr;
    IVLUnknown* entryOverlay = nullptr;
    T2DRange paneRange;
    int16_t pane = 0;
    bool editing = false;
    int16_t chainOffset[3] = {};
};

// Holds a selection while several range operations run: the selection announces its change
// once, as the last hold goes.
class TSpSelectionHold {
public:
    explicit TSpSelectionHold(CSpSelection* selection = nullptr) { Take(selection); }
    ~TSpSelectionHold() { Take(nullptr); }
    TSpSelectionHold(const TSpSelectionHold&) = delete;
    TSpSelectionHold& operator=(const TSpSelectionHold&) = delete;
    // Releases the selection held and holds another.
    TSpSelectionHold& operator=(CSpSelection* selection) {
        Take(selection);
        return *this;
    }

private:
    void Take(CSpSelection* selection);
    CSpSelection* held = nullptr;
};

// The ranges of a selection one by one, forwards or backwards (none for a title line).
class TSpSelectionIterator {
public:
    TSpSelectionIterator(const CSpSelection* selection, bool backwards = false);
    // Advances and copies the range of the new index; false at the end.
    bool Next(T3DRange* out);
    // Back to the start, then on to the index.
    bool Seek(int32_t index, T3DRange* out);
    bool RangeAt(int32_t index, T3DRange* out) const;
    // Starts again from the first range when there is one range or the walk is at its end.
    bool NextOrFirst(T3DRange* out);
    int32_t Index() const { return index; }

private:
    const CSpSelection* selection;
    bool backwards;
    int32_t index = 0;
};
