// Semaphores keep other program threads off an object during work that spans yield points: a
// re-entrant lock owned by one thread, which other threads wait for through the ordinary signal
// waits, so that waiting gives up the run permission and takes part in the deadlock check.
// Every object can carry an owner semaphore, made on demand; the owner clears that link when it
// goes. The holders take and give back semaphores for a scope, so that an exception thrown into
// a thread (a deadlock, a kill, a cancellation) frees what it held.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/application/threads/signal.h"

#include <cstdint>

constexpr uint32_t kCSemaphoreClassTag = ClassId(472);
constexpr uint32_t kCOwnerSemaphoreClassTag = ClassId(471);

// Option of Request: answer false at once instead of waiting for another holder.
constexpr uint16_t kSemaphoreDontWait = 0x01;

class CSemaphore : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CSemaphore(const CObject* owner = nullptr) : CSignal(owner) {}

    // The cached free semaphore, or a new one owned by the loom (the argument is not used).
    static CSemaphore* Create(uint16_t unused = 0);
    // The last reference puts the semaphore into the cache when the cache is empty.
    int32_t Release() override;

    bool Pending() const override { return holder != nullptr; }
    CThread* SignalsThread() const override { return holder; }

    // Takes the semaphore for the requesting thread (re-entrant); waits while another thread
    // holds it unless kSemaphoreDontWait. An exception of the wait leaves without holding.
    bool Request(uint16_t options);
    // Gives back one request; the last one frees the semaphore and wakes its waiters.
    void Done();
    CThread* Holder() const { return holder; }
    int16_t HoldCount() const { return holdCount; }

    // The cached semaphore, or null (for tests).
    static CSemaphore* sFreeSemaphore;

private:
    CThread* holder = nullptr;
    int16_t holdCount = 0;
};

class COwnerSemaphore : public CSemaphore {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    explicit COwnerSemaphore(CObject* owner_) : owner(owner_) {}
    CObject* Owner() const { return owner; }
    void ClearOwner() { owner = nullptr; }

private:
    CObject* owner; // not counted
};

// Holds a semaphore for a scope.
class TSemaphoreHolder {
public:
    TSemaphoreHolder() = default;
    TSemaphoreHolder(CSemaphore* semaphore, uint16_t options) { SetSemaphore(semaphore, options); }
    ~TSemaphoreHolder() { Let(); }
    TSemaphoreHolder(const TSemaphoreHolder&) = delete;
    TSemaphoreHolder& operator=(const TSemaphoreHolder&) = delete;

    // Gives back what it holds, then requests the semaphore (null answers false).
    bool SetSemaphore(CSemaphore* semaphore, uint16_t options);
    CSemaphore* Semaphore() const { return held; }
    void Let();

private:
    CSemaphore* held = nullptr;
};

// Holds an object's owner semaphore for a scope, making it when the object has none.
class TOwnerSemaphoreHolder {
public:
    TOwnerSemaphoreHolder() = default;
    TOwnerSemaphoreHolder(CObject* owner, uint16_t options) { SetOwner(owner, options); }
    TOwnerSemaphoreHolder(const TOwnerSemaphoreHolder&) = delete;
    TOwnerSemaphoreHolder& operator=(const TOwnerSemaphoreHolder&) = delete;

    bool SetOwner(CObject* owner, uint16_t options);
    CSemaphore* Semaphore() const { return holder.Semaphore(); }

private:
    TSemaphoreHolder holder;
};
