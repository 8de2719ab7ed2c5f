// Test kinds of the container protocol with a real tenant list: a host component that keeps
// its tenants in a CTenants (and may keep a hidden one), and a tenant component that can refuse
// to leave its container. Both write the messages they get into one log, in order.
#pragma once

#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "components/tests/host_messages.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster_item.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tenant_host {

// What was sent, to whom: the message tag and the receiver's name.
struct TLogged {
    uint32_t tag;
    std::string receiver;
    int32_t kind; // HideTenantForUndo's kind, else 0
    bool operator==(const TLogged& other) const {
        return tag == other.tag && receiver == other.receiver && kind == other.kind;
    }
};
inline std::vector<TLogged> gLog;

constexpr uint32_t kFieldTestHostTenants = 0x7E6A815;
constexpr uint32_t kTypeTenantsPtr = kCTenantsClassTag | 0x10;
constexpr int32_t kTestRefusal = static_cast<int32_t>(0x8003B018);

inline int32_t HideKindIn(TMessage* message) {
    TempRef<TValue> value(message->LookupElement(kElemHideKind));
    return value ? static_cast<int32_t>(value->payload) : 0;
}

// A component that offers containers. DeInstallTenant with a hidden-tenant element keeps the
// entry and answers its address as the hidden tenant.
class CTestHost : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CTestHost), &Stored);
        gClassList->AddField(c, kFieldTestHostTenants, kTypeTenantsPtr, 0,
                             VL_FIELD_OFFSET(CTestHost, tenants));
        host_messages::EnterHandler(&sClass, kMsgInstallTenant, &InstallTenant);
        host_messages::EnterHandler(&sClass, kMsgDeInstallTenant, &DeInstallTenant);
        host_messages::EnterHandler(&sClass, kMsgGetTenant, &GetTenant);
    }
    TClass* Class() const override { return &sClass; }
    CTestHost(const CObject* owner, std::string name_)
        : CMivoComponent(owner, nullptr, kCompFixed, 0), name(std::move(name_)) {}
    CTestHost(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    ~CTestHost() override {
        if (tenants) tenants->Release();
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CTestHost(item, size);
    }
    CStr* CreateDefaultName() override { return nullptr; }

    CTenants* Tenants() {
        if (!tenants) tenants = new CTenants(this, 4, kTypeUntypedBytes, 0);
        return tenants;
    }
    void Log(uint32_t tag, int32_t kind = 0) { gLog.push_back({tag, name, kind}); }

    static uintptr_t InstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CTestHost*>(self);
        host->Log(kMsgInstallTenant);
        TAddress* slot = host_messages::AddressIn(message, kElemContSlotAddress);
        TAddress* out = host_messages::AddressIn(message, kElemContTenantAddress);
        if (!slot || !out || host->refuseInstall) return static_cast<uintptr_t>(kTestRefusal);
        // A tenant kept hidden comes back into its own entry.
        CTenants* list = host->Tenants();
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (list->ElementValid(i) && list->AddressAt(i) == *slot) {
                *out = list->TenantAddress(i);
                return 0;
            }
        }
        const uint32_t data = ++host->installs;
        list->NewTenant(slot, &data, out);
        return 0;
    }
    static uintptr_t DeInstallTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CTestHost*>(self);
        host->Log(kMsgDeInstallTenant);
        TAddress* target = host_messages::AddressIn(message, kElemContTarget);
        const int32_t index = target ? CTenants::ResolveAddr(host->tenants, target) : 0;
        if (index <= 0) return 0;
        if (TAddress* hidden = host_messages::AddressIn(message, kElemContHiddenTenant)) {
            *hidden = *target; // the entry stays, the tenant hidden in it
            return 0;
        }
        host->tenants->DeleteAt(index);
        return 0;
    }
    static uintptr_t GetTenant(CObject* self, TMessage* message) {
        auto* host = static_cast<CTestHost*>(self);
        host->Log(kMsgGetTenant);
        TAddress* out = host_messages::AddressIn(message, kElemTenantSlot);
        TempRef<TValue> target(message->LookupElement(kElemContTarget));
        if (!out || !target) return static_cast<uintptr_t>(kTestRefusal);
        // Asked by a tenant address, or by a token whose part is the entry's index.
        int32_t index = 0;
        if (const TAddress* address = TAddress::TargetOf(target.Get()))
            index = CTenants::ResolveAddr(host->tenants, address);
        else if (host->place)
            index = host->place;
        if (index > 0) *out = host->tenants->AddressAt(index);
        return 0;
    }

    CTenants* tenants = nullptr; // stored; owned
    std::string name;
    uint32_t installs = 0;
    int32_t place = 0; // the entry a token asks GetTenant for
    bool refuseInstall = false;
};
inline TClass CTestHost::sClass(0x7E6A842, kCMivoComponentClassTag, 1, &CTestHost::RegisterClass);

