// Dispatch of the value functions to the routines of a dynamic value. Internal to the library.
#pragma once

#include "storage/container/cm_model.h"

namespace cm {

// The operations of a dynamic value, in the order of their slots.
enum DynOp : int {
    kDynGetSize,
    kDynRead,
    kDynWrite,
    kDynInsert,
    kDynDelete,
    kDynGetInfo,
    kDynSetType,
    kDynSetGeneration,
    kDynRelease,
    kDynOpCount
};

// Finds the routine for an operation: from the dynamic value `v` down its chain, the first value
// whose operations answer it; `v` is left at that value. Null (with `v` at the stored bottom
// value) when none does: the library's own function then applies to the stored value.
CMHandlerAddr ResolveDynamic(CMValueRec*& v, DynOp op);

// Marks one routine of a dynamic value as running while it lives: a second call of the same
// operation of the same value meanwhile is error 85; CMGetBaseValue works only meanwhile.
class DynamicCall {
public:
    DynamicCall(CMContainerRec* c, CMValueRec* d, DynOp op);
    ~DynamicCall();
    DynamicCall(const DynamicCall&) = delete;
    DynamicCall& operator=(const DynamicCall&) = delete;

private:
    CMContainerRec* c;
    CMValueRec* d;
    unsigned bit;
};

// The top of the dynamic chain over a value.
CMValueRec* Top(CMValueRec* v);
// True when a value of the object has a dynamic value layered over it.
bool HasDynamicInUse(CMObjectRec* o);

// Runs a value function on a dynamic value: its routine when it has one (called with the value
// that answered it), else the library's own function on the stored value below the chain.
template <class R, class Call, class Plain>
R DispatchDynamic(CMContainerRec* c, CMValueRec* v, DynOp op, Call&& call, Plain&& plain) {
    CMValueRec* at = v;
    CMHandlerAddr routine = ResolveDynamic(at, op);
    if (!routine) return plain(at);
    DynamicCall running(c, at, op);
    return call(routine, at);
}

} // namespace cm
