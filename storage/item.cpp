/*
 * Moves references to item records between handles and forwards item operations to the record or
 * container behind them. An RItem owns one reference, so copying adds one and destruction gives
 * one back. New and CloneInto fill a handle from a given container, or from a memory container
 * when none is given. Calls that need a record throw kStatusMissing on an empty handle.
 */
#include "storage/item.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "storage/memory_container.h"

TClass CItemContainer::sClass(kCItemContainerClassTag, kCObjectClassTag, 0,
                              &CItemContainer::RegisterClass);

RItem::RItem(const RItem& other) : record(other.record) {
    if (record) record->AddRef();
}

RItem& RItem::operator=(const RItem& other) {
    // Retained before the old record is released, so assigning a handle to itself cannot drop the
    // last reference in between.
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
    // A null item clones to null even in a container that supports no cloning.
    if (!item) return nullptr;
    ThrowNotSupportedException();
}

void RItem::New(int32_t size, uint16_t flags) {
    New(nullptr, size, flags);
}

void RItem::New(CItemContainer* container, int32_t size, uint16_t flags) {
    TempRef<CMemoryContainer> memory;
    if (!container) {
        memory.Attach(AcquireMemoryContainer());
        container = memory.Get();
    }
    *this = RItem(container->MakeItem(size, flags, nullptr));
}

void RItem::CloneInto(RItem* target, CItemContainer* container) const {
    if (!record) ThrowError(kStatusMissing);
    // Holds the default container only for this call; a container passed in is borrowed. The
    // target is assigned after the clone exists, so it may be this very handle.
    TempRef<CMemoryContainer> memory;
    if (!container) {
        memory.Attach(AcquireMemoryContainer());
        container = memory.Get();
    }
    *target = RItem(container->CreateClone(record));
}

int32_t RItem::Size() const {
    if (!record) ThrowError(kStatusMissing);
    return record->Size();
}

bool RItem::SetSize(int32_t size, int32_t flags) {
    if (!record) ThrowError(kStatusMissing);
    return record->SetSize(size, flags);
}

void RItem::Lock(THandle* handle, bool forWriting) const {
    if (!record) ThrowError(kStatusMissing);
    record->LockHandle(handle, forWriting);
}

void RItem::Unlock(THandle* handle, bool written) const {
    if (!record) ThrowError(kStatusMissing);
    record->UnlockHandle(handle, written);
}
