// A component's generic addresses: the document's table, over the component's own chain.
#include "components/mivo_component.h"
#include "core/lists/list.h"
#include "storage/generic_addrs.h"

namespace {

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

bool CMivoComponent::DisposeGenericAddr(uint32_t part) {
    return TComponentGenericAddrs(this).Dispose(part);
}
