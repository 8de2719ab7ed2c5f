// How message dispatch and property calls walk an actor's behaviours and its next handler.
// Actors and behaviours are objects of the runtime, which installs the walk when the program
// starts; without it no object has behaviours or a next handler.
#pragma once

class CObject;

class IActorLinks {
public:
    // The first behaviour of an object flagged as having behaviours, or null.
    virtual CObject* FirstBehavior(CObject* actor) const = 0;
    // The behaviour after `behavior` in its actor's chain, or null.
    virtual CObject* NextBehavior(CObject* behavior) const = 0;
    // The handler that pass-on messages go to after an actor (it may have become a zombie).
    virtual CObject* NextHandler(CObject* actor) const = 0;

protected:
    ~IActorLinks() = default;
};

// The installed implementation, or null.
extern const IActorLinks* gActorLinks;

inline CObject* FirstBehaviorOf(CObject* actor) {
    return gActorLinks ? gActorLinks->FirstBehavior(actor) : nullptr;
}
inline CObject* NextBehaviorOf(CObject* behavior) {
    return gActorLinks ? gActorLinks->NextBehavior(behavior) : nullptr;
}
inline CObject* NextHandlerOf(CObject* actor) {
    return gActorLinks ? gActorLinks->NextHandler(actor) : nullptr;
}
