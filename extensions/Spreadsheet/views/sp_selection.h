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
#include "extensions/Spreadsheet/model/sel_prop_cache.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"

#include <cstdint>
#include <string>

class CMivoComponent;
class CSmallText;
class CSpContents;
class CSpRuler;
class CSpSubRulerCorner;
class XSpFillDownFeedback;
class CSpView;
class CView;
class TMessage;
class TValue;
struct TExtendedDataParams;
struct TViewHitTest;
struct TFEFlattenPB;
struct TRefRange;
namespace MivoWord {
class ISmallTextView;
}
namespace RAVudoro {
class IReferenceSink;
}
namespace Sorvex {
class IViewOverlay;
}

constexpr uint32_t kCSpSelectionClassTag = 0x0164C042;
// The milieu of a sheet selection: the class of the sheet view.
constexpr uint32_t kSpSelectionMilieu = 0x01646042;
// The `how` bit of a framed sheet's reveal: its shape takes the strips' room before the cell.
constexpr uint16_t kSpRevealClearOfStrips = 0x8000;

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
// The additional data of a list of two or more ranges, under the type of the range list's
// record: the ranges, as 16-bit words. Earlier builds wrote it under the second tag, which is
// still read.
constexpr uint32_t kEntrySpSelRanges = 0x01670040;
constexpr uint32_t kEntrySpSelRangesEarlier = 0x0164C0B7;

// Nothing selected (no range, or a title line where ranges are needed).
constexpr int32_t kStatusSpNothingSelected = static_cast<int32_t>(0x80087818);
// The component type of the selected cells.
constexpr uint32_t kPropSpTenantType = 0x0145181A;
// A 32-bit number, as a message parameter and in a record.
constexpr uint32_t kTypeSpNumber32 = 0x00034800;

