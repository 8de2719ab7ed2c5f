// A small container host for the picture's tests: it takes tenants, lets them go, answers a
// fixed extent for its containers, and logs each step beside the steps the picture logs.
#pragma once

#include "components/kernel/containers.h"
#include "components/tests/host_messages.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/cluster.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"

#include <string>
#include <vector>

namespace pict_test {

class CPictTestHost : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
        host_messages::EnterHandler(&sClass, kMsgGetExtend, &GetExtend);
    }
    TClass* Class() const override { return &sClass; }
    explicit CPictTestHost(const CObject* owner) : CActor(owner) {}

    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CPictTestHost*>(self);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!out) return uintptr_t(kStatusFailure);
        out->Set(TAddress(static_cast<const CObject*>(host), 0).Item(),
                 kTenantPart | ++host->tenants);
        host->Log("install");
        return 0;
    }
    static uintptr_t DeInstallTenant(CObject* self, TMessage*) {
        static_cast<CPictTestHost*>(self)->Log("de-install");
        return 0;
    }
    static uintptr_t GetExtend(CObject* self, TMessage* message) {
        auto* host = static_cast<CPictTestHost*>(self);
        TempRef<TValue> extent(message->LookupElement(kElemContExtent));
        TempRef<TValue> flag(message->LookupElement(kElemContExtentFlag));
        if (extent) *reinterpret_cast<TPoint*>(extent->payload) = host->extent;
        if (flag) *reinterpret_cast<bool*>(flag->payload) = true;
        return 0;
    }
    void Log(const std::string& step) {
        if (log) log->push_back(step);
    }

    static constexpr uint32_t kTenantPart = 0xC0000000;
    static constexpr int32_t kStatusFailure = static_cast<int32_t>(0x8003B018);
    uint32_t tenants = 0;
    TPoint extent{0x10000 * 30, 0x10000 * 40};
    std::vector<std::string>* log = nullptr; // shared with the picture under test
};
inline TClass CPictTestHost::sClass(ClassId(0xF3731), kCActorClassTag, 0,
                                    &CPictTestHost::RegisterClass);

// A host heading a cluster of its own in the container, with a token naming it.
struct THostCluster {
    RClusterItem cluster;
    CPictTestHost* host = nullptr;
    TToken token;

    explicit THostCluster(IClusterStore* container) {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, 0x686F7374, 1);
        host = new CPictTestHost(placeholder);
        cluster.SetClusterHead(host, &placeholder);
        host->Release(); // the cluster holds its head
        token = TToken(host, nullptr);
    }
    ~THostCluster() {
        token = TToken();
        cluster = RClusterItem();
    }
};

} // namespace pict_test
