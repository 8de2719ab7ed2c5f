#include "components/kernel/component_type_names.h"

namespace {

TComponentClassNameCall sClassNameCall = nullptr;

} // namespace

TComponentClassNameCall SetComponentClassNameCall(TComponentClassNameCall call) {
    const TComponentClassNameCall before = sClassNameCall;
    sClassNameCall = call;
    return before;
}

CStr* GetComponentClassName(int32_t type) {
    return sClassNameCall ? sClassNameCall(type) : nullptr;
}
