/*
 * Turns the source token of a translate request into a sheet and a one-plane range, and reads from
 * the sheet what a converter writes out. Take hands the request's element to TakeToken, which
 * fills token, sheet and range in that order and throws at the first check that fails, so a throw
 * can leave the earlier members set. The free functions share no state with the struct: each works
 * on the sheet, record or range passed in. Range ends are exclusive throughout, as the loops over
 * rows and columns show.
 */
#include "extensions/Spreadsheet/contents/sp_export_source.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "calc/formula/formula_service.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "runtime/application/selections/selection.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <cstring>

void TSpExportSource::Take(TMessage* request, int32_t badPartStatus) {
    // Without a request the token is null, which TakeToken refuses with kStatusSpExportNotSingle.
    TempRef<TValue> given(request ? request->LookupElement(kElemTranslateSourceToken) : nullptr);
    TakeToken(given.Get(), badPartStatus);
}

TFileSpec TSpExportSource::TargetFile(TMessage* request, const TFileType& type,
                                      int32_t missingStatus) {
    TempRef<TValue> file(request ? request->LookupElement(kElemTranslateTargetFile) : nullptr);
    // The type and payload are checked first because the payload is then read as a TFileSpec; the
    // file type is set on the local copy.
    if (!file || file->Type() != kFileSpecValueType || !file->payload) ThrowError(missingStatus);
    TFileSpec spec = *reinterpret_cast<const TFileSpec*>(file->payload);
    spec.SetFileType(type, 0, nullptr);
    return spec;
}

void TSpExportSource::TakeToken(const TValue* given, int32_t badPartStatus) {
    if (!given || !TToken::IsToken(given)) ThrowError(kStatusSpExportNotSingle);
    // Declared outside the branch because value may point to it until the token is copied into the
    // member.
    TValue selected;
    const TValue* value = given;
    CObject* object = static_cast<const TToken*>(given)->Object();
    if (CObject::IsA(object, kCSelectionClassTag)) {
        static_cast<CSelection*>(object)->GetSelectionToken(&selected);
        value = &selected;
    }
    if (!value->IsSingleValue()) ThrowError(kStatusSpExportNotSingle);
    // A list of one value stands for that value.
    TempRef<TValue> only;
    if (value->Kind() == kKindList) {
        // NthElement counts from 1. The reference in only keeps the element alive while value
        // points to it.
        only = TempRef<TValue>(static_cast<const TValueList*>(value)->NthElement(1));
        value = only.Get();
    }
    // Checked again because a selection or a list may have put another value, or null, in place of
    // the given token.
    if (!value || !TToken::IsToken(value)) ThrowError(kStatusSpExportNotSingle);
    token = *static_cast<const TToken*>(value);
    if (!CObject::IsA(token.Object(), kCSpContentsClassTag)) ThrowError(kStatusSpExportNotSingle);
    // A plain pointer to the token's object, so it is to be used only while token still names that
    // object.
    sheet = static_cast<CSpContents*>(token.Object());

    bool cut = true;
    const TValue* part = token.PartCode();
    if (part && !part->IsEmpty()) {
        if ((part->Type() != kSpExportPartCell && part->Type() != kSpExportPartRange) ||
            !part->payload || part->size < static_cast<int16_t>(sizeof(T3DRange)))
            ThrowError(badPartStatus);
        std::memcpy(static_cast<void*>(&range), reinterpret_cast<const void*>(part->payload),
                    sizeof range);
        // A range of definite cells is not cut, so it may reach past the used area.
        cut = range.ValidateColRow() != kSpNotWhole;
    } else {
        range = gMaxRangeSp;
        range.ValidateColRow();
    }
    if (cut) {
        // An empty sheet exports no cells (its used area is at least the first cell).
        const T3DCoords used = sheet->UsedContentsOrNone();
        // The used column is inclusive and the end exclusive, hence the 1 added: with used column
        // 5 an open end becomes 6. Whole columns starting at 8 then end before they start, and
        // loops over them visit nothing.
        range.colEnd = std::min<int16_t>(range.colEnd, static_cast<int16_t>(used.col + 1));
        range.rowEnd = std::min<int16_t>(range.rowEnd, static_cast<int16_t>(used.row + 1));
    }
    range.planeEnd = static_cast<int16_t>(range.planeStart + 1);
    if (range.colStart == 0 && range.rowStart == 0 && range.planeStart == 0)
        ThrowError(kStatusSpExportNoRange);
}

