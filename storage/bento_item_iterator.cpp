/*
 * Walks the container's objects and hands out the item records attached to them, keeping the
 * container referenced and the current object undropped between steps.
 */
#include "storage/bento_item_iterator.h"

#include "storage/bento_container.h"
#include "storage/bento_item_record.h"

TBentoItemIterator::TBentoItemIterator(CBentoContainer* owner, uint16_t mode)
    : container(owner), mode(mode) {
    container->AddRef();
}

TBentoItemIterator::~TBentoItemIterator() {
    DropCurrent();
    container->Release();
}

void TBentoItemIterator::DropCurrent() {
    if (current && container->IsOpen()) CMDropObject(current);
    current = nullptr;
}

bool TBentoItemIterator::UPlusPlus(void* out) {
    auto** record = static_cast<Sorvex::IItemRecord**>(out);
    // The record from the previous step is released here, so the caller must start with a null
    // pointer.
    if (*record) (*record)->Release();
    *record = nullptr;
    if (!container->IsOpen()) {
        current = nullptr; // the container closed under the walk: its objects are gone
        return false;
    }
    for (;;) {
        // The next object is found before the current one is dropped, since the search starts from
        // it; a null current starts at the first object.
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
