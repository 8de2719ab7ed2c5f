// A container host for texts in tests: it gives each tenant a number and an extent of 200 by
// 300 points, so that a text installed in it has a container slot of its own.
#pragma once

#include "components/kernel/containers.h"
#include "components/tests/host_messages.h"
#include "core/kernel/message.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"

#include <cstdint>

namespace word_testing {

constexpr uint32_t kReflowHostClusterType = 0x72666C68;
constexpr uint32_t kHostTenantPart = 0x10000000;

// A container host that gives each tenant a number and an extent of 200 by 300 points.
class CReflowTestHost : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    explicit CReflowTestHost(const CObject* owner) : CActor(owner) {}

    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CReflowTestHost*>(self);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return StatusAnswer(kStatusBadParameter);
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 kHostTenantPart | ++host->tenants);
        return 0;
    }
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        auto* host = static_cast<CReflowTestHost*>(self);
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = host->extent;
        return 0;
    }
    uint32_t tenants = 0;
    TPoint extent{0x10000 * 200, 0x10000 * 300};
};
inline TClass CReflowTestHost::sClass(ClassId(0xF3731), kCActorClassTag, 0,
                                      &CReflowTestHost::RegisterClass);

} // namespace word_testing
