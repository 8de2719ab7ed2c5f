// The properties of the selected cells and lines, answered from the selection's cache, which is
// filled from the sheet on demand and goes stale with every change of the ranges or the cells.
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "core/lists/fixed_list.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/views/border_dialog_handler.h"
#include "runtime/application/actors/actor.h"

#include "calc/format/format_list.h"
#include "calc/formula/formula_parser.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/exception.h"
#include "runtime/application/selections/selection.h"
#include "text/text_access/text_access.h"
#include "extensions/Spreadsheet/contents/sp_text_access.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Available, when only asked whether it is.
constexpr int32_t kStatusSpAvailableWhenAsked = static_cast<int32_t>(0x8003C098);
// The widths of the selected columns and the heights of the selected rows, and their types.
constexpr uint32_t kPropSpRangeWidths = 0x014608CA;
constexpr uint32_t kPropSpRangeHeights = 0x014608DA;
constexpr uint32_t kTypeSpColumnWidth = 0x014B4040;
constexpr uint32_t kTypeSpRowHeight = 0x014B4840;
// A property of the selection itself that no cell answers.
constexpr uint32_t kPropSpSelectionOwn = 0x0164C13A;
// Whether the clipboard can be pasted into the selection, and its companion question: a sheet
// takes any paste, what arrives is checked when it is set.
constexpr uint32_t kPropSpCanPaste = 0x0008785A;
constexpr uint32_t kPropSpCanPasteToo = 0x015FA08A;
// The part of a token of a whole title column or row.
constexpr uint32_t kTypeSpTitleLineRange = 0x01672840;
// The form tags fall into a column table and a row table, and the table a tag stands in decides
// which half of formStates answers it. MakePropertyUndo repeats all twelve by value in its own
// list, so a tag added to or dropped from either table has to change there as well.
constexpr uint32_t kColumnFormTags[] = {0x0146089A, 0x0164512A, 0x0164513A,
                                        0x0164514A, 0x0164515A, 0x0164535A};
constexpr uint32_t kRowFormTags[] = {0x014608AA, 0x0164511A, 0x0164516A,
                                     0x0164517A, 0x0164518A, 0x0164534A};
// Turns a 16.16 fixed-point distance into points: 4718592 / 65536 gives 72.0.
constexpr double kSpPointsPerUnit = 1.0 / 65536.0;
// What the text styles say of a character property.
constexpr uint16_t kTextInfoCharacter = 0x1;

// The array's length is deduced from the argument, so a tag table can grow without a count to keep
// in step. The search is linear, which suits tables of a few entries.
template <size_t N>
bool OneOf(uint32_t tag, const uint32_t (&tags)[N]) {
    for (uint32_t t : tags)
        if (t == tag) return true;
    return false;
}

// A missing sheet or a sheet without a document gives null here and in DrawStylesOf, so each
// caller tests the result before it asks a list about a tag.
CTextStyles* TextStylesOf(CSpContents* sheet) {
    CMivoDocument* document = sheet ? sheet->MivoDocument() : nullptr;
    return document ? document->TextStyles() : nullptr;
}

CDrawStyleList* DrawStylesOf(CSpContents* sheet) {
    CMivoDocument* document = sheet ? sheet->MivoDocument() : nullptr;
    return document ? document->DrawStyleList() : nullptr;
}

// Whether the cells answer the property: a line, size, cell-style, format, text-style or
// fill-style property, or the kinds and values of their contents.
bool IsCellTag(uint32_t tag) {
    // The static lookups of the style classes are used here, so the question can be answered
    // without a sheet or document. It is only a first gate: GetCellProperty may still refuse the
    // tag, and GetProperty then passes it on to the base class.
    return tag == kPropSpRangeWidths || tag == kPropSpRangeHeights || OneOf(tag, kColumnFormTags) ||
           OneOf(tag, kRowFormTags) || TCellStyle::IsCellStyleProp(tag) ||
           tag == kPropValueFormat || tag == kPropSpCellContentKinds || tag == kPropSpFormatValue ||
           CTextStyles::TextStylesInfo(tag) != 0 ||
           (CDrawStyleList::DrawStylesInfo(tag) & kDrawInfoFill);
}

// A token of the sheet whose part is the range, as a value of `type`, added to the list.
void AddRangeToken(CSpContents* sheet, uint32_t type, const T3DRange& range, TValue* list) {
    // The part is a whole T3DRange whatever the type says, also for a single cell or a title line.
    // The type alone tells the receiver how to read the range, so the size passed stays that of
    // T3DRange.
    TempRef<TValue> part;
    part.Attach(new TValue(type, &range, static_cast<int16_t>(sizeof range), false));
    TToken token(sheet, part.Get());
    list->AddToList(&token, true, true);
}

// The fields of the selected cells for mail merge, as a text to put into a formula elsewhere:
// the plain field and the field with the sheet's own reference mark.
constexpr uint32_t kPropSpMailMergeField = 0x014AF040;
constexpr uint32_t kPropSpMailMergeFieldMarked = 0x014AF840;
// How the names and addresses of the field text are written: the document's name wrapped as a
// calculation object's name, the sheet's object name, and absolute addresses.
constexpr uint16_t kMergeDocumentNameWrap = 147;
constexpr uint16_t kMergeSheetNameOptions = 131;
constexpr uint16_t kMergeRangeTitleFlags = 63;
constexpr uint16_t kMergeCellTitleFlags = 7;
constexpr uint16_t kMergeNotation = 3;

