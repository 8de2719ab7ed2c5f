// Actors are message targets with a chain of behaviours and a next handler; behaviours plug
// extra handling into an actor.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token_accessor.h"

constexpr uint32_t kCBehaviorClassTag = ClassId(223);
constexpr uint32_t kCForwarderClassTag = ClassId(220);

class CBehavior;
class CUndoBehavior;
class TMessage;
class TToken;
class TValue;

// Answers of CBehavior::HasFeature and CBehavior::AquireSel.
constexpr int32_t kFeatureNoOpinion = 0;
constexpr int32_t kFeatureYes = 1;
constexpr int32_t kFeatureNo = 2;
constexpr int32_t kAquireSelNoOpinion = -1000;

class CActor : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An actor behind `next` (none when null).
    explicit CActor(const CObject* parent = nullptr, CActor* next = nullptr);
    // An actor in its parent's cluster that is never written with it (a view), no next actor.
    CActor(const CObject* parent, TUnstoredMember unstored);
    // An actor read from a cluster: no next actor, no behaviours.
    CActor(const RItem& item, TClassInstanceSize size);
    // Drops the hold on the next actor and removes every behaviour.
    ~CActor() override;

    // The next actor while it lives, else null.
    CActor* NextActor() const;
    // The next actor as stored: it may have died (its memory is kept by a zombie hold).
    CActor* NextHandler() const { return nextActor; }
    // Makes `next` the actor that pass-on messages go to after this one, holding its memory
    // so that the link stays safe to test after it dies.
    void SetNextActor(CActor* next);
    void SetNextHandler(CActor* next) { SetNextActor(next); }

    CBehavior* FirstBehavior() const { return firstBehavior; }
    // The first behaviour of the chain of that class, or null; and the same tried on this
    // actor and then on each live next actor.
    CBehavior* FindBehavior(uint32_t classTag) const;
    CBehavior* FindBehaviorInChain(uint32_t classTag) const;
    // Puts the behaviour in front of the chain; the chain takes one reference unless the
    // behaviour is aggregated. A behaviour attached to another actor leaves that one first; one
    // already in this chain stays where it is.
    void AttachBehavior(CBehavior* behavior);
    void DetachBehavior(CBehavior* behavior);
    // The behaviour joined or left the chain: an actor whose stored form depends on its
    // behaviours marks its cluster.
    virtual void BehaviorChainChanged(CBehavior*) {}

    // Whether the actor has a feature (the behaviours may decide first: DispatchHasFeature).
    virtual bool HasFeature(uint32_t feature);
    bool DispatchHasFeature(uint32_t feature, CBehavior* after = nullptr);
    // Makes the actor's selection current; > 0 when a selection was taken. The behaviours
    // after `after` are asked first: DispatchAquireSel.
    virtual int32_t AquireSel(uint16_t how);
    int32_t DispatchAquireSel(uint16_t how, CBehavior* after = nullptr);

    // The actor's own answer to a token request (kTokRequest...; the parameter block of the
    // request). An actor that does not support the request answers 0x8007D018.
    virtual int32_t TokenAccessor(int32_t request, void* params);
    // Offers the request to the behaviours after `from` (from the first without one) until one
    // takes it, then to the actor's own TokenAccessor.
    int32_t HandleTokenAccessor(int32_t request, void* params, CBehavior* from = nullptr);

    // The undo behaviour and the actor that carries it, searched on this actor and then on
    // each live next actor. Nothing is found while the application's undo level is 0 or less;
    // UndoBehavior also answers null while that behaviour does not record or the running thread
    // is no user-interface thread.
    CActor* UndoContext();
    CUndoBehavior* UndoBehavior();
    void SuspendUndo(bool on);
    // Every undo behaviour of the chain that records discards its history.
    void KillUndo();
    // Every undo behaviour of the chain drops the undoers of the cluster of `object`.
    void KillUndoIfInCluster(CObject* object);

    // The standard data messages. SetData sets the property a direct-object token names (with
    // an undo record), or hands the value to the object it names (the actor itself without a
    // direct object); a property token as value gives that property's current value.
    // ChangeData takes a change amount or a value (a value is set through SetData).
    virtual int32_t SetData(TMessage* message, const TValue* target, const TValue* value);
    virtual int32_t ChangeData(TMessage* message, const TValue* target, const TValue* amount,
                               const TValue* value);
    // GetPropertyData answers a direct-object token that names a property with that property's
    // value in the result element; anything else is not the actor's (0x8003B028).
    virtual int32_t GetPropertyData(TMessage* message, const TValue* target);
    // The save message exports what the direct-object token names (the actor itself without one)
    // into a file through the installed export, with the actor as the asker; failures are thrown.
    int32_t SaveToFile(TMessage* message, const TValue* target);

