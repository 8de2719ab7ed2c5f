/*
 * Manages RItem, a counted handle on an item record, and the containers that make such records. A
 * record comes from a given container, from the in-memory container source, or from a resource
 * lookup; copying a handle shares the record, and Clone gives the handle a record of its own.
 * Operations on properties, types and values go through BentoRecord and do nothing, answer empty
 * or throw when the record has no such interface. RSafeItem additionally gives back a use of its
 * record before letting go of it.
 */
#include "core/kernel/storage_item.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"

#include <cstring>
#include <utility>

namespace {

TMemoryContainerSource sMemoryContainerSource = nullptr;

} // namespace

// A source must have been set before the first in-memory item is made, else this throws. Callers
// here attach the result to a TempRef, so it must arrive with a reference.
CItemContainer* AcquireMemoryItemContainer() {
    if (!sMemoryContainerSource) ThrowNotSupportedException();
    return sMemoryContainerSource();
}

// The previous source is returned so that a caller can put it back later.
TMemoryContainerSource SetMemoryContainerSource(TMemoryContainerSource source) {
    TMemoryContainerSource previous = sMemoryContainerSource;
    sMemoryContainerSource = source;
    return previous;
}

TClass CItemContainer::sClass(kCItemContainerClassTag, kCObjectClassTag, 0,
                              &CItemContainer::RegisterClass);

RItem::RItem(const RItem& other) : record(other.record), stored(other.stored) {
    if (record) record->AddRef();
}

RItem& RItem::operator=(const RItem& other) {
    // Referencing before releasing keeps self-assignment from freeing the record.
    if (other.record) other.record->AddRef();
    if (record) record->Release();
    record = other.record;
    stored = other.stored;
    return *this;
}

// Turns the item from a live record into a stored reference: its record is released and only the
// number stays, 0 if it held none. LoadReferred is the way back.
void RItem::SaveReferred(RItem* item, uint16_t flags) const {
    if (!record) ThrowMissing();
    const uint32_t reference = item->record ? record->SaveReferred(item->record, flags) : 0;
    if (item->record) item->record->Release();
    item->record = nullptr;
    item->stored = reference;
}

void RItem::LoadReferred(RItem* item, uint16_t flags) const {
    if (!record) ThrowMissing();
    // Loading comes before the old record is released, so an exception leaves the item unchanged.
    // The loaded record's reference passes to the item, and a stored 0 yields an empty item.
    Sorvex::IItemRecord* loaded =
        item->stored ? record->LoadReferred(item->stored, flags) : nullptr;
    if (item->record) item->record->Release();
    item->record = loaded;
    item->stored = 0;
}

RItem::~RItem() {
    if (record) record->Release();
}

CItemContainer* RItem::ItemContainer() const {
    if (!record) ThrowError(kStatusMissing);
    CItemContainer* container = record->ItemContainer();
    if (container) container->Release(); // the item keeps its container alive
    return container;
}

int32_t CItemContainer::RequestWriteable() {
    return updateMode ? kStatusContainerNotWriteable : 0;
}

