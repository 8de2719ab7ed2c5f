/*
 * Draws a number by adding a row to a table in a spreadsheet of the numbering document.
 * DrawFromDocument picks the sheet and gets the user's name; DrawFromSheet then takes the
 * document's semaphore, finds the last filled row, reads its number and writes the next one below
 * it, with the time, the user and an optional extra value beside it. The failures it foresees come
 * back in TSerialDraw as a status, a code or both, and the caller alerts and throws.
 */
#include "extensions/serialcalc/numbering_sheet.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group.h"
#include "components/component_list/component_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "runtime/application/threads/semaphore.h"
#include "storage/documents/mivo_document.h"

#include <memory>

namespace {

// The plane of the numbering table.
constexpr int16_t kSerialPlane = 1;

CComponentList* ComponentsOf(CMivoDocument* document) {
    CObject* list = document ? document->ComponentList() : nullptr;
    return CObject::IsA(list, kCComponentListClassTag) ? static_cast<CComponentList*>(list)
                                                       : nullptr;
}

// The number the cell of the value index holds read as an integer, or 0 when it reads as none.
int32_t NumberInCell(CSpContents* sheet, int32_t index, TScanValueInfo* scan) {
    CCalcInterface* calc = CCalculator::CalcInterface(sheet);
    if (!calc) return 0;
    try {
        TValue value;
        calc->GetCalcValue(kPartCellForm + static_cast<uint32_t>(index), &value, nullptr, 1);
        return TArithmetic::ReadIntNumber(&value, scan);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

// Writes a value into a cell of the row; true when the sheet took it.
bool WriteCell(CSpContents* sheet, int16_t column, int16_t row, const TValue* value) {
    return sheet->SetCellValue(T3DCoords(column, row, kSerialPlane), value, 0) > 0;
}

// The later columns of a row: failures leave the number as it is.
void WriteQuietly(CSpContents* sheet, int16_t column, int16_t row, const TValue* value) {
    // Both a refused write and a thrown CException are ignored, because the number is already in
    // the sheet by then.
    try {
        WriteCell(sheet, column, row, value);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

int16_t LastNumberedRow(CSpContents* sheet, int32_t* valueIndex) {
    *valueIndex = 0;
    // The far corner lies one past the last cell wanted, so this covers the number column alone,
    // from row 1 to kSerialLastRow.
    const T3DRange column =
        T3DRange::Of(kSerialNumberColumn, 1, kSerialPlane, kSerialNumberColumn + 1,
                     kSerialLastRow + 1, kSerialPlane + 1);
    std::unique_ptr<TSPVRIterator> cells(SpRangeIteratorForValues(sheet, column));
    if (!cells) return 0;
    int16_t last = 0;
    int32_t index = 0;
    TCellDataSp data;
    T3DCoords at;
    while (cells->PlusPlus(index, &data, &at)) {
        // Empty and covered cells hold no number.
        const uint16_t kind = data.flags & kCellKindMask;
        if (kind == kCellKindNone || kind == kCellKindCovered) continue;
        // The highest row wins whatever order the cells come in, and gaps are not refilled: with
        // rows 1, 2 and 5 filled the answer is 5. Text counts as filled too.
        if (at.row > last) {
            last = at.row;
            *valueIndex = index;
        }
    }
    return last;
}

CSpContents* FindNumberingSheet(CMivoDocument* document, const TValue* name, TScanValueInfo* scan,
                                int32_t* status) {
    *status = kSerialStatusNone;
    CComponentList* components = ComponentsOf(document);
    if (name && !name->IsEmpty()) {
        const std::u16string text = TextOf(name, scan);
        const int32_t entry = components ? components->LookupByName(CStr(text.c_str())) : 0;
        CObject* found = entry && components->ComponentVisible(entry)
                             ? components->ComponentObjectAt(entry)
                             : nullptr;
        // A name that finds no visible spreadsheet is an error; it does not fall back to the first
        // sheet, which would number from the wrong table.
        if (CObject::IsA(found, kCSpContentsClassTag)) return static_cast<CSpContents*>(found);
        *status = kSerialStatusBadSheet;
        return nullptr;
    }
    for (int32_t i = 1; components && i <= components->Count(); ++i) {
        // The class is compared first, so components of other kinds are not asked for their
        // object.
        if (!components->ComponentValid(i) ||
            components->ComponentClassAt(i) != kCSpContentsClassTag)
            continue;
        CObject* found = components->ComponentObjectAt(i);
        if (CObject::IsA(found, kCSpContentsClassTag)) return static_cast<CSpContents*>(found);
    }
    *status = kSerialStatusNoSheet;
    return nullptr;
}

TSerialDraw DrawFromSheet(CSpContents* sheet, uint32_t startTime, const std::u16string& user,
                          const TValue* extra, TScanValueInfo* scan) {
    TSerialDraw draw;
    TOwnerSemaphoreHolder hold;
    // Taken before the last row is looked up and held until the function returns, so that finding,
    // reading and writing belong to one draw and two draws cannot take the same number. A busy
    // document fails at once instead of waiting.
    if (!hold.SetOwner(sheet->Document(), kSemaphoreDontWait)) {
        draw.code = kStatusSerialSheetInUse;
        return draw;
    }
    int32_t lastIndex = 0;
    const int16_t last = LastNumberedRow(sheet, &lastIndex);
    // Tested before the row below is worked out, so the new row never passes kSerialLastRow.
    if (last >= kSerialLastRow) {
        draw.status = kSerialStatusSheetFull;
        draw.code = kStatusSerialBadCell;
        return draw;
    }
    // If row 7 is the last and holds 41, row 8 gets 42. A heading in row 1 that reads as no number
    // puts 1 into row 2, and an empty sheet puts 1 into row 1.
    const int32_t previous = last ? NumberInCell(sheet, lastIndex, scan) : 0;
    // A last cell that reads as no number starts again at 1.
    const int32_t number = previous > 0 ? previous + 1 : 1;
    const int16_t row = static_cast<int16_t>(last + 1);
    TValue value;
    CFunctionGroup::SetIntValue(&value, number);
    // This write alone decides success. When it is refused nothing more is written, and the code
    // makes DrawSerialNumber close a document it opened without saving.
    if (!WriteCell(sheet, kSerialNumberColumn, row, &value)) {
        draw.code = kStatusSerialNoNumber;
        return draw;
    }
    draw.number = number;
    TValue time;
    CFunctionGroup::SetTimePointSeconds(&time, startTime);
    WriteQuietly(sheet, kSerialTimeColumn, row, &time);
    const TValue name(kTypeUnicodeText, user.data(), static_cast<int16_t>(user.size() * 2), false);
    WriteQuietly(sheet, kSerialUserColumn, row, &name);
    if (extra && !extra->IsEmpty()) WriteQuietly(sheet, kSerialExtraColumn, row, extra);
    return draw;
}

TSerialDraw DrawFromDocument(CMivoDocument* document, const TValue* sheetName, const TValue* extra,
                             TScanValueInfo* scan) {
    TSerialDraw draw;
    CSpContents* sheet = FindNumberingSheet(document, sheetName, scan, &draw.status);
    if (!sheet) {
        // FindNumberingSheet has already set the status that words the alert; the code is what
        // gets thrown.
        draw.code = kStatusSerialNoNumber;
        return draw;
    }
    const std::string login = VHGetSystemUserName();
    CStr* name = CStr::Create(login.data(), static_cast<int32_t>(login.size()), kStrEncodingUTF8);
    const std::u16string user = name->ToUTF16();
    name->Release();
    return DrawFromSheet(sheet, CFunctionGroup::StartCalculationTime(), user, extra, scan);
}
