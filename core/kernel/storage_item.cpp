#include "core/kernel/storage_item.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"

namespace {

TMemoryContainerSource sMemoryContainerSource = nullptr;

} // namespace

CItemContainer* AcquireMemoryItemContainer() {
    if (!sMemoryContainerSource) ThrowNotSupportedException();
    return sMemoryContainerSource();
}

TMemoryContainerSource SetMemoryContainerSource(TMemoryContainerSource source) {
    TMemoryContainerSource previous = sMemoryContainerSource;
    sMemoryContainerSource = source;
    return previous;
}

TClass CItemContainer::sClass(kCItemContainerClassTag, kCObjectClassTag, 0,
                              &CItemContainer::RegisterClass);

RItem::RItem(const RItem& other) : record(other.record) {
    if (record) record->AddRef();
}

RItem& RItem::operator=(const RItem& other) {
    if (other.record) other.record->AddRef();
    if (record) record->Release();
    record = other.record;
    return *this;
}

RItem::~RItem() {
    if (record) record->Release();
}

CItemContainer* RItem::ItemContainer() const {
    if (!record) ThrowError(kStatusMissing);
    CItemContainer* container = record->AcquireItemContainer();
    if (container) container->Release(); // the item keeps its container alive
    return container;
}

Sorvex::IItemRecord* CItemContainer::MakeItem(int32_t, uint16_t, Sorvex::IItemLoader*) {
    ThrowNotSupportedException();
}

Sorvex::IItemRecord* CItemContainer::CreateClone(Sorvex::IItemRecord* item) {
    if (!item) return nullptr;
    ThrowNotSupportedException();
}

void RItem::New(int32_t size, uint16_t flags) {
    New(nullptr, size, flags);
}

void RItem::New(CItemContainer* container, int32_t size, uint16_t flags) {
    TempRef<CItemContainer> memory;
    if (!container) {
        memory.Attach(AcquireMemoryItemContainer());
        container = memory.Get();
    }
    *this = RItem(container->MakeItem(size, flags, nullptr));
}

void RItem::CloneInto(RItem* target, CItemContainer* container) const {
    if (!record) ThrowError(kStatusMissing);
    TempRef<CItemContainer> memory;
    if (!container) {
        memory.Attach(AcquireMemoryItemContainer());
        container = memory.Get();
    }
    *target = RItem(container->CreateClone(record));
}

int32_t RItem::Size() const {
    if (!record) ThrowError(kStatusMissing);
    return record->Size();
}

bool RItem::SetSize(int32_t size, int32_t flags) {
    if (!record) return size == 0;
    return record->SetSize(size, flags);
}

RSafeItem::~RSafeItem() {
    GiveBackUse();
}

void RSafeItem::GiveBackUse() {
    if (ownsUse && Record()) Record()->ChangeUseCount(false);
}

RSafeItem& RSafeItem::operator=(const RItem& item) {
    if (item.Record() == Record()) return *this;
    RItem held(item); // the new record's reference, before the old one's use goes
    GiveBackUse();
    RItem::operator=(held);
    return *this;
}

RSafeItem& RSafeItem::operator=(Sorvex::IItemRecord* newRecord) {
    if (newRecord) newRecord->AddRef();
    return *this = RItem(newRecord);
}

void RItem::ThrowMissing() {
    ThrowError(kStatusMissing);
}

// ---- resource items ----

RItem::RItem(uint32_t type, int16_t id, CDomain* domain) {
    New(type, id, domain);
}

RItem::RItem(uint32_t type, int16_t id, CWinResContainer* container) {
    if (container) record = AcquireResourceItem(container, type, id);
}

void RItem::New(uint32_t type, int16_t id, CDomain* domain) {
    if (!domain) domain = BaseDomain();
    Sorvex::IItemRecord* found = AcquireResourceItem(DomainResFile(domain), type, id);
    if (record) record->Release();
    record = found;
}

void RItem::New(uint32_t type, const TResSpec& spec) {
    if (spec.file) {
        Sorvex::IItemRecord* found = AcquireResourceItem(spec.file, type, spec.id);
        if (record) record->Release();
        record = found;
    } else {
        New(type, spec.id, spec.domain);
    }
}

void RItem::GetResourceAccess(TResSpec* spec) const {
    *spec = TResSpec{};
    CWinResContainer* file = nullptr;
    int16_t id = 0;
    if (!ResourceOfItem(record, &file, &id)) return;
    spec->id = id;
    spec->domain = DomainOfResFile(file);
    if (!spec->domain) spec->file = file;
}
