/*
 * Links actors into chains and lets the behaviours attached to them answer first. A request passes
 * from the latest attached behaviour to the earliest and reaches the actor's own method when none
 * of them settles it. Next actors are zombie-held, so a dead one ends the chain instead of
 * dangling, and the undo helpers search that chain for undo behaviours. The data messages set up
 * in RegisterClass come in through small handler functions; where they change a property, its old
 * value is recorded for undo first.
 */
#include "runtime/application/actors/actor.h"

#include "core/collections/property_dict.h"
#include "core/kernel/actor_links.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/token.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/selection_export.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/application/undo/undoer.h"

TClass CActor::sClass(kCActorClassTag, kCObjectClassTag, 0, &CActor::RegisterClass);
TClass CBehavior::sClass(kCBehaviorClassTag, kCObjectClassTag, 0, &CBehavior::RegisterClass);
TClass CForwarder::sClass(kCForwarderClassTag, kCActorClassTag, 0, &CForwarder::RegisterClass);

namespace {

// The foundation walks behaviours and next handlers of objects flagged as actors through this.
class XActorLinks final : public IActorLinks {
public:
    // The casts here are unchecked. They rest on the kObjActor flag, which the CActor constructors
    // below set.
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

CActor::CActor(const CObject* parent, TUnstoredMember unstored) : CObject(parent, unstored) {
    SetFlags(kObjActor);
}

CActor::CActor(const RItem& item, TClassInstanceSize size) : CObject(item, size) {
    SetFlags(kObjActor);
}

CActor::~CActor() {
    // Most have no next actor, and a document's components go by the thousand.
    if (nextActor) SetNextActor(nullptr);
    // Detached directly: a behaviour's Remove may be overridden and not detach.
    while (firstBehavior)
        DetachBehavior(firstBehavior);
}

// The new behaviour goes to the front and is asked first: after attaching A and then B, the order
// is B, A. The actor holds a reference unless the behaviour is aggregated, and DetachBehavior
// makes the same distinction. Null, or a behaviour already attached here, changes nothing.
void CActor::AttachBehavior(CBehavior* behavior) {
    if (!behavior || behavior->actor == this) return;
    if (behavior->actor) behavior->actor->DetachBehavior(behavior);
    if (!behavior->aggregated) behavior->AddRef();
    behavior->nextBehavior = firstBehavior;
    behavior->actor = this;
    firstBehavior = behavior;
    SetFlags(kObjHasBehaviors);
    BehaviorChainChanged(behavior);
}

// Walks the links themselves rather than the behaviours, so taking out the first one needs no
// special case. A behaviour that is not in this chain is ignored.
void CActor::DetachBehavior(CBehavior* behavior) {
    for (CBehavior** link = &firstBehavior; *link; link = &(*link)->nextBehavior) {
        if (*link == behavior) {
            *link = behavior->nextBehavior;
            behavior->nextBehavior = nullptr;
            behavior->actor = nullptr;
            if (!firstBehavior) ClearFlags(kObjHasBehaviors);
            BehaviorChainChanged(behavior);
            // Comes last because it may destroy the behaviour, which BehaviorChainChanged still
            // receives.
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

// The first behaviour with an opinion decides, and the actor is asked only if none has one. A
// behaviour passes itself as `after` to learn what the rest of the chain would answer without
// asking itself again.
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

// Follows the same order as DispatchHasFeature; here 0 is already an answer and ends the search.
int32_t CActor::DispatchAquireSel(uint16_t how, CBehavior* after) {
    for (CBehavior* b = after ? after->NextBehavior() : firstBehavior; b; b = b->NextBehavior()) {
        const int32_t answer = b->AquireSel(how);
        if (answer != kAquireSelNoOpinion) return answer;
    }
    return AquireSel(how);
}

// Answers null once the next actor has died; the hold taken in SetNextActor is what keeps the
// pointer fit for TestZombie.
CActor* CActor::NextActor() const {
    return static_cast<CActor*>(TestZombie(nextActor));
}

// The new actor is held before the old one is freed, so setting the same actor again does not lose
// its hold in between. The chain must not lead back to itself: the walks over NextActor end only
// at null.
void CActor::SetNextActor(CActor* next) {
    if (next) next->ZombieHold();
    CActor* old = nextActor;
    nextActor = next;
    ZombieFree(old);
}

// Begins with this actor, so its own behaviours come before those of the next ones.
CBehavior* CActor::FindBehaviorInChain(uint32_t classTag) const {
    for (const CActor* a = this; a; a = a->NextActor())
        if (CBehavior* b = a->FindBehavior(classTag)) return b;
    return nullptr;
}

int32_t CActor::TokenAccessor(int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}

// Only the unsupported status passes the request on. Any other status, an error included, is final
// and keeps the remaining behaviours and the actor from being asked.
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

// The behaviour may be gone on return, as detaching gives up the actor's reference.
void CBehavior::Remove() {
    if (actor) actor->DetachBehavior(this);
}

int32_t CBehavior::WantChangeSelf(uint32_t, uint32_t) {
    return 0;
}

int32_t CBehavior::GetProperty(uint32_t, TValue*, const TValue*, bool) {
    return kStatusRefused;
}

int32_t CBehavior::SetProperty(uint32_t, const TValue*, const TValue*) {
    return kStatusRefused;
}

// No opinion lets the question go on to the next behaviour, whereas kFeatureNo would end it.
int32_t CBehavior::HasFeature(uint32_t) {
    return kFeatureNoOpinion;
}

int32_t CBehavior::AquireSel(uint16_t) {
    return kAquireSelNoOpinion;
}

int32_t CBehavior::TokenAccessor(CActor*, int32_t, void*) {
    return kStatusTokenRequestUnsupported;
}

// ---- undo lookup ----

namespace {

// Without an application, or at an undo level of 0 or less, the undo functions below do nothing.
bool UndoSwitchedOff() {
    return !gApplication || gApplication->UndoLevel() <= 0;
}

CUndoBehavior* UndoBehaviorOf(const CActor* actor) {
    return static_cast<CUndoBehavior*>(actor->FindBehavior(kCUndoBehaviorClassTag));
}

// Calls `each` with the first undo behaviour of this actor and of each live next actor.
template <class Each>
void ForEachUndoBehavior(CActor* actor, Each each) {
    for (CActor* a = actor; a; a = a->NextActor())
        if (CUndoBehavior* u = UndoBehaviorOf(a)) each(u);
}

// The status goes through uint32_t so that a negative one is not sign-extended where uintptr_t has
// 64 bits: -1 arrives as 0xFFFFFFFF, not as sixteen Fs. The other handlers do the same.
uintptr_t SetDataHandler(CObject* self, TMessage* message, TValue* target, TValue* value) {
    return static_cast<uint32_t>(static_cast<CActor*>(self)->SetData(message, target, value));
}

// The arguments after the message stand in the order of the AddParameter calls in RegisterClass:
// target, amount, value. Both places must change together.
uintptr_t ChangeDataHandler(CObject* self, TMessage* message, TValue* target, TValue* amount,
                            TValue* value) {
    return static_cast<uint32_t>(
        static_cast<CActor*>(self)->ChangeData(message, target, amount, value));
}

uintptr_t GetPropertyDataHandler(CObject* self, TMessage* message, TValue* target) {
    return static_cast<uint32_t>(static_cast<CActor*>(self)->GetPropertyData(message, target));
}

uintptr_t SaveHandler(CObject* self, TMessage* message, TValue* target) {
    return static_cast<uint32_t>(static_cast<CActor*>(self)->SaveToFile(message, target));
}

// The token of a direct object that names a property, else null.
const TToken* PropertyTokenOf(const TValue* target) {
    if (!target || !TToken::IsToken(target)) return nullptr;
    const auto* token = static_cast<const TToken*>(target);
    return token->IsPropertyToken() ? token : nullptr;
}

// The value goes to the object (or objects) the token names through the token data exchange.
void HandOver(const TToken* token, TMessage* message, const TValue* value) {
    token->SetData(message, value, 0, nullptr, nullptr);
}

} // namespace

// Answers the nearest actor in the chain that has an undo behaviour, whether or not that one is
// recording.
CActor* CActor::UndoContext() {
    if (UndoSwitchedOff()) return nullptr;
    for (CActor* a = this; a; a = a->NextActor())
        if (UndoBehaviorOf(a)) return a;
    return nullptr;
}

// Only the nearest undo behaviour counts: when it is not recording, the search does not go on to a
// farther one. Off a user-interface thread the answer is null too, so nothing is recorded there.
CUndoBehavior* CActor::UndoBehavior() {
    CActor* context = UndoContext();
    if (!context) return nullptr;
    CUndoBehavior* undo = UndoBehaviorOf(context);
    if (!undo->Recording()) return nullptr;
    return CUIThread::Current() ? undo : nullptr;
}

// Goes through UndoContext and not UndoBehavior, so that it also reaches an undo behaviour that is
// not recording, as is needed to switch one on again.
void CActor::SuspendUndo(bool on) {
    if (CActor* context = UndoContext()) UndoBehaviorOf(context)->Suspend(on);
}

// Reaches each undo behaviour ForEachUndoBehavior finds along the chain, not just the nearest, but
// passes over those not recording.
void CActor::KillUndo() {
    if (UndoSwitchedOff()) return;
    ForEachUndoBehavior(this, [](CUndoBehavior* u) {
        if (u->Recording()) u->KillUndo();
    });
}

void CActor::KillUndoIfInCluster(CObject* object) {
    if (UndoSwitchedOff()) return;
    ForEachUndoBehavior(this, [object](CUndoBehavior* u) { u->KillUndoIfInCluster(object); });
}

// ---- the data messages ----

void CActor::RegisterClass() {
    // `at` is the place RegisterMessageMethod answered, which ties a parameter to its message. An
    // optional one may be absent and then reaches the handler as null, which SetData and
    // ChangeData test for.
    const auto optional = [](int32_t at, uint32_t element) {
        AddParameter(&sClass, at, element, kElementItself, kParamOptional, sizeof(void*), 0);
    };
    int32_t at = RegisterMessageMethod(&sClass, kMsgSetData, &SetDataHandler);
    optional(at, kElemDirectObject);
    optional(at, kElemSetDataValue);
    at = RegisterMessageMethod(&sClass, kMsgChangeData, &ChangeDataHandler);
    AddParameter(&sClass, at, kElemDirectObject, kElementItself, 0, sizeof(void*), 0);
    optional(at, kElemChangeAmount);
    optional(at, kElemSetDataValue);
    at = RegisterMessageMethod(&sClass, kMsgGetPropertyData, &GetPropertyDataHandler);
    AddParameter(&sClass, at, kElemDirectObject, kElementItself, 0, sizeof(void*), 0);
    // The export and the question whether it can be done share one handler; the message passed
    // along tells them apart.
    for (uint32_t tag : {kMsgExportSelection, kMsgExportSelection | kMsgQueryBit}) {
        at = RegisterMessageMethod(&sClass, tag, &SaveHandler);
        optional(at, kElemDirectObject);
    }
}

// Must run before the property changes, since it reads the present value as the one to restore.
// Without a recording undo behaviour it does not read the property at all.
void CActor::RecordPropertyUndo(uint32_t kind, const TToken* property) {
    CUndoBehavior* undo = UndoBehavior();
    if (!undo) return;
    TValue old;
    const int32_t status = property->GetProperty(property->Property(), &old, 0, true);
    if (status >= 0) {
        // The undoer gets a token of its own set from the property, together with the old value;
        // `kind` is the tag of the message that makes the change.
        TToken token;
        token.Set(const_cast<TToken*>(property), true);
        TSafeObjPtr undoer(new CPropertyUndoer(nullptr, kind, &token, false, &old, false));
        undo->AddUndo(static_cast<CUndoer*>(undoer.Get()));
    } else if (status == kStatusRefused) {
        KillUndo(); // the old value cannot be had: a later undo would restore the wrong state
    } else if (status != kStatusNoUndoNeeded) {
        // Any other failure is thrown, so the caller does not go on to change a property whose old
        // value could not be recorded.
        ThrowError(status);
    }
}

int32_t CActor::SetData(TMessage* message, const TValue* target, const TValue* value) {
    TValue current;
    if (!value) value = &current; // a message without a value sets an empty one, never none
    // A value that is itself a property token stands for that property's present value, which is
    // read into `current` first. Setting one property from another thus passes on the value, not
    // the token.
    if (const TToken* source = PropertyTokenOf(value)) {
        const int32_t status = source->GetProperty(source->Property(), &current, 0, false);
        if (status < 0) ThrowError(status);
        value = &current;
    }
    // Without a target the value goes to this actor, through a token made for it.
    if (!target || target->IsEmpty()) {
        TToken self(this, nullptr);
        HandOver(&self, message, value);
        return 0;
    }
    if (const TToken* property = PropertyTokenOf(target)) {
        // The message's tag becomes the kind of the undo, so a ChangeData passed on as kMsgSetData
        // is recorded as a set.
        RecordPropertyUndo(message->MessageTag(), property);
        return property->SetProperty(property->Property(), value, 0);
    }
    HandOver(static_cast<const TToken*>(target), message, value);
    return 0;
}

// Only property tokens are answered; anything else is kStatusNotHandled. The result is put into
// the message only when the status is not negative, so after a failure the message carries no
// answer from here.
int32_t CActor::GetPropertyData(TMessage* message, const TValue* target) {
    const TToken* property = PropertyTokenOf(target);
    if (!property) return kStatusNotHandled;
    // The first star reaches the token's object pointer and the second the object, null once it is
    // gone.
    CObject* object = **property;
    if (!object) return kStatusTokenObjectGone;
    TValue answer;
    const int32_t status =
        object->HandleGetProp(property->Property(), &answer, property->PartCode(), false);
    if (status < 0) return status;
    message->SetElement(kElemResult, &answer, true);
    return status;
}

int32_t CActor::SaveToFile(TMessage* message, const TValue* target) {
    // Stands in when the target is missing or not a token, so that the actor itself is the source.
    // It lives on the stack and is good only during the call below.
    const TToken itself(this, nullptr);
    const TToken* source =
        target && TToken::IsToken(target) ? static_cast<const TToken*>(target) : &itself;
    // Asked whether File > Export… can be chosen: only where some format takes what it would
    // export (no format takes a window, which would otherwise be offered and then fail).
    return AnswerOrExportSelection(source, this, message);
}

// Needs exactly one of amount and value; both or neither throws before anything is changed. An
// amount works only on a property, while a value takes the way of SetData.
int32_t CActor::ChangeData(TMessage* message, const TValue* target, const TValue* amount,
                           const TValue* value) {
    if (amount && value) ThrowError(kStatusAmountAndValue);
    if (!amount && !value) ThrowError(kStatusNoAmountNorValue);
    if (value) {
        // The message is retagged and sent through Message again instead of calling SetData
        // directly, so it is handled like one sent as kMsgSetData from the start. The new tag
        // stays on the caller's message.
        message->SetMessageTag(kMsgSetData);
        return Message(message);
    }
    const TToken* property = PropertyTokenOf(target);
    if (!property) ThrowError(kStatusAmountNeedsProperty);
    RecordPropertyUndo(message->MessageTag(), property);
    CObject* object = **property;
    if (!object) return kStatusTokenObjectGone;
    return object->ChangeProperty(property->Property(), amount, property->PartCode());
}
