// A test component that goes into the cell (or any container) it is asked to, as the
// program's components do: for the tests of components placed in cells.
#pragma once
#include <utility>
#include <vector>

#include "components/kernel/containers.h"
#include "components/tests/tenant_host.h"
#include "core/kernel/class_list.h"
#include "core/persistence/cluster_item.h"
#include "core/persistence/cluster_store.h"
#include "storage/documents/document.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"

namespace placed_tenant {

constexpr uint32_t kCPlacedTenantClassTag = 0x7E8E842;

// The stores of the tests' documents (which have no storage of their own), as a test sets
// and clears them.
inline std::vector<std::pair<CDocument*, CItemContainer*>> gTestStores;

// A test component that goes into the container it is asked to, as the program's do.
class CPlacedTenant final : public tenant_host::CTestTenant {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CPlacedTenant), &Stored);
        host_messages::EnterHandler(&sClass, kMsgSpInstallInContainer, &Install);
    }
    TClass* Class() const override { return &sClass; }
    CPlacedTenant(const CObject* owner, const char* name) : CTestTenant(owner, name) {}
    CPlacedTenant(const RItem& item, TClassInstanceSize size) : CTestTenant(item, size) {}
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CPlacedTenant(item, size);
    }
    static uintptr_t Install(CObject* self, TMessage* message) {
        if (const int32_t refusal = static_cast<CPlacedTenant*>(self)->refusal)
            return static_cast<uintptr_t>(static_cast<uint32_t>(refusal));
        TempRef<TValue> container(message->LookupElement(kElemSpInstallContainer));
        if (!container || !TToken::IsToken(container.Get()))
            return static_cast<uintptr_t>(static_cast<uint32_t>(kStatusBadParameter));
        static_cast<CMivoComponent*>(self)->MakeContainers(0)->InstallInContainer(
            static_cast<const TToken*>(container.Get()), 0, nullptr, 0);
        return 0;
    }
    // A copy heads a new cluster of the destination document's store, as a component's does.
    CObject* Clone(TClonePB* pb) override {
        if (pb->phase == kClonePassMake && !pb->result && pb->destination) {
            CItemContainer* container = pb->destination->ItemContainer();
            CDocument* document = pb->destination->Document();
            if (!container && document) container = document->ItemContainer();
            // A document of the tests has no storage of its own: its copies go into the store
            // the test names for it.
            if (!container)
                for (const auto& [known, store] : gTestStores)
                    if (known == pb->destination || known == document) container = store;
            if (auto* store = dynamic_cast<IClusterStore*>(container))
                pb->result =
                    NewClusterHead(store, tenant_host::TComponentStore::kComponentClusterType,
                                   [&](CObject* owner) {
                                       // A copy refuses cells as its original does.
                                       auto* copy = new CPlacedTenant(owner, name.c_str());
                                       copy->refusal = refusal;
                                       return copy;
                                   });
        }
        return CTestTenant::Clone(pb);
    }
    int32_t refusal = 0; // the failure the component answers when it is to go into a cell
};
inline TClass CPlacedTenant::sClass(kCPlacedTenantClassTag, 0x7E6B842, 1,
                                    &CPlacedTenant::RegisterClass);

} // namespace placed_tenant
