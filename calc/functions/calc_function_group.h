// CCalcFunctionGroup: the calculation functions every document has, whichever components it
// holds (logical, numeric, statistical, financial, date and time, text). Its functions' names,
// argument kinds and texts come from its description resource, in the user-interface
// language; it calls them for the interpreter.
#pragma once

#include "calc/functions/function_group.h"

constexpr uint32_t kCCalcFunctionGroupClassTag = kBuiltinFunctionGroupId; // ClassId(0x2AB3)

class CCalcFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalcFunctionGroup();
    static CObject* Make();

    // Makes the program's group known: registered with the group list and its functions
    // entered into the name list (once). Uninstall takes both back (the end of a test).
    static void Install();
    static void Uninstall();

    bool CheckSpecial(uintptr_t, int32_t, uint32_t, TSpecialParameter**) override { return false; }
    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         int deferredCount, TExtFunctionCallPB* call, CObject* object,
                         uint32_t part) override;
};
