#include "extensions/serialcalc/serial_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/sp_function_group.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/serialcalc/numbering_document.h"
#include "extensions/serialcalc/numbering_sheet.h"
#include "calc/calculator/calc_interface.h"
#include "storage/documents/mivo_document.h"

#include <memory>

TClass CSnXFuGroup::sClass(kCSnXFuGroupClassTag, kCFunctionGroupClassTag, 0,
                           &CSnXFuGroup::RegisterClass);

namespace {

struct TLegacyName {
    const char16_t* name;
    uint32_t tag;
};
constexpr TLegacyName kLegacyNames[] = {
    {u"quilGetSerNum", kFnDrawSerialNumber},
    {u"quilFillSerNum", kFnPadSerialNumber},
};

bool IsNumber(const TValue& v) {
    const uint32_t type = v.Type();
    return type == kTypeFixed || type == kTypeDouble || type == kTypeInt32 || type == kTypeInt16 ||
           type == kTypeDateTime || type == kTypeDuration;
}

// Whether the cell still waits for its number: it is empty or holds the number 0.
bool AwaitsNumber(CSpContents* sheet, const T3DCoords& cell, TScanValueInfo* scan) {
    std::unique_ptr<TSPVRIterator> cells(
        SpRangeIteratorForValues(sheet, T3DRange::Of(cell.col, cell.row, cell.plane, cell.col + 1,
                                                     cell.row + 1, cell.plane + 1)));
    int32_t index = 0;
    if (!cells || !cells->PlusPlus(index) || index <= 0) return true;
    CCalcInterface* calc = CCalculator::CalcInterface(sheet);
    if (!calc) return true;
    TValue value;
    calc->GetCalcValue(kPartCellForm + static_cast<uint32_t>(index), &value, nullptr, 1);
    if (value.IsEmpty()) return true;
    return IsNumber(value) && TArithmetic::ReadTNum(&value, scan) == 0;
}

void DrawNumber(const TBuiltinCall& c) {
    CSpContents* sheet = nullptr;
    TRefRange ref;
    const bool several = GetRangeFromToken(&c.args[0].value, &sheet, &ref, true);
    if (!sheet || several) ThrowError(kStatusSerialBadCell);
    T3DRange r = ref.range;
    r.ValidateColRow();
    const T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
    if (!AwaitsNumber(sheet, cell, c.scan)) {
        // Numbered before: the formula's own cell keeps what it shows.
        c.result->value.Set(kKindError, static_cast<uint32_t>(kStatusCalcNoResult));
        return;
    }
    for (int i = 1; i < c.count; ++i)
        CFunctionGroup::ForceValue(&c.args[i], c.object, c.part);
    const TValue* sheetName = c.count >= 3 && c.Has(2) ? &c.args[2].value : nullptr;
    const TValue* extra = c.count >= 4 && c.Has(3) ? &c.args[3].value : nullptr;
    const int32_t number =
        DrawSerialNumber(MivoDocumentOf(c.object), &c.args[1].value, sheetName, extra, c.scan);
    TValue value;
    CFunctionGroup::SetIntValue(&value, number);
    sheet->SetCellValue(cell, &value, 0);
    CFunctionGroup::SetIntValue(&c.result->value, number);
}

void PadNumber(const TBuiltinCall& c) {
    if (c.count < 2 || !c.Has(1)) ThrowError(kStatusSerialNoFillText);
    const std::u16string text = c.Text(0);
    const int32_t length = c.count >= 3 && c.Has(2) ? c.Integer(2) : 0;
    c.SetText(CSnXFuGroup::Pad(text, c.Text(1), length));
}

void Calculate(const TBuiltinCall& c) {
    if (c.tag == kFnDrawSerialNumber) return DrawNumber(c);
    PadNumber(c);
}

} // namespace

void CSnXFuGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSnXFuGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCSnXFuGroupClassTag, &Make);
}

CSnXFuGroup::CSnXFuGroup() : CFunctionGroup(kCSnXFuGroupClassTag, 1) {}

CObject* CSnXFuGroup::Make() {
    return new CSnXFuGroup;
}

std::u16string CSnXFuGroup::Pad(const std::u16string& text, const std::u16string& fill,
                                int32_t length) {
    const size_t wanted = static_cast<size_t>(std::min(std::max(length, 0), kSerialPadMaxLength));
    if (fill.empty() || wanted <= text.size()) return text;
    std::u16string padded;
    while (padded.size() < wanted - text.size())
        padded += fill;
    padded.resize(wanted - text.size());
    return padded + text;
}

void CSnXFuGroup::StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                  int count, CObject* object, uint32_t part) {
    if (id != kFnDrawSerialNumber && id != kFnPadSerialNumber)
        return CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
    Calculate(TBuiltinCall{id, result, parameters, count, object, part, ScanSettings(object)});
}

void CSnXFuGroup::NotifyEvent(int32_t event, CDocument* document) {
    if (event == kGroupEventDocumentShown) RecalcFunction(kFnDrawSerialNumber, document);
}

uint32_t CSnXFuGroup::VL4TagForVL3ExFu(const CStr* name) {
    if (!name) return 0;
    for (const TLegacyName& legacy : kLegacyNames)
        if (name->Equal(CStr(legacy.name), 0)) return legacy.tag;
    return 0;
}
