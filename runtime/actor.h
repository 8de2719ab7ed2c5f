// Actors are message targets with a chain of behaviours and a next handler; behaviours plug
// extra handling into an actor.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

constexpr uint32_t kCActorClassTag = ClassId(213);
constexpr uint32_t kCBehaviorClassTag = ClassId(223);

class CBehavior;

class CActor : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CActor(const CObject* parent = nullptr);
    ~CActor() override;

    CActor* NextHandler() const { return nextHandler; }
    void SetNextHandler(CActor* next) { nextHandler = next; }
    CBehavior* FirstBehavior() const { return firstBehavior; }
    // Puts the behaviour (one reference taken) in front of the chain.
    void AttachBehavior(CBehavior* behavior);
    void DetachBehavior(CBehavior* behavior);

private:
    CActor* nextHandler = nullptr; // may have become a zombie
    CBehavior* firstBehavior = nullptr;
};

class CBehavior : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CBehavior* NextBehavior() const { return nextBehavior; }

private:
    friend class CActor;
    CBehavior* nextBehavior = nullptr;
};
