// Actors are message targets with a chain of behaviours and a next handler; behaviours plug
// extra handling into an actor.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token_accessor.h"

constexpr uint32_t kCBehaviorClassTag = ClassId(223);

class CBehavior;

class CActor : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // An actor behind `next` (none when null).
    explicit CActor(const CObject* parent = nullptr, CActor* next = nullptr);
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

    // The actor's own answer to a token request (kTokRequest...; the parameter block of the
    // request). An actor that does not support the request answers 0x8007D018.
    virtual int32_t TokenAccessor(int32_t request, void* params);
    // Offers the request to the behaviours after `from` (from the first without one) until one
    // takes it, then to the actor's own TokenAccessor.
    int32_t HandleTokenAccessor(int32_t request, void* params, CBehavior* from = nullptr);

private:
    friend class CBehavior;
    CActor* nextActor = nullptr; // zombie-held: may have died
    CBehavior* firstBehavior = nullptr;
};

class CBehavior : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A detached behaviour. An unowned one takes no reference on itself while attached: its
    // life is managed elsewhere.
    explicit CBehavior(const CObject* parent = nullptr, bool unowned = false);

    // Puts the behaviour at the front of the actor's chain (taken from any other actor first);
    // attached while in the chain, it is left alone.
    virtual void AddTo(CActor* actor);
    // Takes the behaviour out of its actor's chain; the chain's reference goes.
    virtual void Remove();

    CActor* Owner() const { return owner; }
    CBehavior* NextBehavior() const { return nextBehavior; }
    // The behaviour's answer to a token request for its actor; 0x8007D018 lets it pass on.
    virtual int32_t TokenAccessor(CActor* actor, int32_t request, void* params);

private:
    friend class CActor;
    CActor* owner = nullptr; // not counted
    CBehavior* nextBehavior = nullptr;
    bool unowned = false;
};
