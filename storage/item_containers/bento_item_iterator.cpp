#include "storage/item_containers/bento_item_iterator.h"

#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/bento_item_record.h"

TBentoItemIterator::TBentoItemIterator(CBentoContainer* owner, uint16_t mode)
    : container(owner), mode(mode) {
    container->AddRef();
}

TBentoItemIterator::~TBentoItemIterator() {
    DropCurrent();
    container->Release();
}

void TBentoItemIterator::DropCurrent() {
    if (container->IsOpen()) {
        if (value) CMReleaseValue(value);
        if (current) CMDropObject(current);
    }
    value = nullptr;
    property = nullptr;
    current = nullptr;
    valuesStarted = false;
}

Sorvex::IItemRecord* TBentoItemIterator::NextValueRecord() {
    if (!current || !container->AdditionalRecords()) return nullptr;
    if (!valuesStarted) {
        valuesStarted = true;
        property = CMNextPropertyOfObject(current, nullptr);
    }
    while (property) {
        CMValue next = CMNextValue(current, property, value);
        if (value) CMReleaseValue(value);
        value = next;
        if (!value) {
            property = CMNextPropertyOfObject(current, property);
            continue;
        }
        auto* found = static_cast<XBentoItemRecord*>(CMValueUserData(value));
        if (found && found->IsAdditionalValue()) {
            found->AddRef();
            return found;
        }
    }
    return nullptr;
}

bool TBentoItemIterator::UPlusPlus(void* out) {
    auto** record = static_cast<Sorvex::IItemRecord**>(out);
    if (*record) (*record)->Release();
    *record = nullptr;
    if (!container->IsOpen()) {
        current = nullptr; // the container closed under the walk: its objects are gone
        return false;
    }
    if (!(mode & kItemIterateClusters)) {
        if (Sorvex::IItemRecord* found = NextValueRecord()) {
            *record = found;
            return true;
        }
    }
    for (;;) {
        if (value) CMReleaseValue(value);
        value = nullptr;
        property = nullptr;
        valuesStarted = false;
        CMObject next = CMNextObject(container->BentoContainer(), current);
        DropCurrent();
        current = next;
        if (!current) return false;
        auto* found = static_cast<XBentoItemRecord*>(CMObjectUserData(current));
        if (!found) continue;
        if ((mode & kItemIterateClusters) && !(found->Flags() & kRecordCluster)) continue;
        found->AddRef();
        *record = found;
        return true;
    }
}

void TBentoItemIterator::Reset() {
    DropCurrent();
}
