// CForwarder: an actor that passes what it does not handle on to a target actor of its choice,
// its next actor.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"

#include <cstdint>

constexpr uint32_t kCForwarderClassTag = ClassId(220);

class CForwarder : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CForwarder(const CObject* owner = nullptr, CActor* target = nullptr)
        : CActor(owner, target) {}

    // Makes the actor the next actor.
    virtual void SetTarget(CActor* target) { SetNextActor(target); }
};