// The selection's own properties: what it holds, what it can be turned into, the edit cell.
constexpr uint32_t kPropSpValue = 0x0007D01A;
constexpr uint32_t kPropSpHasRanges = 0x0148701A;
constexpr uint32_t kPropSpValueClass = 0x0007D08A;
constexpr uint32_t kPropSpTransferClasses = 0x0007D0FA;
constexpr uint32_t kPropSpTransferClassesToo = 0x0008D82A;
constexpr uint32_t kPropSpDropClasses = 0x0007D14A;
constexpr uint32_t kPropSpEditCellValue = 0x0007D19A;
constexpr uint32_t kPropSpRefusedHere = 0x0007D35A;
constexpr int32_t kStatusSpRefusedCommand = static_cast<int32_t>(0x8003B038);
constexpr uint32_t kPropSpElementClass = 0x0008786A;
constexpr uint32_t kPropSpPieceClass = 0x0008787A;
constexpr uint32_t kPropSpRangeCount = 0x0008789A;
constexpr uint32_t kPropSpRangeValues = 0x0145188A;
constexpr uint32_t kPropSpRangeValuesToo = 0x0145A0FA;
constexpr uint32_t kPropSpSheetOwn = 0x0145482A;
constexpr uint32_t kPropSpSheetOwnToo = 0x0146086A;
constexpr uint32_t kPropSpKindCount = 0x014548BA;
constexpr uint32_t kPropSpEditRecord = 0x0145A0EA;
constexpr uint32_t kPropSpConnected = 0x0146F81A;
constexpr uint32_t kPropSpCurrentCopyable = 0x0148702A;
constexpr uint32_t kPropSpMasterLockedGuard = 0x016450DA;
constexpr uint32_t kPropSpEditCellToken = 0x0164C01A;
constexpr uint32_t kPropSpEditCellAddress = 0x0164C02A;
constexpr uint32_t kPropSpEditPlane = 0x0164C03A;
constexpr uint32_t kPropSpFitColumnWidth = 0x0164C05A;
constexpr uint32_t kPropSpFitRowHeight = 0x0164C06A;
constexpr uint32_t kPropSpTouchesMerged = 0x0164C08A;
constexpr uint32_t kPropSpLargestCount = 0x0164C09A;
constexpr uint32_t kPropSpProtectedLocked = 0x0164C0AA;
constexpr uint32_t kPropSpWholeRows = 0x0164C0BA;
constexpr uint32_t kPropSpCurrentRows = 0x0164C0CA;
constexpr uint32_t kPropSpCurrentColumns = 0x0164C0DA;
constexpr uint32_t kPropSpHiddenRowsNear = 0x0164C0EA;
constexpr uint32_t kPropSpHiddenColumnsNear = 0x0164C0FA;
constexpr uint32_t kPropSpTitleRows = 0x0164C10A;
constexpr uint32_t kPropSpHiddenRowCount = 0x0164C11A;
constexpr uint32_t kPropSpHiddenColumnCount = 0x0164C12A;
// What the answers name: a cell, a view for picture conversion, the clipboard sheet, the chart
// cell data, the drop classes' records, the element class of a plane and the edit record.
constexpr uint32_t kTypeSpCell = 0x01653840;
constexpr uint32_t kClassSpView = 0x00065042;
constexpr uint32_t kClassSpScrap = 0x01666840;
constexpr uint32_t kClassSpCellData = 0x01497042;
constexpr uint32_t kTypeSpDropClass = 0x0007B040;
constexpr uint32_t kClassSpContents = 0x01645042;
constexpr uint32_t kClassSpSelection = 0x0164C042;
constexpr uint32_t kClassSpComponent = 0x01454842;
constexpr uint16_t kSpDropClassWeight = 4;
constexpr uint32_t kSpPlaneElement = 0x01660097;
constexpr uint32_t kElemSpEditTags = 0x00097017;
constexpr uint32_t kTypeTextAccessInterface = 0x00248840;
// The letters of an address in R1C1 notation.
constexpr char16_t kSpRowLetter = u'R';
constexpr char16_t kSpColumnLetter = u'C';
// Part codes of a parameter: the sheet itself, the selection as it stands, the cells' text
// part, and the cells without line properties.
constexpr uint32_t kPartSpSheet = 0x01645042;
constexpr uint32_t kPartSpSelection = 0x0164C057;
constexpr uint32_t kPartSpCells = 0x00057840;
constexpr uint32_t kPartSpCellsOnly = 0x0145C88A;
constexpr uint32_t kPropSpDocument = 0x00067842;
constexpr uint32_t kPropSpEditCellText = 0x014968AA;

// An 8-byte record of a class that can be dropped, with its weight.
#pragma pack(push, 2)
struct TSpDropClass {
    // OwnProperty hands this record to the value list as raw bytes with its size, so the layout is
    // part of the answer. The last field is set to 0 there, which keeps stray bytes out of it.
    uint32_t classTag;
    uint16_t weight;
    uint16_t unused;
};
#pragma pack(pop)
static_assert(sizeof(TSpDropClass) == 8);

// Does nothing without a value to fill, so a property can be asked for its status alone without a
// test at each call.
void AddTag(TValue* out, uint32_t tag) {
    if (out) out->AddToList(kTypeTag, static_cast<uintptr_t>(tag), true);
}

} // namespace

// Builds one term for each range and joins the terms with "&&". The names part is the same for all
// of them and is put together once. With one single cell and one block selected, the text is
// names, cell address, "&&", "VLMAILMERGE(", names, block address, ")". An empty selection gives
// an empty text, which GetProperty rules out before it calls.
void CSpSelection::MailMergeFieldText(bool marked, CStr* out) {
    CSpContents* sheet = Sheet();
    std::u16string text;
    std::u16string names;
    if (CDocument* document = sheet ? sheet->Document() : nullptr) {
        CStr name(document->Name().c_str());
        if (!name.IsEmpty()) {
            CFormulaParser::WrapObjectName(&name, kMergeDocumentNameWrap);
            names = name.ToUTF16();
        }
    }
    CStr sheetName;
    // The sheet's name follows the document's name directly. Where either cannot be had, it is
    // left out and the rest of the text is still written.
    if (sheet && CFormulaParser::ObjNameToText(sheet, 0, &sheetName, kMergeSheetNameOptions))
        names += sheetName.ToUTF16();
    if (marked) names += u"#";
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
        // Range ends are exclusive, so an extent of 1 along all three axes means exactly one cell.
        // Such a range is written as a bare cell address, without the function call around it.
        const bool single = r.colEnd - r.colStart == 1 && r.rowEnd - r.rowStart == 1 &&
                            r.planeEnd - r.planeStart == 1;
        if (i > 0) text += u"&&";
        if (!single) text += u"VLMAILMERGE(";
        text += names;
        CStr address;
        if (single) {
            T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
            CSpContents::CellTitle(&cell, kMergeCellTitleFlags, &address, kMergeNotation, nullptr);
        } else {
            CSpContents::RangeTitle(&r, kMergeRangeTitleFlags, &address, kMergeNotation, nullptr);
        }
        text += address.ToUTF16();
        if (!single) text += u")";
    }
    *out = text.c_str();
}

// Only the flags are cleared; the old data stays in place until the next question.
// CollectProperties serves the first two flags and CollectColRowForms the last two, and both empty
// or reset what they hold before filling it. Cached data must therefore not be read without
// checking its flag first.
void CSpSelection::InvalidatePropertyCache() {
    propertyCache.backgroundStyles = false;
    propertyCache.cellProperties = false;
    propertyCache.columnForms = false;
    propertyCache.rowForms = false;
}

