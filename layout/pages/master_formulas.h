// CCalcPagesInterface and CCalcMPagesInterface: what a page list and a master-page list show the
// formula service. A layout's interface serves its page-number formula, which comes with the
// layout's calculation; the master-page list's keeps the rule formulas of its master pages in
// its formula list, one per master page, and the service reports the index of a master page's
// formula through it.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>

class CMasterPages;
class CPages;

constexpr uint32_t kCCalcPagesInterfaceClassTag = 0x014C4842;
constexpr uint32_t kCCalcMPagesInterfaceClassTag = 0x014C1842;

class CCalcPagesInterface : public CCalcInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalcPagesInterface(CPages* pages);
};

class CCalcMPagesInterface : public CCalcPagesInterface {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CCalcMPagesInterface(CMasterPages* list);

    // The part is the master page's page reference in the list (or'ed into the address part).
    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    // The formula list, made when missing (null while the service has none).
    CFormulaList* FormulaList();

private:
    CMasterPages* list; // not counted: the list holds the interface
};