// A component shown in containers; it logs the container messages before the base answers
// them, and may refuse to leave or to hide.
class CTestTenant : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CTestTenant), &Stored);
        host_messages::EnterHandler(&sClass, kMsgDeInstallFromContainer, &Logged);
        host_messages::EnterHandler(&sClass, kMsgChangeContainer, &Logged);
        host_messages::EnterHandler(&sClass, kMsgHideTenantForUndo, &Logged);
    }
    TClass* Class() const override { return &sClass; }
    CTestTenant(const CObject* owner, std::string name_)
        : CMivoComponent(owner, nullptr, 0, 0), name(std::move(name_)) {}
    CTestTenant(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CTestTenant(item, size);
    }
    CStr* CreateDefaultName() override { return nullptr; }

    static uintptr_t Logged(CObject* self, TMessage* message) {
        auto* tenant = static_cast<CTestTenant*>(self);
        const uint32_t tag = message->MessageTag();
        gLog.push_back({tag, tenant->name, tag == kMsgHideTenantForUndo ? HideKindIn(message) : 0});
        if (tenant->refuse) ThrowError(kTestRefusal);
        return static_cast<uintptr_t>(kStatusPassToBase);
    }

    std::string name;
    bool refuse = false;
};
inline TClass CTestTenant::sClass(0x7E6B842, kCMivoComponentClassTag, 1,
                                  &CTestTenant::RegisterClass);

// Components of one document in a memory store, each heading a cluster of its own; the tokens
// of the hosts they are installed in are kept while the store lives.
class TComponentStore {
public:
    TComponentStore() { store->SetDocument(document); }
    ~TComponentStore() {
        tokens.clear();
        clusters.clear();
        store->Release();
        document->Release();
    }
    TComponentStore(const TComponentStore&) = delete;
    TComponentStore& operator=(const TComponentStore&) = delete;

    template <class Kind>
    Kind* Make(const char* name, uint32_t clusterType = kComponentClusterType) {
        return MakeIn<Kind>(store, &clusters, name, clusterType);
    }
    // A component heading a new cluster of `in`, which `clusters` keeps.
    template <class Kind>
    static Kind* MakeIn(IClusterStore* in, std::vector<RClusterItem>* clusters, const char* name,
                        uint32_t clusterType = kComponentClusterType) {
        CObject* placeholder = nullptr;
        clusters->emplace_back(in, &placeholder, clusterType, 1);
        auto* made = new Kind(placeholder, name);
        clusters->back().SetClusterHead(made, &placeholder);
        made->Release();
        return made;
    }
    // Installs the tenant in a new container of the host; answers the tenant's slot.
    int32_t Install(CMivoComponent* tenant, CObject* host) {
        return InstallIn(&tokens, tenant, host);
    }
    // The same, the host's token kept in `tokens`.
    static int32_t InstallIn(std::vector<std::unique_ptr<TToken>>* tokens, CMivoComponent* tenant,
                             CObject* host) {
        tokens->push_back(std::make_unique<TToken>(host, nullptr));
        return tenant->MakeContainers(0)->InstallInContainer(tokens->back().get(), 0, nullptr, 0);
    }
    // The stored uses of the object's cluster item.
    static int32_t Uses(CObject* object) { return object->ClusterItem()->StoredUseCount(); }

    static constexpr uint32_t kComponentClusterType = 0x636F6D70;
    CMemoryClusterStore* store = new CMemoryClusterStore;
    CMivoDocument* document = new CMivoDocument;
    std::vector<RClusterItem> clusters;
    std::vector<std::unique_ptr<TToken>> tokens;
};

// The objects of the tokens of a chain, in order.
inline std::vector<CObject*> ChainObjects(const TValueList& chain) {
    std::vector<CObject*> objects;
    for (int32_t i = 1; i <= chain.ElementCount(); ++i) {
        TValue* element = chain.NthElement(i);
        objects.push_back(**TToken::Verify(element));
        element->Release();
    }
    return objects;
}

} // namespace tenant_host