// The steps run from the most specific to the most general: a part code in the parameter, the
// formula and own properties, the copy and paste questions, the mail merge fields, the cells'
// properties, then the base class. The steps after the part code need a null parameter, so a
// parameter that is still set by then goes straight to the base class. `flag` is handed on as the
// wish to learn availability only.
int32_t CSpSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSpSelectionOwn) return 0;
    // The border changes are recorded by the sheet's own undo step.
    if (tag == kPropSpBorderChanges) return kStatusNoUndoNeeded;
    // A part code names what of the selection answers.
    if (parameter && parameter->Type() == kTypeSelProperty) {
        const uint32_t part = SelPartCodeOf(parameter);
        CSpContents* sheet = Sheet();
        if (part == kPartSpSheet && sheet) return sheet->HandleGetProp(tag, out, nullptr, flag);
        if (part == kPartSpCells && tag == kPropSpEditCellText) {
            // Columns, rows and planes count from 1, so a zero in any of the three means there is
            // no complete edit cell to read.
            const bool complete = editCell.col > 0 && editCell.row > 0 && editCell.plane > 0;
            if (!sheet || !complete) return kStatusSpNothingSelected;
            const int32_t index = sheet->GetValueIndex(editCell);
            // A cell without a value index and a cell whose value gives an empty text are answered
            // alike, as nothing selected. A status of 0 therefore means that the text was not
            // empty.
            if (index <= 0) return kStatusSpNothingSelected;
            TExtendedDataParams data;
            sheet->GetCellViaIndex(index, &data);
            TSafeObjPtr text(new CStr);
            sheet->Data2CStr(&data, &editCell, static_cast<CStr*>(text.Get()));
            if (static_cast<CStr*>(text.Get())->IsEmpty()) return kStatusSpNothingSelected;
            if (out) out->AddToList(text.Get(), kCStrClassTag, true);
            return 0;
        }
        // The two cell parts differ in fills: kPartSpCells passes true for fromPartCode, which
        // keeps background fill properties out of the answer, while kPartSpCellsOnly leaves them
        // in. The document property asked with kPartSpCells takes neither branch and reaches the
        // base class with its parameter intact.
        if ((part == kPartSpCells && tag != kPropSpDocument) || part == kPartSpCellsOnly) {
            const int32_t status =
                GetCellProperty(tag, out, part == kPartSpCells, flag, true, true);
            // Only a refusal means that the cells do not know the property, and the question then
            // starts again without a part. Any other status, failures included, is final.
            if (status != kStatusPropertyRefused) return status;
            parameter = nullptr; // as asked without a part
        } else if (part == 0 || part == kPartSpSelection) {
            parameter = nullptr;
        }
    }
    // FormulaProperty and OwnProperty say by their bool whether the tag was theirs and give the
    // answer through the status. A tag they claim with a failing status is returned as it is and
    // not tried again further down.
    int32_t formulaStatus = 0;
    if (!parameter && FormulaProperty(tag, out, &formulaStatus)) return formulaStatus;
    if (!parameter && OwnProperty(tag, out, flag, &formulaStatus)) return formulaStatus;
    if (!parameter && (tag == kPropSpCanPaste || tag == kPropSpCanPasteToo)) return 0;
    // Cells can be copied, cleared and typed over; a title line (a whole column or row header
    // picked alone) cannot.
    if (!parameter && (tag == kPropSelCanInsert || tag == kPropSelHasRange ||
                       tag == kPropSelCanCopy || tag == kPropSelCanDelete))
        return titleLine ? kStatusSpNothingSelected : 0;
    if (!parameter && (tag == kPropSpMailMergeField || tag == kPropSpMailMergeFieldMarked)) {
        if (ranges.Count() == 0) return kStatusSpNothingSelected;
        if (out) {
            TSafeObjPtr text(new CStr);
            MailMergeFieldText(tag == kPropSpMailMergeFieldMarked, static_cast<CStr*>(text.Get()));
            out->AddToList(text.Get(), kCStrClassTag, true);
        }
        return 0;
    }
    // With a title line selected this step is skipped and the base class answers, since
    // GetCellProperty would report that nothing is selected.
    if (!parameter && IsCellTag(tag) && !titleLine) {
        const int32_t status = GetCellProperty(tag, out, false, flag, true, true);
        if (status != kStatusPropertyRefused) return status;
    }
    return CMivoSel::GetProperty(tag, out, parameter, flag);
}

// The value is emptied before the sheet is looked up, so without a sheet the caller gets an empty
// value and not the previous one. A title line gives one token for its bounding range; otherwise
// there is one token for each range, in selection order.
void CSpSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    out->Dispose();
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    if (titleLine) {
        T3DRange line;
        BoundingRange(&line, false);
        AddRangeToken(sheet, kTypeSpTitleLineRange, line, out);
        return;
    }
    for (int32_t i = 0; i < ranges.Count(); ++i)
        AddRangeToken(sheet, kTypeT3DRange, ranges.At(i), out);
}

// A refusal tells the caller to ask elsewhere, whereas kStatusSpNothingSelected ends the search.
// useFirst and useSecond matter for the column and row form tags alone: the first allows the
// current range's state to answer, the second the joined state of all ranges.
int32_t CSpSelection::GetCellProperty(uint32_t tag, TValue* out, bool fromPartCode, bool askOnly,
                                      bool useFirst, bool useSecond) {
    if (titleLine) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusPropertyRefused;
    if (tag == kPropSpRangeWidths || tag == kPropSpRangeHeights) {
        if (askOnly) return kStatusSpAvailableWhenAsked;
        const bool rows = tag == kPropSpRangeHeights;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            // A range that cannot be made proper adds no entry, so the list may hold fewer sizes
            // than the selection has ranges and must not be matched to them by index.
            if (!r.MakeProperRange()) continue;
            // The size covers the merged cells that the range touches, so the range is widened
            // before it is measured. The copy `r` is what grows; the selection keeps its range.
            ExtendOverMergedCells(&r);
            const int64_t distance = rows ? sheet->CellDistance(r.rowStart, r.rowEnd, true)
                                          : sheet->CellDistance(r.colStart, r.colEnd, false);
            const double points = static_cast<double>(distance) * kSpPointsPerUnit;
            TValue size(rows ? kTypeSpRowHeight : kTypeSpColumnWidth, &points,
                        static_cast<int16_t>(sizeof points), false);
            if (out) out->AddToList(&size, true, true);
        }
        return 0;
    }
    const bool columns = OneOf(tag, kColumnFormTags);
    if (columns || OneOf(tag, kRowFormTags)) {
        if (askOnly) return kStatusSpAvailableWhenAsked;
        // formStates holds four states in a fixed order: current range and all ranges for columns
        // at 0 and 1, then the same for rows at 2 and 3. CollectColRowForms writes them by the
        // same scheme, so the two must change together.
        if (!(columns ? propertyCache.columnForms : propertyCache.rowForms)) CollectColRowForms();
        const TColRowFormState* first = &formStates[columns ? 0 : 2];
        const TColRowFormState* second = first + 1;
        TValueList answer;
        answer.SetList(4);
        // The current range answers first, and the joined state is asked when there is no current
        // range or its state cannot answer. The result is gathered in a local list and replaces
        // `out` on success only, so a failure leaves the caller's value as it was.
        if (useFirst && currentRange && first->GetProperty(tag, &answer) >= 0) {
            if (out) *out = answer;
            return 0;
        }
        answer.SetList(4);
        if (useSecond && ranges.Count() > 0 && second->GetProperty(tag, &answer) >= 0) {
            if (out) *out = answer;
            return 0;
        }
        return kStatusSpNothingSelected;
    }
    // Style properties: the fills of the cells' backgrounds, or what their cell styles, texts
    // and formats show.
    CTextStyles* texts = TextStylesOf(sheet);
    CDrawStyleList* fills = DrawStylesOf(sheet);
    // `fill` can be true only when the fill list exists. The call through `fills` after the
    // collecting step relies on that and makes no test of its own.
    const bool fill = !fromPartCode && fills && (fills->PropertyInfo(tag) & kDrawInfoFill);
    // Availability is settled before anything is collected, so asking whether a property exists
    // neither walks the cells nor fills the cache.
    if (askOnly) {
        const bool known = fill || TCellStyle::IsCellStyleProp(tag) || tag == kPropValueFormat ||
                           (texts && texts->PropertyInfo(tag) != 0);
        return known ? kStatusSpAvailableWhenAsked : kStatusPropertyRefused;
    }
    // Typing in a cell, the caret's style is the edit cell's: what is typed takes it.
    if (EditSessionRuns() && !fill && texts &&
        (CTextStyles::TextStylesInfo(tag) & kTextInfoCharacter) &&
        !TCellStyle::IsCellStyleProp(tag)) {
        // The edit cell's style goes into a temporary cache. Put into propertyCache, it would
        // stand for the whole selection in later questions, because that cache's flag would still
        // say that it is valid.
        TSpSelPropCache caret;
        caret.AddCellStyle(sheet->CellStyleOf(editCell));
        return caret.GetStyleProperty(tag, out, sheet);
    }
    // The cache may be stale at this point, so both of the reads that follow depend on this call
    // coming first.
    CollectProperties();
    if (fill) return fills->GetStylePropertyForList(&propertyCache.backgrounds, tag, out);
    return propertyCache.GetStyleProperty(tag, out, sheet);
}

