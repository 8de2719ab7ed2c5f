// CSpFunctionGroup: the spreadsheet's calculation functions, which only make sense on sheet
// cells: the row, column and plane of a reference, table lookup, indexed access to a range's
// cells, writing a value into a cell, and the fields of mail merge, which print a document
// once per row of a range. GetRangeFromToken turns a reference argument into
// its sheet and range; other modules use it too.
#pragma once

#include "calc/functions/function_table.h"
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
// The mail-merge functions: a field of the current record, the current print cycle, and the
// end of the records.
constexpr uint32_t kFnSpMailMerge = 0x16639F7;
constexpr uint32_t kFnSpPrintCycle = 0x1663A07;
constexpr uint32_t kFnSpStopPrint = 0x1663A17;

class VL_SP_EXPORT CSpFunctionGroup final : public CTableFunctionGroup {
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

    // Makes the functions known to formulas, and takes them back.
    static void Install();
    static void Uninstall();
};

// The sheet and range a reference argument names: a token of a sheet's data part or a sheet
// range value. True for a range of more than one cell, false for one cell; for anything else
// the sheet stays null, the range is cleared and the answer is true.
VL_SP_EXPORT bool GetRangeFromToken(const TValue* value, CSpContents** sheet, TRefRange* range,
                                    bool final);