// Copies the bytes of an item into a new one made by this container, and returns it with a
// reference for the caller. A null item gives null, and an item of size 0 is made without locking
// or reading.
Sorvex::IItemRecord* CItemContainer::CreateClone(Sorvex::IItemRecord* item) {
    if (!item) return nullptr;
    const int32_t size = item->Size();
    // The handle owns the new record, so each throw below also releases it.
    RItem clone(MakeItem(size, 0, nullptr));
    if (clone.IsEmpty()) ThrowNotSupportedException();
    if (size > 0) {
        void* to = clone.Record()->LockPtr(true);
        if (!to) {
            // A lock that yields no pointer is still paired with an unlock.
            clone.Record()->UnlockPtr(false);
            ThrowNotSupportedException();
        }
        int32_t copied = 0;
        try {
            copied = item->Read(0, to, size);
        } catch (...) {
            clone.Record()->UnlockPtr(true);
            throw;
        }
        clone.Record()->UnlockPtr(true);
        // A short read is a failure: 60 bytes read of 100 throws rather than returning a partly
        // filled clone.
        if (copied != size) ThrowError(kStatusBadParameter);
    }
    Sorvex::IItemRecord* made = clone.Record();
    // This reference is the caller's; the handle's own goes when it leaves scope.
    made->AddRef();
    return made;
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
    // The new record is checked before it is assigned, so a failure leaves this item as it was.
    RItem made(container->MakeItem(size, flags, nullptr));
    if (made.IsEmpty()) ThrowNotSupportedException();
    *this = made;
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
    // An empty handle counts as having size 0, so only that size succeeds.
    if (!record) return size == 0;
    return record->SetSize(size, flags);
}

RSafeItem::~RSafeItem() {
    // This runs before the base destructor releases the record, which must still be alive to have
    // its use count changed.
    GiveBackUse();
}

void RSafeItem::GiveBackUse() {
    if (ownsUse && Record()) Record()->ChangeUseCount(false);
}

RSafeItem& RSafeItem::operator=(const RItem& item) {
    // Assigning the record already held must not give back its use, as the handle goes on holding
    // it.
    if (item.Record() == Record()) return *this;
    RItem held(item); // the new record's reference, before the old one's use goes
    GiveBackUse();
    RItem::operator=(std::move(held));
    return *this;
}

RSafeItem& RSafeItem::operator=(Sorvex::IItemRecord* newRecord) {
    // The temporary RItem takes over a reference, so one is added to leave the caller's untouched.
    if (newRecord) newRecord->AddRef();
    return *this = RItem(newRecord);
}

void RItem::ThrowMissing() {
    ThrowError(kStatusMissing);
}

// ---- stored references ----

uint32_t Sorvex::StoredItemReference(uint32_t id) {
    // The id is laid out with its high byte first on any machine: 0x01020304 becomes the bytes 01
    // 02 03 04, which a little-endian machine reads as 0x04030201. ItemIdOfReference undoes this.
    const uint8_t bytes[4] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id)};
    uint32_t stored;
    std::memcpy(&stored, bytes, sizeof stored);
    return stored;
}

