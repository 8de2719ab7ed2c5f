#include "extensions/Spreadsheet/contents/sp_export_source.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "runtime/application/selections/selection.h"
#include "transfer/translator_registry/translator_registry.h"

#include <algorithm>
#include <cstring>

void TSpExportSource::Take(TMessage* request, int32_t badPartStatus) {
    TempRef<TValue> given(request ? request->LookupElement(kElemTranslateSourceToken) : nullptr);
    TakeToken(given.Get(), badPartStatus);
}

void TSpExportSource::TakeToken(const TValue* given, int32_t badPartStatus) {
    if (!given || !TToken::IsToken(given)) ThrowError(kStatusSpExportNotSingle);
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
        only = TempRef<TValue>(static_cast<const TValueList*>(value)->NthElement(1));
        value = only.Get();
    }
    if (!value || !TToken::IsToken(value)) ThrowError(kStatusSpExportNotSingle);
    token = *static_cast<const TToken*>(value);
    if (!CObject::IsA(token.Object(), kCSpContentsClassTag)) ThrowError(kStatusSpExportNotSingle);
    sheet = static_cast<CSpContents*>(token.Object());

    bool cut = true;
    const TValue* part = token.PartCode();
    if (part && !part->IsEmpty()) {
        if ((part->Type() != kSpExportPartCell && part->Type() != kSpExportPartRange) ||
            !part->payload || part->size < static_cast<int16_t>(sizeof(T3DRange)))
            ThrowError(badPartStatus);
        std::memcpy(static_cast<void*>(&range), reinterpret_cast<const void*>(part->payload),
                    sizeof range);
        cut = range.ValidateColRow() != kSpNotWhole;
    } else {
        range = gMaxRangeSp;
        range.ValidateColRow();
    }
    if (cut) {
        const T3DCoords used = sheet->MaxUsedSpreadsheet();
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
