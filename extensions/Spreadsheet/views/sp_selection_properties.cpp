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
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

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
constexpr uint32_t kColumnFormTags[] = {0x0146089A, 0x0164512A, 0x0164513A,
                                        0x0164514A, 0x0164515A, 0x0164535A};
constexpr uint32_t kRowFormTags[] = {0x014608AA, 0x0164511A, 0x0164516A,
                                     0x0164517A, 0x0164518A, 0x0164534A};
constexpr double kSpPointsPerUnit = 1.0 / 65536.0;

template <size_t N>
bool OneOf(uint32_t tag, const uint32_t (&tags)[N]) {
    for (uint32_t t : tags)
        if (t == tag) return true;
    return false;
}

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
    return tag == kPropSpRangeWidths || tag == kPropSpRangeHeights || OneOf(tag, kColumnFormTags) ||
           OneOf(tag, kRowFormTags) || TCellStyle::IsCellStyleProp(tag) ||
           tag == kPropValueFormat || tag == kPropSpCellContentKinds || tag == kPropSpFormatValue ||
           CTextStyles::TextStylesInfo(tag) != 0 ||
           (CDrawStyleList::DrawStylesInfo(tag) & kDrawInfoFill);
}

// A token of the sheet whose part is the range, as a value of `type`, added to the list.
void AddRangeToken(CSpContents* sheet, uint32_t type, const T3DRange& range, TValue* list) {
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

} // namespace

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
    if (sheet && CFormulaParser::ObjNameToText(sheet, 0, &sheetName, kMergeSheetNameOptions))
        names += sheetName.ToUTF16();
    if (marked) names += u"#";
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        r.ValidateColRow();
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

void CSpSelection::InvalidatePropertyCache() {
    propertyCache.backgroundStyles = false;
    propertyCache.cellProperties = false;
    propertyCache.columnForms = false;
    propertyCache.rowForms = false;
}

int32_t CSpSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropSpSelectionOwn) return 0;
    // The border changes are recorded by the sheet's own undo step.
    if (tag == kPropSpBorderChanges) return kStatusNoUndoNeeded;
    int32_t formulaStatus = 0;
    if (!parameter && FormulaProperty(tag, out, &formulaStatus)) return formulaStatus;
    if (!parameter && (tag == kPropSpCanPaste || tag == kPropSpCanPasteToo)) return 0;
    if (!parameter && (tag == kPropSpMailMergeField || tag == kPropSpMailMergeFieldMarked)) {
        if (ranges.Count() == 0) return kStatusSpNothingSelected;
        if (out) {
            TSafeObjPtr text(new CStr);
            MailMergeFieldText(tag == kPropSpMailMergeFieldMarked, static_cast<CStr*>(text.Get()));
            out->AddToList(text.Get(), kCStrClassTag, true);
        }
        return 0;
    }
    if (!parameter && IsCellTag(tag) && !titleLine) {
        const int32_t status = GetCellProperty(tag, out, false, flag, true, true);
        if (status != kStatusSpNoCoordinates) return status;
    }
    return CMivoSel::GetProperty(tag, out, parameter, flag);
}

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

int32_t CSpSelection::GetCellProperty(uint32_t tag, TValue* out, bool fromPartCode, bool askOnly,
                                      bool useFirst, bool useSecond) {
    if (titleLine) return kStatusSpNothingSelected;
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNoCoordinates;
    if (tag == kPropSpRangeWidths || tag == kPropSpRangeHeights) {
        if (askOnly) return kStatusSpAvailableWhenAsked;
        const bool rows = tag == kPropSpRangeHeights;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            if (!r.MakeProperRange()) continue;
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
        if (!(columns ? propertyCache.columnForms : propertyCache.rowForms)) CollectColRowForms();
        const TColRowFormState* first = &formStates[columns ? 0 : 2];
        const TColRowFormState* second = first + 1;
        TValueList answer;
        answer.SetList(4);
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
    const bool fill = !fromPartCode && fills && (fills->PropertyInfo(tag) & kDrawInfoFill);
    if (askOnly) {
        const bool known = fill || TCellStyle::IsCellStyleProp(tag) || tag == kPropValueFormat ||
                           (texts && texts->PropertyInfo(tag) != 0);
        return known ? kStatusSpAvailableWhenAsked : kStatusSpNoCoordinates;
    }
    CollectProperties();
    if (fill) return fills->GetStylePropertyForList(&propertyCache.backgrounds, tag, out);
    return propertyCache.GetStyleProperty(tag, out, sheet);
}

void CSpSelection::CollectProperties() {
    CSpContents* sheet = Sheet();
    if (!sheet) return;
    if (!propertyCache.backgroundStyles) {
        propertyCache.backgroundStyles = true;
        propertyCache.backgrounds.FlushList();
        if (CSpMatrixBgStyleList* matrix = sheet->BackgroundMatrixList()) {
            std::vector<T3DRange> widened;
            for (int32_t i = 0; i < ranges.Count(); ++i) {
                T3DRange r = ranges.At(i);
                r.ValidateColRow();
                if (!r.MakeProperRange()) continue;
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
            if (i + 1 == currentRange) current = state;
            // The states of the ranges joined: a value that differs between them is mixed.
            if (firstRange) {
                all = state;
                firstRange = false;
                continue;
            }
            TColRowForm joined = all.form;
            const auto join = [](int32_t* into, int32_t value) {
                if (*into != value) *into = INT32_MAX;
            };
            join(&joined.size, state.form.size);
            join(&joined.leadMargin, state.form.leadMargin);
            join(&joined.trailMargin, state.form.trailMargin);
            join(&joined.alignPos, state.form.alignPos);
            all.form = joined;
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

int32_t CSpSelection::SetBorderChanges(const TValue* value) {
    CObject* object = value ? value->ObjectPayload() : nullptr;
    if (!CObject::IsA(object, kCFixedListClassTag)) return kStatusRefused;
    auto* list = static_cast<CFixedList*>(object);
    // The references the list holds go back whatever the change answers.
    struct TGiveBack {
        CFixedList* list;
        ~TGiveBack() { SpReleaseBorderChanges(list); }
    } giveBack{list};
    CSpContents* sheet = Sheet();
    if (!sheet || RangeCount() == 0) return kStatusSpNothingSelected;
    const std::vector<TSpBorderChange> changes = SpBorderChangesOf(list);
    if (changes.empty()) return 0;
    if (!sheet->BorderMatrixMgr()) sheet->CreateMatrixBorderMgr(sheet->GetDefaultBorderStyle());
    CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
    std::vector<T3DRange> selected;
    for (int32_t i = 0; i < ranges.Count(); ++i)
        selected.push_back(ranges.At(i));
    CUndoSp* current = sheet->Undoer();
    TSafeSpUndoGroup group(sheet, 0);
    if (!current) group.Begin(kSpActionSetData, nullptr);
    if (CUndoSp* undo = sheet->Undoer()) undo->SaveStylesFor(ranges);
    std::vector<T3DRange> changed;
    int32_t status = 0;
    {
        TSpReflowLock reflow(sheet);
        status = borders->ApplyCheckedChanges(changes, selected, DrawStyleListOf(sheet), &changed);
    }
    for (const T3DRange& r : changed)
        sheet->RangeChanged(&r, kPropBorderOnOff);
    if (status < 0) return status;
    group.Detach();
    return 0;
}
