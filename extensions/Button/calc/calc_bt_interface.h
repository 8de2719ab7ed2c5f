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
    // With a dependency index, a one-entry list (the caller's) of it; else none.
    void GetDepIndexes(CDependencyStore** store, int32_t** indexes, int32_t* count) override;
    // With a dependency index, a one-entry list (the caller's) of the value part; else 0.
    int32_t GetDepReferences(uint32_t** parts) override;
    // A formula result under the document's semaphore: the value part sets the value, the
    // enabled part the enabled state, the title part the titles (the last element with a
    // value fixing their number); a change rebuilds the views. Answers 1.
    int32_t SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo* info,
                            TIterParams* iteration, uint16_t flags) override;
    // The button's value for a reference: with flag 0 title 1 as text; else by kind (a radio
    // group or pop-up its chosen title's text in "ValT" mode, else its number as a fixed-point
    // number; a check box 1.0 or 0.0; the others title 1 as text).
    void GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo* info, uint16_t flags) override;
    // "X" for the value part; other parts leave the text untouched.
    int32_t CreateText(const TAddress* receiver, uint32_t part, uint16_t flags,
                       CStr* text) override;
    using CCalcInterface::CreateText;
    // "Title", "Enabled" or "Action" for the formula parts; other parts leave the text.
    int32_t CreateTextForReceiver(const TAddress& receiver, uint16_t flags, CStr* text) override;
    // The old value identifier 0x1D4D01A becomes the value part with the index; others 0.
    uint32_t ConvertOldDataPart(uint32_t part, uint16_t oldFlags, int oldKind) override;
    // The action part asks for bit 1; other parts carry bit 2 with the button's component flag.
    uint32_t OwnerFlags(uint32_t mask, uint32_t part) override;

private:
    CButtonContents* Button() const;
    // The titles from a list value; true when a title changed.
    static bool SetTitlesFromValue(CButtonContents* b, const TValue* value);
};