// The backgrounds and the cell properties are refreshed separately, each under its own flag, so
// that one can go stale without the other being gathered again. Without a sheet nothing is marked
// valid, and the next call tries anew.
void CSpSelection::CollectProperties() {
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    if (!propertyCache.backgroundStyles) {
        propertyCache.backgroundStyles = true;
        // The list is emptied even when the sheet has no background matrix, since the fills of an
        // earlier selection would otherwise remain. An empty list is then the valid cached answer.
        propertyCache.backgrounds.FlushList();
        if (CSpMatrixBgStyleList* matrix = sheet->BackgroundMatrixList()) {
            std::vector<T3DRange> widened;
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                T3DRange r = ranges.At(i);
                r.ValidateColRow();
                if (!r.MakeProperRange()) continue;
                // Backgrounds are gathered over ranges widened to whole merged cells, while
                // CollectCellProps below receives the selection's ranges as they stand.
                ExtendOverMergedCells(&r);
                widened.push_back(r);
            }
            matrix->CollectFills(widened, &propertyCache.backgrounds);
        }
    }
    if (!propertyCache.cellProperties) {
        propertyCache.cellProperties = true;
        propertyCache.ClearCellProperties();
        sheet->CollectCellProps(ranges, &propertyCache);
    }
}

// Fills the column and the row states in one pass, whichever of the two was asked for, and so
// marks both valid. Both flags are set without a sheet too; the states are then the default ones.
void CSpSelection::CollectColRowForms() {
    CSpContents* sheet = Sheet();
    for (TColRowFormState& state : formStates)
        state = TColRowFormState();
    propertyCache.columnForms = true;
    propertyCache.rowForms = true;
    if (!sheet) return;
    for (int axis = 0; axis < 2; ++axis) {
        const bool rows = axis == 1;
        TColRowFormState& current = formStates[axis * 2];
        TColRowFormState& all = formStates[axis * 2 + 1];
        current.rows = all.rows = rows;
        bool firstRange = true;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            if (!r.MakeProperRange()) continue;
            const TColRowFormState state = GetCRProperties(sheet, r, rows);
            // currentRange counts from 1 and is 0 when there is none, in which case no index
            // matches and the current state keeps its defaults.
            if (i + 1 == currentRange) current = state;
            // The states of the ranges joined: a value that differs between them is mixed.
            if (firstRange) {
                // The first usable range is copied, not joined: joined with the default values, it
                // would look mixed wherever it differs from them. The separate flag is needed
                // because ranges skipped above may come before it, so an index of 0 would be no
                // test.
                all = state;
                firstRange = false;
                continue;
            }
            // INT32_MAX stands for mixed and stays once it is set. Sizes 20, 20 and 30 give 20,
            // 20, then INT32_MAX, and a fourth range of 20 still differs from INT32_MAX and leaves
            // it there.
            TColRowForm joined = all.form;
            const auto join = [](int32_t* into, int32_t value) {
                if (*into != value) *into = INT32_MAX;
            };
            join(&joined.size, state.form.size);
            join(&joined.leadMargin, state.form.leadMargin);
            join(&joined.trailMargin, state.form.trailMargin);
            join(&joined.alignPos, state.form.alignPos);
            all.form = joined;
            // The flags are gathered with "or", so each means that at least one range has it.
            // Opposites such as breakSet and breakClear can both end up true, when one range
            // contributes the one and another range the other; that is how a mixed state shows in
            // flags.
            all.fixedSize |= state.fixedSize;
            all.automatic |= state.automatic;
            all.automaticIgnore |= state.automaticIgnore;
            all.breakClear |= state.breakClear;
            all.breakSet |= state.breakSet;
            all.hiddenSet |= state.hiddenSet;
            all.hiddenClear |= state.hiddenClear;
        }
    }
}

