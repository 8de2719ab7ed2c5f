/*
 * Lets one object act alone or as part of an aggregate: until JoinAggregate succeeds it counts and
 * answers for itself, afterwards it sends both to the outer object. InnerAcquireInterface is the
 * way back in, answering from the member itself so that a request is not sent round in a circle.
 */
#include "desktop/window_behaviors/joined_view_behavior.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

using Sorvex::IAggregate;
using Sorvex::IID_IAggregate;

void CJoinedViewBehavior::JoinAggregate(IVLUnknown* outer_, const char* who) {
    if (!outer_) return;
    TempRef<IAggregate> aggregate(
        static_cast<IAggregate*>(outer_->AcquireInterface(IID_IAggregate)));
    if (!aggregate) ThrowMissingInterface(IID_IAggregate, who);
    aggregate->AddMember(&aggregateeUnknown);
    // Set before joined, because from then on AddRef, Release and AcquireInterface go through this
    // pointer unchecked.
    outer = outer_;
    joined = true;
    SetAggregated(true);
}

IVLUnknown* CJoinedViewBehavior::AcquireInterface(const TGUID& iid) {
    if (joined) return outer->AcquireInterface(iid);
    return InnerAcquireInterface(iid, nullptr);
}

int32_t CJoinedViewBehavior::AddRef() {
    return joined ? outer->AddRef() : CObject::AddRef();
}

int32_t CJoinedViewBehavior::Release() {
    return joined ? outer->Release() : CObject::Release();
}

IVLUnknown* CJoinedViewBehavior::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (ownCount) *ownCount = false;
    if (IVLUnknown* own = OwnInterface(iid)) return own;
    if (iid == IID_ICObject) return nullptr;
    if (ownCount) *ownCount = true;
    return CObject::AcquireInterface(iid);
}