// Directions of cursor moves.
constexpr uint32_t kSpMoveLeft = 0x1645077;
constexpr uint32_t kSpMoveRight = 0x1645087;
constexpr uint32_t kSpMoveUp = 0x1645097;
constexpr uint32_t kSpMoveDown = 0x16450A7;
// No cell to move the cursor to after a full wrap.
constexpr int32_t kStatusSpNoCellLeft = static_cast<int32_t>(0x8007D048);
// Keys the selection takes (virtual-key codes; keypad Enter is the program's own code) and the
// Shift modifier.
constexpr uint16_t kSpKeyBackspace = 8;
constexpr uint16_t kSpKeyTab = 9;
constexpr uint16_t kSpKeyReturn = 13;
constexpr uint16_t kSpKeyEscape = 27;
constexpr uint16_t kSpKeyDelete = 46;
constexpr uint16_t kSpKeyLeft = 37;
constexpr uint16_t kSpKeyUp = 38;
constexpr uint16_t kSpKeyRight = 39;
constexpr uint16_t kSpKeyDown = 40;
constexpr uint16_t kSpKeyEnter = 0x1000;
constexpr uint8_t kSpModifierShift = 0x2;
// The source reference of a drag of selected cells, a T3DCoords record: the pressed cell's
// column and row offsets from the first cell of the dragged block, and its plane.
constexpr uint32_t kTypeSpGrabbedCell = kTypeT3DCoords;
// The modification table's key for a click on cells, and the mode that adds the clicked cell as
// a further range.
constexpr uint32_t kModSpClick = 0x1645024;
constexpr uint32_t kModSpClickAddsRange = 0x1645037;
// The modifiers (Alt, Shift, Control) that make Delete and Backspace another command.
constexpr uint8_t kSpClearKeyModifiers = 0x01 | 0x02 | 0x10;
// Edit modes besides the data kinds: a typed value, formula text.
constexpr uint8_t kSpEditModeValue = 7;
constexpr uint8_t kSpEditModeFormula = 9;
// The formula command that a typed "=" goes to, and its message with the text.
constexpr uint32_t kSpFormulaCommandTag = 0x1555842;
constexpr uint32_t kMsgSpEnterFormula = 0x145A0A4;
// The edit cell as the sheet window's formula line shows and takes it: "=" and the formula
// text for a cell with a formula, else the cell's value as it is shown; a text set that starts
// with "=" becomes the cell's formula, any other is stored as a typed value.
constexpr uint32_t kPropSpEntryLineText = 0x0164C1EA;
// The most steps of a cursor move across the sheet, and of a move inside the selection.
constexpr int32_t kSpMoveSteps = 10000;
constexpr int32_t kSpSelectionPasses = 50;
// The entry text part's area: the part kind and the size in points.
constexpr uint32_t kSpEntryPartKind = 33;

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
    // A selection made for pointing at cells while a formula is edited: each range it gets is
    // reported to the sink, which it holds for its life; it has no context target.
    CSpSelection(const CObject* owner, CSpContents* sheet, int16_t containerIndex, CView* frameView,
                 int16_t pane, RAVudoro::IReferenceSink* sink);
    // A selection read from a document.
    CSpSelection(const RItem& item, TClassInstanceSize size);
    ~CSpSelection() override;

    CSpContents* Sheet() const;
    int16_t Pane() const { return pane; }

    // Ends the edit session on the edit cell: a dirty session stores its text in the cell (one
    // undo step), a clean one stores nothing. False when none ran.
    bool EndEditSession();
    bool EditSessionRuns() const { return editSession != 0; }
    int32_t EditSession() const { return editSession; }
    bool EditSessionDirty() const { return sessionDirty; }
    bool Busy() const { return busy; }
    // Ends a running edit session (the selection becomes its context target's selection
    // again, which commits a dirty session).
    void UpdateTargetSelection();

    // ---- keys and characters ----
    int32_t HandleKeyEvent(bool repeat, uint16_t key, uint8_t modifiers, TEventData* event,
                           TShortcutDesc* shortcut) override;
    bool HandleChar(TCharEvents* events) override;
    // One character typed: "=" goes to the formula line of the sheet's window, or without one
    // (a sheet framed on a page) starts a formula typed into the cell; any other opens an edit
    // session with it, or is typed into the running one.
    bool TypeCharacter(char16_t ch);
    bool SelectNext(bool backwards) override;
    // Brings the edit cell (or the selected title line) into view: in the sheet's own window
    // its focus pane scrolls where the cell is not fully seen, in a layout the container does.
    void RevealSelection(uint16_t how) override;
    // What revealing shows: the edit cell's (or the selected title line's, else A1's) rectangle
    // in the focus pane, in the focus view's coordinates; with kSpRevealClearOfStrips in `how`
    // (a framed sheet's reveal) the room of the selection's strips comes before it, since they
    // cover the window's view there. None without a focus sheet view.
    TPolygon* CalcRevealShape(uint16_t how) override;
    // Ends the edit session and moves the edit cell one step; inside the selection for Tab,
    // Return and keypad Enter. A failed move is thrown, the cursor as it was.
    void MoveCursor(uint32_t direction, bool inSelection);
    void MoveEditCell(uint32_t direction, const T3DRange* merged);
    void MoveInSelection(uint32_t direction, const T3DRange* merged);
    // Shift with an arrow: the current range grows or shrinks by one cell at the corner away
    // from the edit cell.
    void ExtendCurrentRange(uint32_t direction);
    // Keypad Enter: on a single cell opens or commits editing (false, the cursor stays), else
    // ends editing and answers true.
    bool ToggleCellEdit();
    // A new edit cell (a merged-cell index below 0 is looked up) shown in `view`.
    void SetEditCell(const T3DCoords& cell, int32_t mergedIndex, CSpView* view, bool force);
    bool SelectPane(int16_t paneNumber);
    // A press on a cell of the view: editing ends and the cell becomes the selection (with
    // Shift the current range reaches to it).
    void HandleSheetClick(CSpView* view, const T3DCoords& cell, uint32_t modifiers, uint8_t clicks);
    // After a press that selected a cell: the mouse is followed until the button goes up (or
    // the gesture is cancelled, which keeps what was reached), the current range reaching from
    // the edit cell (or its merged cell) to the cell under the pointer.
    void TrackMouseSelection(CSpView* view, const TPoint& where, uint8_t modifiers,
                             TEventData* event);
    // Every cell of the plane: editing ends, the edit cell stays.
    void SelectAll();
    // A press on a row's (column's) label: editing ends and the whole row (column) becomes the
    // selection, its first visible cell the edit cell; with Shift the lines from the edit
    // cell's to the pressed one.
    void SelectLines(CSpView* view, bool rows, int16_t index, uint32_t modifiers);
    // The current range as the anchor (the edit cell or the merged cell holding it) united
    // with the cell; true when the range changed.
    bool ExtendFromEditCell(const T3DCoords& cell);
    // The first cell of the range whose style lacks the protection flag, searching forwards or
    // backwards (by halving the columns unless `noNarrowing`); false when none.
    bool FindUnlockedCell(const T3DRange& range, bool noNarrowing, bool forwards,
                          T3DCoords* out) const;
    // The next cell of the selection in reading order for the direction (right: along the
    // row; down: along the column), wrapping over the ranges; false when the walk comes back
    // to where it began without a cell.
    bool StepRight(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged);
    bool StepLeft(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged);
    bool StepDown(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged);
    bool StepUp(int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged);

    // ---- the edit cell's text ----
    // Opens an edit session on the edit cell, with `first` typed as its text when given.
    void HandleKeyInput(const char16_t* first);
    // Escape: the running session is flushed and made clean, then ended (storing nothing).
    void CancelEditSession();
    void FlushEntryText();
    // Stores the edited text into the edit cell; answers the cell's value index.
    int32_t StoreEditedText(TExtendedDataParams* params);
    // Stores the formula typed into the cell as its formula, one undo step; throws the
    // compiler's status for one that does not compile.
    void StoreTypedFormula();
    // After a session ended: the entry part and the highlight show the cell as it now is.
    void FinishEditSession();
    // The edit cell is drawn again in every view of the sheet (its typed text, or its value).
    void RedrawEditCell();
    // The text typed into the edit cell changed: those that follow the selection are told.
    void TellTypedText();
    uint32_t PrepareEntryTextPart();
    void PrepareEditCellText();
    // The edited text or its style changed; false when the selection does not follow it.
    bool EditTextChanged(uint32_t tag, const TRefRange* range);
    bool IsEditCell(const T3DCoords* cell) const;
    uint8_t EditMode() const { return editMode; }
    uint32_t EditTextPart() const { return static_cast<uint32_t>(editTextPart); }
    uint32_t EntryTextPart() const { return static_cast<uint32_t>(entryTextPart); }
    // The text of the edit text part (empty without one).
    std::u16string EditText() const;
    void CellTypeChanged(uint32_t type);
    // The focus pane view as a sheet view, or null.
    CSpView* FocusSpView() const;

    // ---- the entry line ----
    // Holds the entry line's text view and gives it the edit text (none in formula mode).
    void SetEntryOverlay(MivoWord::ISmallTextView* view);
    void ReleaseEntryOverlay();
    void RefreshEntryOverlayView();
    MivoWord::ISmallTextView* EntryOverlay() const { return entryOverlay; }

    // The start offset of the text chain of the selected cell.
    void SetChainOffset(int16_t x, int16_t y, int16_t z);
    const int16_t* ChainOffset() const { return chainOffset; }

    // ---- the mouse on the selection's frame ----
    // The 1-based index of the range whose frame (or side mark) lies under the point of the
    // view, 0 for none; on a side mark *onHandle is set and *handlePoint gets the point kept
    // inside the range's rectangle.
    int32_t HitRangeBorder(CSpView* view, const TPoint& point, bool* onHandle, TPoint* handlePoint);
    // The selection's own cursor at the test's point over `cell` of the view (no cell: all
    // coordinates -1): the fill handle's, the dragging cursor on the rest of the frame, or the
    // edit cell's where a click edits it (the sheet's protection lets typing change it). False
    // when the selection has none there.
    bool MouseFeedback(CSpView* view, const T3DCoords& cell, TViewHitTest* test);
    // The fill handle dragged in the view from `where`: the mouse is followed until the
    // button goes up or the drag is cancelled (both end it alike), then the cells reached are
    // filled with the series of the first range. True when it tracked.
    bool TrackFillHandle(CSpView* view, const TPoint& where, uint8_t modifiers, TEventData* event);
    // The selected cells dragged by the frame of the range `framed` (1-based), pressed at
    // `where` over the point `grabbed` of the frame: the program's drag and drop carries the
    // selection to the sheet view it is let go in, which moves the cells there (copies them
    // with Ctrl, or into another sheet), as one undo step. False when the pointer did not move
    // before the button went up (the press was a click), or when nothing can be dragged.
    bool TrackCellDrag(CSpView* view, const TPoint& where, const TPoint& grabbed, uint8_t modifiers,
                       TEventData* event);
    // The drag's source reference: the grabbed cell's offsets in the dragged block and its
    // plane.
    void GrabbedCellValue(const T3DCoords& cell, TValue* out);
    // The steps of such a drag: it begins on the first range (the value beside the range
    // shows on the view, for a source of one column or row); the mouse reaches a cell (the
    // dragged range grows from the source along the axis nearer to the mouse); it ends with
    // the fill of the cells reached, as one undo step, repeated to the recorder; or it is
    // abandoned after a failure, filling nothing.
    void BeginFillDrag(CSpView* view);
    void FillDragTo(CSpView* view, const T3DCoords& cell, const TPoint* mouse);
    void EndFillDrag();
    void AbandonFillDrag();
    bool FillDragRuns() const { return fillDragRuns; }
    const T3DRange& FillDragRange() const { return fillDrag; }
    const XSpFillDownFeedback* FillFeedback() const { return fillFeedback; }

    // ---- pointing at cells for a formula ----
    RAVudoro::IReferenceSink* ReferenceSink() const { return referenceSink; }
    // The first range (or its one cell) goes to the sink as a reference of the sheet, written
    // absolute when the formula belongs to another object; a new reference with `startNew`,
    // else in place of the last one.
    void ReportReference(bool startNew);
    // Pointing ended: the sink keeps the reference.
    void EndPointing();
    // A press in `hit` (a sheet view, else the focus pane view gives the cell) while a formula
    // is edited: the cell pressed, then the range dragged over, goes to the sink until the
    // button goes up; the sink keeps the last. 0 without a sink or focus pane view, or for a
    // context click (flags 0x2, 0x4); 1 when it tracked.
    int32_t PointAtCells(CView* hit, uint8_t clickFlags, const TPoint& point, uint8_t modifiers,
                         TEventData* event);

    // The first sheet selection in the sheet's list of selections, or null.
    static CSpSelection* SelectionOf(CSpContents* sheet);
    // The sheet selection whose edit session runs (a cell being typed into), or null.
    static CSpSelection* TypingSelectionOf(CSpContents* sheet);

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
    // Makes the ranges the whole selection (cells moved or copied here), the edit cell the first
    // range's first cell; improper ranges are left out.
    void SelectRanges(const TRangeList& chosen);
    void SelectTitleLine(int16_t value);
    // Drops improper ranges and widens the others after a structural edit of the sheet.
    void ValidateRanges(bool changed);
    // Moves the ranges and the edit cell to the plane (1..the sheet's planes); answers 0, or
    // kStatusSpBadAddress for a plane outside the sheet.
    int32_t SelectPlane(int16_t plane);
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

    // ---- the strips beside the rulers of a layout window ----
    // A sheet selected in a layout labels its columns and rows on a strip beside each ruler of
    // the window.
    void InstallSubRulers(CObject* ruler) override;
    // The news of a strip (kSpRulerInstalled, kSpRulerRemoved, kSpRulerResized,
    // kSpRulerSubtractOutside) move the corner where the strips meet: it is made with the
    // first strip and freed with the last.
    void ManageSubRulerCorner(CSpRuler* ruler, int operation, Fixed start, Fixed length,
                              IFocus* focus);
    void SubRulerCornerScrolled(CSpRuler* ruler, IFocus* focus, int orientation, int32_t delta);
    CSpSubRulerCorner* SubRulerCorner() const { return subRulerCorner; }
    // The strips draw their labels again (the sizes of lines changed).
    void InvalidateSubRulers();
    // A property of the whole sheet changed: the selection shows itself again and those who
    // read its properties hear of it.
    void SheetPropertyChanged(uint32_t tag);
    uint32_t LastSheetProperty() const { return lastSheetProperty; }

    // The identifier among the sheet's selections, given on first need.
    int32_t SelectionIdentifier();

    // ---- message handlers (a query answers whether the command applies, changing nothing) ----
    int32_t ForwardSort(TMessage* message);
    // Inserting cells from the menu: the selected range (one) goes to the sheet as the
    // message's target, unless the message names one; one undo step.
    int32_t ForwardStructure(TMessage* message);
    int32_t ForwardFillDown(TMessage* message);
    int32_t MergeCells(TMessage* message);
    int32_t UnmergeCells(TMessage* message);
    int32_t RecalcContents(TMessage* message);
    int32_t MakeTitleLines(TMessage* message);
    int32_t RemoveTitleLines(TMessage* message);
    int32_t SetPageBreak(TMessage* message);
    int32_t ClearPageBreak(TMessage* message);
    // The row height (column width) that fits the current range into the pane, added to the
    // result; hidden lines count only with `countHidden`.
    int32_t FitRowsToPane(TMessage* message, TValue* result, bool countHidden);
    int32_t FitColumnsToPane(TMessage* message, TValue* result, bool countHidden);
    int32_t PreparePrint(TMessage* message);
    // Removes the edit cell's plane.
    int32_t RemovePlane(TMessage* message);
    // Edit > Clear: a token naming whole rows (or another line kind) removes the current range's
    // whole rows (columns); one selected range of whole columns or rows removes them, one of
    // whole planes removes the planes; anything else empties the selected cells, formats kept,
    // as one undo step.
    int32_t Delete(TMessage* message, const TValue* target);
    // Empties the values of every selected range (whole lines in the edit cell's plane).
    int32_t ClearSelectedCells();
    // Removes the whole columns (axis 0) or rows (axis 1) of the current range, with the
    // message recorded unless `noRecord`; then selects the first of them as a title line.
    int32_t DeleteTitleLines(TMessage* message, bool noRecord, int axis);
    // Removes the current range: its whole columns or rows, or for a block its cells with the
    // cells behind moving up or left, as the command's value says ("top ", "left") or, without
    // one, as the user answers. One undo step; the recorder gets the sheet's Delete message.
    int32_t RemoveCells(TMessage* message);
    // Inserts whole columns (what 0x1652840) or rows (0x1653040), as many as the user
    // says from the first of the current range (or the title line), or a block of cells like
    // the current range towards the direction ("rigt" when none); the inserted lines or cells
    // become the selection. One undo step; the recorder gets the sheet's insert message.
    int32_t InsertRowsColumns(TMessage* message, uint32_t what, uint32_t direction);
    // A new plane after the last, which the selection goes to (one undo step).
    int32_t AddPlane(TMessage* message);
    // An index entry or a marker made of the selected ranges, or a plane; other classes are
    // left to the selected objects.
    int32_t CreateElement(TMessage* message, uint32_t elementClass);
    // Hides (value true) or shows the columns (what 0x1652840) or rows (0x1653040) of the
    // selection; showing needs a hidden one among them (or beside them at the sheet's edge).
    // With `follow` the selection goes to what changed. One undo step.
    int32_t HideRowsColumns(TMessage* message, uint32_t what, const TValue* value, bool follow);
    // Sums next to the selection: one cell the summable block above or to its left, an empty
    // line the block before it, a larger range into its empty last column or row (else the
    // empty row below or column to its right); the selection grows over what was summed.
    int32_t AutoSum(TMessage* message);
    // A click on a title with the modifier keys that the application's table gives the
    // meaning "insert": room for the one selected range is inserted (whole columns to the
    // right, whole rows downward, after the user confirms unless that is switched off; a block
    // in the direction the user chooses). A context click (flags 0x2, 0x4) inserts nothing.
    void ModifierInsert(uint8_t modifiers, uint16_t flags);
    // A change notice of the sheet (another sender's passes on as kStatusSpNotMine).
    int32_t ContentsChanged(TMessage* message, CObject* sender, uint32_t notice);
    // Copies the selected cells (with the merged cell of the edit cell) to the clipboard: a
    // clipboard sheet in the clipboard document that the clipboard service then holds. A
    // title line copies nothing. `cloneCode` is the kind of the copy (0: a copy of pieces).
    // Throws kStatusServiceMissing without a clipboard service and kStatusSpRangeOutside for a
    // range that is no proper range of the sheet, before the clipboard changes; a refusal of
    // the paste into the clipboard sheet leaves the clipboard empty.
    int32_t CopyToScrap(TMessage* message, const TValue* target, int16_t cloneCode);
    // Exports the selection (or the message's target token) to a file through the translators.
    int32_t ExportSelection(TMessage* message, const TValue* target);
    // Asks whether mail-merge field text is dropped as its field or as its text, and turns the
    // message's requested class into that one.
    int32_t AskTransferFormat(TMessage* message, uint32_t requested, const TValue* offered);
    // The formula palette opens: the formula service is looked up.
    int32_t FormulaPaletteHook(TMessage* message);
    // Ready-made formula `code` (1-based) into the edit cell.
    int32_t InsertSpecialFormula(TMessage* message, int32_t code);
    // The selected lines of the axis (0 columns, 1 rows) into `out` (emptied first); with
    // `withNeighbours` also the hidden lines before the first and after the last that reach
    // the sheet's edge. For a title line the run of hidden lines at it (or before it).
    void GetTitleLineRanges(bool withNeighbours, int axis, TRangeList* out);
    // A property changed over `range` (null: anywhere): the chosen halves of the property
    // cache go stale, the edit cell's text is prepared again when it is concerned, and those
    // who read the selection hear of the change.
    void RangesChanged(uint32_t kind, const T3DRange* range, bool cellProperties,
                       bool lineProperties);
    void InvalidatePropertyCache();
    // The row height (rows) or column width that fits the current range into the pane.
    int32_t FitToPane(TMessage* message, TValue* result, bool countHidden, bool rows);
    const TSpSelPropCache& PropertyCache() const { return propertyCache; }
    // The selected ranges as mail-merge fields, "&&" between two: a range as a VLMAILMERGE call
    // over it, a cell as its address, each qualified by the document's and the sheet's names
    // (with `marked`, the sheet's reference mark after them).
    void MailMergeFieldText(bool marked, CStr* out);

    // ---- properties of the selected cells, lines and styles ----
    // The cells' properties answer (their cell styles, formats, text and fill styles, kinds
    // of contents), and the properties of their columns and rows; the rest goes to the base.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The edit cell's formula text can be set as the selection's property (one undo step), and
    // the border panel's list of border changes applied to the selected ranges.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The properties set through the selection itself: going to a typed reference, the plane,
    // the lines' forms and sizes (one undo step), the container's connection, the sheet's own;
    // kStatusPropertyRefused for the rest, which go on to the selected ranges.
    int32_t SetOwnProperty(uint32_t tag, const TValue* value);
    // A property of the selected cells (their cell style, characters, format or fill), set on
    // all selected ranges in one step; refused (kStatusPropertyRefused) when the cells do not
    // take it or the parameter names another part.
    int32_t SetCellsProperty(uint32_t tag, const TValue* value, const TValue* parameter);
    // Applies a border change list (the border panel's) to the ranges as one undo step, the
    // ranges widened to whole merged cells; the list's references are given back.
    int32_t SetBorderChanges(const TValue* value);
    // Sheet > Borders…: the border panel for the selected cells.
    int32_t OpenBorderPanel(TMessage* message);
    // Sheet > Cell Size…: the size fields of the selected columns and rows.
    int32_t OpenCellSize(TMessage* message);
    // Sheet > Fill Series…: the fill-series window for the one selected range.
    int32_t OpenFillSeries(TMessage* message);
    // Sheet > Sort…: the sort window for the one selected range.
    int32_t OpenSort(TMessage* message);
    // Sheet > Print Options…: the sheet's grid lines in print, its page order and printed area.
    int32_t OpenPrintOptions(TMessage* message);
    // The formula properties of the edit cell: its formula text, and its address as the owner
    // of references picked for a formula; false for other tags.
    bool FormulaProperty(uint32_t tag, TValue* out, int32_t* status);
    // The formula line's text of the edit cell, and storing a text from it (see
    // kPropSpEntryLineText).
    std::u16string EntryLineText();
    int32_t SetEntryLineText(const std::u16string& text);
    // What is selected, as tokens of the sheet: the title line's whole column or row in the
    // edit cell's plane, else one token per range in selection order.
    void GetSelectionToken(TValue* out) override;
    // A property of the selected cells or their lines, every value met added to `out`; the
    // forms of the current range (first) or of all ranges (second) answer line properties.
    // Ask-only answers kStatusSpAvailableWhenAsked for a property the cells have.
    int32_t GetCellProperty(uint32_t tag, TValue* out, bool fromPartCode, bool askOnly,
                            bool useFirst, bool useSecond);
    // The properties of the selection itself (what it holds and can be turned into, its edit
    // cell, plane, lines and merged cells): true with *status when it answers the tag.
    bool OwnProperty(uint32_t tag, TValue* out, bool askOnly, int32_t* status);
    // Fills the stale halves of the cache from the sheet.
    void CollectProperties();
    void CollectColRowForms();
    static void RegisterMessageHandlers();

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
    // Scripts count and pick the cells, columns, rows, planes and ranges of the selection (a
    // merged cell counts as one cell); other requests and classes go to the base.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The number of elements of the class in the range (merged cells counted once).
    int64_t ElementCount(const T3DRange& range, uint32_t elementClass) const;
    // A paste of cells stays with the sheet's selection while a cell is edited; other
    // messages go to the edit first.
    bool OfferMsgToPushed(TMessage* message, int32_t* answer) override;
    // Edit > Paste of a component from the clipboard: a copy of it goes into the cell at the
    // cursor, as one step of undo.
    int32_t PasteComponentInCell(CMivoComponent* piece);
    // Property changes that are undone by the sheet's own step, or need none, record nothing.
    void MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                          uint32_t messageTag) override;
    void FlattenExtra(int16_t phase, void* parameter) override;
    // Becoming or ceasing to be its target's selection: the views show the selection's hilite
    // as it now stands.
    void Notify(int32_t code, uint16_t flags, int32_t kind, CSelection* other) override;

