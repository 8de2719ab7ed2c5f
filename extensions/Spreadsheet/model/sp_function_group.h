// CSpFunctionGroup: the spreadsheet's calculation functions, which only make sense on sheet
// cells: the row, column and plane of a reference, table lookup, indexed access to a range's
// cells, writing a value into a cell, iterations that evaluate a condition once per cell of a
// range (and the values of the running iteration that the condition reads), the position of
// the n-th row that meets a condition, and the fields of mail merge, which print a document
// once per row of a range. GetRangeFromToken turns a reference argument into
// its sheet and range; other modules use it too.
#pragma once

#include "calc/functions/function_group.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>

class CSpContents;
class TValue;
struct TRefRange;

constexpr uint32_t kCSpFunctionGroupClassTag = 0x1663842;
constexpr uint32_t kFnSpRow = 0x1663817;
constexpr uint32_t kFnSpColumn = 0x1663827;
constexpr uint32_t kFnSpPlane = 0x1663837;
constexpr uint32_t kFnSpLookup = 0x16638D7;
constexpr uint32_t kFnSpIndex = 0x1663907;
constexpr uint32_t kFnSpSetCell = 0x16639E7;
// Iterations over a range: every cell, the first row (one cell per column), the first column
// (one cell per row); each evaluates its condition per cell and counts the cells that meet it,
// or carries a running value from a start value through a next value, up to a stop condition.
constexpr uint32_t kFnSpIterate = 0x16638A7;
constexpr uint32_t kFnSpIterateRow = 0x16638B7;
constexpr uint32_t kFnSpIterateColumn = 0x16638C7;
// The position of the n-th row of a range whose condition is true.
constexpr uint32_t kFnSpMatchRow = 0x1663917;
// What the conditions of a running iteration read of it: its running value, its match and
// visited counts, its current cell, a cell of its current row, a cell of its current column.
constexpr uint32_t kFnSpIterValue = 0x1663947;
constexpr uint32_t kFnSpIterMatches = 0x1663957;
constexpr uint32_t kFnSpIterVisited = 0x1663967;
constexpr uint32_t kFnSpIterCell = 0x1663977;
constexpr uint32_t kFnSpIterRowCell = 0x1663987;
constexpr uint32_t kFnSpIterColumnCell = 0x1663997;
// The mail-merge functions: a field of the current record, the current print cycle, and the
// end of the records.
constexpr uint32_t kFnSpMailMerge = 0x16639F7;
constexpr uint32_t kFnSpPrintCycle = 0x1663A07;
constexpr uint32_t kFnSpStopPrint = 0x1663A17;

// The palette's category of the sheet's functions; its title comes with the group's description
// in the module's resources.
constexpr uint32_t kCategorySpreadsheet = 0x53686565; // 'Shee'

// A range argument that names no usable range of a sheet.
constexpr int32_t kStatusSpUnusableRange = static_cast<int32_t>(0x8007D048);

class VL_SP_EXPORT CSpFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSpFunctionGroup();
    static CObject* Make();

    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         int deferredCount, TExtFunctionCallPB* call, CObject* object,
                         uint32_t part) override;
    // Whether the function may be called inside that argument of an iteration (the values of a
    // running iteration make sense only in the arguments evaluated per cell).
    bool CheckSpecial(uintptr_t value, int32_t parameterNumber, uint32_t functionNumber,
                      TSpecialParameter** head) override;

    // Makes the functions known to formulas, and takes them back.
    static void Install();
    static void Uninstall();
};

// The sheet and range a reference argument names: a token of a sheet's data part or a sheet
// range value. True for a range of more than one cell, false for one cell; for anything else
// the sheet stays null, the range is cleared and the answer is true.
VL_SP_EXPORT bool GetRangeFromToken(const TValue* value, CSpContents** sheet, TRefRange* range,
                                    bool final);
