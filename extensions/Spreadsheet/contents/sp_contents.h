// CSpContents: the contents of one spreadsheet component. It owns everything a sheet stores
// (the value tree with the cell records, the formatting matrices, the border manager, the
// references and their administration, the unions, the planes, the stored items of the formula
// list, the dependencies and the rich texts) and is the one road by which values reach cells:
// SetSpCell fits a value to the cell's value type, hands the old record to the undo record,
// writes it and triggers the recalculation of the cell's dependents. Cells and blocks of cells
// are named from outside by 32-bit address data: a kind in bits 24-29 and an index in bits
// 0-23.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster_item.h"
#include "extensions/Spreadsheet/contents/col_row_form.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CCalcSpInterface;
struct TCellArangementPB;
struct TCharStyleMetric;
struct TLayoutPB;
class CCellDataList;
class CFixedList;
class CFormatList;
class CFormulaList;
class CFormulaService;
class CThread;
class CMivoDocument;
class CRangeDepList;
class CRangeFixedList;
class CSpMatrixBgStyleList;
class CSpMatrixBorderMgr;
class CSpMatrixCellStyleList;
class CSpNameDict;
class CSpRefAdmin;
class CSmallText;
class CSpScrap;
class CSelection;
class CSpView;
class CPipeline;
class CSpSelection;
struct TSpPipePart;
class CWindow;
class XSpViewController;
class CTextStyles;
class CView;
class CSpValueTree;
class CStr;
class CUnionList;
class CTenants;
class TAddress;
class TIterator;
class TProgress;
class TRangeList;
class TValue;
class ISorvexTextAccess;
class IVLUnknown;
class TSafeSpUndoGroup;
class TSpLookWatch;
class TToken;
struct TCalcValueInfo;
struct TCellDataSp;
struct TFontUseRecord;
struct TXferRequest;
struct TExtendedDataParams;
struct TSpSelPropCache;

constexpr uint32_t kCSpContentsClassTag = 0x01645042;

// Persistent fields, in their registration order.
constexpr uint32_t kFieldSpLegacyCellStyle = 0x01645025;
constexpr uint32_t kFieldSpLegacyBackground = 0x01645035;
constexpr uint32_t kFieldSpFlags = 0x01645055;
constexpr uint32_t kFieldSpColRowForms = 0x01645155;
constexpr uint32_t kFieldSpValueTree = 0x01645065;
constexpr uint32_t kFieldSpCellStyleMatrix = 0x01645075;
constexpr uint32_t kFieldSpBackgroundMatrix = 0x01645085;
constexpr uint32_t kFieldSpBorderManager = 0x01645095;
constexpr uint32_t kFieldSpReferenceList = 0x016450B5;
constexpr uint32_t kFieldSpFormulaItem = 0x016450C5;
constexpr uint32_t kFieldSpDependencyItem = 0x016450D5;
constexpr uint32_t kFieldSpUnions = 0x016450E5;
constexpr uint32_t kFieldSpPlanes = 0x01645105;
constexpr uint32_t kFieldSpRichTextItem = 0x01645115;
constexpr uint32_t kFieldSpTenants = 0x01645125;
constexpr uint32_t kFieldSpPrintRange = 0x01645135;
constexpr uint32_t kFieldSpRefAdmin = 0x01645165;
constexpr uint32_t kFieldSpContentsVersion = 0x01645175;
constexpr uint32_t kFieldSpTitleRows = 0x01645185;
constexpr uint32_t kFieldSpTitleColumns = 0x01645195;
constexpr uint32_t kFieldSpTitleList = 0x016451A5;
constexpr uint32_t kFieldSpLegacyBorder = 0x01645145;

// Sheet flags.
constexpr uint32_t kSpFlagViewList = 0x00000001;
// The vertical border lines are drawn first and the horizontal ones over them.
constexpr uint32_t kSpFlagVerticalBordersFirst = 0x00000002;
// The grid lines: horizontal and vertical ones left out on the screen; printed (and shown in
// the printed look) only when asked.
constexpr uint32_t kSpFlagNoHorizontalGrid = 0x00000004;
constexpr uint32_t kSpFlagNoVerticalGrid = 0x00000008;
constexpr uint32_t kSpFlagPrintHorizontalGrid = 0x00000040;
constexpr uint32_t kSpFlagPrintVerticalGrid = 0x00000080;
constexpr uint32_t kSpFlagRecalcSuspended = 0x00000010;
constexpr uint32_t kSpFlagNoPipelineCheck = 0x00002000;
constexpr uint32_t kSpFlagCurrentRecords = 0x00010000;
constexpr uint32_t kSpFlagNewSheet = 0x01000000;
constexpr int16_t kSpContentsVersion = 5;
// The first document format whose cell records are of the current form.
constexpr uint16_t kSpCurrentRecordFormat = 0x400;

// Contents state bits (run time only, never stored): the sheet waits for the end of a
// calculation (holding a reflow lock); the maxima of the cell-style, border and background
// matrices are cached; an open sheet window wants the maximum of printed values; that maximum
// is not kept.
constexpr uint16_t kSpStateAwaitsCalculation = 0x0002;
constexpr uint16_t kSpStateCellStyleMaxima = 0x0008;
constexpr uint16_t kSpStateBorderMaxima = 0x0010;
constexpr uint16_t kSpStateBackgroundMaxima = 0x0020;
constexpr uint16_t kSpStateWantsShownMaxima = 0x0040;
constexpr uint16_t kSpStateShownNotKept = 0x0080;
// Used-area work left for the end of the reflow lock: the change is to be told; the value
// maxima are to be measured again.
constexpr uint16_t kSpDeferUsedAreaChanged = 0x0001;
constexpr uint16_t kSpDeferUsedAreaRecompute = 0x0002;

// FlattenExtra phases the sheet acts on.
constexpr int16_t kSpPhaseConvert = 100;
constexpr int16_t kSpPhaseRead = -16;
constexpr int16_t kSpPhaseOpened = -10;
constexpr int16_t kSpPhaseDeleted = 11;

// Options of SetSpCell.
// The kinds of target of a range property: the ranges of a selection, the background parts.
constexpr uint32_t kExtraSelRange = 0x00057840;
constexpr uint32_t kExtraOtherRange = 0x0145C88A;
constexpr uint16_t kSetCellApplyType = 0x01;
constexpr uint16_t kSetCellKeepFormula = 0x02;
constexpr uint16_t kSetCellNoDraw = 0x04;
constexpr uint16_t kSetCellTypeWins = 0x08;
constexpr uint16_t kSetCellKeepPart = 0x10;
constexpr uint16_t kSetCellSecondScan = 0x20;
constexpr uint16_t kSetCellSamePartChanges = 0x40;
constexpr uint16_t kSetCellNoFormatMatch = 0x80;
// A write that changed the cell counts as a change of the document, before what follows it
// (its calculation) can fail; the same value again counts nothing.
constexpr uint16_t kSetCellCountChange = 0x100;

// Visibilities of the cell contents.
constexpr uint32_t kSpVisibilityEverywhere = 0x5069536F;        // 'PiSo'
constexpr uint32_t kSpVisibilityEverywhereSwapped = 0x6F536950; // 'oSiP'
constexpr uint32_t kSpVisibilityScreen = 0x6F6E5363;            // 'onSc'
constexpr uint32_t kSpVisibilityNowhere = 0x6E6F5768;           // 'noWh'

// Value types of cells, as four-character codes.
constexpr uint32_t kCellTypeAuto = 0x4175746F;    // 'Auto'
constexpr uint32_t kCellTypeText = 0x54657874;    // 'Text'
constexpr uint32_t kCellTypeWrapped = 0x57547874; // 'WTxt'

// The formula text in its ordinary form (the other tag asks for R1C1 notation).
constexpr uint32_t kTagOrdinaryFormula = 0x0145A03A;
// Sources of a drop: a text access, a mail-merge field, the field's texts.
constexpr uint32_t kSourceTextAccess = 0x00070042;
constexpr uint32_t kSourceFieldText = 0x014AF040;
constexpr uint32_t kSourceFieldTexts = 0x014AF840;
// The formula text as a property that a drop sets.
constexpr uint32_t kTagFormulaText = 0x0145A04A;

// Address data.
constexpr uint32_t kAddrIndexMask = 0x00FFFFFF;
constexpr uint32_t kAddrCell = 0x01000000;
constexpr uint32_t kAddrReference = 0x02000000;
constexpr uint32_t kAddrAdmin = 0x03000000;
constexpr uint32_t kAddrInvalid = 0x04000000;
constexpr uint32_t kAddrAsIs = 0x08000000;
constexpr uint32_t kAddrSection = 0x10000000;
constexpr uint32_t kAddrEditCell = 0x30000000;
constexpr uint32_t kAddrForeignBits = 0xC0000000;
constexpr uint32_t kAddrKindMask = 0x33000000;
constexpr uint32_t kAddrRefKindMask = 0x3F000000;
// The section kind of a subscriber's anchor, and the largest section index an anchor keeps.
constexpr uint32_t kSpSectionKindSubscriber = 0x01452037;
constexpr int32_t kSpLastSectionIndex = 0x7FFF;
// Announced when the sheet's section anchors changed.
constexpr uint32_t kSpChangedSections = 0x0007D35A;