// Applies a list of border changes to all selected ranges as one undo step, or as part of a step
// that is already running. A value that holds no fixed list is refused before the release guard
// exists, so SpReleaseBorderChanges never sees an object of another class.
int32_t CSpSelection::SetBorderChanges(const TValue* value) {
    CObject* object = value ? value->ObjectPayload() : nullptr;
    if (!CObject::IsA(object, kCFixedListClassTag)) return kStatusRefused;
    auto* list = static_cast<CFixedList*>(object);
    // The references the list holds go back whatever the change answers.
    struct TGiveBack {
        // The destructor covers the early returns and exceptions too. As the guard is declared
        // ahead of the undo group and the reflow lock, it is destroyed after them, and the
        // references stay held while those finish.
        CFixedList* list;
        ~TGiveBack() { SpReleaseBorderChanges(list); }
    } giveBack{list};
    CSpContents* sheet = Sheet();
    if (!sheet || RangeCount() == 0) return kStatusSpNothingSelected;
    const std::vector<TSpBorderChange> changes = SpBorderChangesOf(list);
    if (changes.empty()) return 0;
    // The border matrix is made on first use, from the sheet's default border style. The pointer
    // is fetched after that, since before it there may be none.
    if (!sheet->BorderMatrixMgr()) sheet->CreateMatrixBorderMgr(sheet->GetDefaultBorderStyle());
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    std::vector<T3DRange> selected;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        selected.push_back(ranges.At(i));
    // Whether a step is running has to be read before the group can begin one. The undoer is then
    // asked for again, because the first answer may have been null, and the styles are saved
    // before the borders change, as afterwards the old ones could no longer be recorded.
    CUndoSp* current = sheet->Undoer();
    TSafeSpUndoGroup group(sheet, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    if (CUndoSp* undo = sheet->Undoer()) undo->SaveStylesFor(ranges);
    std::vector<T3DRange> changed;
    int32_t status = 0;
    {
        // The lock lasts for this block only: the changes are applied under it, and it is gone by
        // the time the changed ranges are announced.
        TSpReflowLock reflow(sheet);
        status = borders->ApplyCheckedChanges(changes, selected, DrawStyleListOf(sheet), &changed);
    }
    // The announcements come before the status is looked at, so ranges reported as changed are
    // announced even if the call as a whole failed.
    for (const T3DRange& r : changed)
        sheet->RangeChanged(&r, kPropBorderOnOff);
    if (status < 0) return status;
    if (status > 0) group.Detach(); // sides that were as asked already leave no undo step
    return 0;
}

// Returns true when the tag is settled here, with the answer in `status`, which may well be a
// refusal. False leaves `status` unwritten and lets GetProperty go on to its later steps. Most
// cases accept a null `out` and then answer with the status alone.
bool CSpSelection::OwnProperty(uint32_t tag, TValue* out, bool askOnly, int32_t* status) {
    CSpContents* sheet = Sheet();
    if (!sheet) return false;
    const bool complete = editCell.col > 0 && editCell.row > 0 && editCell.plane > 0;
    // This is the precondition of the `current` helper, which indexes the ranges with currentRange
    // - 1 and makes no check itself. Each case that uses the helper tests hasCurrent first,
    // directly or through oneCurrent.
    const bool hasCurrent = !titleLine && currentRange >= 1 && currentRange <= ranges.Count();
    const auto answer = [&](int32_t s) {
        *status = s;
        return true;
    };
    const auto current = [&] {
        T3DRange r = ranges.At(currentRange - 1);
        r.ValidateColRow();
        r.MakeProperRange();
        return r;
    };
    const auto single = [](const T3DRange& r) {
        return r.colEnd - r.colStart == 1 && r.rowEnd - r.rowStart == 1 &&
               r.planeEnd - r.planeStart == 1;
    };
    // The current range alone, widened over merged cells: one range and a current one needed.
    const auto oneCurrent = [&](T3DRange* r) {
        // Several ranges are reported before a missing current range, so a multiple selection
        // gives the bad target status whether or not one of its ranges is current.
        if (RangeCount() > 1) return kStatusSpBadTarget;
        if (!hasCurrent) return kStatusSpNothingSelected;
        *r = current();
        ExtendOverMergedCells(r);
        return 0;
    };
    switch (tag) {
    case kCTextAccessClassTag:
    case kTypeTextAccessInterface: {
        if (!hasCurrent) return answer(kStatusPropertyRefused);
        const T3DRange r = current();
        TValue part(kTypeT3DRange, &r, static_cast<int16_t>(sizeof r), false);
        return answer(out ? sheet->GetTextAccessProperty(tag, out, &part) : 0);
    }
    case kPropSpValue:
        if (titleLine) return answer(ranges.Count() ? 0 : kStatusSpNothingSelected);
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            // The type of the part follows the range's extent, so a single cell is asked for as a
            // cell and anything larger as a range. The values of all ranges collect in the same
            // list, in selection order.
            TValue part(single(r) ? kTypeSpCell : kTypeT3DRange, &r, static_cast<int16_t>(sizeof r),
                        false);
            sheet->HandleGetProp(kPropSpValue, out, &part, askOnly);
        }
        return answer(0);
    case kPropSpHasRanges:
        return answer(ranges.Count() ? 0 : kStatusSpNothingSelected);
    case kPropSpValueClass:
        if (!hasCurrent) return answer(kStatusPropertyRefused);
        AddTag(out, kTypeSpCell);
        return answer(0);
    case kPropSpTransferClasses:
    case kPropSpTransferClassesToo: {
        // The sheet's own classes go into the list first, and the base class then adds to the same
        // list.
        for (const uint32_t t :
             {kClassSpView, kClassSpScrap, kClassSpCellData, kCTextAccessClassTag})
            AddTag(out, t);
        CMivoSel::GetSelProperty(tag, out, nullptr, askOnly);
        return answer(0);
    }
    case kPropSpDropClasses:
        for (const uint32_t t :
             {kClassSpSelection, kTypeT3DRange, kClassSpCellData, kCTextAccessClassTag})
            AddTag(out, t);
        for (const uint32_t c : {kClassSpContents, kClassSpComponent}) {
            const TSpDropClass record{c, kSpDropClassWeight, 0};
            if (out) out->AddToList(kTypeSpDropClass, &record, sizeof record, false, true);
        }
        return answer(0);
    case kPropSpEditCellValue: {
        if (!complete) return answer(kStatusSpNothingSelected);
        // A cell is passed as a range with exclusive ends: column 3, row 5, plane 1 becomes
        // columns 3 to 4, rows 5 to 6 and planes 1 to 2.
        const T3DRange cell = T3DRange::Of(
            editCell.col, editCell.row, editCell.plane, static_cast<int16_t>(editCell.col + 1),
            static_cast<int16_t>(editCell.row + 1), static_cast<int16_t>(editCell.plane + 1));
        TValue part(kTypeSpCell, &cell, static_cast<int16_t>(sizeof cell), false);
        return answer(sheet->HandleGetProp(tag, out, &part, askOnly));
    }
    case kPropSpRefusedHere:
        return answer(kStatusSpRefusedCommand);
    case kPropSpElementClass:
        AddTag(out, kSpPlaneElement);
        return answer(0);
    case kPropSpPieceClass:
        if (ranges.Count() == 0) return answer(kStatusSpNothingSelected);
        AddTag(out, kTypeSpCell);
        return answer(0);
    case kPropSpRangeCount:
        if (out) out->AddToList(kTypeInt16, static_cast<uintptr_t>(RangeCount()), true);
        return answer(0);
    case kPropSpSheetOwn:
    case kPropSpSheetOwnToo:
        return answer(sheet->HandleGetProp(tag, out, nullptr, askOnly));
    case kPropSpKindCount:
        if (out) out->AddToList(kTypeInt32, static_cast<uintptr_t>(2), true);
        return answer(0);
    case kPropSpEditRecord:
        // While a cell is being edited the tag is not claimed, so the question travels on to the
        // base class. Otherwise the answer is a record whose tag list holds a single zero tag.
        if (EditSessionRuns()) return false;
        if (out) {
            TValueList tags(false);
            TValue none(kTypeTag, static_cast<uintptr_t>(0));
            tags.AddElement(&none, true);
            TRecord record;
            record.SetElement(kElemSpEditTags, &tags, true);
            out->AddToList(&record, true, true);
        }
        return answer(0);
    case kPropSpConnected: {
        bool connected = false;
        // The bool is added only when the sheet could answer; on failure the caller gets the
        // status and no value.
        const int32_t s = sheet->ContainerConnected(ContainerNumber(), &connected);
        if (s >= 0 && out)
            out->AddToList(kTypeBoolean, static_cast<uintptr_t>(connected ? 1 : 0), true);
        return answer(s);
    }
    case kPropSpCurrentCopyable:
        if (!hasCurrent) return answer(kStatusSpNothingSelected);
        return answer(titleLine ? kStatusSpNothingSelected : 0);
    case kPropSpMasterLockedGuard:
        // A locked sheet refuses the property outright. Otherwise the case gives false, not a
        // status of 0, so that the property is still answered by the usual path.
        if (sheet->MasterLocked()) return answer(kStatusPropertyRefused);
        return false;
    case kPropSpEditCellToken:
        // Without a complete edit cell the answer is an empty value with status 0, in contrast to
        // kPropSpEditCellValue, which reports that nothing is selected. The address case below
        // follows the same rule and gives an empty string.
        if (complete) {
            const T3DRange cell = T3DRange::Of(
                editCell.col, editCell.row, editCell.plane, static_cast<int16_t>(editCell.col + 1),
                static_cast<int16_t>(editCell.row + 1), static_cast<int16_t>(editCell.plane + 1));
            if (out) AddRangeToken(sheet, kTypeSpCell, cell, out);
        }
        return answer(0);
    case kPropSpEditCellAddress: {
        std::u16string text;
        if (complete) {
            CStr column, row;
            const bool rc = sheet->RCNotation();
            CSpContents::ColumnRowTitle(editCell.col, &column, false, rc);
            CSpContents::ColumnRowTitle(editCell.row, &row, true, rc);
            // R1C1 notation puts the row first and the other notation the column: row 5 in column
            // 3 reads R5C3 or C5.
            if (rc)
                text = std::u16string(1, kSpRowLetter) + row.ToUTF16() + kSpColumnLetter +
                       column.ToUTF16();
            else
                text = column.ToUTF16() + row.ToUTF16();
        }
        if (out) {
            TSafeObjPtr string(new CStr(text.c_str()));
            out->AddToList(string.Get(), kCStrClassTag, true);
        }
        return answer(0);
    }
    case kPropSpEditPlane:
        if (askOnly) return answer(kStatusSpAvailableWhenAsked);
        if (editCell.plane < 1) return answer(kStatusPropertyRefused);
        if (out) out->AddToList(kTypeInt16, static_cast<uintptr_t>(editCell.plane), true);
        return answer(0);
    case kPropSpFitColumnWidth:
    case kPropSpFitRowHeight:
        // Callers of this method expect a status, so an exception from the fitting is turned into
        // one here. Only an error exception carries a code, hence the class test before the cast;
        // any other kind becomes a refusal. The caught object is released once its code has been
        // read.
        try {
            return answer(FitToPane(nullptr, out, false, tag == kPropSpFitRowHeight));
        } catch (CException* e) {
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : kStatusPropertyRefused;
            e->Release();
            return answer(code);
        }
    case kPropSpTouchesMerged: {
        bool touches = false;
        for (int32_t i = 0; i < ranges.Count() && !touches; ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            touches = sheet->IntersectsUnion(r);
        }
        // This property is never answered with false: either some range touches a merged cell and
        // the value is true, or the property is refused.
        if (!touches) return answer(kStatusPropertyRefused);
        if (out) out->AddToList(kTypeBoolean, static_cast<uintptr_t>(1), true);
        return answer(0);
    }
    case kPropSpLargestCount: {
        int64_t largest = 0;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            if (!r.MakeProperRange()) continue;
            // The answer is the size of the largest range, not a sum: ranges of 10 and 40 cells
            // give 40. The product is formed in 64 bits, since columns times rows times planes can
            // pass the 32-bit limit, and it is capped at INT32_MAX when it is put into the list.
            largest = std::max<int64_t>(largest, int64_t{r.colEnd - r.colStart} *
                                                     (r.rowEnd - r.rowStart) *
                                                     (r.planeEnd - r.planeStart));
        }
        if (out)
            out->AddToList(kTypeInt32,
                           static_cast<uintptr_t>(std::min<int64_t>(largest, INT32_MAX)), true);
        return answer(0);
    }
    case kPropSpProtectedLocked: {
        bool locked = false;
        // Cells count as locked only while the sheet is master-locked, so on other sheets no range
        // is checked and the answer is false. One range in which protected contents may not change
        // is enough for true.
        if (sheet->MasterLocked())
            for (int32_t i = 0; i < ranges.Count() && !locked; ++i) {
                T3DRange r = ranges.At(i);
                r.ValidateColRow();
                locked =
                    r.MakeProperRange() &&
                    sheet->RangeChangeAllowed(r, kStyleContentsProtected, nullptr, nullptr) < 0;
            }
        if (out) out->AddToList(kTypeBoolean, static_cast<uintptr_t>(locked ? 1 : 0), true);
        return answer(0);
    }
    case kPropSpCurrentRows:
    case kPropSpCurrentColumns:
    case kPropSpHiddenRowCount:
    case kPropSpHiddenColumnCount: {
        T3DRange r;
        // All four counts need exactly one range, which is also the current one, and they count
        // over its extent after widening to merged cells. A block in rows 4 to 8 has rowEnd 9,
        // which gives 9 - 4 = 5 rows.
        if (const int32_t refused = oneCurrent(&r)) return answer(refused);
        const bool rows = tag == kPropSpCurrentRows || tag == kPropSpHiddenRowCount;
        const int16_t first = rows ? r.rowStart : r.colStart;
        const int16_t end = rows ? r.rowEnd : r.colEnd;
        const int32_t count = tag == kPropSpCurrentRows || tag == kPropSpCurrentColumns
                                  ? end - first
                                  : sheet->CountHiddenColRow(first, end, rows);
        if (out) out->AddToList(kTypeInt16, static_cast<uintptr_t>(count), true);
        return answer(0);
    }
    case kPropSpHiddenRowsNear:
    case kPropSpHiddenColumnsNear: {
        const bool rows = tag == kPropSpHiddenRowsNear;
        TRangeList lines;
        // The lines come from GetTitleLineRanges and not from the selected ranges directly. The
        // answer lies in the status alone: 0 as soon as one of the line ranges holds a hidden
        // line, a refusal when none does, and no value in either case.
        GetTitleLineRanges(true, rows ? kSpRows : kSpColumns, &lines);
        for (int32_t i = 0; i < lines.Count(); ++i) {
            T3DRange r = lines.At(i);
            r.ValidateColRow();
            if (r.MakeProperRange() &&
                sheet->CountHiddenColRow(rows ? r.rowStart : r.colStart, rows ? r.rowEnd : r.colEnd,
                                         rows) > 0)
                return answer(0);
        }
        return answer(kStatusPropertyRefused);
    }
    case kPropSpTitleRows:
        // The sign of titleLine gives the axis: negative is a row, answered with true, and
        // positive a column, answered with false. With no title line the question becomes the one
        // about whole rows below.
        if (titleLine) {
            if (out) out->AddToList(kTypeBoolean, static_cast<uintptr_t>(titleLine < 0), true);
            return answer(0);
        }
        [[fallthrough]];
    case kPropSpWholeRows: {
        // Whole rows: every range spans all columns; whole columns: all rows.
        bool allRows = ranges.Count() > 0, allColumns = ranges.Count() > 0;
        // Both flags start from the range count, because an empty selection would otherwise pass
        // as both. One partial range clears a flag for good. If the entire sheet is selected both
        // hold, and rows win: the value is true.
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            allRows = allRows && r.colStart == kSpFirstLine && r.colEnd == kSpEndLine;
            allColumns = allColumns && r.rowStart == kSpFirstLine && r.rowEnd == kSpEndLine;
        }
        if (!allRows && !allColumns) return answer(kStatusPropertyRefused);
        if (out) out->AddToList(kTypeBoolean, static_cast<uintptr_t>(allRows ? 1 : 0), true);
        return answer(0);
    }
    default:
        return false;
    }
}

