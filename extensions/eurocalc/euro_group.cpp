/*
 * Implements the three euro conversion functions as a function group that formulas can use between
 * InstallEuroFunctions and UninstallEuroFunctions. A call reaches StdFunctionCall, which reads the
 * amount, turns the currency codes into indexes of kCurrencies, converts with Convert and, for two
 * of the functions, rounds with RoundToUnit before it stores the number. The constructor copies
 * the table's rates and units into the group's arrays, so one index serves the table and the
 * arrays alike.
 */
#include "extensions/eurocalc/euro_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"

#include <cmath>

TClass CEuroGroup::sClass(kCEuroGroupClassTag, kCFunctionGroupClassTag, 0,
                          &CEuroGroup::RegisterClass);

namespace {

struct TCurrency {
    const char16_t* code;
    double rate;
    double accountingUnit;
    double cashUnit;
};

// The euro has to stay first: Convert skips the rate for index 0, and a call without a target
// currency uses index 0. The rates are units of the currency per euro.
constexpr TCurrency kCurrencies[kEuroCurrencyCount] = {
    {u"EUR", 1.0, 0.01, 0.01},      {u"DEM", 1.95583, 0.01, 0.01}, {u"BEF", 40.3399, 1.0, 0.5},
    {u"LUF", 40.3399, 1.0, 0.5},    {u"ESP", 166.386, 1.0, 1.0},   {u"FRF", 6.55957, 0.01, 0.05},
    {u"IEP", 0.787564, 0.01, 0.01}, {u"ITL", 1936.27, 1.0, 50.0},  {u"NLG", 2.20371, 0.01, 0.05},
    {u"ATS", 13.7603, 0.01, 0.1},   {u"PTE", 200.482, 0.1, 1.0},   {u"FIM", 5.94573, 0.01, 0.1},
    {u"GRD", 340.75, 0.01, 5.0},
};

// The currency of an argument's text; an unknown code is an error.
int Currency(const TBuiltinCall& c, int i) {
    const std::u16string text = c.Text(i);
    const CStr code(text.c_str());
    const int index = CEuroGroup::CurrencyIndex(code);
    if (index < 0) ThrowError(kStatusCalcBadArgument);
    return index;
}

CObject* MakeEuroGroup() {
    return new CEuroGroup;
}

} // namespace

void CEuroGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CEuroGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCEuroGroupClassTag, &MakeEuroGroup);
}

CEuroGroup::CEuroGroup() : CFunctionGroup(kCEuroGroupClassTag, 1) {
    for (int i = 0; i < kEuroCurrencyCount; ++i) {
        rates[i] = kCurrencies[i].rate;
        accountingUnits[i] = kCurrencies[i].accountingUnit;
        cashUnits[i] = kCurrencies[i].cashUnit;
    }
}

CObject* CEuroGroup::Make() {
    return MakeEuroGroup();
}

int CEuroGroup::CurrencyIndex(const CStr& code) {
    // Letter case and the script's further simplifications are ignored.
    constexpr uint16_t kLooseCompare = 3;
    if (code.ToUTF16().size() != 3) return -1;
    for (int i = 0; i < kEuroCurrencyCount; ++i)
        if (code.Equal(CStr(kCurrencies[i].code), kLooseCompare)) return i;
    return -1;
}

double CEuroGroup::Convert(double amount, int source, int target) const {
    if (source == target) return amount;
    if (source != 0) amount /= rates[source];
    if (target != 0) amount *= rates[target];
    return amount;
}

double CEuroGroup::RoundToUnit(double amount, double unit) {
    const double q = std::fabs(amount) / unit;
    double r = std::floor(q);
    if (q - r >= 0.5) r += 1;
    return std::copysign(r * unit, amount);
}

void CEuroGroup::StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters,
                                 int count, CObject* object, uint32_t part) {
    if (id != kFnEuroConvert && id != kFnEuroConvertToAccountingUnit &&
        id != kFnEuroConvertToCashUnit)
        return CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    const double amount = c.Number(0);
    // Currency throws on an unknown code, so the result is set only once the codes are resolved.
    const int source = Currency(c, 1);
    const int target = count >= 3 && c.Has(2) ? Currency(c, 2) : 0;
    double converted = Convert(amount, source, target);
    if (id == kFnEuroConvertToAccountingUnit)
        converted = RoundToUnit(converted, accountingUnits[target]);
    else if (id == kFnEuroConvertToCashUnit)
        converted = RoundToUnit(converted, cashUnits[target]);
    c.SetNumber(converted);
}

namespace {

CDomain* gEurocalcDomain = nullptr;

} // namespace

CDomain* EurocalcModuleDomain() {
    return gEurocalcDomain;
}

void SetEurocalcModuleDomain(CDomain* domain) {
    gEurocalcDomain = domain;
}

void InstallEuroFunctions() {
    CFunctionGroupList::InstallGroup(kCEuroGroupClassTag,
                                     [] { return static_cast<CFunctionGroup*>(new CEuroGroup); });
}

void UninstallEuroFunctions() {
    CFunctionGroupList::UninstallGroup(kCEuroGroupClassTag);
}
