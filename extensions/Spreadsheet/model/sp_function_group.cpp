#include "extensions/Spreadsheet/model/sp_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "calc/functions/runtime_function.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/calc_sp_interface.h"
#include "extensions/Spreadsheet/model/ref_admin.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/sheet_range_value.h"
#include "print/loops/mail_merge_loop.h"

#include <algorithm>

TClass CSpFunctionGroup::sClass(kCSpFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                &CSpFunctionGroup::RegisterClass);

namespace {

constexpr uint8_t O = kParamOmittable;
// A reference stays a reference: the function reads its sheet and range.
constexpr uint8_t R = kParamReference;
constexpr uint16_t M = kFunctionFlagMailMerge | kFunctionFlagDependencies;
// clang-format off
constexpr TTableFunction kFunctions[] = {
    {kFnSpRow, u"ROW", u"ROW", 1, {R | O}, 0, kNoDeferredParameter, 0},
    {kFnSpColumn, u"COLUMN", u"COLUMN", 1, {R | O}, 0, kNoDeferredParameter, 0},
    {kFnSpPlane, u"PLANE", u"PLANE", 1, {R | O}, 0, kNoDeferredParameter, 0},
    {kFnSpLookup, u"LOOKUP", u"LOOKUP", 4, {0, R, R | O, O}, 0, kNoDeferredParameter, 0},
    {kFnSpIndex, u"INDEX", u"INDEX", 4, {R, O, O, O}, 0, kNoDeferredParameter, 0},
    {kFnSpSetCell, u"SETCELL", u"SETCELL", 5, {0, R, O, O, O}, 0, kNoDeferredParameter, 0},
    // The mail-merge functions keep the chain of their formulas, which the print loop
    // recalculates for every record. The field's column and the record's condition are
    // evaluated by the function itself.
    {kFnSpMailMerge, u"VLMAILMERGE", u"VLMAILMERGE", 3, {R, O, O}, 0, 1, M},
    {kFnSpPrintCycle, u"VLPRINTCYCLE", u"VLPRINTCYCLE", 0, {}, 0, kNoDeferredParameter,
     M | kFunctionFlagMailMergeEachCycle},
    {kFnSpStopPrint, u"VLSTOPPRINT", u"VLSTOPPRINT", 1, {0}, 0, kNoDeferredParameter,
     M | kFunctionFlagMailMergeEachCycle | kFunctionFlagMailMergeUntilStopped},
};
// clang-format on
constexpr TFunctionTable kTable{kFunctions};

// A reference argument: its sheet and proper range.
struct TSheetArgument {
    CSpContents* sheet = nullptr;
    T3DRange range;
};

// The argument's sheet and range; a reference that names no sheet's cells, or an empty
// range, is an invalid reference.
TSheetArgument SheetArgument(const TVStackElement* argument) {
    TSheetArgument a;
    TRefRange ref;
    GetRangeFromToken(&argument->value, &a.sheet, &ref, true);
    if (!a.sheet || ref.range.IsNull()) ThrowError(kStatusCalcNotAvailable);
    a.range = ref.range;
    a.range.ValidateColRow();
    return a;
}

int32_t Extent(const T3DRange& r, int dimension) {
    return r.End(dimension) - r.Start(dimension);
}

// The cell at position n (from 1) of the range: along the rows when the range has fewer rows
// than columns, else down the columns; then plane by plane. False past the range's end.
bool CellAtPosition(const T3DRange& r, int32_t n, T3DCoords* cell) {
    const int32_t columns = Extent(r, kSpColumns), rows = Extent(r, kSpRows);
    const int32_t planes = Extent(r, kSpPlanes);
    if (n < 1 || columns <= 0 || rows <= 0 || planes <= 0) return false;
    const int64_t k = n - 1;
    if (k >= int64_t(columns) * rows * planes) return false;
    int32_t column, row, plane;
    if (rows < columns) {
        column = int32_t(k % columns);
        row = int32_t(k / columns % rows);
        plane = int32_t(k / columns / rows);
    } else {
        row = int32_t(k % rows);
        column = int32_t(k / rows % columns);
        plane = int32_t(k / rows / columns);
    }
    *cell = T3DCoords(int16_t(r.colStart + column), int16_t(r.rowStart + row),
                      int16_t(r.planeStart + plane));
    return true;
}

// The cell of the range that the indexes (argument `first` on) name: one index is a position,
// more are row, column and plane (from 1, missing ones 1), each inside the range.
T3DCoords IndexedCell(const TBuiltinCall& c, const T3DRange& r, int first) {
    const int given = c.count - first;
    T3DCoords cell(r.colStart, r.rowStart, r.planeStart);
    if (given <= 0) return cell;
    if (given == 1) {
        if (!CellAtPosition(r, c.Integer(first), &cell)) ThrowError(kStatusCalcSizeMismatch);
        return cell;
    }
    const int32_t row = c.Integer(first);
    const int32_t column = c.Has(first + 1) ? c.Integer(first + 1) : 1;
    const int32_t plane = given >= 3 && c.Has(first + 2) ? c.Integer(first + 2) : 1;
    if (row < 1 || row > Extent(r, kSpRows) || column < 1 || column > Extent(r, kSpColumns) ||
        plane < 1 || plane > Extent(r, kSpPlanes))
        ThrowError(kStatusCalcSizeMismatch);
    return T3DCoords(int16_t(r.colStart + column - 1), int16_t(r.rowStart + row - 1),
                     int16_t(r.planeStart + plane - 1));
}

bool IsNumeric(const TValue& v) {
    const uint32_t type = v.Type();
    return type == kTypeFixed || type == kTypeDouble || type == kTypeDateTime ||
           type == kTypeDuration;
}

// The row, column or plane of the argument's start corner, or of the formula's own cell.
void Coordinate(const TBuiltinCall& c, int dimension) {
    T3DRange range;
    if (c.count >= 1 && c.Has(0)) {
        range = SheetArgument(&c.args[0]).range;
    } else if (c.object && c.object->IsA(kCSpContentsClassTag)) {
        TRefRange own;
        static_cast<CSpContents*>(c.object)->ResolveAddressData(c.part, &own);
        range = own.range;
    }
    const int32_t coordinate = range.Start(dimension);
    if (range.IsNull() || coordinate == 0) ThrowError(kStatusCalcNotAvailable);
    c.result->value.Set(kTypeFixed, static_cast<uint32_t>(coordinate) << 16);
}

// The table lookup: the search range walked for the value, the found position's cell of the
// result range.
void Lookup(const TBuiltinCall& c) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    const TValue& wanted = c.args[0].value;
    TSheetArgument search = SheetArgument(&c.args[1]);
    T3DRange results = search.range;
    const bool wide = Extent(search.range, kSpColumns) > Extent(search.range, kSpRows);
    if (c.count >= 3 && c.Has(2)) {
        results = SheetArgument(&c.args[2]).range;
    } else if (wide) {
        // The first row is searched, the last delivers.
        search.range.rowEnd = int16_t(search.range.rowStart + 1);
        results.rowStart = int16_t(results.rowEnd - 1);
    } else {
        search.range.colEnd = int16_t(search.range.colStart + 1);
        results.colStart = int16_t(results.colEnd - 1);
    }
    const bool exact = c.count >= 4 && c.Has(3) && c.Boolean(3);
    const bool numeric = IsNumeric(wanted);
    const int op = numeric && !exact ? 24 : 19;
    // Past the used area every cell is empty: one more line stands for all of them.
    const bool emptyWanted = wanted.IsEmpty() || (wanted.Kind() == kKindText && wanted.size == 0);
    if (!emptyWanted) {
        const T3DCoords used = search.sheet->MaxUsedSpreadsheet();
        search.range.colEnd = std::min<int16_t>(search.range.colEnd, int16_t(used.col + 2));
        search.range.rowEnd = std::min<int16_t>(search.range.rowEnd, int16_t(used.row + 2));
        search.range.planeEnd = std::min<int16_t>(search.range.planeEnd, int16_t(used.plane + 2));
    }
    const T3DRange& r = search.range;
    const bool tall = !(Extent(r, kSpColumns) > Extent(r, kSpRows));
    int32_t found = 0, below = 0, position = 0;
    bool ended = false;
    const int16_t outerEnd = tall ? r.colEnd : r.rowEnd;
    const int16_t innerEnd = tall ? r.rowEnd : r.colEnd;
    for (int16_t plane = r.planeStart; plane < r.planeEnd && !ended; ++plane) {
        for (int16_t outer = tall ? r.colStart : r.rowStart; outer < outerEnd && !ended; ++outer) {
            for (int16_t inner = tall ? r.rowStart : r.colStart; inner < innerEnd; ++inner) {
                ++position;
                const T3DCoords cell =
                    tall ? T3DCoords(outer, inner, plane) : T3DCoords(inner, outer, plane);
                TValue value;
                search.sheet->GetCell(cell, &value);
                // Only cells of the value's class (a number or not) compare.
                if (IsNumeric(value) != numeric) continue;
                const uint16_t order = TArithmetic::Compare(&value, &wanted, op, c.scan);
                if (order & 1) {
                    found = position;
                    ended = true;
                    break;
                }
                if (!numeric || exact) continue;
                // Approximately: the last cell below the value, up to the first above it.
                if (order & 2) {
                    below = position;
                } else if (order & 4) {
                    ended = true;
                    break;
                }
            }
        }
    }
    if (!found && numeric && !exact) found = below;
    T3DCoords cell;
    if (!found || !CellAtPosition(results, found, &cell)) ThrowError(kStatusCalcNotAvailable);
    search.sheet->GetCell(cell, &c.result->value);
}

