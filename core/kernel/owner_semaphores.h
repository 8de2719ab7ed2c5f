// How an object makes and lets go of its owner semaphore. Semaphores belong to the runtime,
// which installs this when the program starts.
#pragma once

class CObject;
class COwnerSemaphore;

class IOwnerSemaphores {
public:
    // A new semaphore owned by `owner`, with one reference for the caller.
    virtual COwnerSemaphore* Make(CObject* owner) const = 0;
    // The owner goes: clears the semaphore's link to it and gives back the owner's reference.
    virtual void Disown(COwnerSemaphore* semaphore) const = 0;

protected:
    ~IOwnerSemaphores() = default;
};

// The installed implementation, or null.
extern const IOwnerSemaphores* gOwnerSemaphores;
