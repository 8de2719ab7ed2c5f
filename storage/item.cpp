#include "storage/item.h"

#include "core/exception.h"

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