// Statuses of the sheet.
constexpr int32_t kStatusSpBadAddress = static_cast<int32_t>(0x8007D058);
constexpr int32_t kStatusSpWantedTypes = static_cast<int32_t>(0x8007D078);
constexpr int32_t kStatusSpBadValueType = static_cast<int32_t>(0x81645088);
constexpr int32_t kStatusSpNoRecord = static_cast<int32_t>(0x81645048);
constexpr int32_t kStatusSpNotMine = 0x0003B018; // the base class handles it
// Components in cells: one that holds the sheet it would be placed in, a sheet without value
// indexes left for another cell.
constexpr int32_t kStatusSpCircularTenant = static_cast<int32_t>(0x81454868);
constexpr int32_t kStatusSpTooManyIndexes = static_cast<int32_t>(0x81645058);
// The component type of a cell that holds none.
constexpr uint32_t kTypeNoComponent = 0x014A8840;
// An entry of the list of components in cells: the value index of the cell holding it.
constexpr uint32_t kTypeSpTenantEntry = 0x01661840;
constexpr int32_t kStatusSpRepaired = 0x0003C028;
constexpr int32_t kStatusSpBadTarget = static_cast<int32_t>(0x81645078);
constexpr int32_t kStatusSpSectionKind = static_cast<int32_t>(0x81452018);
constexpr int32_t kStatusSpSectionsOverlap = static_cast<int32_t>(0x81645188);
constexpr int32_t kStatusSpNotHandled = static_cast<int32_t>(0x8003B028);
// The sheet's property that puts a component (a token) into the cell its target part names.
constexpr uint32_t kPropSpPlaceComponent = 0x0007D0CA;
// A protected cell of a master-locked document, no unlocked cell for the cursor, a cell of a
// section reference that cannot be edited.
constexpr int32_t kStatusSpProtectedCell = static_cast<int32_t>(0x81645068);
constexpr int32_t kStatusSpNoUnlockedCell = static_cast<int32_t>(0x81645218);
constexpr int32_t kStatusSpSectionCell = static_cast<int32_t>(0x816451A8);
// Structural edits: every line or plane removed, used cells pushed past the last column, row or
// plane, a plane outside the sheet, the last plane, a union of one cell, a missing parameter,
// a bad range (outside 1..16001 or empty).
constexpr int32_t kStatusSpRemovesAll = static_cast<int32_t>(0x81645248);
constexpr int32_t kStatusSpColumnsFull = static_cast<int32_t>(0x81645158);
constexpr int32_t kStatusSpRowsFull = static_cast<int32_t>(0x81645168);
constexpr int32_t kStatusSpPlanesFull = static_cast<int32_t>(0x81645178);
constexpr int32_t kStatusSpBadPlane = static_cast<int32_t>(0x816451B8);
constexpr int32_t kStatusSpLastPlane = static_cast<int32_t>(0x81645228);
constexpr int32_t kStatusSpNotAUnion = static_cast<int32_t>(0x81645028);
// A named marker over more than one range, or over a text that names no range.
constexpr int32_t kStatusSpBadMarkerRange = static_cast<int32_t>(0x81451028);
constexpr int32_t kStatusSpMissingParameter = static_cast<int32_t>(0x8007D028);
constexpr int32_t kStatusSpBadRange = static_cast<int32_t>(0x8007D048);
// A drop the sheet does not take.
constexpr int32_t kStatusSpDropNotTaken = static_cast<int32_t>(0xAE818);
// The part of a sheet token that a drop posts to name where its cells go: a 12-byte range.
constexpr uint32_t kPartSpDropPlace = 0x01670840;
// A target that names characters of one cell's text: the cell's range, then the 16-bit start
// and length of the characters.
constexpr uint32_t kTargetTextPart = 0x0166D840;
// Cells changed: never answered, turned into a change notice and kStatusSpRepaired.
constexpr int32_t kStatusSpCellsChanged = 0x01454818;
// Options of pasting and moving cells: what travels with the cells.
constexpr uint16_t kSpPasteValues = 0x01; // values, texts and components
constexpr uint16_t kSpPasteFormulas = 0x02;
constexpr uint16_t kSpPasteBackgrounds = 0x04;
constexpr uint16_t kSpPasteCellStyles = 0x08;
constexpr uint16_t kSpPasteBorders = 0x10;
constexpr uint16_t kSpPasteColumnForms = 0x20;
constexpr uint16_t kSpPasteRowForms = 0x40;
constexpr uint16_t kSpPasteUnions = 0x80;
constexpr uint16_t kSpPasteContents = kSpPasteValues | kSpPasteFormulas;
constexpr uint16_t kSpPasteAll = 0xFF;
// The module's cautions (list, entries): a merged cell of many cells (the count of cells as
// parameter), many cells changing their component type (their count), merged cells that an
// edit cuts apart (their count), whether merged cells move with sorted cells, a removal of whole
// lines that reaches planes beyond the ones asked for, a fill that leaves merged cells behind,
// many titles (their count).
constexpr int16_t kSpCautionList = 5500;
constexpr int32_t kSpCautionLargeUnion = 1;
constexpr int32_t kSpCautionTypeCells = 2;
constexpr int32_t kSpCautionUnionsCut = 3;
constexpr int32_t kSpCautionSortUnions = 4;
constexpr int32_t kSpCautionPlanes = 5;
constexpr int32_t kSpCautionFillUnions = 7;
constexpr int32_t kSpCautionManyTitles = 8;
// The module's strings (list, entries): the kind a sheet's description in place of its cells
// names, a new sheet's name (its number as parameter), the name a range gets when no text beside
// it names it, the task texts of the progress of pastes, clones and fills, and of sorts.
constexpr int16_t kSpStringList = 5500;
constexpr int32_t kSpStrDescription = 1;
constexpr int32_t kSpStrDefaultName = 2;
constexpr int32_t kSpStrDefaultRangeName = 5;
constexpr int32_t kSpPasteProgressText = 6;
constexpr int32_t kSpSortProgressText = 7;
// What a paste may change of protected cells: values, formulas, attributes.
constexpr uint32_t kSpProtectValues = 0x200;
constexpr uint32_t kSpProtectFormulas = 0x100;
constexpr uint32_t kSpProtectAttributes = 0x80;
constexpr uint32_t kSpProtectAll = 0x380;
// Refusals of copying and moving cells: an improper source, a destination too close to the
// sheet's end for one tile, a union the new one would overlap.
constexpr int32_t kStatusSpImproperSource = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusSpNoTileFits = static_cast<int32_t>(0x81645018);
constexpr int32_t kStatusSpUnionOverlaps = static_cast<int32_t>(0x81645038);
// Refusals of data put in from tokens: whole rows or columns inserted at the other kind, a
// clipboard sheet without a proper range or too large for the sheet.
constexpr int32_t kStatusSpWholeRowsOnly = static_cast<int32_t>(0x81645208);
constexpr int32_t kStatusSpWholeColumnsOnly = static_cast<int32_t>(0x816451F8);
constexpr int32_t kStatusSpScrapImproper = static_cast<int32_t>(0x81645138);
constexpr int32_t kStatusSpScrapTooLarge = static_cast<int32_t>(0x816450B8);
// Directions of structural edits.
constexpr uint32_t kSpDirAsk = 0x61736B20; // 'ask '
// The sheet-wide flags the properties set.
constexpr uint32_t kSpFlagShowGrid = 0x400;
constexpr uint32_t kSpFlagTextAttributes = 0x8000;
// Edit rights asked of CellChangeAllowed: the value, the value over a kept formula, a
// formula typed with "=".
constexpr uint32_t kSpRightFormula = 0x100;
constexpr uint32_t kSpRightValue = 0x200;
constexpr uint32_t kSpRightValueOverFormula = 0x300;
constexpr uint32_t kCalcErrorBadDate = 0x800B8898;
constexpr uint32_t kCalcErrorNoValue = 0x800B88C8;
// Kind-5 values a date keeps.
constexpr double kSpFirstDay = -695055;
constexpr double kSpLastDay = 10261853;

// The working record of one cell update.
struct TUpdACellUpdParams {
    TExtendedDataParams* record = nullptr; // the new record (the caller's)
    T3DCoords coords;
    int32_t index = 0;
    TCellStyle style;
    T3DRange changed;
    uint16_t state = 0;
};
constexpr uint16_t kUpdWritten = 0x1;
constexpr uint16_t kUpdStyleLooked = 0x2;
constexpr uint16_t kUpdRangeSet = 0x20;       // `changed` holds the range to redraw
constexpr uint16_t kUpdCoveredChanged = 0x80; // covered cells were claimed or let go

// Where the sheet's formulas go: the formula service by default; tests and later callers put
// their own in.
// Work that waits for the end of the reflow lock: automatic sizes (0x1) of the column widths
// (0x10) or row heights (0x20) marked, and text overflows (0x4) across the widths or heights.
constexpr uint32_t kSpReflowAutoSize = 0x01;
constexpr uint32_t kSpReflowOverlaps = 0x04;
constexpr uint32_t kSpReflowWidths = 0x10;
constexpr uint32_t kSpReflowHeights = 0x20;
constexpr uint32_t kSpReflowSizes = kSpReflowWidths | kSpReflowHeights;
// Of an overflow mark: only cells that run on already are recomputed.
constexpr uint32_t kSpReflowNoBareCells = 0x40;
struct TSpReflowMark {
    T3DRange range;
    uint32_t flags = 0;
};
// The most marks kept apart; past it the marks join into one of their bounding range, so that
// a long edit keeps a bounded list.
constexpr size_t kSpMaxReflowMarks = 64;
// The connected bit of the sheet's record of a container slot (TSpContainerData).
constexpr uint16_t kSpContainerConnected = 0x0001;
// More title rows or columns than a sheet may have, and the most it may have; more than the
// caution count is asked about first.
constexpr int32_t kStatusSpTooManyTitles = static_cast<int32_t>(0x81645278);
constexpr int kSpMostTitles = 15000;
constexpr int kSpTitleCautionCount = 25;
// The stored size of an entry of the title list.
constexpr int32_t kSpTitleEntryBytes = 12;
// Chains synchronised within one another more than ten deep.
constexpr int32_t kStatusSpChainsTooDeep = static_cast<int32_t>(0x8003B018);
constexpr int16_t kSpMostChainSyncDepth = 9;
// An address that names none of the sheet's containers.
constexpr int32_t kStatusSpNoSuchSlot = static_cast<int32_t>(0x8003B018);
// Options of laying a chain out: empty elements stay filled, no follow-up on views and
// growth, from the first element whose range is not complete.
constexpr uint16_t kSpReflowFirstLayout = 0x1;
constexpr uint16_t kSpReflowKeepFilled = 0x2;
constexpr uint16_t kSpReflowNoFollowUp = 0x4;
constexpr uint16_t kSpReflowFromIncomplete = 0x8;
// No container slot to ask (none, slot 0 or a chain).
constexpr int32_t kStatusSpNotHandledContainer = static_cast<int32_t>(0x8003B038);

// The sheet functions that follow inserted and removed rows, columns and planes.
constexpr uint32_t kSpFnRows = 0x01663817;
constexpr uint32_t kSpFnColumns = 0x01663827;
constexpr uint32_t kSpFnPlanes = 0x01663837;

class ISpFormulaRoute {
public:
    // Deletes the formula of the cell record's formula word; true when it did.
    virtual bool DeleteFormula(CSpContents* sheet, uint32_t formula) = 0;
    // The dependents of the cell are recalculated.
    virtual void TriggerRecalc(CSpContents* sheet, int32_t index, uint32_t dependency) = 0;
    // The formulas that use reference entry `reference` of the sheet are recalculated (the
    // formula service's answer to a moved or touched reference).
    virtual void ReferenceChanged(CSpContents* sheet, int32_t reference);

protected:
    ~ISpFormulaRoute() = default;
};

// How a reference title is written: the absolute marks of a cell (column, row, plane), the
// reference operator before it, and the notation (R1C1, the alternative symbols).
constexpr uint16_t kTitleAbsoluteColumn = 0x1;
constexpr uint16_t kTitleAbsoluteRow = 0x2;
constexpr uint16_t kTitleAbsolutePlane = 0x4;
constexpr uint16_t kTitleWithOperator = 0x8000;
constexpr uint16_t kTitleNotationRC = 0x1;
constexpr uint16_t kTitleNotationAlt = 0x2;

class CSpContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new sheet of the owner (its document is the owner's).
    CSpContents(const CObject* owner, int32_t parameter);
    // A sheet read from its cluster.
    CSpContents(const RItem& item, TClassInstanceSize size);
    ~CSpContents() override;

    void Initialize(const TValue* data, bool* dataUsed, const TValue* properties, bool apply,
                    TMessage* message) override;
    // "Spreadsheet 1", "Spreadsheet 2", ...: numbered by the document's sheet counter.
    CStr* CreateDefaultName() override;
    // Answers the calculation interface (made on first need) and the cell data of a range for
    // a chart (the parameter names the range); the rest goes to the component.
    // The sheet's reference-tracker factory, for formula fields that pick its cells.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    void FlattenExtra(int16_t phase, void* parameter) override;

    // ---- the model ----
    uint32_t SpreadsheetFlags() const { return sheetFlags; }
    uint32_t SetSpreadsheetFlag(uint32_t mask, bool on);
    int16_t ContentsVersion() const { return contentsVersion; }
    int16_t LoadedContentsVersion() const { return loadedVersion; }
    // Brings contents read in an older version up to the current one.
    void UpgradeContents(int16_t storedVersion);
    uint32_t PrintRange() const { return printRange; }
    // Sets or clears the print range (a token of this sheet, or a name's text; empty clears):
    // kStatusSpRepaired, 0 when nothing changed, kStatusSpBadAddress for what names no range
    // of this sheet.
    int32_t SetPrintRange(uint32_t tag, const TValue* value);
    // Makes the range the print range (null clears it), the sheet dirty and the page breaks
    // computed again; a range of no cells clears it too.
    void StorePrintRange(const T3DRange* range);
    // The print range's cells; false without one.
    bool PrintRangeCells(T3DRange* out);
    CMivoDocument* MivoDocument() const;

    // The undo record of the current undo group, or null.
    CUndoSp* Undoer() const;
    // The user changed what the sheet stores (its cells, their styles, its lines, its
    // settings): the sheet's cluster is marked and the document counts a change that asks to be
    // saved, once for the edit's undo record (and taken back with it), or at once without one.
    void CountStoredChange();
    // How often CountStoredChange ran: an edit compares it before and after to tell whether it
    // changed anything (never stored).
    uint32_t StoredChangesCounted() const { return storedChangesCounted; }
    // The undo scope of the edit in progress (not owned), or null.
    TSafeSpUndoGroup* UndoGroup() const { return undoGroup; }
    void SetUndoGroup(TSafeSpUndoGroup* group) { undoGroup = group; }
    // The sheet's value tree, made on first need; Tree() makes none.
    CSpValueTree* ValueTree();
    CSpValueTree* Tree() const { return tree; }

    CSpReferenceList* CreateReferenceList();
    CSpReferenceList* ReferenceList() const { return references; }
    CSpRefAdmin* ReferenceAdministration(bool create);
    // For every value cell inside a referenced range, the dependencies of those ranges (made
    // when asked; run time only), and its mark for rebuilding after a range dependency changed.
    CRangeDepList* RangeDependencies(bool create);
    void MarkRangeDependencies();
    void CreateCellStyleMatrixList(const TCellStyle* defaultStyle);
    void CreateBgMatrixList(int16_t defaultBackground);
    void CreateMatrixBorderMgr(int16_t defaultBorder);
    // An older document's background, cell-style and border lists become the sheet's matrices
    // (with the legacy defaults), read once and never written again. True when the borders
    // were converted.
    bool ConvertOldFormatting();
    CSpMatrixCellStyleList* CellStyleMatrixList() const { return cellStyles; }
    CSpMatrixBgStyleList* BackgroundMatrixList() const { return backgrounds; }
    CSpMatrixBorderMgr* BorderMatrixMgr() const { return borders; }
    // The draw style a border that is switched on takes: the border manager's default, else
    // the document's default line style (0 when neither exists).
    int16_t GetDefaultBorderStyle();
    CUnionList* Unions() const { return unions; }
    CUnionList* CreateUnionList();
    CRangeFixedList* ColRowForms() const { return colRowForms; }
    const RClusterItem& RichTextItem() const { return richTextItem; }
    const RClusterItem& FormulaItem() const { return formulaItem; }
    const RClusterItem& DependencyItem() const { return dependencyItem; }
    // Gives up the sheet's own hold on its formula list or dependency store item.
    void ReleaseCalcItem(bool dependencies);

    int16_t PlaneCount() const { return planes.LastPlane(); }
    // Limits the plane to 1..16000; a smaller one is taken only when `lower` is set.
    void SetLastPlane(int plane, bool lower);
    int16_t AddPlane();
    CPlaneList& Planes() { return planes; }

    // Mends the cells and formulas of documents that older code versions wrote: 0, or
    // kStatusSpRepaired when something was mended.
    int32_t RepairValueList(TMessage* message);
    // The same for a document that the code version (major, minor, bug fix, build) wrote last.
    int32_t RepairValueList(const uint8_t lastCodeVersion[4]);

    // Empties the sheet, keeping the reference of one section (0: none).
    void ClearWholeSp(int32_t section);

    // The style of a cell (the default style without a cell-style matrix).
    TCellStyle CellStyleOf(const T3DCoords& cell) const;
    // The value-type bits of the cell's style.
    uint32_t DefaultCellType(const T3DCoords* cell) const;

    // ---- reading cells ----
    int32_t GetValueIndex(const T3DCoords& cell) const;
    void GetCellViaIndex(int32_t index, TExtendedDataParams* out);
    void GetCellViaIndex(int32_t index, TValue* out);
    void GetCell(const T3DCoords& cell, TValue* out);
    bool CellIsEmpty(const T3DCoords& cell);
    bool CellIsSumable(const T3DCoords& cell);

    // ---- writing cells ----
    int32_t SetSpCell(int32_t index, const T3DCoords* coords, TUpdACellUpdParams* params,
                      int32_t charStyle, int32_t numberFormat, uint16_t options, CObject* view);
    // A value written into a cell through SetSpCell (undo, recalculation, type fit); the
    // cell's index, 0 when nothing was written. Other modules write cells through it.
    VL_SP_EXPORT int32_t SetCellValue(const T3DCoords& cell, const TValue* value,
                                      uint16_t options = 0);
    // The styled text the cell named before the write goes when the cell no longer names it;
    // while an undo record keeps it, it is only hidden.
    void DeleteCellValue(int32_t index, const TCellDataSp* old, bool keptForUndo = false);
    // Hides (true) or shows again a styled text of the sheet: hidden, it is kept only for
    // undo, and no cell names it. Nothing for part 0 or without the sheet's small text.
    void HideTextPart(uint32_t part, bool hide);
    // The same for a component in a cell (its tenant entry): hidden, it is kept only for undo.
    // Nothing for entry 0.
    void HideTenant(int32_t entry, bool hide);
    // A hidden component that nothing can bring back leaves the sheet for good.
    void DropHiddenTenant(int32_t entry);
    // After the sheet was read: the records that only an undo record of the session that
    // wrote it kept (cells it had taken away or deleted) are dropped; their styled texts, and
    // every other hidden one that no cell names, go when the small text is first taken.
    void DropUndoLeftovers();
    void DropHiddenTextParts(CSmallText* richText);
    // Redraws the written cell in every view but `except` that shows its plane and whose
    // visible range holds it.
    void DrawSimpleCellInAllViews(TUpdACellUpdParams* params, CObject* except);

    // ---- formulas ----
    // What the calculation engine reads and writes the sheet's cells through, made on first
    // need and owned by the sheet.
    CCalcSpInterface* CalcInterface();
    CFormulaService* FormulaService();
    // The formula list of the sheet's formulas, or null.
    CFormulaList* FormulaListFound();
    // The formats a formula reads with the value of a cell: its character style, number format
    // and document; the record stays as it was when the index names no cell.
    void GetCalcFormatInfo(int32_t index, TCalcValueInfo* info);
    int32_t GetFormulaText(const T3DCoords& cell, TValue* out, uint32_t tag);
    // Compiles the text into the cell's formula (an empty text clears it). With `count`, a
    // formula given or cleared counts as a change of the document, and so does one that
    // fails part-way; undo's own replay of a formula counts nothing.
    int32_t SetFormulaText(const T3DCoords& cell, const TValue* text, uint32_t tag,
                           bool count = false);
    // Deletes the cell's formula and keeps its value; false when it had none.
    bool DeleteFormulaOnly(const T3DCoords& cell);
    bool SendDeleteFormula(uint32_t formula);
    // Recalculation of the cell's dependents (unless sheet flag 0x10 suspends it).
    void TriggerRecalc(int32_t index, uint32_t dependency, int32_t reason);
    // Recalculation of the formulas that use a reference entry that a move changed or touched.
    void ReferenceChanged(int32_t reference);
    // Puts a route of formulas in (null: the formula service again); answers the previous.
    ISpFormulaRoute* SetFormulaRoute(ISpFormulaRoute* route);

    // ---- data messages ----
    // The cells a token names (its range's first plane, row by row) into *out.
    int32_t GetData(TMessage* message, const TValue* token, const TValue* wanted, TValue* out);
    using CMivoComponent::SetData;
    int32_t SetData(TMessage* message, const TValue* token, CObject* view);
    // The range a token's part code names (a range, a cell range or coordinates), or false.
    static bool RangeOfPartCode(const TValue* part, T3DRange* out);
    // The cell and characters a text-part target names: false for another target or one that
    // names no characters (a negative start or no length); characters of more than one cell
    // throw kStatusSpBadTarget.
    static bool TextPartOfTarget(const TValue* target, T3DCoords* cell, int16_t* start,
                                 int16_t* length);

    // Sets cells from a transfer of plain text: the text read once for the first cell's type
    // and that value written into every cell of the target's ranges, under a progress display
    // that the user may cancel; one undo step, counted where a cell changed (what was written
    // before a cancel stays that step). A text the first cell cannot take writes nothing and
    // answers 0. A target that names characters of the cell being typed into goes on with the
    // typing instead. Once a value was read, `result`, when given and empty, receives the
    // ranges and `select` selects them; a text that writes nothing fills neither. Another kind
    // answers kStatusTypeNotOffered, a target that names no cells kStatusSpNotHandled; a target of
    // another sheet throws kStatusSpBadAddress, characters of more than one cell
    // kStatusSpBadTarget.
    virtual int32_t SetDataFromTransfer(TMessage* message, uint32_t kind, const TValue* target,
                                        void* transfer, TValue* result, bool flag, CObject* view,
                                        CObject* selection, bool select);
    // ---- edits whose work comes with their own parts; until then they answer
    // kStatusSpNotHandled ----
    // Sorts one range by its lines in the direction ("rowW" rows, "colW" columns) by up to
    // three keys (none: the first column or row, ascending), as one undo step of its own. The
    // options say whether cell styles, backgrounds and borders move with their cells and
    // whether range references inside a group follow it; lines are grouped by `grouping`
    // ("grLn" `linesPerGroup` lines, "grSt" from the cell style `groupStyle`, "grEm" from
    // non-empty key cells). A query only checks the request. Answers 0.
    virtual int32_t SortArea(TMessage* message, const TValue* target, bool moveStyles,
                             bool moveBackgrounds, bool moveBorders, bool referencesFollow,
                             const TValue* keyList, uint32_t direction, uint32_t grouping,
                             int16_t linesPerGroup, const TValue* groupStyle);
    // Fills the target's ranges towards `direction` ("bott", "top ", "rigt", "left") with
    // series of `kind`; `count` source lines for "fdAu" (none: found from the cells).
    // `contents` and `attributes` choose what is filled. Answers 0; a target without ranges
    // throws kStatusSpBadRange.
    virtual int32_t FillDownMsg(TMessage* message, const TValue* target, uint32_t direction,
                                const TValue* count, uint32_t kind, const TValue* step,
                                const TValue* limit, uint32_t dateUnit, bool contents,
                                bool attributes);
    // Fills one range along `dimension` (kSpRows down or up, kSpColumns right or left; toward
    // the start when `backward`) line by line, as one undo step. Protected cells of a
    // master-locked document and subscribed ranges are refused before anything changes.
    void FillDown(T3DRange* range, int16_t count, int dimension, bool backward, uint16_t options,
                  uint32_t kind, uint32_t dateUnit, const TValue* step, const TValue* limit);
    // One line of a fill: its first `count` cells (last when backward) continued over the rest.
    // `wholeRange` (first line only) is where the attributes go in one paste.
    void DoFillDown(T3DRange* line, const T3DRange* wholeRange, int16_t count, int dimension,
                    bool backward, const TValue* sourceValues, uint16_t options, uint32_t kind,
                    uint32_t dateUnit, const TValue* step, const TValue* limit, bool skipObjects,
                    TProgress* progress);
    // The values of the range's first column (vertical) or row, at most `count` cells (all
    // when negative) from its start, or from its end when `reverse`, as a list into *out (in
    // the line's order). Answers the cells read.
    int16_t ReadLineValues(const T3DRange* range, int16_t count, bool vertical, bool reverse,
                           TValue* out);
    // The range grown until no union cuts its border.
    T3DRange WidenToUnions(const T3DRange& range) const;
    // Before a fill of the area along the axis (kSpRows or kSpColumns) from its first `count`
    // lines (the last when `reverse`) that fills merged cells too (kSpPasteUnions): the merged
    // cells starting in the source must lie in it whole and repeat whole over the rest of the
    // area. Else the user is cautioned and the options keep only the contents.
    void FillDownWithUnionsCheck(const T3DRange* area, int16_t count, int axis, bool reverse,
                                 uint16_t* options);
    // Before a paste over the destinations: merged cells that it would cut apart are cautioned
    // with their count (a decline throws the cancellation before anything changes).
    void CheckPasteUnions(const TRangeList& destinations);

    // ---- copying and moving cells ----
    // Pastes the source ranges of `source` (this sheet or another) into the destination
    // ranges in whole tiles of the source's bounding size, as the options ask. Each
    // destination grows to whole tiles; `changedRanges` (when given) receives them. Refusals
    // are thrown before anything is written: kStatusSpImproperSource, kStatusSpNoTileFits,
    // kStatusSpProtectedCell (with a protection kind in a master-locked document),
    // kStatusSpSectionsOverlap. One undo step when `recordUndo`. Answers 0.
    int32_t PasteCells(CSpContents* source, const TRangeList& sourceRanges,
                       const TRangeList& destinationRanges, uint16_t options,
                       uint32_t protectionKind, bool recordUndo, TMessage* message,
                       TRangeList* changedRanges, bool skipChecks);
    // One source block pasted with its first cell at `destination`.
    void PasteCellBlock(CSpContents* source, const T3DRange& sourceRange,
                        const T3DCoords& destination, uint16_t options,
                        const std::vector<T3DRange>* unionRanges);
    // The cells of the block one by one (values, formulas, unions as the options ask), walking
    // so that a source and destination that overlap copy correctly.
    void PasteCellContents(CSpContents* source, const T3DRange& sourceRange,
                           const T3DCoords& destination, uint16_t options,
                           const std::vector<T3DRange>* unionRanges);
    // The cell styles, backgrounds and borders (as the options ask) of the block onto the
    // block of its size at `destination`. Copied cells of one gradient form a gradient of
    // their own; `moving` keeps the cells in the gradient they were in (the block leaves it).
    void PasteCellAttributes(CSpContents* source, const T3DRange& sourceRange,
                             const T3DCoords& destination, uint16_t options, bool moving = false);
    // The same for a block of this sheet that moves: the cells it leaves continue the cells
    // around them.
    void MoveCellAttributes(const T3DRange& sourceRange, const T3DCoords& destination,
                            uint16_t options);
    // The column (0x20) or row (0x40) forms of the block's lines onto the lines at
    // `destination`; true when a form changed.
    bool CopyCRForms(CSpContents* source, const T3DRange& sourceRange, const T3DCoords& destination,
                     uint16_t options);
    // Moves the cells of the ranges so that their bounding range starts at `destination`
    // (32700 counts as 1), overwriting what lies there or, with `insert`, inserting room first
    // in the direction ("bott" rows, "rigt" columns). `movedRanges` receives the destinations.
    // Refusals are thrown: kStatusSpProtectedCell, kStatusSpBadTarget (more than one range
    // when inserting, a union cut ambiguously, ranges moved onto one another),
    // kStatusSpImproperSource (an insertion that pushes a source not aligned with it),
    // kStatusSpNoTileFits (a source pushed past the sheet's end). One undo step, also when
    // inserting.
    void MoveCells(TRangeList* ranges, const T3DCoords& destination, bool insert,
                   uint32_t direction, uint16_t options, uint32_t unused1, bool unused2,
                   TMessage* message, TRangeList* movedRanges);
    // A new sheet (a clipboard sheet when `scrap`) of the owner holding the cells, attributes
    // and unions of the ranges; with `toOrigin` the piece is moved so that its bounding range
    // starts at cell 1,1,1. The clipboard sheet remembers the (moved) ranges and this sheet as
    // its source. One reference for the caller.
    CSpContents* ClonePartial(const TRangeList& ranges, bool scrap, bool toOrigin,
                              const CObject* owner);
    // The whole sheet copied into a new sheet of the owner.
    CSpContents* CloneComplete(const CObject* owner);
    // The framework's copy of the component: a piece block with ranges copies the piece, any
    // other the whole sheet, as the head of a new cluster of the destination document when it
    // stores clusters; the later passes go to the component base.
    CObject* Clone(TClonePB* pb) override;
    // The empty sheet of a copy, made as the result of the clone's making pass: a clipboard
    // sheet that names this sheet as its source when `toClipboard`, heading a new cluster of
    // the destination document and entered in its component list. One reference for the
    // caller. Throws kStatusCloneRequestRefused when the pass has a result already.
    CSpContents* HandleMainComponentClone(TClonePB* pb, bool toClipboard);
    // Puts the data a source token names into the sheet at the target (a drop, a paste, a
    // link): cells of a sheet, a selection or a clipboard sheet are copied, moved (mode 3 within
    // the sheet) or inserted; a clipboard sheet fills a subscribed range. Answers 0, or
    // kStatusSpNotHandled for a missing target and a kind it does not take. Refusals are thrown
    // before anything changes: kStatusSpWholeRowsOnly, kStatusSpWholeColumnsOnly,
    // kStatusSpBadTarget and those of PasteCells and MoveCells.
    int32_t SetDataFromToken(TMessage* message, const TValue* target, const TValue* source,
                             uint32_t kind, int16_t* mode, bool select, CObject* view,
                             CObject* selection, uint32_t direction, TValue* result,
                             bool subscribe);
    // Writes the text of a text access into the cells from `cell` on: a tab goes to the next
    // column, a line end to the next row, and each piece is stored as if typed. What was filled
    // into *filled. Text that would reach beyond the sheet throws kStatusSpNoTileFits before a
    // cell is written.
    void HandleNewTextAccessData(ISorvexTextAccess* access, const T3DCoords& cell, T3DRange* filled,
                                 TMessage* message);
    // Fills the subscribed range with the data of a clipboard sheet (kind kCSpScrapClassTag);
    // 0, or kStatusSpImproperSource for no range or another kind. Refusals are thrown:
    // kStatusSpScrapImproper, kStatusSpScrapTooLarge, kStatusSpSectionsOverlap.
    int32_t FillSubscriberWithData(TMessage* message, TRefRange* range, const TValue* token,
                                   uint32_t kind, int16_t* mode);
    // Pastes the clipboard sheet at the target range: its ranges laid out in tiles over the
    // target (CSpScrap::DestinationRanges), one undo step. The transfer kinds choose what
    // travels (kSpPasteAll when none given). Refusals are thrown, before anything is written.
    int32_t CloneFromScrap(TMessage* message, CSpScrap* scrap, const T3DRange& target,
                           uint16_t options);

    // ---- conversions ----
    void Data2Value(const TExtendedDataParams* record, TValue* value, bool asToken);
    void Value2Data(const TValue* value, TExtendedDataParams* record);
    // The text of a record; with coordinates, numbers, dates and times in the cell's format.
    // `drawn`: a number as a cell draws it, its '?' places without a digit spaces as wide as
    // a digit (else ordinary spaces, as text takes them).
    CStr* Data2CStr(const TExtendedDataParams* record, const T3DCoords* coords, CStr* into,
                    bool drawn = false);
    // The document's number formats, or null.
    CFormatList* NumberFormats() const;
    int32_t TransferData2ValidType(const TValue* in, TValue* out, uint16_t valueType,
                                   uint16_t flags);
    uint16_t ApplyCellValueType(int32_t index, TUpdACellUpdParams* params, uint16_t kind,
                                uint32_t typeBits, uint16_t options);
    // The number of the record as the text its number format shows (kind 7), or nothing when
    // the style leaves a zero empty; answers the new kind.
    uint16_t NumberAsText(TUpdACellUpdParams* params, uint16_t kind);
    // Typed text read through the document's value formats: the cell's own format first, then
    // (for text the scanner did not read or that holds more than a plain number) the format of
    // the document that reads it best, which the cell then takes. False when none reads it.
    bool MatchTypedText(const std::u16string& text, bool scanned, TUpdACellUpdParams* params,
                        TValue* out);
    static void ConvertSpecWhiteChars(bool toStored, char16_t* text, int32_t count);
    static void DefaultValType2Value(uint32_t bits, TValue* out);
    static bool MatchDefCellType(uint32_t bits, uint32_t valueType);

    // ---- addresses and names ----
    int32_t CreateIndex(const T3DCoords& cell);
    int32_t CreateIndex(const TRefRange& ref, uint32_t kind);
    uint32_t CreateAddressData(const T3DCoords& cell);
    uint32_t CreateAddressData(const TRefRange& ref, uint32_t kind);
    uint32_t CreateREFAddressData(uint32_t address);
    int32_t ResolveIndex(int32_t index, T3DCoords* out);
    int32_t ResolveIndex(int32_t index, T3DRange* out);
    int32_t ResolveAddressData(uint32_t address, int32_t* index, bool ignoreInvalid);
    int32_t ResolveAddressData(uint32_t address, TRefRange* out);
    void UseFreeAddressData(uint32_t address, bool use);
    bool GetReference(uint32_t address, TRefRange* out, uint16_t* flags);
    // A subscriber section placed into the sheet: its range (the token's part code) becomes a
    // section anchor of the reference list, and *out the address of the anchor.
    int32_t MakeAddress(TMessage* message, const TValue* token, uint32_t sectionKind,
                        int32_t sectionIndex, TAddress* out);
    // Frees a section anchor and its section; other addresses go to the component.
    int32_t FreeAddress(TMessage* message, uint32_t address);
    int32_t MakeSelIdentifier();
    // The identifiers and edit cells of the component's selections: the selections' own work
    // installs them; until then the sheet keeps what it is told.
    void SetSelectionEditCell(int32_t identifier, const T3DCoords& cell);
    void RemoveSelection(int32_t identifier);
    // The sheet's range names, kept among the component's property lists (made when asked).
    CSpNameDict* NameDict(bool create);
    int32_t CreateMarker(const TRefRange& ref, const CStr& name);
    // Deletes the name at the index; the dictionary leaves the property lists with its last
    // name.
    void DeleteName(int32_t index);
    // A property of the name at the target's index: 0x7D01A renames it, 0x145487A points it at
    // the range its text reads as. kStatusSpRepaired, or kStatusPropertyRefused refused (no
    // names, or a text that names no range); an index outside the names throws.
    int32_t SetNameIndexProperty(uint32_t tag, const TValue* value, const TValue* target);
    // The list that shows the sheet's names (the names' property 0xDF042, when they have one)
    // hears that the entry at the index changed.
    void NameEntryShown(CSpNameDict* dict, int32_t index);
    // The properties of cells named by address data (a list of them, or one): their cell sizes
    // recalculated (0x15FA04A, 0x15FA05A; from a user thread posted instead) or their text
    // style changed (0x15FA06A), each unless a selection's running edit session follows it;
    // an edit session opened on the addressed cell (0x15FA07A); cells of styled text in one
    // style made plain text (0x15FA0AA). Answers at once.
    int32_t SetAddressedCellsProperty(uint32_t tag, const TValue* target);
    bool ResolveOrCreateName(const CStr& name, TRefRange* out);
    void GetNiceNameStr(const T3DRange& range, CStr* out);
    // Reads the whole text as a reference to a cell or range of this sheet (in the sheet's
    // notation) into out's range; false when it is no such reference.
    bool ScanRange(const std::u16string& text, TRefRange* out);
    // A named marker over the one range of the list (the invalid placeholder A1 of plane 1 for
    // an empty list), named by element 0x7D01A of the message's record 0x7D027 or, without a
    // name, by the name the range proposes. The message's result, when asked for, becomes a
    // token of the name. 0, or kStatusSpBadMarkerRange for more than one range; a 0x7D027
    // that is no record throws kStatusRecordExpected.
    int32_t CreateMarkerFromMsg(const TRangeList& ranges, TMessage* message);
    int32_t CreateIndexFromMsg(TRangeList* ranges, TMessage* message);
    // The cautions CreateIndexFromMsg gave (their totals): the user-thread caution comes with
    // the application's notes; the sheet keeps them until then.
    const std::vector<int32_t>& Cautions() const { return cautions; }
    bool AlienListIndexValid(uint16_t kind, int32_t index);
    void AddInvalidAlienListIndex(const void* object, int32_t index);
    void RemoveInvalidAlienListIndex(const void* object, int32_t index);

    // ---- column and row forms, sizes ----
    // Makes the form list when missing, with the default column and row forms.
    void InitializeCRList();
    static void GetDefaultColRowSizes(TColRowForm* column, TColRowForm* row);
    // The form of line `index` (1..16000) of the columns or rows; with hiddenAsZero a hidden
    // line has size 0. Answers the line after the run of equal forms (16001 at most).
    int16_t GetColRowForm(int16_t index, bool rows, TColRowForm* out, bool hiddenAsZero);
    // Writes the form to lines first..end-1.
    void SetColRowForm(int16_t first, int16_t end, bool rows, const TColRowForm& form);
    // A column's width or a row's height, 0 when hidden.
    Fixed GetWidth(int16_t index, bool rows);
    // The sizes of the lines from `from` up to `to` (negative when `to` lies before `from`).
    int64_t CellDistance(int16_t from, int16_t to, bool rows);
    // The width and height of a range.
    TPoint RangeSize(const T2DRange& range);
    // The distance from the sheet's origin to the leading edge of the line.
    int64_t CellPosition(int16_t index, bool rows) { return CellDistance(1, index, rows); }
    // The size of a range (bounds' size when given) and the margins of its outer lines, turned
    // as a text of the rotation quadrant sees them.
    void GetRangeGeometry(const T2DRange& range, int quadrant, const TRect* bounds, TPoint* size,
                          TRect* margins);
    // The inputs of an arrangement that the forms of a cell's lines give (a merged cell's
    // range: its last column and row give the right and bottom margins).
    void FillCellArangement(const T2DRange& range, TCellArangementPB* pb);
    // Where a plain text stands in its cell, and where a styled text is laid out.
    static void CalculateCellArangement(TCellArangementPB* pb);
    static void CalculateCellArangementForST(TCellArangementPB* pb);
    // The styled texts of the range's cells take the layout areas of their cells, so that a
    // text of several lines wraps to its cell's width (an end below 1 reaches the sheet's
    // end). Answers false.
    bool SetCellContainerExtend(const T3DRange& range);
    // The rectangle of a cell at the origin (a merged anchor's: the union's), and its lines.
    TRect CellArea(const T3DCoords& cell, T2DRange* lines);
    // The line that holds the point `delta` beyond `offset` into `line`, and (when given) the
    // point's distance from that line's leading edge; beyond the last line, 16001.
    int16_t RelativePos(int16_t line, Fixed offset, int64_t delta, bool rows, int32_t* newOffset);
    // The metric of the document's character style with the index; false without one.
    bool GetStyleMetric(int16_t charStyle, TCharStyleMetric* out);
    // A layout query for the sheet's size: its used columns and rows (at least two each), as
    // the block's modes ask. Answers 0.
    int32_t DesiredSize(TMessage* message, TLayoutPB* layout);
    // The bounding range of the range tokens in a value list (all zero for none).
    T3DRange CopyBounds(const TValue* tokens);
    // A hook of the dividers being dragged in a view; the sheet does nothing with it.
    VL_SP_EXPORT void MovingDividers(const TPoint*, uint8_t, CSpView*, T3DCoords*) {}
    // Lines first..end-1 that are marked to fit once take the size of their cells' contents
    // and become fixed again; answers whether any line changed.
    bool FitLinesOnce(int16_t first, int16_t end, bool rows);
    // Automatic rows first..end-1 that are shown take the height their cells want again,
    // staying automatic; answers whether any row changed.
    bool RecalcRowHeights(int16_t first, int16_t end);
    // Automatic columns first..end-1 that are shown take the width of their widest text again
    // (the standard width without any), staying automatic; answers whether any column changed.
    bool RecalcColumnWidths(int16_t first, int16_t end);
    // At the end of the reflow lock: the automatic rows of the marks of automatic heights take
    // the heights their cells want, and the automatic columns of the marks of automatic widths
    // the widths of their widest texts.
    void RecalcMarkedSizes();
    // The height row `row` of the form wants: its tallest cell's wanted height and the form's
    // margins, never below the standard height `standard`.
    Fixed MeasuredRowHeight(int16_t row, const TColRowForm& form, Fixed standard);
    // Posts the change of one column's width or row's height (16.16 points) as a set-data
    // message of the sheet, so that it runs as its own undoable edit.
    void PostMsgChangeRowColumnWith(int16_t index, Fixed change, bool rows);
    // Posts the resize of the whole lines first..end−1 by `change` (16.16 points), the lines up
    // to the divider (the `divider`th of the block) taking it in proportion to their sizes and
    // those after it giving it back, or, with `distribute`, every line an equal share.
    void PostMsgResizeBlock(int16_t first, int16_t end, int16_t divider, Fixed change,
                            bool distribute, bool rows);
    // Resizes the columns of the range by the horizontal change and its rows by the vertical
    // one (16.16 points, shared by all its lines), in one undo step: at once (a failure is
    // alerted and swallowed) when `synchronous`, else posted.
    void SendResizeMsgForRange(const T2DRange& range, const TPoint& change, bool synchronous);
    // The lines a connected container holds take up its extent exactly: what the extent leaves
    // over (or lacks) is shared among them, resized as SendResizeMsgForRange does.
    void FitContainerLines(const TSpContainerData& data, const TPoint& extent, bool synchronous);

    // ---- views ----
    // The visibility of the cell contents: "PiSo" on screen and in print (the default), "onSc"
    // on screen only, "noWh" nowhere. Kept for the run of the program in this form.
    uint32_t ContentsVisibility() const { return contentsVisibility; }
    void SetContentsVisibility(uint32_t code) { contentsVisibility = code; }
    // Whether values print under the visibility: "PiSo", also read byte-swapped as "oSiP".
    static bool VisibilityPrintsValues(uint32_t code) {
        return code == kSpVisibilityEverywhere || code == kSpVisibilityEverywhereSwapped;
    }
    void AddViewToList(CSpView* view);
    void RemoveViewFromList(CSpView* view);
    // The sheet's views as they stand now, each held while the walk lasts (views made or gone
    // meanwhile do not upset it); the filter and kind are not used.
    TIterator* GetViewsIterator(const TValue* filter, uint32_t viewKind) override;
    // A new view of the kind (one reference): for a window of the sheet's own a window view
    // registered with the window's controller; for a container slot a view of what the slot
    // shows. Null for the kinds not made here and for no such slot.
    CView* CreateView(uint32_t kind, int32_t slot, int16_t element, XSpViewController* controller,
                      const TPoint* size, CWindow* window);
    // The make-view message (a container view for the slot of `container`, of the chain
    // element when it is a chain): the view goes to `out`; kStatusSpNotHandled for kinds not
    // made.
    int32_t CreateViewMsg(uint32_t kind, const TAddress* container, const TPoint* size,
                          CObject** out, int16_t element = 0);
    const std::vector<CSpView*>& Views() const { return views; }
    // A view that draws the cells of the target's bounding range (none: from A1 to the last
    // used cell) as a picture, for an export, with one reference for the caller: at most
    // 20000 points each way, with a margin of 5 unless `options` asks for none (bit 3).
    // kStatusSpBadRange for a target that names no range of this sheet.
    int32_t AcquireViewForExport(const TValue* target, uint16_t options, CObject** out);
    // Sets the visible range of the views of a container (all views for index 0).
    void SetRangeForView(int16_t containerIndex, const T2DRange& range, int16_t plane);
    // The cells whose sizes changed tell the views.
    virtual void ColRowSizeChanged(int16_t index, bool rows);
    // Selects the ranges (what a drop landed, what undo and redo select afterwards): in the
    // selection of a view that shows the first range's first cell, else of any view of the
    // sheet, else in the sheet's first selection; the edit cell becomes the first range's first.
    virtual void Select(const TRangeList* ranges);
    virtual void SelectSeparator(int16_t index, int16_t kind);
    // The cell at a value index when it holds a component, or false.
    virtual bool TenantCellOfIndex(int32_t valueIndex, T3DCoords* cell);
    // A new view of the component in the cell (one reference), or null.
    virtual CView* CreateTenantViewOfCell(CSpView* view, const T3DCoords& cell, int32_t valueIndex);
    // ---- components placed in cells (tenants): the cell is the component's container ----
    // The list of the components in cells, made on first need when `create`.
    CTenants* Tenants(bool create);
    // The component's container list asks for a place in the cell the token names: the new
    // entry's address goes into `tenantAddress`. kStatusSpNotMine for a token of no cell,
    // kStatusSpCircularTenant for a component that holds this sheet.
    int32_t InstallTenant(const TValue* cellToken, const TAddress* slot, TAddress* tenantAddress);
    // The component leaves its cell; `hidden` (when given) receives the cell's address, by
    // which the component comes back into it.
    int32_t DeInstallTenant(const TAddress* address, TAddress* hidden);
    // The container slot of the component an entry address names.
    int32_t GetTenant(const TAddress* address, TAddress* slot);
    // The component's layout changed: automatic rows and columns of its cell are measured
    // again.
    int32_t ChangeContainerLayout(const TAddress* address);
    // The component asks for another size of its cell (a point, or a rectangle's size): the
    // cell's column and row (a merged cell's columns and rows) are sized to it.
    int32_t ChangeContainerExtend(const TAddress* address, const TValue* extent);
    // Every view of the addressed component leaves the sheet's views.
    int32_t RemoveAllTenantViewsMsg(const TAddress* address);
    // Places the component (a token) in the cell, in one step the caller records; unless
    // `skipProtection` a protected cell refuses. A cell that already holds the component,
    // or a tenant that takes the new one in place, changes nothing else. kStatusSpRepaired.
    int32_t InstallComponentInCell(const T3DCoords& cell, const TValue* component,
                                   bool replaceInPlace, bool skipProtection);
    // Places in the cell a copy of its own (made in this sheet's document) of the component
    // that the source's cell of the value index holds; false, the cell left as it is, when
    // that cell holds none or the copy cannot be made or placed.
    bool PlaceCopyOfTenant(CSpContents* source, int32_t sourceIndex, const T3DCoords& cell);
    // Places a copy of its own of the component, made in this sheet's document: in the cell
    // that `part` names as a drop does (protection and undo included), or, without a part, in
    // `cell` as a paste does. The cell that shows the copy keeps it; a copy shown nowhere goes.
    // Answers the placing's status; failures are thrown on.
    int32_t PlaceCopyOfComponent(CMivoComponent* original, const TValue* part,
                                 const T3DCoords& cell);
    // Gives every cell of the ranges a new component of the type (a class tag, or a component
    // class value); kTypeNoComponent empties them. One undo step; the first refusal answers.
    int32_t SetTenantType(TRangeList* ranges, const TValue* type);
    // Warns the components of the ranges' cells that they are about to leave.
    void CheckTenantsBeforeDeinstall(const TRangeList& ranges);
    // The cell of the component of a tenant entry, when that cell names the entry back (a
    // damaged file may pair them otherwise); its value index into `valueIndex` when given.
    bool TenantEntryCell(int32_t entry, T3DCoords* cell, int32_t* valueIndex = nullptr);
    // Whether the tenant entry is in use and names the value index as its cell.
    bool TenantEntryNames(int32_t entry, int32_t valueIndex);
    // The tenant entry that a cell's record (of the value index) names, when that entry names
    // the same cell back; 0 otherwise, so that a damaged file or an entry given to another
    // cell never lets one cell show or remove another cell's component.
    int32_t TenantEntryOf(int32_t valueIndex, const TCellDataSp& record);
    // The entry of the component in the cell of the value index (its slot into `out`), or 0.
    int32_t GetTenantAddress(int32_t valueIndex, TAddress* out);
    // The component the cell of the value index shows (no reference of the caller's), or null.
    CMivoComponent* CellComponent(int32_t valueIndex);
    bool SearchInTenantTree(CMivoComponent* other) override;
    // Where a component stands in a rotated cell: the angle (a quarter turn is 0x4000) and the
    // corner of the cell's rectangle that is the component's origin.
    static void GetMappingForTenant(const TCellStyle& style, const TRect& rect, int32_t* angle,
                                    TPoint* origin);
    // Every view of the component in the cell of the value index leaves the sheet's views.
    void RemoveAllViewsOfTenant(int32_t valueIndex, bool invalidate);
    // Whether a cell of the range holds a component.
    bool ComponentsContained(const T3DRange& range);
    // The cells of the range that hold a component, counted up to `most`.
    int32_t CountComponentCells(const T3DRange& range, int32_t most);
    // The size the component asks for in the cell, within bounds (on its side in a turned
    // cell); the size offered when it cannot say.
    TPoint TenantWantedSize(const T3DCoords& cell, CMivoComponent* component);
    // The component the cell of the value index holds, or null.
    CMivoComponent* TenantOfIndex(int32_t valueIndex);
    // The cell's column and row (a merged cell's columns and rows) take the size the
    // component asks for, within bounds, so that it shows whole once placed there.
    bool FitCellToComponent(const T3DCoords& cell, CMivoComponent* component);
    // The lines of the area take the size (a single cell's column and row, a merged cell's
    // columns and rows sharing the difference): 0x01451828, or the failure of the change.
    int32_t SizeAreaTo(const T3DRange& area, const TPoint& size);
    // The components whose cells the line's new size changed hear of their cells' extents.
    void TellTenantsOfSize(int16_t line, bool rows);
    // The component a cell holds, by the cell's value index (not counted); null when the cell
    // holds none or its entry in the tenant list is not valid.
    virtual CObject* CellComponentOfIndex(int32_t valueIndex);
    // ---- titles: the first rows and columns every view repeats at its top and left ----
    // The numbers of title rows and columns.
    int16_t GetMaxTitleRows() const { return titleRows; }
    int16_t GetMaxTitleColumns() const { return titleColumns; }
    // Both counts set quietly, without an undo step of their own (the stored sheet's way in).
    void SetMaxTitleLines(int16_t rows, int16_t columns);
    // Makes the first `count` columns (dimension 0) or rows (1) the titles; 0 removes them.
    // Unless quiet, more than 25 titles are cautioned and merged cells that the band's border
    // cuts are cautioned and dissolved. More than 15000 throws kStatusSpTooManyTitles before
    // anything changes. One undo step unless `noUndoAction` or an edit already records.
    void CreateTitleRowCol(int count, int dimension, bool quiet, bool noUndoAction);
    // The total width of the title columns and height of the title rows (16.16 sums).
    int64_t GetMaxTitleWidth();
    int64_t GetMaxTitleHeight();
    // A title column's (row's) size changed: the cached extents are measured again.
    void TitleSizesChanged() { titleSizesValid = false; }
    // The titles the chain element can show (kinds bit 0 columns, bit 1 rows) into *range; an
    // element too narrow (short) for all of them gets a title-list entry with what it shows.
    // Answers the rows' size for kind 2, the columns' for kind 1, else 0.
    int64_t CalcViewTitleSizeAndRange(int32_t slot, int32_t element, int kinds, T3DRange* range);
    // The range and size of a title view of the slot's element: kind 1 the title columns,
    // kind 2 the title rows, kind 3 the corner.
    void GetTitleSizeAndRange(T3DRange* range, int64_t* size, int32_t slot, int32_t element,
                              int kind);
    // The title views linked to the frame view show their ranges again, and the frame takes
    // the title sizes.
    void FixTitleViewsRangeAndSize(CSpView* frame);
    // The elements that cannot show all titles: all (dimension < 0, slot <= 0), of the
    // dimension (both when negative), of the slot when slot > 0.
    int GetTitleWarningCount(int slot, int dimension);
    // Tells the user, once per change of the count, that elements show fewer titles.
    void ShowTitleWarning(int previous, int slot, int dimension);
    // A container view of a chain element becomes a frame with title views of what the
    // element shows of the titles, and a body view.
    void BuildTitleViews(CSpView* frame);
    // The title list's entries (12 bytes each), or null.
    CFixedList* TitleList() const { return titleList; }

    // ---- reference texts ----
    // Column letters of the column alphabet (or decimal digits when numeric, and for rows).
    static void ColumnRowTitle(int16_t number, CStr* out, bool isRow, bool numeric);
    // The plane part of a reference relative to the base plane (0: none).
    static void PlaneTitle(int plane, bool absolute, int basePlane, bool rc, CStr* out,
                           bool altSymbols);
    // A cell (flags 0x1 absolute column, 0x2 row, 0x4 plane, 0x8000 the reference operator
    // before it) in A1 or R1C1 (notation bit 0; bit 1 the alternative symbols), relative to the
    // base cell when one is given.
    static void CellTitle(const T3DCoords* cell, uint16_t flags, CStr* out, uint16_t notation,
                          T3DCoords* base);
    // A range the same way: flags 0x1-0x4 its start, 0x8-0x20 its end.
    static void RangeTitle(const T3DRange* range, uint16_t flags, CStr* out, uint16_t notation,
                           T3DCoords* base);
    // The name of a named range (its index in the names dictionary); an unknown name gives the
    // text of the invalid-reference error.
    void NamedRangeTitle(int32_t name, uint16_t flags, CStr* out, uint16_t notation);
    // Whether references are written in R1C1 notation (the formula service's setting).
    bool RCNotation();
    // The sheet's names join the document's name lists, or leave them.
    virtual void ShowHideNames(bool show);

    // ---- text-flow chains ----
    // The range the chain element shows (its bounds computed first where they are not); for
    // element 0 the open range from the slot's start cell.
    void GetContainerRange(int16_t slot, int16_t element, T2DRange* out);
    T2DRange ContainerBounds(const TPipeContRef& ref);
    // Steps to the next element of the chain below (vertical) or to the right, or back; at the
    // end of a run it wraps to the run's other end (*wrapped set). True when it moved.
    bool NextContainer(const TPipeContRef& ref, bool vertical, bool backwards, bool* wrapped,
                       T2DRange* range, TPipeContRef* out);
    // The same without wrapping.
    bool AnotherContainer(const TPipeContRef& ref, bool vertical, bool backwards, T2DRange* range,
                          TPipeContRef* out);
    // The element's cells from `start`: as many rows (columns) as fit its height (width) less
    // the titles' where it continues below (right) or a bound is forced; open otherwise.
    void RecalcContainerBounds(const T2DCoords& start, TSpPipePart* element, bool forceColumns,
                               bool forceRows, bool includePartial);
    // Lays the chain out: from `start` (null: the element's or the chain's start) with the
    // options (0x2 keep empty elements filled, 0x4 no view and extension follow-up, 0x8 from
    // the first incomplete element). While the reflow lock is held only the pending start
    // moves.
    void ReflowOnePipeline(CPipeline* chain, int16_t slot, int16_t element, const T2DCoords* start,
                           uint16_t options);
    // Every chain laid out again from the cell on (what the reflow unlock runs).
    void ReflowPipelinesFrom(const T3DCoords& cell);
    // Under the lock, the chains are laid out from the cell once the lock ends.
    void ReflowAllPipelines(const T3DCoords& cell);
    // Asks the chain for a new element after `element` when the cell lies below or right of
    // it; true when it grew.
    bool TryToExtendPipeline(CPipeline* chain, int16_t element, const T3DCoords& cell, int16_t slot,
                             bool reflow);
    // Grows the chain where visible cells lie beyond its last elements, and marks trailing
    // elements without visible cells empty (unless keepFilled).
    void CheckPipelineExtend(CPipeline* chain, int16_t slot, bool keepFilled);
    // A cell's content went (kind 1) or came (2; 3 with a reflow): the chain follows.
    bool CheckPipelineForCell(CPipeline* chain, int16_t slot, const T3DCoords& cell, int kind);
    // The same for every chain showing the cell's plane (kind 0: found from the cell).
    void CheckAllPipelinesForCell(const T3DCoords& cell, int kind);
    // The selection's cursor moved to the cell (left or up: what it left may be empty; right
    // or down: the chain may grow to show the cell).
    bool CheckPipelineAndEditCell(CSpSelection* selection, TPipeContRef ref, const T3DCoords& cell,
                                  uint32_t command);
    // Lays the chain out where an element's range is read before it was computed.
    void CheckPipelineValid(int16_t slot, CPipeline* chain, int16_t element);
    // Synchronises every chain with its master; run false resets the depth. Deeper than ten
    // nested runs throws kStatusSpChainsTooDeep.
    bool SynchronizePipelines(bool run);
    // The cell furthest in the dimension (0 columns, 1 rows, 2 planes) among the range's
    // drawn and printed cells into *out; true when one of them shows something.
    bool FindLastVisibleCell(const T3DRange& range, int dimension, T3DCoords* out);
    // The chain of the slot, or null for a plain slot.
    CPipeline* ChainOfSlot(int32_t slot);
    // The start cell of every chain slot (and the start of plain slots) moves to `start`.
    void ChangePipelineStartOffset(const TPipeContRef& ref, const T3DCoords& start);
    // The views of the slot (all slots for 0) show their elements' ranges again.
    void FixViewRanges(int16_t slot);
    // Selections whose edit cell left their view move to the view of the slot that shows it,
    // else their range goes to the cell at the view's edge.
    void FixEditCellView(int16_t slot, bool noPost);
    // Whether a selection's edit cell lies in the range.
    bool IsAnyEditCellInRange(const T3DRange& range);
    // The sheet leaves the container the address names: a plain slot goes; of a chain the
    // element goes (the chain is laid out again from the element before it), or without an
    // element every element and then the slot. kStatusSpNoSuchSlot for an address that names
    // no slot.
    int32_t DeInstallFromContainer(const TAddress* address, int16_t element);
    // While above 0 no chain is extended.
    void SuppressExtension(bool on) { extendSuppression += on ? 1 : -1; }

    // ---- printing ----
    // Gives the sheet its print handler (once; not in a clipboard document).
    void AttachPrintHandler();
    // The page breaks of the sheet's window views are computed again (after a change of the
    // print range, the column and row forms, the titles or the printable area).
    void InvalidatePageBoundaries();

    // ---- what the cursor and the editing of cells ask ----
    // The rich-text server whose parts hold the styled texts of cells and the texts being
    // edited: the small text heading the sheet's rich-text cluster, read on first use (null
    // without one). CreateRichTextServer makes it on first need in the sheet's cluster store
    // (null for a sheet outside one).
    CSmallText* RichTextServer() const;
    CSmallText* CreateRichTextServer();
    // Whether the column (row) is hidden; the next visible line from `index` on in the
    // direction (0 or 16001 when none is left), skipping hidden runs at once.
    bool IsHiddenColRow(int16_t index, bool rows);
    int16_t NextVisibleColRow(int16_t index, bool rows, bool forwards);
    // The hidden lines among first..end-1.
    int32_t CountHiddenColRow(int16_t first, int16_t end, bool rows);
    // The merged cell that holds the cell (its 1-based number, 0 for none) and its range.
    int32_t IsCellInUnion(const T3DCoords& cell, T3DRange* out) const;
    // Whether the cell lies in a merged cell and is not its first cell.
    bool IsInsideUnionNotAnchor(const T3DCoords& cell) const;
    // Whether a merged cell meets the range.
    bool IntersectsUnion(const T3DRange& range) const;
    // Widens the range by every merged cell whose first cell lies in it as given, then makes
    // it proper.
    void IncludeUnionBounds(T3DRange* range) const;
    // Whether the cell's style lets a master-locked document change it: a protected cell of
    // such a document throws kStatusSpProtectedCell. CanChangeCell answers the same without
    // throwing (for the pointer over the cell, say).
    void CellChangeAllowed(const T3DCoords& cell, uint32_t right);
    bool CanChangeCell(const T3DCoords& cell, uint32_t right) const;
    // The right that typing into the cell asks: the value over a kept formula where the cell
    // holds a formula and its style does not keep formulas under values, else the value.
    uint32_t TypingRight(const T3DCoords& cell);
    bool MasterLocked() const;
    bool CellLocked(const T3DCoords& cell) const;
    // Whether a master-locked document lets the changes `what` (protection bits of a cell
    // style: kStyleFormatProtected before formatting) be made in the range: 0, or the refusal
    // of the first protected part, given in `where` with its cell count. Without the lock or a
    // cell-style matrix everything may change.
    int32_t RangeChangeAllowed(const T3DRange& range, uint32_t what, T3DRange* where,
                               int32_t* count);
    // The same over ranges: the first refusal; with `report` each protected part is counted
    // in the current note with its cells. `allowed` (when given) receives the ranges without
    // their protected parts.
    int32_t CheckRangeProtection(const std::vector<T3DRange>& ranges, uint32_t what, bool report,
                                 std::vector<T3DRange>* allowed);

    // ---- used area: how far the sheet is used, kept per request code ----
    // The component-wise largest column, row and plane over every content bit of the request
    // (kMaxUseArea values, kMaxUseBackgrounds, kMaxUseBorders, kMaxUseCellStyles) and every
    // variant bit (kMaxUseContent, kMaxUseValue, kMaxUseShown); at least (1, 1, 1).
    // `recompute` measures again what the cache holds.
    void MaxUsedSpreadsheet(uint32_t request, T3DCoords* out, bool recompute);
    T3DCoords MaxUsedSpreadsheet(uint32_t request, bool recompute) {
        T3DCoords out;
        MaxUsedSpreadsheet(request, &out, recompute);
        return out;
    }
    // The last cell with a value (kMaxUseValueArea), kept as the sheet's last used cell.
    T3DCoords MaxUsedSpreadsheet(bool recompute = false);
    // How far the cells' contents reach, or (0, 0, 0) on a sheet without cells (the used area
    // is at least the first cell): for those who export, chart or count whole lines.
    T3DCoords UsedContentsOrNone();
    // Tells the open sheet windows that the used area of the codes changed.
    void MaxUsedChanged(uint32_t codes);
    // The cache entries of this sheet and the other (may be null) joined, component-wise by
    // the largest, into `out`.
    void MergeTwoMaxSp(CSpContents* other, TFlag3DCoordsList* out);
    // Puts the cache entries an undo record saved back (nothing without a list); the entries
    // replaced are recorded in the current undo record.
    void RestoreMaxUsed(const TFlag3DCoordsList* saved);
    // A formatting matrix of the sheet changed (its class tag): its cached maxima are dropped
    // and the change told.
    void StyleListChanged(uint32_t classTag);
    // Cells were linked, unlinked or moved past the writers that keep the cache: the value
    // maxima are measured again before they are next used.
    void ValueMaximaStale() { deferredState |= kSpDeferUsedAreaRecompute; }
    bool ValueMaximaAreStale() const { return deferredState & kSpDeferUsedAreaRecompute; }
    // Value maxima left stale are measured now, so that an undo record about to be handed in
    // (or about to be undone) holds every change of the cache its edit made.
    void SettleUsedArea();
    // An undo or redo put the saved entries back: the cells it linked and unlinked on the way
    // are covered by them and need no new measure.
    void UsedAreaPutBack() { deferredState &= static_cast<uint16_t>(~kSpDeferUsedAreaRecompute); }
    // How often the value maxima were measured by a walk of every cell: the costly step that
    // the cell-by-cell upkeep saves.
    int32_t ValueMeasures() const { return valueMeasures; }

    // ---- structure: inserting and removing lines, planes and blocks ----
    // Inserts the lines or the block of cells of the range, shifting what lies behind towards
    // the direction ("rigt", "bott", "back"; "ask " or 0 ask the user for a block). On return
    // the range holds what was shifted and the direction the one used.
    int32_t InsertRange(T3DRange& range, uint32_t& direction, bool adjustForms, TMessage* message,
                        const T3DRange* undoRange = nullptr, int32_t undoCount = 0);
    // Removes the range, shifting what lies behind towards the direction ("left", "top ",
    // "frnt"); a range that is neither lines nor a block is only cleared.
    int32_t Remove1Range(TMessage* message, const T3DRange* range, uint32_t direction,
                         bool adjustForms, const T3DRange* callerRange = nullptr,
                         int32_t undoCount = 0);
    // Removes one plane, moving later planes forward.
    void RemovePlane(int plane, T3DRange* callerRange);
    // The views that show the plane `from` (0: any other plane than `plane`) show `plane`;
    // true when a view changed.
    bool ShowPlaneInViews(int16_t plane, int16_t from);
    // Empties the cells of the range (their values and formulas), with undo; with the
    // protection check a protected cell of a master-locked document throws. False when no cell
    // held anything. With `count`, a range that held something counts as a change of the
    // document before its first cell is emptied, so that the cells a failure part-way leaves
    // emptied still ask to be saved.
    bool ClearRangeContents(const T3DRange& range, bool checkProtection, bool count = false);
    // Ends the cell editing of every selection (the edit sessions live in the selections).
    void StopCellEditing();
    // Makes a merged cell of the range: its first cell shows it, the other cells are emptied.
    // A single cell throws kStatusSpNotAUnion, a range that meets another merged cell
    // kStatusSpUnionOverlaps, protected cells of a master-locked document
    // kStatusSpProtectedCell. Above 250 cells the user is cautioned first, unless quiet (a
    // decline throws the cancellation).
    void CreateUnion(const T3DRange& range, bool quiet = false);
    // Dissolves the merged cells whose first cell lies in one of the ranges (with
    // `intersecting`: every one that meets a range); with `keepInside` those wholly inside a
    // range stay.
    void DestroyUnions(const TRangeList& ranges, bool intersecting, bool keepInside);
    // Dissolves merged cell `number` (nothing for a number that names none): its first cell no
    // longer names it and the texts beside it may run into the freed cells again. A protected
    // first cell of a master-locked document throws kStatusSpProtectedCell. Within an edit's
    // undo record the entry keeps its number, emptied, for undo to bring it back.
    void DestroyOneUnion(int32_t number);
    // The lines inside a merged cell's range that a document kept suppressed take borders
    // again (the open undo record keeps the borders first).
    void ReleaseUnionLines(const T3DRange& range);
    // Changes the sizes of a range of whole columns or rows by `change` (a floating number of
    // points: a double, or 8 bytes of type 0x14B4040 columns, 0x14B4840 rows; else a 16.16
    // length). The lines up to the divider (the `divider`th line of the range) take the change
    // and those after it give it back, each in proportion to its size, so that the range
    // keeps its total; with `distribute` every line changes by an equal share. Hidden lines
    // keep their sizes. A line that would pass 32000 points throws 0x81645238 and nothing
    // changes; a range that is not whole lines throws 0x8007D048.
    int32_t ResizeCR(const T3DRange& range, int16_t divider, const TValue* change, bool distribute,
                     bool withUndo, bool keepDivider);
    // The message handlers of the structural edits.
    int32_t InsertElements(TMessage* message, const TValue* token, uint32_t direction);
    int32_t Delete(TMessage* message, const TValue* token, int16_t mode, bool flag);
    int32_t CreateElement(TMessage* message, uint32_t kind, const TValue* value, bool selectNew,
                          bool noWarning, bool copyFirstCellLook);
    int32_t MsgResizeCR(TMessage* message, const TValue* token, int16_t delta, const TValue* size,
                        bool flag);

    // ---- properties ----
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* target) override;
    // A property of the whole sheet (display flags, visibility of cell contents): 0 unchanged,
    // kStatusSpRepaired changed, kStatusSpCellsChanged changed and the whole sheet shown again;
    // kStatusPropertyRefused (refused) for any other tag.
    int32_t SetWholeSpProperty(uint32_t tag, const TValue* value);
    // Every selection of the sheet hears of a changed property of the whole sheet.
    void TellSelectionsOfWholeChange(uint32_t tag);
    // The ranges a target value names (range values, a cell's text part, a token's part code);
    // false when it names none. A target of another sheet throws kStatusSpBadAddress.
    bool ValueToRanges(const TValue* target, TRangeList* out);
    // A property of the rows or columns of the ranges.
    int32_t SetCRProperty(const TRangeList& ranges, uint32_t tag, const TValue* value);
    // A property of the cells of the ranges; the extra names the kind of the target: the
    // background parts of a range take every property as a fill property, the selection's
    // ranges none, other targets the properties of the document's draw styles.
    int32_t SetRangesProperty(const TRangeList& ranges, uint32_t tag, const TValue* value,
                              uint32_t extra);
    // A fill property of the cells of the ranges, widened by their merged cells, in one undo
    // step: its status, or kStatusOutOfMemory without a background matrix.
    int32_t SetBackgroundProp(const TRangeList& ranges, uint32_t tag, const TValue* value);
    // What the cells of the ranges show goes into the cache: their cell styles, the kinds of
    // their contents, the values of components in them. A merged cell counts once, as its
    // first cell.
    void CollectCellProps(const TRangeList& ranges, TSpSelPropCache* cache);
    // The number format (a format reference of the document's list, or its index) of the
    // cells of the ranges; kStatusPropertyRefused for a format the document does not have.
    int32_t SetRangesFormat(const TRangeList& ranges, const TValue* value);
    // After a new number format: the formulas of the range's cells hear of it and the numbers
    // of cells whose style rounds them are rounded to it.
    void FixValuesAfterFormatChange(const T3DRange& range);
    // The formulas of the range's cells hear their cells' number formats (none when the style
    // does not give formulas its format); cells a master lock protects are left.
    void TellFormulasTheirFormats(const T3DRange& range);
    // After a new entry kind (value type bits, kStyleValueType...): the used cells of the range
    // that are no formulas take the bits, and a number, date, time or text cell whose kind does
    // not fit them is written again so that it takes the type (numbers of a text type become
    // their texts, texts of the automatic type the numbers they read as). Under the wrapped
    // type texts and styled texts become styled texts of several lines; under another type
    // those become styled texts again, plain texts when they have one style. Cells a master
    // lock protects are left. True when a cell changed.
    bool FixValueTypes(const T3DRange& range, uint32_t typeBits);
    // After a cell-style property changed on the range: where the visibility of values changed
    // (zeros left empty, a cell visibility) the used area of shown values follows the cells,
    // and the formulas that follow the styles of their cells (a dependency word with the top
    // bit set) are recalculated. Cells a master lock protects are left.
    void FixCellsAfterStyleChange(const T3DRange& range, uint32_t tag, const TValue* value);
    // A character property of the document's text styles on the cells of the ranges: every
    // cell style's text style becomes its variant with the property, in one undo step, and the
    // styled texts of the cells (kind 8) take it too; one that is left with a single style
    // becomes a plain text cell. kStatusSpRepaired when a style changed, 0 when none did, a
    // refusal of the text styles, or kStatusPropertyRefused without text styles.
    int32_t SetRangesTextProperty(const TRangeList& ranges, uint32_t tag, const TValue* value);
    // Before a property that gives the ranges a symbol font: the first range with a cell that
    // needs its characters mapped (a text cell with a character of the platform's Roman
    // encoding, a styled text the font maps) asks the user once; with a yes the text cells of
    // that range and of those after it are mapped through the font's mapper. True when a
    // cell's text was replaced by its mapped text.
    bool MapTextsForSymbolFont(const std::vector<T3DRange>& ranges, uint32_t tag,
                               const TValue* value, CTextStyles* texts);
    // The styled text of the cell at the value index becomes a plain text cell of the same
    // text when it has one style; false when it is no such cell.
    bool PlainTextIfOneRun(int32_t index);
    // The cells of the ranges laid out on several lines: first those whose cell style asks for
    // wrapped text, then each used cell that holds a styled text of several lines (kind 9) or
    // whose record carries the wrapped value type. They are counted into `multiCount` (the
    // kind 9 cells also into `kind9Count`) and listed into `cellsOut` when given. Answers the
    // number of cells of the ranges.
    int32_t GetMultilineCells(const std::vector<T3DRange>& ranges, int32_t* multiCount,
                              int32_t* kind9Count, std::vector<T3DRange>* cellsOut);
    // The range over which the cell's text is shown: the cell and the covered neighbours its
    // text runs into (only dates, times and single-line texts run on). The value index and the
    // record are looked up when not given (0, null); without a cell the range is empty.
    void CalcTextDisplayRange(int32_t index, const T3DCoords* cell, const TCellDataSp* record,
                              T3DRange* out);
    // The plain text of the cell at the value index becomes a styled text of several lines in
    // the cell's character style.
    void MakeMultilineText(int32_t index, const T3DCoords& cell);
    // A new styled-text part holding the cell text (given in its stored form, line ends and
    // tabs as the cell keeps them; turned into the typed form here) in the cell's character
    // style; 0 when none could be made.
    uint32_t NewMultilinePart(TValue* text, const T3DCoords& cell);
    // The range the properties last changed (the whole sheet when it was not proper), as the
    // change notice reported it; an empty range before any.
    const T3DRange& LastChangedArea() const { return lastChanged; }
    // Tells the views and selections that cells of the area (null: the whole sheet) changed.
    virtual void RangeChanged(const T3DRange* area, uint32_t tag);
    // Messages posted to the sheet instead of running at once (the recalculation of cell sizes
    // from a user thread); the application's notification queue takes them when it exists.
    std::vector<std::pair<uint32_t, T3DRange>>& PostedNotices() { return posted; }
    // ---- containers ----
    // Installs the sheet in the container the token names (a layout container, or a text that
    // holds it as a floating object), showing plane 1 from A1; the new slot.
    int32_t InstallInContainer(const TToken* container);
    // The sheet's record of the container slot, false for no such slot.
    bool ContainerRecord(int32_t slot, TSpContainerData* out);
    // Connects a plain container (its size follows its cell range from then on) or
    // disconnects it: kStatusSpRepaired, also when it already was in that state;
    // kStatusPropertyRefused for no such slot or a chain.
    int32_t ConnectToContainer(int32_t slot, bool connect);
    // Whether the plain container is connected: 0, or kStatusSpNotHandledContainer.
    int32_t ContainerConnected(int32_t slot, bool* connected);
    // After lines were inserted or removed at `changed` (one of the column and row shifts
    // not 0): a connected container whose lines the change cuts grows or shrinks with them.
    void ValidateConnectedContainerRange(const T3DRange& changed, const T3DCoords& shift);
    // The line after the last one that fits the extent from `start`; a rest of at least
    // `rest` shows one line more.
    int16_t EndOfExtent(int16_t start, Fixed extent, bool rows, Fixed rest);

    // ---- reflow: work on the cells' sizes and text overflows that waits for the end of the
    // outermost reflow lock ----
    void ReflowLock() { ++reflowDepth; }
    // The end of the outermost lock works off the marks: the views show the marked cells
    // again and the marks are dropped.
    void ReflowUnlock();
    bool ReflowLocked() const { return reflowDepth > 0; }
    // Where the layout of the cells changed first (the first column and row).
    void SetReflowStart(int16_t column, int16_t row);
    T2DCoords ReflowStart() const { return reflowStart; }
    const std::vector<TSpReflowMark>& ReflowMarks() const { return reflowMarks; }
    // How many times the marks were worked off (the views shown again).
    int32_t ReflowWorkedOff() const { return reflowWorkedOff; }
    // Marks a proper range for measuring its automatic row heights (flag 0x20) and column
    // widths (0x10), both when neither is given; an improper range is left alone. Answers 0.
    int32_t RecalcCellSizes(const T3DRange& range, uint32_t flags);
    // Marks the range for recomputing how cell texts run into their neighbours; `widen` grows
    // it by one line on every side, `edgesOnly` marks only bands three lines wide along its
    // edges.
    void RecalcCellOverlaps(const T3DRange& range, bool widen, uint32_t flags, bool edgesOnly);
    // Works off the overflow marks (called at the end of the reflow lock).
    void RecalcCellOverlapsAction();

    // ---- texts that run into their neighbours ----
    // Recomputes how far the cell's date, time or single-line text runs on into empty
    // neighbours (covered cells naming it); true when a covered cell changed. `params` (may be
    // null) gathers the range to redraw.
    bool RecalcCellExtension(const T3DCoords& cell, int32_t index, TUpdACellUpdParams* params);
    // Claims the cell as covered by `owner` on the axis (0 along the row, 1 along the column):
    // 1 claimed, -1 that owner's already, 0 refused.
    int SetCoveredCell(const T3DCoords& cell, int axis, int16_t owner);
    // Lets go of the covered cells beyond the cell on one side (step +1 after, -1 before) whose
    // owner lies on the cell's side; true when there were any.
    bool RemoveOldCellExtensions(const T3DCoords& cell, int axis, TUpdACellUpdParams* params,
                                 int step);
    // Rechecks the four neighbours of a changed cell (not the side on the axis the change came
    // from, 0x100 before or 0x200 after); deferred to the reflow's end while it is locked
    // unless immediate.
    void CheckSurroundingExtensions(const T3DCoords& cell, bool immediate, int axis,
                                    uint16_t fromFlags);
    // A covered cell received content: its owner lets go of the cells beyond it and is
    // recomputed; true when anything was let go.
    bool DidOverwriteCoveredCell(TUpdACellUpdParams* params, const TCellDataSp* old);
    // Grows the update's range by what the cell's text takes (the cell and its covered cells).
    void GetCellExtendRange(TUpdACellUpdParams* params);
    // The size a cell's contents want along the width or height (no margins), and whether
    // they want one; a text of several lines wants only the height its lines take.
    Fixed DesiredContentsSize(int32_t index, const T3DCoords& cell, TExtendedDataParams* record,
                              const TCellStyle& style, bool height);
    bool HasDesiredContentsSize(const TExtendedDataParams* record, const TCellStyle& style,
                                bool height);
    // The extent of the cell that holds the addressed container (a merged anchor's union, turned
    // for a turned cell); (0, 0) for an address that names no cell. `answered` becomes false.
    // Answers 0.
    int32_t CellContainerExtend(TMessage* message, const TAddress* container, TPoint* extent,
                                bool* answered);
    // Whether a property only a text of several lines uses (a paragraph property of the text
    // styles, neither a cell style's nor a number format's).
    bool IsMultilineOnlyProperty(uint32_t tag) const;
    // The overflow work that follows a written cell.
    void UpdateOverflowAfterWrite(TUpdACellUpdParams* params, const TCellDataSp* old);
    // The used cells just outside a changed range are laid out again, so that text running
    // across its edges is drawn again, and the range with them is shown again.
    void RefreshEdgeCells(const T3DRange& range);
    // After the cells of a block moved by the shift (the range is where they are now), the
    // cells covered by a neighbour's text name their owner at its new place; a cell whose owner
    // would lie outside the sheet stops being covered. The plane shift plays no part.
    void ShiftCellReferences(const T3DRange& range, const T3DCoords& shift);
    // The formulas that depend on the used cells of the range are told that the cells changed.
    void TriggerDescriptorChanges(const T3DRange& range);
    // The layout functions of the document (page numbers) are recalculated and the spreadsheet
    // module's observers told, unless the sheet flags carry kSpFlagNoPipelineCheck.
    void TriggerLayoutFunctions();
    // Asks the formula service to recalculate every formula of the sheet, and of its rich-text
    // server when it has one; nothing without a formula service.
    void RecalcThisComp();
    // ---- tokens of what a container shows ----
    // The cells the container shows as ranges of the token (one more for each band of titles a
    // chain element shows): kStatusSpNotHandled for a container the sheet is not in; a plain
    // container of no width or height gives none and answers 0.
    int32_t ContentsToToken(const TAddress* address, int16_t element, TToken* out);
    // The joined range of the chain elements the subset (16-bit element numbers) lists:
    // kStatusSpNotHandled for no chain of the sheet or no such element.
    int32_t SubsetToToken(const TAddress* address, const TValue* subset, TToken* out);
    // The container was resized (to `extent`, when given): a chain lays itself out again from
    // the element before it; the columns and rows of a connected plain container take up the
    // new extent.
    int32_t ContainerChangedExtend(const TAddress* address, int16_t element,
                                   const TPoint* extent = nullptr);
    // ---- notices of other services ----
    // A transfer of the sheet's data for the token: the size and the bytes of the display text
    // of its first cell (kind kTypeSpCellText), the value of its part, and refusals for other
    // requests.
    int32_t XferRequest(const TValue* token, TXferRequest* request);
    // Marks each text style of the zero-ended list (ended by style 0) that a cell style of the
    // sheet names; entries already marked are left.
    void TextStyleInUse(TFontUseRecord* list) const;
    // The document's style lists changed: every cell is measured and shown again (a clipboard
    // sheet has nothing to show and is left). Answers 0.
    int32_t StyleChangeNotification(uint32_t kind);
    // The end of a calculation the sheet waited for (state kSpStateAwaitsCalculation): it stops
    // watching the recalculation thread and gives back the reflow lock of the wait. Answers 0.
    int32_t CalculationFinished();
    // While the recalculation thread has work, the sheet holds a reflow lock until it hears the
    // calculation's end (CalculationFinished), so that sizes are measured with the results.
    void AwaitCalculation();
    // Stops watching the thread the wait watched; `unlock` gives the wait's lock back.
    void EndCalculationWait(bool unlock);
    // Cells dragged from a selection were let go on the sheet at the place the target names (a
    // token of this sheet whose part is a drop range or border): the move, or the copy for a
    // copy drop (or a drop from elsewhere that may not move), is posted. kStatusSpDropNotTaken
    // without a selection dragged or a place; a token of another object throws.
    int32_t DropMsg(const TValue* target, int16_t kind, CObject* dragger);
    // Selects the ranges the token of this sheet names: kStatusSpBadRange (thrown) for another
    // object's token or no range, kStatusSpBadPlane (thrown) for a plane past the sheet's,
    // kStatusSpNotHandled when no selection takes them.
    int32_t SelectFromMsg(const TValue* token);
    // The sheet function that follows the lines of the structural edit's direction.
    void RecalcStructureFunction(uint32_t direction);
    // After a sort: the sheet functions of columns, rows and planes, the layout functions, and
    // the formulas that read the range's cells are calculated again.
    void TriggerFunctionsAfterSort(const T3DRange& range);
    // While set (a window of the sheet waits on its semaphore), cell sizes are recalculated
    // later through a posted notice.
    void SetDeferCellSizes(bool on) { deferCellSizes = on; }
    // The size change the last column width or row height property asked for.
    Fixed LastResizeDelta() const { return lastResizeDelta; }

    // ---- what the data model reports to ----
    // Keeps the used-area cache right after the cell changed: `extend` when it got content
    // (the new record, when given, tells whether its value prints), else it was emptied.
    virtual void TriggerMaxUseSpreadsheet(uint32_t code, const T3DCoords& coords, bool extend,
                                          const TCellDataSp* record = nullptr);
    virtual void CheckBorderMarkOfCell(const T3DCoords& coords, TExtendedDataParams* record);
    // Whether the cell's value is printed: not when its style hides it in print, nor a zero
    // number when its style leaves zeros empty.
    virtual bool IsValueShownInPrint(const TCellDataSp& record, const T3DCoords& cell);
    virtual void CollectUnionRanges(TRangeList* ranges);
    bool CoordsOfIndex(int32_t index, T3DCoords* coords);
    const TFlag3DCoordsList& MaxUsed() const { return maxUsed; }

    // ---- what the text services read ----
    // The walk of a text service (kCSaRClassTag, kCSpellCheckHandlerClassTag,
    // kCHyphenateHandlerClassTag) over the cells the token names (none: the whole sheet), with
    // one reference for the caller; null for another kind. `traversal` is the asking one.
    TIterator* CreateTraversalIterator(uint32_t kind, const TValue* token, CObject* traversal);
    // The sheet's text as runs, for the range the parameter names (none: the used sheet): a
    // CSpTextAccess for kCTextAccessClassTag, the text-access interface for kPropTextAccess.
    int32_t GetTextAccessProperty(uint32_t tag, TValue* out, const TValue* parameter);
    // The same over a range (all zero: the used sheet).
    int32_t TextAccessOfRange(uint32_t tag, TValue* out, const T3DRange& range);
    // The list of the components in cells (a CTenants), or null.
    CObject* TenantList() const { return tenants; }

