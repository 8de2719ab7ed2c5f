/*
 * Grants a re-entrant lock to one thread at a time and parks the others in CThread::Wait until the
 * holder is cleared. A hold keeps one reference to the semaphore, taken in Request and dropped by
 * the last Done, so the semaphore lasts while it is held. The scope holders pair the two calls. A
 * static initializer sets gOwnerSemaphores, through which objects make and drop their owner
 * semaphores.
 */
#include "runtime/application/threads/semaphore.h"

#include "core/kernel/owner_semaphores.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"

TClass CSemaphore::sClass(kCSemaphoreClassTag, kCSignalClassTag, 0, &CSemaphore::RegisterClass);
TClass COwnerSemaphore::sClass(kCOwnerSemaphoreClassTag, kCSemaphoreClassTag, 0,
                               &CSemaphore::RegisterClass);

CSemaphore* CSemaphore::sFreeSemaphore = nullptr;

namespace {

// Objects make and drop their owner semaphores through this.
class XOwnerSemaphores final : public IOwnerSemaphores {
public:
    COwnerSemaphore* Make(CObject* owner) const override { return new COwnerSemaphore(owner); }
    void Disown(COwnerSemaphore* semaphore) const override {
        semaphore->ClearOwner();
        semaphore->Release();
    }
};

const XOwnerSemaphores sOwnerSemaphores{};

struct TInstallOwnerSemaphores {
    TInstallOwnerSemaphores() { gOwnerSemaphores = &sOwnerSemaphores; }
} sInstallOwnerSemaphores;

} // namespace

CSemaphore* CSemaphore::Create(uint16_t) {
    if (CSemaphore* cached = sFreeSemaphore) {
        sFreeSemaphore = nullptr;
        return cached;
    }
    return new CSemaphore(gLoom);
}

int32_t CSemaphore::Release() {
    // Caching keeps the last reference instead of dropping it, and Create hands that same
    // reference to its caller.
    if (RefCount() == 1 && !sFreeSemaphore && !holder) {
        sFreeSemaphore = this;
        return 0;
    }
    return CSignal::Release();
}

bool CSemaphore::Request(uint16_t options) {
    if (!gLoom) return true;
    CThread* requester = gLoom->OriginatingThread();
    if (!requester) return true;
    if (!holder) {
        holder = requester;
        holdCount = 1;
        AddRef();
        return true;
    }
    if (holder == requester || holder == gLoom->ThisThread()) {
        ++holdCount;
        return true;
    }
    if (options & kSemaphoreDontWait) return false;
    AddRef(); // becomes the holding reference once granted
    try {
        // Done wakes every waiter, and another may take the semaphore before this one runs, so the
        // holder is checked again after each wait.
        while (holder) {
            CThread* runner = gLoom->ThisThread();
            if (!runner) break;
            runner->Wait(this, kWaitInterruptible);
            // A killed thread's waits return at once: let the holder run meanwhile.
            if (holder && runner->WakeSet()) gLoom->YieldThread();
        }
    } catch (...) {
        Release();
        throw;
    }
    if (holder) {
        // Nobody runs who could wait: leave without holding.
        Release();
        return false;
    }
    holder = requester;
    holdCount = 1;
    return true;
}

void CSemaphore::Done() {
    if (!holder) return;
    if (--holdCount > 0) return;
    // The holder is cleared first: Pending reads it, and Release caches only a semaphore without
    // one. Release comes last because it may free this object.
    holder = nullptr;
    holdCount = 0;
    Alert();
    Release();
}

bool TSemaphoreHolder::SetSemaphore(CSemaphore* semaphore, uint16_t options) {
    // The old hold is gone before the request, so when Request throws, nothing is left to give
    // back.
    Let();
    if (!semaphore) return false;
    if (!semaphore->Request(options)) return false;
    held = semaphore;
    return true;
}

void TSemaphoreHolder::Let() {
    CSemaphore* s = held;
    held = nullptr;
    if (s) s->Done();
}

bool TOwnerSemaphoreHolder::SetOwner(CObject* owner, uint16_t options) {
    holder.Let();
    if (!owner) return false;
    CSemaphore* s = owner->Semaphore();
    if (!s) s = owner->CreateSemaphore();
    if (!s) return false;
    return holder.SetSemaphore(s, options);
}