private:
    // Follows the mouse pressed at `where` in the view until the button goes up or the gesture
    // is cancelled, handing each cell the pointer reaches to `reached`; the pointer shows the
    // fill handle's cursor for a fill, the cell cursor while cells are pointed at for a formula,
    // else the view's own.
    void TrackCells(CSpView* view, const TPoint& where, uint8_t modifiers, TEventData* event,
                    void (*reached)(CSpSelection*, CSpView*, const T3DCoords&, const TPoint&),
                    bool fill = false);
    void StoreBounds();
    bool Step(uint32_t direction, int32_t* rangeIndex, T3DCoords* cell, const T3DRange* merged);
    void ShowInEntryLine();
    // The edit text part's text becomes `text`; the session is dirty.
    void SetEditText(const std::u16string& text);
    CSmallText* Server() const;
    void ReadStoredRanges(TFEFlattenPB* pb);
    int32_t MergedCellOf(const T3DCoords& cell, T3DRange* merged) const;
    int32_t ChangePageBreaks(TMessage* message, bool set);
    void FreeSubRulerCorner();

    // Persistent fields, in their registration order.
    T3DCoords editCell;
    int32_t currentRange = 0;
    int32_t mergedCell = 0;
    int32_t editTextPart = 0;
    int32_t entryTextPart = 0;
    uint8_t identifier = 0;
    bool temporaryPart = false;
    int16_t titleLine = 0;
    uint32_t lastSheetProperty = 0;
    TSpStoredRangeList storedRanges;

    // Run time only.
    TRangeList ranges;
    int8_t holdCount = 0;
    TSpSelPropCache propertyCache;
    // The forms of the current range's columns and of all ranges' columns, then the same of
    // rows.
    TColRowFormState formStates[4];
    MivoWord::ISmallTextView* entryOverlay = nullptr;  // counted
    RAVudoro::IReferenceSink* referenceSink = nullptr; // counted, only while pointing
    // A fill-handle drag: the range dragged so far (range 0 while it runs), the index of the
    // range filled, the source, whether the drag keeps to whole multiples of the source (it
    // touches merged cells), the value shown beside the range and its overlay.
    bool fillDragRuns = false;
    T3DRange fillDrag;
    int32_t fillDragIndex = 0;
    T3DRange fillSource;
    bool fillSnap = false;
    XSpFillDownFeedback* fillFeedback = nullptr; // counted
    Sorvex::IViewOverlay* fillOverlay = nullptr; // counted
    T2DRange paneRange;
    int16_t pane = 0;
    // The edit session: its number (0 none), whether it changed the text, the mode, the busy
    // flag while one opens; the style last shown and the empty-text flag of the entry part;
    // the overlay state last given.
    int32_t editSession = 0;
    bool sessionDirty = false;
    // The running session began with "=" typed over the cell: its text is stored as a formula.
    bool formulaTyped = false;
    uint8_t editMode = 0;
    bool busy = false;
    bool emptyText = false;
    bool redrawCell = false;
    int32_t styleShown = -1;
    int8_t overlayShown = -1; // -1 nothing given, 0 detached, 1 a part given
    int16_t chainOffset[3] = {};
    CSpSubRulerCorner* subRulerCorner = nullptr; // counted
};

// The sum over `range` becomes the formula of the target cell; without a range (all zero) the
// formula palette, when asked and present, receives the bare sum with the insertion point
// between its brackets; when `asker` is given and no line follows it, the sum's start is typed
// into its cell instead. Nothing happens when the program's functions name no sum.
void InsertSumFormula(CSpContents* sheet, const T3DRange& range, const T3DCoords& target,
                      bool toPalette, CSpSelection* asker = nullptr);

// The formula line (or palette) that takes the formulas typed for `selection`, or null: the
// registered formula command when it follows that selection. `mayOpen` lets the application
// open the formula palette when nothing is registered.
CObject* FormulaLineFor(const CSpSelection* selection, bool mayOpen);

// While the user's commands are recorded as a script, the recorder gets a message that repeats
// a command in terms of the sheet (the context given, or none).
void SpRecordCommand(TMessage* message, CObject* context = nullptr);
// The SetData message that repeats setting the property of `target` (an object, with the part
// when given) to the value.
TMessage* SpSetDataMessage(CObject* target, const TValue* part, uint32_t property,
                           const TValue& value);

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
