// CCalcMPagesInterface: what the master-page list shows the formula service. The rule formulas
// of master pages live in its formula list, one per master page; the service reports the index
// of a master page's formula through here.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>

class CMasterPages;

constexpr uint32_t kCCalcMPagesInterfaceClassTag = 0x014C1842;

class CCalcMPagesInterface : public CCalcInterface {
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