// Returning early means that nothing is recorded through `undo` here, because the sheet records
// the change itself; only the call at the end lets the base class record. A property moved between
// the two ways of recording must move here too, or its change would be undone twice or not at all.
void CSpSelection::MakePropertyUndo(uint32_t tag, const TValue* parameter, CUndoBehavior* undo,
                                    uint32_t messageTag) {
    // Changes of the cells' text part, of the cells alone, of borders and of the sheet's own
    // protection flags are recorded by the sheet's step.
    constexpr uint32_t kWithValue[] = {0x0164532A, 0x0164536A, 0x0164537A};
    // These tags are skipped only when no parameter is given, unlike those of the first table,
    // which are skipped either way.
    constexpr uint32_t kWithoutValue[] = {
        0x0145A03A, 0x0145A04A, 0x0146089A, 0x014608AA, 0x01469840, 0x0164511A, 0x0164512A,
        0x0164513A, 0x0164514A, 0x0164515A, 0x0164516A, 0x0164517A, 0x0164518A, 0x0164534A,
        0x0164535A, 0x0164536A, 0x0164537A, 0x0164C02A, 0x0164C03A};
    if (parameter && parameter->Type() == kTypeSelProperty) {
        const uint32_t part = SelPartCodeOf(parameter);
        if (part == kPartSpCells || part == kPartSpCellsOnly) return;
    }
    if (OneOf(tag, kWithValue)) return;
    if (!parameter) {
        CSpContents* sheet = Sheet();
        CTextStyles* texts = TextStylesOf(sheet);
        CDrawStyleList* fills = DrawStylesOf(sheet);
        // A text from the formula line is recorded by the sheet as the typed value or formula.
        if (OneOf(tag, kWithoutValue) || tag == kPropSpEntryLineText ||
            TCellStyle::IsCellStyleProp(tag) ||
            (fills && (fills->PropertyInfo(tag) & kDrawInfoFill)) ||
            (texts && texts->PropertyInfo(tag) != 0))
            return;
    }
    CMivoSel::MakePropertyUndo(tag, parameter, undo, messageTag);
}

