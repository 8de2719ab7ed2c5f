/*
 * Implements actors, each with a list of behaviours and a link to a next actor. A request goes
 * through the behaviours from the newest to the oldest, the first definite answer ends the walk,
 * and the actor's own virtual method answers if none gives one. Two small adapters, installed
 * during static initialisation, let the foundation reach the same lists and token accessors
 * through plain CObject pointers.
 */
#include "runtime/actor.h"

#include "core/kernel/actor_links.h"

TClass CActor::sClass(kCActorClassTag, kCObjectClassTag, 0, &CActor::RegisterClass);
TClass CBehavior::sClass(kCBehaviorClassTag, kCObjectClassTag, 0, &CBehavior::RegisterClass);

namespace {

// The foundation walks behaviours and next handlers of objects flagged as actors through this.
class XActorLinks final : public IActorLinks {
public:
    // The casts in this adapter are unchecked: callers must pass an actor, which both CActor
    // constructors mark with kObjActor, or one of its behaviours.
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

CActor::CActor(const RItem& item, TClassInstanceSize size) : CObject(item, size) {
    SetFlags(kObjActor);
}

CActor::~CActor() {
    SetNextActor(nullptr);
    // Detached directly: a behaviour's Remove may be overridden and not detach.
    while (firstBehavior)
        DetachBehavior(firstBehavior);
}

// Attaching to the same actor again does nothing, so the reference is not counted twice. A
// behaviour has a single nextBehavior link and so can be in one list only; it leaves its former
// actor first.
void CActor::AttachBehavior(CBehavior* behavior) {
    if (!behavior || behavior->actor == this) return;
    if (behavior->actor) behavior->actor->DetachBehavior(behavior);
    if (!behavior->aggregated) behavior->AddRef();
    // New behaviours go to the head: attach A, then B, and B is asked before A.
    behavior->nextBehavior = firstBehavior;
    behavior->actor = this;
    firstBehavior = behavior;
    SetFlags(kObjHasBehaviors);
}

void CActor::DetachBehavior(CBehavior* behavior) {
    // Walking the links rather than the behaviours makes removing the first one no special case. A
    // behaviour that is not in the list changes nothing.
    for (CBehavior** link = &firstBehavior; *link; link = &(*link)->nextBehavior) {
        if (*link == behavior) {
            *link = behavior->nextBehavior;
            behavior->nextBehavior = nullptr;
            behavior->actor = nullptr;
            if (!firstBehavior) ClearFlags(kObjHasBehaviors);
            // Release comes last, since it may destroy the behaviour. It mirrors the AddRef in
            // AttachBehavior, so aggregated must not change while attached.
            if (!behavior->aggregated) behavior->Release();
            return;
        }
    }
}

CBehavior* CActor::FindBehavior(uint32_t classTag) const {
    for (CBehavior* b = firstBehavior; b; b = b->NextBehavior())
        if (b->IsA(classTag)) return b;
    return nullptr;
}

bool CActor::HasFeature(uint32_t) {
    return false;
}

// A behaviour can pass itself as after to ask only those behind it, and then the actor. Null
// starts at the head.
bool CActor::DispatchHasFeature(uint32_t feature, CBehavior* after) {
    for (CBehavior* b = after ? after->NextBehavior() : firstBehavior; b; b = b->NextBehavior()) {
        const int32_t opinion = b->HasFeature(feature);
        if (opinion == kFeatureYes) return true;
        if (opinion == kFeatureNo) return false;
    }
    return HasFeature(feature);
}

int32_t CActor::AquireSel(uint16_t) {
    return 0;
}

int32_t CActor::DispatchAquireSel(uint16_t how, CBehavior* after) {
    for (CBehavior* b = after ? after->NextBehavior() : firstBehavior; b; b = b->NextBehavior()) {
        const int32_t answer = b->AquireSel(how);
        if (answer != kAquireSelNoOpinion) return answer;
    }
    return AquireSel(how);
}

CActor* CActor::NextActor() const {
    return static_cast<CActor*>(TestZombie(nextActor));
}

void CActor::SetNextActor(CActor* next) {
    // The new hold is taken before the old one is freed, so setting the same actor again never
    // leaves it without a hold in between.
    if (next) next->ZombieHold();
    CActor* old = nextActor;
    nextActor = next;
    ZombieFree(old);
}

// Nearness decides: a match on this actor hides one further along the chain.
CBehavior* CActor::FindBehaviorInChain(uint32_t classTag) const {
    for (const CActor* a = this; a; a = a->NextActor())
        if (CBehavior* b = a->FindBehavior(classTag)) return b;
    return nullptr;
}

int32_t CActor::TokenAccessor(int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}

// Only the unsupported status passes the request on. Any other status, an error included, is
// returned at once.
int32_t CActor::HandleTokenAccessor(int32_t request, void* params, CBehavior* from) {
    for (CBehavior* b = from ? from->NextBehavior() : firstBehavior; b; b = b->NextBehavior()) {
        const int32_t status = b->TokenAccessor(this, request, params);
        if (status != kStatusTokenRequestUnsupported) return status;
    }
    return TokenAccessor(request, params);
}

void CBehavior::AddTo(CActor* to) {
    if (to) to->AttachBehavior(this);
}

void CBehavior::Remove() {
    if (actor) actor->DetachBehavior(this);
}

// These defaults express no opinion, so a behaviour that overrides none of them leaves its actor's
// answers unchanged.
int32_t CBehavior::HasFeature(uint32_t) {
    return kFeatureNoOpinion;
}

int32_t CBehavior::AquireSel(uint16_t) {
    return kAquireSelNoOpinion;
}

int32_t CBehavior::TokenAccessor(CActor*, int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}
