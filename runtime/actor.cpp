#include "runtime/actor.h"

#include "core/kernel/actor_links.h"

TClass CActor::sClass(kCActorClassTag, kCObjectClassTag, 0, &CActor::RegisterClass);
TClass CBehavior::sClass(kCBehaviorClassTag, kCObjectClassTag, 0, &CBehavior::RegisterClass);

namespace {

// The foundation walks behaviours and next handlers of objects flagged as actors through this.
class XActorLinks final : public IActorLinks {
public:
    CObject* FirstBehavior(CObject* actor) const override {
        return static_cast<CActor*>(actor)->FirstBehavior();
    }
    CObject* NextBehavior(CObject* behavior) const override {
        return static_cast<CBehavior*>(behavior)->NextBehavior();
    }
    CObject* NextHandler(CObject* actor) const override {
        return static_cast<CActor*>(actor)->NextHandler();
    }
};

const XActorLinks sActorLinks{};

struct TInstallActorLinks {
    TInstallActorLinks() { gActorLinks = &sActorLinks; }
} sInstallActorLinks;

// Tokens of the foundation reach the actors' token accessors through this.
class XTokenAccess final : public ITokenAccess {
public:
    int32_t HandleTokenAccessor(CObject* actor, int32_t request, void* params) const override {
        return static_cast<CActor*>(actor)->HandleTokenAccessor(request, params);
    }
};

const XTokenAccess sTokenAccess{};

struct TInstallTokenAccess {
    TInstallTokenAccess() { gTokenAccess = &sTokenAccess; }
} sInstallTokenAccess;

} // namespace

CActor::CActor(const CObject* parent, CActor* next) : CObject(parent) {
    SetFlags(kObjActor);
    if (next) SetNextActor(next);
}

CActor::~CActor() {
    SetNextActor(nullptr);
    while (firstBehavior)
        firstBehavior->Remove();
}

CActor* CActor::NextActor() const {
    return static_cast<CActor*>(TestZombie(nextActor));
}

void CActor::SetNextActor(CActor* next) {
    if (next) next->ZombieHold();
    CActor* old = nextActor;
    nextActor = next;
    ZombieFree(old);
}

CBehavior* CActor::FindBehavior(uint32_t classTag) const {
    for (CBehavior* b = firstBehavior; b; b = b->nextBehavior)
        if (b->IsA(classTag)) return b;
    return nullptr;
}

CBehavior* CActor::FindBehaviorInChain(uint32_t classTag) const {
    for (const CActor* a = this; a; a = a->NextActor())
        if (CBehavior* b = a->FindBehavior(classTag)) return b;
    return nullptr;
}

CBehavior::CBehavior(const CObject* parent, bool unowned) : CObject(parent), unowned(unowned) {}

void CBehavior::AddTo(CActor* actor) {
    if (!actor) return;
    if (owner == actor) {
        for (CBehavior* b = actor->firstBehavior; b; b = b->nextBehavior)
            if (b == this) return;
        owner = nullptr; // a stale owner: the chain no longer holds it
    }
    if (!unowned) AddRef();
    if (owner) Remove();
    nextBehavior = actor->firstBehavior;
    actor->firstBehavior = this;
    actor->SetFlags(kObjHasBehaviors);
    owner = actor;
}

void CBehavior::Remove() {
    if (!owner) return;
    for (CBehavior** link = &owner->firstBehavior; *link; link = &(*link)->nextBehavior) {
        if (*link == this) {
            *link = nextBehavior;
            break;
        }
    }
    if (!owner->firstBehavior) owner->ClearFlags(kObjHasBehaviors);
    nextBehavior = nullptr;
    owner = nullptr;
    if (!unowned) Release();
}

int32_t CActor::TokenAccessor(int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}

int32_t CActor::HandleTokenAccessor(int32_t request, void* params, CBehavior* from) {
    for (CBehavior* b = from ? from->NextBehavior() : firstBehavior; b; b = b->NextBehavior()) {
        const int32_t status = b->TokenAccessor(this, request, params);
        if (status != kStatusTokenRequestUnsupported) return status;
    }
    return TokenAccessor(request, params);
}

int32_t CBehavior::TokenAccessor(CActor*, int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}