// The print cycle the mail-merge functions work with: record 1 outside a mail-merge print.
int32_t PrintCycle() {
    return CMailMergeLoop::sPrintCycle < 1 ? 1 : CMailMergeLoop::sPrintCycle;
}

bool IsEmptyField(const TValue& value) {
    return value.IsEmpty() || (value.Kind() == kKindText && value.size == 0);
}

// Whether a cell of the range holds a value in a record after `record` (from 0; records are the
// rows, plane after plane). Only the used area is looked at.
bool ValueAfterRecord(CSpContents* sheet, const T3DRange& r, int64_t record) {
    const int32_t rows = Extent(r, kSpRows);
    const T3DCoords used = sheet->MaxUsedSpreadsheet();
    const int16_t colEnd = std::min<int16_t>(r.colEnd, int16_t(used.col + 1));
    const int16_t rowEnd = std::min<int16_t>(r.rowEnd, int16_t(used.row + 1));
    const int16_t planeEnd = std::min<int16_t>(r.planeEnd, int16_t(used.plane + 1));
    for (int64_t next = record + 1;; ++next) {
        const int16_t row = int16_t(r.rowStart + next % rows);
        const int16_t plane = int16_t(r.planeStart + next / rows);
        if (plane >= planeEnd) return false;
        if (row >= rowEnd) {
            // The rest of this plane is empty: on to the next one.
            next = (next / rows + 1) * int64_t(rows) - 1;
            continue;
        }
        for (int16_t column = r.colStart; column < colEnd; ++column) {
            TValue value;
            sheet->GetCell(T3DCoords(column, row, plane), &value);
            if (!IsEmptyField(value)) return true;
        }
    }
}

