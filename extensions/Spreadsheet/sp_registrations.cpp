// The spreadsheet module's default values, list filters and shared ink.
#include "extensions/Spreadsheet/sp_registrations.h"

#include "components/styles/draw_style_dict_filters.h"
#include "core/kernel/value.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/handle.h"
#include "core/lists/list.h"
#include "core/lists/list_companions.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "core/numeric/compare_bits.h"
#include "graphics/values/ink.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"

#include <array>
#include <cstring>
#include <list>

namespace {

// Puts the first character in the top byte, so "left" becomes 0x6C656674. The casts to uint8_t
// keep a character above 0x7F from spreading its sign into the other bytes.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kSheetCounterType = 0x147B880;

using G = TSpDefaultGroup;

// The row of type kTypeDouble registers kFillStep, not the number in its last column, so a new
// value must be entered in both places, and a second double row would need storage of its own.
constexpr TSpDefaultRow kDefaults[] = {
    {G::kUI, 0x164519A, kTypeEnumeration, FourCC("left"), 0},
    {G::kUI, 0x164525A, kTypeEnumeration, FourCC("rigt"), 0},
    {G::kUI, 0x1668837, kTypeEnumeration, FourCC("grLn"), 0},
    {G::kUI, 0x1668847, kTypeInt16, 1, 0},
    {G::kUI, 0x1645237, kTypeEnumeration, FourCC("bott"), 0},
    {G::kUI, 0x1645247, kTypeEnumeration, FourCC("fdAd"), 0},
    {G::kUI, 0x1645257, kTypeDouble, 0, 2.0},
    {G::kUI, 0x1645277, kTypeEnumeration, FourCC("dayV"), 0},
    {G::kUI, 0x1645287, kTypeBoolean, 1, 0},
    {G::kUI, 0x1645297, kTypeBoolean, 1, 0},
    {G::kUI, 0x16452D7, kTypeBoolean, 1, 0},
    {G::kDocument, 0x164503A, kTypeBoolean, 0, 0},
    {G::kDocument, 0x164504A, kTypeBoolean, 0, 0},
    {G::kDocument, 0x164505A, kTypeBoolean, 0, 0},
    {G::kDocument, 0x164510A, kTypeBoolean, 0, 0},
    {G::kDocument, 0x16451DA, kTypeBoolean, 0, 0},
    {G::kDocument, 0x16450AA, kTypeBoolean, 0, 0},
    {G::kDocument, 0x16450FA, kTypeBoolean, 0, 0},
    {G::kDocument, 0x164524A, kTypeBoolean, 0, 0},
    {G::kDocument, 0x16451CA, kTypeEnumeration, FourCC("Auto"), 0},
    {G::kDocument, 0x16450EA, kTypeEnumeration, FourCC("PiSo"), 0},
    {G::kDocument, 0x16450DA, kTypeEnumeration, FourCC("modf"), 0},
    {G::kDocument, 0x16452DA, kSheetCounterType, 1, 0},
    {G::kGlobal, 0x164531A, kTypeBoolean, 1, 0},
};

// The fill step's double, held out of line.
constexpr double kFillStep = 2.0;

// The global group, and a value outside the enumeration, reach the return after the switch.
TDefaultGroup* GroupOf(TSpDefaultGroup group) {
    switch (group) {
    case G::kUI:
        return &gUIDefaults;
    case G::kDocument:
        return &gDocumentDefaults;
    case G::kGlobal:
        break;
    }
    return &gGlobalDefaults;
}

// The default records, made at load in table order; each unlinks itself when the library goes.
struct TSpDefaults {
    TSpDefaults() {
        for (const TSpDefaultRow& row : kDefaults) {
            // A double is handed over as an address with its size, other types as the value itself
            // with size 0. The address stays good because kFillStep has static storage, and as a
            // constant it is ready before this constructor runs at load.
            if (row.type == kTypeDouble)
                values.emplace_back(row.property, row.type, reinterpret_cast<uintptr_t>(&kFillStep),
                                    int16_t(sizeof kFillStep), GroupOf(row.group));
            else
                values.emplace_back(row.property, row.type, row.value, int16_t(0),
                                    GroupOf(row.group));
        }
    }
    // A list, because its elements keep their addresses while more are added; records that link
    // themselves into a group must not move.
    std::list<TDefaultValue> values;
} gSpDefaults;

// Gives zero when the handle is null or the operand ends before the field: an int32_t at offset 6
// needs at least 10 bytes. Copying with memcpy lets the field lie at an unaligned offset.
template <typename T>
T Read(const TListOperand& operand, int32_t offset) {
    T value{};
    if (!operand.handle || operand.size < offset + int32_t(sizeof(T))) return value;
    std::memcpy(&value, operand.handle->Lock() + offset, sizeof(T));
    return value;
}

template <typename T>
uint16_t Order(T a, T b) {
    return a < b ? kCompareLess : a > b ? kCompareGreater : kCompareEqual;
}

TRegisterListFilter gViewTitleFilter(&SpViewTitleFilter, kSpViewTitleFilter);
TRegisterListFilter gSavedCellFilter(&SpSavedCellFilter, kSpSavedCellFilter);
TRegisterListFilter gNameDictFilter(&SpNameDictFilter, kSpNameDictFilter);
TRegisterListFilter gSortGroupFilter(&SpSortGroupFilter, kSpSortGroupFilter);

// A sheet's default border and background styles live in the document's dictionary as style
// indexes; the main program's filters serve their properties.
TPropDictFilterReg gBorderStyleFilter(&LineStyleDictFilter, kSpDefaultBorderStyle, 0,
                                      &gDocumentPrefFilters);
TPropDictFilterReg gBackgroundStyleFilter(&FillStyleDictFilter, kSpDefaultBackgroundStyle, 0,
                                          &gDocumentPrefFilters);

} // namespace

// The span views the static table itself, so it stays valid and nothing is copied.
std::span<const TSpDefaultRow> SpDefaultTable() {
    return kDefaults;
}

bool SpViewTitleFilter(TListFilterData* data) {
    // The data have the compare layout only under this code, so the test must come before the
    // cast.
    if (data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    uint16_t order = Order(Read<uint8_t>(d->first, 0), Read<uint8_t>(d->second, 0));
    // The later fields decide only on a tie: 1, 3, 9 sorts before 1, 4, 0, since the second field
    // settles it and the third is not read.
    if (order == kCompareEqual)
        order = Order(Read<int16_t>(d->first, 2), Read<int16_t>(d->second, 2));
    if (order == kCompareEqual)
        order = Order(Read<int16_t>(d->first, 4), Read<int16_t>(d->second, 4));
    d->result = order;
    return true;
}

bool SpSavedCellFilter(TListFilterData* data) {
    if (data->code != kFilterCompare) return false;
    auto* d = reinterpret_cast<TListCompareFilterData*>(data);
    // Only the number at offset 6 counts; records that differ elsewhere compare as equal.
    d->result = Order(Read<int32_t>(d->first, 6), Read<int32_t>(d->second, 6));
    return true;
}

// Made empty on the first call and then shared: callers get a reference to the same ink, so a
// change by one is seen by the others.
RInk& SpTranslucentInk() {
    static RInk ink;
    return ink;
}

// Passes on requests of every code, not just comparisons, and returns the dictionary's answer.
bool SpNameDictFilter(TListFilterData* data) {
    return CSpNameDict::FilterProc(data);
}

// Declines every request and leaves the data as they were, the same answer the compare filters
// above give to a code they do not handle.
bool SpSortGroupFilter(TListFilterData*) {
    return false;
}
