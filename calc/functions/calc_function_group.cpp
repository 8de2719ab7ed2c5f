/*
 * Connects the interpreter to the built-in functions. Install registers a maker for the group
 * under its id; calls then arrive at StdFunctionCall, or at ExtFunctionCall for functions with
 * lazy arguments. Both pack the call into a TBuiltinCall and offer it to the function families,
 * and what no family serves goes on to the base class.
 */
#include "calc/functions/calc_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/interpreter/interpreter.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/module_functions.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"

TClass CCalcFunctionGroup::sClass(kCCalcFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                  &CCalcFunctionGroup::RegisterClass);

namespace {

bool sInstalled = false;

} // namespace

void CCalcFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCalcFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCCalcFunctionGroupClassTag, &Make);
}

CCalcFunctionGroup::CCalcFunctionGroup() : CFunctionGroup(kBuiltinFunctionGroupId, 1) {}

CObject* CCalcFunctionGroup::Make() {
    return new CCalcFunctionGroup;
}

// A second call does nothing. The flag is set after the registration, so if that throws, a later
// call tries again.
void CCalcFunctionGroup::Install() {
    if (sInstalled) return;
    CFunctionGroupList::InstallGroup(kBuiltinFunctionGroupId, [] {
        return static_cast<CFunctionGroup*>(new CCalcFunctionGroup);
    });
    sInstalled = true;
}

void CCalcFunctionGroup::Uninstall() {
    if (!sInstalled) return;
    sInstalled = false;
    CFunctionGroupList::UninstallGroup(kBuiltinFunctionGroupId);
}

namespace {

// Whether the tag is one of the group's: kind 7 within its range.
bool IsBuiltinTag(uint32_t tag) {
    // Both tests are needed: the range alone would also let in tags whose low four bits are not 7.
    return (tag & 0xF) == 7 && tag >= kFirstBuiltinFunction && tag <= kLastBuiltinFunction;
}

} // namespace

void CCalcFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                         TVStackElement* parameters, int count, CObject* object,
                                         uint32_t part) {
    if (!IsBuiltinTag(id))
        return CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    // The families are asked in this order until one answers true, and the rest are then not
    // called. A family must answer false without touching the result for a tag it does not know,
    // or it would hide the ones after it.
    if (LogicalFunction(c) || NumericFunction(c) || StatisticalFunction(c) || DateFunction(c) ||
        TextFunction(c))
        return;
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

void CCalcFunctionGroup::ExtFunctionCall(uint32_t id, TVStackElement* result,
                                         TVStackElement* parameters, int count, int deferredCount,
                                         TExtFunctionCallPB* call, CObject* object, uint32_t part) {
    if (IsBuiltinTag(id)) {
        // Not const as in StdFunctionCall, because the call block is added afterwards. Lazy
        // functions reach their deferred arguments through it.
        TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
        c.call = call;
        // The lazy count is what the call block says.
        (void)deferredCount;
        if (LazyFunction(c)) return;
    }
    CFunctionGroup::ExtFunctionCall(id, result, parameters, count, deferredCount, call, object,
                                    part);
}
