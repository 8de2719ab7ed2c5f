#include "runtime/actor.h"

TClass CActor::sClass(kCActorClassTag, kCObjectClassTag, 0, &CActor::RegisterClass);
TClass CBehavior::sClass(kCBehaviorClassTag, kCObjectClassTag, 0, &CBehavior::RegisterClass);

CActor::CActor(const CObject* parent) : CObject(parent) {
    SetFlags(kObjActor);
}

CActor::~CActor() {
    while (firstBehavior)
        DetachBehavior(firstBehavior);
}

void CActor::AttachBehavior(CBehavior* behavior) {
    if (!behavior) return;
    behavior->AddRef();
    behavior->nextBehavior = firstBehavior;
    firstBehavior = behavior;
    SetFlags(kObjHasBehaviors);
}

void CActor::DetachBehavior(CBehavior* behavior) {
    for (CBehavior** link = &firstBehavior; *link; link = &(*link)->nextBehavior) {
        if (*link == behavior) {
            *link = behavior->nextBehavior;
            behavior->nextBehavior = nullptr;
            behavior->Release();
            break;
        }
    }
    if (!firstBehavior) ClearFlags(kObjHasBehaviors);
}