private:
    // Measures the value maxima again (the printed one too when `shown`), recording each
    // entry replaced in the current undo record: the codes that changed.
    uint32_t RecomputeValueMaxima(bool shown);
    // At the end of the reflow lock: the value maxima measured again when they must be, and
    // (with `announce`) a change waiting to be told is told.
    void WorkOffUsedArea(bool announce);

    // The width of a cell's content along its line, in the cell's character style.
    Fixed OverflowContentWidth(const T3DCoords& cell, uint16_t kind, uint32_t value1);
    // A neighbour's overflow recomputed: a covered cell's owner (when the axis matches or is
    // -1), or a date, time or text itself; redrawn when covered cells changed.
    void RecheckCellOverflow(const T3DCoords& cell, int axis);

    // ---- data from tokens ----
    IVLUnknown* AcquireTextAccessOf(const TValue* source);
    // Text dropped from `source` while cells may be edited: the sheet is told it changes (for
    // the container `view` stands in, when it does), and editing selections that `source`
    // does not serve take their context target's selection back.
    void HandOverCellEditing(CObject* view, CSelection* source);
    // The first cell the target names; else the edit cell of the sheet's first selection,
    // else 1,1,1.
    T3DCoords TargetCell(const TValue* target);
    int32_t Subscribe(TMessage* message, const TValue* target, const TValue* source, uint32_t kind,
                      int16_t* modeIn, int16_t mode, TSafeSpUndoGroup* group, int32_t* subscriber);
    static const TToken* SheetPartToken(const TValue* source);
    int32_t DropPageReference(const TValue* target, const TValue* source, uint32_t kind,
                              TSafeSpUndoGroup* group);
    int32_t SetDroppedFormula(const TValue* target, const TValue* formula);
    int32_t DropCells(TMessage* message, const TValue* target, const TValue* source, int16_t mode,
                      uint32_t direction, TSafeSpUndoGroup* group, TRangeList* changed);

    static void RegisterMessageHandlers();
    int32_t SetWholeSpPropertyOnce(uint32_t tag, const TValue* value);
    void TakeDocumentLists();
    void FreeOwned();
    uint32_t CellTypeOf(const T3DCoords& cell) const;
    // The tiles of a paste, once it is checked and its undo step open.
    void PasteTiles(CSpContents* source, const std::vector<T3DRange>& sources,
                    const T3DRange& bound, const std::vector<T3DRange>& destinations,
                    uint16_t options, const std::vector<T3DRange>& sourceUnions,
                    int32_t totalTiles);
    // Where a block of this sheet stands once room `room` is made for cells opening along
    // `axis`: a block in the band the room pushes along moves whole with it, others stay.
    // Throws kStatusSpImproperSource for a block the band would tear apart, kStatusSpNoTileFits
    // for one pushed past the sheet's end.
    static T3DRange PushedByRoom(const T3DRange& block, const T3DRange& room, int axis);
    // The move itself, once any room for it is made; the vacated source closes when aligned.
    void MoveRanges(TRangeList* ranges, const T3DCoords& destination, bool insert, uint16_t options,
                    TRangeList* movedRanges, int axis, bool aligned, int16_t correction,
                    const T3DRange& vacated);

    // Persistent fields, in their registration order where they are the stored ones.
    TCellStyle legacyCellStyle;
    uint16_t legacyBackground = 0;
    uint32_t sheetFlags = kSpFlagNewSheet;
    CRangeFixedList* colRowForms = nullptr;
    CSpValueTree* tree = nullptr;
    CSpMatrixCellStyleList* cellStyles = nullptr;
    CSpMatrixBgStyleList* backgrounds = nullptr;
    CSpMatrixBorderMgr* borders = nullptr;
    CSpReferenceList* references = nullptr;
    RClusterItem formulaItem;
    RClusterItem dependencyItem;
    CUnionList* unions = nullptr;
    CPlaneList planes;
    RClusterItem richTextItem;
    // The small text read with the sheet may hold styled texts that only an undo record of the
    // session that stored them kept: they go when the small text is first taken.
    mutable bool textLeftovers = false;
    CObject* tenants = nullptr;
    uint32_t printRange = 0;
    CSpRefAdmin* refAdmin = nullptr;
    int16_t contentsVersion = kSpContentsVersion;
    int16_t titleRows = 0;
    int16_t titleColumns = 0;
    CFixedList* titleList = nullptr;
    uint16_t legacyBorder = 0;
    // Title extents, measured when first asked after a change.
    bool titleSizesValid = false;
    int64_t titleWidth = 0;
    int64_t titleHeight = 0;
    // Chains: the extension suppression count, the nesting of synchronisations and the
    // removal of an element in progress.
    int8_t extendSuppression = 0;
    int16_t syncDepth = 0;
    bool containerRemoval = false;

    // Run time only.
    int16_t styleMarks[2] = {};
    uint16_t contentsState = 0;
    int16_t loadedVersion = 0;
    CFormulaService* formulaService = nullptr;
    // The recalculation thread the calculation wait watches, one reference: the one it stops
    // watching when the wait ends, kept while a sheet that outlives it may still let it go.
    CThread* awaitedThread = nullptr;
    CCalcSpInterface* calcInterface = nullptr;
    CRangeDepList* rangeDeps = nullptr;
    ISpFormulaRoute* formulaRoute = nullptr;
    TSafeSpUndoGroup* undoGroup = nullptr;
    uint32_t storedChangesCounted = 0; // see StoredChangesCounted
    // The outermost paste's look watch while one runs (not owned).
    friend class TSpLookWatch;
    TSpLookWatch* lookWatch = nullptr;
    TFlag3DCoordsList maxUsed;
    int32_t valueMeasures = 0;
    T3DCoords lastUsed{0, 0, 0};
    // Work of the used area that waits for the end of the reflow lock.
    uint16_t deferredState = 0;
    std::set<std::pair<const void*, int32_t>>* invalidIndexes = nullptr;
    std::vector<std::pair<int32_t, T3DCoords>> selectionCells; // identifier, edit cell
    std::vector<int32_t> cautions;
    uint32_t contentsVisibility = kSpVisibilityEverywhere;
    std::vector<CSpView*> views; // not counted: each view leaves the list as it goes
    T3DRange lastChanged;
    bool deferCellSizes = false;
    int32_t reflowDepth = 0;
    int32_t overflowDepth = 0; // rechecks of overflows running inside one another
    int32_t reflowWorkedOff = 0;
    T2DCoords reflowStart{kSpEndLine, kSpEndLine};
    std::vector<TSpReflowMark> reflowMarks;
    Fixed lastResizeDelta = 0;
    std::vector<std::pair<uint32_t, T3DRange>> posted;
    // While a paste runs: the largest used cells of the source and of this sheet, found once
    // and grown with what the paste writes, so that each tile is not a walk of both sheets.
    struct TPasteExtents {
        T3DCoords source;
        T3DCoords mine;
    };
    TPasteExtents* pasteExtents = nullptr;
};

// Holds the sheet's reflow lock for a scope, also when an exception passes.
class TSpReflowLock {
public:
    explicit TSpReflowLock(CSpContents* sheet) : contents(sheet) { contents->ReflowLock(); }
    ~TSpReflowLock() { contents->ReflowUnlock(); }
    TSpReflowLock(const TSpReflowLock&) = delete;
    TSpReflowLock& operator=(const TSpReflowLock&) = delete;

private:
    CSpContents* contents;
};
