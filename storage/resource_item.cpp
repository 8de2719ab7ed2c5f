// Items over resources: a resource of a domain or a resource file held by an RItem.
#include "core/kernel/resource_spec.h"
#include "platform/win/resource_item_record.h"
#include "platform/win/win_res_container.h"
#include "runtime/domain.h"
#include "storage/item.h"

RItem::RItem(uint32_t type, int16_t id, CDomain* domain) {
    New(type, id, domain);
}

// A null container leaves the item without a record.
RItem::RItem(uint32_t type, int16_t id, CWinResContainer* container) {
    if (container) record = container->AcquireItem(type, id);
}

void RItem::New(uint32_t type, int16_t id, CDomain* domain) {
    if (!domain) domain = CDomain::BaseDomain();
    // The new record is acquired before the old one is released, so a failing acquire leaves the
    // item as it was.
    Sorvex::IItemRecord* found = domain->ResFile()->AcquireItem(type, id);
    if (record) record->Release();
    record = found;
}

void RItem::New(uint32_t type, const TResSpec& spec) {
    // A file in the spec takes precedence over its domain.
    if (spec.file) {
        Sorvex::IItemRecord* found = spec.file->AcquireItem(type, spec.id);
        if (record) record->Release();
        record = found;
    } else {
        New(type, spec.id, spec.domain);
    }
}

void RItem::GetResourceAccess(TResSpec* spec) const {
    *spec = TResSpec{};
    // An item without a record, or whose record is no resource, yields the default spec.
    if (!record) return;
    IVLUnknown* resource = record->AcquireInterface(kIID_IResourceItem);
    if (!resource) return;
    auto* item = static_cast<XResourceItemRecord*>(static_cast<Sorvex::IItemRecord*>(resource));
    spec->id = item->Id();
    spec->domain = CDomain::ForResFile(item->Container());
    // The file is filled in only when no domain owns the container, so the spec can be passed back
    // to New and reach the same container.
    if (!spec->domain) spec->file = item->Container();
    resource->Release();
}
