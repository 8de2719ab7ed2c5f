// CEuroGroup: the euro extension's functions, which convert amounts between the euro and the
// twelve currencies it replaced at their fixed rates, through the euro and without rounding in
// between, and optionally round the result to the target currency's accounting or cash unit.
#pragma once

#include "calc/functions/function_group.h"

#include <cstdint>

constexpr uint32_t kCEuroGroupClassTag = 0x23B4042;
constexpr uint32_t kFnEuroConvert = 0x23B4017;
constexpr uint32_t kFnEuroConvertToAccountingUnit = 0x23B4027;
constexpr uint32_t kFnEuroConvertToCashUnit = 0x23B4037;
constexpr int kEuroCurrencyCount = 13;
// The category the function palette lists the functions under; its title comes with the
// group's description in the extension's resources.
constexpr uint32_t kCategoryEuro = 0x4575726F; // 'Euro'

class CEuroGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CEuroGroup();
    static CObject* Make();

    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;

    // The amount in the source currency converted to the target currency (indexes of the
    // currency table, 0 the euro).
    double Convert(double amount, int source, int target) const;
    // The amount rounded to a multiple of the unit, halves away from zero.
    static double RoundToUnit(double amount, double unit);
    // The index of a currency code (exactly three characters, letter case ignored), or -1.
    static int CurrencyIndex(const CStr& code);

    double AccountingUnit(int currency) const { return accountingUnits[currency]; }
    double CashUnit(int currency) const { return cashUnits[currency]; }

private:
    double rates[kEuroCurrencyCount]; // units of the currency per euro
    double accountingUnits[kEuroCurrencyCount];
    double cashUnits[kEuroCurrencyCount];
};

class CDomain;

// The extension's resource domain while it is loaded, else null.
CDomain* EurocalcModuleDomain();
void SetEurocalcModuleDomain(CDomain* domain);

// Makes the euro functions known to formulas, and takes them back.
void InstallEuroFunctions();
void UninstallEuroFunctions();