// VLMAILMERGE(range [; column] [; condition]): the field of the current record, a row of the
// range. A filled record is printed and may be followed by another; an empty one is passed over
// while records with values follow it. A condition that is false passes the record over; it is
// read for the record's row.
void MailMergeField(const TBuiltinCall& c, int deferredCount) {
    const TSheetArgument a = SheetArgument(&c.args[0]);
    const T3DRange& r = a.range;
    const int32_t rows = Extent(r, kSpRows), columns = Extent(r, kSpColumns);
    const int32_t planes = Extent(r, kSpPlanes);
    const int64_t record = int64_t(PrintCycle()) - 1;
    if (rows <= 0 || columns <= 0 || planes <= 0 || record >= int64_t(rows) * planes) {
        c.SetEmpty();
        return;
    }
    const int16_t row = int16_t(r.rowStart + record % rows);
    const int16_t plane = int16_t(r.planeStart + record / rows);
    TVStackElement* window = c.args;
    int32_t column = 1;
    int condition = 1;
    if (deferredCount >= 1 && columns >= 2) {
        TVStackElement* e = CInterpreter::EvalExtraParam(c.call, &window, 1, false);
        column = CFunctionGroup::ReadIntNumber(e, c.object, c.part, c.scan);
        if (column < 1 || column > columns) ThrowError(kStatusCalcSizeMismatch);
        condition = 2;
    }
    a.sheet->GetCell(T3DCoords(int16_t(r.colStart + column - 1), row, plane), &c.result->value);
    bool filled = !IsEmptyField(c.result->value);
    if (deferredCount >= condition) {
        bool accepted;
        {
            TSpCurrentRowScope scope(a.sheet, r, row);
            TVStackElement* e =
                CInterpreter::EvalExtraParam(c.call, &window, condition, condition > 1);
            accepted = CFunctionGroup::ReadBoolean(e, c.object, c.part, c.scan);
        }
        if (!accepted) {
            CMailMergeLoop::sDontPrintThis = true;
            filled = false;
        }
    }
    if (filled) {
        CMailMergeLoop::sPrintNext = true;
        CMailMergeLoop::sPrintThis = true;
    } else if (ValueAfterRecord(a.sheet, r, record)) {
        CMailMergeLoop::sPrintNext = true;
    }
}

} // namespace

