/*
 * Lists the module's classes in one constant table and builds the static record table from it.
 * BtClassTable hands out all rows, BtAwaitingClasses only those the record table reports; both
 * return views of static data, so callers own nothing.
 */
#include "extensions/Button/module/button_registrations.h"

#include "core/kernel/module_record_table.h"

#include <array>

namespace {

// Bases of the module's classes.
constexpr uint32_t kCMivoModule = 0x1450842;
constexpr uint32_t kCMivoComponent = 0x1454842;
constexpr uint32_t kCModuleDocument = 0x1459042;
constexpr uint32_t kCMivoView = 0x146B842;
constexpr uint32_t kCCalcInterface = 0x1485842;
constexpr uint32_t kCMivoSel = 0x1487042;
constexpr uint32_t kCFunctionGroup = 0x1559042;
constexpr uint32_t kCFormulaEditInterface = 0x1566042;

// Each row gives name, class tag, base tag, flags and whether the class holds its own record. Tag
// and flags must agree with that record: CButtonSelection has flags 1 here and in its sClass.
constexpr TBtClassRow kClasses[] = {
    {"CBtFunctionGroup", 0x1D50842, kCFunctionGroup, 0, true},
    {"CBtFormulaEditInterface", 0x1D51042, kCFormulaEditInterface, 0, true},
    {"CButtonContents", 0x1D4D042, kCMivoComponent, 2, true},
    {"CButtonSelection", 0x1D4D842, kCMivoSel, 1, true},
    {"CCalcBtInterface", 0x1D50042, kCCalcInterface, 0, true},
    {"CButtonModule", 0x1D4C042, kCMivoModule, 0, true},
    {"CButtonModuleDocument", 0x1D4C842, kCModuleDocument, 0, true},
    {"CButtonView", 0x1D4E042, kCMivoView, 0, true},
};

struct TBtFieldRow {
    uint32_t tag;
    uint32_t type;
    int16_t offset;
};

struct TBtStructRow {
    const char* name;
    uint32_t tag;
    uint32_t baseTag;
    int16_t flags;
    int16_t size;
    std::span<const TBtFieldRow> fields;
};

// The module has no record types of its own.
constexpr std::array<TBtStructRow, 0> kStructs{};

// It takes its rows at compile time, so both tables must stay constant expressions.
const TModuleRecordTable<kClasses, kStructs> gBtRecords;

} // namespace

std::span<const TBtClassRow> BtClassTable() {
    return kClasses;
}

std::span<const TBtClassRow> BtAwaitingClasses() {
    return gBtRecords.Awaiting();
}