std::string SpExportCellTitle(int16_t column, int16_t row) {
    std::u16string text;
    SpAppendCellText(T3DCoords(column, row, 1), 0, nullptr, false, &text);
    return CStr(text.c_str()).ToUTF8();
}

// The conversion to the base class needs the full class definition, which callers that see only
// the header's forward declaration lack.
CObject* SpExportObject(CSpContents* sheet) {
    return sheet;
}

CObject* SpExportCellComponent(CSpContents* sheet, int32_t valueIndex) {
    return sheet ? sheet->CellComponent(valueIndex) : nullptr;
}

void SpExportFreeData(TExtendedDataParams* data) {
    FreeExtendedData(data);
}

double SpExportNumber(const TExtendedDataParams& data) {
    // The signed cast keeps negative numbers: 98304 gives 1.5, and 0xFFFF8000 gives -0.5.
    if (data.Kind() == kCellKindFixed) return static_cast<int32_t>(data.value1) / 65536.0;
    return data.Double();
}

std::u16string SpExportText(CSpContents* sheet, const TExtendedDataParams& data,
                            const T3DCoords* formatAt) {
    // A rich-text cell's characters are its part's, without the part's own end.
    const std::vector<IRichTextServer::TRun> runs = SpExportTextRuns(sheet, data);
    if (!runs.empty()) {
        std::u16string joined;
        for (const IRichTextServer::TRun& run : runs)
            joined += run.text;
        // Removes every return at the end, not just one, while returns between characters stay; a
        // text of returns alone becomes empty.
        while (!joined.empty() && joined.back() == kSpecialReturn)
            joined.pop_back();
        return joined;
    }
    CStr text;
    sheet->Data2CStr(&data, formatAt, &text);
    return text.ToUTF16();
}

std::u16string SpExportFormulaText(CSpContents* sheet, const T3DCoords& cell) {
    TValue formula;
    if (sheet->GetFormulaText(cell, &formula, kElemR1C1) < 0 || formula.IsEmpty()) return {};
    TempRef<CStr> text(formula.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

int32_t SpExportLineSize(CSpContents* sheet, int16_t index, bool rows) {
    return sheet->GetWidth(index, rows);
}

std::vector<T3DRange> SpExportMergedAreasTouching(CSpContents* sheet, const T3DRange& range) {
    std::vector<T3DRange> areas;
    for (int16_t row = range.rowStart; row < range.rowEnd; ++row) {
        for (int16_t column = range.colStart; column < range.colEnd; ++column) {
            T3DRange area;
            if (!sheet->IsCellInUnion(T3DCoords(column, row, range.planeStart), &area)) continue;
            // An area turns up once for each of its cells in the range, so it is searched for
            // before it is added. It is kept whole even where it extends beyond the range.
            if (std::find(areas.begin(), areas.end(), area) == areas.end()) areas.push_back(area);
        }
    }
    return areas;
}

void SpExportTitleLines(CSpContents* sheet, int16_t* rows, int16_t* columns) {
    *rows = sheet->GetMaxTitleRows();
    *columns = sheet->GetMaxTitleColumns();
}

std::vector<T3DRange> SpExportMergedAreas(CSpContents* sheet, const T3DRange& range) {
    std::vector<T3DRange> areas;
    for (int16_t row = range.rowStart; row < range.rowEnd; ++row) {
        for (int16_t column = range.colStart; column < range.colEnd; ++column) {
            T3DRange area;
            if (!sheet->IsCellInUnion(T3DCoords(column, row, range.planeStart), &area)) continue;
            // Only the area's first cell passes, so no search for duplicates is needed. An area
            // that starts before the range drops out here, since its first cell is never visited.
            if (area.colStart != column || area.rowStart != row) continue;
            // Equal ends still fit: with a range end of 4, an area ending at 4 is kept and one
            // ending at 5 is dropped.
            if (area.colEnd > range.colEnd || area.rowEnd > range.rowEnd) continue;
            areas.push_back(area);
        }
    }
    return areas;
}

TValue SpExportDocuProperty(CSpContents* sheet, uint32_t tag) {
    TValue out;
    auto* document = dynamic_cast<CMivoDocument*>(sheet->Document());
    // A document of another class, or none, leaves the value empty; after a failed lookup it is
    // reset so that nothing written on the way is returned.
    if (document && document->GetDocuPropertyOrDefault(tag, &out) < 0) out = TValue();
    return out;
}