namespace {

// The element classes of a selection's tokens.
constexpr uint32_t kElementSpCell = 0x01653840;
constexpr uint32_t kElementSpColumn = 0x01652840;
constexpr uint32_t kElementSpRow = 0x01653040;
constexpr uint32_t kElementSpPlane = 0x01673000;
constexpr uint32_t kElementSpRange = 0x01659840;

// Whether the cell is covered by a merged cell other than as its first cell.
bool CoveredByMerged(const std::vector<T3DRange>& merged, const T3DCoords& c) {
    // The first merged range that contains the cell decides. For one that starts at column 2, row
    // 2, the cell there is not covered and stands for the whole, while column 3, row 2 is covered.
    for (const T3DRange& m : merged)
        if (m.Contains(c))
            return !(c.col == m.colStart && c.row == m.rowStart && c.plane == m.planeStart);
    return false;
}

} // namespace

// TokenAccessor finds an element by subtracting these counts, so each count has to match the
// number of elements its walk can deliver for the same range. A class not named in the switch is
// counted as cells; the caller lets only the five known classes through. A range that cannot be
// made proper holds no element.
int64_t CSpSelection::ElementCount(const T3DRange& given, uint32_t elementClass) const {
    T3DRange r = given;
    r.ValidateColRow();
    if (!r.MakeProperRange()) return 0;
    const int64_t columns = r.colEnd - r.colStart, rows = r.rowEnd - r.rowStart,
                  planes = r.planeEnd - r.planeStart;
    switch (elementClass) {
    case kElementSpRange:
        return 1;
    case kElementSpPlane:
        return planes;
    case kElementSpColumn:
        return columns;
    case kElementSpRow:
        return rows;
    default:
        break;
    }
    // A range of 4 columns and 3 rows has 12 cells. With a merged block of 2 by 2 that starts
    // inside it, the count is 12 - 4 + 1 = 9; a merged cell that starts outside and covers two of
    // its cells leaves 12 - 2 + 0 = 10.
    int64_t cells = columns * rows * planes;
    // Each merged cell that starts inside the range counts as one, and the cells of merged
    // cells that start outside it not at all.
    if (CUnionList* unions = Sheet() ? Sheet()->Unions() : nullptr) {
        int32_t starting = 0;
        cells -= unions->CountUnionCells(r, &starting, false);
        cells += starting;
    }
    return cells;
}

