// CGCalcInterface: the chart's face to the calculation engine. It keeps no formulas itself: a
// formula index is an entry of the chart's reference list, which names the chart object that
// owns the formula and the tag of the part it fills; each request goes to that object, and a
// value that arrives marks the chart changed.
#pragma once

#include "calc/calculator/calc_interface.h"

#include <cstdint>

class CGContents;

constexpr uint32_t kCGCalcInterfaceClassTag = 0x16D4042;
// OwnerFlags: the engine asks whether the chart's formulas are frozen.
constexpr uint32_t kOwnerFlagFrozen = 0x0002;

class CGCalcInterface : public CCalcInterface {
public:
    static TClass sClass;
    // A class record without a constructor or fields: the interface is never stored.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGCalcInterface(CGContents* contents);
    ~CGCalcInterface() override;

    void SetFormulaAddr(uint32_t index, int32_t address, uint16_t flags) override;
    int32_t GetFormulaAddr(uint32_t index) override;
    // Always 1: a chart never asks the engine to iterate on.
    int32_t SetFormulaValue(uint32_t index, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    uint32_t OwnerFlags(uint32_t asked, uint32_t part) override;

private:
    CGContents* Chart() const;
    // The owner and tag of a used entry of the chart's reference list; null otherwise.
    CObject* Entry(uint32_t index, uint32_t* tag) const;
};
