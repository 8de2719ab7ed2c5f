// Long memos of the dBASE import: a memo of kDbfLongMemo bytes or more becomes a text part of the
// sheet's rich text in its cell, and its column is prepared once for wrapped texts in high rows.
// (Its own file: the rich text's header and the token helpers of the translator do not meet.)
#include "extensions/dbfio/dbf_reader.h"
#include "extensions/dbfio/dbf_translator.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"

namespace {

// A long memo's column: wrapped texts (the cell entry kind, a four-character code) in rows of
// 36 points (16.16 fixed).
constexpr uint32_t kTypeFourCharCode = 0x8D000;
constexpr uint32_t kPropRowHeight = 21366954;
constexpr uint32_t kTypeRowHeight = 208896;
constexpr int32_t kLongMemoRowPoints = 36;

} // namespace

void CDBFTranslator::StoreLongMemo(TSpImporter* importer, int16_t column, int16_t row,
                                   TDBFFieldDesc& field, int32_t fieldIndex, CDBFReader* reader,
                                   const std::u16string& text) {
    // The memo's column shows wrapped texts in rows of 36 points, prepared once.
    if (!field.memoFormatted) {
        bool prepared = false;
        try {
            const T3DRange cells =
                T3DRange::Of(column, 2, 1, static_cast<int16_t>(column + 1), kDbfLastRow + 1, 2);
            TValue wrapped(kTypeFourCharCode, uintptr_t(kCellTypeWrapped));
            prepared =
                importer->SetImpProp(&cells, kImpPartRange, kPropCellEntryKind, &wrapped) >= 0;
            T3DRange rows;
            rows.SetRows(2, kDbfLastRow + 1, 1, 2);
            TValue height(kTypeRowHeight, uintptr_t(uint32_t(kLongMemoRowPoints) << 16));
            importer->SetImpProp(&rows, kImpPartRange, kPropRowHeight, &height);
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
        }
        if (prepared) {
            field.memoFormatted = 1;
            reader->SetField(fieldIndex, field);
        }
    }
    // The memo becomes a text part of the sheet's rich text, in the cell's rectangle; where the
    // sheet can make none, a plain text keeps the memo.
    const T3DCoords cell(column, row, 1);
    if (importer->SetImpRichText(cell, text)) return;
    TempRef<CStr> s(new CStr(text.c_str()));
    TValue value;
    value.Set(s.Get(), kTypeCStr);
    importer->SetImpVal(&cell, kImpPartCell, &value, kImpValuesTexts, 0);
}
