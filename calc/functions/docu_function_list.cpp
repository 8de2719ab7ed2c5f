#include "calc/functions/docu_function_list.h"

#include "core/strings/str.h"
#include "core/strings/str_list.h"

TClass CDocuFunctionList::sClass(kCDocuFunctionListClassTag, kCFixedListClassTag, 0,
                                 &CDocuFunctionList::RegisterClass);

CDocuFunctionList::CDocuFunctionList(const CObject* owner)
    : CFixedList(owner, kFunctionHeadBytes, 0, 0, 0, 0), names(new CStrList(this, 0, 0)) {}

CDocuFunctionList::~CDocuFunctionList() {
    names->Release();
}

int32_t CDocuFunctionList::AddFunction(const uint8_t (&head)[kFunctionHeadBytes],
                                       const CStr& name) {
    const int32_t number = InsertBefore(Count() + 1, head, true);
    names->InsertBefore(number, name);
    return number;
}
