// Semaphores that keep other program threads off an object during long work. The owner
// semaphore records the object it belongs to; the owner clears that link when it goes.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/signal.h"

constexpr uint32_t kCSemaphoreClassTag = ClassId(472);
constexpr uint32_t kCOwnerSemaphoreClassTag = ClassId(471);

class CSemaphore : public CSignal {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};

class COwnerSemaphore : public CSemaphore {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    explicit COwnerSemaphore(CObject* owner_) : owner(owner_) {}
    CObject* Owner() const { return owner; }
    void ClearOwner() { owner = nullptr; }

private:
    CObject* owner;
};
