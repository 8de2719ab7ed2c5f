/*
 * Registers the group's class record and, where a constructor list exists, also the maker through
 * which the group can be built from its class tag alone.
 */
#include "extensions/Button/calc/bt_function_group.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"

TClass CBtFunctionGroup::sClass(kCBtFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                &CBtFunctionGroup::RegisterClass);

void CBtFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CBtFunctionGroup), nullptr);
    if (gConstructorList) RegisterMaker(kCBtFunctionGroupClassTag, &Make);
}

CObject* CBtFunctionGroup::Make() {
    return new CBtFunctionGroup;
}
