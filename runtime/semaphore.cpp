/*
 * Defines the two semaphore classes and installs, during static initialization, the maker through
 * which objects create and drop their owner semaphores.
 */
#include "runtime/semaphore.h"

#include "core/kernel/owner_semaphores.h"

TClass CSemaphore::sClass(kCSemaphoreClassTag, kCSignalClassTag, 0, &CSemaphore::RegisterClass);
TClass COwnerSemaphore::sClass(kCOwnerSemaphoreClassTag, kCSemaphoreClassTag, 0,
                               &CSemaphore::RegisterClass);

namespace {

// Objects make and drop their owner semaphores through this.
class XOwnerSemaphores final : public IOwnerSemaphores {
public:
    COwnerSemaphore* Make(CObject* owner) const override { return new COwnerSemaphore(owner); }
    void Disown(COwnerSemaphore* semaphore) const override {
        // The link goes before the reference: another holder can keep the semaphore alive after
        // its owner is gone, and Owner() must then answer null.
        semaphore->ClearOwner();
        semaphore->Release();
    }
};

const XOwnerSemaphores sOwnerSemaphores{};

struct TInstallOwnerSemaphores {
    TInstallOwnerSemaphores() { gOwnerSemaphores = &sOwnerSemaphores; }
} sInstallOwnerSemaphores;

} // namespace
