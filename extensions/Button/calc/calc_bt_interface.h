// CCalcBtInterface: a button's face to the calculation engine. It keeps the button's formula
// numbers of the title, enabled and action parts and the dependency index of its value; the
// formula list and the service are the base's.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>

class CButtonContents;

constexpr uint32_t kCCalcBtInterfaceClassTag = 0x1D50042;
// The button's value as a data part (the source of references to the button).
constexpr uint32_t kBtPartValue = 10753;

class CCalcBtInterface : public CCalcInterface {
public:
    static TClass sClass;
    // A class record without constructor or fields: the interface is never stored.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCalcBtInterface(CButtonContents* button);
    ~CCalcBtInterface() override;

    // The title part sets or clears the button's title-formula flag; removing the enabled
    // formula enables the button again.
    void SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t part) override;
    void SetDepIndex(uint32_t part, int32_t depIndex) override;
    // The dependency index of the value part; the upper 16 bits of the part go to `refFlags`.
    int32_t GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount, uint16_t* refFlags,
                        bool all) override;
    void ForgetAllDependencies() override;
    // The action part asks for bit 1; other parts carry bit 2 with the button's component flag.
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;

private:
    CButtonContents* Button() const;
};