uint32_t Sorvex::ItemIdOfReference(uint32_t stored) {
    uint8_t bytes[4];
    std::memcpy(bytes, &stored, sizeof bytes);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t Sorvex::ReferredItemId(IItemRecord* item, IItemRecord* referred) {
    // Id 0 stands for no item, here and in ItemOfReferredId, which answers it with null without
    // trying to load.
    return item && referred ? ItemIdOfReference(item->SaveReferred(referred, 0)) : 0;
}

Sorvex::IItemRecord* Sorvex::ItemOfReferredId(IItemRecord* item, uint32_t id) {
    return item && id ? item->LoadReferred(StoredItemReference(id), 0) : nullptr;
}

// Stops at the first id that gives no record and returns how many came before it. With four ids
// and the third failing, the answer is 2, records[2] is null and records[3] is not written.
int32_t Sorvex::IItemRecord::ItemsOfReferredIds(const uint32_t* ids, int32_t n,
                                                IItemRecord** records) {
    for (int32_t i = 0; i < n; ++i) {
        records[i] = ItemOfReferredId(this, ids[i]);
        if (!records[i]) return i;
    }
    return n;
}

CObject* Sorvex::LoaderOf(IItemRecord* item) {
    CObject* loader = item ? item->LoaderObject() : nullptr;
    if (loader) loader->Release(); // the item does not count its loader: someone else holds it
    return loader;
}

// ---- items of container files ----

Sorvex::IBentoItemRecord* RItem::BentoRecord() const {
    // The cast gives null both for an empty handle and for a record of another kind, so callers
    // test once for both.
    return dynamic_cast<Sorvex::IBentoItemRecord*>(record);
}

void RItem::SetLoaderObject(CObject* loader) {
    if (!record) ThrowMissing();
    record->SetLoaderObject(loader, kItemOwnerPasses);
}

CObject* RItem::Owner() const {
    return Sorvex::LoaderOf(record);
}

int32_t RItem::UseCount() const {
    if (!record) return 0;
    // The count is read from what AddRef returns, less the reference just added: a record held
    // only here gives 2 - 1 = 1.
    const int32_t n = record->AddRef();
    record->Release();
    return n - 1;
}

const char* RItem::Property() const {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    return bento ? bento->PropertyName() : nullptr;
}

const char* RItem::Type() const {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    return bento ? bento->TypeName() : nullptr;
}

bool RItem::SelectValue(const char* property, const char* type, bool create) {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    return bento && bento->SelectValue(property, type, create);
}

void RItem::UnFocus() {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    if (!bento) ThrowMissing();
    if (!bento->IsAdditionalValue()) bento->UnFocus();
}

void RItem::Delete(const char* property, const char* type) {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    if (!bento) ThrowMissing();
    bento->Delete(property, type);
}

bool RItem::Next(CItemContainer* container, const char* property, const RItem& after,
                 const char* type) {
    auto* items = dynamic_cast<IBentoItems*>(container);
    RItem next;
    // The search ends before this item is overwritten, so the item itself may be passed as the
    // starting point. Unlike in NextValue, the item is replaced even when nothing is found.
    const bool found = items && items->NextItem(property, after, type, &next);
    *this = next;
    return found;
}

bool RItem::NextValue(bool first) {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    Sorvex::IItemRecord* next = bento ? bento->NextValue(first) : nullptr;
    if (!next) return false;
    *this = RItem(next);
    return true;
}

bool RItem::SubItem(RItem* out, const char* property, const char* type, bool create) const {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    Sorvex::IItemRecord* found = bento ? bento->SubItem(property, type, create) : nullptr;
    if (!found) return false;
    *out = RItem(found);
    return true;
}

RItem RItem::MainItem() const {
    Sorvex::IBentoItemRecord* bento = BentoRecord();
    return bento ? RItem(bento->MainItem()) : *this;
}

void RItem::Clone() {
    // An empty handle or a sole holder needs no copy. With two holders, this one moves to the copy
    // and the other keeps the shared record.
    if (UseCount() < 2) return;
    CItemContainer* container = ItemContainer();
    if (!container) ThrowError(kStatusMissing);
    RItem copy(container->CreateClone(record));
    *this = copy;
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
    // The lookup precedes the release, so an exception leaves the old record in place, while a
    // null result leaves the item empty.
    Sorvex::IItemRecord* found = AcquireDomainResource(domain, type, id);
    if (record) record->Release();
    record = found;
    stored = 0;
}

void RItem::New(uint32_t type, const TResSpec& spec) {
    // A file takes precedence; the domain counts only when the file is null.
    if (spec.file) {
        Sorvex::IItemRecord* found = AcquireResourceItem(spec.file, type, spec.id);
        if (record) record->Release();
        record = found;
        stored = 0;
    } else {
        New(type, spec.id, spec.domain);
    }
}

void RItem::GetResourceAccess(TResSpec* spec) const {
    *spec = TResSpec{};
    CWinResContainer* file = nullptr;
    int16_t id = 0;
    // A record that is no resource leaves the specification cleared.
    if (!ResourceOfItem(record, &file, &id)) return;
    spec->id = id;
    // The domain the record was found through, while it is still listed; else its file.
    CDomain* domain = ResourceDomainOfItem(record);
    // Only one of the two is filled in. Leaving the file null for a listed domain makes New search
    // through that domain again.
    if (domain && DomainIndex(domain) != 0)
        spec->domain = domain;
    else
        spec->file = file;
}