// Answers two requests, how many elements of a class the selection has and which one stands at an
// index. Anything it does not handle goes unchanged to the base class: other requests, a title
// line, a part code that is not empty, a key that is not an index, or a position out of range.
int32_t CSpSelection::TokenAccessor(int32_t request, void* params) {
    CSpContents* sheet = Sheet();
    if (!params || !sheet || titleLine ||
        (request != kTokRequestGetElement && request != kTokRequestCount))
        return CMivoSel::TokenAccessor(request, params);
    const bool count = request == kTokRequestCount;
    const TValue* part = count ? static_cast<TTokCountParams*>(params)->partCode
                               : static_cast<TTokGetElementParams*>(params)->partCode;
    // The two requests come with different structures behind the same untyped pointer, so each
    // field has to be read through the type that belongs to the request.
    const uint32_t elementClass = count ? static_cast<TTokCountParams*>(params)->elementClass
                                        : static_cast<TTokGetElementParams*>(params)->elementClass;
    const bool known = elementClass == kElementSpCell || elementClass == kElementSpColumn ||
                       elementClass == kElementSpRow || elementClass == kElementSpPlane ||
                       elementClass == kElementSpRange;
    const bool lines = elementClass == kElementSpColumn || elementClass == kElementSpRow ||
                       elementClass == kElementSpPlane;
    // Columns, rows and planes are numbered only within a single range; with several ranges
    // selected the base class is asked. Cells and ranges are numbered on through all of them.
    if ((part && !part->IsEmpty()) || !known || (lines && ranges.Count() > 1))
        return CMivoSel::TokenAccessor(request, params);
    int64_t total = 0;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        total += ElementCount(ranges.At(i), elementClass);
    if (count) {
        static_cast<TTokCountParams*>(params)->count =
            static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
        return 0;
    }
    auto* p = static_cast<TTokGetElementParams*>(params);
    if (p->keyForm != kKeyFormIndex || !p->result) return CMivoSel::TokenAccessor(request, params);
    // Positions count from 1, and the key is resolved against the total, which is capped to 32
    // bits for that call. The check that follows uses the full total.
    const int64_t position =
        p->ResolveAbsolutePosToIndex(static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX)));
    if (position < 1 || position > total) return CMivoSel::TokenAccessor(request, params);
    // The range that holds the position, then the element at the offset within it.
    int64_t offset = position - 1;
    // With ranges of 9 and 6 elements, position 11 starts as offset 10. The first range takes off
    // 9, and offset 1 is the second element of the second range.
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        const int64_t n = ElementCount(r, elementClass);
        if (offset >= n) {
            offset -= n;
            continue;
        }
        r.ValidateColRow();
        r.MakeProperRange();
        T3DRange element = r;
        // This narrowed offset serves the plane, column and row branches, where it stays below the
        // range's extent on that axis. The cell branch works from the full 64-bit offset, which
        // can be far larger.
        const auto at = static_cast<int16_t>(offset);
        if (elementClass == kElementSpPlane) {
            element.planeStart = static_cast<int16_t>(r.planeStart + at);
            element.planeEnd = static_cast<int16_t>(element.planeStart + 1);
        } else if (elementClass == kElementSpColumn) {
            element.colStart = static_cast<int16_t>(r.colStart + at);
            element.colEnd = static_cast<int16_t>(element.colStart + 1);
        } else if (elementClass == kElementSpRow) {
            element.rowStart = static_cast<int16_t>(r.rowStart + at);
            element.rowEnd = static_cast<int16_t>(element.rowStart + 1);
        } else if (elementClass == kElementSpCell) {
            // Columns fastest, then rows, then planes; merged cells count once, as their first
            // cell, and answer as the whole merged cell.
            std::vector<T3DRange> merged;
            if (CUnionList* unions = sheet->Unions())
                for (TRefRange& u : unions->Entries())
                    if (!u.range.IsNull() && u.range.Intersects(r)) merged.push_back(u.range);
            const int64_t width = r.colEnd - r.colStart, height = r.rowEnd - r.rowStart;
            T3DCoords cell;
            if (merged.empty()) {
                // In a range 4 columns wide and 3 rows high that starts at column 2, row 5, offset
                // 6 gives column 2 + 6 % 4 = 4 and row 5 + 6 / 4 = 6, on the first plane.
                cell = T3DCoords(static_cast<int16_t>(r.colStart + offset % width),
                                 static_cast<int16_t>(r.rowStart + (offset / width) % height),
                                 static_cast<int16_t>(r.planeStart + offset / (width * height)));
            } else {
                int64_t left = offset;
                bool found = false;
                for (int16_t z = r.planeStart; z < r.planeEnd && !found; ++z)
                    for (int16_t y = r.rowStart; y < r.rowEnd && !found; ++y) {
                        // Whole rows without merged cells are skipped at once.
                        bool plain = true;
                        // The probe takes the merged cell's own first column, so it asks only
                        // whether the merged cell reaches row y on plane z. Its columns need no
                        // test, as the list holds only merged cells that intersect the range.
                        for (const T3DRange& m : merged)
                            plain = plain &&
                                    !m.Contains(T3DRange::Of(
                                        m.colStart, y, z, static_cast<int16_t>(m.colStart + 1),
                                        static_cast<int16_t>(y + 1), static_cast<int16_t>(z + 1)));
                        // A plain row that holds the wanted cell is not skipped but goes through
                        // the cell loop below, where `left` is then the column offset within the
                        // row.
                        if (plain && left >= width) {
                            left -= width;
                            continue;
                        }
                        for (int16_t x = r.colStart; x < r.colEnd; ++x) {
                            if (CoveredByMerged(merged, {x, y, z})) continue;
                            // Covered cells are passed over before this line and so use up no
                            // position. With `left` at 2, two cells that count go by and the third
                            // is taken.
                            if (left-- == 0) {
                                cell = T3DCoords(x, y, z);
                                found = true;
                                break;
                            }
                        }
                    }
                if (!found) return CMivoSel::TokenAccessor(request, params);
            }
            element = T3DRange::Of(
                cell.col, cell.row, cell.plane, static_cast<int16_t>(cell.col + 1),
                static_cast<int16_t>(cell.row + 1), static_cast<int16_t>(cell.plane + 1));
            T3DRange covering;
            // The merged cell replaces the single cell as a whole, so the element can reach beyond
            // the selected range.
            if (sheet->IsCellInUnion(cell, &covering) > 0) element = covering;
        }
        // The type of the token follows the element's extent and not the class asked for. A merged
        // cell is named as a range although a cell was asked for, and a column that is one row
        // high on one plane is named as a cell.
        const bool single = element.colEnd - element.colStart == 1 &&
                            element.rowEnd - element.rowStart == 1 &&
                            element.planeEnd - element.planeStart == 1;
        TempRef<TValue> value(new TValue(single ? kElementSpCell : kElementSpRange, &element,
                                         static_cast<int16_t>(sizeof element), false));
        TToken token(sheet, value.Get());
        p->result->Set(&token, true);
        return 0;
    }
    return CMivoSel::TokenAccessor(request, params);
}