bool GetRangeFromToken(const TValue* value, CSpContents** sheet, TRefRange* range, bool) {
    *sheet = nullptr;
    range->Clear();
    if (value && value->Type() == kTypeToken) {
        const auto* token = static_cast<const TToken*>(value);
        CObject* object = **token;
        const TValue* part = token->PartCode();
        if (object && object->IsA(kCSpContentsClassTag) && part && part->Type() == kTypeUInt32 &&
            part->payload != 0) {
            // Any of the sheet's data parts: a cell, a range of its list, or the administered
            // reference of a reference parameter.
            auto* contents = static_cast<CSpContents*>(object);
            uint16_t flags = 0;
            CCalcSpInterface* calc = contents->CalcInterface();
            if (calc &&
                calc->Reference(static_cast<uint32_t>(part->payload), range, &flags, nullptr) &&
                (flags & kSpRefKindMask) < kSpRefFlagInvalid)
                *sheet = contents;
        }
    } else if (value && value->Type() == kTypeSheetRangeValue && value->payload) {
        const auto* record = reinterpret_cast<const TSheetRangeValue*>(value->payload);
        *sheet = record->contents;
        range->InitFrom(record->range);
    }
    if (*sheet && range->range.MakeProperRange()) {
        const T3DRange& r = range->range;
        return int64_t(Extent(r, kSpColumns)) * Extent(r, kSpRows) * Extent(r, kSpPlanes) > 1;
    }
    range->Clear();
    return true;
}

void CSpFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCSpFunctionGroupClassTag, &Make);
}

CSpFunctionGroup::CSpFunctionGroup() : CTableFunctionGroup(kCSpFunctionGroupClassTag, 1, kTable) {}

CObject* CSpFunctionGroup::Make() {
    return new CSpFunctionGroup;
}

void CSpFunctionGroup::Install() {
    CFunctionGroupList::InstallGroup(kCSpFunctionGroupClassTag, [] {
        return static_cast<CFunctionGroup*>(new CSpFunctionGroup);
    });
}

void CSpFunctionGroup::Uninstall() {
    CFunctionGroupList::UninstallGroup(kCSpFunctionGroupClassTag);
}

void CSpFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                       TVStackElement* parameters, int count, CObject* object,
                                       uint32_t part) {
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    switch (id) {
    case kFnSpRow:
        return Coordinate(c, kSpRows);
    case kFnSpColumn:
        return Coordinate(c, kSpColumns);
    case kFnSpPlane:
        return Coordinate(c, kSpPlanes);
    case kFnSpLookup:
        return Lookup(c);
    case kFnSpIndex: {
        const TSheetArgument a = SheetArgument(&parameters[0]);
        a.sheet->GetCell(IndexedCell(c, a.range, 1), &result->value);
        return;
    }
    case kFnSpSetCell: {
        const TSheetArgument a = SheetArgument(&parameters[1]);
        T3DCoords cell;
        try {
            cell = IndexedCell(c, a.range, 2);
        } catch (CException* e) {
            // A cell that the indexes do not name is left alone.
            e->Release();
            return;
        }
        ForceValue(&parameters[0], object, part);
        a.sheet->SetCellValue(cell, &parameters[0].value);
        result->MoveFrom(&parameters[0]);
        return;
    }
    case kFnSpPrintCycle:
        return c.SetNumber(PrintCycle());
    case kFnSpStopPrint: {
        const int32_t stop = c.Integer(0);
        if (stop) CMailMergeLoop::sPrintStop = true;
        return SetIntValue(&result->value, stop);
    }
    default:
        break;
    }
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

void CSpFunctionGroup::ExtFunctionCall(uint32_t id, TVStackElement* result,
                                       TVStackElement* parameters, int count, int deferredCount,
                                       TExtFunctionCallPB* call, CObject* object, uint32_t part) {
    if (id == kFnSpMailMerge) {
        TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
        c.call = call;
        MailMergeField(c, deferredCount);
        return;
    }
    CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call, object,
                                    part);
}