private:
    // Reads the property's value for undo and records it with the undo behaviour; a refused
    // read discards the undo history, another failure is thrown.
    void RecordPropertyUndo(uint32_t kind, const TToken* property);

    friend class CBehavior;
    CActor* nextActor = nullptr; // zombie-held: may have died
    CBehavior* firstBehavior = nullptr;
};

// Holds an actor's undo recording off for a scope (nothing without an actor).
class TUndoSuspension {
public:
    explicit TUndoSuspension(CActor* actor) : actor(actor) {
        if (actor) actor->SuspendUndo(true);
    }
    ~TUndoSuspension() {
        if (actor) actor->SuspendUndo(false);
    }
    TUndoSuspension(const TUndoSuspension&) = delete;
    TUndoSuspension& operator=(const TUndoSuspension&) = delete;

private:
    CActor* actor;
};

class CBehavior : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A detached behaviour. An aggregated one takes no reference on itself while attached: its
    // life is managed by its aggregate.
    explicit CBehavior(const CObject* parent = nullptr, bool isAggregated = false)
        : CObject(parent), aggregated(isAggregated) {}
    // A behaviour read from a cluster: detached.
    CBehavior(const RItem& item, TClassInstanceSize size) : CObject(item, size) {}

    CBehavior* NextBehavior() const { return nextBehavior; }
    // The actor whose chain holds the behaviour, or null.
    CActor* Actor() const { return actor; }
    // A behaviour agrees to every change: its actor asks the document after it. (One that
    // asked its document, when the document is its own actor, would be asked again without end.)
    int32_t WantChangeSelf(uint32_t property, uint32_t change) override;
    // A behaviour is asked for its actor's properties before the actor is: it refuses every
    // one it does not answer itself, so that the actor's own answers (its class tags, itself,
    // its document) are not replaced by the behaviour's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Attaches to the head of the actor's chain (see CActor::AttachBehavior).
    virtual void AddTo(CActor* actor);
    // Leaves the chain of the actor it is attached to; nothing when it is not attached.
    virtual void Remove();
    // An aggregated behaviour lives as long as its aggregate: chains hold no reference of it.
    bool Aggregated() const { return aggregated; }
    void SetAggregated(bool on) { aggregated = on; }
    // The behaviour's opinion on a feature of its actor: kFeatureNoOpinion, kFeatureYes or
    // kFeatureNo.
    virtual int32_t HasFeature(uint32_t feature);
    // The behaviour's answer for its actor's AquireSel; kAquireSelNoOpinion lets it pass on.
    virtual int32_t AquireSel(uint16_t how);
    // The behaviour's answer to a token request for its actor; 0x8007D018 lets it pass on.
    virtual int32_t TokenAccessor(CActor* actor, int32_t request, void* params);

private:
    friend class CActor;
    CBehavior* nextBehavior = nullptr;
    CActor* actor = nullptr;
    uint8_t aggregated = 0;
};

// An actor whose next actor is set as its target.
class CForwarder : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CForwarder(const CObject* owner = nullptr, CActor* next = nullptr)
        : CActor(owner, next) {}
    virtual void SetTarget(CActor* target) { SetNextActor(target); }
};

// The change-data message and its amount (set data and its value: core/collections).
constexpr uint32_t kMsgChangeData = 0x7D1E4;
// The get-data message (its result element: core/kernel/data_exchange.h).
constexpr uint32_t kMsgGetPropertyData = 0x7D024;
constexpr uint32_t kElemChangeAmount = 0x7D187;
// ChangeData with both an amount and a value, with neither, an amount for no property.
constexpr int32_t kStatusAmountAndValue = static_cast<int32_t>(0x8007D0B8);
constexpr int32_t kStatusNoAmountNorValue = static_cast<int32_t>(0x8007D0A8);
constexpr int32_t kStatusAmountNeedsProperty = static_cast<int32_t>(0x8007D098);
// A property read for undo that says no undo record is needed.
constexpr int32_t kStatusNoUndoNeeded = static_cast<int32_t>(0x8003C098);
