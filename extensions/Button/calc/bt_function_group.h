// CBtFunctionGroup: the button module's group of calculation functions. It is known to the
// program under its class tag and offers no function yet.
#pragma once

#include "calc/functions/function_group.h"

#include <cstdint>

constexpr uint32_t kCBtFunctionGroupClassTag = 0x1D50842;
// The version of the group's function table.
constexpr uint16_t kBtFunctionGroupVersion = 1;

class CBtFunctionGroup : public CFunctionGroup {
public:
    static TClass sClass;
    // Its class record and its maker in the constructor list.
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CBtFunctionGroup() : CFunctionGroup(kCBtFunctionGroupClassTag, kBtFunctionGroupVersion) {}

    static CObject* Make();
};
