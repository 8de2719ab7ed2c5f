// A component's generic addresses: the document's table, over the component's own chain.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "storage/item_addresses/address.h"
#include "storage/item_addresses/generic_addrs.h"
#include "storage/documents/mivo_document.h"

namespace {

// Lets the shared table code work on the component's property lists. The object holds nothing but
// the component pointer and is built anew for each call below; the addresses outlast it because
// their lists stay with the component.
class TComponentGenericAddrs final : public TGenericAddrTable {
public:
    explicit TComponentGenericAddrs(CMivoComponent* component)
        : TGenericAddrTable(component), component(component) {}
    CList* GetList(uint32_t key) const override { return component->GetPropertyList(key); }
    void AddList(CList* list) override { component->AddPropertyList(list); }
    void RemoveList(CList* list) override { component->RemovePropertyList(list); }

private:
    CMivoComponent* component;
};

} // namespace

TAddress* CMivoComponent::MakeGenericAddr(TAddress* out, CObject* object, const TValue* value) {
    return TComponentGenericAddrs(this).Make(out, object, value);
}

CObject* CMivoComponent::ResolveGenericAddr(const TAddress& address) {
    return TComponentGenericAddrs(this).Resolve(address);
}

TToken* CMivoComponent::ResolveGenericAddr(const TAddress& address, TToken* token) {
    return TComponentGenericAddrs(this).Resolve(address, token);
}

void CMivoComponent::InvalGenericAddr(CObject* object, const TValue* value) {
    TComponentGenericAddrs(this).Inval(object, value);
}

// Takes the part code alone, since the component is already the one the address names; the dispose
// call below splits an address that way.
bool CMivoComponent::DisposeGenericAddr(uint32_t part) {
    return TComponentGenericAddrs(this).Dispose(part);
}

// Undo records of a component live in its cluster: a save keeps them by the component's own
// generic addresses, and the next opening finds them there.
namespace {

// Null for a head of another class; the calls below then answer false, answer null or do nothing.
CMivoComponent* ComponentOf(CObject* head) {
    return CObject::IsA(head, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(head)
                                                       : nullptr;
}

// The constructor of the static object installs the calls during static initialization, before
// main uses a document. The order between source files is not fixed then, so it must not rely on
// static objects defined elsewhere.
struct TRecordHeadAddrsInstaller {
    TRecordHeadAddrsInstaller() {
        CMivoDocument::TRecordHeadAddrs calls;
        // False means that no address was made and that the output was left as it came.
        calls.make = [](CObject* head, CObject* record, TAddress* out) {
            CMivoComponent* component = ComponentOf(head);
            if (!component) return false;
            component->MakeGenericAddr(out, record, nullptr);
            return true;
        };
        // Reaching the head may read its cluster. A failure there passes on to the caller, unlike
        // in the dispose call, which swallows it.
        calls.resolve = [](const TAddress& address) -> CObject* {
            CMivoComponent* component = ComponentOf(address.Object());
            return component ? component->ResolveGenericAddr(address) : nullptr;
        };
        calls.dispose = [](const TAddress& address) {
            try {
                if (CMivoComponent* component = ComponentOf(address.Object()))
                    component->DisposeGenericAddr(address.Part());
            } catch (CException* e) {
                e->Release(); // a cluster that cannot be read keeps nothing to free
            }
        };
        CMivoDocument::SetRecordHeadAddrs(calls);
    }
} sRecordHeadAddrsInstaller;

} // namespace
